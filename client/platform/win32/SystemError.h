#pragma once
// Text of a Windows error code, as the system words it in the user's language.

#include <string>

namespace nimbral::win32 {

// FormatMessageW's text for Code (WinHTTP's own codes are looked up in
// winhttp.dll) as the system words it, without the closing full stop and
// line break, and without the code; "error N" only when the system has no
// text for it.
std::string SystemErrorText(unsigned long Code);

}  // namespace nimbral::win32
