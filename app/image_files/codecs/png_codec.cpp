// Reading PNG through libpng: 8-bit and 16-bit RGB and RGBA as they are; greyscale and indexed
// only when conversion was asked for, which also takes 16 bits to 8. The metadata of
// png_metadata.h is kept.
//
// libpng reports errors by longjmp, so each setjmp sits in a function whose own locals are
// all trivial; everything with a destructor lives in the caller's frame.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "app/image_files/codecs/png_idat_feed.h"
#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/metadata/colour_profile.h"
#include "app/image_files/metadata/png_metadata.h"

namespace {

constexpr png_alloc_size_t kChunkBytes = 16 << 20;
constexpr png_uint_32 kChunkCount = 1000; // ancillary chunks kept, as libpng's safe default

struct PngDecoding {
    PngDecoding(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info)
        : in(in), feed(in, options.convert), options(options), image(image), info(info)
    {
    }
    InputStream& in;
    PngIdatFeed feed; // what libpng reads: the image data taken out where it may be
    const ReadOptions& options;
    Image& image;
    ImageFileInfo& info;
    std::string message; // what libpng or a refusal said
    SampleDepth depth = SampleDepth::U8;
    bool refused = false;
    bool cancelled = false;
    png_structp png = nullptr;
    png_infop pngInfo = nullptr;
    // An indexed picture is read as its indices, one byte each, and coloured here, so that an
    // index beyond the palette is seen.
    bool indexed = false;
    std::vector<uint8_t> indices;
    int missingColour = -1;              // the highest index beyond the palette, -1 for none
    std::vector<std::string> unreadable; // warnings of a profile or EXIF block libpng left out
};

void OnError(png_structp png, png_const_charp message)
{
    static_cast<PngDecoding*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

// libpng drops a colour profile or EXIF block it cannot read with a warning, and reads on.
void OnWarning(png_structp png, png_const_charp message)
{
    auto* d = static_cast<PngDecoding*>(png_get_error_ptr(png));
    for (const char* block : {"the colour profile (iCCP)", "the EXIF block (eXIf)"}) {
        const char* type = std::strchr(block, '(') + 1;
        const std::string said = std::string(block) + " cannot be read and is left out: ";
        const bool told =
            std::any_of(d->unreadable.begin(), d->unreadable.end(),
                        [&said](const std::string& note) { return note.rfind(said, 0) == 0; });
        if (!told && std::strncmp(message, type, 4) == 0 && std::strncmp(message + 4, ": ", 2) == 0)
            d->unreadable.push_back(said + (message + 6));
    }
}

void ReadData(png_structp png, png_bytep data, size_t size)
{
    auto* decoding = static_cast<PngDecoding*>(png_get_io_ptr(png));
    if (decoding->feed.Read(data, size) == size)
        return;
    decoding->cancelled = decoding->in.Cancelled();
    png_error(png, "the file ends early");
}

// Refuses by name what the filter cannot take as it is; with conversion, asks libpng to
// deliver it as 8-bit RGB or RGBA instead. Returns the channel count it will deliver.
int PlanPixels(PngDecoding& d, int colourType, int bitDepth)
{
    const bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    const bool indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (!d.options.convert && (grey || indexed)) {
        d.refused = true;
        d.message = NotRgbRefusal(indexed         ? "indexed-colour"
                                  : bitDepth != 8 ? std::to_string(bitDepth) + "-bit greyscale"
                                                  : "greyscale",
                                  true);
        return 0;
    }
    const bool transparency = png_get_valid(d.png, d.pngInfo, PNG_INFO_tRNS) != 0;
    d.indexed = indexed;
    if (indexed) {
        png_set_packing(d.png);
        return transparency ? 4 : 3;
    }
    // A transparent colour becomes alpha, so that the transparency survives the filter.
    if (transparency)
        png_set_tRNS_to_alpha(d.png);
    const int channels = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency ? 4 : 3;
    if (!d.options.convert && bitDepth == 16) {
        // Kept at 16 bits, in the machine's byte order.
        d.depth = SampleDepth::U16;
        const uint16_t probe = 1;
        if (*reinterpret_cast<const uint8_t*>(&probe) == 1)
            png_set_swap(d.png);
        return channels;
    }
    if (grey && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(d.png);
    if (grey) {
        png_set_gray_to_rgb(d.png);
        KeepOnlyRgbProfile(d.image.metadata);
    }
    // The high byte of each sample, as the Windows Imaging Component converts, so that both
    // builds take a 16-bit file to the same pixels.
    if (bitDepth == 16)
        png_set_strip_16(d.png);
    return channels;
}

void ReadMetadata(PngDecoding& d)
{
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int compression = 0;
    if (png_get_iCCP(d.png, d.pngInfo, &name, &compression, &profile, &length) != 0) {
        d.image.metadata.iccProfile.assign(profile, profile + length);
        d.image.metadata.iccName = name;
    }
}

// An APNG's animation control (acTL) comes before its first image data: more than one frame,
// or one frame that is not the default image (no frame control before the data), is an
// animation that the default image alone would not show.
bool Animated(PngDecoding& d)
{
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(d.png, d.pngInfo, &chunks);
    uint32_t frames = 0;
    bool defaultFrame = false;
    for (int i = 0; i < count; ++i) {
        if (std::memcmp(chunks[i].name, "acTL", 4) == 0 && chunks[i].size >= 4 && frames == 0)
            frames = png_get_uint_32(chunks[i].data);
        defaultFrame |= std::memcmp(chunks[i].name, "fcTL", 4) == 0;
    }
    return frames > 1 || (frames == 1 && !defaultFrame);
}

// One row of indices into the image row: through the palette, with the transparency of each
// entry; an index beyond the palette's colours is black and opaque, as libpng shows it.
void ColourRow(PngDecoding& d, const uint8_t* from, int32_t y)
{
    png_colorp palette = nullptr;
    int colours = 0;
    png_get_PLTE(d.png, d.pngInfo, &palette, &colours);
    png_bytep alphas = nullptr;
    int transparent = 0;
    png_get_tRNS(d.png, d.pngInfo, &alphas, &transparent, nullptr);
    uint8_t* to = d.image.Row(y);
    for (int32_t x = 0; x < d.image.width; ++x, to += d.image.channels) {
        const int index = from[x];
        const bool known = index < colours;
        d.missingColour = known ? d.missingColour : std::max(d.missingColour, index);
        to[0] = known ? palette[index].red : 0;
        to[1] = known ? palette[index].green : 0;
        to[2] = known ? palette[index].blue : 0;
        if (d.image.channels == 4)
            to[3] = index < transparent ? alphas[index] : 255;
    }
}

bool DecodeSteps(PngDecoding& d)
{
    png_set_read_fn(d.png, &d, ReadData);
    // The host's own limit is checked below with a clearer message than libpng's.
    png_set_user_limits(d.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // libpng allocates (and clears) a chunk's claimed length before reading its data, so a
    // few bytes claiming a huge chunk would take gigabytes. The chunks that are not used here
    // are skipped as they stream past; the text entries and the colour and density chunks are
    // kept as unknown chunks, which libpng holds only within kChunkBytes; the profile and EXIF
    // may take at most kChunkBytes, decompressed, far above any real profile.
    static const png_byte kSkipped[] = "sPLT\0pCAL\0sCAL\0hIST\0tIME";
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 5);
    KeepPngChunks(d.png);
    static const png_byte kAnimation[] = "acTL\0fcTL"; // read here, never copied
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_ALWAYS, kAnimation, 2);
    png_set_chunk_malloc_max(d.png, kChunkBytes);
    png_set_chunk_cache_max(d.png, kChunkCount);
    png_read_info(d.png, d.pngInfo);
    const png_uint_32 width = png_get_image_width(d.png, d.pngInfo);
    const png_uint_32 height = png_get_image_height(d.png, d.pngInfo);
    // libpng reads only an APNG's default image; writing it alone would lose the animation.
    if (Animated(d)) {
        d.refused = true;
        d.message = "animated PNG (APNG) images are not supported (the filter takes one picture)";
        return false;
    }
    ReadMetadata(d);
    const int channels =
        PlanPixels(d, png_get_color_type(d.png, d.pngInfo), png_get_bit_depth(d.png, d.pngInfo));
    if (channels == 0)
        return false;
    d.message = SizeRefusal(width, height, channels, d.depth);
    if (!d.message.empty()) {
        d.refused = true;
        return false;
    }
    const int passes = png_set_interlace_handling(d.png);
    d.info.progressive = passes > 1;
    png_read_update_info(d.png, d.pngInfo);
    if (png_get_channels(d.png, d.pngInfo) != (d.indexed ? 1 : channels) ||
        png_get_bit_depth(d.png, d.pngInfo) != 8 * BytesPerSample(d.depth)) {
        d.refused = true;
        d.message = "libpng delivered an unexpected pixel layout";
        return false;
    }
    const bool direct = d.feed.Direct();
    if (!ReserveImage(d.image, int32_t(width), int32_t(height), channels, d.message, d.depth,
                      direct ? PngIdatSpare(int32_t(height)) : 0)) {
        d.refused = true;
        return false;
    }
    if (direct && !d.feed.DecodePixels(d.image, d.options, d.message, d.cancelled))
        return false;

    for (int pass = 0; pass < (direct ? 0 : passes); ++pass)
        for (int32_t y = 0; y < d.image.height; ++y) {
            if (d.in.Cancelled()) {
                d.cancelled = true;
                png_error(d.png, "cancelled");
            }
            GrowRows(d.image, y + 1);
            if (!d.indexed) {
                png_read_row(d.png, d.image.Row(y), nullptr);
            } else {
                // Interlaced indices are kept until their last pass; others a row at a time.
                const size_t row = passes > 1 ? size_t(y) : 0;
                if (d.indices.size() < (row + 1) * width)
                    d.indices.resize((row + 1) * width);
                png_read_row(d.png, &d.indices[row * width], nullptr);
                if (pass == passes - 1)
                    ColourRow(d, &d.indices[row * width], y);
            }
            if (d.options.progress)
                d.options.progress(double(pass * d.image.height + y + 1) /
                                   double(passes * d.image.height));
        }
    png_read_end(d.png, d.pngInfo); // the checksums, and metadata after the pixels
    if (d.missingColour >= 0 && d.options.warn)
        d.options.warn("some pixels use colour " + std::to_string(d.missingColour) +
                       ", which the palette does not hold; they are shown black");
    ReadPngMetadata(d.png, d.pngInfo, d.image.metadata, d.options.warn);
    // A warning about a block libpng kept after all (a profile it merely doubts) is none.
    const ImageMetadata& kept = d.image.metadata;
    for (const std::string& note : d.unreadable) {
        const bool profile = note.find("(iCCP)") != std::string::npos;
        if (d.options.warn && (profile ? kept.iccProfile : kept.exif).empty())
            d.options.warn(note);
    }
    return true;
}

bool RunDecode(PngDecoding& d)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    return DecodeSteps(d);
}

// The size from the header chunk, which always comes first, so that a file is refused for its
// size even when it is cut short before its pixels. False when the header is not there.
bool PeekSize(InputStream& in, png_uint_32* width, png_uint_32* height)
{
    uint8_t head[24];
    if (in.Peek(head, sizeof head) != sizeof head || png_sig_cmp(head, 0, 8) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    *width = png_get_uint_32(head + 16);
    *height = png_get_uint_32(head + 20);
    return true;
}

} // namespace

bool DecodePng(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
               std::string& error)
{
    png_uint_32 width, height;
    if (PeekSize(in, &width, &height)) {
        error = SizeRefusal(width, height, 3);
        if (!error.empty())
            return false;
    }
    PngDecoding d(in, options, image, info);
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, OnError, OnWarning);
    d.pngInfo = d.png ? png_create_info_struct(d.png) : nullptr;
    const bool created = d.pngInfo != nullptr;
    const bool decoded = created && RunDecode(d);
    png_destroy_read_struct(&d.png, &d.pngInfo, nullptr);
    if (decoded)
        return true;
    error = !created      ? "out of memory"
            : d.cancelled ? "cancelled"
            : d.refused   ? d.message
                          : "damaged PNG: " + d.message;
    return false;
}
