// The about selector's box: template 16000, owned by the host's window when it has one.
#include <windows.h>

#include "abi/filter_record.h"
#include "host/module_state.h"
#include "host/platform.h"
#include "resources/resource_ids.h"
#include "support/win/plugin_win.h"

// [host-thread] The box's answer carries no meaning for the host, so it is dropped.
void ShowAboutBox(HostAboutRecord* about)
{
    HWND owner = nullptr;
    if (about != nullptr && about->platformData != nullptr)
        owner = static_cast<HWND>(about->platformData->ownerWindow);
    DialogBoxParamA(static_cast<HINSTANCE>(gModule.instance),
                    MAKEINTRESOURCEA(LENSFLARE_ABOUT_DIALOG), owner, AboutDlgProc, 0);
}
