// Without a window system there is no settings dialog.
#include "app/module_host/interactive.h"

bool BeginInteractive(InteractiveSession&, std::string& error)
{
    error = "the settings dialog needs the Windows build (lensflare.exe)";
    return false;
}

void EndInteractive(InteractiveSession&) {}
