#pragma once
// What the test double of the WebView2 loader (LoaderDouble.cpp, built as a
// WebView2Loader.dll of its own) offers the tests beside the loader's one
// export. Everything runs on the UI thread; texts are UTF-8.

#include <windows.h>

#ifdef NIMBRAL_LOADER_DOUBLE
#define LOADER_DOUBLE_API extern "C" __declspec(dllexport)
#else
#define LOADER_DOUBLE_API extern "C" __declspec(dllimport)
#endif

// Forgets what was recorded and sets how the next creations end: the result
// CreateCoreWebView2EnvironmentWithOptions returns (a failure there calls no
// handler, as a missing runtime does), then the results handed to the
// environment's and the controller's completion handlers.
LOADER_DOUBLE_API void LoaderDouble_Reset(HRESULT CallResult, HRESULT EnvironmentResult, HRESULT ControllerResult);

// While held, the controllers asked for are not handed over; letting go
// hands over those that waited.
LOADER_DOUBLE_API void LoaderDouble_HoldControllers(BOOL Hold);

// Every call the double received since the reset, one line each, in order:
// "WebView.Navigate(http://…)", "Settings.put_IsStatusBarEnabled(0)"… A call
// to something the double does not model reads "unexpected <interface> slot
// <n>". The text stays valid until the next call of this function.
LOADER_DOUBLE_API const char* LoaderDouble_Calls();

// The double's objects that someone still holds, and the handlers of the
// client's that the double holds.
LOADER_DOUBLE_API int LoaderDouble_LiveObjects();
LOADER_DOUBLE_API int LoaderDouble_HeldHandlers();

// The parent window the latest controller was asked for, and the engine's
// own window that it made there (null when none exists).
LOADER_DOUBLE_API HWND LoaderDouble_ControllerParent();
LOADER_DOUBLE_API HWND LoaderDouble_EngineWindow();

// The page's side, raised at once on the calling thread by the latest web
// view. A navigation of the page (a link, a script): NavigationStarting, and
// unless that was cancelled the new address and NavigationCompleted; TRUE
// when it was not cancelled.
LOADER_DOUBLE_API BOOL LoaderDouble_NavigateFromPage(const char* Uri);
// A message the document at SourceUri posted: a string, or JSON text posted
// as an object.
LOADER_DOUBLE_API void LoaderDouble_PostWebMessage(const char* SourceUri, const char* Message, BOOL AsString);
// How navigations complete from now on (IsSuccess TRUE at the reset), with
// the COREWEBVIEW2_WEB_ERROR_STATUS of a failed one.
LOADER_DOUBLE_API void LoaderDouble_SetNavigationOutcome(BOOL IsSuccess, int WebErrorStatus);
