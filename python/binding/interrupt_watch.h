// Ctrl+C while the module draws on Python's main thread: SIGINT is caught into a flag that the
// module's abort callback reads without the interpreter lock, and handed back to Python's own
// handler when the render is over, so that KeyboardInterrupt comes out of the call.
#pragma once

#include <signal.h>

class InterruptWatch {
public:
    // [python-thread, lock held] Watches only where Python would handle SIGINT itself: on the
    // main thread, while a handler of Python's is installed (not SIG_DFL or SIG_IGN). A render
    // inside a progress callback reads the watch of the render around it.
    explicit InterruptWatch(bool mainThread);
    // Puts Python's handler back; does not deliver what was caught (see Deliver).
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // [host-thread] Whether SIGINT came since the watch began.
    bool Interrupted() const;
    // [python-thread, lock held] Puts Python's handler back and, if SIGINT came, hands it to
    // Python's handler and runs it; false when that raised (the error is set).
    bool Deliver();

private:
    bool watching_ = false; // this watch's handler is installed
    bool nested_ = false;   // a watch around this one's is
    struct sigaction previous_ {};
};
