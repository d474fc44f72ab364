// Loading the module with dlopen.
#include "app/module_host/module_loader.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

// Finds the module relative to the running program, loads it and resolves its entry point, keeping
// library and entry together in LoadedModule until UnloadModule.
std::string DefaultModulePath()
{
    char self[PATH_MAX];
    // readlink adds no terminator, so the path is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "LensFlare.so";
    std::string path(self, size_t(length));
    path = path.substr(0, path.rfind('/'));
    return path + "/../lib/LensFlare.so";
}

bool LoadModule(const std::string& path, LoadedModule& module, std::string& error)
{
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = std::string("cannot load the filter module: ") + dlerror();
        return false;
    }
    auto entry = reinterpret_cast<EntryPointProc>(dlsym(library, "ENTRYPOINT1"));
    if (entry == nullptr) {
        dlclose(library);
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
        dlclose(module.library);
    // Clearing both pointers makes a second unload do nothing.
    module = LoadedModule{};
}
