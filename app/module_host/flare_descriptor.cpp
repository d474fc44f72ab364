// Descriptor entries for brightness, centre and lens, keyed as the module reads them.
#include "app/module_host/flare_descriptor.h"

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
