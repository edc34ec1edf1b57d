/*
 * Both loaders pass explicit search flags to LoadLibraryExW, so Windows' default search order,
 * which starts with the program's folder, is never used.
 */
#include "platform/win32/Module.h"

namespace nimbral::win32 {

TModule LoadSystemLibrary(const wchar_t* Name)
{
    return TModule(LoadLibraryExW(Name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

TModule LoadLibraryFile(const std::filesystem::path& File)
{
    if (!File.is_absolute()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    return TModule(LoadLibraryExW(File.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace nimbral::win32
