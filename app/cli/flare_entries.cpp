// Recorded entries checked against the parameter table, refused as the options would be.
#include "app/cli/flare_entries.h"

#include "abi/flare_parameters.h"
#include "app/module_host/parameter_texts.h"

namespace {

// Checks one recorded entry by its key: first that it has the kind the parameter needs, then that
// its value is in range. A refusal is built by EntryRefusal from the parameter's row, the expected
// text and the offending value, so the message names both the entry's key and the matching option.
// An empty string means no objection.
std::string EntryRefusal(const DescriptorEntry& entry, const ParameterRow& row,
                         const std::string& expected, const std::string& text)
{
    return "entry \"" + FourCCText(entry.key) +
           "\": " + Refusal("--" + std::string(row.name), expected, text);
}

} // namespace

bool IsFlareKey(uint32_t key)
{
    return key == kKeyBrightness || key == kKeyCentre || key == kKeyLens;
}

std::string FlareEntryRefusal(const DescriptorEntry& entry)
{
    double x = 0, y = 0;
    if (entry.key == kKeyBrightness) {
        if (entry.kind != DescriptorEntry::Kind::Integer)
            return EntryRefusal(entry, kBrightnessRow, BrightnessExpected(), "not an integer");
        if (!BrightnessInRange(entry.integer))
            return EntryRefusal(entry, kBrightnessRow, BrightnessExpected(),
                                std::to_string(entry.integer));
    } else if (entry.key == kKeyCentre) {
        if (!PointOf(entry, &x, &y))
            return EntryRefusal(entry, kCentreRow, CentreExpected(), "not a point");
        if (!CentreInRange(x, y))
            return EntryRefusal(entry, kCentreRow, CentreExpected(),
                                NumberText(x) + "," + NumberText(y));
    } else if (entry.key == kKeyLens) {
        if (entry.kind != DescriptorEntry::Kind::Enumerated || entry.enumType != kLensEnumType)
            return EntryRefusal(entry, kLensRow, LensExpected(), "not a lens enumeration");
        if (!LensCodeKnown(entry.enumValue))
            return EntryRefusal(entry, kLensRow, LensExpected(), FourCCText(entry.enumValue));
    }
    // Reached by an accepted value and also by a key that is not the flare's, so an empty result
    // does not say that the entry was one of the three; IsFlareKey does.
    return "";
}
