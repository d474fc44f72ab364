// The GEGL module that GEGL finds: opens the support library and then the operation from
// lensflare-gegl/ beside this file, and lets the operation register its type.
#include <dlfcn.h>
#include <gegl-plugin.h>
#include <string>

namespace {

const GeglModuleInfo kModuleInfo = {GEGL_MODULE_ABI_VERSION};

std::string FilesFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FilesFolder), &info) == 0 || info.dli_fname == nullptr)
        return LENSFLARE_GEGL_FILES;
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) +
           LENSFLARE_GEGL_FILES;
}

// Kept open for the life of the process: the operation's type lives in it.
void* Open(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        g_warning("lensflare:flare is not available: %s", dlerror());
    return library;
}

} // namespace

extern "C" G_MODULE_EXPORT const GeglModuleInfo* gegl_module_query(GTypeModule*)
{
    return &kModuleInfo;
}

extern "C" G_MODULE_EXPORT gboolean gegl_module_register(GTypeModule* module)
{
    const std::string folder = FilesFolder() + "/";
    if (Open(folder + LENSFLARE_GEGL_SUPPORT) == nullptr)
        return FALSE;
    void* operation = Open(folder + LENSFLARE_GEGL_OPERATION);
    if (operation == nullptr)
        return FALSE;
    using Register = gboolean (*)(GTypeModule*);
    const auto registerOperation =
        reinterpret_cast<Register>(dlsym(operation, "lensflare_gegl_register"));
    if (registerOperation == nullptr) {
        g_warning("lensflare:flare is not available: %s", dlerror());
        return FALSE;
    }
    return registerOperation(module);
}
