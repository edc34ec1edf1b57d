#pragma once
// The launcher page's browser as the main window sees it: navigate, reload,
// show a page of the client's own, the current address, two settings, and
// four events. The main window owns one through this interface, so the
// platform's engine (WebKitGTK here, the Edge engine on Windows) sits behind
// a factory and GUI tests can hand the window a stand-in that records what it
// was asked to do.

#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace nimbral {

// A top-level navigation about to start (links, scripts, programmatic loads
// and the target of a server redirect); frames' navigations are not raised.
// Setting Cancel stops it. Where the engine tells a frame's navigation from
// the top-level document's only once the answer is in (WebKitGTK), it is
// raised then, before the page is shown.
struct TNavigationStartingArgs {
    std::string Url;
    bool Cancel = false;
};

// How a top-level navigation to a page of the net ended: the page is shown,
// whatever status its server answered with, or no answer came at all (the
// connection refused or dropped, the name not resolved, a TLS failure, a
// time-out). A navigation cancelled through OnNavigationStarting or
// superseded by another ends without a word, and so does a page of the
// client's own (ShowLocalPage).
struct TNavigationCompletedArgs {
    std::string Url;
    bool Succeeded = true;
    std::string Error;  // the engine's words for a failure
};

class TLauncherBrowser {
public:
    virtual ~TLauncherBrowser() = default;

    // The control to lay out; owned by the parent it was created in.
    virtual wxWindow* Window() = 0;

    // Raise std::exception when the engine refuses.
    virtual void Navigate(const std::string& Url) = 0;
    virtual void Reload() = 0;
    // Shows Html as a document of no origin ("about:blank"): never fetched,
    // its messages never arrive, and its own load raises no event. Its links
    // navigate as any page's do.
    virtual void ShowLocalPage(const std::string& Html) = 0;
    // The address of the page shown, as the engine reports it.
    virtual std::string CurrentUrl() = 0;

    virtual void DisableDefaultContextMenus() = 0;
    virtual void DisableStatusBar() = 0;

    // Events, raised on the UI thread. Only messages that the page posted as
    // strings arrive; anything else never does. OnCreated reports the end of
    // the engine's creation, after the factory has returned (so the owner can
    // wire the events first).

    // A message the page posted as a string, with the address of the document
    // that posted it (adapters deliver only the top-level document's messages).
    std::function<void(const std::string& Text, const std::string& SourceUrl)> OnWebMessage;
    std::function<void(TNavigationStartingArgs& Args)> OnNavigationStarting;
    std::function<void(const TNavigationCompletedArgs& Args)> OnNavigationCompleted;
    std::function<void(TLauncherBrowser& Sender, bool Succeeded)> OnCreated;

protected:
    // A document of the client's own making, as ShowLocalPage's (an empty
    // address where the engine has none to give).
    static bool IsLocalDocument(const std::string& Url)
    {
        return Url.empty() || Url == "about:blank" || Url.rfind("data:", 0) == 0;
    }

    // For adapters: raises OnNavigationStarting for Url; false when the
    // navigation was cancelled. The client's own documents pass unasked.
    bool NavigationMayStart(const std::string& Url)
    {
        if (!OnNavigationStarting || IsLocalDocument(Url))
            return true;
        TNavigationStartingArgs Args;
        Args.Url = Url;
        OnNavigationStarting(Args);
        return !Args.Cancel;
    }

    // For adapters: raises OnNavigationCompleted for Url, unless it is a document
    // of the client's own.
    void NavigationEnded(const std::string& Url, bool Succeeded, const std::string& Error = {})
    {
        if (!OnNavigationCompleted || IsLocalDocument(Url))
            return;
        OnNavigationCompleted(TNavigationCompletedArgs{Url, Succeeded, Error});
    }
};

using TLauncherBrowserFactory = std::function<std::unique_ptr<TLauncherBrowser>(wxWindow* Parent)>;

// The platform's browser engine.
std::unique_ptr<TLauncherBrowser> CreatePlatformLauncherBrowser(wxWindow* Parent);

}  // namespace nimbral
