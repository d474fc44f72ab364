// Driving GIMP's windows on an X display as a user does, with xdotool: finding windows by
// title, their place on the screen, keys and pointer.
#pragma once

#include <string>

constexpr double kWindowSeconds = 120; // GIMP's start on a busy machine

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The standard output of a shell command.
std::string Capture(const std::string& command);
// A shown window whose title matches the pattern; empty when none came in time. xdotool's
// complaints go to the file `errors`.
std::string WaitForWindow(const std::string& pattern, const std::string& errors);
// Waits until the window is gone.
void WaitUntilClosed(const std::string& window, const std::string& errors);
Geometry WindowGeometry(const std::string& window);
// Runs xdotool with these arguments; a failure fails the test.
void Xdotool(const std::string& arguments);
// Sends the keys to the window, focused first.
void Key(const std::string& window, const std::string& keys);
