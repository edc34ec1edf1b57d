// The launcher page host: the browser's creation and first navigation, the
// reload after session changes, the sign-in recovery that keeps the page
// signed in while the client holds a token, and the way back when the page
// cannot be reached.
//
// A top-level navigation that gets no answer (refused, no name, TLS, a
// time-out) is logged, the page area shows a page of the client's own in
// Korean, and the launcher page is asked for again after 2, 4, 8, 15 and then
// every 30 seconds, until a page loads (any page the service answers with,
// an error status included: the service's own pages explain those). The
// retries live here, not in the adapters, so both engines come back the same
// way. The page's "다시 시도" button is a link to the launcher page: a top-
// level navigation like any other, so the page needs no message channel, and
// as a document of no origin it could post nothing the host accepts. A
// reload asked for while the page shows goes to the launcher page, since
// reloading the client's own page would fetch nothing.

#include "app/FormMain.h"
#include "core/ExceptionText.h"
#include "launcher/LauncherMessage.h"
#include "launcher/UnreachablePage.h"
#include "store/TokenStore.h"
#include "update/AppVersion.h"

#include <cstdio>
#include <exception>

namespace nimbral {

void TfrmMain::CreatePcBangBrowser()
{
    if (FPcBangBrowser)
        return;
    FPcBangBrowser = FSetup.BrowserFactory(pnlPagePcBang);
    wxWindow* View = FPcBangBrowser->Window();
    View->SetSize(pnlPagePcBang->GetClientSize());

    // Only the launcher web app speaks for the user: a message of any other
    // document is dropped without a word, before anything is logged.
    FPcBangBrowser->OnWebMessage = [this](const std::string& Text, const std::string& SourceUrl) {
        if (IsFromWebOrigin(SourceUrl, FSetup.WebOrigin))
            HandleLauncherMessage(Text);
    };
    FPcBangBrowser->OnNavigationStarting = [this](TNavigationStartingArgs& Args) {
        HandleLauncherNavigationStarting(Args);
    };
    FPcBangBrowser->OnNavigationCompleted = [this](const TNavigationCompletedArgs& Args) {
        HandleLauncherNavigationCompleted(Args);
    };
    FPcBangBrowser->OnCreated = [this](TLauncherBrowser& Sender, bool Succeeded) {
        HandleLauncherBrowserCreated(Sender, Succeeded);
    };

    View->Raise();
    if (pnlSessionOverlay != nullptr)
        pnlSessionOverlay->Raise();
}

void TfrmMain::EnsurePcBangBrowser()
{
    try {
        CreatePcBangBrowser();
    } catch (const std::exception& E) {
        Log("EnsurePcBangBrowser failed: " + ExceptionText(E));
        return;
    }
    if (FPcBangBrowserLoaded)
        return;
    try {
        FPcBangBrowser->Navigate(LauncherPageUrl());
        FPcBangBrowserLoaded = true;
    } catch (const std::exception& E) {
        Log("PcBangBrowser navigate failed: " + ExceptionText(E));
    }
}

void TfrmMain::HandleLauncherBrowserCreated(TLauncherBrowser& Sender, bool Succeeded)
{
    // Without an engine the page area stays empty; nothing is retried.
    if (!Succeeded)
        return;
    try {
        Sender.DisableDefaultContextMenus();
        Sender.DisableStatusBar();
    } catch (const std::exception& E) {
        Log(std::string("WebView2 settings 적용 실패: ") + E.what());
    }
}

std::string TfrmMain::LauncherPageUrl() const
{
    return FSetup.WebOrigin + "/app/launch?v=" + GetAppVersion();
}

void TfrmMain::ReloadLauncherPage()
{
    if (!FPcBangBrowser)
        return;
    if (FLauncherUnreachable) {
        // A failure here reaches the caller, as the fallback's below.
        FPcBangBrowser->Navigate(LauncherPageUrl());
        return;
    }
    try {
        FPcBangBrowser->Reload();
    } catch (const std::exception&) {
        std::string Url = FPcBangBrowser->CurrentUrl();
        if (Url == "about:blank")
            Url.clear();
        if (Url.empty())
            Url = FSetup.WebOrigin + "/app/launch";
        // A failure of this fallback is the caller's to handle.
        FPcBangBrowser->Navigate(Url);
    }
}

void TfrmMain::HandleLauncherNavigationCompleted(const TNavigationCompletedArgs& Args)
{
    if (Args.Succeeded) {
        FLauncherUnreachable = false;
        FLauncherFailures = 0;
        tmrLauncherRetry.Stop();
        return;
    }
    Log("PcBangBrowser navigation failed: " + Args.Error + " (" + Args.Url + ")");
    FLauncherUnreachable = true;
    try {
        FPcBangBrowser->ShowLocalPage(UnreachablePageHtml(LauncherPageUrl()));
    } catch (const std::exception& E) {
        Log("PcBangBrowser unreachable page failed: " + ExceptionText(E));
    }
    tmrLauncherRetry.StartOnce(LauncherRetryDelayMs(FLauncherFailures++));
}

void TfrmMain::tmrLauncherRetryTimer()
{
    try {
        FPcBangBrowser->Navigate(LauncherPageUrl());
    } catch (const std::exception& E) {
        Log("PcBangBrowser navigate failed: " + ExceptionText(E));
        tmrLauncherRetry.StartOnce(LauncherRetryDelayMs(FLauncherFailures++));
    }
}

void TfrmMain::HandleLauncherNavigationStarting(TNavigationStartingArgs& Args)
{
    if (IsLoginUrl(Args.Url) && !FRecovering && !FRecoveryFailed && FApiClient &&
        !FApiClient->AuthToken().empty()) {
        Args.Cancel = true;
        TryMagicRecovery();
    }
}

void TfrmMain::TryMagicRecovery()
{
    FRecovering = true;
    try {
        std::string Url;
        TApiResponse Response = FApiClient->GetMagicLoginUrl("/app/launch", Url);
        if (Response.Success && !Url.empty()) {
            // Recovering lasts until the page, signed in again, posts its token.
            Log("Magic recovery -> " + Url);
            FPcBangBrowser->Navigate(Url);
        } else {
            char Text[128];
            std::snprintf(Text, sizeof Text, "Magic recovery failed (status=%d) — 로그인 페이지로 폴백",
                          static_cast<int>(Response.StatusCode));
            Log(Text);
            FApiClient->SetAuthToken("");
            ClearToken();
            // Failed before the fallback navigation starts, so that this
            // navigation to the sign-in page is let through.
            FRecoveryFailed = true;
            FRecovering = false;
            FPcBangBrowser->Navigate(FSetup.WebOrigin + "/app/login");
        }
        Response.Free();
    } catch (const std::exception& E) {
        Log(std::string("TryMagicRecovery exception: ") + E.what());
        FRecoveryFailed = true;
        FRecovering = false;
    }
}

}  // namespace nimbral
