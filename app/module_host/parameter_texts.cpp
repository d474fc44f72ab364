// Words built from the parameter table; the numbers are written as the table holds them.
#include "app/module_host/parameter_texts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Builds the phrases that hosts show in messages and help. Limits and lens names are read from the
// parameter table on each call, so a changed row changes the wording with it. Numbers pass through
// NumberText and lists through ListText; BrightnessExpected, CentreExpected and LensExpected join
// them into the expected part that Refusal takes.
std::string Nick(const LensRow& lens)
{
    std::string nick = lens.nick;
    std::replace(nick.begin(), nick.end(), '-', ' ');
    return nick;
}

} // namespace

std::string NumberText(double value)
{
    char text[64];
    // to_chars writes no terminator, so the end pointer it returns bounds the string; it also
    // ignores the locale, so the decimal mark stays a point.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string ListText(const std::vector<std::string>& items, const char* last)
{
    std::string text;
    // The first item gets no separator even when it is also the last, so one item stands alone and
    // an empty list gives an empty text.
    for (size_t index = 0; index < items.size(); ++index)
        text += (index == 0 ? "" : index + 1 == items.size() ? last : ", ") + items[index];
    return text;
}

std::string Capitalised(const std::string& text)
{
    std::string result = text;
    // toupper is undefined for negative values, so a char above 127 has to be cast first.
    if (!result.empty())
        result[0] = char(std::toupper(uint8_t(result[0])));
    return result;
}

std::string PlainLabel(const char* label)
{
    std::string plain = label;
    plain.erase(std::remove(plain.begin(), plain.end(), '_'), plain.end());
    return plain;
}

std::string LeastText(const ParameterRow& row)
{
    return NumberText(row.least);
}

std::string MostText(const ParameterRow& row)
{
    return NumberText(row.most);
}

std::string BrightnessExpected()
{
    return "a whole number from " + LeastText(kBrightnessRow) + " to " + MostText(kBrightnessRow);
}

std::string CentreExpected()
{
    return "X,Y as fractions from " + LeastText(kCentreRow) + " to " + MostText(kCentreRow);
}

std::string LensExpected()
{
    std::vector<std::string> names, numbers;
    for (const LensRow& lens : kLenses) {
        names.push_back(lens.name);
        numbers.push_back(std::to_string(lens.type));
    }
    return ListText(names) + " (or " + ListText(numbers, ", ") + ")";
}

std::string AreaExpected()
{
    return "X,Y,W,H in pixels (X, Y from 0; W, H from 1)";
}

std::string Refusal(const std::string& option, const std::string& expected, const std::string& text)
{
    return option + " must be " + expected + ", not \"" + text + "\"";
}

std::string LensNumbersText()
{
    std::vector<std::string> items;
    for (const LensRow& lens : kLenses)
        items.push_back(std::to_string(lens.type) + " (" + Nick(lens) + ")");
    return ListText(items);
}

std::string FilterDescription()
{
    std::vector<std::string> labels;
    for (const LensRow& lens : kLenses)
        labels.push_back(PlainLabel(lens.label));
    // The count in words is fixed text; only the labels follow kLenses.
    return "Paints a synthetic lens flare (hot spot, glows, ring, streaks and a chain of "
           "reflections) as one of four lenses: " +
           ListText(labels, ", ");
}
