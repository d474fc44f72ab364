// One pending failure per host thread: the module calls back on the thread that called it.
#include "app/module_host/callback_guard.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {

struct PendingFailure {
    bool failed = false;
    char text[160] = ""; // fixed, so that noting a failure allocates nothing
};

thread_local PendingFailure pending;

} // namespace

void NoteCallbackFailure() noexcept
{
    if (pending.failed)
        return; // the first failure is the one to report
    pending.failed = true;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::snprintf(pending.text, sizeof pending.text, "not enough memory in a host callback");
    } catch (const std::exception& caught) {
        std::snprintf(pending.text, sizeof pending.text, "a host callback failed: %s",
                      caught.what());
    } catch (...) {
        std::snprintf(pending.text, sizeof pending.text, "a host callback failed");
    }
}

bool CallbackFailed() noexcept
{
    return pending.failed;
}

std::string TakeCallbackFailure()
{
    const std::string text = pending.failed ? pending.text : "";
    pending = PendingFailure{};
    return text;
}
