// PNG writing on every core. libpng writes the signature, the header and the metadata chunks;
// the pixels are filtered and deflated in bands on the encoder pool and joined into one zlib
// stream as parallel gzip joins its blocks: every band but the last ends on a byte boundary
// (a sync flush), each starts with the 32 KiB before it as its dictionary, and the bands'
// Adler-32 sums are joined. Bands depend only on the image, so the bytes do not depend on
// the thread count (ISA-L picks its code for the processor, so they may from one machine to
// another).
//
// The checksums are libdeflate's, several times as fast as zlib's; joining them stays zlib's.
//
// libpng reports errors by longjmp, so its setjmp sits in a function whose own locals are all
// trivial; everything with a destructor lives in the caller's frame.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <deque>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <png.h>
#include <vector>
#include <zlib.h>

#include "app/image_files/codecs/png_row_filters.h"
#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/encoding/band_deflate.h"
#include "app/image_files/encoding/encoder_memory.h"
#include "app/image_files/encoding/encoder_pool.h"
#include "app/image_files/metadata/png_metadata.h"

namespace {

constexpr size_t kBandBytes = 512 * 1024;        // filtered bytes in a band (at least one row)
constexpr size_t kWindow = 32 * 1024;            // what deflate can look back on
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C}; // deflate, 32 KiB window, default level

struct HeaderWriting {
    FILE* out;
    const Image& image;
    std::string message;
    png_structp png = nullptr;
    png_infop pngInfo = nullptr;
};

void OnError(png_structp png, png_const_charp message)
{
    static_cast<HeaderWriting*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool RunHeaderSteps(HeaderWriting& h)
{
    if (setjmp(png_jmpbuf(h.png)))
        return false;
    png_init_io(h.png, h.out);
    // A profile libpng finds inconsistent is dropped with a warning rather than failing the write.
    png_set_benign_errors(h.png, 1);
    png_set_IHDR(h.png, h.pngInfo, png_uint_32(h.image.width), png_uint_32(h.image.height),
                 int(8 * BytesPerSample(h.image.depth)),
                 h.image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The metadata chunks, through libpng so that it checks them as it always has.
    EmbedPngMetadata(h.png, h.pngInfo, h.image.metadata);
    png_write_info(h.png, h.pngInfo);
    return true;
}

bool WriteHeader(FILE* out, const Image& image, std::string& error)
{
    HeaderWriting h{out, image, {}};
    h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &h, OnError, OnWarning);
    h.pngInfo = h.png ? png_create_info_struct(h.png) : nullptr;
    const bool created = h.pngInfo != nullptr;
    const bool written = created && RunHeaderSteps(h);
    png_destroy_write_struct(&h.png, &h.pngInfo);
    if (!written)
        error = created ? "cannot write PNG: " + h.message : "out of memory";
    return written;
}

// One band of rows, filtered and deflated on a pool thread.
struct Band {
    int32_t firstRow = 0, rows = 0;
    std::vector<uint8_t> deflated;
    uLong adler = 0;     // of the filtered bytes
    uLong crc = 0;       // of "IDAT" and the deflated bytes
    size_t filtered = 0; // bytes before compression
    bool done = false, failed = false;
    HeldBytes held; // the deflated bytes, until written
};

class BandEncoder {
public:
    explicit BandEncoder(const Image& image);
    ~BandEncoder()
    {
        StopAndDrain();
    }
    size_t BandCount() const
    {
        return bands_.size();
    }
    void Start(size_t index);                 // [any thread]
    bool AwaitBand(size_t index, int waitMs); // true once done
    Band& At(size_t index)
    {
        return bands_[index];
    }
    void StopAndDrain(); // every band started has ended

private:
    void Submit(size_t index);
    void Encode(Band& band); // [worker-thread]
    void FilterRows(int32_t first, int32_t count, uint8_t* out, std::vector<uint8_t>& scratch,
                    std::vector<uint8_t>& zeros) const;
    const uint8_t* StoredRow(int32_t y, uint8_t* bigEndian) const;

    const Image& image_;
    const size_t rowBytes_, filteredRow_;
    std::deque<Band> bands_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t running_ = 0;
};

BandEncoder::BandEncoder(const Image& image)
    : image_(image), rowBytes_(image.RowBytes()), filteredRow_(image.RowBytes() + 1)
{
    const int32_t rowsPerBand = int32_t(std::max<size_t>(1, kBandBytes / filteredRow_));
    for (int32_t y = 0; y < image.height; y += rowsPerBand) {
        Band& band = bands_.emplace_back();
        band.firstRow = y;
        band.rows = std::min(rowsPerBand, image.height - y);
    }
}

// A row as PNG stores it: 16-bit samples most significant byte first, into `bigEndian`.
const uint8_t* BandEncoder::StoredRow(int32_t y, uint8_t* bigEndian) const
{
    if (image_.depth == SampleDepth::U8)
        return image_.Row(y);
    const uint8_t* row = image_.Row(y);
    for (size_t i = 0; i < rowBytes_; i += 2) {
        uint16_t sample;
        std::memcpy(&sample, row + i, 2);
        bigEndian[i] = uint8_t(sample >> 8);
        bigEndian[i + 1] = uint8_t(sample);
    }
    return bigEndian;
}

void BandEncoder::FilterRows(int32_t first, int32_t count, uint8_t* out,
                             std::vector<uint8_t>& scratch, std::vector<uint8_t>& zeros) const
{
    // scratch: this row and the one above as stored, and the filters' spare row.
    uint8_t* current = scratch.data();
    uint8_t* previous = current + rowBytes_;
    uint8_t* spare = previous + rowBytes_;
    for (int32_t y = first; y < first + count; ++y, out += filteredRow_) {
        const uint8_t* above = y > 0 ? StoredRow(y - 1, previous) : zeros.data();
        FilterPngRow(StoredRow(y, current), above, rowBytes_, int(image_.PixelBytes()), out, spare);
    }
}

// The deflate engines' own state, beside the buffers counted where they are made.
constexpr size_t kDeflateState = 512 * 1024;

void BandEncoder::Encode(Band& band)
{
    HeldBytes working(4 * rowBytes_ + kDeflateState +
                      3 * (size_t(band.rows) + 32 * 1024 / filteredRow_ + 1) * filteredRow_);
    std::vector<uint8_t> scratch(3 * rowBytes_), zeros(rowBytes_);
    // The rows before the band, filtered as their own band filters them, are its dictionary.
    const int32_t lookBack =
        std::min(band.firstRow, int32_t((kWindow + filteredRow_ - 1) / filteredRow_));
    // Left unset until filtered: zeroing them first cost as much as the checksums.
    const size_t beforeSize = size_t(lookBack) * filteredRow_;
    const std::unique_ptr<uint8_t[]> before(new uint8_t[beforeSize]);
    FilterRows(band.firstRow - lookBack, lookBack, before.get(), scratch, zeros);
    band.filtered = size_t(band.rows) * filteredRow_;
    const std::unique_ptr<uint8_t[]> filtered(new uint8_t[band.filtered]);
    FilterRows(band.firstRow, band.rows, filtered.get(), scratch, zeros);
    band.adler = libdeflate_adler32(1, filtered.get(), band.filtered);

    const bool first = band.firstRow == 0;
    if (first)
        band.deflated.assign(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
    DeflateBand({before.get(), beforeSize, filtered.get(), band.filtered,
                 band.firstRow + band.rows == image_.height},
                band.deflated);
    band.crc = libdeflate_crc32(libdeflate_crc32(0, "IDAT", 4), band.deflated.data(),
                                band.deflated.size());
    band.deflated.shrink_to_fit(); // the room made for the worst case, until the band is written
    band.held.Resize(band.deflated.capacity());
}

void BandEncoder::Start(size_t index)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    try {
        Submit(index);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        throw;
    }
}

void BandEncoder::Submit(size_t index)
{
    EncoderPool().Submit([this, index] {
        Band& band = bands_[index];
        bool failed = false;
        if (!stopping_.load()) {
            try {
                Encode(band);
            } catch (const std::bad_alloc&) {
                band.deflated = std::vector<uint8_t>(); // "= {}" would keep the capacity
                band.held.Resize(0);
                failed = true;
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        band.failed = failed;
        band.done = true;
        --running_;
        changed_.notify_all();
    });
}

bool BandEncoder::AwaitBand(size_t index, int waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                             [&] { return bands_[index].done; });
}

void BandEncoder::StopAndDrain()
{
    stopping_ = true;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
}

void PutBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

bool Put(FILE* out, const void* bytes, size_t size, std::string& error)
{
    if (std::fwrite(bytes, 1, size, out) == size)
        return true;
    error = std::string("cannot write: ") + std::strerror(errno);
    return false;
}

// One IDAT chunk a band; the last also carries the stream's Adler-32.
bool PutBand(FILE* out, const Band& band, const uint8_t* tail, size_t tailSize, std::string& error)
{
    uint8_t head[8], crc[4];
    PutBigEndian(head, uint32_t(band.deflated.size() + tailSize));
    std::memcpy(head + 4, "IDAT", 4);
    const uLong tailCrc = libdeflate_crc32(0, tail, tailSize);
    PutBigEndian(crc, uint32_t(crc32_combine(band.crc, tailCrc, z_off_t(tailSize))));
    return Put(out, head, sizeof head, error) &&
           Put(out, band.deflated.data(), band.deflated.size(), error) &&
           Put(out, tail, tailSize, error) && Put(out, crc, sizeof crc, error);
}

bool PutEnd(FILE* out, std::string& error)
{
    const uint8_t end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return Put(out, end, sizeof end, error);
}

bool Cancelled(const WriteOptions& options)
{
    return options.cancelled && options.cancelled();
}

// Writes the bands in order as they finish, with a bounded number in flight.
bool WriteBands(FILE* out, BandEncoder& encoder, const WriteOptions& options, std::string& error)
{
    const size_t count = encoder.BandCount();
    // Enough to keep every thread busy while a slow band holds up the writing, and no more:
    // each holds its compressed bytes until written.
    const size_t inFlight = size_t(EncoderThreadCount()) * 3 / 2 + 1;
    size_t started = 0;
    uLong adler = adler32(0, nullptr, 0);
    for (size_t next = 0; next < count; ++next) {
        for (; started < count && started < next + inFlight; ++started)
            encoder.Start(started);
        while (!encoder.AwaitBand(next, 20))
            if (Cancelled(options)) {
                error = "cancelled";
                return false;
            }
        Band& band = encoder.At(next);
        if (band.failed) {
            error = "not enough memory to write the image";
            return false;
        }
        adler = adler32_combine(adler, band.adler, z_off_t(band.filtered));
        uint8_t trailer[4];
        PutBigEndian(trailer, uint32_t(adler));
        const bool last = next + 1 == count;
        if (!PutBand(out, band, trailer, last ? sizeof trailer : 0, error))
            return false;
        band.deflated = std::vector<uint8_t>();
        band.held.Resize(0);
        if (options.progress)
            options.progress(double(next + 1) / double(count));
        if (Cancelled(options)) {
            error = "cancelled";
            return false;
        }
    }
    return PutEnd(out, error);
}

} // namespace

bool EncodePng(FILE* out, const Image& image, const WriteOptions& options, std::string& error)
{
    if (!WriteHeader(out, image, error))
        return false;
    BandEncoder encoder(image); // waits for its bands when it goes
    return WriteBands(out, encoder, options, error);
}
