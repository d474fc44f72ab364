// Until the settings dialog and the about box land, an interactive run cancels.
#include "host/platform.h"

bool RunSettingsDialog(FlareGlobals*)
{
    return false;
}

void ShowAboutBox(HostAboutRecord*) {}
