/*
 * Runs xdotool through the shell and reads its answers as text. A window is known by the decimal
 * id that WaitForWindow returns, and the other functions put that id into their own commands. Both
 * waits poll ten times a second, up to a limit taken from kWindowSeconds.
 */
#include "x_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

std::string Capture(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// Searching while windows come and go can fail with an X error, so the search is repeated.
std::string WaitForWindow(const std::string& pattern, const std::string& errors)
{
    for (int i = 0; i < int(kWindowSeconds * 10); ++i) {
        const std::string found =
            Capture("xdotool search --onlyvisible --name '" + pattern + "' 2>>" + errors);
        // Several windows may match; the first line wins, and only if it is all digits, so other
        // output counts as not found.
        const std::string first = found.substr(0, found.find('\n'));
        if (!first.empty() && first.find_first_not_of("0123456789") == std::string::npos)
            return first;
        usleep(100000);
    }
    return "";
}

void WaitUntilClosed(const std::string& window, const std::string& errors)
{
    // xdotool fails once the id names no window, which ends the wait; running out of time is not
    // reported.
    const std::string ask = "xdotool getwindowname " + window + " >>" + errors + " 2>&1";
    for (int i = 0; i < int(kWindowSeconds * 10) && std::system(ask.c_str()) == 0; ++i)
        usleep(100000);
}

Geometry WindowGeometry(const std::string& window)
{
    Geometry geometry;
    const std::string shell = Capture("xdotool getwindowgeometry --shell " + window);
    // The order of the fields must match xdotool's output. A space in the format also matches a
    // line break, and fields not reached stay 0.
    std::sscanf(shell.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &geometry.x, &geometry.y,
                &geometry.width, &geometry.height);
    return geometry;
}

void Xdotool(const std::string& arguments)
{
    // A failed ASSERT leaves only this function; the caller goes on unless it checks for the
    // failure itself.
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

void Key(const std::string& window, const std::string& keys)
{
    Xdotool("windowfocus --sync " + window + " key " + keys);
}
