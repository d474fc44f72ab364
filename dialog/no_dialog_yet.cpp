// Until the settings dialog lands, an interactive run cancels.
#include "host/platform.h"

bool RunSettingsDialog(FlareGlobals*)
{
    return false;
}
