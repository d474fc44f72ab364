// Parsing the command line through its table of options, the positional arguments checked
// against the options that shape the run, and the help written from the table.
#include "app/cli/options.h"

#include <algorithm>
#include <optional>

#include "app/cli/option_table.h"
#include "app/module_host/parameter_texts.h"

namespace {

// Standard input and output carry one thing each.
bool CheckStandardStreams(const Options& options, std::string& error)
{
    // True for INPUT - and for --canvas or --scene with - as the OUTPUT. The number of names is
    // not checked yet, so empty() has to come before back().
    const bool imageOut =
        options.outDir.empty() && !options.files.empty() && options.files.back() == "-";
    // Exactly two names are needed here: with one, "-" could only be the output. In "- flare.png"
    // the image comes from standard input, while in "--canvas 8x8 -" nothing is read.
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
    // This runs before the names are counted, so it has to cope with any number of them, and its
    // refusal is told ahead of a wrong count.
    if (!CheckStandardStreams(options, error))
        return false;
    const size_t count = options.files.size();
    for (const std::string& file : options.files)
        if (file.empty()) {
            error = "a file name is empty";
            return false;
        }
    // A width of 0 means the option was not given, so the widths alone tell which form of the
    // command line this is.
    const bool generated = options.canvasWidth > 0 || options.sceneWidth > 0;
    if (options.canvasWidth > 0 && options.sceneWidth > 0) {
        error = "--canvas and --scene both give the image; choose one";
        return false;
    }
    // With --out-dir one name or more will do, and each is an input; this branch returns before
    // the exact counts below, which belong to the single image forms.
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

// The first column of the help is 18 wide; a longer head is followed by two spaces.
void AddHelpLines(const OptionRow& row, std::string& text)
{
    // A row's own head wins, then a flag's bare name, then name and value. The alias is not added
    // here, so it shows in the help only where a head spells it out.
    std::string head = !row.head.empty()   ? row.head
                       : row.value.empty() ? row.name
                                           : row.name + " " + row.value;
    if (row.help.empty()) {
        text += "  " + head + "\n";
        return;
    }
    // The new size is at least two more than the old, so this pads and never cuts: a head of 6 or
    // 16 characters becomes 18 wide, one of 20 becomes 22 and pushes its first help line to the
    // right.
    head.resize(std::max<size_t>(head.size() + 2, 18), ' ');
    size_t start = 0;
    for (size_t end; (end = row.help.find('\n', start)) != std::string::npos; start = end + 1) {
        text += "  " + head + row.help.substr(start, end - start) + "\n";
        // Only the first line carries the head; later ones start under the 18 wide column even
        // when the head was longer.
        head.assign(18, ' ');
    }
    // The text after the last '\n', or the whole help when it has none, since the loop writes only
    // lines that a '\n' ends.
    text += "  " + head + row.help.substr(start) + "\n";
}

std::string MakeUsageText()
{
    std::string text = "usage: lensflare [options] INPUT OUTPUT\n"
                       "       lensflare [options] --out-dir DIR FILE...\n"
                       "       lensflare [options] --canvas WxH OUTPUT\n"
                       "Paints a lens flare onto RGB or RGBA PNG, JPEG, TIFF and WebP images.\n"
                       "\n";
    std::string group;
    for (const OptionRow& row : OptionRows()) {
        // A heading is written whenever the group changes from the row before, so the rows of a
        // group must stand together in the table or its heading appears twice.
        if (row.group != group) {
            group = row.group;
            text += group + ":\n";
        }
        if (row.listed)
            AddHelpLines(row, text);
    }
    return text + "  --option=value is the same as --option value\n"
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

// One option at argv[i], with the value attached to it (--option=value) or following it.
bool TakeOption(const OptionRow& row, const std::string& arg,
                const std::optional<std::string>& attached, int argc, char** argv, int& i,
                Options& options, std::string& error)
{
    // Flags are settled first because the code below calls row.parse without checking it; a row
    // with neither a flag nor a parser must not get here.
    if (row.flag != nullptr) {
        // An empty value counts as attached too, so "--quiet=" is refused like "--quiet=1".
        if (attached) {
            error = "option " + arg + " takes no value";
            return false;
        }
        options.*row.flag = true;
        return true;
    }
    if (!attached && i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
    }
    // `i` is the caller's loop index, so stepping it here keeps the value from being read again as
    // an argument. The next argument is taken whatever it looks like, even with a leading dash.
    const std::string text = attached ? *attached : argv[++i];
    std::string expected;
    if (!row.parse(text, options, expected)) {
        error = Refusal(arg, expected, text);
        return false;
    }
    return true;
}

} // namespace

const char* UsageText()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // for callers.
    static const std::string text = MakeUsageText();
    return text.c_str();
}

// Stops at the first bad argument, leaving in `options` what was already taken. The file names are
// judged only after the loop, so options may stand before, between or after them.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --option=value is the same as --option value ("--=" names no option).
        std::optional<std::string> attached;
        // Splits at the first '=', so "--out-dir=a=b" gives the value "a=b". Arguments with a
        // single dash are not split.
        if (const size_t equals = arg.find('=');
            arg.rfind("--", 0) == 0 && equals != arg.npos && equals > 2) {
            attached = arg.substr(equals + 1);
            arg.erase(equals);
        }
        if (const OptionRow* row = FindOption(arg)) {
            if (!TakeOption(*row, arg, attached, argc, argv, i, options, error))
                return false;
        } else if (arg == "--") {
            // Everything after "--" is a file name, even with a leading dash: "-- -a.jpg b.jpg"
            // gives two files.
            options.files.insert(options.files.end(), argv + i + 1, argv + argc);
            // A lone "-" is too short for this test and falls through to the file names, where it
            // means a standard stream.
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else {
            options.files.push_back(arg);
        }
    }
    // These need no files, so "--help" alone passes; a bad option anywhere on the line has still
    // failed above.
    if (options.help || options.version || options.info || options.about)
        return true;
    return CheckFiles(options, error);
}
