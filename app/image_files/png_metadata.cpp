// The colour and density chunks travel byte for byte: libpng is told to treat them as unknown
// chunks, so that it neither interprets nor drops them. XMP lives in an iTXt entry of its own.
#include "app/image_files/png_metadata.h"

#include <vector>

namespace {

// libpng expects five bytes for each name, four letters and a zero, and the count below must match
// the number of names.
const png_byte kKeptChunks[] = "gAMA\0cHRM\0sRGB\0pHYs";
constexpr int kKeptChunkCount = 4;
const char kXmpKeyword[] = "XML:com.adobe.xmp";

// png_text has non-const pointers. The result points into the string itself, so the string must
// stay alive and unchanged until png_set_text has been called.
char* Text(const std::string& text)
{
    return const_cast<char*>(text.c_str());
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
    // The buffer belongs to libpng's info structure, so the bytes are copied out, as are the texts
    // and chunks below.
    if (png_get_eXIf_1(png, info, &length, &exif) != 0)
        metadata.exif.assign(exif, exif + length);
    png_textp texts = nullptr;
    const int textCount = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < textCount; ++i) {
        const png_text& text = texts[i];
        // libpng gives the length of an iTXt entry (compression above 0) in itxt_length and that
        // of a tEXt or zTXt entry in text_length; the unused field is no guide to the size.
        const std::string body =
            text.text
                ? std::string(text.text, text.compression > 0 ? text.itxt_length : text.text_length)
                : "";
        // Only an iTXt entry counts as XMP, whether it was stored compressed or not. It is kept
        // out of pngTexts because EmbedPngMetadata writes metadata.xmp as an entry of its own.
        if (metadata.xmp.empty() && text.compression > 0 && body.size() > 0 &&
            std::string(text.key) == kXmpKeyword) {
            metadata.xmp = body;
            continue;
        }
        metadata.pngTexts.push_back({text.compression, text.key, body, text.lang ? text.lang : "",
                                     text.lang_key ? text.lang_key : ""});
    }
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < chunkCount; ++i)
        metadata.pngChunks.push_back(
            {std::string(reinterpret_cast<const char*>(chunks[i].name), 4),
             std::vector<uint8_t>(chunks[i].data, chunks[i].data + chunks[i].size)});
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
    // These entries only point into the metadata and into `none`, so both have to outlive the
    // png_set_text call.
    std::vector<png_text> texts;
    const std::string none;
    if (!metadata.xmp.empty())
        texts.push_back({PNG_ITXT_COMPRESSION_NONE, const_cast<char*>(kXmpKeyword),
                         Text(metadata.xmp), 0, metadata.xmp.size(), Text(none), Text(none)});
    // The length goes back into the field it was read from: itxt_length for iTXt, text_length for
    // the others, with the other field at 0.
    for (const PngText& text : metadata.pngTexts)
        texts.push_back({text.compression, Text(text.keyword), Text(text.text),
                         text.compression > 0 ? 0 : text.text.size(),
                         text.compression > 0 ? text.text.size() : 0, Text(text.language),
                         Text(text.translatedKeyword)});
    if (!texts.empty())
        png_set_text(png, info, texts.data(), int(texts.size()));
    if (metadata.pngChunks.empty())
        return;
    std::vector<png_unknown_chunk> chunks;
    for (const PngChunk& chunk : metadata.pngChunks) {
        // The structure starts zeroed, so the name ends in a zero after its four letters.
        png_unknown_chunk unknown{};
        for (size_t i = 0; i < 4 && i < chunk.type.size(); ++i)
            unknown.name[i] = png_byte(chunk.type[i]);
        unknown.data = const_cast<png_bytep>(chunk.data.data());
        unknown.size = chunk.data.size();
        unknown.location = PNG_HAVE_IHDR; // before the palette and the pixels, where they belong
        chunks.push_back(unknown);
    }
    // The capital last letter of gAMA, cHRM and sRGB marks them as not safe to copy, and libpng
    // writes such unknown chunks only when told to keep them always. Without this call on the
    // writing side they would be dropped.
    KeepPngChunks(png);
    png_set_unknown_chunks(png, info, chunks.data(), int(chunks.size()));
}
