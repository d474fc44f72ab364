// Ctrl-C and Ctrl-Break raise the abort flag instead of ending the process.
#include <atomic>
#include <cstdio>
#include <io.h>
#include <windows.h>

#include "app/terminal.h"

namespace {

std::atomic<bool> abortRequested{false};

BOOL WINAPI OnConsoleBreak(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    abortRequested.store(true);
    return TRUE;
}

} // namespace

void InstallInterruptHandler()
{
    SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}

bool AbortRequested()
{
    return abortRequested.load();
}

bool ErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}
