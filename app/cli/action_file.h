// Action files: the recorded parameters of a run as JSON,
// {"dialog": false, "descriptor": [{"key": "Brgh", "integer": 150}, …]}.
#pragma once

#include <memory>
#include <string>

#include "app/module_host/descriptor.h"

struct Action {
    bool dialog = false;
    std::shared_ptr<Descriptor> descriptor = std::make_shared<Descriptor>();
};

// Parses the text of an action file; false with a one-line reason when it is malformed.
bool ParseAction(const std::string& text, Action& action, std::string& error);
std::string FormatAction(const Action& action);
