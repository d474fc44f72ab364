// Builds without a window system: no dialog can be shown, so an interactive run cancels.
#include "platform.h"

bool RunSettingsDialog(FlareGlobals*)
{
    return false;
}

void ShowAboutBox(HostAboutRecord*) {}
