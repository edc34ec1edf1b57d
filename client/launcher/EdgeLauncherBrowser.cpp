// The launcher browser on Windows: the WebView2 engine, hosted by the client
// itself through the SDK's interfaces (WebView2.h).
//
// wx's own Edge back end puts the user data elsewhere, reports same-document
// navigations as cancellable when they cannot be cancelled, and has no
// creation-completed event, so the engine is driven directly: the loader
// "WebView2Loader.dll", loaded by its full path in the program folder, creates
// the environment with the user data in "%LOCALAPPDATA%\<program file
// name>.WebView2"; the environment creates the controller on the page area's
// window, and the controller gives the web view. Creation is asynchronous:
// a navigation asked for before it ends is remembered and issued once the web
// view exists, a reload then does nothing. A missing loader, a missing runtime
// or any failure code ends the creation the same way: the area stays empty,
// the failure is reported once, nothing is tried again.
//
// A navigation that completes unsuccessfully is a failure when its error
// status says no answer came (refused, unreachable, no name, TLS, a time-out,
// a dropped connection); a cancelled one is not, and neither is any other
// status, which the engine also gives for a page the server answered with an
// error status: that page is shown as sent. The client's own page is shown
// with NavigateToString, as a document of no origin ("about:blank").
//
// The engine holds our handlers and calls them from the UI thread's message
// loop for as long as it likes, also after the window is gone: each handler
// reaches this browser only through a liveness token that the browser drops
// when it goes. Every COM pointer is a ComPtr, every engine string is freed
// with CoTaskMemFree.

#include "launcher/LauncherBrowser.h"

#include "platform/SpecialFolders.h"
#include "platform/win32/Module.h"

#include <wx/app.h>
#include <wx/window.h>

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace nimbral {

namespace {

using Microsoft::WRL::ComPtr;

constexpr const wchar_t* LoaderFileName = L"WebView2Loader.dll";

std::wstring Wide(const std::string& Utf8)
{
    return wxString::FromUTF8(Utf8).ToStdWstring();
}

// A string the engine allocated for its caller through Get: copied as UTF-8
// and freed with CoTaskMemFree. Nothing when the engine refused.
struct TCoTaskMemFree {
    void operator()(wchar_t* Text) const { CoTaskMemFree(Text); }
};

template <typename TGetter>
std::optional<std::string> EngineText(TGetter&& Get)
{
    wchar_t* Raw = nullptr;
    const HRESULT Result = Get(&Raw);
    const std::unique_ptr<wchar_t, TCoTaskMemFree> Text(Raw);
    if (FAILED(Result))
        return std::nullopt;
    return Text == nullptr ? std::string() : wxString(Text.get()).utf8_string();
}

// The system's last error as a failure code (never a success).
HRESULT LastErrorResult()
{
    const DWORD Error = GetLastError();
    return Error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(Error);
}

// The loader library, freed when the last of its users lets go of it: the
// browser, and the creation handlers the engine may still hold.
using TLoader = std::shared_ptr<std::remove_pointer_t<HMODULE>>;

// The loader of the program folder, by its full path, never one found
// through the search path (a file dropped elsewhere must not run inside the
// client). Null, with the system's error left for GetLastError, when it is
// missing or cannot be loaded.
win32::TModule LoadLoader()
{
    return win32::LoadLibraryFile(platform::RunningProgramFile().parent_path() / LoaderFileName);
}

// "%LOCALAPPDATA%\<program file name>.WebView2", expanded now.
std::wstring UserDataFolder()
{
    const std::wstring Pattern =
        L"%LOCALAPPDATA%\\" + platform::RunningProgramFile().filename().wstring() + L".WebView2";
    const DWORD Needed = ExpandEnvironmentStringsW(Pattern.c_str(), nullptr, 0);
    if (Needed == 0)
        return Pattern;
    std::wstring Folder(Needed, L'\0');
    const DWORD Written = ExpandEnvironmentStringsW(Pattern.c_str(), Folder.data(), Needed);
    if (Written == 0 || Written > Needed)
        return Pattern;
    Folder.resize(Written - 1);
    return Folder;
}

// A COM handler of the engine's (an event or a completion) whose Invoke runs
// Call. The Invoke's parameters are the interface's own, read from the SDK's
// declaration. An error of the client's own code must not cross into the
// engine: it is raised again from the event loop, where wx reports the
// errors of every other event.
template <typename TMethod>
struct THandlerOf;

// COM objects are deleted by their own Release, never through the interface,
// which has no virtual destructor.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

template <typename TInterface, typename... TArgs>
struct THandlerOf<HRESULT (STDMETHODCALLTYPE TInterface::*)(TArgs...)> {
    class THandler final : public TInterface {
    public:
        THandler(const IID& Id, std::function<void(TArgs...)> Call) : FId(Id), FCall(std::move(Call)) {}

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Object) override
        {
            if (Id == IID_IUnknown || Id == FId) {
                *Object = static_cast<TInterface*>(this);
                AddRef();
                return S_OK;
            }
            *Object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
        ULONG STDMETHODCALLTYPE Release() override
        {
            const ULONG Refs = --FRefs;
            if (Refs == 0)
                delete this;
            return Refs;
        }
        HRESULT STDMETHODCALLTYPE Invoke(TArgs... Args) override
        {
            try {
                FCall(Args...);
            } catch (...) {
                wxTheApp->CallAfter([Error = std::current_exception()] { std::rethrow_exception(Error); });
            }
            return S_OK;
        }

    private:
        const IID& FId;
        std::function<void(TArgs...)> FCall;
        ULONG FRefs = 1;
    };
};
#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

template <typename TInterface, typename TCall>
ComPtr<TInterface> MakeHandler(const IID& Id, TCall&& Call)
{
    using THandler = typename THandlerOf<decltype(&TInterface::Invoke)>::THandler;
    ComPtr<TInterface> Handler;
    Handler.Attach(new THandler(Id, std::forward<TCall>(Call)));
    return Handler;
}

class TEdgeLauncherBrowser final : public TLauncherBrowser {
public:
    explicit TEdgeLauncherBrowser(wxWindow* Parent) : FArea(new wxWindow(Parent, wxID_ANY))
    {
        FArea->Bind(wxEVT_SIZE, &TEdgeLauncherBrowser::AreaResized, this);
        StartCreation();
    }

    ~TEdgeLauncherBrowser() override
    {
        // The area belongs to its parent and may outlive this object.
        FAlive.reset();
        FArea->Unbind(wxEVT_SIZE, &TEdgeLauncherBrowser::AreaResized, this);
        if (FCore) {
            FCore->remove_NavigationStarting(FNavigationStartingToken);
            FCore->remove_NavigationCompleted(FNavigationCompletedToken);
            FCore->remove_WebMessageReceived(FWebMessageToken);
        }
        if (FController)
            FController->Close();
    }

    wxWindow* Window() override { return FArea; }

    void Navigate(const std::string& Url) override
    {
        if (!FCore) {
            FPendingUrl = Url;
            return;
        }
        Check(FCore->Navigate(Wide(Url).c_str()), "navigation");
    }

    void Reload() override
    {
        if (FCore)
            Check(FCore->Reload(), "reload");
    }

    // Before the engine exists no navigation can have failed: nothing to cover.
    void ShowLocalPage(const std::string& Html) override
    {
        if (FCore)
            Check(FCore->NavigateToString(Wide(Html).c_str()), "the client's own page");
    }

    std::string CurrentUrl() override
    {
        if (!FCore)
            return {};
        return EngineText([this](LPWSTR* Text) { return FCore->get_Source(Text); }).value_or("");
    }

    void DisableDefaultContextMenus() override
    {
        Check(Settings()->put_AreDefaultContextMenusEnabled(FALSE), "the context menu setting");
    }

    void DisableStatusBar() override { Check(Settings()->put_IsStatusBarEnabled(FALSE), "the status bar setting"); }

private:
    wxWindow* FArea;
    TLoader FLoader;
    ComPtr<ICoreWebView2Controller> FController;
    ComPtr<ICoreWebView2> FCore;
    EventRegistrationToken FNavigationStartingToken{};
    EventRegistrationToken FNavigationCompletedToken{};
    EventRegistrationToken FWebMessageToken{};
    std::string FPendingUrl;
    // The latest navigation let through: its id and address.
    std::pair<UINT64, std::string> FNavigating;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

    static void Check(HRESULT Result, const char* What)
    {
        if (FAILED(Result)) {
            char Code[16];
            std::snprintf(Code, sizeof Code, "0x%08lX", static_cast<unsigned long>(Result));
            throw std::runtime_error(std::string("the browser engine refused ") + What + " (" + Code + ")");
        }
    }

    ComPtr<ICoreWebView2Settings> Settings()
    {
        if (!FCore)
            throw std::runtime_error("the browser engine does not exist");
        ComPtr<ICoreWebView2Settings> Settings;
        Check(FCore->get_Settings(&Settings), "its settings");
        return Settings;
    }

    void StartCreation()
    {
        win32::TModule Loader = LoadLoader();
        // Null when the loader is missing too; the system's error says which.
        const auto Create = win32::ExportedFunction<decltype(&CreateCoreWebView2EnvironmentWithOptions)>(
            Loader, "CreateCoreWebView2EnvironmentWithOptions");
        if (Create == nullptr)
            return CreationEnded(LastErrorResult());
        FLoader = std::move(Loader);

        auto Handler = MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this, Alive = std::weak_ptr<bool>(FAlive), Loader = FLoader](HRESULT Result,
                                                                          ICoreWebView2Environment* Environment) {
                if (!Alive.expired())
                    EnvironmentCreated(Result, Environment);
            });
        const HRESULT Result = Create(nullptr, UserDataFolder().c_str(), nullptr, Handler.Get());
        if (FAILED(Result))
            CreationEnded(Result);
    }

    void EnvironmentCreated(HRESULT Result, ICoreWebView2Environment* Environment)
    {
        if (FAILED(Result) || Environment == nullptr)
            return CreationEnded(FAILED(Result) ? Result : E_POINTER);
        auto Handler = MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [this, Alive = std::weak_ptr<bool>(FAlive), Loader = FLoader](HRESULT Created,
                                                                          ICoreWebView2Controller* Controller) {
                if (!Alive.expired())
                    ControllerCreated(Created, Controller);
                else if (Controller != nullptr)
                    Controller->Close();  // the page area is gone: so is its engine
            });
        const HRESULT Asked = Environment->CreateCoreWebView2Controller(FArea->GetHWND(), Handler.Get());
        if (FAILED(Asked))
            CreationEnded(Asked);
    }

    void ControllerCreated(HRESULT Result, ICoreWebView2Controller* Controller)
    {
        if (FAILED(Result) || Controller == nullptr)
            return CreationEnded(FAILED(Result) ? Result : E_POINTER);
        ComPtr<ICoreWebView2> Core;
        const HRESULT Got = Controller->get_CoreWebView2(&Core);
        if (FAILED(Got) || !Core) {
            Controller->Close();
            return CreationEnded(FAILED(Got) ? Got : E_POINTER);
        }
        FController = Controller;
        FCore = Core;
        FitToArea();

        Listen(&ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
               FNavigationStartingToken, &TEdgeLauncherBrowser::NavigationStarting);
        Listen(&ICoreWebView2::add_NavigationCompleted, IID_ICoreWebView2NavigationCompletedEventHandler,
               FNavigationCompletedToken, &TEdgeLauncherBrowser::NavigationCompleted);
        Listen(&ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
               FWebMessageToken, &TEdgeLauncherBrowser::WebMessageReceived);

        if (!FPendingUrl.empty())
            FCore->Navigate(Wide(std::exchange(FPendingUrl, {})).c_str());
        CreationEnded(S_OK);
    }

    // Handle runs for each of the web view's events that Add registers for.
    template <typename THandler, typename TArgs>
    void Listen(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*Add)(THandler*, EventRegistrationToken*), const IID& Id,
                EventRegistrationToken& Token, void (TEdgeLauncherBrowser::*Handle)(TArgs&))
    {
        const ComPtr<THandler> Handler =
            MakeHandler<THandler>(Id, [this, Alive = std::weak_ptr<bool>(FAlive), Handle](ICoreWebView2*, TArgs* Args) {
                if (!Alive.expired())
                    (this->*Handle)(*Args);
            });
        (FCore.Get()->*Add)(Handler.Get(), &Token);
    }

    // Reported from the event loop, after the owner has wired its events
    // (the creation may end inside the constructor).
    void CreationEnded(HRESULT Result)
    {
        FArea->CallAfter([this, Alive = std::weak_ptr<bool>(FAlive), Succeeded = SUCCEEDED(Result)] {
            if (!Alive.expired() && OnCreated)
                OnCreated(*this, Succeeded);
        });
    }

    void NavigationStarting(ICoreWebView2NavigationStartingEventArgs& Args)
    {
        const std::string Url = EngineText([&Args](LPWSTR* Text) { return Args.get_Uri(Text); }).value_or("");
        if (!NavigationMayStart(Url)) {
            Args.put_Cancel(TRUE);
            return;
        }
        // Its completion names only its id; a redirect keeps the id.
        UINT64 Id = 0;
        if (SUCCEEDED(Args.get_NavigationId(&Id)))
            FNavigating = {Id, Url};
    }

    void NavigationCompleted(ICoreWebView2NavigationCompletedEventArgs& Args)
    {
        BOOL IsSuccess = TRUE;
        COREWEBVIEW2_WEB_ERROR_STATUS Status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        Args.get_IsSuccess(&IsSuccess);
        if (!IsSuccess)
            Args.get_WebErrorStatus(&Status);
        if (Status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED)
            return;
        UINT64 Id = 0;
        const bool Known = SUCCEEDED(Args.get_NavigationId(&Id)) && Id == FNavigating.first;
        const std::string Url = Known ? FNavigating.second : CurrentUrl();
        const char* const Failure = NoAnswer(Status);
        if (Failure == nullptr)
            NavigationEnded(Url, true);
        else
            NavigationEnded(Url, false, Failure);
    }

    // What a status that means no answer came says; null for any other.
    static const char* NoAnswer(COREWEBVIEW2_WEB_ERROR_STATUS Status)
    {
        switch (Status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return "the server's TLS certificate was refused";
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE: return "the server is unreachable";
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return "the connection timed out";
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE: return "the server's answer was invalid";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED: return "the connection was aborted";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET: return "the connection was reset";
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED: return "the network is disconnected";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return "no connection could be made";
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return "the host name was not resolved";
        default: return nullptr;
        }
    }

    void WebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs& Args)
    {
        // Fails for a message the page did not post as a string: such a
        // message is dropped here.
        const std::optional<std::string> Text =
            EngineText([&Args](LPWSTR* Value) { return Args.TryGetWebMessageAsString(Value); });
        if (!Text || !OnWebMessage)
            return;
        OnWebMessage(*Text, EngineText([&Args](LPWSTR* Source) { return Args.get_Source(Source); }).value_or(""));
    }

    void AreaResized(wxSizeEvent& Event)
    {
        FitToArea();
        Event.Skip();
    }

    void FitToArea()
    {
        if (!FController)
            return;
        const wxSize Size = FArea->GetClientSize();
        FController->put_Bounds(RECT{0, 0, Size.x, Size.y});
    }
};

}  // namespace

std::unique_ptr<TLauncherBrowser> CreatePlatformLauncherBrowser(wxWindow* Parent)
{
    return std::make_unique<TEdgeLauncherBrowser>(Parent);
}

}  // namespace nimbral
