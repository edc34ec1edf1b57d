// The real launcher browser (wxWebView on WebKitGTK) against pages served on
// 127.0.0.1: only string messages of the top-level document reach the host,
// with its address; top-level navigations and redirects can be cancelled
// before they are shown; the creation is reported after the factory returns;
// only a navigation without an answer fails, and the client's own page is
// never heard. Then the same browser in the main window, where "localhost" on
// the same server is another origin than the web origin 127.0.0.1: only the
// launcher page speaks for the user, and only its own navigations start a
// sign-in recovery; and a launcher page that cannot be reached comes back by
// itself or at the press of the button.

#include "launcher/LauncherBrowser.h"
#include "store/TokenStore.h"
#include "update/AppVersion.h"
#include "support/MainWindowFixture.h"

#include <wx/frame.h>
#include <wx/webview.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace nimbral::test {
namespace {

const char* const PostingPage = R"(<!doctype html><meta charset="utf-8"><script>
  window.chrome.webview.postMessage({action: "logout"});
  window.chrome.webview.postMessage(42);
  window.chrome.webview.postMessage(JSON.stringify({action: "logout", name: "한글"}));
  window.chrome.webview.postMessage("done");
</script>)";

class TWebKitBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (std::filesystem::temp_directory_path() / "nimbral-webkit-test").c_str(), 1);
        Server.SetHandler([](const httplib::Request& Req, httplib::Response& Res) {
            if (Req.path == "/redirect") {
                Res.status = 302;
                Res.set_header("Location", "/blocked");
                return;
            }
            if (Req.path == "/error") {
                Res.status = 500;
                Res.set_content("<p>server error</p>", "text/html");
                return;
            }
            Res.set_content(PostingPage, "text/html; charset=utf-8");
        });
        Frame = new wxFrame(nullptr, wxID_ANY, "browser");
        Browser = CreatePlatformLauncherBrowser(Frame);
        Browser->OnCreated = [this](TLauncherBrowser& Sender, bool Succeeded) {
            Created = Succeeded && &Sender == Browser.get();
        };
        Browser->OnWebMessage = [this](const std::string& Text, const std::string& SourceUrl) {
            Messages.push_back(Text);
            Sources.push_back(SourceUrl);
        };
        Browser->OnNavigationStarting = [this](TNavigationStartingArgs& Args) {
            Starting.push_back(Args.Url);
            Args.Cancel = Args.Url.find("/blocked") != std::string::npos;
        };
        Browser->OnNavigationCompleted = [this](const TNavigationCompletedArgs& Args) { Ended.push_back(Args); };
        Frame->Show();
    }

    void TearDown() override
    {
        Browser.reset();
        Frame->Destroy();
        PumpFor(std::chrono::milliseconds(50));
    }

    bool Requested(const std::string& Path) const
    {
        const auto Requests = Server.Requests();
        return std::any_of(Requests.begin(), Requests.end(),
                           [&](const TRecordedRequest& R) { return R.Path == Path; });
    }

    TTestServer Server;
    wxFrame* Frame = nullptr;
    std::unique_ptr<TLauncherBrowser> Browser;
    bool Created = false;
    std::vector<std::string> Messages;
    std::vector<std::string> Sources;
    std::vector<std::string> Starting;
    std::vector<TNavigationCompletedArgs> Ended;
};

// An address on 127.0.0.1 where nothing listens (until a test server is
// started on its port).
int FreePort()
{
    const TTestServer Gone;
    return Gone.Port();
}

TEST_F(TWebKitBrowserTest, OnlyStringMessagesReachTheHost)
{
    ASSERT_TRUE(PumpUntil([&] { return Created; }));
    Browser->Navigate(Server.Origin() + "/page");
    ASSERT_TRUE(PumpUntil([&] { return !Messages.empty() && Messages.back() == "done"; }));
    EXPECT_EQ(Messages, (std::vector<std::string>{R"({"action":"logout","name":"한글"})", "done"}));
    EXPECT_EQ(Sources, std::vector<std::string>(2, Server.Origin() + "/page"));
    EXPECT_EQ(Browser->CurrentUrl(), Server.Origin() + "/page");
}

TEST_F(TWebKitBrowserTest, CancelledNavigationsAndRedirectTargetsAreNeverShown)
{
    const auto Blocked = [&] {
        return std::count_if(Starting.begin(), Starting.end(),
                             [](const std::string& U) { return U.find("/blocked") != std::string::npos; });
    };
    Browser->Navigate(Server.Origin() + "/page");
    ASSERT_TRUE(PumpUntil([&] { return !Messages.empty() && Messages.back() == "done"; }));
    Messages.clear();

    Browser->Navigate(Server.Origin() + "/blocked");
    ASSERT_TRUE(PumpUntil([&] { return Blocked() == 1; }));
    Browser->Navigate(Server.Origin() + "/redirect");
    ASSERT_TRUE(PumpUntil([&] { return Blocked() == 2; }));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(Requested("/redirect"));
    // The blocked page, which posts as soon as it runs, never ran.
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Browser->CurrentUrl(), Server.Origin() + "/page");
}

TEST_F(TWebKitBrowserTest, OnlyANavigationWithoutAnAnswerFailsAndTheClientsOwnPageIsNeverHeard)
{
    ASSERT_TRUE(PumpUntil([&] { return Created; }));
    const std::string Dead = "http://127.0.0.1:" + std::to_string(FreePort()) + "/app/launch";
    const struct {
        std::string Url;
        bool Succeeded;
    } Cases[] = {
        {Server.Origin() + "/page", true},
        {Server.Origin() + "/error", true},  // the server's own answer, shown as sent
        {Dead, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Url);
        Ended.clear();
        Browser->Navigate(C.Url);
        ASSERT_TRUE(PumpUntil([&] { return !Ended.empty(); }));
        PumpFor(std::chrono::milliseconds(200));
        ASSERT_EQ(Ended.size(), 1u);
        EXPECT_EQ(Ended[0].Url, C.Url);
        EXPECT_EQ(Ended[0].Succeeded, C.Succeeded);
        EXPECT_EQ(Ended[0].Error.empty(), C.Succeeded) << Ended[0].Error;
    }

    // A navigation cancelled by the owner, and the client's own page (which
    // posts at once and navigates nowhere), end without a word.
    Ended.clear();
    Browser->Navigate(Server.Origin() + "/blocked");
    ASSERT_TRUE(PumpUntil([&] { return Starting.back().find("/blocked") != std::string::npos; }));
    Starting.clear();
    Messages.clear();
    Browser->ShowLocalPage(PostingPage);
    ASSERT_TRUE(PumpUntil([&] { return Browser->CurrentUrl() == "about:blank"; }));
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(Ended.empty());
    EXPECT_TRUE(Starting.empty());
    EXPECT_TRUE(Messages.empty());
}

class TWebKitLauncherPageTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        Other = "http://localhost:" + Web.Origin().substr(Web.Origin().rfind(':') + 1);
        Web.SetHandler([this](const httplib::Request& Req, httplib::Response& Res) {
            Res.set_content(Page(Req.path), "text/html; charset=utf-8");
        });
    }

    std::string Page(const std::string& Path) const
    {
        const std::string Head = R"(<!doctype html><meta charset="utf-8"><script>)";
        if (Path == "/app/launch")
            return Head + R"(
  window.addEventListener("message", function (event) {
    if (event.data === "frame sign-in page shown")
      window.chrome.webview.postMessage('{"from":"launcher","saw":"the frame sign-in page"}');
  });
  window.chrome.webview.postMessage('{"from":"launcher"}');
</script><iframe src=")" + Other + R"(/frame"></iframe>)";
        // A frame of another origin tries every way the page has, then goes
        // to a sign-in page of its own.
        if (Path == "/frame")
            return Head + R"(
  try { window.chrome.webview.postMessage('{"from":"frame, its own shim"}'); } catch (e) {}
  try { parent.chrome.webview.postMessage('{"from":"frame, the page shim"}'); } catch (e) {}
  try { window.webkit.messageHandlers.nimbralHost.postMessage('{"from":"frame, native"}'); } catch (e) {}
  top.postMessage({nimbralHostMessage: '{"from":"frame, as the shim"}'}, "*");
  location.href = "/frame/login";
</script>)";
        if (Path == "/frame/login")
            return Head + R"(top.postMessage("frame sign-in page shown", "*");</script>)";
        // A top-level page of another origin posts, then comes back.
        if (Path == "/foreign")
            return Head + R"(
  window.chrome.webview.postMessage('{"from":"foreign page"}');
  try { window.webkit.messageHandlers.nimbralHost.postMessage('{"from":"foreign page, native"}'); } catch (e) {}
  location.href = ")" + Web.Origin() + R"(/app/back";
</script>)";
        if (Path == "/app/back")
            return Head + R"(window.chrome.webview.postMessage('{"from":"launcher, back"}');</script>)";
        return Head + "</script>sign-in page";
    }

    // The messages the window took, in order.
    std::vector<std::string> Heard() const
    {
        const std::string Prefix = "PcBang webmsg: ";
        std::vector<std::string> Texts;
        for (const std::string& Line : LogTexts()) {
            if (Line.rfind(Prefix, 0) == 0)
                Texts.push_back(Line.substr(Prefix.size()));
        }
        return Texts;
    }

    std::size_t MagicRequests() const
    {
        const auto Requests = Api.Requests();
        return std::count_if(Requests.begin(), Requests.end(),
                             [](const TRecordedRequest& R) { return R.Path == "/api/v1/magic-login-url"; });
    }

    TTestServer Web;
    std::string Other;
};

TEST_F(TWebKitLauncherPageTest, OnlyTheLauncherPageSpeaksAndOnlyItsOwnNavigationsRecover)
{
    ASSERT_TRUE(SaveToken("held"));
    TMainWindowSetup S = WindowSetup();
    S.WebOrigin = Web.Origin();
    S.BrowserFactory = CreatePlatformLauncherBrowser;
    Form = new TfrmMain(S);
    Form->Show();

    // The frame's sign-in page is shown, and nothing else of the frame is
    // heard; its navigation is none of the window's business.
    ASSERT_TRUE(PumpUntil([&] { return Heard().size() >= 2; }, std::chrono::seconds(20)));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Heard(), (std::vector<std::string>{R"({"from":"launcher"})",
                                                 R"({"from":"launcher","saw":"the frame sign-in page"})"}));
    EXPECT_FALSE(Form->FRecovering);
    EXPECT_FALSE(Form->FRecoveryFailed);
    EXPECT_EQ(MagicRequests(), 0u);

    Form->FPcBangBrowser->Navigate(Other + "/foreign");
    ASSERT_TRUE(PumpUntil([&] { return Heard().size() >= 3; }));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Heard().back(), R"({"from":"launcher, back"})");
    EXPECT_EQ(Heard().size(), 3u);

    // The launcher page's own way to a sign-in page still starts the one
    // recovery (here refused: the page is sent to the sign-in page).
    Form->FPcBangBrowser->Navigate(Web.Origin() + "/app/login?lost");
    ASSERT_TRUE(PumpUntil([&] { return MagicRequests() == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return Form->FPcBangBrowser->CurrentUrl() == Web.Origin() + "/app/login"; }));
    EXPECT_TRUE(Form->FRecoveryFailed);
}

// The page area's text, or what the script gave.
std::string PageScript(TfrmMain& F, const std::string& Script)
{
    wxString Result;
    static_cast<wxWebView*>(F.FPcBangBrowser->Window())->RunScript(wxString::FromUTF8(Script), &Result);
    return Result.utf8_string();
}

TEST_F(TWebKitLauncherPageTest, AnUnreachableLauncherPageComesBackByItselfOrAtTheButton)
{
    const int Port = FreePort();
    const std::string Origin = "http://127.0.0.1:" + std::to_string(Port);
    const std::string Launch = Origin + "/app/launch?v=" + GetAppVersion();
    std::atomic<int> Status{200};
    const auto Serve = [&] {
        auto Up = std::make_unique<TTestServer>(Port);
        Up->SetHandler([&Status](const httplib::Request&, httplib::Response& Res) {
            Res.status = Status;
            Res.set_content(Status == 200 ? R"(<script>window.chrome.webview.postMessage('{"from":"launcher"}')</script>)"
                                          : "<p>서비스 점검 중</p>",
                            "text/html; charset=utf-8");
        });
        return Up;
    };
    const auto Failures = [&] {
        return std::count_if(LogLines.begin(), LogLines.end(), [](const std::string& Line) {
            return Line.find("PcBangBrowser navigation failed: ") != std::string::npos;
        });
    };
    const auto ShowsTheClientsPage = [&] {
        return Form->FPcBangBrowser->CurrentUrl() == "about:blank" &&
               PageScript(*Form, "document.body ? document.body.innerText : ''").find("다시 시도") != std::string::npos;
    };

    TMainWindowSetup S = WindowSetup();
    S.WebOrigin = Origin;
    S.BrowserFactory = CreatePlatformLauncherBrowser;
    Form = new TfrmMain(S);
    Form->Show();

    // Nothing listens: the client's page, whole, in the window's page area.
    ASSERT_TRUE(PumpUntil([&] { return Failures() >= 1 && ShowsTheClientsPage(); }, std::chrono::seconds(20)));
    EXPECT_NE(PageScript(*Form, "document.body.innerText").find("서비스에 연결할 수 없습니다"), std::string::npos);
    EXPECT_EQ(PageScript(*Form, R"(String((function () {
        var b = document.querySelector("a").getBoundingClientRect();
        return document.documentElement.scrollHeight <= innerHeight && b.top >= 0 && b.bottom <= innerHeight &&
               b.left >= 0 && b.right <= innerWidth;
      })()))"),
              "true");
    // What the page (or anything in it) posts is nobody's word.
    PageScript(*Form, R"(try { window.chrome.webview.postMessage('{"action":"logout"}'); } catch (e) {}
      try { window.webkit.messageHandlers.nimbralHost.postMessage('{"action":"logout"}'); } catch (e) {})");

    // The service comes up: the launch page loads by itself, at the next try.
    const int Interval = Form->tmrLauncherRetry.GetInterval();
    auto Up = Serve();
    ASSERT_TRUE(PumpUntil([&] { return !Heard().empty(); }, std::chrono::milliseconds(Interval + 3000)));
    EXPECT_EQ(Heard(), std::vector<std::string>{R"({"from":"launcher"})"});
    EXPECT_EQ(Form->FPcBangBrowser->CurrentUrl(), Launch);
    EXPECT_FALSE(Form->tmrLauncherRetry.IsRunning());

    // Down again at a reload; up again, and the button (the only way, the
    // retries switched off) brings the page back at once.
    Up.reset();
    const auto Before = Failures();
    Form->ReloadLauncherPage();
    ASSERT_TRUE(PumpUntil([&] { return Failures() > Before && ShowsTheClientsPage(); }));
    Form->tmrLauncherRetry.Stop();
    Up = Serve();
    PageScript(*Form, R"(document.querySelector("a").click())");
    ASSERT_TRUE(PumpUntil([&] { return Heard().size() == 2; }));
    EXPECT_EQ(Form->FPcBangBrowser->CurrentUrl(), Launch);

    // An error status is the service's own answer: shown as sent.
    Status = 500;
    const auto Answered = Failures();
    Form->ReloadLauncherPage();
    ASSERT_TRUE(PumpUntil([&] {
        return PageScript(*Form, "document.body ? document.body.innerText : ''").find("서비스 점검 중") != std::string::npos;
    }));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Form->FPcBangBrowser->CurrentUrl(), Launch);
    EXPECT_EQ(Failures(), Answered);
    EXPECT_FALSE(Form->tmrLauncherRetry.IsRunning());
    EXPECT_EQ(Heard().size(), 2u);
}

}  // namespace
}  // namespace nimbral::test
