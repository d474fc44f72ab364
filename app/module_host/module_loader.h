// Loading the filter module and finding its entry point.
#pragma once

#include <string>

#include "abi/entry_point.h"

struct LoadedModule {
    void* library = nullptr;
    EntryPointProc entry = nullptr;
};

// The module installed beside the program (LensFlare.dll beside lensflare.exe; on Linux
// ../lib/LensFlare.so from the program's folder).
std::string DefaultModulePath();
bool LoadModule(const std::string& path, LoadedModule& module, std::string& error);
void UnloadModule(LoadedModule& module);
