// The command line's table against what is written about it: the manual page names every
// option of the table and no other, each with a value where the table takes one, the lens
// names, ranges and defaults of the parameter table; every row parses as its kind says.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/option_table.h"
#include "app/module_host/parameter_texts.h"
#include "run_program.h"

namespace {

std::string Unescaped(std::string text)
{
    for (size_t at; (at = text.find("\\-")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// The OPTIONS section of the manual page, its "\-" written as "-".
std::string ManualOptions()
{
    const std::string page = ReadFile(ManualPagePath());
    const size_t start = page.find("\n.SH OPTIONS"), end = page.find("\n.SH ", start + 1);
    return start == std::string::npos ? "" : Unescaped(page.substr(start, end - start));
}

// Each entry's head (the line after .TP): its spellings, each with the value it shows.
std::map<std::string, std::set<std::string>> ManualEntries(const std::string& options)
{
    std::map<std::string, std::set<std::string>> entries;
    std::istringstream lines(options);
    std::string line;
    bool head = false;
    while (std::getline(lines, line)) {
        if (head) {
            // ".BI --lens " zoom|…"", ".B --center auto", ".BR -q ", " --quiet", ".B --timings"
            std::istringstream words(line.substr(line.find(' ') + 1));
            std::vector<std::string> spellings;
            std::string word, value;
            while (words >> word) {
                if (word.front() == '"')
                    word = word.substr(1);
                if (!word.empty() && word.back() == '"')
                    word.pop_back();
                if (word.rfind("-", 0) == 0)
                    spellings.push_back(word);
                else if (word != ",")
                    value = word;
            }
            for (const std::string& spelling : spellings)
                entries[spelling].insert(value);
        }
        head = line == ".TP";
    }
    return entries;
}

TEST(OptionTable, TheManualPageNamesEveryOptionAndNoOther)
{
    const std::string options = ManualOptions();
    ASSERT_FALSE(options.empty()) << "no OPTIONS section in the manual page";
    const auto entries = ManualEntries(options);
    for (const auto& [spelling, values] : entries)
        EXPECT_NE(FindOption(spelling), nullptr) << spelling << " is in the manual page only";
    for (const OptionRow& row : OptionRows()) {
        if (!row.IsOption())
            continue;
        for (const std::string& spelling : {row.name, row.alias}) {
            if (!spelling.empty()) {
                EXPECT_NE(options.find(spelling), std::string::npos)
                    << spelling << " is not in the manual page";
            }
        }
        const auto entry = entries.find(row.name);
        ASSERT_NE(entry, entries.end()) << row.name << " has no entry of its own";
        const bool shownBare = entry->second.count("") > 0;
        EXPECT_EQ(shownBare, row.flag != nullptr) << row.name << ": a flag is shown bare";
    }
    // The lens names, as the parameter table lists them.
    EXPECT_EQ(entries.at("--lens"), std::set<std::string>{FindOption("--lens")->value});
}

// The manual page's prose on the flare's options, against the parameter table.
TEST(OptionTable, TheManualPageStatesTheParameterTablesRangesDefaultsAndLenses)
{
    const std::string options = ManualOptions();
    const std::string centre = NumberText(kCentreRow.byDefault);
    const std::string phrases[] = {
        "or its number in that order, " + LeastText(kLensRow) + " to " + MostText(kLensRow),
        "from " + LeastText(kCentreRow) + " to " + MostText(kCentreRow) + ";",
        "the default is " + centre + "," + centre,
        "a whole number from " + LeastText(kBrightnessRow) + " to " + MostText(kBrightnessRow) +
            "; the default is " + NumberText(kBrightnessRow.byDefault),
        PlainLabel(kLenses[int(kLensRow.byDefault)].label) + " (the default)",
    };
    for (const std::string& phrase : phrases)
        EXPECT_NE(options.find(phrase), std::string::npos) << phrase;
    for (const LensRow& lens : kLenses)
        EXPECT_NE(options.find(PlainLabel(lens.label)), std::string::npos) << lens.label;
}

TEST(OptionTable, EveryRowParsesAsItsKindSays)
{
    for (const OptionRow& row : OptionRows()) {
        if (!row.IsOption())
            continue;
        const std::string attached = row.name + "=1";
        std::vector<std::string> args = {"lensflare", row.flag != nullptr ? attached : row.name};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        Options options;
        std::string error;
        EXPECT_FALSE(ParseOptions(int(argv.size()), argv.data(), options, error)) << row.name;
        EXPECT_EQ(error, "option " + row.name +
                             (row.flag != nullptr ? " takes no value" : " needs a value"));
    }
}

} // namespace
