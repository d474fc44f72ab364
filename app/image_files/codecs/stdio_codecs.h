// The codecs of the Linux build, libpng, libjpeg, libtiff and libwebp, each reading from and
// writing to a stdio stream so that files and standard input and output go the same way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/image_files/image_io.h"

constexpr int kPollMilliseconds = 20; // how long a read or write waits before it looks again

// A stream whose first bytes were already read to recognise the format; Read serves them
// again before the rest. It reads the file descriptor itself and waits for a pipe or FIFO in
// short polls, so that a cancel is seen while nothing arrives on whichever thread reads.
class InputStream {
public:
    InputStream(int descriptor, const ReadOptions& options);
    size_t Read(void* data, size_t size);
    // The first `size` bytes of the stream (fewer at its end), which Read then returns first;
    // only before the first Read.
    size_t Peek(uint8_t* data, size_t size);
    // The rest of the stream after what `bytes` holds, for formats that are read from memory;
    // false with a message when it is larger than an image may be or the read fails.
    bool ReadAll(std::vector<uint8_t>& bytes, const char* format, std::string& error);
    bool Cancelled() const;
    // The size of a regular file, 0 for a pipe or a device.
    uint64_t FileSize() const;
    // For a regular file, before the first Read: its descriptor and the offset in it where the
    // stream begins, for a format read by offset; false for a pipe or a device.
    bool RegularFile(int* descriptor, uint64_t* start) const;
    int Failure() const // errno of a failed read, 0 when none failed
    {
        return failure_;
    }

private:
    bool Fill(); // more bytes into the buffer; false at the end, on failure or when cancelled

    int descriptor_;
    const ReadOptions& options_;
    uint8_t buffer_[1 << 16] = {};
    size_t begin_ = 0, end_ = 0;
    int failure_ = 0;
};

// Up to `count` bytes of a regular file from `offset` on: fewer at its end, or on a failure,
// whose errno goes to `failure`. [any thread]
uint64_t ReadFileAt(int descriptor, uint64_t offset, uint8_t* to, uint64_t count, int& failure);

bool DecodePng(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
               std::string& error);
bool DecodeJpeg(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error);
bool DecodeTiff(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error);
bool DecodeWebP(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error);
bool EncodePng(FILE* out, const Image& image, const WriteOptions& options, std::string& error);
bool EncodeJpeg(FILE* out, const Image& image, const WriteOptions& options, std::string& error);
bool EncodeTiff(FILE* out, const Image& image, const WriteOptions& options, std::string& error);
bool EncodeWebP(FILE* out, const Image& image, const WriteOptions& options, std::string& error);

// Writes the bytes whole; false with a message when the stream takes them not.
bool WriteBytes(FILE* out, const void* bytes, size_t size, std::string& error);
bool WriteBytes(FILE* out, const std::vector<uint8_t>& bytes, std::string& error);
