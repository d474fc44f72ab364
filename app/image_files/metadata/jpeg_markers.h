// The metadata markers of JPEG files: EXIF and XMP (APP1), IPTC in its Photoshop wrapping
// (APP13) and comments, read from a file and planned once for a file to be written. The
// colour profile goes through libjpeg's own functions.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/image_files/codecs/jpeg_common.h"
#include "app/image_files/image/image.h"

// Before jpeg_read_header: the markers that ReadJpegMarkers takes are to be saved.
void SaveJpegMarkers(j_decompress_ptr cinfo);
// After jpeg_read_header: the saved markers into the metadata (the profile included).
void ReadJpegMarkers(j_decompress_ptr cinfo, ImageMetadata& metadata);

struct JpegMarkers {
    // Written in order: the APP1 markers (EXIF first, as its standard asks), the profile,
    // then APP13 and the comments.
    std::vector<std::pair<int, std::vector<JOCTET>>> app1, later;
    bool StartsWithExif() const;
};
// A block too large for one marker is left out, and `warn` is told.
JpegMarkers PlanJpegMarkers(const ImageMetadata& metadata,
                            const std::function<void(const std::string&)>& warn);
// After jpeg_start_compress; longjmps through libjpeg's error handling on failure.
void WriteJpegMarkers(j_compress_ptr cinfo, const JpegMarkers& markers,
                      const std::vector<uint8_t>& profile);
