// What the module asks of its platform side: the settings dialog and the about box. On
// Windows these live in dialog/; elsewhere there is no window system and neither is shown.
#pragma once

struct FlareGlobals;
struct HostAboutRecord;

// Runs the modal settings dialog; true when the user pressed OK.  [host-thread]
bool RunSettingsDialog(FlareGlobals* globals);
// Shows the about box owned by the host's window; its outcome does not matter.  [host-thread]
void ShowAboutBox(HostAboutRecord* about);
