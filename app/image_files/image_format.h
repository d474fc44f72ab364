// Image file formats by name, and what each of them can store.
#pragma once

#include <string>

#include "app/image_files/image_io.h"

// By the extension of the path (.png, .jpg, .jpeg, .jpe, .tif, .tiff, .webp; any case); false
// for anything else.
bool FormatFromName(const std::string& path, ImageFormat* format);
// The value of --format: the same names without the dot.
bool ParseFormatName(const std::string& text, ImageFormat* format);
const char* FormatName(ImageFormat format);      // "PNG", "JPEG", "TIFF", "WebP"
const char* FormatExtension(ImageFormat format); // ".png", ".jpg", ".tif", ".webp"

// The widest and tallest picture WebP stores.
constexpr int32_t kMaxWebPSide = 16383;

// Empty when the image can be written as asked; otherwise why not, in one line.
std::string WriteRefusal(const Image& image, const WriteOptions& options);

// A profile describes one colour space; after greyscale became RGB a grey profile would lie.
void KeepOnlyRgbProfile(ImageMetadata& metadata);
