// The flare's parameters described once for every front end: the command line, action files,
// the module's dialog, the GIMP plug-in and every other host read their names, labels, help
// lines, ranges and defaults here, and the lenses with their codes. The record the host keeps
// is declared in flare_parameters.h, from these rows.
#pragma once

#include <cstdint>

#include "four_cc.h"

enum class ParameterType : uint8_t { Integer, Point, Enumeration };

struct ParameterRow {
    uint32_t key;      // the descriptor key a recorded action holds the value under
    const char* name;  // in a command line, a procedure or a keyword argument
    const char* label; // the dialogs' caption, with its mnemonic
    const char* help;  // one line, lower case, no full stop
    ParameterType type;
    double least, most; // inclusive; for a point, each coordinate as a fraction of the area
    double byDefault;   // for a point, both coordinates
};

constexpr ParameterRow kFlareParameters[] = {
    {FourCC("Brgh"), "brightness", "_Brightness:", "brightness in percent", ParameterType::Integer,
     10, 300, 100},
    // Hosts take centres up to ten filtered areas away, and no farther (nor a non-finite one).
    {FourCC("FlrC"), "center", "Centre", "flare centre", ParameterType::Point, -10, 10, 0.4},
    {FourCC("Lns "), "lens", "Lens", "lens recipe", ParameterType::Enumeration, 0, 3, 0},
};
inline constexpr const ParameterRow& kBrightnessRow = kFlareParameters[0];
inline constexpr const ParameterRow& kCentreRow = kFlareParameters[1];
inline constexpr const ParameterRow& kLensRow = kFlareParameters[2];

// The lens enumeration (its type is the lens key): the record's lens type, the code a recorded
// action holds, the command line's name, the nick that procedures' texts name it by and the
// label of the dialogs, with its mnemonic.
struct LensRow {
    int16_t type;
    uint32_t code;
    const char* name;
    const char* nick;
    const char* label;
    bool inDialogs; // the movie prime is for scripts alone
};

constexpr LensRow kLenses[] = {
    {0, FourCC("Zm  "), "zoom", "zoom", "50-300mm _zoom", true},
    {1, FourCC("PnVs"), "movie", "movie-prime", "_movie prime", false},
    {2, FourCC("Nkn "), "35mm", "35mm", "_35mm prime", true},
    {3, FourCC("Nkn1"), "105mm", "105mm", "_105mm prime", true},
};
constexpr int16_t kLensTypeCount = int16_t(sizeof kLenses / sizeof kLenses[0]);
// The lens a recorded action's unknown code reads as, and the code a lens type out of range
// is written with.
constexpr int16_t kLensTypeOfOtherCodes = 3;

constexpr bool LensTableInOrder()
{
    for (int16_t type = 0; type < kLensTypeCount; ++type)
        if (kLenses[type].type != type)
            return false;
    return kLensRow.least == 0 && kLensRow.most == kLensTypeCount - 1;
}
static_assert(LensTableInOrder(),
              "lens rows are numbered by their place, and the range spans them");

// A centre in pixels of the picture as the fraction of the filtered area (origin, extent in
// pixels) that the module takes, and back: the one conversion every host and dialog uses.
constexpr double CentreFraction(double pixel, int32_t origin, int32_t extent)
{
    return (pixel - origin) / extent;
}
constexpr double CentrePixel(double fraction, int32_t origin, int32_t extent)
{
    return origin + fraction * extent;
}
