// Commands that ask about the module rather than filter an image: --info and --about.
#pragma once

#include <string>

// Prints what the host registered from the module's resources; returns the exit code.
int RunInfoCommand(const std::string& modulePath);
// Runs the about selector; returns the exit code.
int RunAboutCommand(const std::string& modulePath);
