// Without a window system there is no settings dialog, no about box and no registration
// resources to read.
#include <cstdio>

#include "app/module_host/interactive.h"
#include "app/module_host/module_commands.h"

bool BeginInteractive(InteractiveSession&, std::string& error)
{
    error = "the settings dialog needs the Windows build (lensflare.exe)";
    return false;
}

void EndInteractive(InteractiveSession&) {}

int RunInfoCommand(const std::string&)
{
    std::fprintf(stderr,
                 "lensflare: --info reads the Windows module's resources; use lensflare.exe\n");
    return 2;
}

int RunAboutCommand(const std::string&)
{
    std::fprintf(stderr, "lensflare: --about needs the Windows build (lensflare.exe)\n");
    return 2;
}
