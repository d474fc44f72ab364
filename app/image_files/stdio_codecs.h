// The two codecs of the Linux build, libpng and libjpeg, each reading from and writing to a
// stdio stream so that files and standard input and output go the same way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/image_files/image_io.h"

// A stream whose first bytes were already read to recognise the format; Read serves them
// again before the rest. A read cut short by a signal goes on unless the read is cancelled.
class InputStream {
public:
    InputStream(FILE* file, const ReadOptions& options);
    size_t Read(void* data, size_t size);
    // The first `size` bytes of the stream (fewer at its end), which Read then returns first;
    // only before the first Read.
    size_t Peek(uint8_t* data, size_t size);
    bool Cancelled() const;

private:
    FILE* file_;
    const ReadOptions& options_;
    uint8_t head_[32] = {};
    size_t headSize_ = 0, headUsed_ = 0;
};

bool DecodePng(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
               std::string& error);
bool DecodeJpeg(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error);
bool EncodePng(FILE* out, const Image& image, const WriteOptions& options, std::string& error);
bool EncodeJpeg(FILE* out, const Image& image, const WriteOptions& options, std::string& error);

// The refusal for an input that the filter does not take as it is.
std::string NotRgbRefusal(const std::string& kind, bool convertible);
