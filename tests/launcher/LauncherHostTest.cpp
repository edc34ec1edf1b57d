// The launcher page host with the stand-in browser: the first navigation, the
// reload and its fallback, the engine's creation, the sign-in recovery, and
// the way back from a launcher page that cannot be reached.

#include "store/TokenStore.h"
#include "support/MainWindowFixture.h"
#include "update/AppVersion.h"

namespace nimbral::test {
namespace {

using TLauncherHostTest = TMainWindowFixture;

// Open builds the main window, which is expected to make exactly one navigation: to the launch
// page, with the client's version as the v query. Once FPcBangBrowserLoaded is set, a second
// EnsurePcBangBrowser must leave that count at one.
TEST_F(TLauncherHostTest, TheLaunchPageIsRequestedOnceWithTheVersion)
{
    TfrmMain& F = Open();
    ASSERT_NE(Browser, nullptr);
    EXPECT_EQ(Browser->Navigations, std::vector<std::string>{WebOrigin + "/app/launch?v=" + GetAppVersion()});
    EXPECT_TRUE(F.FPcBangBrowserLoaded);

    F.EnsurePcBangBrowser();
    EXPECT_EQ(Browser->Navigations.size(), 1u);
}

// FinishCreation(false) runs first to show that a failed creation leaves both engine settings at
// their defaults. Only the successful creation turns context menus and the status bar off.
TEST_F(TLauncherHostTest, EngineCreationAppliesTheTwoSettingsOnlyOnSuccess)
{
    Open();
    Browser->FinishCreation(false);
    EXPECT_FALSE(Browser->ContextMenusOff);
    EXPECT_FALSE(Browser->StatusBarOff);
    Browser->FinishCreation(true);
    EXPECT_TRUE(Browser->ContextMenusOff);
    EXPECT_TRUE(Browser->StatusBarOff);
}

// Two failures are checked, each on a fresh window: a factory that throws, and a browser whose
// navigation throws. Each is logged with the exception's type and text and leaves
// FPcBangBrowserLoaded false, yet the window is still built with its API client.
TEST_F(TLauncherHostTest, BrowserFailuresAreLoggedAndTheWindowStillOpens)
{
    TMainWindowSetup S = WindowSetup();
    S.BrowserFactory = [](wxWindow*) -> std::unique_ptr<TLauncherBrowser> {
        throw std::runtime_error("no engine here");
    };
    Form = new TfrmMain(S);
    EXPECT_TRUE(Logged("EnsurePcBangBrowser failed: runtime_error: no engine here"));
    EXPECT_FALSE(Form->FPcBangBrowserLoaded);
    EXPECT_NE(Form->FApiClient, nullptr);

    // Cleared so the second window's log lines are checked on their own.
    LogLines.clear();
    TMainWindowSetup Refusing = WindowSetup();
    // Browser is pointed at the fake before the unique_ptr is returned, because ownership then
    // passes to the window.
    Refusing.BrowserFactory = [this](wxWindow* Parent) {
        auto B = std::make_unique<TFakeLauncherBrowser>(Parent);
        B->FailNavigate = true;
        Browser = B.get();
        return B;
    };
    Form->Destroy();
    Form = new TfrmMain(Refusing);
    EXPECT_TRUE(Logged("PcBangBrowser navigate failed: runtime_error: navigation refused"));
    EXPECT_FALSE(Form->FPcBangBrowserLoaded);
}

// With a working engine the page is reloaded in place. With FailReload set, the fallback navigates
// to the current address, or to the launch page without a version when the current address is
// about:blank or empty.
TEST_F(TLauncherHostTest, ReloadFallsBackToTheCurrentPageOrTheLaunchPage)
{
    TfrmMain& F = Open();
    F.ReloadLauncherPage();
    EXPECT_EQ(Browser->Reloads, 1);

    Browser->FailReload = true;
    const std::pair<std::string, std::string> Cases[] = {
        {"about:blank", WebOrigin + "/app/launch"},
        {"", WebOrigin + "/app/launch"},
        {"http://web.invalid/app/launch?v=9", "http://web.invalid/app/launch?v=9"},
    };
    for (const auto& [Current, Expected] : Cases) {
        Browser->Current = Current;
        // Cleared per case so each case compares only the fallback's own navigation.
        Browser->Navigations.clear();
        F.ReloadLauncherPage();
        EXPECT_EQ(Browser->Navigations, std::vector<std::string>{Expected}) << Current;
    }

    // A failing fallback is the caller's to handle.
    Browser->FailNavigate = true;
    // The fallback's runtime_error is expected to leave ReloadLauncherPage rather than be logged.
    EXPECT_THROW(F.ReloadLauncherPage(), std::runtime_error);
}

TEST_F(TLauncherHostTest, ReloadWithoutABrowserDoesNothing)
{
    // A termination request held while the window opens makes it come up with no browser. The
    // request is cleared right after so it affects nothing else, and a reload then must not create
    // a browser, so the fixture's Browser stays null.
    RequestTermination();
    TfrmMain& F = Open();
    ClearTerminationRequest();
    ASSERT_EQ(F.FPcBangBrowser, nullptr);
    F.ReloadLauncherPage();
    EXPECT_EQ(Browser, nullptr);
}

// The sign-in recovery, from Idle, for each answer of the service.
struct TRecoveryCase {
    const char* Name;
    int Status;              // 0: nobody answers
    const char* Body;
    bool NavigatedToMagic;   // else to the sign-in page, or nowhere
    bool NavigatedToLogin;
    // The flags and token state expected on the form after the sign-in navigation.
    bool Recovering;
    bool RecoveryFailed;
    bool TokenKept;
    // A prefix that the last log line must start with.
    const char* LogLine;
};

// Each case builds a fresh window signed in through a stored token, then has the page head for the
// sign-in page, and that navigation is always cancelled. A string url leads to the magic page. A
// refusal, a missing url or no answer clears the token and falls back to the sign-in page. A url
// of the wrong type is logged as an exception and the token is kept.
TEST_F(TLauncherHostTest, ASignInNavigationWhileSignedInStartsOneRecovery)
{
    const TRecoveryCase Cases[] = {
        {"magic url", 200, R"({"success":true,"data":{"url":"http://web.invalid/app/magic?code=1"}})",
         true, false, true, false, true, "Magic recovery -> http://web.invalid/app/magic?code=1"},
        {"refused", 401, R"({"success":false,"message":"만료"})", false, true, false, true, false,
         "Magic recovery failed (status=401) — 로그인 페이지로 폴백"},
        {"no url", 200, R"({"success":true,"data":{}})", false, true, false, true, false,
         "Magic recovery failed (status=200) — 로그인 페이지로 폴백"},
        {"no answer", 0, "", false, true, false, true, false,
         "Magic recovery failed (status=0) — 로그인 페이지로 폴백"},
        {"malformed", 200, R"({"success":true,"data":{"url":{"x":1}}})", false, false, false, true, true,
         "TryMagicRecovery exception: "},
    };
    for (const TRecoveryCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Set before the window is built, so the recovery's request receives this answer.
        Api.Answer(C.Status, C.Body);
        // The window is expected to load this stored token when it opens, which is what turns the
        // page's sign-in navigation into a recovery.
        ASSERT_TRUE(SaveToken("tok-9"));
        LogLines.clear();
        if (Form != nullptr)
            Form->Destroy();
        TMainWindowSetup S = WindowSetup();
        // Nothing listens on port 1 of the loopback, so the request gets no answer and the status
        // is 0.
        if (C.Status == 0)
            S.ApiOrigin = "http://127.0.0.1:1";
        Form = new TfrmMain(S);
        // The launch navigation made on opening is dropped, so only the recovery's navigations are
        // compared.
        Browser->Navigations.clear();
        Browser->Current = "http://web.invalid/app/launch";

        EXPECT_FALSE(Browser->NavigateFromPage(WebOrigin + "/app/login"));
        EXPECT_EQ(Form->FRecovering, C.Recovering);
        EXPECT_EQ(Form->FRecoveryFailed, C.RecoveryFailed);
        EXPECT_EQ(Form->FApiClient->AuthToken(), C.TokenKept ? "tok-9" : "");
        EXPECT_EQ(LoadToken(), C.TokenKept ? "tok-9" : "");
        std::vector<std::string> Expected;
        if (C.NavigatedToMagic)
            Expected.push_back("http://web.invalid/app/magic?code=1");
        if (C.NavigatedToLogin)
            Expected.push_back(WebOrigin + "/app/login");
        EXPECT_EQ(Browser->Navigations, Expected);
        const auto Texts = LogTexts();
        ASSERT_FALSE(Texts.empty());
        // rfind at position 0 tests whether the line starts with LogLine. The malformed case
        // checks only the prefix because the exception's own text follows it.
        EXPECT_EQ(Texts.back().rfind(C.LogLine, 0), 0u) << Texts.back();
        // With no server answering nothing is recorded, so the request is checked only in the
        // other cases.
        if (C.Status != 0) {
            EXPECT_EQ(Api.Last().Path, "/api/v1/magic-login-url");
            // The redirect path is expected with its slashes escaped as \/.
            EXPECT_EQ(Api.Last().Body, R"({"redirect":"\/app\/launch"})");
            EXPECT_EQ(Api.Last().Header("Authorization"), "Bearer tok-9");
        }

        // Whatever came of it, the next sign-in page is shown as it is.
        Api.ClearRequests();
        // A later sign-in page, here in another letter case and with a query, is let through and
        // asks the service nothing, so no second recovery starts.
        EXPECT_TRUE(Browser->NavigateFromPage(WebOrigin + "/app/LOGIN?again=1"));
        EXPECT_TRUE(Api.Requests().empty());
    }
}

// Signed out, a sign-in page is not cancelled and the service is not asked.
TEST_F(TLauncherHostTest, SignInPagesAreShownWhenSignedOut)
{
    Open();
    EXPECT_TRUE(Browser->NavigateFromPage(WebOrigin + "/app/login"));
    EXPECT_TRUE(Api.Requests().empty());
}

TEST_F(TLauncherHostTest, AuthTokenOrLogoutEndAFailedRecovery)
{
    // A 500 answer makes each recovery fail; either message is then expected to clear both
    // recovery flags.
    Api.Answer(500, R"({"success":false,"message":"x"})");
    TfrmMain& F = Open();
    const std::pair<const char*, const char*> Exits[] = {
        {R"({"action":"auth-token","token":"again"})", "auth-token"},
        {R"({"action":"logout"})", "logout"},
    };
    for (const auto& [Message, Name] : Exits) {
        SCOPED_TRACE(Name);
        // The token and flags are set again each round, because the logout round clears the token
        // and every round changes the flags.
        F.FApiClient->SetAuthToken("tok");
        F.FRecovering = false;
        F.FRecoveryFailed = false;
        ASSERT_FALSE(Browser->NavigateFromPage(WebOrigin + "/app/login"));
        ASSERT_TRUE(F.FRecoveryFailed);
        Browser->PostWebMessage(Message);
        EXPECT_FALSE(F.FRecoveryFailed);
        EXPECT_FALSE(F.FRecovering);
    }
}

// Once a magic url is being followed, logout leaves FRecovering set, and only a new auth-token
// ends it.
TEST_F(TLauncherHostTest, LogoutDuringARecoveryKeepsItRecovering)
{
    Api.Answer(200, R"({"success":true,"data":{"url":"http://web.invalid/app/magic?code=2"}})");
    TfrmMain& F = Open();
    F.FApiClient->SetAuthToken("tok");
    ASSERT_FALSE(Browser->NavigateFromPage(WebOrigin + "/app/login"));
    ASSERT_TRUE(F.FRecovering);
    Browser->PostWebMessage(R"({"action":"logout"})");
    EXPECT_TRUE(F.FRecovering);
    Browser->PostWebMessage(R"({"action":"auth-token","token":"t2"})");
    EXPECT_FALSE(F.FRecovering);
}

TEST_F(TLauncherHostTest, AnUnreachablePageShowsTheClientsOwnAndIsTriedAgainLessAndLessOften)
{
    // tmrLauncherRetry's interval is expected to go 2000, 4000, 8000 and 15000 ms, then stay at
    // 30000 ms.
    TfrmMain& F = Open();
    const std::string Launch = WebOrigin + "/app/launch?v=" + GetAppVersion();

    // Each failure in a row waits longer, up to the cap; every one is logged
    // and covered by the client's page, whose button leads to the launch page.
    for (const int Delay : {2000, 4000, 8000, 15000, 30000, 30000}) {
        SCOPED_TRACE(Delay);
        // Each call reports a failed navigation with the engine's error text.
        Browser->FinishNavigation(false, "Could not connect: Connection refused");
        EXPECT_EQ(LogTexts().back(), "PcBangBrowser navigation failed: Could not connect: Connection refused (" +
                                         Launch + ")");
        ASSERT_FALSE(Browser->LocalPages.empty());
        // The local page must hold a link to the versioned launch address.
        EXPECT_NE(Browser->LocalPages.back().find("<a href=\"" + Launch + "\">다시 시도</a>"), std::string::npos);
        EXPECT_TRUE(F.tmrLauncherRetry.IsRunning());
        EXPECT_EQ(F.tmrLauncherRetry.GetInterval(), Delay);
        Browser->Current = Launch;
    }
    // Six failures give six local pages, one per failure.
    EXPECT_EQ(Browser->LocalPages.size(), 6u);

    // A reload of the session flow goes to the launch page, not to the
    // client's page; a page that loads ends the retries and the next
    // failure starts the schedule afresh.
    Browser->Current = "about:blank";
    Browser->Navigations.clear();
    // While retries are pending, a reload with about:blank shown navigates to the versioned launch
    // page instead of calling the engine's Reload.
    F.ReloadLauncherPage();
    EXPECT_EQ(Browser->Navigations, std::vector<std::string>{Launch});
    EXPECT_EQ(Browser->Reloads, 0);
    // A successful load stops the retry timer, and after it a reload uses the engine's Reload
    // again.
    Browser->FinishNavigation(true);
    EXPECT_FALSE(F.tmrLauncherRetry.IsRunning());
    F.ReloadLauncherPage();
    EXPECT_EQ(Browser->Reloads, 1);
    Browser->FinishNavigation(false, "Connection reset");
    // The first failure after a success starts again at 2000 ms.
    EXPECT_EQ(F.tmrLauncherRetry.GetInterval(), 2000);

    // The retry asks for the launch page by itself.
    Browser->Navigations.clear();
    // PumpUntil runs the event loop for up to five seconds, enough for the 2000 ms timer to fire
    // and navigate.
    ASSERT_TRUE(PumpUntil([&] { return !Browser->Navigations.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(Browser->Navigations, std::vector<std::string>{Launch});

    // A retry the engine refuses is logged and tried again later.
    Browser->FailNavigate = true;
    // The timer's handler is called directly. The refusal counts as the next failure, so the
    // interval moves from 2000 to 4000 ms.
    F.tmrLauncherRetryTimer();
    EXPECT_EQ(LogTexts().back(), "PcBangBrowser navigate failed: runtime_error: navigation refused");
    EXPECT_EQ(F.tmrLauncherRetry.GetInterval(), 4000);
}

}  // namespace
}  // namespace nimbral::test
