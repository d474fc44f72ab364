// Python's own SIGINT handler only notes the signal; its KeyboardInterrupt is raised when the
// interpreter next runs on the main thread, which is after the render. Python changes signal
// handlers only on the main thread, which is inside the render while the watch lasts.
#include "python/binding/interrupt_watch.h"

#include <Python.h>
#include <atomic>

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free); // set from a signal handler

extern "C" void NoteInterrupt(int)
{
    interrupted.store(true);
}

} // namespace

InterruptWatch::InterruptWatch(bool mainThread)
{
    if (!mainThread || sigaction(SIGINT, nullptr, &previous_) != 0)
        return;
    if (!(previous_.sa_flags & SA_SIGINFO) &&
        (previous_.sa_handler == SIG_DFL || previous_.sa_handler == SIG_IGN))
        return;
    if (!(previous_.sa_flags & SA_SIGINFO) && previous_.sa_handler == NoteInterrupt) {
        nested_ = true;
        return;
    }
    interrupted.store(false);
    struct sigaction noting {};
    noting.sa_handler = NoteInterrupt;
    sigemptyset(&noting.sa_mask);
    watching_ = sigaction(SIGINT, &noting, nullptr) == 0;
}

InterruptWatch::~InterruptWatch()
{
    if (watching_)
        sigaction(SIGINT, &previous_, nullptr);
}

bool InterruptWatch::Interrupted() const
{
    return (watching_ || nested_) && interrupted.load();
}

bool InterruptWatch::Deliver()
{
    if (!watching_)
        return true;
    sigaction(SIGINT, &previous_, nullptr);
    watching_ = false;
    if (!interrupted.exchange(false))
        return true;
    raise(SIGINT); // Python's handler notes it on this thread before raise returns
    return PyErr_CheckSignals() == 0;
}
