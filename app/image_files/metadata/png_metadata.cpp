// The text entries and the colour chunks travel byte for byte, the density chunk as the
// resolution that every format carries: libpng is told to treat them as unknown chunks, so
// that it neither interprets nor inflates them and holds each only within its chunk limit (a
// compressed text is never inflated). XMP lives in an iTXt entry of its own, which is taken
// apart here when it is stored uncompressed.
#include "app/image_files/metadata/png_metadata.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "app/image_files/metadata/exiv2_metadata.h"

namespace {

const png_byte kKeptChunks[] = "tEXt\0zTXt\0iTXt\0gAMA\0cHRM\0sRGB\0pHYs";
constexpr int kKeptChunkCount = 7;
const char kXmpKeyword[] = "XML:com.adobe.xmp"; // with its terminating zero

// The text of an uncompressed iTXt chunk holding XMP: its keyword, a zero compression flag
// and method, then the language and translated keyword (each ending in a zero).
bool XmpOf(const png_unknown_chunk& chunk, std::string& xmp)
{
    const char* data = reinterpret_cast<const char*>(chunk.data);
    const char* end = data + chunk.size;
    if (std::memcmp(chunk.name, "iTXt", 4) != 0 || chunk.size < sizeof kXmpKeyword + 2 ||
        std::memcmp(data, kXmpKeyword, sizeof kXmpKeyword) != 0 || data[sizeof kXmpKeyword] != 0)
        return false;
    const char* at = data + sizeof kXmpKeyword + 2;
    for (int field = 0; field < 2; ++field) {
        at = static_cast<const char*>(std::memchr(at, 0, size_t(end - at)));
        if (at == nullptr)
            return false;
        ++at;
    }
    xmp.assign(at, end);
    return !xmp.empty();
}

// Whether a kept chunk is what its type says, by the rules libpng checks when it reads one
// itself: a copy must never carry a chunk that other readers refuse.
bool WellFormed(const png_unknown_chunk& chunk)
{
    const uint8_t* data = chunk.data;
    const size_t size = chunk.size;
    const std::string type(reinterpret_cast<const char*>(chunk.name), 4);
    if (type == "gAMA")
        return size == 4 && (data[0] | data[1] | data[2] | data[3]) != 0;
    if (type == "cHRM")
        return size == 32;
    if (type == "sRGB")
        return size == 1 && data[0] <= 3;
    if (type == "pHYs")
        return size == 9 && data[8] <= 1;
    // Text: a keyword of 1 to 79 bytes and its zero, then the entry's own fields.
    const void* zero = size > 0 ? std::memchr(data, 0, std::min<size_t>(size, 80)) : nullptr;
    if (zero == nullptr || zero == data)
        return false;
    const size_t at = size_t(static_cast<const uint8_t*>(zero) - data) + 1;
    if (type == "zTXt")
        return size > at + 1 && data[at] == 0; // method 0, then the compressed text
    if (type == "iTXt") {
        if (size < at + 2 || data[at] > 1 || data[at + 1] != 0)
            return false;
        const uint8_t* end = data + size;
        const uint8_t* language = data + at + 2;
        const void* languageEnd = std::memchr(language, 0, size_t(end - language));
        return languageEnd != nullptr &&
               std::memchr(static_cast<const uint8_t*>(languageEnd) + 1, 0,
                           size_t(end - static_cast<const uint8_t*>(languageEnd) - 1)) != nullptr;
    }
    return true; // tEXt: any text
}

// The text of a tEXt entry, or of a zTXt entry inflated up to kProfileText bytes; false when
// there is none or it cannot be inflated.
constexpr size_t kProfileText = 16 << 20;
bool TextOf(const png_unknown_chunk& chunk, size_t keyword, std::string& text)
{
    const char* data = reinterpret_cast<const char*>(chunk.data);
    if (std::memcmp(chunk.name, "tEXt", 4) == 0) {
        text.assign(data + keyword + 1, chunk.size - keyword - 1);
        return true;
    }
    if (std::memcmp(chunk.name, "zTXt", 4) != 0)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = chunk.data + keyword + 2;
    stream.avail_in = uInt(chunk.size - keyword - 2);
    int result = Z_OK;
    char piece[1 << 14];
    while (result == Z_OK && text.size() < kProfileText) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(piece, sizeof piece - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

// ImageMagick keeps EXIF, IPTC and XMP in PNG text entries called "Raw profile type NAME":
// a newline, the name, the byte count, then the bytes in hex. `name` is what the entry holds
// ("exif", "APP1", "iptc", "8bim", "xmp"), empty when it is no such entry or cannot be read.
std::vector<uint8_t> RawProfile(const png_unknown_chunk& chunk, std::string& name)
{
    static const char kPrefix[] = "Raw profile type ";
    name.clear();
    const char* data = reinterpret_cast<const char*>(chunk.data);
    const bool text =
        std::memcmp(chunk.name, "tEXt", 4) == 0 || std::memcmp(chunk.name, "zTXt", 4) == 0;
    const void* zero = text ? std::memchr(data, 0, chunk.size) : nullptr; // there in a text entry
    if (zero == nullptr)
        return {};
    const size_t keyword = size_t(static_cast<const char*>(zero) - data);
    std::string entry;
    if (keyword <= sizeof kPrefix - 1 || std::memcmp(data, kPrefix, sizeof kPrefix - 1) != 0 ||
        !TextOf(chunk, keyword, entry))
        return {};
    const std::string kind(data + sizeof kPrefix - 1, keyword - (sizeof kPrefix - 1));
    size_t at = entry.find_first_not_of('\n');
    at = at == std::string::npos ? at : entry.find('\n', at); // past the name
    if (at == std::string::npos)
        return {};
    char* end = nullptr;
    const unsigned long count = std::strtoul(entry.c_str() + at, &end, 10);
    std::vector<uint8_t> bytes;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (const char* c = end; *c != 0 && bytes.size() < count; ++c) {
        if (std::isspace(static_cast<unsigned char>(*c)))
            continue;
        const int high = digit(char(std::tolower(c[0]))),
                  low = c[1] != 0 ? digit(char(std::tolower(c[1]))) : -1;
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(uint8_t(high << 4 | low));
        ++c;
    }
    if (bytes.size() != count || count == 0)
        return {};
    name = kind;
    return bytes;
}

// The EXIF, IPTC or XMP a raw profile holds, into the metadata where it has none yet; false
// when the entry is kept as the text it is (an IPTC profile, which PNG has no other place for).
bool TakeRawProfile(const std::string& name, std::vector<uint8_t> bytes, ImageMetadata& metadata)
{
    static const uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (name == "exif" || name == "APP1") {
        if (bytes.size() > sizeof kExifHeader &&
            std::equal(kExifHeader, kExifHeader + sizeof kExifHeader, bytes.begin()))
            bytes.erase(bytes.begin(), bytes.begin() + sizeof kExifHeader);
        if (metadata.exif.empty())
            metadata.exif = std::move(bytes);
        return true; // a stale copy would contradict the upright pixels
    }
    if (name == "xmp") {
        if (metadata.xmp.empty())
            metadata.xmp.assign(bytes.begin(), bytes.end());
        return true;
    }
    if (name == "iptc" || name == "8bim") {
        if (metadata.iptc.empty())
            metadata.iptc = !bytes.empty() && bytes[0] == 0x1c
                                ? bytes
                                : IptcFromPhotoshop(bytes.data(), bytes.size());
        return false;
    }
    return false;
}

// pHYs: pixels per metre (unit 1) or a ratio alone (unit 0), held as TIFF holds them.
Resolution ResolutionOf(const uint8_t* data)
{
    const double x = png_get_uint_32(data), y = png_get_uint_32(data + 4);
    if (x == 0 || y == 0)
        return {};
    return data[8] == PNG_RESOLUTION_METER ? Resolution{x / 100, y / 100, Resolution::Centimetre}
                                           : Resolution{x, y, Resolution::Aspect};
}

bool Kept(const std::string& type)
{
    for (int i = 0; i < kKeptChunkCount; ++i)
        if (std::memcmp(kKeptChunks + 5 * i, type.data(), 4) == 0)
            return true;
    return false;
}

// The colour and density chunks describe the picture once; text entries may repeat.
bool Single(const std::string& type)
{
    return type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "pHYs";
}

} // namespace

void KeepPngChunks(png_structp png)
{
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kKeptChunks, kKeptChunkCount);
}

void ReadPngMetadata(png_structp png, png_infop info, ImageMetadata& metadata,
                     const std::function<void(const std::string&)>& warn)
{
    png_bytep exif = nullptr;
    png_uint_32 length = 0;
    if (png_get_eXIf_1(png, info, &length, &exif) != 0)
        metadata.exif.assign(exif, exif + length);
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
    std::string left; // the types left out, each once
    for (int i = 0; i < chunkCount; ++i) {
        const std::string type(reinterpret_cast<const char*>(chunks[i].name), 4);
        if (!Kept(type))
            continue; // an APNG's frame chunks, which the codec reads for itself
        const bool repeated =
            Single(type) &&
            std::any_of(metadata.pngChunks.begin(), metadata.pngChunks.end(),
                        [&type](const RawPngChunk& kept) { return kept.type == type; });
        if (repeated || !WellFormed(chunks[i])) {
            if (left.find(type) == std::string::npos)
                left += (left.empty() ? "" : ", ") + type;
            continue;
        }
        if (metadata.xmp.empty() && XmpOf(chunks[i], metadata.xmp))
            continue;
        if (type == "pHYs") {
            metadata.resolution = ResolutionOf(chunks[i].data);
            continue;
        }
        std::string profile;
        std::vector<uint8_t> bytes = RawProfile(chunks[i], profile);
        if (!profile.empty() && TakeRawProfile(profile, std::move(bytes), metadata))
            continue;
        metadata.pngChunks.push_back(
            {type, std::vector<uint8_t>(chunks[i].data, chunks[i].data + chunks[i].size)});
    }
    if (!left.empty() && warn)
        warn("PNG chunks that are malformed or repeated are left out: " + left);
}

void EmbedPngMetadata(png_structp png, png_infop info, const ImageMetadata& metadata)
{
    if (!metadata.iccProfile.empty())
        png_set_iCCP(png, info, metadata.iccName.empty() ? "ICC profile" : metadata.iccName.c_str(),
                     PNG_COMPRESSION_TYPE_BASE, metadata.iccProfile.data(),
                     png_uint_32(metadata.iccProfile.size()));
    if (!metadata.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(metadata.exif.size()),
                       const_cast<png_bytep>(metadata.exif.data()));
    const Resolution& resolution = metadata.resolution;
    const double perMetre = resolution.unit == Resolution::Inch         ? 1 / 0.0254
                            : resolution.unit == Resolution::Centimetre ? 100
                                                                        : 1;
    if (resolution.unit != Resolution::None && resolution.x * perMetre >= 0.5 &&
        resolution.y * perMetre >= 0.5 && resolution.x * perMetre < 2147483647.0 &&
        resolution.y * perMetre < 2147483647.0)
        png_set_pHYs(png, info, png_uint_32(resolution.x * perMetre + 0.5),
                     png_uint_32(resolution.y * perMetre + 0.5),
                     resolution.unit == Resolution::Aspect ? PNG_RESOLUTION_UNKNOWN
                                                           : PNG_RESOLUTION_METER);
    const std::string& xmpPacket = metadata.XmpFor("PNG");
    if (!xmpPacket.empty()) {
        char none[1] = "";
        png_text xmp{PNG_ITXT_COMPRESSION_NONE,
                     const_cast<char*>(kXmpKeyword),
                     const_cast<char*>(xmpPacket.c_str()),
                     0,
                     xmpPacket.size(),
                     none,
                     none};
        png_set_text(png, info, &xmp, 1);
    }
    if (metadata.pngChunks.empty())
        return;
    std::vector<png_unknown_chunk> chunks;
    for (const RawPngChunk& chunk : metadata.pngChunks) {
        png_unknown_chunk unknown{};
        for (size_t i = 0; i < 4 && i < chunk.type.size(); ++i)
            unknown.name[i] = png_byte(chunk.type[i]);
        unknown.data = const_cast<png_bytep>(chunk.data.data());
        unknown.size = chunk.data.size();
        unknown.location = PNG_HAVE_IHDR; // before the palette and the pixels, where they belong
        chunks.push_back(unknown);
    }
    KeepPngChunks(png);
    png_set_unknown_chunks(png, info, chunks.data(), int(chunks.size()));
}
