// Loading the module with LoadLibrary. (Registration from its resources comes later.)
#include "app/module_loader.h"

#include <windows.h>

std::string DefaultModulePath()
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + "LensFlare.dll";
}

bool LoadModule(const std::string& path, LoadedModule& module, std::string& error)
{
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "cannot load the filter module (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto entry = reinterpret_cast<EntryPointProc>(GetProcAddress(library, "ENTRYPOINT1"));
    if (entry == nullptr) {
        FreeLibrary(library);
        error = "not a filter module (no ENTRYPOINT1)";
        return false;
    }
    module.library = library;
    module.entry = entry;
    return true;
}

void UnloadModule(LoadedModule& module)
{
    if (module.library != nullptr)
        FreeLibrary(static_cast<HMODULE>(module.library));
    module = LoadedModule{};
}
