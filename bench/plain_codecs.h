// Each format's own library used plainly, as a simple converter uses it: what the host
// program's reading and writing are measured against.
#pragma once

#include <string>

#include "app/image_files/image/image.h"

enum class PlainFormat { Png, Jpeg, Tiff, WebP };

// "png", "jpeg", "tiff" or "webp"; false for any other name.
bool PlainFormatNamed(const std::string& name, PlainFormat& format);
const char* PlainFormatName(PlainFormat format);
const char* PlainExtension(PlainFormat format);

// libpng at its defaults; libjpeg at quality 92 with optimised tables (4:4:4, as the host
// program writes it); libtiff with LZW and the horizontal predictor in its default strips;
// libwebp at quality 92 on its worker thread (as `cwebp -mt`). False when the write fails.
bool PlainWrite(PlainFormat format, const Image& image, const std::string& path);
// The 8-bit RGB pixels; an empty image when the library refuses the file.
Image PlainRead(PlainFormat format, const std::string& path);
