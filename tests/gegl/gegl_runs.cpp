/*
 * Builds shell command lines for the install script and for gegl, and returns each result with the
 * output read back from a log named after the given folder.
 */
#include "gegl_runs.h"

#include <cstdlib>

#include "run_program.h"

namespace {

// Runs the install step with the environment (env's arguments); its output goes to the log.
bool Install(const std::string& environment, const std::string& log, std::string& output)
{
    const std::string script =
        std::string(std::getenv("LENSFLARE_SOURCE_DIR")) + "/tools/install-gegl-plugin";
    // The environment stays unquoted so that the shell splits it into env's arguments; callers
    // quote the values inside it.
    const int code = RunShell("env " + environment + " " + ShellQuoted(script) + " " +
                              ShellQuoted(LENSFLARE_GEGL_DIR) + " >" + ShellQuoted(log) + " 2>&1");
    output = ReadFile(log);
    return code == 0;
}

} // namespace

bool InstallOperation(const std::string& folder, std::string& output)
{
    return Install("GEGL_PATH=" + ShellQuoted(folder), folder + ".install.log", output);
}

bool InstallOperationForUser(const std::string& home, std::string& output)
{
    // Inherited values of both variables would take precedence over HOME, so env drops them first.
    return Install("-u GEGL_PATH -u XDG_DATA_HOME HOME=" + ShellQuoted(home), home + ".install.log",
                   output);
}

GeglRun RunGegl(const std::string& folder, const std::string& arguments)
{
    const std::string errors = folder + ".stderr";
    GeglRun run;
    // A hung gegl gets SIGTERM after 120 seconds and SIGKILL 5 seconds later; the unquoted
    // arguments may carry their own redirection, such as ">list.txt".
    run.exitCode =
        RunShell("GEGL_PATH=" + ShellQuoted(folder + ":" + LENSFLARE_GEGL_SYSTEM_PLUGINS) +
                 " timeout -k 5 120 gegl " + arguments + " 2>" + ShellQuoted(errors));
    run.errorOutput = ReadFile(errors);
    return run;
}
