// The WebView2 browser at the engine's interface: the real adapter, loading
// the test double of the loader (LoaderDouble.cpp) from this program's folder
// as the client loads the real one, alone and inside the main window.

#include "store/TokenStore.h"
#include "support/MainWindowFixture.h"
#include "update/AppVersion.h"

#include "LoaderDouble.h"

#include <WebView2.h>

#include <wx/frame.h>

#include <algorithm>
#include <sstream>

namespace nimbral::test {
namespace {

// Splits the loader double's call log into one entry per line. Every helper below reads the log
// afresh, so each check sees all calls recorded up to that moment.
std::vector<std::string> Calls()
{
    std::vector<std::string> Lines;
    std::istringstream Text(LoaderDouble_Calls());
    for (std::string Line; std::getline(Text, Line);)
        Lines.push_back(Line);
    return Lines;
}

// This is an exact match on a whole line, so a call that takes arguments must be given with them.
bool Called(const std::string& Call)
{
    const auto All = Calls();
    return std::find(All.begin(), All.end(), Call) != All.end();
}

// The calls whose text begins with Prefix, in order.
std::vector<std::string> CallsOf(const std::string& Prefix)
{
    std::vector<std::string> Found;
    for (const std::string& Call : Calls()) {
        // rfind at position 0 only finds a match starting at the first character, so this is a
        // prefix test.
        if (Call.rfind(Prefix, 0) == 0)
            Found.push_back(Call);
    }
    return Found;
}

// Reads LOCALAPPDATA as UTF-16 and converts it to UTF-8, so a folder with non-ASCII characters
// compares equal to the text in the call log.
std::string ExpandedLocalAppData()
{
    wchar_t Folder[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", Folder, MAX_PATH);
    return wxString(Folder).utf8_string();
}

// Opens either the adapter alone in a frame or the whole main window. On teardown it checks that
// the double holds no live objects or handlers and logged no unexpected call.
class TEdgeBrowserTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // The loader call and both completions succeed unless a test resets the double with
        // failure codes.
        LoaderDouble_Reset(S_OK, S_OK, S_OK);
    }

    void TearDown() override
    {
        // The adapter is released before its frame goes. Destroy on a top-level wxFrame is
        // deferred to the event loop, which the 100 ms pump lets run before the counts are read.
        Edge.reset();
        if (Frame != nullptr)
            Frame->Destroy();
        TMainWindowFixture::TearDown();
        PumpFor(std::chrono::milliseconds(100));
        // Whatever the test did, the window's end releases everything.
        EXPECT_EQ(LoaderDouble_LiveObjects(), 0);
        EXPECT_EQ(LoaderDouble_HeldHandlers(), 0);
        EXPECT_TRUE(CallsOf("unexpected").empty()) << LoaderDouble_Calls();
    }

    // The adapter alone in a frame, its creation reports collected.
    TLauncherBrowser& OpenBrowser()
    {
        Frame = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(640, 480));
        Edge = CreatePlatformLauncherBrowser(Frame);
        // Each creation outcome is appended, so a test can check it was reported exactly once and
        // with which result.
        Edge->OnCreated = [this](TLauncherBrowser& Sender, bool Succeeded) {
            EXPECT_EQ(&Sender, Edge.get());
            Reports.push_back(Succeeded);
        };
        Edge->OnWebMessage = [this](const std::string& Text, const std::string& Source) {
            Messages.emplace_back(Text, Source);
        };
        return *Edge;
    }

    // The main window with the adapter instead of the stand-in.
    TfrmMain& OpenWindow()
    {
        TMainWindowSetup Setup = WindowSetup();
        // Only the browser factory differs from the fixture's default setup.
        Setup.BrowserFactory = CreatePlatformLauncherBrowser;
        Form = new TfrmMain(std::move(Setup));
        return *Form;
    }

    static void WaitForCall(const std::string& Call)
    {
        // Pumps events until the call appears in the log, and prints the whole log if it never
        // does.
        EXPECT_TRUE(PumpUntil([&] { return Called(Call); })) << Call << " never came:\n" << LoaderDouble_Calls();
    }

    wxFrame* Frame = nullptr;
    std::unique_ptr<TLauncherBrowser> Edge;
    std::vector<bool> Reports;
    std::vector<std::pair<std::string, std::string>> Messages;
};

TEST_F(TEdgeBrowserTest, CreatesTheEngineWithTheProgramsDataFolderAndThenLoadsTheFirstPage)
{
    // TScopedEnv puts LOCALAPPDATA back afterwards. The variable is then set directly in UTF-16,
    // so a non-ASCII path reaches the adapter unaltered.
    TScopedEnv Korean;
    Korean.Set("LOCALAPPDATA", std::nullopt);
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\users\\김민준\\AppData\\Local");

    TLauncherBrowser& B = OpenBrowser();
    B.Navigate("http://web.invalid/app/launch?v=1.0.0");
    B.Reload();  // no engine yet: nothing
    EXPECT_EQ(B.CurrentUrl(), "");
    // Creation starts synchronously inside OpenBrowser, so only the environment call has been
    // made. Its data folder is LOCALAPPDATA joined with the executable's name plus .WebView2.
    EXPECT_EQ(Calls(), std::vector<std::string>{"CreateCoreWebView2EnvironmentWithOptions(null, " +
                                                ExpandedLocalAppData() + "\\test_edge_browser.exe.WebView2, null)"});
    EXPECT_EQ(ExpandedLocalAppData(), "C:\\users\\김민준\\AppData\\Local");
    // Nothing is reported until the event loop runs the completions.
    EXPECT_TRUE(Reports.empty());

    ASSERT_TRUE(PumpUntil([&] { return !Reports.empty(); }));
    EXPECT_EQ(Reports, std::vector<bool>{true});
    // The controller is parented to the adapter's own window.
    EXPECT_EQ(LoaderDouble_ControllerParent(), B.Window()->GetHWND());
    // The remembered address, asked for once the web view exists.
    EXPECT_EQ(CallsOf("WebView.Navigate"), std::vector<std::string>{"WebView.Navigate(http://web.invalid/app/launch?v=1.0.0)"});
    const auto All = Calls();
    // The remembered address is sent only after the controller has handed out its web view.
    EXPECT_LT(std::find(All.begin(), All.end(), "Controller.get_CoreWebView2"),
              std::find(All.begin(), All.end(), "WebView.Navigate(http://web.invalid/app/launch?v=1.0.0)"));
    ASSERT_TRUE(PumpUntil([&] { return B.CurrentUrl() == "http://web.invalid/app/launch?v=1.0.0"; }));

    // With the engine ready, Reload and Navigate pass straight through, and no second creation
    // report appears.
    B.Reload();
    EXPECT_EQ(CallsOf("WebView.Reload"), std::vector<std::string>{"WebView.Reload"});
    B.Navigate("http://web.invalid/app/login");
    EXPECT_TRUE(Called("WebView.Navigate(http://web.invalid/app/login)"));
    EXPECT_EQ(Reports.size(), 1u);
}

// How creation can fail: the runtime missing (the loader's call fails and
// calls nothing back), or a failure code handed to either completion.
struct TFailedCreation {
    const char* Name;
    // Result of the loader's own environment call; a failure here means no completion is ever
    // called back.
    HRESULT Call;
    // Codes handed to the environment completion and the controller completion respectively.
    HRESULT Environment;
    HRESULT Controller;
    // Prefix of the last call the double may record; nothing after it may be called.
    const char* LastCreationStep;
};

// Each row fails exactly one step, so the call log must end at that step.
const TFailedCreation FailedCreations[] = {
    {"no runtime", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, S_OK, "CreateCoreWebView2EnvironmentWithOptions"},
    {"environment refused", S_OK, E_FAIL, S_OK, "CreateCoreWebView2EnvironmentWithOptions"},
    {"controller refused", S_OK, S_OK, E_ACCESSDENIED, "Environment.CreateCoreWebView2Controller"},
};

TEST_F(TEdgeBrowserTest, AFailedCreationIsReportedOnceAndNothingIsTouchedAfterIt)
{
    for (const TFailedCreation& C : FailedCreations) {
        SCOPED_TRACE(C.Name);
        // Reset inside the loop, so each row starts from a fresh double with its own failure
        // codes.
        LoaderDouble_Reset(C.Call, C.Environment, C.Controller);
        Reports.clear();
        TLauncherBrowser& B = OpenBrowser();
        B.Navigate("http://web.invalid/app/launch?v=1");
        // Reported from the event loop, also when the creation failed at once.
        EXPECT_TRUE(Reports.empty());
        ASSERT_TRUE(PumpUntil([&] { return !Reports.empty(); }));
        // The extra pump gives a second report the chance to appear, which must not happen.
        PumpFor(std::chrono::milliseconds(100));
        EXPECT_EQ(Reports, std::vector<bool>{false});

        EXPECT_NO_THROW(B.Reload());
        EXPECT_NO_THROW(B.Navigate("http://web.invalid/app/launch"));
        EXPECT_EQ(B.CurrentUrl(), "");
        PumpFor(std::chrono::milliseconds(100));
        const auto All = Calls();
        ASSERT_FALSE(All.empty());
        // Because the log still ends with the failed step, the later Reload and Navigate reached
        // no engine.
        EXPECT_EQ(All.back().rfind(C.LastCreationStep, 0), 0u) << LoaderDouble_Calls();
        EXPECT_EQ(LoaderDouble_EngineWindow(), nullptr);
        EXPECT_TRUE(B.Window()->GetChildren().empty());

        // Released here, so the next row opens a fresh browser and TearDown finds Frame null.
        Edge.reset();
        Frame->Destroy();
        Frame = nullptr;
        PumpFor(std::chrono::milliseconds(20));
    }
}

TEST_F(TEdgeBrowserTest, StringMessagesArriveWithTheirSourceAndOthersAreDropped)
{
    OpenBrowser();
    ASSERT_TRUE(PumpUntil([&] { return !Reports.empty(); }));
    const std::string Source = "http://web.invalid/app/launch";
    LoaderDouble_PostWebMessage(Source.c_str(), R"({"action":"logout","name":"한글"})", TRUE);
    LoaderDouble_PostWebMessage(Source.c_str(), R"({"action":"logout"})", FALSE);
    LoaderDouble_PostWebMessage("http://other.invalid/frame", "", TRUE);
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {R"({"action":"logout","name":"한글"})", Source},
        {"", "http://other.invalid/frame"},
    };
    EXPECT_EQ(Messages, Expected);
}

TEST_F(TEdgeBrowserTest, ABrowserGoneDuringItsCreationHearsNothingAndLeavesNothing)
{
    // Gone before the environment came back, and between the environment
    // and the controller (whose late engine is closed).
    for (const bool ControllerAskedFor : {false, true}) {
        SCOPED_TRACE(ControllerAskedFor ? "controller asked for" : "nothing created");
        LoaderDouble_Reset(S_OK, S_OK, S_OK);
        // Holding the controllers keeps creation unfinished when the browser is destroyed.
        LoaderDouble_HoldControllers(TRUE);
        Reports.clear();
        OpenBrowser();
        if (ControllerAskedFor)
            WaitForCall("Environment.CreateCoreWebView2Controller");
        Edge.reset();
        Frame->Destroy();
        Frame = nullptr;
        // Releasing only after destruction lets the pending completions run against a browser that
        // no longer exists; they must report nothing and touch no web view.
        LoaderDouble_HoldControllers(FALSE);
        PumpFor(std::chrono::milliseconds(200));
        EXPECT_TRUE(Reports.empty());
        // A controller is closed only if it was asked for, once its late engine arrives.
        EXPECT_EQ(Called("Controller.Close"), ControllerAskedFor) << LoaderDouble_Calls();
        EXPECT_TRUE(CallsOf("WebView.").empty());
        EXPECT_EQ(LoaderDouble_LiveObjects(), 0);
        EXPECT_EQ(LoaderDouble_HeldHandlers(), 0);
    }
}

// ---- inside the main window ------------------------------------------------

TEST_F(TEdgeBrowserTest, TheWindowSwitchesBothSettingsOffOnlyAfterASuccessfulCreation)
{
    // After a successful creation the window turns off the default context menus and then the
    // status bar, in that order, and navigates to the launch page with the app version.
    OpenWindow();
    WaitForCall("Settings.put_IsStatusBarEnabled(0)");
    EXPECT_EQ(CallsOf("Settings."), (std::vector<std::string>{"Settings.put_AreDefaultContextMenusEnabled(0)",
                                                              "Settings.put_IsStatusBarEnabled(0)"}));
    EXPECT_EQ(CallsOf("WebView.Navigate"),
              std::vector<std::string>{"WebView.Navigate(" + WebOrigin + "/app/launch?v=" + GetAppVersion() + ")"});
    EXPECT_TRUE(LogTexts().empty());

    for (const TFailedCreation& C : FailedCreations) {
        SCOPED_TRACE(C.Name);
        // Destroying and pumping first ensures the previous window is gone before the double is
        // reset.
        Form->Destroy();
        PumpFor(std::chrono::milliseconds(50));
        LoaderDouble_Reset(C.Call, C.Environment, C.Controller);
        TfrmMain& F = OpenWindow();
        PumpFor(std::chrono::milliseconds(300));
        EXPECT_TRUE(CallsOf("Settings.").empty());
        // FPcBangBrowserLoaded is set even after a failed creation, with no settings call and no
        // log line.
        EXPECT_TRUE(F.FPcBangBrowserLoaded);
        EXPECT_TRUE(LogTexts().empty());
    }
}

TEST_F(TEdgeBrowserTest, AReloadBeforeTheEngineExistsDoesNothing)
{
    TDialogAnswers Boxes;
    // A reload at this point must not throw, reach the engine, write a log line or raise a message
    // box.
    const auto ReloadDoesNothing = [&](TfrmMain& F) {
        EXPECT_NO_THROW(F.ReloadLauncherPage());
        EXPECT_TRUE(CallsOf("WebView.").empty());
        EXPECT_TRUE(LogTexts().empty());
        EXPECT_TRUE(Boxes.Messages().empty());
    };

    // While the engine is being created; once it exists, the reload reaches it.
    ReloadDoesNothing(OpenWindow());
    WaitForCall("WebView.Navigate(" + WebOrigin + "/app/launch?v=" + GetAppVersion() + ")");
    // Once the first navigation has reached the web view, the same call becomes a real Reload.
    Form->ReloadLauncherPage();
    EXPECT_EQ(CallsOf("WebView.Reload"), std::vector<std::string>{"WebView.Reload"});

    // After a failed creation.
    Form->Destroy();
    PumpFor(std::chrono::milliseconds(50));
    // The environment completion fails, leaving the window without an engine.
    LoaderDouble_Reset(S_OK, E_FAIL, S_OK);
    TfrmMain& F = OpenWindow();
    PumpFor(std::chrono::milliseconds(300));
    ReloadDoesNothing(F);
}

TEST_F(TEdgeBrowserTest, ASignInNavigationWhileSignedInIsCancelledThroughTheArgsAndRecovered)
{
    const struct {
        const char* Name;
        int Status;
        const char* Body;
        std::string Then;
    } Cases[] = {
        {"magic url", 200, R"({"success":true,"data":{"url":"http://web.invalid/app/magic?code=1"}})",
         "http://web.invalid/app/magic?code=1"},
        {"refused", 401, R"({"success":false,"message":"만료"})", WebOrigin + "/app/login"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Form is null only on the first pass; later passes destroy the previous case's window
        // first.
        if (Form != nullptr) {
            Form->Destroy();
            PumpFor(std::chrono::milliseconds(50));
        }
        LoaderDouble_Reset(S_OK, S_OK, S_OK);
        // Sets the answer that the fixture's Api returns to the window's next request.
        Api.Answer(C.Status, C.Body);
        // A saved token means the window starts signed in, so a page navigation to the login page
        // is intercepted.
        ASSERT_TRUE(SaveToken("tok-9"));
        OpenWindow();
        WaitForCall("Settings.put_IsStatusBarEnabled(0)");

        // The double returns false because the navigation was cancelled through its args. The
        // window then asks the API for a magic login URL.
        EXPECT_FALSE(LoaderDouble_NavigateFromPage((WebOrigin + "/app/login").c_str()));
        EXPECT_TRUE(Called("NavigationStartingArgs.put_Cancel(1)"));
        EXPECT_EQ(Api.Last().Path, "/api/v1/magic-login-url");
        // On success the window navigates to the returned URL; when refused with 401 it falls back
        // to the login page.
        WaitForCall("WebView.Navigate(" + C.Then + ")");
        // The recovery's own navigation passes the event untouched.
        EXPECT_EQ(CallsOf("NavigationStartingArgs.put_Cancel").size(), 1u);
    }
}

TEST_F(TEdgeBrowserTest, OnlyTheWebOriginsStringMessagesReachTheWindow)
{
    TfrmMain& F = OpenWindow();
    WaitForCall("Settings.put_IsStatusBarEnabled(0)");
    // Dropped without a word: posted as an object, or by a document of
    // another origin (the engine's source address says which).
    const std::pair<const char*, BOOL> Dropped[] = {
        {"http://web.invalid/app/launch", FALSE},
        {"http://other.invalid/app/launch", TRUE},
        {"https://web.invalid/app/launch", TRUE},
        {"http://web.invalid:8080/app/launch", TRUE},
    };
    // None of these may write a log line or store a token.
    for (const auto& [Source, AsString] : Dropped) {
        SCOPED_TRACE(Source);
        LoaderDouble_PostWebMessage(Source, R"({"action":"auth-token","token":"foreign"})", AsString);
        EXPECT_TRUE(LogTexts().empty());
        EXPECT_EQ(LoadToken(), "");
    }
    // Only the three string messages are asked for their source; the object message is dropped
    // before that check.
    EXPECT_EQ(CallsOf("WebMessageArgs.get_Source").size(), 3u);

    LoaderDouble_PostWebMessage((WebOrigin + "/app/launch").c_str(), R"({"action":"auth-token","token":"t-1"})", TRUE);
    // An auth-token message from the web origin sets the API client's token and saves it.
    EXPECT_EQ(F.FApiClient->AuthToken(), "t-1");
    EXPECT_EQ(LoadToken(), "t-1");
}

TEST_F(TEdgeBrowserTest, ANavigationWithoutAnAnswerShowsTheClientsPageAndTheLaunchPageIsAskedForAgain)
{
    const std::string Launch = WebOrigin + "/app/launch?v=" + GetAppVersion();
    const std::string AskLaunch = "WebView.Navigate(" + Launch + ")";
    // Only a status that says no answer came covers the page; a cancelled
    // navigation, or a page the server answered with an error status, not.
    const struct {
        const char* Name;
        COREWEBVIEW2_WEB_ERROR_STATUS Status;
        bool Covered;
    } Cases[] = {
        {"refused", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, true},
        {"no name", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, true},
        {"certificate", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, true},
        {"cancelled", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, false},
        {"an error status", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (Form != nullptr) {
            Form->Destroy();
            PumpFor(std::chrono::milliseconds(50));
        }
        // Cleared per case, so the log assertions count only this case's lines.
        LogLines.clear();
        LoaderDouble_Reset(S_OK, S_OK, S_OK);
        // Every navigation now completes unsuccessfully with the case's error status.
        LoaderDouble_SetNavigationOutcome(FALSE, C.Status);
        TfrmMain& F = OpenWindow();
        WaitForCall(AskLaunch);
        PumpFor(std::chrono::milliseconds(200));
        const auto Pages = CallsOf("WebView.NavigateToString(");
        // A covered failure shows the client's page through NavigateToString once and starts the
        // retry timer; other failures do neither.
        EXPECT_EQ(Pages.size(), C.Covered ? 1u : 0u);
        EXPECT_EQ(F.tmrLauncherRetry.IsRunning(), C.Covered);
        if (!C.Covered) {
            EXPECT_TRUE(LogTexts().empty());
            continue;
        }
        ASSERT_EQ(LogTexts().size(), 1u);
        EXPECT_EQ(LogTexts()[0].rfind("PcBangBrowser navigation failed: ", 0), 0u) << LogTexts()[0];
        // The client's page links back to the launch address.
        EXPECT_NE(Pages[0].find("<a href=\"" + Launch + "\">다시 시도</a>"), std::string::npos);
        // CurrentUrl reports about:blank while the client's string page is shown.
        EXPECT_EQ(F.FPcBangBrowser->CurrentUrl(), "about:blank");

        // A reload meanwhile asks for the launch page, not for the client's;
        // failing again, it waits longer.
        F.ReloadLauncherPage();
        // The reload issues a second Navigate to the launch URL instead of WebView.Reload, since
        // the loaded document is the client's own page.
        EXPECT_TRUE(CallsOf("WebView.Reload").empty());
        EXPECT_EQ(CallsOf(AskLaunch).size(), 2u);
        ASSERT_TRUE(PumpUntil([&] { return CallsOf("WebView.NavigateToString(").size() == 2; }));
        // After the second failure the retry interval is 4000.
        EXPECT_EQ(F.tmrLauncherRetry.GetInterval(), 4000);

        // The service answers again: the retry loads the page, which stays.
        LoaderDouble_SetNavigationOutcome(TRUE, 0);
        // Allows up to seven seconds for the timer to fire the third launch request.
        EXPECT_TRUE(PumpUntil([&] { return CallsOf(AskLaunch).size() == 3; }, std::chrono::seconds(7)));
        PumpFor(std::chrono::milliseconds(200));
        EXPECT_EQ(F.FPcBangBrowser->CurrentUrl(), Launch);
        EXPECT_FALSE(F.tmrLauncherRetry.IsRunning());
        // The successful retry stops the timer, and no further client page is shown.
        EXPECT_EQ(CallsOf("WebView.NavigateToString(").size(), 2u);
    }
}

TEST_F(TEdgeBrowserTest, TheEngineFillsThePageBelowTheSessionOverlay)
{
    TfrmMain& F = OpenWindow();
    WaitForCall("Settings.put_IsStatusBarEnabled(0)");
    const HWND Area = F.FPcBangBrowser->Window()->GetHWND();
    const HWND Engine = LoaderDouble_EngineWindow();
    ASSERT_NE(Engine, nullptr);
    // The engine's window lies inside the adapter's area, which is a child of the page panel.
    EXPECT_EQ(GetParent(Engine), Area);
    EXPECT_EQ(GetParent(Area), F.pnlPagePcBang->GetHWND());

    // The overlay is a sibling of the engine's area, above it.
    const HWND Overlay = F.pnlSessionOverlay->GetHWND();
    ASSERT_EQ(GetParent(Overlay), F.pnlPagePcBang->GetHWND());
    HWND Above = Area;
    // Walks upward in z-order with GW_HWNDPREV from the area; reaching the overlay proves it lies
    // above the engine's area.
    while (Above != nullptr && Above != Overlay)
        Above = GetWindow(Above, GW_HWNDPREV);
    EXPECT_EQ(Above, Overlay);

    // The engine's bounds follow the page when the window changes size.
    for (const wxSize Size : {wxSize(928, 602), wxSize(700, 450)}) {
        // After each resize, the last put_Bounds must span the page's client size, and the engine
        // window's client rectangle must match it.
        F.SetClientSize(Size);
        F.SendSizeEvent();
        PumpFor(std::chrono::milliseconds(50));
        const wxSize Page = F.pnlPagePcBang->GetClientSize();
        EXPECT_EQ(CallsOf("Controller.put_Bounds").back(),
                  "Controller.put_Bounds(0 0 " + std::to_string(Page.x) + " " + std::to_string(Page.y) + ")");
        RECT Client{};
        GetClientRect(Engine, &Client);
        EXPECT_EQ(Client.right, Page.x);
        EXPECT_EQ(Client.bottom, Page.y);
    }
}

TEST_F(TEdgeBrowserTest, ClosingTheWindowReleasesEveryReferenceAndHandler)
{
    OpenWindow();
    WaitForCall("Settings.put_IsStatusBarEnabled(0)");
    // A message and a page navigation exercise the handlers before the window is closed.
    LoaderDouble_PostWebMessage((WebOrigin + "/app/launch").c_str(), R"({"action":"logout"})", TRUE);
    EXPECT_TRUE(LoaderDouble_NavigateFromPage((WebOrigin + "/app/pcs").c_str()));
    EXPECT_GT(LoaderDouble_LiveObjects(), 0);
    // Three handlers are held: navigation starting, navigation completed and web message received.
    EXPECT_EQ(LoaderDouble_HeldHandlers(), 3);

    Form->Close(true);
    Form = nullptr;
    PumpFor(std::chrono::milliseconds(100));
    const auto All = Calls();
    ASSERT_GE(All.size(), 4u);
    // Closing removes the three handlers and then closes the controller, as the last four calls in
    // that order.
    EXPECT_EQ(std::vector<std::string>(All.end() - 4, All.end()),
              (std::vector<std::string>{"WebView.remove_NavigationStarting", "WebView.remove_NavigationCompleted",
                                        "WebView.remove_WebMessageReceived", "Controller.Close"}));
    EXPECT_EQ(LoaderDouble_LiveObjects(), 0);
    EXPECT_EQ(LoaderDouble_HeldHandlers(), 0);
}

}  // namespace
}  // namespace nimbral::test
