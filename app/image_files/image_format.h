// Image file formats, one row each: how a file is recognised from its first bytes, the endings
// of its names, its reader and writer, and what its files keep when written. A new format is a
// codec in codecs/ and a row in image_format.cpp; names, messages and recognition follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/image_files/image_io.h"

class InputStream; // codecs/stdio_codecs.h

// The Linux build's codecs, on stdio streams. The Windows build reads and writes through the
// Windows Imaging Component (app/win) and has no codec in any row.
using FormatReader = bool (*)(InputStream& in, const ReadOptions& options, Image& image,
                              ImageFileInfo& info, std::string& error);
using FormatWriter = bool (*)(FILE* out, const Image& image, const WriteOptions& options,
                              std::string& error);

// Bytes a file of the format begins with; kAnyByte stands for any byte (a size field, say).
constexpr int16_t kAnyByte = -1;
struct FileSignature {
    size_t size; // 0: an unused slot
    int16_t bytes[12];
};

struct FileFormat {
    ImageFormat format;
    const char* name;       // in messages: "JPEG"
    const char* key;        // --format's name for it: "jpeg"
    const char* endings[3]; // of file names (any case), which --format takes too; the first
                            // for names made for its files
    FileSignature signatures[4];
    FormatReader read; // null where this build has no codec for it
    FormatWriter write;
    bool alpha;            // stores an alpha channel
    bool keepsProgressive; // a progressive input is written progressive again
    bool keepsLossless;    // a lossless input is written lossless again
    int32_t maxSide;       // the widest and tallest picture it stores
    SampleDepth deepest;   // the deepest samples it stores; deeper pictures are converted
};

// Every format, in the order messages list them.
struct FormatTable {
    const FileFormat* begin() const;
    const FileFormat* end() const;
};
FormatTable Formats();
const FileFormat& FormatOf(ImageFormat format);

// The longest signature: how many bytes RecogniseFormat wants to see.
size_t SignatureBytes();
// The format whose signature `head` begins with; null for none.
const FileFormat* RecogniseFormat(const uint8_t* head, size_t size);

// By the ending of the path (any case); false for anything else.
bool FormatFromName(const std::string& path, ImageFormat* format);
// The value of --format: the endings, without the dot.
bool ParseFormatName(const std::string& text, ImageFormat* format);
const char* FormatName(ImageFormat format);      // "PNG", "JPEG", "TIFF", "WebP"
std::string FormatExtension(ImageFormat format); // ".png", ".jpg", ".tif", ".webp"
// For messages: "png, jpeg, tiff or webp" (the keys), ".png, .jpg, .tif or .webp".
std::string FormatKeysText();
std::string FormatExtensionsText();

// Whether this build reads and writes the format: the Linux build through the row's codecs,
// the Windows build through the Windows Imaging Component (app/win).
bool BuildReads(ImageFormat format);
bool BuildWrites(ImageFormat format);
// The names of the formats this build reads or writes, for a message: "PNG, JPEG, TIFF or
// WebP" with lastJoin " or ".
std::string ReadableNames(const char* lastJoin);
std::string WritableNames(const char* lastJoin);

// Empty when the image can be written as asked; otherwise why not, in one line.
std::string WriteRefusal(const Image& image, const WriteOptions& options);
