// The stream libpng reads, with the image data taken out for a faster decoder where the
// pixels need no transform: non-interlaced 8- or 16-bit RGB or RGBA without a transparent
// colour. libpng still parses every other chunk, before and after the pixels, as it comes;
// in place of the image data it sees one IDAT holding an empty zlib stream, and DecodePixels
// then reads the real IDAT chunks a piece at a time, inflating them straight into the image
// with the rows unfiltered in place behind on a thread of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/image_files/codecs/stdio_codecs.h"

class PngIdatFeed {
public:
    // convert: 16-bit samples are taken to 8 bits, a transform left to libpng.
    PngIdatFeed(InputStream& in, bool convert) : in_(in), convert_(convert) {}
    // What libpng reads; fewer bytes at the end of the file, on a failed read or a cancel.
    size_t Read(uint8_t* data, size_t size);
    // Whether the image data was taken out, known once libpng has read up to it.
    bool Direct() const
    {
        return direct_;
    }
    // Reads, checks and decodes the image data into image, reserved for its size with
    // PngIdatSpare(image) bytes to spare, rows in the machine's byte order. False with the
    // message libpng would give, or with cancelled set.
    bool DecodePixels(Image& image, const ReadOptions& options, std::string& message,
                      bool& cancelled);

private:
    bool NextChunk(); // reads the next chunk's header and decides how it is served
    bool Take(void* data, size_t size);

    InputStream& in_;
    bool convert_;
    bool fast_ = true; // nothing seen so far that needs libpng's own pixels
    bool direct_ = false;
    bool started_ = false;         // the signature has been served
    uint8_t header_[8] = {};       // the chunk header held for the decoder or for libpng
    std::vector<uint8_t> pending_; // bytes served to libpng before the stream's own
    size_t served_ = 0;
    uint64_t through_ = 0; // bytes of the current chunk passed straight through
};

// The bytes beyond the rows that DecodePixels needs: a filter type byte for each row.
size_t PngIdatSpare(int32_t height);
