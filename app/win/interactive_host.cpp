// Placeholder until the interactive host lands: no dialog can be shown yet.
#include "app/interactive.h"

bool BeginInteractive(InteractiveSession&, std::string& error)
{
    error = "the settings dialog is not available in this build yet";
    return false;
}

void EndInteractive(InteractiveSession&) {}
