// Options become descriptor entries, replacing recorded ones with the same key in place.
#include "app/cli/option_descriptor.h"

#include "abi/flare_parameters.h"

std::shared_ptr<Descriptor> DescriptorFromOptions(const Options& options, const Action& action)
{
    auto descriptor = std::make_shared<Descriptor>(*action.descriptor);
    if (options.brightness) {
        DescriptorEntry entry;
        entry.key = kKeyBrightness;
        entry.integer = *options.brightness;
        descriptor->Set(entry);
    }
    // Centres in pixels and found centres depend on the picture: each run sets its own.
    if (options.centre && options.centre->unit == CentreOption::Unit::Fraction)
        descriptor->Set(PointEntry(kKeyCentre, options.centre->x, options.centre->y));
    if (options.lensType) {
        DescriptorEntry entry;
        entry.key = kKeyLens;
        entry.kind = DescriptorEntry::Kind::Enumerated;
        entry.enumType = kLensEnumType;
        entry.enumValue = LensCodeOfType(*options.lensType);
        descriptor->Set(entry);
    }
    return descriptor;
}

std::shared_ptr<Descriptor> WithCentre(const std::shared_ptr<Descriptor>& descriptor, double x,
                                       double y)
{
    auto copy = std::make_shared<Descriptor>(*descriptor);
    copy->Set(PointEntry(kKeyCentre, x, y));
    return copy;
}
