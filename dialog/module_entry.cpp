// The module's load-time entry routine: remembers the instance handle and reads the
// Windows version flags.
#include <windows.h>

#include "host/module_state.h"

void ReadWindowsVersion()
{
    ApplyWindowsVersion(GetVersion());
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        gModule.instance = instance;
    ReadWindowsVersion();
    return TRUE;
}
