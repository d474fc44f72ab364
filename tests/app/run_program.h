// Running the built host program from a test, and files in a scratch folder.
#pragma once

#include <string>

#include "app/image.h"

struct ProgramRun {
    int exitCode = -1;
    std::string errorOutput;
};

// Runs `lensflare` with the given argument string (already quoted as the shell needs).
ProgramRun RunLensflare(const std::string& arguments);

// A fresh folder under the system's temporary folder, removed with the object.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    std::string Path(const std::string& name) const;
    std::string root;
};

Image TestImage(int32_t width, int32_t height, int32_t channels);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
int CountFiles(const std::string& folder);
