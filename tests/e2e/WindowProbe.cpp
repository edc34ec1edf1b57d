// What the end-to-end scenarios under Wine ask of the client, as another
// Windows program of the session would. The windows meant are the top-level
// windows of NimbralClient.exe processes whose title begins with TITLE
// (default "NIMBRAL | ", the main window), or with --any those of every
// program (the setup program and its uninstaller). Other programs on the
// same display, such as the GUI test suites running beside the scenarios, may
// show windows of the same title.
//   window_probe [--any] state [TITLE]     prints "windows=<n> iconic=<0|1> visible=<0|1> foreground=<0|1>"
//                                          about the first one found
//   window_probe [--any] minimize [TITLE]  minimises it
//   window_probe [--any] close [TITLE]     asks every one of them to close
//   window_probe [--any] enter [TITLE]     brings it to the front and presses Enter, as the user would
//   window_probe [--any] texts [TITLE]     prints the texts of every one of them and of their
//                                          controls, one a line (UTF-8)
//   window_probe page [TITLE]              prints "left=<x> top=<y> width=<w> height=<h> others=<n>":
//                                          its client area on the screen, and how many other visible
//                                          top-level windows the client shows (a message box would be one)
//   window_probe processes                 prints "processes=<n>", the running NimbralClient.exe
// Exit code 0, or 1 when no such window exists.

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<DWORD> ClientProcesses()
{
    std::vector<DWORD> Ids;
    HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (Snapshot == INVALID_HANDLE_VALUE)
        return Ids;
    PROCESSENTRY32W Entry{};
    Entry.dwSize = sizeof Entry;
    for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry)) {
        if (lstrcmpiW(Entry.szExeFile, L"NimbralClient.exe") == 0)
            Ids.push_back(Entry.th32ProcessID);
    }
    CloseHandle(Snapshot);
    return Ids;
}

struct TSearch {
    std::wstring Prefix;
    bool AnyProgram;
    std::vector<DWORD> Processes;
    std::vector<HWND> Found;
};

std::vector<HWND> WindowsTitled(const std::wstring& Prefix, bool AnyProgram)
{
    TSearch Search{Prefix, AnyProgram, AnyProgram ? std::vector<DWORD>{} : ClientProcesses(), {}};
    EnumWindows(
        [](HWND Window, LPARAM Into) -> BOOL {
            auto& S = *reinterpret_cast<TSearch*>(Into);
            DWORD Process = 0;
            GetWindowThreadProcessId(Window, &Process);
            if (!S.AnyProgram && std::find(S.Processes.begin(), S.Processes.end(), Process) == S.Processes.end())
                return TRUE;
            wchar_t Title[128] = {};
            GetWindowTextW(Window, Title, 128);
            if (std::wstring(Title).rfind(S.Prefix, 0) == 0)
                S.Found.push_back(Window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

void PrintText(HWND Window)
{
    wchar_t Text[1024] = {};
    const int Length = GetWindowTextW(Window, Text, 1024);
    char Line[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, Text, Length, Line, sizeof Line - 1, nullptr, nullptr);
    std::printf("%s\n", Line);
}

void PrintTexts(HWND Window)
{
    PrintText(Window);
    EnumChildWindows(
        Window,
        [](HWND Child, LPARAM) -> BOOL {
            PrintText(Child);
            return TRUE;
        },
        0);
}

}  // namespace

int main()
{
    // The title may be Korean: the arguments are taken as the system hands
    // them over, in UTF-16.
    int Count = 0;
    LPWSTR* Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
    std::vector<std::wstring> Args(Arguments + 1, Arguments + Count);
    LocalFree(Arguments);
    const bool AnyProgram = !Args.empty() && Args.front() == L"--any";
    if (AnyProgram)
        Args.erase(Args.begin());

    const std::wstring Command = !Args.empty() ? Args[0] : L"state";
    if (Command == L"processes") {
        std::printf("processes=%zu\n", ClientProcesses().size());
        return 0;
    }
    const std::vector<HWND> Windows = WindowsTitled(Args.size() > 1 ? Args[1] : L"NIMBRAL | ", AnyProgram);
    if (Windows.empty()) {
        std::printf("windows=0\n");
        return 1;
    }
    HWND Window = Windows.front();
    if (Command == L"minimize") {
        ShowWindow(Window, SW_MINIMIZE);
    } else if (Command == L"enter") {
        SetForegroundWindow(Window);
        INPUT Keys[2] = {};
        Keys[0].type = Keys[1].type = INPUT_KEYBOARD;
        Keys[0].ki.wVk = Keys[1].ki.wVk = VK_RETURN;
        Keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, Keys, sizeof(INPUT));
    } else if (Command == L"close") {
        for (HWND Each : Windows)
            PostMessageW(Each, WM_CLOSE, 0, 0);
    } else if (Command == L"texts") {
        for (HWND Each : Windows)
            PrintTexts(Each);
    } else if (Command == L"page") {
        RECT Client{};
        GetClientRect(Window, &Client);
        POINT Origin{0, 0};
        ClientToScreen(Window, &Origin);
        std::size_t Others = 0;
        for (HWND Each : WindowsTitled(L"", false))
            Others += IsWindowVisible(Each) && std::find(Windows.begin(), Windows.end(), Each) == Windows.end();
        std::printf("left=%ld top=%ld width=%ld height=%ld others=%zu\n", Origin.x, Origin.y, Client.right,
                    Client.bottom, Others);
    } else {
        std::printf("windows=%zu iconic=%d visible=%d foreground=%d\n", Windows.size(),
                    IsIconic(Window) ? 1 : 0, IsWindowVisible(Window) ? 1 : 0,
                    GetForegroundWindow() == Window ? 1 : 0);
    }
    return 0;
}
