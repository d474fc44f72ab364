// SIGINT raises the abort flag; a second Ctrl-C ends the process as usual.
#include <atomic>
#include <signal.h>
#include <unistd.h>

#include "terminal.h"

namespace {

std::atomic<bool> abortRequested{false};

void OnInterrupt(int)
{
    abortRequested.store(true);
    signal(SIGINT, SIG_DFL);
}

} // namespace

void InstallInterruptHandler()
{
    signal(SIGINT, OnInterrupt);
    signal(SIGTERM, OnInterrupt);
}

bool AbortRequested()
{
    return abortRequested.load();
}

bool ErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}
