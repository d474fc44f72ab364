// What the interactive path of the host needs from the window system: an owner window for
// the module's dialogs and a display callback that draws the preview pixels.
#pragma once

#include <string>

#include "abi/filter_record.h"

struct InteractiveSession {
    void* ownerWindow = nullptr;
    HostDisplayProc display = nullptr;
};

// False, with a reason, where no window system is available.
bool BeginInteractive(InteractiveSession& session, std::string& error);
void EndInteractive(InteractiveSession& session);
