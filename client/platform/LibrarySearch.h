#pragma once
// Where the process looks for a library named by its bare name. Windows looks
// in the program's folder first, and a PC bang's program folders are often
// writable by every user: a file dropped there under a system library's name
// would run inside the client. The toolkit loads several system libraries by
// their bare names (themes, text drawing, printing), so the process narrows
// the search once, before anything is loaded: the system folder only. The
// client's own libraries are loaded by their full paths. On Linux the
// dynamic linker never looks in the program's folder, and this does nothing.

namespace nimbral::platform {

void SearchSystemFolderOnlyForLibraries();

}  // namespace nimbral::platform
