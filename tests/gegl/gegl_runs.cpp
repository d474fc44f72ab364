#include "gegl_runs.h"

#include <cstdlib>
#include <sys/wait.h>

#include "run_program.h"

namespace {

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool InstallOperation(const std::string& folder, std::string& output)
{
    const std::string script =
        std::string(std::getenv("LENSFLARE_SOURCE_DIR")) + "/tools/install-gegl-plugin";
    const std::string log = folder + ".install.log";
    const int code = Shell("GEGL_PATH=" + Quoted(folder) + " " + Quoted(script) + " " +
                           Quoted(LENSFLARE_GEGL_DIR) + " >" + Quoted(log) + " 2>&1");
    output = ReadFile(log);
    return code == 0;
}

GeglRun RunGegl(const std::string& folder, const std::string& arguments)
{
    const std::string errors = folder + ".stderr";
    GeglRun run;
    run.exitCode = Shell("GEGL_PATH=" + Quoted(folder + ":" + LENSFLARE_GEGL_SYSTEM_PLUGINS) +
                         " timeout -k 5 120 gegl " + arguments + " 2>" + Quoted(errors));
    run.errorOutput = ReadFile(errors);
    return run;
}
