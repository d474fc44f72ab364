// Image file formats by name, and what each of them can store.
#pragma once

#include <string>

#include "app/image_files/image_io.h"

// By the extension of the path (.png, .jpg, .jpeg, .jpe; any case); false for anything else.
bool FormatFromName(const std::string& path, ImageFormat* format);
// The value of --format: png, jpeg or jpg.
bool ParseFormatName(const std::string& text, ImageFormat* format);
const char* FormatName(ImageFormat format);      // "PNG", "JPEG"
const char* FormatExtension(ImageFormat format); // ".png", ".jpg"

// Empty when the image can be written as asked; otherwise why not, in one line.
std::string WriteRefusal(const Image& image, const WriteOptions& options);

// A profile describes one colour space; after greyscale became RGB a grey profile would lie.
void KeepOnlyRgbProfile(ImageMetadata& metadata);

// The largest EXIF block one JPEG APP1 marker holds (65,535 minus the length word and the
// "Exif\0\0" header).
constexpr size_t kMaxJpegExifBytes = 65527;
