// The command line's options as rows: each its spellings, the form of its value, the parser
// that checks the value into Options, its group and help lines. ParseOptions reads the rows
// to parse, UsageText to write the help; the manual page is held equal to them by a test.
#pragma once

#include <string>
#include <vector>

#include "app/cli/options.h"

// False when the text is not a value the option takes, with what it must be.
using ValueParser = bool (*)(const std::string& text, Options& options, std::string& expected);

struct OptionRow {
    std::string name;  // "--lens"
    std::string alias; // another spelling ("--centre", "-q"), or empty
    std::string value; // the value's form in the help ("X,Y"); empty for a flag
    ValueParser parse = nullptr;
    bool Options::*flag = nullptr;
    std::string group;  // "flare", "files" or "program"
    std::string head;   // the help's first column when it is not the name and the value
    std::string help;   // lines separated by '\n'
    bool listed = true; // false: named in another row's head

    bool IsOption() const
    {
        return parse != nullptr || flag != nullptr;
    }
};

// In the help's order; rows that are not options are notes of the help ("-").
const std::vector<OptionRow>& OptionRows();
// The row of an option by either spelling; null for anything else.
const OptionRow* FindOption(const std::string& spelling);
