#pragma once
// A Windows test program started as a child the way a user starts one: its
// own command line, standard input on NUL, standard output and error
// captured; the caller waits for its end.

#include <windows.h>

#include <filesystem>
#include <string>

namespace nimbral::wintest {

struct TChildResult {
    DWORD ExitCode = 0;
    std::string Output;  // what it printed, line ends as "\n"
};

// Raises std::runtime_error when it does not start or does not end within
// 30 s. The output is complete when the child ends, whatever the child
// started meanwhile (see ChildProgram.cpp).
TChildResult RunChild(const std::filesystem::path& Program, const std::wstring& Arguments);

}  // namespace nimbral::wintest
