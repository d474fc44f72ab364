// Without a window system there is no about box and no registration resources to read.
#include "app/cli/module_commands.h"

#include <cstdio>

#include "app/cli/exit_codes.h"

int RunInfoCommand(const std::string&)
{
    std::fprintf(stderr,
                 "lensflare: --info reads the Windows module's resources; use lensflare.exe\n");
    return kExitBadInput;
}

int RunAboutCommand(const std::string&)
{
    std::fprintf(stderr, "lensflare: --about needs the Windows build (lensflare.exe)\n");
    return kExitBadInput;
}
