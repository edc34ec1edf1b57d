// A test double of the WebView2 loader: a WebView2Loader.dll that exports
// CreateCoreWebView2EnvironmentWithOptions and plays the engine far enough for
// the client's adapter to be proven at the engine's real interface, which is
// all a machine without the WebView2 runtime offers.
//
// Its objects are built from the SDK's own header in its C form (CINTERFACE):
// each interface is a table of function pointers, so a table starts with every
// slot answering E_NOTIMPL and recording the unexpected call by its number,
// and only the slots the double models are then filled in, by the names and
// with the exact types the header gives (generic lambdas take their parameter
// types from the slot). Nothing of the SDK is declared here by hand.
//
// As the engine does, the double completes creations and the navigations the
// client asks for later, from the UI thread's message loop; what the page
// does (a link, a posted message) is raised at once by the test's call. It
// records every call, counts its live objects and the handlers it holds, and
// makes a real child window for the engine in the controller's parent.

#define CINTERFACE
#define NIMBRAL_LOADER_DOUBLE
#include "LoaderDouble.h"

#include <WebView2.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// ---- the record ------------------------------------------------------------

struct TState {
    // Every recorded call, in order. CallsText is rebuilt from it by LoaderDouble_Calls and kept
    // here so the pointer handed out stays valid until the next such call.
    std::vector<std::string> Calls;
    std::string CallsText;
    // A failure code here is returned at once by the export, and the environment handler is then
    // never called.
    HRESULT CallResult = S_OK;
    // Handed to the environment and controller handlers; with a failure code no object is made and
    // the handler gets null.
    HRESULT EnvironmentResult = S_OK;
    HRESULT ControllerResult = S_OK;
    // The outcome that every later Navigation reports, set by LoaderDouble_SetNavigationOutcome.
    BOOL NavigationSucceeds = TRUE;
    int WebErrorStatus = 0;
    // Raised and lowered by each TObject, and by each THeld holding a handler, so a test can see
    // that everything made or held has been let go.
    int LiveObjects = 0;
    int HeldHandlers = 0;
    // The parent of the last controller asked for.
    HWND ControllerParent = nullptr;
    // While set, controller completions wait in HeldControllers instead of on the message loop,
    // until LoaderDouble_HoldControllers(FALSE) posts them.
    bool HoldControllers = false;
    std::vector<std::function<void()>> HeldControllers;
};

// One record per module, made on first use; LoaderDouble_Reset sets its options again.
TState& State()
{
    static TState S;
    return S;
}

// Appends to the list that LoaderDouble_Calls turns into text.
void Record(std::string Call)
{
    State().Calls.push_back(std::move(Call));
}

// Converts a wide string for the record, and a null pointer becomes the text "null". With -1 as
// the length, the first call counts the closing null, so the string is made one shorter and the
// second call writes that null onto the string's own terminator. A failed conversion gives an
// empty string.
std::string Utf8(const wchar_t* Text)
{
    if (Text == nullptr)
        return "null";
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
    std::string Out(Length > 0 ? Length - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text, -1, Out.data(), Length, nullptr, nullptr);
    return Out;
}

// The reverse conversion, sized the same way.
std::wstring Wide(const std::string& Text)
{
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), -1, nullptr, 0);
    std::wstring Out(Length > 0 ? Length - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), -1, Out.data(), Length);
    return Out;
}

// A string handed to the caller, which frees it with CoTaskMemFree.
HRESULT GiveText(const std::string& Text, LPWSTR* Out)
{
    // The terminator is copied too. If allocation fails, the caller gets E_OUTOFMEMORY and a null
    // pointer.
    const std::wstring W = Wide(Text);
    *Out = static_cast<LPWSTR>(CoTaskMemAlloc((W.size() + 1) * sizeof(wchar_t)));
    if (*Out == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*Out, W.c_str(), (W.size() + 1) * sizeof(wchar_t));
    return S_OK;
}

// ---- the UI thread's message loop ------------------------------------------

std::deque<std::function<void()>>& Queue()
{
    // Work waiting for the message loop, oldest first.
    static std::deque<std::function<void()>> Q;
    return Q;
}

// Each WM_APP runs the one item at the front, and Post adds one item per message, so items run in
// the order they were posted. The item is moved out and popped before it runs, so it may post more
// work itself.
LRESULT CALLBACK QueueProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    if (Message != WM_APP)
        return DefWindowProcW(Window, Message, WParam, LParam);
    if (!Queue().empty()) {
        std::function<void()> Work = std::move(Queue().front());
        Queue().pop_front();
        Work();
    }
    return 0;
}

// Runs Work later from the calling thread's message loop.
void Post(std::function<void()> Work)
{
    // A message-only window made on the first Post, so its WM_APP messages are dispatched by the
    // loop of the thread that posted first.
    static const HWND Window = [] {
        WNDCLASSW Class{};
        Class.lpfnWndProc = QueueProcedure;
        Class.hInstance = GetModuleHandleW(nullptr);
        Class.lpszClassName = L"NimbralWebView2DoubleQueue";
        RegisterClassW(&Class);
        return CreateWindowExW(0, Class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               Class.hInstance, nullptr);
    }();
    // Queued before the message is posted, so the procedure always finds its item.
    Queue().push_back(std::move(Work));
    PostMessageW(Window, WM_APP, 0, 0);
}

// ---- COM objects from the header's tables ----------------------------------

// The interface as the client sees it (its table pointer), and the object
// behind it.
template <typename TInterface, typename TOwner>
struct TFace {
    // Interface comes first, so a pointer to it is a pointer to the face; that is how OwnerOf gets
    // back to the object. In the C form an interface holds only its table pointer.
    TInterface Interface;
    TOwner* Owner;
};

template <typename TOwner, typename TInterface>
TOwner& OwnerOf(TInterface* This)
{
    return *reinterpret_cast<TFace<TInterface, TOwner>*>(This)->Owner;
}

// One instantiation per interface name and slot number, so the record says exactly which slot was
// called.
template <const char* Interface, std::size_t Slot>
HRESULT STDMETHODCALLTYPE Unexpected(void*)
{
    Record("unexpected " + std::string(Interface) + " slot " + std::to_string(Slot));
    return E_NOTIMPL;
}

// A table whose every slot is Unexpected, then the IUnknown of TOwner.
template <typename TOwner>
typename TOwner::TTable TableOf()
{
    using TTable = typename TOwner::TTable;
    using TSlot = HRESULT(STDMETHODCALLTYPE*)(void*);
    // A C table holds only function pointers, so its size divided by one pointer's size is its
    // slot count.
    constexpr std::size_t Slots = sizeof(TTable) / sizeof(TSlot);
    // Expands to one Unexpected per slot: a table of 3 slots gets Unexpected<Name, 0>,
    // Unexpected<Name, 1> and Unexpected<Name, 2>.
    const auto All = []<std::size_t... Slot>(std::index_sequence<Slot...>) {
        return std::array<TSlot, Slots>{&Unexpected<TOwner::Name, Slot>...};
    }(std::make_index_sequence<Slots>{});
    TTable Table;
    static_assert(sizeof All == sizeof Table);
    // Copied as bytes because the slots have differing types; the static_assert ensures the array
    // fills the table exactly.
    std::memcpy(&Table, All.data(), sizeof Table);
    // Captureless lambdas with auto parameters become function pointers of the slot's exact type.
    // IUnknown's three slots are forwarded to the owner's methods.
    Table.QueryInterface = [](auto* This, REFIID Id, void** Object) -> HRESULT {
        return OwnerOf<TOwner>(This).QueryInterface(Id, Object);
    };
    Table.AddRef = [](auto* This) -> ULONG { return OwnerOf<TOwner>(This).AddRef(); };
    Table.Release = [](auto* This) -> ULONG { return OwnerOf<TOwner>(This).Release(); };
    return Table;
}

// Reference counting and the interface's face; TSelf gives Name, Id, TTable
// and a static Table() whose slots it fills.
template <typename TSelf, typename TInterface>
class TObject {
public:
    // Each object made or destroyed moves the live count, which tests read through
    // LoaderDouble_LiveObjects.
    TObject() { ++State().LiveObjects; }
    virtual ~TObject() { --State().LiveObjects; }
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    TInterface* Get() { return &FFace.Interface; }

    // Only IUnknown and the interface's own IID are answered, both by the same face. The caller
    // gets a new reference on success, and null with E_NOINTERFACE otherwise.
    HRESULT QueryInterface(REFIID Id, void** Object)
    {
        if (IsEqualIID(Id, IID_IUnknown) || IsEqualIID(Id, TSelf::Id)) {
            *Object = Get();
            AddRef();
            return S_OK;
        }
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() { return ++FRefs; }
    ULONG Release()
    {
        // The count is kept in a local so nothing of the object is read after delete.
        const ULONG Refs = --FRefs;
        if (Refs == 0)
            delete this;
        return Refs;
    }

private:
    // Every instance shares its class's static table, and its face points back to the instance
    // itself.
    TFace<TInterface, TSelf> FFace{{&TSelf::Table()}, static_cast<TSelf*>(this)};
    // The creator holds the first reference, which is why creators release theirs after handing
    // the object on.
    ULONG FRefs = 1;
};

// A handler of the client's, held by the double until released.
template <typename THandler>
class THeld {
public:
    // Takes its own reference on the client's handler for as long as the double may call it.
    explicit THeld(THandler* Handler) : FHandler(Handler)
    {
        FHandler->lpVtbl->AddRef(FHandler);
        ++State().HeldHandlers;
    }
    ~THeld()
    {
        if (FHandler != nullptr) {
            FHandler->lpVtbl->Release(FHandler);
            --State().HeldHandlers;
        }
    }
    // The source is left null, so only one of the two objects releases the handler.
    THeld(THeld&& Other) noexcept : FHandler(std::exchange(Other.FHandler, nullptr)) {}
    THeld& operator=(THeld&&) = delete;

    THandler* operator->() const { return FHandler; }
    THandler* Get() const { return FHandler; }

private:
    THandler* FHandler;
};

// The handlers of one event, by registration token.
template <typename THandler>
class TEvent {
public:
    void Add(THandler* Handler, EventRegistrationToken* Token)
    {
        // Tokens start at 1 and only grow, so a removed token is never given out again within the
        // same event.
        Token->value = ++FLastToken;
        FHandlers.emplace(Token->value, THeld<THandler>(Handler));
    }
    // An unknown token erases nothing.
    void Remove(EventRegistrationToken Token) { FHandlers.erase(Token.value); }
    void Clear() { FHandlers.clear(); }

    template <typename... TArgs>
    void Raise(TArgs... Args)
    {
        // A handler may remove itself or others while it runs.
        std::vector<THeld<THandler>> Now;
        // Each copy takes its own reference, so a handler removed during the call stays alive
        // until the loop ends. Handlers added meanwhile wait for the next Raise.
        for (auto& [Token, Handler] : FHandlers)
            Now.emplace_back(Handler.Get());
        for (auto& Handler : Now)
            Handler->lpVtbl->Invoke(Handler.Get(), Args...);
    }

private:
    // Ordered by token, so handlers run in the order they were registered.
    std::map<std::int64_t, THeld<THandler>> FHandlers;
    std::int64_t FLastToken = 0;
};

// ---- event arguments -------------------------------------------------------

constexpr char NavigationStartingArgsName[] = "ICoreWebView2NavigationStartingEventArgs";

class TNavigationStartingArgs final
    : public TObject<TNavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs> {
public:
    using TTable = ICoreWebView2NavigationStartingEventArgsVtbl;
    // Each modelled class gives the name, the IID and the table type that TObject and TableOf
    // expect.
    static constexpr const char* Name = NavigationStartingArgsName;
    static constexpr const IID& Id = IID_ICoreWebView2NavigationStartingEventArgs;
    static TTable& Table()
    {
        // Built once from TableOf; then only the slots this object models are replaced.
        static TTable Filled = [] {
            TTable T = TableOf<TNavigationStartingArgs>();
            T.get_Uri = [](auto* This, auto* Uri) -> HRESULT {
                Record("NavigationStartingArgs.get_Uri");
                return GiveText(OwnerOf<TNavigationStartingArgs>(This).Uri, Uri);
            };
            T.put_Cancel = [](auto* This, BOOL Cancel) -> HRESULT {
                // The value is recorded as a number, 1 for TRUE.
                Record("NavigationStartingArgs.put_Cancel(" + std::to_string(Cancel) + ")");
                OwnerOf<TNavigationStartingArgs>(This).Cancel = Cancel;
                return S_OK;
            };
            T.get_Cancel = [](auto* This, auto* Cancel) -> HRESULT {
                *Cancel = OwnerOf<TNavigationStartingArgs>(This).Cancel;
                return S_OK;
            };
            T.get_NavigationId = [](auto* This, UINT64* Id) -> HRESULT {
                *Id = OwnerOf<TNavigationStartingArgs>(This).NavigationId;
                return S_OK;
            };
            return T;
        }();
        return Filled;
    }

    TNavigationStartingArgs(std::string AUri, UINT64 ANavigationId) : Uri(std::move(AUri)), NavigationId(ANavigationId) {}
    std::string Uri;
    UINT64 NavigationId;
    // Read back by Navigation after every handler has run.
    BOOL Cancel = FALSE;
};

constexpr char NavigationCompletedArgsName[] = "ICoreWebView2NavigationCompletedEventArgs";

class TNavigationCompletedArgs final
    : public TObject<TNavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs> {
public:
    using TTable = ICoreWebView2NavigationCompletedEventArgsVtbl;
    static constexpr const char* Name = NavigationCompletedArgsName;
    static constexpr const IID& Id = IID_ICoreWebView2NavigationCompletedEventArgs;
    static TTable& Table()
    {
        static TTable Filled = [] {
            TTable T = TableOf<TNavigationCompletedArgs>();
            // Each read is recorded, so a test can see whether the client asked how the navigation
            // ended.
            T.get_IsSuccess = [](auto* This, BOOL* IsSuccess) -> HRESULT {
                Record("NavigationCompletedArgs.get_IsSuccess");
                *IsSuccess = OwnerOf<TNavigationCompletedArgs>(This).IsSuccess;
                return S_OK;
            };
            T.get_WebErrorStatus = [](auto* This, auto* Status) -> HRESULT {
                // The status is cast to whatever type the header gives the out parameter.
                Record("NavigationCompletedArgs.get_WebErrorStatus");
                *Status = static_cast<std::remove_pointer_t<decltype(Status)>>(
                    OwnerOf<TNavigationCompletedArgs>(This).WebErrorStatus);
                return S_OK;
            };
            T.get_NavigationId = [](auto* This, UINT64* Id) -> HRESULT {
                *Id = OwnerOf<TNavigationCompletedArgs>(This).NavigationId;
                return S_OK;
            };
            return T;
        }();
        return Filled;
    }

    TNavigationCompletedArgs(BOOL AIsSuccess, int AWebErrorStatus, UINT64 ANavigationId)
        : IsSuccess(AIsSuccess), WebErrorStatus(AWebErrorStatus), NavigationId(ANavigationId)
    {
    }
    BOOL IsSuccess;
    int WebErrorStatus;
    UINT64 NavigationId;
};

constexpr char WebMessageArgsName[] = "ICoreWebView2WebMessageReceivedEventArgs";

class TWebMessageArgs final : public TObject<TWebMessageArgs, ICoreWebView2WebMessageReceivedEventArgs> {
public:
    using TTable = ICoreWebView2WebMessageReceivedEventArgsVtbl;
    static constexpr const char* Name = WebMessageArgsName;
    static constexpr const IID& Id = IID_ICoreWebView2WebMessageReceivedEventArgs;
    static TTable& Table()
    {
        static TTable Filled = [] {
            TTable T = TableOf<TWebMessageArgs>();
            T.get_Source = [](auto* This, auto* Source) -> HRESULT {
                Record("WebMessageArgs.get_Source");
                return GiveText(OwnerOf<TWebMessageArgs>(This).Source, Source);
            };
            T.get_WebMessageAsJson = [](auto* This, auto* Json) -> HRESULT {
                Record("WebMessageArgs.get_WebMessageAsJson");
                return GiveText(OwnerOf<TWebMessageArgs>(This).Json, Json);
            };
            // As the engine does for a message that is not a string, this fails with E_INVALIDARG
            // and a null text.
            T.TryGetWebMessageAsString = [](auto* This, auto* Text) -> HRESULT {
                Record("WebMessageArgs.TryGetWebMessageAsString");
                const TWebMessageArgs& Args = OwnerOf<TWebMessageArgs>(This);
                if (!Args.AsString) {
                    *Text = nullptr;
                    return E_INVALIDARG;
                }
                return GiveText(Args.Message, Text);
            };
            return T;
        }();
        return Filled;
    }

    // Message is the posted value, and Json is what get_WebMessageAsJson gives.
    TWebMessageArgs(std::string ASource, std::string AMessage, bool AAsString)
        : Source(std::move(ASource)), Message(std::move(AMessage)), AsString(AAsString)
    {
        // As the engine gives it: a string as its JSON text, an object as it is.
        if (!AsString) {
            Json = Message;
            return;
        }
        // Only quotes and backslashes are escaped, so a"b becomes "a\"b".
        Json = "\"";
        for (const char C : Message)
            Json += (C == '"' || C == '\\') ? std::string{'\\', C} : std::string{C};
        Json += "\"";
    }
    std::string Source;
    std::string Message;
    bool AsString;
    std::string Json;
};

// ---- settings, web view, controller, environment ----------------------------

constexpr char SettingsName[] = "ICoreWebView2Settings";

class TSettings final : public TObject<TSettings, ICoreWebView2Settings> {
public:
    using TTable = ICoreWebView2SettingsVtbl;
    static constexpr const char* Name = SettingsName;
    static constexpr const IID& Id = IID_ICoreWebView2Settings;
    static TTable& Table()
    {
        static TTable Filled = [] {
            TTable T = TableOf<TSettings>();
            // Each setting the client puts is recorded with its value and kept on the object.
            T.put_AreDefaultContextMenusEnabled = [](auto* This, BOOL Enabled) -> HRESULT {
                Record("Settings.put_AreDefaultContextMenusEnabled(" + std::to_string(Enabled) + ")");
                OwnerOf<TSettings>(This).ContextMenus = Enabled;
                return S_OK;
            };
            T.put_IsStatusBarEnabled = [](auto* This, BOOL Enabled) -> HRESULT {
                Record("Settings.put_IsStatusBarEnabled(" + std::to_string(Enabled) + ")");
                OwnerOf<TSettings>(This).StatusBar = Enabled;
                return S_OK;
            };
            T.put_IsWebMessageEnabled = [](auto* This, BOOL Enabled) -> HRESULT {
                Record("Settings.put_IsWebMessageEnabled(" + std::to_string(Enabled) + ")");
                OwnerOf<TSettings>(This).WebMessages = Enabled;
                return S_OK;
            };
            return T;
        }();
        return Filled;
    }

    // These start enabled, so a test sees which settings the client turned off.
    BOOL ContextMenus = TRUE;
    BOOL StatusBar = TRUE;
    BOOL WebMessages = TRUE;
};

constexpr char WebViewName[] = "ICoreWebView2";
constexpr char NavigationStartingName[] = "NavigationStarting";
constexpr char NavigationCompletedName[] = "NavigationCompleted";
constexpr char WebMessageReceivedName[] = "WebMessageReceived";

class TWebView final : public TObject<TWebView, ICoreWebView2> {
public:
    using TTable = ICoreWebView2Vtbl;
    static constexpr const char* Name = WebViewName;
    static constexpr const IID& Id = IID_ICoreWebView2;
    static TTable& Table()
    {
        static TTable Filled = [] {
            TTable T = TableOf<TWebView>();
            // Hands out the same settings object each time, with a reference for the caller.
            T.get_Settings = [](auto* This, auto** Settings) -> HRESULT {
                Record("WebView.get_Settings");
                TSettings& S = *OwnerOf<TWebView>(This).FSettings;
                S.AddRef();
                *Settings = S.Get();
                return S_OK;
            };
            T.get_Source = [](auto* This, auto* Uri) -> HRESULT {
                Record("WebView.get_Source");
                return GiveText(OwnerOf<TWebView>(This).FSource, Uri);
            };
            // Returns at once and navigates later from the message loop, as the engine does. The
            // view's own extra reference keeps it alive until that work runs. The address is
            // converted now because Uri belongs to the caller.
            T.Navigate = [](auto* This, auto Uri) -> HRESULT {
                Record("WebView.Navigate(" + Utf8(Uri) + ")");
                TWebView& View = OwnerOf<TWebView>(This);
                View.AddRef();
                Post([&View, Target = Utf8(Uri)] {
                    View.Navigation(Target);
                    View.Release();
                });
                return S_OK;
            };
            // Only recorded; no navigation or event follows.
            T.Reload = [](auto*) -> HRESULT {
                Record("WebView.Reload");
                return S_OK;
            };
            // Recorded on one line (its line ends as "\n"); shown, as the
            // engine shows it, as a document of no origin.
            T.NavigateToString = [](auto* This, auto Html) -> HRESULT {
                std::string Text = Utf8(Html);
                // At += 2 steps over the two characters just inserted, so a line break between a
                // and b is recorded as a, a backslash, n and b.
                for (std::size_t At = 0; (At = Text.find('\n', At)) != std::string::npos; At += 2)
                    Text.replace(At, 1, "\\n");
                Record("WebView.NavigateToString(" + Text + ")");
                TWebView& View = OwnerOf<TWebView>(This);
                View.AddRef();
                Post([&View] {
                    // No NavigationStarting is raised, and the completion always succeeds at
                    // about:blank with the next navigation id.
                    View.Completed(++View.FNavigations, "about:blank", TRUE, 0);
                    View.Release();
                });
                return S_OK;
            };
            // Each event's add_ and remove_ slots come from one TEventSlots instantiation bound to
            // its member.
            T.add_NavigationStarting = TEventSlots<NavigationStartingName, &TWebView::FNavigationStarting>::Add;
            T.remove_NavigationStarting = TEventSlots<NavigationStartingName, &TWebView::FNavigationStarting>::Remove;
            T.add_NavigationCompleted = TEventSlots<NavigationCompletedName, &TWebView::FNavigationCompleted>::Add;
            T.remove_NavigationCompleted = TEventSlots<NavigationCompletedName, &TWebView::FNavigationCompleted>::Remove;
            T.add_WebMessageReceived = TEventSlots<WebMessageReceivedName, &TWebView::FWebMessageReceived>::Add;
            T.remove_WebMessageReceived = TEventSlots<WebMessageReceivedName, &TWebView::FWebMessageReceived>::Remove;
            return T;
        }();
        return Filled;
    }

    // The most recent web view, which the test exports act on; cleared when that view is
    // destroyed.
    static TWebView* Latest;

    TWebView() { Latest = this; }
    ~TWebView() override
    {
        if (Latest == this)
            Latest = nullptr;
        FSettings->Release();
    }

    // NavigationStarting, then unless cancelled the new address and
    // NavigationCompleted; false when cancelled.
    bool Navigation(const std::string& Uri)
    {
        // Ids share one counter with the completions of NavigateToString.
        const UINT64 Id = ++FNavigations;
        auto* Starting = new TNavigationStartingArgs(Uri, Id);
        FNavigationStarting.Raise(Get(), Starting->Get());
        // Read only after every handler has had its say.
        const bool Cancelled = Starting->Cancel;
        Starting->Release();
        if (Cancelled)
            return false;
        // The outcome is read from the record now, when the navigation completes, not when it was
        // asked for.
        Completed(Id, Uri, State().NavigationSucceeds, State().WebErrorStatus);
        return true;
    }

    // The document at Uri is the one shown, and NavigationCompleted says how
    // navigation Id ended.
    void Completed(UINT64 Id, const std::string& Uri, BOOL IsSuccess, int WebErrorStatus)
    {
        // The new address is set before the handlers run, even for a failed navigation, so
        // get_Source called inside them sees it.
        FSource = Uri;
        auto* Args = new TNavigationCompletedArgs(IsSuccess, WebErrorStatus, Id);
        FNavigationCompleted.Raise(Get(), Args->Get());
        Args->Release();
    }

    void PostWebMessage(std::string Source, std::string Message, bool AsString)
    {
        auto* Args = new TWebMessageArgs(std::move(Source), std::move(Message), AsString);
        FWebMessageReceived.Raise(Get(), Args->Get());
        Args->Release();
    }

    // A closed engine raises nothing more.
    void Close()
    {
        // Clearing the events releases every handler held, so the held-handler count falls.
        FNavigationStarting.Clear();
        FNavigationCompleted.Clear();
        FWebMessageReceived.Clear();
    }

private:
    // The add_ and remove_ slots of the event Event, recorded under its Name.
    template <const char* Name, auto Event>
    struct TEventSlots {
        // The handler's type is taken from the slot this function is assigned to, and the handler
        // is stored in the event Event names.
        static HRESULT STDMETHODCALLTYPE Add(ICoreWebView2* This, auto* Handler, EventRegistrationToken* Token)
        {
            Record(std::string("WebView.add_") + Name);
            (OwnerOf<TWebView>(This).*Event).Add(Handler, Token);
            return S_OK;
        }
        static HRESULT STDMETHODCALLTYPE Remove(ICoreWebView2* This, EventRegistrationToken Token)
        {
            Record(std::string("WebView.remove_") + Name);
            (OwnerOf<TWebView>(This).*Event).Remove(Token);
            return S_OK;
        }
    };

    // An owned reference, released in the destructor.
    TSettings* FSettings = new TSettings;
    std::string FSource = "about:blank";
    UINT64 FNavigations = 0;
    TEvent<ICoreWebView2NavigationStartingEventHandler> FNavigationStarting;
    TEvent<ICoreWebView2NavigationCompletedEventHandler> FNavigationCompleted;
    TEvent<ICoreWebView2WebMessageReceivedEventHandler> FWebMessageReceived;
};

TWebView* TWebView::Latest = nullptr;

// The engine's window: a plain child window in the controller's parent,
// filled with a colour of its own so that screenshots show where it lies.
HWND CreateEngineWindow(HWND Parent)
{
    // The class is registered once, and its brush lives as long as the process.
    static const wchar_t* const ClassName = [] {
        WNDCLASSW Class{};
        Class.lpfnWndProc = DefWindowProcW;
        Class.hInstance = GetModuleHandleW(nullptr);
        Class.hbrBackground = CreateSolidBrush(RGB(0x9C, 0xC8, 0xF0));
        Class.lpszClassName = L"NimbralWebView2DoubleEngine";
        RegisterClassW(&Class);
        return Class.lpszClassName;
    }();
    // Made at zero size; put_Bounds gives it its place.
    return CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, Parent,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

constexpr char ControllerName[] = "ICoreWebView2Controller";

class TController final : public TObject<TController, ICoreWebView2Controller> {
public:
    using TTable = ICoreWebView2ControllerVtbl;
    static constexpr const char* Name = ControllerName;
    static constexpr const IID& Id = IID_ICoreWebView2Controller;
    static TTable& Table()
    {
        static TTable Filled = [] {
            TTable T = TableOf<TController>();
            // Stores the rectangle and moves the engine's window onto it.
            T.put_Bounds = [](auto* This, RECT Bounds) -> HRESULT {
                Record("Controller.put_Bounds(" + std::to_string(Bounds.left) + " " + std::to_string(Bounds.top) +
                       " " + std::to_string(Bounds.right) + " " + std::to_string(Bounds.bottom) + ")");
                TController& C = OwnerOf<TController>(This);
                C.FBounds = Bounds;
                MoveWindow(C.FWindow, Bounds.left, Bounds.top, Bounds.right - Bounds.left,
                           Bounds.bottom - Bounds.top, TRUE);
                return S_OK;
            };
            T.get_Bounds = [](auto* This, RECT* Bounds) -> HRESULT {
                Record("Controller.get_Bounds");
                *Bounds = OwnerOf<TController>(This).FBounds;
                return S_OK;
            };
            T.get_CoreWebView2 = [](auto* This, auto** View) -> HRESULT {
                Record("Controller.get_CoreWebView2");
                TWebView& W = *OwnerOf<TController>(This).FView;
                W.AddRef();
                *View = W.Get();
                return S_OK;
            };
            T.Close = [](auto* This) -> HRESULT {
                Record("Controller.Close");
                OwnerOf<TController>(This).Close();
                return S_OK;
            };
            return T;
        }();
        return Filled;
    }

    static TController* Latest;

    // FView is declared before FWindow, so the view is made first.
    explicit TController(HWND Parent) : FWindow(CreateEngineWindow(Parent)) { Latest = this; }
    ~TController() override
    {
        if (Latest == this)
            Latest = nullptr;
        // Closes the view's events and the window before letting the view go.
        Close();
        FView->Release();
    }

    HWND Window() const { return FWindow; }

private:
    TWebView* FView = new TWebView;
    HWND FWindow;
    RECT FBounds{};

    void Close()
    {
        // FWindow is swapped for null, so a Close followed by the destructor destroys the window
        // only once.
        FView->Close();
        if (FWindow != nullptr)
            DestroyWindow(std::exchange(FWindow, nullptr));
    }
};

TController* TController::Latest = nullptr;

constexpr char EnvironmentName[] = "ICoreWebView2Environment";

class TEnvironment final : public TObject<TEnvironment, ICoreWebView2Environment> {
public:
    using TTable = ICoreWebView2EnvironmentVtbl;
    static constexpr const char* Name = EnvironmentName;
    static constexpr const IID& Id = IID_ICoreWebView2Environment;
    static TTable& Table()
    {
        static TTable Filled = [] {
            TTable T = TableOf<TEnvironment>();
            // The environment keeps itself alive with an extra reference until the completion
            // runs. The handler is held through a shared_ptr because std::function needs a
            // copyable callable and THeld can only move.
            T.CreateCoreWebView2Controller = [](auto* This, HWND Parent, auto* Handler) -> HRESULT {
                Record("Environment.CreateCoreWebView2Controller");
                State().ControllerParent = Parent;
                OwnerOf<TEnvironment>(This).AddRef();
                HandOver([Environment = &OwnerOf<TEnvironment>(This), Parent, Held = std::make_shared<THeld<
                          std::remove_pointer_t<decltype(Handler)>>>(Handler)] {
                    const HRESULT Result = State().ControllerResult;
                    // A controller is made only on success. Once the handler has been called, the
                    // creator's reference is released, so only references the handler took keep
                    // the controller alive.
                    TController* Controller = SUCCEEDED(Result) ? new TController(Parent) : nullptr;
                    (*Held)->lpVtbl->Invoke(Held->Get(), Result, Controller ? Controller->Get() : nullptr);
                    if (Controller != nullptr)
                        Controller->Release();
                    Environment->Release();
                });
                return S_OK;
            };
            return T;
        }();
        return Filled;
    }

private:
    // Parks the completion while HoldControllers is set, and otherwise queues it on the message
    // loop.
    static void HandOver(std::function<void()> Work)
    {
        if (State().HoldControllers)
            State().HeldControllers.push_back(std::move(Work));
        else
            Post(std::move(Work));
    }
};

}  // namespace

// ---- the loader's export ----------------------------------------------------

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler)
{
    // Records the two folders, and whether options came, before anything can fail.
    Record("CreateCoreWebView2EnvironmentWithOptions(" + Utf8(browserExecutableFolder) + ", " +
           Utf8(userDataFolder) + ", " + (environmentOptions == nullptr ? "null" : "options") + ")");
    if (FAILED(State().CallResult))
        return State().CallResult;
    // Completes later from the message loop with EnvironmentResult. The handler gets an
    // environment only on success, and the creator's reference is released after the call.
    Post([Held = std::make_shared<THeld<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>(
              environmentCreatedHandler)] {
        const HRESULT Result = State().EnvironmentResult;
        TEnvironment* Environment = SUCCEEDED(Result) ? new TEnvironment : nullptr;
        (*Held)->lpVtbl->Invoke(Held->Get(), Result, Environment ? Environment->Get() : nullptr);
        if (Environment != nullptr)
            Environment->Release();
    });
    return S_OK;
}

// ---- what the tests ask -----------------------------------------------------

LOADER_DOUBLE_API void LoaderDouble_Reset(HRESULT CallResult, HRESULT EnvironmentResult, HRESULT ControllerResult)
{
    // Sets every option back; the live-object and held-handler counts are left as they are.
    TState& S = State();
    S.Calls.clear();
    S.CallResult = CallResult;
    S.EnvironmentResult = EnvironmentResult;
    S.ControllerResult = ControllerResult;
    S.NavigationSucceeds = TRUE;
    S.WebErrorStatus = 0;
    S.ControllerParent = nullptr;
    S.HoldControllers = false;
}

LOADER_DOUBLE_API void LoaderDouble_HoldControllers(BOOL Hold)
{
    // The parked completions are moved out and posted in the order they were parked.
    State().HoldControllers = Hold != FALSE;
    if (!State().HoldControllers) {
        for (std::function<void()>& Work : std::exchange(State().HeldControllers, {}))
            Post(std::move(Work));
    }
}

// Each call is followed by a newline, and the pointer stays valid until this function is called
// again.
LOADER_DOUBLE_API const char* LoaderDouble_Calls()
{
    TState& S = State();
    S.CallsText.clear();
    for (const std::string& Call : S.Calls)
        S.CallsText += Call + "\n";
    return S.CallsText.c_str();
}

LOADER_DOUBLE_API int LoaderDouble_LiveObjects()
{
    return State().LiveObjects;
}

LOADER_DOUBLE_API int LoaderDouble_HeldHandlers()
{
    return State().HeldHandlers;
}

LOADER_DOUBLE_API HWND LoaderDouble_ControllerParent()
{
    return State().ControllerParent;
}

LOADER_DOUBLE_API HWND LoaderDouble_EngineWindow()
{
    // The window of the newest controller, or null once that controller has closed or been
    // destroyed.
    return TController::Latest != nullptr ? TController::Latest->Window() : nullptr;
}

// Plays a navigation the page itself starts, synchronously, so the handlers run within this call.
// FALSE means there is no view or the navigation was cancelled. The extra reference keeps the view
// alive if a handler lets it go.
LOADER_DOUBLE_API BOOL LoaderDouble_NavigateFromPage(const char* Uri)
{
    if (TWebView::Latest == nullptr)
        return FALSE;
    TWebView& View = *TWebView::Latest;
    View.AddRef();
    const bool Proceeded = View.Navigation(Uri);
    View.Release();
    return Proceeded;
}

// Raised synchronously; AsString chooses between a string message and a JSON one. Without a view
// nothing happens.
LOADER_DOUBLE_API void LoaderDouble_PostWebMessage(const char* SourceUri, const char* Message, BOOL AsString)
{
    if (TWebView::Latest == nullptr)
        return;
    TWebView& View = *TWebView::Latest;
    View.AddRef();
    View.PostWebMessage(SourceUri, Message, AsString != FALSE);
    View.Release();
}

// Applies to navigations completed after this call, through Navigate or NavigateFromPage;
// NavigateToString always succeeds.
LOADER_DOUBLE_API void LoaderDouble_SetNavigationOutcome(BOOL IsSuccess, int WebErrorStatus)
{
    State().NavigationSucceeds = IsSuccess;
    State().WebErrorStatus = WebErrorStatus;
}
