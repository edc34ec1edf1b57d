#pragma once
// Libraries loaded at run time, and the only two ways the client loads one.
// A library named by its bare name ("dwmapi.dll") is searched for in the
// program's folder first, and a PC bang's program folders are writable by
// every user: a file dropped there under a system library's name would run
// inside the client. So a system library comes from the system folder only,
// and a library of our own is named by its full path.

#include <windows.h>

#include <filesystem>
#include <memory>
#include <type_traits>

namespace nimbral::win32 {

struct TFreeLibrary {
    void operator()(HMODULE Module) const { FreeLibrary(Module); }
};
// A loaded library, freed with FreeLibrary when its owner lets it go.
using TModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, TFreeLibrary>;

// The system library Name ("dwmapi.dll"), from the system folder only; empty
// (GetLastError says why) when it is not there.
TModule LoadSystemLibrary(const wchar_t* Name);

// A library of our own by its full path ("WebView2Loader.dll" in the program
// folder, say); what it needs in turn is looked for in its own folder and
// the system folder only. Empty when it cannot be loaded; a path that is not
// absolute is refused (ERROR_INVALID_PARAMETER) rather than searched for.
TModule LoadLibraryFile(const std::filesystem::path& File);

// The function Name that Module exports, as a pointer of type F; nullptr
// when Module is empty or exports nothing of that name.
template <typename F>
F ExportedFunction(const TModule& Module, const char* Name)
{
    return Module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Module.get(), Name))) : nullptr;
}

}  // namespace nimbral::win32
