// Parsing the command line; every value is checked here, before any file is touched.
#include "options.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Turns argv into an Options value in one pass, stopping at the first bad argument with a one-line
// reason. ParsePair splits values such as X,Y and WxH, and ParseNumber and ParseWhole convert the
// pieces; ParseOptions then applies the range of each option. Arguments that are not options are
// collected in order and become the input and output paths once the loop has ended, because their
// expected number depends on whether a scene was asked for.
bool ParseNumber(const std::string& text, double* value)
{
    // strtod reads nothing from an empty text and leaves end on the terminator, so the test below
    // would accept it as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole text must be used, so "1.5x" is refused; isfinite turns away "inf", "nan" and
    // overflowing values such as "1e999".
    return *end == '\0' && std::isfinite(*value);
}

// Goes through ParseNumber, so "150.0" and "1e2" count as whole numbers while "150.5" does not.
// The bound of 1e9 keeps the conversion to int in range, and value is written only on success.
bool ParseWhole(const std::string& text, int* value)
{
    double number;
    if (!ParseNumber(text, &number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return false;
    *value = int(number);
    return true;
}

// Splits at the first separator only: "1,2,3" gives "1" and "2,3", and the second piece then fails
// in ParseNumber. Without a separator both outputs stay as they were.
bool ParsePair(const std::string& text, char separator, std::string* first, std::string* second)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
        return false;
    *first = text.substr(0, at);
    *second = text.substr(at + 1);
    return true;
}

} // namespace

// The lens names and ranges are written out here as well as in the checks of ParseOptions, so a
// change to one has to be made in the other.
const char* UsageText()
{
    return "usage: lensflare [options] INPUT OUTPUT\n"
           "       lensflare [options] --scene WxH OUTPUT\n"
           "Paints a lens flare onto an 8-bit RGB or RGBA PNG image.\n"
           "\n"
           "  --lens zoom|movie|35mm|105mm  lens recipe (default zoom)\n"
           "  --center X,Y                  flare centre as fractions of the image (default "
           "0.4,0.4)\n"
           "  --brightness P                brightness in percent, 10 to 300 (default 100)\n"
           "  --action FILE                 play back a recorded action (JSON)\n"
           "  --record FILE                 write the parameters of this run as an action\n"
           "  --scene WxH                   render onto the built-in demo scene\n"
           "  --dialog                      show the settings dialog (Windows build)\n"
           "  --module PATH                 the filter module to load\n"
           "  --timings                     print how long reading, filtering and writing took\n"
           "  --info, --about               describe the module (Windows build)\n"
           "  --help, --version\n"
           "\n"
           "examples:\n"
           "  lensflare --lens 105mm --center 0.7,0.25 photo.png flare.png\n"
           "  lensflare --brightness 150 --record sunset.json photo.png flare.png\n"
           "  lensflare --action sunset.json other.png other-flare.png\n"
           "\n"
           "exit codes: 0 done, 1 cancelled, 2 bad usage or input, 3 the module failed\n";
}

// Options may stand before, between or after the paths, and a repeated option keeps its last
// value. On failure options may already be partly filled, so its contents count only when the
// result is true.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like, so a negative centre such as -1,0.5 is
        // not mistaken for an option. Advancing i keeps the loop from reading the value again.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string text, first, second;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--about") {
            options.about = true;
        } else if (arg == "--dialog") {
            options.dialog = true;
        } else if (arg == "--timings") {
            options.timings = true;
        } else if (arg == "--lens") {
            if (!value(&text))
                return false;
            if (text != "zoom" && text != "movie" && text != "35mm" && text != "105mm") {
                error = "--lens must be zoom, movie, 35mm or 105mm, not \"" + text + "\"";
                return false;
            }
            options.lens = text;
        } else if (arg == "--center" || arg == "--centre") {
            if (!value(&text))
                return false;
            double x, y;
            // Both halves are checked before either is stored, so the centre is set as a pair or
            // not at all.
            if (!ParsePair(text, ',', &first, &second) || !ParseNumber(first, &x) ||
                !ParseNumber(second, &y) || std::fabs(x) > 10 || std::fabs(y) > 10) {
                error =
                    "--center must be X,Y with fractions between -10 and 10, not \"" + text + "\"";
                return false;
            }
            options.centreX = x;
            options.centreY = y;
        } else if (arg == "--brightness") {
            if (!value(&text))
                return false;
            int percent;
            if (!ParseWhole(text, &percent) || percent < 10 || percent > 300) {
                error = "--brightness must be a whole number from 10 to 300, not \"" + text + "\"";
                return false;
            }
            options.brightness = percent;
        } else if (arg == "--action") {
            if (!value(&options.actionFile))
                return false;
        } else if (arg == "--record") {
            if (!value(&options.recordFile))
                return false;
        } else if (arg == "--module") {
            if (!value(&options.modulePath))
                return false;
        } else if (arg == "--scene") {
            if (!value(&text))
                return false;
            // The sizes are parsed straight into options: "640x480" gives 640 and 480. A width
            // above 0 later marks the scene as chosen.
            if (!ParsePair(text, 'x', &first, &second) || !ParseWhole(first, &options.sceneWidth) ||
                !ParseWhole(second, &options.sceneHeight) || options.sceneWidth < 1 ||
                options.sceneHeight < 1 || options.sceneWidth > 32767 ||
                options.sceneHeight > 32767) {
                error = "--scene must be WxH with sizes from 1 to 32767, not \"" + text + "\"";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    // These requests need no paths, so they return before the count is checked; the loop has still
    // refused any bad option beside them.
    if (options.help || options.version || options.info || options.about)
        return true;
    const size_t wanted = options.sceneWidth > 0 ? 1 : 2;
    if (positional.size() != wanted) {
        error = wanted == 1 ? "expected OUTPUT after --scene (see --help)"
                            : "expected INPUT and OUTPUT (see --help)";
        return false;
    }
    if (wanted == 2)
        options.input = positional[0];
    // The output is the last path in both forms: the only one with --scene, the second without it.
    options.output = positional.back();
    return true;
}
