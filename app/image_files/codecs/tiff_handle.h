// libtiff handles over what a TIFF file is read from or written to: bytes in memory, a
// regular file read by offset, or an output stream; libtiff's messages are kept for the codec
// to word.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tiffio.h>
#include <vector>

struct TiffFile {
    const uint8_t* data = nullptr; // read from these bytes in memory
    int descriptor = -1;           // else read from this regular file by offset, from `start`
    uint64_t start = 0;
    FILE* out = nullptr; // written to this stream; else, with neither above, to `bytes`
    std::vector<uint8_t> bytes;
    uint64_t size = 0, position = 0;
    std::string message;    // libtiff's first error
    std::string skippedTag; // the number of a tag libtiff could not read and went on without
    int failure = 0;        // errno of a failed read or write
};

struct TiffCloser {
    void operator()(TIFF* tiff) const
    {
        TIFFClose(tiff);
    }
};
using OwnedTiff = std::unique_ptr<TIFF, TiffCloser>;

// libtiff allocates no more for one buffer than an image may take, and reports to `file`.
// Bytes in memory are mapped, so that compressed strips are decoded where they are.
OwnedTiff OpenTiff(TiffFile& file, const char* mode);

// Up to `count` bytes of a file read by offset, from `at` on (past its start): fewer at its
// end, or on a failure, whose errno goes to `failure`. [any thread]
uint64_t ReadAt(const TiffFile& file, uint64_t at, uint8_t* to, uint64_t count, int& failure);

// The stream of a written file left at its end: libtiff seeks back to finish the header, and a
// memory stream would end there.
bool EndStream(TiffFile& file);
