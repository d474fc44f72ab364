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

void DescribeCaught(const char* what, char* text, size_t size) noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::snprintf(text, size, "not enough memory in %s", what);
    } catch (const std::exception& caught) {
        std::snprintf(text, size, "%s failed: %s", what, caught.what());
    } catch (...) {
        std::snprintf(text, size, "%s failed", what);
    }
}

void NoteCallbackFailure() noexcept
{
    if (pending.failed)
        return; // the first failure is the one to report
    pending.failed = true;
    DescribeCaught("a host callback", pending.text, sizeof pending.text);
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
