// Descriptor entries for brightness, centre and lens, keyed as the module reads them, and the
// ranges of the parameter table turned into the messages both ways in share.
#include "app/module_host/flare_descriptor.h"

#include <charconv>

void SetFlareBrightness(Descriptor& descriptor, int32_t percent)
{
    DescriptorEntry entry;
    entry.key = kKeyBrightness;
    entry.integer = percent;
    descriptor.Set(entry);
}

void SetFlareCentre(Descriptor& descriptor, double x, double y)
{
    descriptor.Set(PointEntry(kKeyCentre, x, y));
}

void SetFlareLens(Descriptor& descriptor, int16_t lensType)
{
    DescriptorEntry entry;
    entry.key = kKeyLens;
    entry.kind = DescriptorEntry::Kind::Enumerated;
    entry.enumType = kLensEnumType;
    entry.enumValue = LensCodeOfType(lensType);
    descriptor.Set(entry);
}

namespace {

// A number as a person wrote it: the shortest text that reads back to it.
std::string NumberText(double value)
{
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string EntryRefusal(const DescriptorEntry& entry, const std::string& option,
                         const std::string& expected, const std::string& text)
{
    return "entry \"" + FourCCText(entry.key) + "\": " + Refusal(option, expected, text);
}

} // namespace

std::string BrightnessExpected()
{
    return "a whole number from " + std::to_string(kLeastBrightness) + " to " +
           std::to_string(kMostBrightness);
}

std::string CentreExpected()
{
    const std::string limit = NumberText(kCentreLimit);
    return "X,Y as fractions from -" + limit + " to " + limit;
}

std::string LensExpected()
{
    std::string names, numbers;
    for (int16_t type = 0; type < kLensTypeCount; ++type) {
        const bool last = type == kLensTypeCount - 1;
        names += (type == 0 ? "" : last ? " or " : ", ") + std::string(kLensNames[type]);
        numbers += (type == 0 ? "" : ", ") + std::to_string(type);
    }
    return names + " (or " + numbers + ")";
}

std::string Refusal(const std::string& option, const std::string& expected, const std::string& text)
{
    return option + " must be " + expected + ", not \"" + text + "\"";
}

bool IsFlareKey(uint32_t key)
{
    return key == kKeyBrightness || key == kKeyCentre || key == kKeyLens;
}

std::string FlareEntryRefusal(const DescriptorEntry& entry)
{
    double x = 0, y = 0;
    if (entry.key == kKeyBrightness) {
        if (entry.kind != DescriptorEntry::Kind::Integer)
            return EntryRefusal(entry, "--brightness", BrightnessExpected(), "not an integer");
        if (!BrightnessInRange(entry.integer))
            return EntryRefusal(entry, "--brightness", BrightnessExpected(),
                                std::to_string(entry.integer));
    } else if (entry.key == kKeyCentre) {
        if (!PointOf(entry, &x, &y))
            return EntryRefusal(entry, "--center", CentreExpected(), "not a point");
        if (!CentreInRange(x, y))
            return EntryRefusal(entry, "--center", CentreExpected(),
                                NumberText(x) + "," + NumberText(y));
    } else if (entry.key == kKeyLens) {
        if (entry.kind != DescriptorEntry::Kind::Enumerated || entry.enumType != kLensEnumType)
            return EntryRefusal(entry, "--lens", LensExpected(), "not a lens enumeration");
        if (!LensCodeKnown(entry.enumValue))
            return EntryRefusal(entry, "--lens", LensExpected(), FourCCText(entry.enumValue));
    }
    return "";
}
