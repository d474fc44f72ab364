// Metadata blocks read, checked and brought up to date through Exiv2: the EXIF orientation,
// the dimensions and thumbnail that must follow the pixels, IPTC in its Photoshop wrapping,
// and the metadata of TIFF files, which lives among their image tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/image_files/image/image.h"

// How the picture is to be turned to show it upright (1 … 8): EXIF's orientation, else XMP's
// (an editor may record it there alone); 1 when neither gives one or they cannot be read.
int PictureOrientation(const ImageMetadata& metadata);

// For pixels that are now upright, w × h (`turned` a quarter turn from how they were stored),
// and about to be filtered: EXIF and XMP say orientation 1 and these dimensions where they say
// any, and the EXIF thumbnail, which would show the picture without its flare, is gone. The
// resolution is EXIF's when the format stated none, turned with the pixels, and EXIF says it
// where it says any. A block that cannot be read or written is dropped rather than carried
// over stale, but for an XMP packet of a `format` that can keep one as it is (nullptr for
// none), which is kept for that format alone; `note` then says so in one line (else it is
// empty).
void FollowPixels(ImageMetadata& metadata, int32_t width, int32_t height, bool turned,
                  const char* format, std::string& note);

// An EXIF block that holds the resolution alone, for a format that stores it nowhere else
// (WebP); empty when there is none to hold.
std::vector<uint8_t> ExifOfResolution(const Resolution& resolution);

// EXIF and IPTC from a whole TIFF file in memory (its image tags stay with the file).
void ReadTiffMetadata(const uint8_t* file, size_t size, ImageMetadata& metadata);
// Whether the metadata holds EXIF, IPTC or XMP for a TIFF file: what EmbedTiffMetadata adds.
bool HoldsTiffMetadata(const ImageMetadata& metadata);
// What `note` says when a TIFF file is written without them.
extern const char kTiffMetadataLeftOut[];
// A TIFF file in memory, as libtiff wrote it, given the EXIF, IPTC and XMP of the metadata.
// When Exiv2 cannot, the file stays without them and `note` says so (else it is empty).
void EmbedTiffMetadata(std::vector<uint8_t>& file, const ImageMetadata& metadata,
                       std::string& note);

// The IPTC datasets of a Photoshop resource block (a JPEG APP13 marker after its
// "Photoshop 3.0" name); empty when it holds none or they cannot be read.
std::vector<uint8_t> IptcFromPhotoshop(const uint8_t* data, size_t size);
