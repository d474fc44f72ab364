// The text entries and the colour and density chunks travel byte for byte: libpng is told to
// treat them as unknown chunks, so that it neither interprets nor inflates them and holds
// each only within its chunk limit (a compressed text is never inflated). XMP lives in an
// iTXt entry of its own, which is taken apart here when it is stored uncompressed.
#include "app/image_files/metadata/png_metadata.h"

#include <cstring>
#include <vector>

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

} // namespace

void KeepPngChunks(png_structp png)
{
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kKeptChunks, kKeptChunkCount);
}

void ReadPngMetadata(png_structp png, png_infop info, ImageMetadata& metadata)
{
    png_bytep exif = nullptr;
    png_uint_32 length = 0;
    if (png_get_eXIf_1(png, info, &length, &exif) != 0)
        metadata.exif.assign(exif, exif + length);
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < chunkCount; ++i) {
        if (metadata.xmp.empty() && XmpOf(chunks[i], metadata.xmp))
            continue;
        metadata.pngChunks.push_back(
            {std::string(reinterpret_cast<const char*>(chunks[i].name), 4),
             std::vector<uint8_t>(chunks[i].data, chunks[i].data + chunks[i].size)});
    }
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
    if (!metadata.xmp.empty()) {
        char none[1] = "";
        png_text xmp{PNG_ITXT_COMPRESSION_NONE,
                     const_cast<char*>(kXmpKeyword),
                     const_cast<char*>(metadata.xmp.c_str()),
                     0,
                     metadata.xmp.size(),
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
