// Options become descriptor entries, replacing recorded ones with the same key in place.
#include "app/cli/option_descriptor.h"

#include "app/module_host/flare_descriptor.h"

std::shared_ptr<Descriptor> DescriptorFromOptions(const Options& options, const Action& action)
{
    auto descriptor = std::make_shared<Descriptor>(*action.descriptor);
    if (options.brightness)
        SetFlareBrightness(*descriptor, *options.brightness);
    // Centres in pixels and found centres depend on the picture: each run sets its own.
    if (options.centre && options.centre->unit == CentreOption::Unit::Fraction)
        SetFlareCentre(*descriptor, options.centre->x, options.centre->y);
    if (options.lensType)
        SetFlareLens(*descriptor, *options.lensType);
    return descriptor;
}

std::shared_ptr<Descriptor> WithCentre(const std::shared_ptr<Descriptor>& descriptor, double x,
                                       double y)
{
    auto copy = std::make_shared<Descriptor>(*descriptor);
    SetFlareCentre(*copy, x, y);
    return copy;
}
