// The chunks pass through as libpng asks for them; only the header of each is read here, to
// see where the image data begins and whether libpng must decode it itself.
#include "app/image_files/codecs/png_idat_feed.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>

#include "app/image_files/codecs/png_unfilter_worker.h"
#include "app/image_files/codecs/zlib_inflater.h"

namespace {

constexpr int32_t kRowsBetweenPolls = 64;   // rows grown, reported and handed on at a time
constexpr size_t kLeastGrowth = 4096;       // bytes of rows grown at a time at the least
constexpr size_t kFaultAhead = 8 << 20;     // bytes faulted in ahead of the rows grown
constexpr size_t kDeflateWindow = 32768;    // how far back the inflating reads its output
constexpr uint64_t kDeflateMaxRatio = 1032; // the most bytes deflate makes of one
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

// The image data as the inflating pulls it: the IDAT chunks in turn, each checked for its
// CRC as libpng checks it, a cancel looked for at every piece. It ends at the first chunk
// that is not IDAT, whose header it keeps, or at a damaged chunk, which it names.
class IdatStream : public ZlibInput {
public:
    IdatStream(InputStream& in, uint8_t* header) : in_(in), header_(header) {}
    size_t Fill(uint8_t* to, size_t room) override
    {
        size_t done = 0;
        while (done < room && !ended_) {
            if (left_ == 0 && !NextChunk())
                break;
            const size_t piece = size_t(std::min<uint64_t>(room - done, left_));
            if (in_.Read(to + done, piece) != piece)
                return Fail("the file ends early");
            crc_ = uint32_t(libdeflate_crc32(crc_, to + done, piece));
            delivered_ += piece;
            if (first_ < 0 && piece > 0)
                first_ = to[done];
            done += piece;
            left_ -= uint32_t(piece);
        }
        if (!ended_ && in_.Cancelled())
            return Fail("");
        return done;
    }
    // The chunks not yet read, checked all the same.
    void Drain()
    {
        uint8_t sink[1 << 14];
        while (Fill(sink, sizeof sink) > 0) {
        }
    }
    const std::string& Damage() const // empty when none
    {
        return damage_;
    }
    bool Cancelled() const
    {
        return cancelled_;
    }
    int First() const // the stream's first byte, -1 before it
    {
        return first_;
    }
    uint64_t Delivered() const
    {
        return delivered_;
    }

private:
    // Past the chunk just read, to the next: false where the data ends or a chunk is damaged.
    bool NextChunk()
    {
        if (started_) {
            uint8_t stored[4];
            if (!Take(stored, 4) || !Take(header_, 8)) {
                Fail("the file ends early");
                return false;
            }
            if (BigEndian(stored) != crc_) {
                Fail("IDAT: CRC error");
                return false;
            }
            if (!IsIdat(header_)) {
                ended_ = true;
                return false;
            }
        }
        started_ = true;
        left_ = BigEndian(header_);
        if (left_ > kLargestLength) {
            Fail("PNG unsigned integer out of range");
            return false;
        }
        crc_ = uint32_t(libdeflate_crc32(0, header_ + 4, 4));
        return true;
    }
    bool Take(uint8_t* data, size_t size)
    {
        return in_.Read(data, size) == size;
    }
    size_t Fail(const char* damage)
    {
        cancelled_ = in_.Cancelled();
        damage_ = cancelled_ ? "cancelled" : damage;
        ended_ = true;
        return 0;
    }

    InputStream& in_;
    uint8_t* header_; // the current chunk's, then the one after the data
    bool started_ = false;
    bool ended_ = false;
    bool cancelled_ = false;
    uint32_t left_ = 0; // bytes of the current chunk not yet read
    uint32_t crc_ = 0;
    int first_ = -1;
    uint64_t delivered_ = 0;
    std::string damage_;
};

// The rows grown as the inflating reaches them, never beyond what the data read so far can
// make, so that a short stream claiming a huge picture costs only what it fills; every few
// rows the progress moves and the rows that the inflating no longer reads are handed to the
// unfiltering.
class GrowingRows : public ZlibOutput {
public:
    GrowingRows(Image& image, size_t size, const IdatStream& stream, PngUnfilterWorker& worker,
                InputStream& in, const ReadOptions& options)
        : image_(image), size_(size), filteredRow_(image.RowBytes() + 1), stream_(stream),
          worker_(worker), in_(in), options_(options)
    {
    }
    bool Cancelled() const
    {
        return cancelled_;
    }
    size_t Room(size_t produced) override
    {
        if (cancelled_ || in_.Cancelled()) {
            cancelled_ = true;
            return produced; // no more
        }
        const auto rows = int32_t(produced / filteredRow_);
        if (rows > reported_) {
            reported_ = rows;
            if (options_.progress)
                options_.progress(double(rows) / double(image_.height));
        }
        if (produced > kDeflateWindow)
            worker_.Release(int32_t((produced - kDeflateWindow) / filteredRow_));
        const size_t step = std::max(kLeastGrowth, filteredRow_ * kRowsBetweenPolls);
        // Within the reserved room, and no more than the bytes delivered can make (with a
        // window to spare, more than a match's length).
        const uint64_t possible = stream_.Delivered() * kDeflateMaxRatio + kDeflateWindow;
        image_.pixels.resize(size_t(std::min<uint64_t>({size_, produced + step, possible})));
        worker_.Prefault(size_t(std::min<uint64_t>({size_, produced + kFaultAhead, possible})));
        return image_.pixels.size();
    }

private:
    Image& image_;
    const size_t size_;
    const size_t filteredRow_;
    const IdatStream& stream_;
    PngUnfilterWorker& worker_;
    InputStream& in_;
    const ReadOptions& options_;
    int32_t reported_ = 0;
    bool cancelled_ = false;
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
    // Inflated into the image's own memory, each row behind its filter type byte, and
    // unfiltered there behind the inflating.
    const size_t filtered = size_t(image.height) * (image.RowBytes() + 1);
    IdatStream stream(in_, header_);
    InflateResult inflated;
    bool unfiltered = false;
    {
        PngUnfilterWorker worker(image);
        GrowingRows rows(image, filtered, stream, worker, in_, options);
        inflated = InflateZlib(stream, rows, image.pixels.data(), filtered);
        cancelled = rows.Cancelled();
        if (!cancelled)
            stream.Drain(); // the chunks after the end of the stream, checked as libpng does
        const bool full = inflated.outcome == Inflated::Complete;
        unfiltered = full && !cancelled && stream.Damage().empty() && worker.Finish();
    }
    // The first damage in the file's order, as libpng meets it reading every chunk first.
    cancelled |= stream.Cancelled();
    if (cancelled)
        return false;
    if (!stream.Damage().empty()) {
        message = stream.Damage();
        return false;
    }
    switch (inflated.outcome) {
    case Inflated::Complete:
        break;
    case Inflated::Damaged:
        message = stream.First() >> 4 > 7 ? "IDAT: invalid window size (libpng)"
                                          : "IDAT: " + inflated.message;
        return false;
    case Inflated::Ended:
    case Inflated::Short:
        message = stream.First() >> 4 > 7 ? "IDAT: invalid window size (libpng)"
                                          : "Not enough image data";
        return false;
    }
    if (!unfiltered) {
        message = "bad adaptive filter value";
        return false;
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
    image.pixels.resize(image.RowBytes() * size_t(image.height));
    if (options.progress)
        options.progress(1.0);
    return true;
}
