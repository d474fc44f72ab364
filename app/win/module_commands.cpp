// Placeholder until registration from the module's resources lands.
#include <cstdio>

#include "app/module_commands.h"

int RunInfoCommand(const std::string&)
{
    std::fprintf(stderr, "lensflare: --info is not available in this build yet\n");
    return 2;
}

int RunAboutCommand(const std::string&)
{
    std::fprintf(stderr, "lensflare: --about is not available in this build yet\n");
    return 2;
}
