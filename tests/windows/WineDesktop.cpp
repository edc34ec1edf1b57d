// Brings up Wine's desktop process for a whole test run and keeps it up.
//
// Under Wine the desktop process (explorer.exe /desktop) is started by the
// first program that needs it (a window, a broadcast), with that program's
// standard error, and ends shortly after the last program of the prefix.
// Started by a test, it keeps the test's output pipe open, and CTest waits
// for that pipe until the test times out; which test starts it depends on
// the order CTest picks. scripts/test-windows starts this program once
// before CTest, with its output going nowhere a test reads: it starts the
// desktop, prints "ready" once the desktop exists, and lives until the run's
// wineserver is stopped, so the desktop stays for every test.

#include <windows.h>

#include <cstdio>

int main()
{
    if (GetDesktopWindow() == nullptr) {
        std::puts("no desktop");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
