// Ctrl-C and Ctrl-Break raise the abort flag instead of ending the process; the console
// calls the handler on a thread of its own, so a busy host thread never delays it.
#include <atomic>
#include <cstdio>
#include <io.h>
#include <windows.h>

#include "app/cli/terminal.h"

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

// Ctrl-C never ends the process here, so every temporary file is removed by its writer.
int RegisterTemporaryFile(const std::string&)
{
    return -1;
}

void ForgetTemporaryFile(int) {}

bool ErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool OutputIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}
