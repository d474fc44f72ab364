// TIFF written in strips of about 256 KiB, compressed on the encoder pool and written to the
// stream in order as they are done, so that no more than a few strips are held beside the
// image. libtiff writes a file without EXIF, IPTC and XMP itself. For one with them, Exiv2
// lays out a small file of the same directory with stand-in strips of a byte; that file goes
// first, the strips after it as Exiv2 would place them, and their offsets and sizes are filled
// in at the end.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <stdexcept>

#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/codecs/tiff_handle.h"
#include "app/image_files/encoding/encoder_memory.h"
#include "app/image_files/encoding/encoder_pool.h"
#include "app/image_files/metadata/exiv2_metadata.h"

namespace {

uint16_t CompressionTag(TiffCompression compression)
{
    switch (compression) {
    case TiffCompression::None:
        return COMPRESSION_NONE;
    case TiffCompression::Lzw:
        return COMPRESSION_LZW;
    default:
        return COMPRESSION_ADOBE_DEFLATE;
    }
}

struct StripPlan {
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rows = 0;  // a strip's, the last one's fewer
    uint32_t count = 0; // strips
};

// About 256 KiB of pixels a strip, and at least one row: enough to compress well, and tens
// of rows to compress on each core at once.
StripPlan PlanStrips(const Image& image, const WriteOptions& options)
{
    StripPlan plan;
    plan.compression = CompressionTag(options.tiffCompression);
    plan.rows =
        uint32_t(std::clamp<size_t>((256 << 10) / image.RowBytes(), 1, size_t(image.height)));
    plan.count = (uint32_t(image.height) + plan.rows - 1) / plan.rows;
    return plan;
}

// The fields of `rows` rows of the image in strips of `stripRows`.
void SetPixelFields(TIFF* tiff, const Image& image, uint32_t rows, uint32_t stripRows,
                    uint16_t compression)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.channels));
    const bool floats = image.depth == SampleDepth::F32;
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * BytesPerSample(image.depth)));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (compression != COMPRESSION_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR,
                     floats ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    if (image.channels == 4) {
        const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, stripRows);
}

// The whole file's fields: the pixels', the resolution and the colour profile.
void SetFileFields(TIFF* tiff, const Image& image, const StripPlan& plan)
{
    SetPixelFields(tiff, image, uint32_t(image.height), plan.rows, plan.compression);
    const ImageMetadata& metadata = image.metadata;
    if (metadata.resolution.unit != Resolution::None) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(metadata.resolution.x));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(metadata.resolution.y));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(metadata.resolution.unit));
    }
    if (!metadata.iccProfile.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(metadata.iccProfile.size()),
                     metadata.iccProfile.data());
}

// One strip, compressed by libtiff in a file of its own as the whole file's strip would be
// (its codec starts afresh on every strip); on a pool thread.
struct CompressedStrip {
    std::vector<uint8_t> bytes; // the strip's, from `begin` on
    size_t begin = 0, size = 0;
    HeldBytes held;
};

std::unique_ptr<CompressedStrip> CompressStrip(const Image& image, uint32_t first, uint32_t rows,
                                               uint16_t compression)
{
    auto strip = std::make_unique<CompressedStrip>();
    const size_t size = size_t(rows) * image.RowBytes();
    // libtiff's predictor works in place.
    std::vector<uint8_t> pixels(image.Row(int32_t(first)), image.Row(int32_t(first)) + size);
    if (compression == COMPRESSION_NONE) {
        strip->bytes = std::move(pixels);
        strip->size = size;
    } else {
        TiffFile scratch;
        scratch.bytes.reserve(size + (16 << 10)); // grown, it would be copied
        const OwnedTiff tiff = OpenTiff(scratch, "w");
        if (!tiff)
            throw std::runtime_error("cannot write TIFF: " + scratch.message);
        SetPixelFields(tiff.get(), image, rows, rows, compression);
        uint64_t *offsets = nullptr, *counts = nullptr;
        if (TIFFWriteEncodedStrip(tiff.get(), 0, pixels.data(), tmsize_t(size)) < 0 ||
            !TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets) ||
            !TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) ||
            offsets[0] + counts[0] > scratch.bytes.size())
            throw std::runtime_error("cannot write TIFF: " + scratch.message);
        strip->begin = size_t(offsets[0]);
        strip->size = size_t(counts[0]);
        strip->bytes = std::move(scratch.bytes);
    }
    strip->held.Resize(strip->bytes.capacity());
    return strip;
}

// Takes the strips in order; false when it cannot.
using StripSink = std::function<bool(uint32_t strip, const uint8_t* bytes, size_t size)>;

// The strips are compressed on the encoder pool, a bounded number at once, and handed to the
// sink in order as they are done.
bool CompressInOrder(const Image& image, const StripPlan& plan, const WriteOptions& options,
                     const StripSink& sink, bool* cancelled, std::string& failure)
{
    const uint32_t height = uint32_t(image.height), stripRows = plan.rows;
    const uint16_t compression = plan.compression;
    const uint32_t inFlight = uint32_t(EncoderThreadCount()) * 3 / 2 + 1;
    std::deque<std::future<std::unique_ptr<CompressedStrip>>> running;
    uint32_t started = 0;
    bool ok = true;
    for (uint32_t next = 0; next < plan.count && ok; ++next) {
        std::unique_ptr<CompressedStrip> strip;
        try {
            for (; started < plan.count && started < next + inFlight; ++started) {
                const uint32_t first = started * stripRows;
                running.push_back(
                    EncoderPool().Submit([&image, first, compression, stripRows, height] {
                        return CompressStrip(image, first, std::min(stripRows, height - first),
                                             compression);
                    }));
            }
            while (running.front().wait_for(std::chrono::milliseconds(20)) !=
                   std::future_status::ready)
                if ((*cancelled = options.cancelled && options.cancelled()))
                    break;
            if (*cancelled)
                break;
            strip = running.front().get();
        } catch (const std::bad_alloc&) {
            failure = "not enough memory to write the image";
            break;
        } catch (const std::runtime_error& error) {
            failure = error.what();
            break;
        }
        running.pop_front();
        ok = sink(next, strip->bytes.data() + strip->begin, strip->size);
        if (options.progress)
            options.progress(double(next + 1) / double(plan.count));
        if ((*cancelled = options.cancelled && options.cancelled())) // also when strips are ahead
            break;
    }
    for (auto& strip : running) // every strip started has ended before the image goes
        strip.wait();
    return ok && !*cancelled && failure.empty();
}

// A file's directory written ahead of its strips, and where in it the strips' offsets and
// sizes are to be filled in.
struct DirectoryAhead {
    std::vector<uint8_t> bytes;
    uint64_t offsetsAt = 0, countsAt = 0; // four-byte values, one a strip
    uint64_t stripsAt = 0;                // where the first strip goes
    bool bigEndian = false;
};

uint32_t Number(const std::vector<uint8_t>& bytes, uint64_t at, int size, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(bytes[size_t(at) + size_t(i)]) << 8 * (bigEndian ? size - 1 - i : i);
    return value;
}

void PutNumber(uint8_t* to, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        to[i] = uint8_t(value >> 8 * (bigEndian ? 3 - i : i));
}

// Finds the strips' offsets and sizes in the first directory of a classic TIFF file, each
// `count` four-byte values; false when they are not so.
bool FindStripFields(DirectoryAhead& ahead, uint32_t count)
{
    const std::vector<uint8_t>& b = ahead.bytes;
    if (b.size() < 8 || !((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')))
        return false;
    ahead.bigEndian = b[0] == 'M';
    const uint64_t directory = Number(b, 4, 4, ahead.bigEndian);
    if (directory + 2 > b.size())
        return false;
    const uint32_t entries = Number(b, directory, 2, ahead.bigEndian);
    if (directory + 2 + uint64_t(entries) * 12 > b.size())
        return false;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint64_t entry = directory + 2 + uint64_t(e) * 12;
        const uint32_t tag = Number(b, entry, 2, ahead.bigEndian);
        if (tag != TIFFTAG_STRIPOFFSETS && tag != TIFFTAG_STRIPBYTECOUNTS)
            continue;
        if (Number(b, entry + 2, 2, ahead.bigEndian) != TIFF_LONG ||
            Number(b, entry + 4, 4, ahead.bigEndian) != count)
            return false;
        const uint64_t values = count == 1 ? entry + 8 : Number(b, entry + 8, 4, ahead.bigEndian);
        if (values + uint64_t(count) * 4 > b.size())
            return false;
        (tag == TIFFTAG_STRIPOFFSETS ? ahead.offsetsAt : ahead.countsAt) = values;
    }
    return ahead.offsetsAt != 0 && ahead.countsAt != 0;
}

// Where Exiv2 put the stand-in strips, each a byte and one of padding: at the end, where the
// real ones then go; else they stay and the real ones follow the file.
void PlaceStrips(DirectoryAhead& ahead, uint32_t count)
{
    const uint64_t first = Number(ahead.bytes, ahead.offsetsAt, 4, ahead.bigEndian);
    bool atEnd = first + uint64_t(count) * 2 == ahead.bytes.size();
    for (uint32_t i = 0; i < count && atEnd; ++i)
        atEnd = Number(ahead.bytes, ahead.offsetsAt + uint64_t(i) * 4, 4, ahead.bigEndian) ==
                first + uint64_t(i) * 2;
    if (atEnd) {
        ahead.bytes.resize(size_t(first));
    } else if (ahead.bytes.size() % 2 != 0) {
        ahead.bytes.push_back(0);
    }
    ahead.stripsAt = ahead.bytes.size();
}

// The directory of the file with its metadata, laid out by Exiv2; false when Exiv2 cannot add
// the metadata (`note` then says so) or its layout is not one to fill in.
bool MakeDirectoryAhead(const Image& image, const StripPlan& plan, DirectoryAhead& ahead,
                        std::string& note)
{
    TiffFile file;
    {
        const OwnedTiff tiff = OpenTiff(file, "w");
        if (!tiff)
            return false;
        SetFileFields(tiff.get(), image, plan);
        uint8_t standIn = 0;
        for (uint32_t strip = 0; strip < plan.count; ++strip)
            if (TIFFWriteRawStrip(tiff.get(), strip, &standIn, 1) < 0)
                return false;
        if (!TIFFWriteDirectory(tiff.get()))
            return false;
    }
    if (!file.message.empty())
        return false;
    ahead.bytes = std::move(file.bytes);
    EmbedTiffMetadata(ahead.bytes, image.metadata, note);
    if (!note.empty())
        return false;
    if (!FindStripFields(ahead, plan.count)) {
        note = kTiffMetadataLeftOut;
        return false;
    }
    PlaceStrips(ahead, plan.count);
    return true;
}

std::string WriteFailure(const TiffFile& file)
{
    return file.failure != 0      ? std::string("cannot write: ") + std::strerror(file.failure)
           : file.message.empty() ? "cannot write TIFF"
                                  : "cannot write TIFF: " + file.message;
}

// libtiff writes the whole file to the stream.
bool WriteThroughLibtiff(FILE* out, const Image& image, const StripPlan& plan,
                         const WriteOptions& options, bool* cancelled, std::string& failure)
{
    TiffFile file;
    file.out = out;
    bool written = false;
    {
        const OwnedTiff tiff = OpenTiff(file, "w");
        if (!tiff) {
            failure = WriteFailure(file);
            return false;
        }
        SetFileFields(tiff.get(), image, plan);
        const StripSink sink = [&tiff](uint32_t strip, const uint8_t* bytes, size_t size) {
            return TIFFWriteRawStrip(tiff.get(), strip, const_cast<uint8_t*>(bytes),
                                     tmsize_t(size)) >= 0;
        };
        written = CompressInOrder(image, plan, options, sink, cancelled, failure) &&
                  TIFFWriteDirectory(tiff.get()) != 0;
    }
    written = written && file.message.empty() && file.failure == 0 && EndStream(file);
    if (!written && failure.empty() && !*cancelled)
        failure = WriteFailure(file);
    return written;
}

// The directory, then the strips, each padded to an even size as Exiv2 pads them; then their
// offsets and sizes into the directory.
bool WriteAfterDirectory(FILE* out, DirectoryAhead& ahead, const Image& image,
                         const StripPlan& plan, const WriteOptions& options, bool* cancelled,
                         std::string& failure)
{
    if (!WriteBytes(out, ahead.bytes, failure))
        return false;
    std::vector<uint8_t> offsets(size_t(plan.count) * 4), counts(size_t(plan.count) * 4);
    uint64_t at = ahead.stripsAt;
    const StripSink sink = [&](uint32_t strip, const uint8_t* bytes, size_t size) {
        if (at + size + 1 > UINT32_MAX) {
            failure = "cannot write TIFF: the file would be larger than 4 GiB";
            return false;
        }
        PutNumber(offsets.data() + size_t(strip) * 4, uint32_t(at), ahead.bigEndian);
        PutNumber(counts.data() + size_t(strip) * 4, uint32_t(size), ahead.bigEndian);
        const uint8_t padding = 0;
        at += size + size % 2;
        return WriteBytes(out, bytes, size, failure) &&
               (size % 2 == 0 || WriteBytes(out, &padding, 1, failure));
    };
    if (!CompressInOrder(image, plan, options, sink, cancelled, failure))
        return false;
    const auto fill = [&](uint64_t where, const std::vector<uint8_t>& values) {
        if (fseeko(out, off_t(where), SEEK_SET) == 0)
            return WriteBytes(out, values, failure);
        failure = std::string("cannot write: ") + std::strerror(errno);
        return false;
    };
    if (!fill(ahead.offsetsAt, offsets) || !fill(ahead.countsAt, counts))
        return false;
    if (fseeko(out, off_t(at), SEEK_SET) == 0) // a memory stream ends where it was left
        return true;
    failure = std::string("cannot write: ") + std::strerror(errno);
    return false;
}

} // namespace

bool EncodeTiff(FILE* out, const Image& image, const WriteOptions& options, std::string& error)
{
    const StripPlan plan = PlanStrips(image, options);
    bool cancelled = false, written = false;
    std::string failure, note;
    DirectoryAhead ahead;
    if (HoldsTiffMetadata(image.metadata) && MakeDirectoryAhead(image, plan, ahead, note))
        written = WriteAfterDirectory(out, ahead, image, plan, options, &cancelled, failure);
    else
        written = WriteThroughLibtiff(out, image, plan, options, &cancelled, failure);
    if (!written) {
        error = cancelled ? "cancelled" : failure;
        return false;
    }
    if (!note.empty() && options.warn)
        options.warn(note);
    return true;
}
