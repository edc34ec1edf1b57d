#include "platform/LibrarySearch.h"

#include <windows.h>

namespace nimbral::platform {

void SearchSystemFolderOnlyForLibraries()
{
    // Libraries imported by the program file itself were loaded before this
    // runs; every later load by a bare name now sees the system folder only.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace nimbral::platform
