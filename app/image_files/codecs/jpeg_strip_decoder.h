// Decoding a JPEG on every core where its restart markers cut it into strips of whole MCU
// rows, as many cameras and this program's own writer make them: each strip is handed to
// libjpeg as a file of its own (the headers with the strip's height, then its intervals,
// renumbered from RST0), so its pixels are those of one pass over the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/image_files/codecs/jpeg_common.h"
#include "app/image_files/image_io.h"

enum class StripDecoding { Done, NotSplit, Cancelled };

// The bytes of a JPEG by their offset in it: held whole, or read from a regular file as the
// strips need them.
struct JpegBytes {
    const std::vector<uint8_t>* head = nullptr; // from the start, through the headers
    bool whole = false;                         // head is the whole file
    int descriptor = -1;                        // else, the file's
    uint64_t start = 0, size = 0;               // of the JPEG in it

    uint64_t Size() const
    {
        return whole ? head->size() : size;
    }
    // Copies [at, at + count) to `into`; false when they are not all there.
    bool Read(uint64_t at, size_t count, uint8_t* into) const;
};

// Whether the file's headers (jpeg_read_header, RGB output chosen) allow strips at all: its
// restart markers and size are worth reading the whole file for.
bool MayDecodeJpegStrips(const jpeg_decompress_struct& header);
// `header` has read the file's headers (jpeg_read_header) and chosen RGB output. The image is
// reserved and its rows grown here. NotSplit: the file has no restart markers that make strips,
// is too small to gain, or a strip failed; the caller then decodes it in one pass, which tells
// what is wrong with it.
StripDecoding DecodeJpegStrips(const JpegBytes& file, const jpeg_decompress_struct& header,
                               const ReadOptions& options, Image& image);
