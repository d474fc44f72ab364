// Options become descriptor entries, replacing recorded ones with the same key in place.
#include "app/cli/option_descriptor.h"

std::shared_ptr<Descriptor> DescriptorFromOptions(const Options& options, const Action& action)
{
    auto descriptor = std::make_shared<Descriptor>(*action.descriptor);
    if (options.brightness) {
        DescriptorEntry entry;
        entry.key = FourCC("Brgh");
        entry.integer = *options.brightness;
        descriptor->Set(entry);
    }
    if (options.centreX)
        descriptor->Set(PointEntry(FourCC("FlrC"), *options.centreX, *options.centreY));
    if (options.lens) {
        const std::string& lens = *options.lens;
        DescriptorEntry entry;
        entry.key = FourCC("Lns ");
        entry.kind = DescriptorEntry::Kind::Enumerated;
        entry.enumType = FourCC("Lns ");
        entry.enumValue = lens == "zoom"    ? FourCC("Zm  ")
                          : lens == "movie" ? FourCC("PnVs")
                          : lens == "35mm"  ? FourCC("Nkn ")
                                            : FourCC("Nkn1");
        descriptor->Set(entry);
    }
    return descriptor;
}
