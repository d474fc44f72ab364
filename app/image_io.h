// Reading and writing image files: libpng on Linux, the Windows Imaging Component on
// Windows. Errors come back as one line of text, without the file name.
#pragma once

#include <string>

#include "image.h"

// Reads an 8-bit RGB or RGBA PNG; anything else is refused by name.
bool ReadImage(const std::string& path, Image& image, std::string& error);
// Writes the image as PNG to exactly this path (the caller makes the write atomic).
bool WriteImage(const std::string& path, const Image& image, std::string& error);
