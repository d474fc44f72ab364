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

// Runs the install step with the environment (env's arguments); its output goes to the log.
bool Install(const std::string& environment, const std::string& log, std::string& output)
{
    const std::string script =
        std::string(std::getenv("LENSFLARE_SOURCE_DIR")) + "/tools/install-gegl-plugin";
    const int code = Shell("env " + environment + " " + Quoted(script) + " " +
                           Quoted(LENSFLARE_GEGL_DIR) + " >" + Quoted(log) + " 2>&1");
    output = ReadFile(log);
    return code == 0;
}

} // namespace

bool InstallOperation(const std::string& folder, std::string& output)
{
    return Install("GEGL_PATH=" + Quoted(folder), folder + ".install.log", output);
}

bool InstallOperationForUser(const std::string& home, std::string& output)
{
    return Install("-u GEGL_PATH -u XDG_DATA_HOME HOME=" + Quoted(home), home + ".install.log",
                   output);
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
