// The desktop window manager library is bound on first use, from the system
// folder, so that the program starts on systems without it and ignores
// attributes it lacks.

#include "platform/NativeWindow.h"
#include "platform/win32/Module.h"

#include <windows.h>
#include <uxtheme.h>

namespace nimbral::platform {

namespace {

using TDwmSetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

TDwmSetWindowAttribute DwmSetWindowAttributeFunction()
{
    // Kept for the program's life.
    static const win32::TModule Dwm = win32::LoadSystemLibrary(L"dwmapi.dll");
    static const auto Function = win32::ExportedFunction<TDwmSetWindowAttribute>(Dwm, "DwmSetWindowAttribute");
    return Function;
}

constexpr DWORD DwmwaUseImmersiveDarkMode = 20;
constexpr DWORD DwmwaSystemBackdropType = 38;
constexpr DWORD DwmsbtMainWindow = 2;

}  // namespace

void ApplyWindowFrameStyle(void* NativeWindow)
{
    const TDwmSetWindowAttribute SetAttribute = DwmSetWindowAttributeFunction();
    if (SetAttribute == nullptr)
        return;
    HWND Window = static_cast<HWND>(NativeWindow);
    const DWORD DarkMode = 0;
    SetAttribute(Window, DwmwaUseImmersiveDarkMode, &DarkMode, sizeof DarkMode);
    const DWORD Backdrop = DwmsbtMainWindow;
    SetAttribute(Window, DwmwaSystemBackdropType, &Backdrop, sizeof Backdrop);
}

void DisableVisualStyle(void* NativeWindow)
{
    SetWindowTheme(static_cast<HWND>(NativeWindow), L"", L"");
}

void BringToForeground(void* NativeWindow)
{
    SetForegroundWindow(static_cast<HWND>(NativeWindow));
}

}  // namespace nimbral::platform
