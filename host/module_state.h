// Module-wide state outside FlareGlobals: the instance handle, the Windows version flags and
// the globals pointer that code inside the settings dialog reaches its state through.
#pragma once

#include <cstdint>

struct FlareGlobals;

struct ModuleState {
    void* instance = nullptr;              // the module's instance handle (Windows)
    FlareGlobals* dialogGlobals = nullptr; // set each time the settings dialog starts
    uint8_t windows9x = 0;
    uint8_t win32s = 0;
    uint8_t version4 = 0; // set once, never cleared
};

extern ModuleState gModule;

// Sets the three version flags from a GetVersion value.
void ApplyWindowsVersion(uint32_t version);
