// TIFF read through libtiff: a regular file by offset, standard input and pipes from memory
// (TIFF needs to seek). 8-bit, 16-bit and 32-bit float RGB and RGBA in strips or tiles,
// contiguous or in planes, with any compression libtiff knows, 16-bit and float ones kept at
// their depth; greyscale, indexed and other kinds only when conversion was asked for, which
// also takes 16 bits to 8. One picture per file: a file of several pages is refused.
// The profile and XMP travel as TIFF tags, EXIF and IPTC through Exiv2.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <tiffio.h>

#include "app/image_files/codecs/cmyk_to_rgb.h"
#include "app/image_files/codecs/lab_to_rgb.h"
#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/codecs/tiff_handle.h"
#include "app/image_files/encoding/encoder_pool.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/metadata/colour_profile.h"
#include "app/image_files/metadata/exiv2_metadata.h"

namespace {

// The fields that decide how the pixels are read.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    uint16_t extras = 0; // samples beyond the colour ones
    uint16_t alpha = 0;  // EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA when the first extra is alpha
    bool tiled = false;

    int Colours() const
    {
        return std::max(0, int(samples) - int(extras));
    }
};

Layout ReadLayout(TIFF* tiff)
{
    Layout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
    uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &layout.extras, &kinds);
    if (layout.extras > 0 && kinds != nullptr &&
        (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA))
        layout.alpha = kinds[0];
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    layout.tiled = TIFFIsTiled(tiff) != 0;
    return layout;
}

// Pages apart from reduced-resolution copies (previews), which are not pictures of their own.
int CountPages(TIFF* tiff)
{
    const tdir_t directories = TIFFNumberOfDirectories(tiff);
    int pages = 1;
    for (tdir_t d = 1; d < directories && TIFFSetDirectory(tiff, d); ++d) {
        uint32_t kind = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &kind);
        pages += (kind & FILETYPE_REDUCEDIMAGE) ? 0 : 1;
    }
    TIFFSetDirectory(tiff, 0);
    return pages;
}

// What the picture is, as a photographer would call it.
std::string KindName(const Layout& layout)
{
    const std::string depth = layout.bits != 8 ? std::to_string(layout.bits) + "-bit " : "";
    const std::string alpha = layout.extras > 0 ? " with alpha" : "";
    switch (layout.photometric) {
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        return "LogLuv high-dynamic-range";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return depth + "Lab-colour";
    case PHOTOMETRIC_YCBCR:
        return layout.compression == COMPRESSION_OJPEG ? "old-style JPEG TIFF" : depth + "YCbCr";
    case PHOTOMETRIC_SEPARATED:
        return depth + "CMYK";
    default:
        break;
    }
    if (layout.format == SAMPLEFORMAT_IEEEFP)
        return std::to_string(layout.bits) + "-bit floating-point" +
               (layout.Colours() == 1 ? " greyscale" : "") + alpha;
    if (layout.format != SAMPLEFORMAT_UINT)
        return std::to_string(layout.bits) + "-bit signed-integer";
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return depth + "greyscale" + alpha;
    case PHOTOMETRIC_PALETTE:
        return depth + "indexed-colour" + alpha;
    case PHOTOMETRIC_RGB:
        return layout.bits != 8 ? std::to_string(layout.bits) + "-bit"
                                : std::to_string(layout.samples) + "-sample";
    default:
        return "TIFF colour-space " + std::to_string(layout.photometric);
    }
}

// How the samples become the image's pixels.
enum class Route {
    Direct,    // 8-, 16-bit or float samples of RGB, greyscale or palette indices, read as stored
    Converted, // libtiff's RGBA reader
};

struct TiffDecoding {
    TiffDecoding(const ReadOptions& options, Image& image) : options(options), image(image) {}
    const ReadOptions& options;
    Image& image;
    const TiffFile* file = nullptr;
    TIFF* tiff = nullptr;
    Layout layout;
    int taken = 0; // the samples of a pixel that are read: colours, then alpha
    SampleDepth depth = SampleDepth::U8; // of the image: deeper ones are RGB as stored
    std::string refusal;
    bool cancelled = false;

    bool Cancel()
    {
        cancelled = options.cancelled && options.cancelled();
        return cancelled;
    }
    void Progress(double done) const
    {
        if (options.progress)
            options.progress(done);
    }
};

// Samples of one row segment into the image: all of a pixel's (contiguous) or one plane's,
// 16-bit ones as their high byte, as the other formats convert. A single colour sample (grey
// or a palette index) fills red, green and blue; the sample after the colours is alpha.
void PutSamples(const TiffDecoding& d, const uint8_t* from, uint32_t x, uint32_t y, uint32_t count,
                int plane)
{
    const int channels = d.image.channels, colours = d.layout.Colours();
    const int step = plane < 0 ? d.layout.samples : 1;
    const int first = plane < 0 ? 0 : plane, taken = plane < 0 ? d.taken : 1;
    const size_t bytes = BytesPerSample(d.depth);
    // All of each pixel's samples, each as the image holds it: the row as it is.
    if (plane < 0 && taken == channels && d.layout.samples == channels &&
        (bytes > 1 || (d.layout.bits == 8 && colours >= 3))) {
        std::memcpy(d.image.Row(int32_t(y)) + size_t(x) * channels * bytes, from,
                    size_t(count) * channels * bytes);
        return;
    }
    if (bytes > 1) {
        uint8_t* row = d.image.Row(int32_t(y)) + (size_t(x) * channels + first) * bytes;
        for (uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < taken; ++c)
                std::memcpy(row + (size_t(i) * channels + c) * bytes,
                            from + (size_t(i) * step + c) * bytes, bytes);
        return;
    }
    uint8_t* to = d.image.Row(int32_t(y)) + size_t(x) * channels;
    for (uint32_t i = 0; i < count; ++i, to += channels)
        for (int c = 0; c < taken; ++c) {
            const size_t at = size_t(i) * step + c;
            uint8_t value = from[at];
            if (d.layout.bits == 16) {
                uint16_t sample;
                std::memcpy(&sample, from + at * 2, 2);
                value = uint8_t(sample >> 8);
            }
            const int s = first + c;
            if (s == 0 && colours == 1)
                to[0] = to[1] = to[2] = value;
            else
                to[s < colours ? s : 3] = value;
        }
}

bool ReadStrips(TiffDecoding& d, std::vector<uint8_t>& buffer)
{
    buffer.resize(size_t(TIFFScanlineSize64(d.tiff)));
    const int planes = d.layout.planar == PLANARCONFIG_SEPARATE ? d.taken : 1;
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < d.layout.height; ++y) {
            if (d.Cancel() || TIFFReadScanline(d.tiff, buffer.data(), y, uint16_t(plane)) < 0)
                return false;
            GrowRows(d.image, int32_t(y) + 1);
            PutSamples(d, buffer.data(), 0, y, d.layout.width, planes > 1 ? plane : -1);
            d.Progress(double(plane * d.layout.height + y + 1) / double(planes * d.layout.height));
        }
    return true;
}

// Strips decoded on the encoder pool, a batch of about 256 KiB at a time through a libtiff
// handle of its own on the same bytes, and put into the image in order.
struct StripBatch {
    uint32_t firstStrip = 0, strips = 0;
    std::vector<uint8_t> pixels;
};

constexpr uint64_t kBatchBytes = 256 << 10;
constexpr uint64_t kLargestStrip = 16 << 20; // a strip claiming more is read row by row

// Every strip whole, or false. [worker-thread]
bool DecodeBatch(const TiffFile& file, StripBatch& batch, uint64_t stripBytes, uint64_t total)
{
    TiffFile own;
    own.data = file.data;
    own.descriptor = file.descriptor;
    own.start = file.start;
    own.size = file.size;
    const OwnedTiff tiff = OpenTiff(own, "r");
    if (!tiff)
        return false;
    const uint64_t first = uint64_t(batch.firstStrip) * stripBytes;
    batch.pixels.resize(size_t(std::min(total - first, uint64_t(batch.strips) * stripBytes)));
    for (size_t at = 0; at < batch.pixels.size(); at += size_t(stripBytes)) {
        const tmsize_t wanted = tmsize_t(std::min<uint64_t>(stripBytes, batch.pixels.size() - at));
        const uint32_t strip = batch.firstStrip + uint32_t(at / stripBytes);
        if (TIFFReadEncodedStrip(tiff.get(), strip, batch.pixels.data() + at, wanted) != wanted)
            return false;
    }
    return own.message.empty();
}

enum class StripReading { Done, NotSplit, Cancelled };

// NotSplit: the file is not one to split, or a strip failed; it is then read row by row,
// which tells what is wrong with it.
StripReading ReadStripsAtOnce(TiffDecoding& d)
{
    const Layout& l = d.layout;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(d.tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::min(rowsPerStrip, l.height);
    const uint64_t scanline = uint64_t(TIFFScanlineSize64(d.tiff));
    const uint64_t stripBytes = scanline * rowsPerStrip;
    const uint32_t strips = TIFFNumberOfStrips(d.tiff);
    // The codecs whose strips decode alone, with no setting made on the handle first (a JPEG
    // TIFF's colour mode is).
    const bool plainCodec = l.compression == COMPRESSION_NONE || l.compression == COMPRESSION_LZW ||
                            l.compression == COMPRESSION_ADOBE_DEFLATE ||
                            l.compression == COMPRESSION_DEFLATE ||
                            l.compression == COMPRESSION_PACKBITS;
    if (!plainCodec || l.planar != PLANARCONFIG_CONTIG || rowsPerStrip == 0 || stripBytes == 0 ||
        stripBytes > kLargestStrip || strips < 2 ||
        strips != (l.height + rowsPerStrip - 1) / rowsPerStrip)
        return StripReading::NotSplit;
    const uint32_t perBatch = uint32_t(std::max<uint64_t>(1, kBatchBytes / stripBytes));
    const uint32_t batches = (strips + perBatch - 1) / perBatch;
    const uint64_t total = scanline * l.height;
    const size_t inFlight = 2 * size_t(EncoderThreadCount());
    std::atomic<bool> stop{false};
    std::deque<std::pair<std::unique_ptr<StripBatch>, std::future<bool>>> running;
    uint32_t started = 0;
    bool failed = false;
    // A cancel is seen between batches, also when they are decoded ahead of the reading.
    for (uint32_t next = 0; next < batches && !failed && !d.Cancel(); ++next) {
        try {
            for (; started < batches && started < next + inFlight; ++started) {
                auto batch = std::make_unique<StripBatch>();
                batch->firstStrip = started * perBatch;
                batch->strips = std::min(perBatch, strips - batch->firstStrip);
                StripBatch* job = batch.get();
                const TiffFile& file = *d.file;
                running.emplace_back(std::move(batch), EncoderPool().Submit([&, job] {
                    return !stop.load() && DecodeBatch(file, *job, stripBytes, total);
                }));
            }
        } catch (const std::bad_alloc&) {
            failed = true;
            break;
        }
        std::future<bool>& done = running.front().second;
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (d.Cancel())
                break;
        if (d.cancelled)
            break;
        failed = !done.get();
        if (failed)
            break;
        const StripBatch& batch = *running.front().first;
        const uint32_t firstRow = batch.firstStrip * rowsPerStrip;
        const uint32_t rows = uint32_t(batch.pixels.size() / scanline);
        GrowRows(d.image, int32_t(firstRow + rows));
        for (uint32_t r = 0; r < rows; ++r)
            PutSamples(d, batch.pixels.data() + r * scanline, 0, firstRow + r, l.width, -1);
        running.pop_front();
        d.Progress(double(firstRow + rows) / double(l.height));
    }
    stop = true;
    for (auto& [batch, done] : running)
        if (done.valid())
            done.wait();
    if (d.cancelled)
        return StripReading::Cancelled;
    if (failed) {
        d.image.pixels.clear(); // the rows are read again, one by one
        return StripReading::NotSplit;
    }
    return StripReading::Done;
}

bool ReadTiles(TiffDecoding& d, std::vector<uint8_t>& buffer)
{
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(d.tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(d.tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const uint64_t tileBytes = TIFFTileSize64(d.tiff);
    if (tileWidth == 0 || tileHeight == 0 || tileBytes == 0 || tileBytes > MemoryLimitBytes()) {
        d.refusal = "damaged TIFF: tiles of " + std::to_string(tileWidth) + " x " +
                    std::to_string(tileHeight) + " pixels";
        return false;
    }
    buffer.resize(size_t(tileBytes));
    const size_t rowBytes = size_t(TIFFTileRowSize64(d.tiff));
    const int planes = d.layout.planar == PLANARCONFIG_SEPARATE ? d.taken : 1;
    for (uint32_t ty = 0; ty < d.layout.height; ty += tileHeight) {
        const uint32_t down = std::min(tileHeight, d.layout.height - ty);
        GrowRows(d.image, int32_t(ty + down));
        for (uint32_t tx = 0; tx < d.layout.width; tx += tileWidth)
            for (int plane = 0; plane < planes; ++plane) {
                if (d.Cancel() ||
                    TIFFReadTile(d.tiff, buffer.data(), tx, ty, 0, uint16_t(plane)) < 0)
                    return false;
                const uint32_t across = std::min(tileWidth, d.layout.width - tx);
                for (uint32_t row = 0; row < down; ++row)
                    PutSamples(d, buffer.data() + row * rowBytes, tx, ty + row, across,
                               planes > 1 ? plane : -1);
            }
        d.Progress(double(ty + down) / double(d.layout.height));
    }
    return true;
}

uint8_t Unpremultiplied(uint32_t colour, uint32_t alpha)
{
    return uint8_t(alpha == 0 ? 0 : std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

// What the samples read as stored still need: Lab converted into sRGB, palette colours,
// white-is-zero grey turned round, and associated (premultiplied) alpha divided out, as the
// other formats hold it. False when the conversion cannot be made.
bool FinishDirect(TiffDecoding& d)
{
    const Layout& l = d.layout;
    if (l.photometric == PHOTOMETRIC_CIELAB) {
        if (!LabToSrgb(d.image.pixels.data(), size_t(d.image.width) * size_t(d.image.height),
                       d.image.channels)) {
            d.refusal = "lcms2 cannot convert the Lab-colour TIFF";
            return false;
        }
        d.image.metadata.iccProfile = CmykToRgb::SrgbProfile(); // what the pixels now are
    }
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    int shift = 0;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        TIFFGetField(d.tiff, TIFFTAG_COLORMAP, &red, &green, &blue);
        // Some writers store 8-bit colour maps; libtiff and other readers take them as they are.
        bool wide = false;
        for (int i = 0; i < 256; ++i)
            wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        shift = wide ? 8 : 0;
    }
    const bool inverted = l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool associated = d.image.channels == 4 && l.alpha == EXTRASAMPLE_ASSOCALPHA;
    if (red == nullptr && !inverted && !associated)
        return true;
    const int channels = d.image.channels;
    for (int32_t y = 0; y < d.image.height; ++y) {
        uint8_t* pixel = d.image.Row(y);
        for (int32_t x = 0; x < d.image.width; ++x, pixel += channels) {
            if (red != nullptr) {
                const uint8_t index = pixel[0];
                pixel[0] = uint8_t(red[index] >> shift);
                pixel[1] = uint8_t(green[index] >> shift);
                pixel[2] = uint8_t(blue[index] >> shift);
            }
            if (inverted)
                for (int c = 0; c < 3; ++c)
                    pixel[c] = uint8_t(255 - pixel[c]);
            if (associated)
                for (int c = 0; c < 3; ++c)
                    pixel[c] = Unpremultiplied(pixel[c], pixel[3]);
        }
    }
    return true;
}

// Any other kind, through libtiff's RGBA reader, some rows at a time. It hands RGB with alpha
// back multiplied in, which is undone here; grey with alpha it leaves as stored.
bool ReadConverted(TiffDecoding& d)
{
    // libtiff's old-style JPEG decoder cannot start a strip or tile part-way down (it crashes
    // or hands back other rows), so such a file is read in one band.
    const bool whole = d.layout.compression == COMPRESSION_OJPEG;
    const uint32_t band = whole ? d.layout.height : 64;
    const uint64_t rasterBytes = uint64_t(d.layout.width) * band * sizeof(uint32_t);
    std::vector<uint32_t> raster;
    try {
        if (rasterBytes > MemoryLimitBytes())
            throw std::bad_alloc();
        raster.resize(size_t(d.layout.width) * band);
    } catch (const std::bad_alloc&) {
        d.refusal = "this old-style JPEG TIFF is read whole, and there is not enough memory for "
                    "that";
        return false;
    }
    char message[1024] = "";
    TIFFRGBAImage reader{};
    // Not stopped on libtiff's word: a decoding error reaches OnError, which fails the read.
    if (!TIFFRGBAImageBegin(&reader, d.tiff, 0, message)) {
        d.refusal = NotRgbRefusal(KindName(d.layout), false);
        return false;
    }
    reader.req_orientation = reader.orientation; // turned upright with the EXIF orientation
    const bool premultiplied =
        reader.alpha == EXTRASAMPLE_ASSOCALPHA ||
        (reader.alpha == EXTRASAMPLE_UNASSALPHA && reader.photometric == PHOTOMETRIC_RGB);
    bool ok = true;
    for (uint32_t y = 0; ok && y < d.layout.height; y += band) {
        const uint32_t rows = std::min(band, d.layout.height - y);
        reader.row_offset = int(y);
        ok = !d.Cancel() && TIFFRGBAImageGet(&reader, raster.data(), d.layout.width, rows);
        GrowRows(d.image, int32_t(y + rows));
        d.Progress(double(y + rows) / double(d.layout.height));
        for (uint32_t row = 0; ok && row < rows; ++row) {
            uint8_t* to = d.image.Row(int32_t(y + row));
            const uint32_t* from = raster.data() + size_t(row) * d.layout.width;
            for (uint32_t x = 0; x < d.layout.width; ++x, to += d.image.channels) {
                const uint32_t alpha = TIFFGetA(from[x]);
                const uint32_t rgb[3] = {TIFFGetR(from[x]), TIFFGetG(from[x]), TIFFGetB(from[x])};
                const bool divide = d.image.channels == 4 && premultiplied && alpha != 255;
                for (int c = 0; c < 3; ++c)
                    to[c] = divide ? Unpremultiplied(rgb[c], alpha) : uint8_t(rgb[c]);
                if (d.image.channels == 4)
                    to[3] = uint8_t(alpha);
            }
        }
    }
    TIFFRGBAImageEnd(&reader);
    return ok;
}

// Whether libtiff's RGBA reader takes the file; it is set up and let go again.
bool RgbaReaderTakes(TIFF* tiff)
{
    char message[1024];
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 1, message))
        return false;
    TIFFRGBAImageEnd(&reader);
    return true;
}

// The channels the file will give and how they are read, or 0 with a refusal.
int PlanPixels(TiffDecoding& d, Route* route)
{
    Layout& l = d.layout;
    // A JPEG-compressed YCbCr TIFF, as most editors write one, is decoded to RGB by libjpeg.
    if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR &&
        l.planar == PLANARCONFIG_CONTIG && l.bits == 8 && l.Colours() == 3 &&
        TIFFSetField(d.tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        l.photometric = PHOTOMETRIC_RGB;
    const bool unsignedSamples = l.format == SAMPLEFORMAT_UINT && (l.bits == 8 || l.bits == 16);
    // Three colours, and at most one sample beyond them: a file that counts an extra sample
    // among three would have its blue taken for alpha.
    const bool rgb = unsignedSamples && l.photometric == PHOTOMETRIC_RGB &&
                     ((l.samples == 3 && l.extras == 0) || (l.samples == 4 && l.extras <= 1));
    const bool grey =
        unsignedSamples && l.Colours() == 1 && l.samples <= 2 &&
        (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE);
    const bool palette = l.format == SAMPLEFORMAT_UINT && l.bits == 8 && l.Colours() == 1 &&
                         l.samples <= 2 && l.photometric == PHOTOMETRIC_PALETTE;
    // Lab's a* and b* are signed, whatever the sample format says; lcms2 converts it.
    const bool lab = (l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_INT) &&
                     l.bits == 8 && l.Colours() == 3 && l.samples <= 4 &&
                     l.photometric == PHOTOMETRIC_CIELAB;
    const bool direct = rgb || grey || palette || lab;
    // 16-bit and float RGB keep their depth (16-bit unless conversion was asked for); an
    // alpha multiplied into the colours is divided out at 8 bits only.
    const bool floats = l.format == SAMPLEFORMAT_IEEEFP && l.bits == 32;
    if (l.photometric == PHOTOMETRIC_RGB && (l.samples == 3 || l.samples == 4) &&
        l.alpha != EXTRASAMPLE_ASSOCALPHA &&
        (floats || (l.format == SAMPLEFORMAT_UINT && l.bits == 16 && !d.options.convert))) {
        *route = Route::Direct;
        d.depth = floats ? SampleDepth::F32 : SampleDepth::U16;
        d.taken = l.samples;
        return l.samples;
    }
    if (rgb && l.bits == 8) {
        *route = Route::Direct;
        d.taken = l.samples;
        return l.samples;
    }
    const bool convertible = direct || (l.format == SAMPLEFORMAT_UINT && RgbaReaderTakes(d.tiff));
    if (!d.options.convert || !convertible) {
        d.refusal = NotRgbRefusal(KindName(l), convertible);
        return 0;
    }
    *route = direct ? Route::Direct : Route::Converted;
    const int channels = l.extras > 0 ? 4 : 3;
    d.taken = std::min<int>(l.samples, l.Colours() + (channels == 4 ? 1 : 0));
    return channels;
}

void ReadTags(TIFF* tiff, ImageMetadata& metadata)
{
    uint32_t size = 0;
    void* data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data) && data != nullptr)
        metadata.iccProfile.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &size, &data) && data != nullptr)
        metadata.xmp.assign(static_cast<char*>(data), size);
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0 && unit >= RESUNIT_NONE &&
        unit <= RESUNIT_CENTIMETER)
        metadata.resolution = {x, y, Resolution::Unit(unit)}; // the same numbers as TIFF's
}

// libtiff's messages in words a photographer can read; most say plainly what is wrong.
std::string PlainMessage(const std::string& message)
{
    for (const char* part : {"strip", "tile"}) {
        const std::string prefix = std::string("Read error on ") + part + " ";
        if (message.rfind(prefix, 0) == 0)
            return std::string("the data of ") + part + " " +
                   message.substr(prefix.size(), message.find(';') - prefix.size()) +
                   " is missing or cut short";
    }
    return message;
}

bool DecodeSteps(TiffDecoding& d, ImageFileInfo& info, std::vector<uint8_t>& buffer)
{
    const int pages = CountPages(d.tiff);
    if (pages > 1) {
        d.refusal = "the TIFF file holds " + std::to_string(pages) +
                    " pages; the filter takes one picture, and writing the first alone would "
                    "lose the others (split the pages first)";
        return false;
    }
    d.layout = ReadLayout(d.tiff);
    // A picture too large to take at all is refused as that, not by a kind --convert converts.
    d.refusal = SizeRefusal(d.layout.width, d.layout.height, 3);
    if (!d.refusal.empty())
        return false;
    Route route = Route::Direct;
    const int channels = PlanPixels(d, &route);
    if (channels == 0)
        return false;
    // Rows are added as their data is decoded: a few bytes claiming a huge image stay small.
    if (!ReserveImage(d.image, int32_t(std::min<uint32_t>(d.layout.width, INT32_MAX)),
                      int32_t(std::min<uint32_t>(d.layout.height, INT32_MAX)), channels, d.refusal,
                      d.depth))
        return false;
    ReadTags(d.tiff, d.image.metadata);
    if (d.layout.photometric != PHOTOMETRIC_RGB)
        KeepOnlyRgbProfile(d.image.metadata);
    info.tiffCompression = d.layout.compression == COMPRESSION_NONE  ? TiffCompression::None
                           : d.layout.compression == COMPRESSION_LZW ? TiffCompression::Lzw
                                                                     : TiffCompression::Deflate;
    if (route == Route::Converted)
        return ReadConverted(d);
    const StripReading atOnce = d.layout.tiled ? StripReading::NotSplit : ReadStripsAtOnce(d);
    if (atOnce == StripReading::Cancelled)
        return false;
    if (atOnce == StripReading::NotSplit &&
        !(d.layout.tiled ? ReadTiles(d, buffer) : ReadStrips(d, buffer)))
        return false;
    return FinishDirect(d);
}

using ByteRanges = std::vector<std::pair<uint64_t, uint64_t>>; // from, to

// Where the picture's strips or tiles lie in the file, in order.
ByteRanges PixelData(TIFF* tiff, uint64_t size)
{
    const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    ByteRanges ranges;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = TIFFGetStrileOffset(tiff, i), bytes = TIFFGetStrileByteCount(tiff, i);
        if (at < size && bytes > 0)
            ranges.emplace_back(at, at + std::min(bytes, size - at));
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// EXIF and IPTC, which Exiv2 reads from the whole file in memory. From a file read by offset,
// Exiv2 is given its bytes but for the picture's strips or tiles, which stay zero and take no
// memory (calloc leaves the pages of a large block untouched).
bool ReadMetadata(const TiffFile& file, const ByteRanges& pixelData, ImageMetadata& metadata)
{
    if (file.data != nullptr) {
        ReadTiffMetadata(file.data, size_t(file.size), metadata);
        return true;
    }
    const std::unique_ptr<uint8_t, decltype(&std::free)> bytes(
        static_cast<uint8_t*>(std::calloc(size_t(file.size), 1)), &std::free);
    if (!bytes)
        return false;
    int failure = 0;
    const auto read = [&](uint64_t from, uint64_t to) {
        return ReadAt(file, from, bytes.get() + from, to - from, failure) == to - from;
    };
    uint64_t at = 0;
    for (const auto& [from, to] : pixelData) {
        if (from > at && !read(at, from))
            return false;
        at = std::max(at, to);
    }
    if (at < file.size && !read(at, file.size))
        return false;
    ReadTiffMetadata(bytes.get(), size_t(file.size), metadata);
    return true;
}

// The picture and its metadata from the file, or false with the error.
bool DecodeFrom(TiffFile& file, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error)
{
    TiffDecoding d(options, image);
    d.file = &file;
    std::vector<uint8_t> buffer;
    bool decoded = false;
    ByteRanges pixelData;
    {
        const OwnedTiff tiff = OpenTiff(file, "r");
        d.tiff = tiff.get();
        decoded = tiff && DecodeSteps(d, info, buffer);
        if (decoded && file.data == nullptr)
            pixelData = PixelData(tiff.get(), file.size);
    }
    if (decoded && file.message.empty() && ReadMetadata(file, pixelData, image.metadata)) {
        if (!file.skippedTag.empty() && options.warn)
            options.warn("TIFF tag " + file.skippedTag +
                         " is of a kind that cannot be read; it is left out");
        return true;
    }
    error = d.cancelled            ? "cancelled"
            : !d.refusal.empty()   ? d.refusal
            : file.message.empty() ? "damaged TIFF: its pixels cannot be decoded"
                                   : "damaged TIFF: " + PlainMessage(file.message);
    return false;
}

} // namespace

bool DecodeTiff(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error)
{
    // A regular file is read by offset, a few strips at a time. One that fails so is read
    // again whole, as a pipe is, and its fault told as libtiff tells it from memory.
    TiffFile file;
    if (in.RegularFile(&file.descriptor, &file.start) && in.FileSize() > file.start &&
        in.FileSize() - file.start < MemoryLimitBytes()) {
        file.size = in.FileSize() - file.start;
        if (DecodeFrom(file, options, image, info, error))
            return true;
        if (in.Cancelled()) {
            error = "cancelled";
            return false;
        }
        image = Image();
    }
    TiffFile whole;
    if (!in.ReadAll(whole.bytes, "TIFF", error))
        return false;
    whole.data = whole.bytes.data();
    whole.size = whole.bytes.size();
    return DecodeFrom(whole, options, image, info, error);
}
