// The chunks pass through as libpng asks for them; only the header of each is read here, to
// see where the image data begins and whether libpng must decode it itself.
#include "app/image_files/codecs/png_idat_feed.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <zlib.h>

#include "app/image_files/codecs/png_unfilter.h"

namespace {

constexpr size_t kReadPiece = 1 << 20;      // the data grows as it arrives, never as claimed
constexpr uint64_t kDeflateMaxRatio = 1032; // the most bytes deflate makes of one
constexpr int32_t kRowsBetweenPolls = 64;
constexpr uint32_t kLargestLength = 0x7fffffff;
// An IDAT chunk holding an empty zlib stream, for libpng to read in place of the image data.
constexpr uint8_t kEmptyIdatHeader[8] = {0, 0, 0, 8, 'I', 'D', 'A', 'T'};
constexpr uint8_t kEmptyZlib[8] = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

uint32_t BigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool IsIdat(const uint8_t* header)
{
    return std::memcmp(header + 4, "IDAT", 4) == 0;
}

bool LittleEndian()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

// What libpng's zlib would say of a stream libdeflate refused, in libpng's words.
std::string ZlibVerdict(const std::vector<uint8_t>& data)
{
    if (!data.empty() && data[0] >> 4 > 7)
        return "IDAT: invalid window size (libpng)";
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return "IDAT: insufficient memory";
    std::vector<uint8_t> sink(1 << 16);
    size_t used = 0;
    std::string verdict = "Not enough image data";
    for (;;) {
        if (z.avail_in == 0) {
            const size_t piece = std::min<size_t>(data.size() - used, 1u << 30);
            z.next_in = const_cast<uint8_t*>(data.data() + used);
            z.avail_in = uInt(piece);
            used += piece;
        }
        z.next_out = sink.data();
        z.avail_out = uInt(sink.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END || (result == Z_BUF_ERROR && used == data.size()))
            break;
        if (result != Z_OK) {
            verdict = std::string("IDAT: ") + (z.msg                   ? z.msg
                                               : result == Z_NEED_DICT ? "missing LZ dictionary"
                                                                       : "damaged LZ stream");
            break;
        }
    }
    inflateEnd(&z);
    return verdict;
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const
    {
        libdeflate_free_decompressor(d);
    }
};

} // namespace

size_t PngIdatSpare(int32_t height)
{
    return size_t(height);
}

bool PngIdatFeed::Take(void* data, size_t size)
{
    return in_.Read(data, size) == size;
}

size_t PngIdatFeed::Read(uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        if (served_ < pending_.size()) {
            const size_t n = std::min(size - done, pending_.size() - served_);
            std::memcpy(data + done, pending_.data() + served_, n);
            served_ += n;
            done += n;
        } else if (through_ > 0) {
            const size_t wanted = size_t(std::min<uint64_t>(size - done, through_));
            const size_t got = in_.Read(data + done, wanted);
            done += got;
            through_ -= got;
            if (got < wanted)
                break;
        } else if (!NextChunk()) {
            break;
        }
    }
    return done;
}

bool PngIdatFeed::NextChunk()
{
    pending_.clear();
    served_ = 0;
    if (!started_) {
        started_ = true;
        through_ = 8; // the signature
        return true;
    }
    if (!Take(header_, sizeof header_))
        return false;
    if (IsIdat(header_) && fast_ && !direct_) {
        direct_ = true;
        pending_.assign(kEmptyIdatHeader, kEmptyIdatHeader + 8);
        return true; // the rest of the stream waits for DecodePixels
    }
    pending_.assign(header_, header_ + 8);
    const uint32_t length = BigEndian(header_);
    if (std::memcmp(header_ + 4, "IHDR", 4) == 0 && length == 13) {
        pending_.resize(8 + 13 + 4);
        if (!Take(&pending_[8], 13 + 4))
            return false;
        const uint8_t depth = pending_[8 + 8], colour = pending_[8 + 9];
        const uint8_t interlace = pending_[8 + 12];
        fast_ = (colour == 2 || colour == 6) && interlace == 0 &&
                (depth == 8 || (depth == 16 && !convert_));
    } else {
        fast_ &= std::memcmp(header_ + 4, "tRNS", 4) != 0; // becomes alpha through libpng
        through_ = uint64_t(length) + 4;
    }
    return true;
}

bool PngIdatFeed::DecodePixels(Image& image, const ReadOptions& options, std::string& message,
                               bool& cancelled)
{
    // The IDAT chunks, checked as libpng checks them, in room taken once for a file: growing
    // by halves would copy the data and hold half as much again.
    const size_t rowBytes = image.RowBytes();
    const size_t filtered = size_t(image.height) * (rowBytes + 1);
    compressed_.reserve(size_t(std::min<uint64_t>(in_.FileSize(), filtered + filtered / 8 + 4096)));
    for (;;) {
        const uint32_t length = BigEndian(header_);
        if (length > kLargestLength) {
            message = "PNG unsigned integer out of range";
            return false;
        }
        uint32_t crc = uint32_t(libdeflate_crc32(0, header_ + 4, 4));
        for (uint32_t left = length; left > 0;) {
            const size_t piece = std::min<size_t>(left, kReadPiece);
            const size_t at = compressed_.size();
            compressed_.resize(at + piece);
            if (!Take(&compressed_[at], piece)) {
                cancelled = in_.Cancelled();
                message = "the file ends early";
                return false;
            }
            crc = uint32_t(libdeflate_crc32(crc, &compressed_[at], piece));
            left -= uint32_t(piece);
        }
        uint8_t stored[4];
        if (!Take(stored, 4) || !Take(header_, sizeof header_)) {
            cancelled = in_.Cancelled();
            message = "the file ends early";
            return false;
        }
        if (BigEndian(stored) != crc) {
            message = "IDAT: CRC error";
            return false;
        }
        if (in_.Cancelled()) {
            cancelled = true;
            return false;
        }
        if (!IsIdat(header_))
            break;
    }
    // What follows, for libpng: the rest of the empty IDAT, then the chunk after the data.
    pending_.assign(kEmptyZlib, kEmptyZlib + 8);
    uint8_t emptyCrc[4];
    const uint32_t crc = uint32_t(libdeflate_crc32(libdeflate_crc32(0, kEmptyIdatHeader + 4, 4),
                                                   kEmptyZlib, sizeof kEmptyZlib));
    for (int i = 0; i < 4; ++i)
        emptyCrc[i] = uint8_t(crc >> (24 - 8 * i));
    pending_.insert(pending_.end(), emptyCrc, emptyCrc + 4);
    pending_.insert(pending_.end(), header_, header_ + 8);
    served_ = 0;
    through_ = uint64_t(BigEndian(header_)) + 4;

    // Inflated into the image's own memory, each row behind its filter type byte.
    if (filtered / kDeflateMaxRatio > compressed_.size()) {
        message = ZlibVerdict(compressed_);
        return false;
    }
    image.pixels.resize(filtered);
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) {
        message = "IDAT: insufficient memory";
        return false;
    }
    size_t inflated = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(inflater.get(), compressed_.data(), compressed_.size(),
                                      image.pixels.data(), filtered, nullptr, &inflated);
    // More data than the rows take is let pass with a warning by libpng, and so here.
    if (result == LIBDEFLATE_BAD_DATA || (result == LIBDEFLATE_SUCCESS && inflated < filtered)) {
        message =
            result == LIBDEFLATE_BAD_DATA ? ZlibVerdict(compressed_) : "Not enough image data";
        return false;
    }
    compressed_ = std::vector<uint8_t>();

    // Rows unfiltered in place, each moved up over the type bytes before it; 16-bit samples
    // are turned to the machine's order a row late, once the row below has used them.
    const int pixelBytes = int(image.PixelBytes());
    const bool swap = image.depth == SampleDepth::U16 && LittleEndian();
    uint8_t* base = image.pixels.data();
    const auto swapRow = [&](int32_t y) {
        uint8_t* row = base + size_t(y) * rowBytes;
        for (size_t i = 0; i + 1 < rowBytes; i += 2)
            std::swap(row[i], row[i + 1]);
    };
    for (int32_t y = 0; y < image.height; ++y) {
        if (y % kRowsBetweenPolls == 0) {
            if (in_.Cancelled()) {
                cancelled = true;
                return false;
            }
            if (options.progress && y > 0)
                options.progress(double(y) / double(image.height));
        }
        const uint8_t* in = base + size_t(y) * (rowBytes + 1);
        uint8_t* out = base + size_t(y) * rowBytes;
        if (!UnfilterPngRow(in[0], in + 1, y > 0 ? out - rowBytes : nullptr, rowBytes, pixelBytes,
                            out)) {
            message = "bad adaptive filter value";
            return false;
        }
        if (swap && y > 0)
            swapRow(y - 1);
    }
    if (swap && image.height > 0)
        swapRow(image.height - 1);
    image.pixels.resize(rowBytes * size_t(image.height));
    if (options.progress)
        options.progress(1.0);
    return true;
}
