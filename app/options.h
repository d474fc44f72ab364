// The command line of the host program.
#pragma once

#include <optional>
#include <string>

struct Options {
    std::string input, output;
    std::optional<std::string> lens; // zoom, movie, 35mm, 105mm
    std::optional<double> centreX, centreY;
    std::optional<int> brightness;
    std::string actionFile, recordFile, modulePath;
    int sceneWidth = 0, sceneHeight = 0; // --scene WxH instead of an input file
    bool dialog = false, timings = false;
    bool help = false, version = false, info = false, about = false;
};

// Fills options from argv; false with a one-line reason on bad usage.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* UsageText();
