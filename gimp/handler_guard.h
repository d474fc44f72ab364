// GTK calls the dialog's signal handlers through its C frames, which no exception may cross:
// the work of each handler that reaches the module host runs inside GuardedStep, and what it
// threw comes back in words for the dialog to show.
#pragma once

#include "app/module_host/callback_guard.h"

struct StepFailure {
    bool failed = false;
    char text[160] = ""; // fixed, so that a failure to allocate can be told too
};

// Runs step(); when it throws, the failure names `what` ("not enough memory in the preview").
template <typename Step> StepFailure GuardedStep(const char* what, const Step& step) noexcept
{
    StepFailure failure;
    try {
        step();
    } catch (...) {
        failure.failed = true;
        DescribeCaught(what, failure.text, sizeof failure.text);
    }
    return failure;
}
