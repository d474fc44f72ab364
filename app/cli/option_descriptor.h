// The parameters of a run as the module reads them: the recorded action, with the options of
// the command line on top of it.
#pragma once

#include <memory>

#include "action_file.h"
#include "descriptor.h"
#include "options.h"

std::shared_ptr<Descriptor> DescriptorFromOptions(const Options& options, const Action& action);
