// The formats' rows, and the names, messages and checks made from them, shared by both builds.
#include "app/image_files/image_format.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

#include "app/image_files/image/image_limits.h"

#ifndef _WIN32
#include "app/image_files/codecs/stdio_codecs.h"
// Fills a row's `read` and `write` fields from one entry, so that the table below is written once
// for both builds.
#define CODEC(read, write) read, write
#else
// The names vanish in preprocessing, so this build needs no declaration of the codecs.
#define CODEC(read, write) nullptr, nullptr
#endif

namespace {

// clang-format off
const FileFormat kFormats[] = {
    {ImageFormat::Png, "PNG", "png", {"png"},
     {{8, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}}},
     CODEC(DecodePng, EncodePng),
     /*alpha*/ true, /*keepsProgressive*/ false, /*keepsLossless*/ false,
     kMaxImageSide, SampleDepth::U16},
    {ImageFormat::Jpeg, "JPEG", "jpeg", {"jpg", "jpeg", "jpe"},
     {{3, {0xFF, 0xD8, 0xFF}}},
     CODEC(DecodeJpeg, EncodeJpeg),
     /*alpha*/ false, /*keepsProgressive*/ true, /*keepsLossless*/ false,
     kMaxImageSide, SampleDepth::U8},
    // Classic and big TIFF, in either byte order.
    {ImageFormat::Tiff, "TIFF", "tiff", {"tif", "tiff"},
     {{4, {'I', 'I', 42, 0}}, {4, {'I', 'I', 43, 0}},
      {4, {'M', 'M', 0, 42}}, {4, {'M', 'M', 0, 43}}},
     CODEC(DecodeTiff, EncodeTiff),
     /*alpha*/ true, /*keepsProgressive*/ false, /*keepsLossless*/ false,
     kMaxImageSide, SampleDepth::F32},
    // A RIFF container (its size in bytes 4 to 7) holding WebP.
    {ImageFormat::WebP, "WebP", "webp", {"webp"},
     {{12, {'R', 'I', 'F', 'F', kAnyByte, kAnyByte, kAnyByte, kAnyByte, 'W', 'E', 'B', 'P'}}},
     CODEC(DecodeWebP, EncodeWebP),
     /*alpha*/ true, /*keepsProgressive*/ false, /*keepsLossless*/ true,
     16383, SampleDepth::U8},
};
// clang-format on

std::string Lower(std::string text)
{
    // Taken as unsigned char because std::tolower is undefined for negative values, which a plain
    // char beyond ASCII may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Expects `name` in lower case and without its dot, as the endings are compared exactly; `format`
// is left untouched when nothing matches.
bool FormatCalled(const std::string& name, ImageFormat* format)
{
    for (const FileFormat& row : kFormats)
        for (const char* ending : row.endings)
            if (ending != nullptr && name == ending) {
                *format = row.format;
                return true;
            }
    return false;
}

bool Matches(const FileSignature& signature, const uint8_t* head, size_t size)
{
    // An unused slot would otherwise match every file, since its loop would compare nothing. The
    // length test also keeps the loop from reading past `head`.
    if (signature.size == 0 || size < signature.size)
        return false;
    // Signature bytes are held in 16 bits, so kAnyByte (-1) cannot be confused with a real 0xFF.
    for (size_t i = 0; i < signature.size; ++i)
        if (signature.bytes[i] != kAnyByte && signature.bytes[i] != head[i])
            return false;
    return true;
}

// "A, B, C" + lastJoin + "D" of the rows that `wanted` picks, each as `text` gives it.
template <typename Wanted, typename Text>
std::string Listed(Wanted wanted, Text text, const char* lastJoin)
{
    std::vector<std::string> items;
    for (const FileFormat& row : kFormats)
        if (wanted(row))
            items.push_back(text(row));
    std::string list;
    // With lastJoin " or ", three items add "PNG", ", JPEG" and " or TIFF". Testing i == 0 first
    // keeps a single item, which is also the last, free of any join.
    for (size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? lastJoin : ", ") + items[i];
    return list;
}

std::string NameOf(const FileFormat& row)
{
    return row.name;
}

// The format to suggest for an image with alpha.
const FileFormat& AlphaKeeper()
{
    // The first match in table order wins, so PNG is suggested wherever this build writes it.
    for (const FileFormat& row : kFormats)
        if (row.alpha && BuildWrites(row.format))
            return row;
    return kFormats[0];
}

} // namespace

const FileFormat* FormatTable::begin() const
{
    return std::begin(kFormats);
}

const FileFormat* FormatTable::end() const
{
    return std::end(kFormats);
}

// FormatTable holds nothing: its begin and end point into the static kFormats, so a range-for over
// the result walks the rows themselves without copying them.
FormatTable Formats()
{
    return {};
}

// The reference is to a static row, so it stays valid while the program runs; a value without a
// row gets the first one, PNG.
const FileFormat& FormatOf(ImageFormat format)
{
    for (const FileFormat& row : kFormats)
        if (row.format == format)
            return row;
    return kFormats[0];
}

size_t SignatureBytes()
{
    // Unused slots have size 0 and so cannot raise the maximum, which WebP's 12 bytes set.
    size_t most = 0;
    for (const FileFormat& row : kFormats)
        for (const FileSignature& signature : row.signatures)
            most = std::max(most, signature.size);
    return most;
}

const FileFormat* RecogniseFormat(const uint8_t* head, size_t size)
{
    // The signatures differ in their first byte from one format to the next, so the order of the
    // rows cannot change the result. A short head can still match: three bytes are enough for
    // JPEG.
    for (const FileFormat& row : kFormats)
        for (const FileSignature& signature : row.signatures)
            if (Matches(signature, head, size))
                return &row;
    return nullptr;
}

bool FormatFromName(const std::string& path, ImageFormat* format)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder, so "shots.png/photo" has no ending,
    // while "photo.JPG" goes on as "jpg". Both kinds of slash count on either system.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = Lower(path.substr(dot + 1));
    return FormatCalled(extension, format);
}

bool ParseFormatName(const std::string& text, ImageFormat* format)
{
    return FormatCalled(Lower(text), format);
}

const char* FormatName(ImageFormat format)
{
    return FormatOf(format).name;
}

std::string FormatExtension(ImageFormat format)
{
    return std::string(".") + FormatOf(format).endings[0];
}

std::string FormatKeysText()
{
    return Listed([](const FileFormat&) { return true; },
                  [](const FileFormat& row) { return std::string(row.key); }, " or ");
}

std::string FormatExtensionsText()
{
    return Listed([](const FileFormat&) { return true; },
                  [](const FileFormat& row) { return FormatExtension(row.format); }, " or ");
}

std::string ReadableNames(const char* lastJoin)
{
    return Listed([](const FileFormat& row) { return BuildReads(row.format); }, NameOf, lastJoin);
}

std::string WritableNames(const char* lastJoin)
{
    return Listed([](const FileFormat& row) { return BuildWrites(row.format); }, NameOf, lastJoin);
}

std::string WriteRefusal(const Image& image, const WriteOptions& options)
{
    const FileFormat& format = FormatOf(options.format);
    // Only the Windows build goes without a writer for some formats.
    if (!BuildWrites(format.format))
        return "the Windows build writes " + WritableNames(" and ") + " only, not " + format.name;
    if (image.width > format.maxSide || image.height > format.maxSide)
        return std::string(format.name) + " holds at most " + std::to_string(format.maxSide) +
               " pixels in each direction; write " +
               Listed(
                   [&](const FileFormat& row) {
                       // Only formats with a larger limit are offered, so that a picture 16384
                       // pixels wide, refused for WebP, is not pointed to another format with the
                       // same limit.
                       return BuildWrites(row.format) && row.maxSide > format.maxSide;
                   },
                   NameOf, " or ");
    // Tested after the size, so an image that fails both gets the size message; with dropAlpha
    // set, four channels are accepted here.
    if (image.channels == 4 && !format.alpha && !options.dropAlpha)
        return std::string(format.name) + " has no alpha channel; write " + AlphaKeeper().name +
               " to keep it, or --convert to drop it";
    return "";
}
