// Action files: the recorded parameters of a run as JSON,
// {"dialog": false, "descriptor": [{"key": "Brgh", "integer": 150}, …]}.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/module_host/descriptor.h"

struct Action {
    bool dialog = false;
    // The flare's entries, each checked as the command line checks its option.
    std::shared_ptr<Descriptor> descriptor = std::make_shared<Descriptor>();
    // Entries of other keys, with whatever value they hold, as JSON text: kept and written
    // again after the flare's entries.
    std::vector<std::string> passThrough;
};

// Parses the text of an action file; false with a one-line reason when it is malformed or a
// flare parameter holds a value the command line would refuse (with the command line's message).
bool ParseAction(const std::string& text, Action& action, std::string& error);
std::string FormatAction(const Action& action);
