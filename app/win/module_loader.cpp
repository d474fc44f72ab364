// Loading the module as a host does: register it from its property list first, then take
// the entry point that the list names.
#include "app/module_host/module_loader.h"

#include <windows.h>

#include "app/win/pipl_registration.h"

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
    PiplRegistration registration;
    if (!ReadRegistration(library, registration, error) ||
        !CheckRegistration(registration, error)) {
        FreeLibrary(library);
        return false;
    }
    // Through a plain function pointer: FARPROC's own signature means nothing here.
    auto entry = reinterpret_cast<EntryPointProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, registration.entryPoint.c_str())));
    if (entry == nullptr) {
        FreeLibrary(library);
        error = "the module does not export its entry point " + registration.entryPoint;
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
