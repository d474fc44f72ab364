// Every terminating signal a program can catch (Ctrl-C, kill, a closed terminal, Ctrl-\,
// SIGALRM and the user signals) raises the abort flag, and interrupts blocking reads and
// writes so that the flag is seen at once; the run then ends as a cancel. A second one removes
// the registered temporary files and ends the process as the signal would. SIGPIPE, from a
// reader that went away, only raises the flag: the write it broke fails and the run cancels.
// SIGXFSZ is ignored, so that a write beyond the file size limit fails as a write.
#include <atomic>
#include <signal.h>
#include <unistd.h>

#include "app/cli/terminal.h"

namespace {

std::atomic<bool> abortRequested{false};

constexpr int kCancellingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                      SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE};

void Unlink(const char* path)
{
    unlink(path);
}

void OnSignal(int signalNumber)
{
    if (!abortRequested.exchange(true) || signalNumber == SIGPIPE)
        return;
    RemoveTemporaryFiles(Unlink);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

void InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns, and the flag is seen
    for (const int signalNumber : kCancellingSignals) {
        // A signal ignored by whoever started the program (nohup) stays ignored; a reader that
        // goes away still cancels.
        struct sigaction before {};
        sigaction(signalNumber, nullptr, &before);
        if (before.sa_handler != SIG_IGN || signalNumber == SIGPIPE)
            sigaction(signalNumber, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}
bool AbortRequested()
{
    return abortRequested.load();
}

bool ErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

bool OutputIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}
