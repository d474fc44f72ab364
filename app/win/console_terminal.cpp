// Ctrl-C and Ctrl-Break raise the abort flag instead of ending the process; the console
// calls the handler on a thread of its own, so a busy host thread never delays it. Closing the
// console, logging off and shutting down end the process once the handler returns: the handler
// raises the flag, gives the run a moment to cancel and exit by itself, then removes what
// temporary files are left.
#include <atomic>
#include <cstdio>
#include <io.h>
#include <windows.h>

#include "app/cli/terminal.h"

namespace {

std::atomic<bool> abortRequested{false};

constexpr DWORD kCloseGraceMilliseconds = 3000; // the system waits at least five seconds

void DeleteTemporary(const char* path)
{
    const int wide = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (wide <= 0 || wide > MAX_PATH * 8)
        return;
    wchar_t name[MAX_PATH * 8];
    MultiByteToWideChar(CP_UTF8, 0, path, -1, name, wide);
    DeleteFileW(name);
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    abortRequested.store(true);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    Sleep(kCloseGraceMilliseconds); // the run usually exits within this, ending the process
    RemoveTemporaryFiles(DeleteTemporary);
    return TRUE;
}

} // namespace

void InstallInterruptHandler()
{
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool AbortRequested()
{
    return abortRequested.load();
}

bool ErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool OutputIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}
