// The rows of the command line and the parsers of their values; every value is checked here,
// before any file is touched. The flare's rows take their names, ranges and defaults from the
// parameter table.
#include "app/cli/option_table.h"

#include <cmath>
#include <cstdlib>

#include "abi/flare_parameters.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/image_format.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/parameter_texts.h"

namespace {

// Turns the text of an option into a checked value and lists the options as rows. A value row
// carries its parser, which sets `expected` to the wording for a refusal and stores the value into
// Options; a flag row carries the member to set instead. The number parsers build on one another:
// ParseNumber, then ParseWhole, then ParseWholeList for sizes and areas. OptionRows joins the
// three groups of rows once, and FindOption looks a spelling up in them.
bool ParseNumber(const std::string& text, double* value)
{
    // On an empty text strtod stops at the terminating zero at once, which the end test below
    // would take for a full match with the value 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "12a" is refused. strtod also reads "inf" and "nan" and
    // turns 1e999 into infinity, which isfinite rejects.
    return *end == '\0' && std::isfinite(*value);
}

bool ParseWhole(const std::string& text, int* value)
{
    double number;
    // The limit is tested before the cast because converting a double outside int's range is
    // undefined; 1e9 lies below a 32-bit int's 2147483647. Whole means the value, not the
    // spelling: "5.0" and "1e3" pass as 5 and 1000.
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
        // The last item takes all the rest: in "800x600" the first ends at 3 and the second runs
        // from 4 to 7. A surplus separator lands in the last item, which then fails as a number; a
        // missing one gives npos.
        const size_t end = i + 1 < count ? text.find(separator, start) : text.size();
        if (end == std::string::npos || !ParseWhole(text.substr(start, end - start), &values[i]))
            return false;
        start = end + 1;
    }
    return true;
}

bool ParseSize(const std::string& text, int* width, int* height, std::string& expected)
{
    expected = "WxH with sizes from 1 to " + std::to_string(kMaxImageSide);
    int size[2];
    // The list is tested first, since `size` is filled only when that succeeds. Width and height
    // are stored after every bound has held, so a refused size leaves the options as they were.
    if (!ParseWholeList(text, 'x', 2, size) || size[0] < 1 || size[1] < 1 ||
        size[0] > kMaxImageSide || size[1] > kMaxImageSide)
        return false;
    *width = size[0];
    *height = size[1];
    return true;
}

// X,Y (fractions), X,Ypx (pixels of the picture) or auto.
bool ParseCentreText(std::string text, CentreOption* centre)
{
    if (text == "auto") {
        centre->unit = CentreOption::Unit::Auto;
        return true;
    }
    double scale = 1; // fractions
    centre->unit = CentreOption::Unit::Fraction;
    // The suffix is cut off before the numbers are read: "1200,800px" becomes "1200,800", since
    // ParseNumber would refuse the letters after Y.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0) {
        text.resize(text.size() - 2);
        centre->unit = CentreOption::Unit::Pixels;
        scale = kMaxImageSide; // checked again against each picture's area
    }
    // Dividing by `scale` lets one range test serve both units: a pixel value of kMaxImageSide
    // counts as 1, and a fraction is tested as it is. A second comma stays in the Y part and is
    // refused there.
    const size_t comma = text.find(',');
    return comma != std::string::npos && ParseNumber(text.substr(0, comma), &centre->x) &&
           ParseNumber(text.substr(comma + 1), &centre->y) &&
           CentreInRange(centre->x / scale, centre->y / scale);
}

bool ParseLens(const std::string& text, Options& options, std::string& expected)
{
    expected = LensExpected();
    int16_t type = 0;
    if (!LensByName(text, &type))
        return false;
    options.lensType = type;
    return true;
}

bool ParseCentre(const std::string& text, Options& options, std::string& expected)
{
    expected = CentreExpected() + ", X,Ypx in pixels, or auto";
    // Parsed into a local because ParseCentreText sets the unit before it knows whether the
    // numbers are good; `options.centre` changes only on success.
    CentreOption centre;
    if (!ParseCentreText(text, &centre))
        return false;
    options.centre = centre;
    return true;
}

bool ParseBrightness(const std::string& text, Options& options, std::string& expected)
{
    expected = BrightnessExpected();
    int percent;
    if (!ParseWhole(text, &percent) || !BrightnessInRange(percent))
        return false;
    options.brightness = percent;
    return true;
}

bool ParseArea(const std::string& text, Options& options, std::string& expected)
{
    expected = AreaExpected();
    int area[4];
    // AreaWellFormed judges the four numbers by themselves; no picture is open yet to compare them
    // with.
    if (!ParseWholeList(text, ',', 4, area) || !AreaWellFormed(area[0], area[1], area[2], area[3]))
        return false;
    options.area = ImageArea{area[0], area[1], area[2], area[3]};
    return true;
}

bool ParseFormat(const std::string& text, Options& options, std::string& expected)
{
    expected = FormatKeysText();
    ImageFormat format;
    if (!ParseFormatName(text, &format))
        return false;
    options.format = format;
    return true;
}

bool ParseQuality(const std::string& text, Options& options, std::string& expected)
{
    expected = "a whole number from 1 to 100";
    return ParseWhole(text, &options.quality) && options.quality >= 1 && options.quality <= 100;
}

bool TakeFolder(const std::string& text, std::string* folder, std::string& expected)
{
    expected = "a folder";
    *folder = text;
    return !text.empty();
}

bool TakeFile(const std::string& text, std::string* file, std::string& expected)
{
    expected = "a file";
    *file = text;
    return !text.empty();
}

bool ParseOutDir(const std::string& text, Options& options, std::string& expected)
{
    return TakeFolder(text, &options.outDir, expected);
}

bool ParseAction(const std::string& text, Options& options, std::string& expected)
{
    return TakeFile(text, &options.actionFile, expected);
}

bool ParseRecord(const std::string& text, Options& options, std::string& expected)
{
    return TakeFile(text, &options.recordFile, expected);
}

bool ParseModule(const std::string& text, Options& options, std::string& expected)
{
    return TakeFile(text, &options.modulePath, expected);
}

bool ParseCanvas(const std::string& text, Options& options, std::string& expected)
{
    return ParseSize(text, &options.canvasWidth, &options.canvasHeight, expected);
}

bool ParseScene(const std::string& text, Options& options, std::string& expected)
{
    return ParseSize(text, &options.sceneWidth, &options.sceneHeight, expected);
}

OptionRow Value(const char* name, const char* value, ValueParser parse, const char* group,
                const std::string& help)
{
    OptionRow row;
    row.name = name;
    row.value = value;
    row.parse = parse;
    row.group = group;
    row.help = help;
    return row;
}

OptionRow Flag(const char* name, bool Options::*flag, const char* group, const std::string& help)
{
    OptionRow row;
    row.name = name;
    row.flag = flag;
    row.group = group;
    row.help = help;
    return row;
}

OptionRow WithAlias(OptionRow row, const char* alias)
{
    row.alias = alias;
    return row;
}

// Gives the row a heading of its own, so that two options can share one: "--info, --about" heads
// the row of --info, while --about is Unlisted.
OptionRow WithHead(OptionRow row, const char* head)
{
    row.head = head;
    return row;
}

// Does not disable the option: FindOption takes no notice of `listed`, so --about and --version
// are still found.
OptionRow Unlisted(OptionRow row)
{
    row.listed = false;
    return row;
}

// Sets no name, parser or flag: the row is text for the listing, and FindOption passes over it by
// way of IsOption.
OptionRow Note(const char* head, const char* group, const char* help)
{
    OptionRow row;
    row.head = head;
    row.group = group;
    row.help = help;
    return row;
}

std::string LensNames()
{
    std::string names;
    for (const LensRow& lens : kLenses)
        names += (names.empty() ? "" : "|") + std::string(lens.name);
    return names;
}

std::string LensHelp()
{
    // The default's name is looked up by position, so kLenses has to keep its rows in the order of
    // their type numbers.
    return std::string(kLensRow.help) + ", or its number " + LeastText(kLensRow) + " to " +
           MostText(kLensRow) + " (default " + kLenses[kDefaultLensType].name + ")";
}

std::string CentreHelp()
{
    const std::string centre = NumberText(kCentreRow.byDefault);
    return std::string(kCentreRow.help) + " as fractions of the area (default " + centre + "," +
           centre + ");\nX,Ypx in pixels of the picture; auto: on its brightest light";
}

std::string BrightnessHelp()
{
    return std::string(kBrightnessRow.help) + ", " + LeastText(kBrightnessRow) + " to " +
           MostText(kBrightnessRow) + " (default " + NumberText(kBrightnessRow.byDefault) + ")";
}

std::vector<OptionRow> FlareRows()
{
    const std::string lens = LensNames();
    return {
        Value("--lens", lens.c_str(), ParseLens, "flare", LensHelp()),
        WithAlias(Value("--center", "X,Y", ParseCentre, "flare", CentreHelp()), "--centre"),
        Value("--brightness", "P", ParseBrightness, "flare", BrightnessHelp()),
        Value("--area", "X,Y,W,H", ParseArea, "flare", "filter only this rectangle, in pixels"),
        Value("--action", "FILE", ParseAction, "flare",
              "play back a recorded action (JSON); - reads standard input"),
        Value("--record", "FILE", ParseRecord, "flare",
              "write the parameters of this run as an action; - to stdout"),
        Value("--canvas", "WxH", ParseCanvas, "flare",
              "render onto a black image, to screen-blend as a layer"),
        Value("--scene", "WxH", ParseScene, "flare", "render onto the built-in demo scene"),
    };
}

std::vector<OptionRow> FileRows()
{
    return {
        Value("--out-dir", "DIR", ParseOutDir, "files",
              "write each FILE into DIR under its own name"),
        Value("--format", "F", ParseFormat, "files",
              FormatKeysText() + " (default: by name, else the input's)"),
        Value("--quality", "Q", ParseQuality, "files",
              "JPEG, WebP quality 1 to 100 (default 92; 100: lossless WebP)"),
        Flag("--convert", &Options::convert, "files",
             "take greyscale, indexed, 16-bit and CMYK input as 8-bit\n"
             "RGB; drop alpha when writing JPEG"),
        Flag("--in-place", &Options::inPlace, "files",
             "let an output replace its own input (once it is done)"),
        Note("-", "files", "as INPUT or OUTPUT: standard input or output"),
    };
}

std::vector<OptionRow> ProgramRows()
{
    return {
        WithAlias(Flag("--quiet", &Options::quiet, "program", "no progress line"), "-q"),
        Flag("--timings", &Options::timings, "program",
             "print how long reading, filtering and writing took"),
        Value("--module", "PATH", ParseModule, "program", "the filter module to load"),
        Flag("--dialog", &Options::dialog, "program", "show the settings dialog (Windows build)"),
        WithHead(Flag("--info", &Options::info, "program", "describe the module (Windows build)"),
                 "--info, --about"),
        Unlisted(Flag("--about", &Options::about, "program", "")),
        WithHead(WithAlias(Flag("--help", &Options::help, "program", ""), "-h"),
                 "--help, --version"),
        Unlisted(Flag("--version", &Options::version, "program", "")),
    };
}

} // namespace

const std::vector<OptionRow>& OptionRows()
{
    // Built at the first call and then kept unchanged to the end of the program, so the pointers
    // FindOption hands out stay valid.
    static const std::vector<OptionRow> rows = [] {
        std::vector<OptionRow> all;
        // The order here is the order of the groups in the table. Each part() returns a fresh
        // vector that lives until its inner loop ends, so its rows can be moved out.
        for (auto part : {FlareRows, FileRows, ProgramRows})
            for (OptionRow& row : part())
                all.push_back(std::move(row));
        return all;
    }();
    return rows;
}

const OptionRow* FindOption(const std::string& spelling)
{
    // The alias is compared only where there is one; otherwise an empty spelling would match an
    // option without an alias. A null result means that no row has this spelling.
    for (const OptionRow& row : OptionRows())
        if (row.IsOption() &&
            (spelling == row.name || (!row.alias.empty() && spelling == row.alias)))
            return &row;
    return nullptr;
}
