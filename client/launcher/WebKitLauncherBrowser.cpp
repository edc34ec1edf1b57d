// The launcher browser on Linux: wxWebView on WebKitGTK.
//
// The page talks to its host with window.chrome.webview.postMessage(text), the
// call the Windows engine provides, and only the top-level document may speak
// for the user. A page's own script cannot be trusted to say which document
// it is, so the native message handler lives in an isolated script world that
// no page script reaches, and the one script of that world runs in top-level
// documents only. The page's postMessage hands the message to that script as
// a window message; the script passes on only what its own window posted from
// its own origin, with its document's address. A frame of the page (whose
// window messages name the frame as their source) or a page script calling
// the handler directly thus gets nowhere. The address must also belong to the
// page the view shows when the message arrives, and the host takes only the
// web origin's. The handler is WebKit's own rather than wx's script-message
// event: wx turns a posted object into JSON text, so a string and an object
// would look alike, while only a string is a message of the page.
//
// WebKit asks before the navigation of any frame but does not say which frame
// it is; only its decision on the answer tells the top-level document's main
// resource from a frame's. Navigations are therefore put to the owner when
// their answer is in, before anything of it is shown: a frame's navigation
// (to a sign-in page of an embedded service, say) never reaches the owner,
// and a cancelled one has been asked of its server but never replaces the
// page.
//
// How a navigation ended comes from the main frame's load signals: the
// commit of a page of the net (whatever its HTTP status) is a success;
// load-failed is a failure unless it is the end of a load that we or another
// navigation stopped (a cancel, a policy decision, a download); a TLS failure
// comes by its own signal. WebKit's stock error page, English text on white,
// is never shown: the owner decides what the page area shows instead.
//
// Cookies and storage of the page (its own sign-in among them) live in the
// user's data folder, "<executable name>.WebView2", as on Windows. wx creates
// its views in WebKit's default context, whose website data manager names its
// data and cache folders after the program name at the moment the context is
// made: the first view is therefore created under that name, and the
// program's own name (the windows' class) is put back right after. Cookies
// are kept only in memory unless given a file, so they get one there too.

#include "launcher/LauncherBrowser.h"

#include "core/Url.h"
#include "platform/SpecialFolders.h"

#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace nimbral {

namespace {

constexpr const char* HandlerName = "nimbralHost";
constexpr const char* HostWorld = "nimbral-host";

// The page's side, in the top-level document's own world.
constexpr const char* PostMessageShim = R"js(
(function () {
  window.chrome = window.chrome || {};
  window.chrome.webview = window.chrome.webview || {};
  window.chrome.webview.postMessage = function (message) {
    window.postMessage({nimbralHostMessage: message}, "*");
  };
})();
)js";

// The host's side, in the isolated world of the top-level document. Listening
// first, it keeps the relayed messages from the page's own listeners.
constexpr const char* HostRelay = R"js(
(function () {
  var host = window.webkit.messageHandlers.nimbralHost;
  window.addEventListener("message", function (event) {
    var data = event.data;
    if (event.source !== window || event.origin !== location.origin ||
        data === null || typeof data !== "object" || !("nimbralHostMessage" in data)) return;
    event.stopImmediatePropagation();
    host.postMessage({source: location.href, text: data.nimbralHostMessage});
  }, true);
})();
)js";

std::string BrowserDataName()
{
    return platform::RunningProgramFile().filename().string() + ".WebView2";
}

wxWebView* NewWebViewInDataFolder(wxWindow* Parent)
{
    const std::string ProgramName = g_get_prgname() != nullptr ? g_get_prgname() : "";
    g_set_prgname(BrowserDataName().c_str());
    wxWebView* View = wxWebView::New(Parent, wxID_ANY);
    g_set_prgname(ProgramName.c_str());
    return View;
}

std::filesystem::path BrowserDataFolder()
{
    const char* DataHome = std::getenv("XDG_DATA_HOME");
    std::filesystem::path Base;
    if (DataHome != nullptr && *DataHome != '\0')
        Base = DataHome;
    else if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != '\0')
        Base = std::filesystem::path(Home) / ".local" / "share";
    else
        return {};
    return Base / BrowserDataName();
}

// A string member of a script object, if it is one.
std::optional<std::string> StringMember(JSCValue* Object, const char* Name)
{
    if (!jsc_value_is_object(Object))
        return std::nullopt;
    JSCValue* Member = jsc_value_object_get_property(Object, Name);
    std::optional<std::string> Text;
    if (jsc_value_is_string(Member)) {
        gchar* Chars = jsc_value_to_string(Member);
        Text = Chars != nullptr ? Chars : "";
        g_free(Chars);
    }
    g_object_unref(Member);
    return Text;
}

// A script for the top-level document at its start, in the page's own world
// or in World.
WebKitUserScript* TopFrameScript(const char* Source, const char* World = nullptr)
{
    constexpr auto Frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto Time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    return World == nullptr ? webkit_user_script_new(Source, Frames, Time, nullptr, nullptr)
                            : webkit_user_script_new_for_world(Source, Frames, Time, World, nullptr, nullptr);
}

class TWebKitLauncherBrowser final : public TLauncherBrowser {
public:
    explicit TWebKitLauncherBrowser(wxWindow* Parent)
    {
        FView = NewWebViewInDataFolder(Parent);
        if (FView == nullptr)
            throw std::runtime_error("the web view cannot be created");
        FWebView = static_cast<WebKitWebView*>(FView->GetNativeBackend());
        KeepWebsiteData(FWebView);

        FContentManager = webkit_web_view_get_user_content_manager(FWebView);
        FHandlerId = g_signal_connect(FContentManager, "script-message-received::nimbralHost",
                                      G_CALLBACK(&TWebKitLauncherBrowser::ScriptMessageReceived), this);
        webkit_user_content_manager_register_script_message_handler_in_world(FContentManager, HandlerName,
                                                                             HostWorld);
        FScripts[0] = TopFrameScript(PostMessageShim);
        FScripts[1] = TopFrameScript(HostRelay, HostWorld);
        for (WebKitUserScript* Script : FScripts)
            webkit_user_content_manager_add_script(FContentManager, Script);

        // After wx's own handler, which lets every answer through.
        FPolicyId = g_signal_connect(FWebView, "decide-policy",
                                     G_CALLBACK(&TWebKitLauncherBrowser::DecidePolicy), this);
        FLoadIds = {
            g_signal_connect(FWebView, "load-changed", G_CALLBACK(&TWebKitLauncherBrowser::LoadChanged), this),
            g_signal_connect(FWebView, "load-failed", G_CALLBACK(&TWebKitLauncherBrowser::LoadFailed), this),
            g_signal_connect(FWebView, "load-failed-with-tls-errors",
                             G_CALLBACK(&TWebKitLauncherBrowser::LoadFailedWithTlsErrors), this),
        };
        // The engine is ready once New returns; the creation is reported from
        // the event loop, after the owner has wired its events.
        FView->CallAfter([this] {
            if (OnCreated)
                OnCreated(*this, true);
        });
    }

    ~TWebKitLauncherBrowser() override
    {
        // The view itself belongs to its parent window and may outlive us.
        g_signal_handler_disconnect(FWebView, FPolicyId);
        for (const gulong Id : FLoadIds)
            g_signal_handler_disconnect(FWebView, Id);
        for (WebKitUserScript* Script : FScripts) {
            webkit_user_content_manager_remove_script(FContentManager, Script);
            webkit_user_script_unref(Script);
        }
        webkit_user_content_manager_unregister_script_message_handler_in_world(FContentManager, HandlerName,
                                                                               HostWorld);
        g_signal_handler_disconnect(FContentManager, FHandlerId);
    }

    wxWindow* Window() override { return FView; }
    void Navigate(const std::string& Url) override { FView->LoadURL(wxString::FromUTF8(Url)); }
    void Reload() override { FView->Reload(); }
    void ShowLocalPage(const std::string& Html) override
    {
        webkit_web_view_load_html(FWebView, Html.c_str(), nullptr);
    }
    std::string CurrentUrl() override { return FView->GetCurrentURL().utf8_string(); }
    void DisableDefaultContextMenus() override { FView->EnableContextMenu(false); }
    // WebKitGTK shows no status bar of its own.
    void DisableStatusBar() override {}

private:
    wxWebView* FView = nullptr;
    WebKitWebView* FWebView = nullptr;
    WebKitUserContentManager* FContentManager = nullptr;
    std::array<WebKitUserScript*, 2> FScripts{};
    gulong FHandlerId = 0;
    gulong FPolicyId = 0;
    std::array<gulong, 3> FLoadIds{};

    static void KeepWebsiteData(WebKitWebView* View)
    {
        const std::filesystem::path Folder = BrowserDataFolder();
        if (Folder.empty())
            return;
        std::error_code Ignored;
        std::filesystem::create_directories(Folder, Ignored);
        WebKitWebsiteDataManager* Data =
            webkit_web_context_get_website_data_manager(webkit_web_view_get_context(View));
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(Data), (Folder / "cookies.sqlite").c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }

    // True when Source belongs to the page the view shows now: a message that
    // arrives after the view has moved on to another site is not that site's.
    bool ShowsDocumentOf(const std::string& Source) const
    {
        const gchar* Shown = webkit_web_view_get_uri(FWebView);
        const std::optional<TUrlOrigin> Origin = OriginOf(Source);
        return Shown != nullptr && Origin && Origin == OriginOf(Shown);
    }

    static void ScriptMessageReceived(WebKitUserContentManager*, WebKitJavascriptResult* Result,
                                      gpointer Self)
    {
        auto* Browser = static_cast<TWebKitLauncherBrowser*>(Self);
        JSCValue* Value = webkit_javascript_result_get_js_value(Result);
        const std::optional<std::string> Text = StringMember(Value, "text");
        const std::optional<std::string> Source = StringMember(Value, "source");
        if (!Browser->OnWebMessage || !Text || !Source || !Browser->ShowsDocumentOf(*Source))
            return;
        Browser->OnWebMessage(*Text, *Source);
    }

    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* Decision, WebKitPolicyDecisionType Type,
                                 gpointer Self)
    {
        if (Type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* Response = WEBKIT_RESPONSE_POLICY_DECISION(Decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(Response))
            return FALSE;
        const gchar* Url = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(Response));
        if (static_cast<TWebKitLauncherBrowser*>(Self)->NavigationMayStart(Url != nullptr ? Url : ""))
            return FALSE;
        webkit_policy_decision_ignore(Decision);
        return TRUE;
    }

    static void LoadChanged(WebKitWebView* View, WebKitLoadEvent Event, gpointer Self)
    {
        if (Event != WEBKIT_LOAD_COMMITTED)
            return;
        const gchar* Url = webkit_web_view_get_uri(View);
        static_cast<TWebKitLauncherBrowser*>(Self)->NavigationEnded(Url != nullptr ? Url : "", true);
    }

    // The ends of loads that were stopped rather than failed.
    static bool WasStopped(const GError* Error)
    {
        return g_error_matches(Error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
               Error->domain == WEBKIT_POLICY_ERROR || Error->domain == WEBKIT_PLUGIN_ERROR ||
               Error->domain == WEBKIT_DOWNLOAD_ERROR;
    }

    // True (no stock error page) once the owner has heard of the failure.
    gboolean Failed(const gchar* Url, const std::string& Error)
    {
        if (!OnNavigationCompleted)
            return FALSE;
        NavigationEnded(Url != nullptr ? Url : "", false, Error);
        return TRUE;
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, const gchar* Url, GError* Error, gpointer Self)
    {
        if (WasStopped(Error))
            return FALSE;
        return static_cast<TWebKitLauncherBrowser*>(Self)->Failed(Url, Error->message);
    }

    static gboolean LoadFailedWithTlsErrors(WebKitWebView*, const gchar* Url, GTlsCertificate*,
                                            GTlsCertificateFlags, gpointer Self)
    {
        return static_cast<TWebKitLauncherBrowser*>(Self)->Failed(Url, "the server's TLS certificate was refused");
    }
};

}  // namespace

std::unique_ptr<TLauncherBrowser> CreatePlatformLauncherBrowser(wxWindow* Parent)
{
    return std::make_unique<TWebKitLauncherBrowser>(Parent);
}

}  // namespace nimbral
