// The parameter table in words: what each parameter must be, as the hosts' messages and help
// texts say it, so that no host writes a range or a lens list of its own.
#pragma once

#include <string>
#include <vector>

#include "abi/flare_parameter_table.h"

// A number as a person wrote it: the shortest text that reads back to it.
std::string NumberText(double value);
// "a, b, c or d".
std::string ListText(const std::vector<std::string>& items, const char* last = " or ");
// The help line with its first letter in upper case.
std::string Capitalised(const std::string& text);
// The label without its mnemonic mark.
std::string PlainLabel(const char* label);
// The row's limits as whole numbers: "10" and "300".
std::string LeastText(const ParameterRow& row);
std::string MostText(const ParameterRow& row);

// What each parameter must be, as the command line and action files say it.
std::string BrightnessExpected(); // a whole number from 10 to 300
std::string CentreExpected();     // X,Y as fractions from -10 to 10
std::string LensExpected();       // zoom, movie, 35mm or 105mm (or 0, 1, 2, 3)
std::string AreaExpected();       // X,Y,W,H in pixels (X, Y from 0; W, H from 1)
// "OPTION must be EXPECTED, not "TEXT"".
std::string Refusal(const std::string& option, const std::string& expected,
                    const std::string& text);

// The lens types with their nicks, as procedures list them: "0 (zoom), 1 (movie prime), …",
// the nick's dashes as spaces (plain numbers: Script-Fu binds no names for them).
std::string LensNumbersText();

// The filter as hosts list it: "Lens Flare (four lenses)", apart from other lens flares, and
// what it paints, naming the lenses by their labels (one sentence, without a full stop).
constexpr const char* kFilterTitle = "Lens Flare (four lenses)";
std::string FilterDescription();
