// The child writes into a temporary file through inherited handles, and the
// caller reads it back through its own handle to the same file once the child
// has ended. Nothing waits for the end of that output: a process the child
// starts inherits its standard handles and may keep them open for as long as
// it lives (under Wine, a first broadcast or window starts the desktop
// process with the starter's standard error). The file is opened to be
// deleted when its last handle closes, so it goes with the last of them and
// nobody has to remove it.

#include "support/ChildProgram.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace nimbral::wintest {

namespace {

struct THandleClose {
    void operator()(HANDLE H) const { CloseHandle(H); }
};
using THandle = std::unique_ptr<void, THandleClose>;

THandle Inheritable(const wchar_t* Path, DWORD Access, DWORD Disposition, DWORD Flags)
{
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    HANDLE H = CreateFileW(Path, Access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &Inherit,
                           Disposition, Flags, nullptr);
    if (H == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open a standard handle for the child");
    }
    return THandle(H);
}

std::filesystem::path NewOutputFile()
{
    static std::atomic<int> Count{0};
    return std::filesystem::temp_directory_path() /
           ("nimbral-child-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Count) + ".txt");
}

// All that was written to File, from its start.
std::string ReadFromStart(HANDLE File)
{
    LARGE_INTEGER Start{};
    if (!SetFilePointerEx(File, Start, nullptr, FILE_BEGIN)) {
        throw std::runtime_error("cannot read the child's output");
    }
    std::string Text;
    char Buffer[4096];
    DWORD Read = 0;
    while (ReadFile(File, Buffer, sizeof Buffer, &Read, nullptr) && Read > 0) {
        for (DWORD I = 0; I < Read; ++I) {
            if (Buffer[I] != '\r') {
                Text += Buffer[I];
            }
        }
    }
    return Text;
}

}  // namespace

TChildResult RunChild(const std::filesystem::path& Program, const std::wstring& Arguments)
{
    const THandle Input = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    const THandle Output = Inheritable(NewOutputFile().c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = Input.get();
    Startup.hStdOutput = Output.get();
    Startup.hStdError = Output.get();
    std::wstring CommandLine = L"\"" + Program.wstring() + L"\" " + Arguments;
    PROCESS_INFORMATION Info{};
    if (!CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup,
                        &Info)) {
        throw std::runtime_error("cannot start " + Program.string());
    }
    const THandle Process(Info.hProcess);
    const THandle Thread(Info.hThread);
    if (WaitForSingleObject(Info.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(Info.hProcess, 1);
        throw std::runtime_error(Program.string() + " did not end");
    }
    TChildResult Result;
    GetExitCodeProcess(Info.hProcess, &Result.ExitCode);
    Result.Output = ReadFromStart(Output.get());
    return Result;
}

}  // namespace nimbral::wintest
