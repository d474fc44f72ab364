// Descriptor entries for brightness, centre and lens, keyed as the module reads them, and the
// check of recorded entries against the parameter table.
#include "app/module_host/flare_descriptor.h"

#include "app/module_host/parameter_texts.h"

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
    return "";
}
