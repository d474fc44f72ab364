// Module-wide state and the Windows version flags.
#include "module_state.h"

ModuleState gModule;

void ApplyWindowsVersion(uint32_t version)
{
    const uint32_t major = version & 0xFF;
    if (version < 0x80000000u) { // the NT family
        gModule.windows9x = 0;
        gModule.win32s = 0;
        if (major >= 4)
            gModule.version4 = 1;
    } else if (major < 4) { // Win32s
        gModule.win32s = 1;
        gModule.windows9x = 0;
    } else { // Windows 95 and its successors
        gModule.win32s = 0;
        gModule.windows9x = 1;
        gModule.version4 = 1;
    }
}
