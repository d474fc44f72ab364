// PNG metadata through libpng: the chunks that ImageMetadata carries, read from a file and
// embedded in a new one. Each function may longjmp through libpng's error handling.
#pragma once

#include <functional>
#include <png.h>
#include <string>

#include "app/image_files/image/image.h"

// Before png_read_info: the colour and density chunks are to be kept as they are stored.
void KeepPngChunks(png_structp png);
// After png_read_end: EXIF, XMP, the text entries and the kept chunks; a chunk that is
// malformed, or a second colour or density chunk of a kind, is left out with a warning.
void ReadPngMetadata(png_structp png, png_infop info, ImageMetadata& metadata,
                     const std::function<void(const std::string&)>& warn);
// Before png_write_info: everything the metadata carries that PNG can hold.
void EmbedPngMetadata(png_structp png, png_infop info, const ImageMetadata& metadata);
