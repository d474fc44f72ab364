// Starting GIMP through the shell with a hang guard; its output goes to a file in the
// profile's folder.
#include "gimp_session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// GIMP starts in seconds; a busy machine may take many times that.
constexpr int kHangGuardSeconds = 300;

std::string ShellQuoted(const std::string& text)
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

std::string Environment(const std::string& profile)
{
    const std::string home = fs::path(profile).parent_path().string() + "/home";
    fs::create_directories(home);
    return "env -u DISPLAY HOME=" + ShellQuoted(home) +
           " XDG_CONFIG_HOME=" + ShellQuoted(home + "/config") +
           " XDG_CACHE_HOME=" + ShellQuoted(home + "/cache") +
           " GIMP2_DIRECTORY=" + ShellQuoted(profile) + " ";
}

} // namespace

bool InstallPlugin(const std::string& profile, std::string& output)
{
    const std::string source = std::getenv("LENSFLARE_SOURCE_DIR");
    const std::string built = std::string(std::getenv("LENSFLARE_OUTPUT_DIR")) + "/gimp/lensflare";
    const std::string log = profile + ".install.log";
    const int code =
        Shell(Environment(profile) + ShellQuoted(source + "/tools/install-gimp-plugin") + " " +
              ShellQuoted(built) + " >" + ShellQuoted(log) + " 2>&1");
    output = ReadFile(log);
    return code == 0;
}

GimpRun RunGimpBatch(const std::string& profile, const std::vector<std::string>& commands,
                     const std::string& environment)
{
    std::string command = Environment(profile) + environment + " timeout -k 10 " +
                          std::to_string(kHangGuardSeconds) + " gimp-console-2.10 -i -d -f";
    for (const std::string& batch : commands)
        command += " -b " + ShellQuoted(batch);
    const std::string log = profile + ".gimp.log";
    command += " -b '(gimp-quit 0)' >" + ShellQuoted(log) + " 2>&1";
    GimpRun run;
    run.exitCode = Shell(command);
    run.output = ReadFile(log);
    return run;
}

std::string SchemeString(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string SchemeReal(double value)
{
    std::string text = ExactDecimal(value);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string ExactDecimal(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}
