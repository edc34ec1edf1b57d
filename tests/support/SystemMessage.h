#pragma once
// The system's own text for a Windows error code, looked up here with
// FormatMessageW and not through the client's helper: a test of a text the
// client shows then compares it with the system's words, not with the
// client's own making of them.

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace nimbral::test {

// Code's text as FormatMessageW gives it in the user's language, less the
// line break and the full stop that close it; empty when it has none.
inline std::string SystemMessage(unsigned long Code)
{
    wchar_t* Raw = nullptr;
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Raw), 0, nullptr);
    std::wstring Text(Raw != nullptr ? Raw : L"", Length);
    LocalFree(Raw);
    while (!Text.empty() && (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L' ' || Text.back() == L'.'))
        Text.pop_back();
    if (Text.empty())
        return {};
    const int Bytes = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
    std::string Utf8(static_cast<std::size_t>(Bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Utf8.data(), Bytes, nullptr, nullptr);
    return Utf8;
}

}  // namespace nimbral::test

#endif
