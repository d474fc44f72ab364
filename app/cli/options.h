// The command line of the host program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/image_files/image/image.h"
#include "app/image_files/image_io.h"

// --center: fractions of the filtered area as the module takes them, pixels of the picture
// (converted for each picture), or the picture's brightest light source.
struct CentreOption {
    enum class Unit { Fraction, Pixels, Auto };
    Unit unit = Unit::Fraction;
    double x = 0, y = 0;
};

struct Options {
    // INPUT OUTPUT; OUTPUT alone with --canvas or --scene; the FILEs with --out-dir.
    std::vector<std::string> files;
    std::string outDir;
    std::optional<int16_t> lensType; // by the name or the type of a row of kLenses
    std::optional<CentreOption> centre;
    std::optional<int> brightness;
    std::optional<ImageArea> area;
    std::optional<ImageFormat> format;
    int quality = 92;
    std::string actionFile, recordFile, modulePath; // "-": standard input, standard output
    int canvasWidth = 0, canvasHeight = 0; // --canvas WxH: a black image instead of an input
    int sceneWidth = 0, sceneHeight = 0;   // --scene WxH: the demo scene instead of an input
    bool convert = false, quiet = false, dialog = false, timings = false;
    bool inPlace = false; // an output may replace its own input
    bool help = false, version = false, info = false, about = false;
};

// Fills options from argv; false with a one-line reason on bad usage.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* UsageText();
