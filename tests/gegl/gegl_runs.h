// The GEGL operation for tests: installed by the project's install step into a scratch
// folder, and the gegl command run with that folder first on GEGL_PATH.
#pragma once

#include <string>

struct GeglRun {
    int exitCode = -1;
    std::string errorOutput;
};

// Installs the built operation into the folder (as the first of GEGL_PATH); false with the
// script's output.
bool InstallOperation(const std::string& folder, std::string& output);
// Installs it where GEGL looks without GEGL_PATH: in the data folder of a user whose home is
// `home`.
bool InstallOperationForUser(const std::string& home, std::string& output);
// Runs `gegl ARGUMENTS` (quoted as the shell needs) with GEGL_PATH the folder and GEGL's own
// plug-ins after it.
GeglRun RunGegl(const std::string& folder, const std::string& arguments);
