// The parameters of a run as the module reads them: the recorded action, with the options of
// the command line on top of it.
#pragma once

#include <memory>

#include "app/cli/action_file.h"
#include "app/cli/options.h"
#include "app/module_host/descriptor.h"

std::shared_ptr<Descriptor> DescriptorFromOptions(const Options& options, const Action& action);
// The descriptor with the flare centre of one picture in place of its own.
std::shared_ptr<Descriptor> WithCentre(const std::shared_ptr<Descriptor>& descriptor, double x,
                                       double y);
