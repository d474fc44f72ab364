// Parsing the command line; every value is checked here, before any file is touched.
#include "app/cli/options.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "abi/flare_parameters.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/image_format.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/parameter_texts.h"

namespace {

bool ParseNumber(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(*value);
}

bool ParseWhole(const std::string& text, int* value)
{
    double number;
    if (!ParseNumber(text, &number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return false;
    *value = int(number);
    return true;
}

// Whole numbers separated by `separator`, exactly `count` of them.
bool ParseWholeList(const std::string& text, char separator, int count, int* values)
{
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t end = i + 1 < count ? text.find(separator, start) : text.size();
        if (end == std::string::npos || !ParseWhole(text.substr(start, end - start), &values[i]))
            return false;
        start = end + 1;
    }
    return true;
}

bool ParseSize(const std::string& text, int* width, int* height)
{
    int size[2];
    if (!ParseWholeList(text, 'x', 2, size) || size[0] < 1 || size[1] < 1 ||
        size[0] > kMaxImageSide || size[1] > kMaxImageSide)
        return false;
    *width = size[0];
    *height = size[1];
    return true;
}

// X,Y (fractions), X,Ypx (pixels of the picture) or auto.
bool ParseCentre(std::string text, CentreOption* centre)
{
    if (text == "auto") {
        centre->unit = CentreOption::Unit::Auto;
        return true;
    }
    double scale = 1; // fractions
    centre->unit = CentreOption::Unit::Fraction;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0) {
        text.resize(text.size() - 2);
        centre->unit = CentreOption::Unit::Pixels;
        scale = kMaxImageSide; // checked again against each picture's area
    }
    const size_t comma = text.find(',');
    return comma != std::string::npos && ParseNumber(text.substr(0, comma), &centre->x) &&
           ParseNumber(text.substr(comma + 1), &centre->y) &&
           CentreInRange(centre->x / scale, centre->y / scale);
}

// Standard input and output carry one thing each.
bool CheckStandardStreams(const Options& options, std::string& error)
{
    const bool imageOut =
        options.outDir.empty() && !options.files.empty() && options.files.back() == "-";
    const bool imageIn = options.outDir.empty() && options.canvasWidth == 0 &&
                         options.sceneWidth == 0 && options.files.size() == 2 &&
                         options.files.front() == "-";
    if (options.recordFile == "-" && imageOut) {
        error = "--record - and the image would both go to standard output; record to a file";
        return false;
    }
    if (options.actionFile == "-" && imageIn) {
        error = "--action - and the image would both come from standard input; read the action "
                "from a file";
        return false;
    }
    return true;
}

// What the positional arguments are, given the options that shape the run.
bool CheckFiles(const Options& options, std::string& error)
{
    if (!CheckStandardStreams(options, error))
        return false;
    const size_t count = options.files.size();
    for (const std::string& file : options.files)
        if (file.empty()) {
            error = "a file name is empty";
            return false;
        }
    const bool generated = options.canvasWidth > 0 || options.sceneWidth > 0;
    if (options.canvasWidth > 0 && options.sceneWidth > 0) {
        error = "--canvas and --scene both give the image; choose one";
        return false;
    }
    if (!options.outDir.empty()) {
        if (generated) {
            error = "--out-dir filters input files; --canvas and --scene make a single image";
            return false;
        }
        if (count == 0) {
            error = "expected FILE... after --out-dir (see --help)";
            return false;
        }
        for (const std::string& file : options.files)
            if (file == "-") {
                error = "--out-dir takes files, not standard input";
                return false;
            }
        return true;
    }
    if (generated && count != 1) {
        error = "expected OUTPUT after " +
                std::string(options.canvasWidth > 0 ? "--canvas" : "--scene") + " (see --help)";
        return false;
    }
    if (!generated && count != 2) {
        error = "expected INPUT and OUTPUT (see --help)";
        return false;
    }
    return true;
}

} // namespace

const char* UsageText()
{
    return "usage: lensflare [options] INPUT OUTPUT\n"
           "       lensflare [options] --out-dir DIR FILE...\n"
           "       lensflare [options] --canvas WxH OUTPUT\n"
           "Paints a lens flare onto 8-bit RGB or RGBA PNG, JPEG, TIFF and WebP images.\n"
           "\n"
           "flare:\n"
           "  --lens zoom|movie|35mm|105mm  lens recipe, or its number 0 to 3 (default zoom)\n"
           "  --center X,Y      flare centre as fractions of the area (default 0.4,0.4);\n"
           "                    X,Ypx in pixels of the picture; auto: on its brightest light\n"
           "  --brightness P    brightness in percent, 10 to 300 (default 100)\n"
           "  --area X,Y,W,H    filter only this rectangle, in pixels\n"
           "  --action FILE     play back a recorded action (JSON); - reads standard input\n"
           "  --record FILE     write the parameters of this run as an action; - to stdout\n"
           "  --canvas WxH      render onto a black image, to screen-blend as a layer\n"
           "  --scene WxH       render onto the built-in demo scene\n"
           "files:\n"
           "  --out-dir DIR     write each FILE into DIR under its own name\n"
           "  --format F        png, jpeg, tiff or webp (default: by name, else the input's)\n"
           "  --quality Q       JPEG, WebP quality 1 to 100 (default 92; 100: lossless WebP)\n"
           "  --convert         take greyscale, indexed, 16-bit and CMYK input as 8-bit\n"
           "                    RGB; drop alpha when writing JPEG\n"
           "  --in-place        let an output replace its own input (once it is done)\n"
           "  -                 as INPUT or OUTPUT: standard input or output\n"
           "program:\n"
           "  --quiet           no progress line\n"
           "  --timings         print how long reading, filtering and writing took\n"
           "  --module PATH     the filter module to load\n"
           "  --dialog          show the settings dialog (Windows build)\n"
           "  --info, --about   describe the module (Windows build)\n"
           "  --help, --version\n"
           "  --option=value is the same as --option value\n"
           "\n"
           "examples:\n"
           "  lensflare --lens 105mm --center 1200,800px photo.jpg flare.jpg\n"
           "  lensflare --center auto --record sunset.json photo.png flare.png\n"
           "  lensflare --action sunset.json --out-dir done *.jpg\n"
           "  lensflare --canvas 1920x1080 --center 0.8,0.2 layer.png\n"
           "  lensflare --area 100,50,640,480 - - <photo.png >flare.png\n"
           "\n"
           "exit codes: 0 done, 1 cancelled, 2 bad usage or input, 3 the module failed\n";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --option=value is the same as --option value ("--=" names no option).
        std::optional<std::string> attached;
        if (const size_t equals = arg.find('=');
            arg.rfind("--", 0) == 0 && equals != arg.npos && equals > 2) {
            attached = arg.substr(equals + 1);
            arg.erase(equals);
        }
        auto value = [&](std::string* out) {
            if (attached) {
                *out = *attached;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        auto flag = [&](bool* out) {
            if (attached) {
                error = "option " + arg + " takes no value";
                return false;
            }
            *out = true;
            return true;
        };
        auto invalid = [&](const std::string& expected, const std::string& text) {
            error = Refusal(arg, expected, text);
            return false;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            if (!flag(&options.help))
                return false;
        } else if (arg == "--version") {
            if (!flag(&options.version))
                return false;
        } else if (arg == "--info") {
            if (!flag(&options.info))
                return false;
        } else if (arg == "--about") {
            if (!flag(&options.about))
                return false;
        } else if (arg == "--dialog") {
            if (!flag(&options.dialog))
                return false;
        } else if (arg == "--timings") {
            if (!flag(&options.timings))
                return false;
        } else if (arg == "--quiet" || arg == "-q") {
            if (!flag(&options.quiet))
                return false;
        } else if (arg == "--convert") {
            if (!flag(&options.convert))
                return false;
        } else if (arg == "--in-place") {
            if (!flag(&options.inPlace))
                return false;
        } else if (arg == "--lens") {
            if (!value(&text))
                return false;
            int16_t type = 0;
            if (!LensByName(text, &type))
                return invalid(LensExpected(), text);
            options.lensType = type;
        } else if (arg == "--center" || arg == "--centre") {
            if (!value(&text))
                return false;
            CentreOption centre;
            if (!ParseCentre(text, &centre))
                return invalid(CentreExpected() + ", X,Ypx in pixels, or auto", text);
            options.centre = centre;
        } else if (arg == "--brightness") {
            if (!value(&text))
                return false;
            int percent;
            if (!ParseWhole(text, &percent) || !BrightnessInRange(percent))
                return invalid(BrightnessExpected(), text);
            options.brightness = percent;
        } else if (arg == "--area") {
            if (!value(&text))
                return false;
            int area[4];
            if (!ParseWholeList(text, ',', 4, area) ||
                !AreaWellFormed(area[0], area[1], area[2], area[3]))
                return invalid(AreaExpected(), text);
            options.area = ImageArea{area[0], area[1], area[2], area[3]};
        } else if (arg == "--format") {
            if (!value(&text))
                return false;
            ImageFormat format;
            if (!ParseFormatName(text, &format))
                return invalid(FormatKeysText(), text);
            options.format = format;
        } else if (arg == "--quality") {
            if (!value(&text))
                return false;
            if (!ParseWhole(text, &options.quality) || options.quality < 1 || options.quality > 100)
                return invalid("a whole number from 1 to 100", text);
        } else if (arg == "--out-dir") {
            if (!value(&options.outDir))
                return false;
            if (options.outDir.empty())
                return invalid("a folder", text);
        } else if (arg == "--action" || arg == "--record" || arg == "--module") {
            std::string* path = arg == "--action"   ? &options.actionFile
                                : arg == "--record" ? &options.recordFile
                                                    : &options.modulePath;
            if (!value(path))
                return false;
            if (path->empty())
                return invalid("a file", *path);
        } else if (arg == "--canvas" || arg == "--scene") {
            if (!value(&text))
                return false;
            int* width = arg == "--canvas" ? &options.canvasWidth : &options.sceneWidth;
            int* height = arg == "--canvas" ? &options.canvasHeight : &options.sceneHeight;
            if (!ParseSize(text, width, height))
                return invalid("WxH with sizes from 1 to " + std::to_string(kMaxImageSide), text);
        } else if (arg == "--") {
            options.files.insert(options.files.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.help || options.version || options.info || options.about)
        return true;
    return CheckFiles(options, error);
}
