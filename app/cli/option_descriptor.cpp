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
    if (options.centreX)
        descriptor->Set(PointEntry(kKeyCentre, *options.centreX, *options.centreY));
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
