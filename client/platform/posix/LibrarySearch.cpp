/*
 * The body is empty, so the dynamic linker keeps its own search order.
 */
#include "platform/LibrarySearch.h"

namespace nimbral::platform {

void SearchSystemFolderOnlyForLibraries() {}

}  // namespace nimbral::platform
