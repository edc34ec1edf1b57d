// Planted in the module test program's folder as "dwmapi.dll", where a load
// of the system library by its bare name would find it first. It says what
// it is through an export of its own.
#include <windows.h>

extern "C" __declspec(dllexport) int NimbralPlanted()
{
    return 1;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD, LPCVOID, DWORD)
{
    return S_OK;
}
