// Strips start where an interval starts a row of MCUs. Where chroma is subsampled
// vertically, the upsampling of a row looks at its neighbours, so a strip is decoded from a
// strip-start above its own and on into the one below, and only its own rows are kept.
//
// libjpeg reports errors by longjmp, so its setjmp sits in a function whose own locals are
// all trivial; everything with a destructor lives in the caller's frame.
#include "app/image_files/codecs/jpeg_strip_decoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <numeric>
#include <tuple>
#include <unistd.h>

#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/encoding/encoder_pool.h"
#include "app/image_files/image/image_limits.h"

namespace {

constexpr uint32_t kStripRows = 128;        // at least, so that the overlap and headers stay small
constexpr uint32_t kLongestStart = 1024;    // rows between possible strip starts, at most
constexpr uint64_t kFewestPixels = 1 << 20; // below this one pass is as quick

uint32_t Ceiling(uint64_t value, uint64_t step)
{
    return uint32_t((value + step - 1) / step);
}

// How the image divides into strips, in MCU rows.
struct Plan {
    uint32_t mcuRows = 0, mcuHeight = 0; // the image's MCU rows, and their height in pixels
    uint64_t mcusPerRow = 0, interval = 0;
    uint32_t stripMcuRows = 0; // a whole number of `startMcuRows`
    uint32_t startMcuRows = 0; // between rows where an interval starts
    bool overlap = false;      // chroma subsampled vertically
};

bool PlanStrips(const jpeg_decompress_struct& h, Plan& plan)
{
    if (h.progressive_mode || h.arith_code || h.restart_interval == 0 || h.data_precision != 8 ||
        h.comps_in_scan != h.num_components || h.out_color_space != JCS_RGB ||
        uint64_t(h.image_width) * h.image_height < kFewestPixels)
        return false;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < h.num_components; ++c) {
        maxH = std::max(maxH, h.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, h.comp_info[c].v_samp_factor);
    }
    if (h.num_components == 1)
        maxH = maxV = 1; // a single component's MCU is one block
    for (int c = 0; c < h.num_components; ++c)
        plan.overlap = plan.overlap || h.comp_info[c].v_samp_factor < maxV;
    plan.mcuHeight = uint32_t(8 * maxV);
    plan.mcuRows = Ceiling(h.image_height, plan.mcuHeight);
    plan.mcusPerRow = Ceiling(h.image_width, uint64_t(8 * maxH));
    plan.interval = h.restart_interval;
    const uint64_t start = std::lcm(plan.interval, plan.mcusPerRow) / plan.mcusPerRow;
    if (start * plan.mcuHeight > kLongestStart)
        return false;
    plan.startMcuRows = uint32_t(start);
    plan.stripMcuRows =
        plan.startMcuRows * std::max(1u, Ceiling(kStripRows, uint64_t(start) * plan.mcuHeight));
    return plan.mcuRows > plan.stripMcuRows;
}

// The bytes of a file from an offset on, read a chunk at a time where it is not in memory.
class ChunkReader {
public:
    explicit ChunkReader(const JpegBytes& file) : file_(file) {}

    // The bytes from `at` on: all of them up to the end of the file or of a chunk, and at
    // least kLeast unless the file ends first; none when a read fails.
    std::pair<const uint8_t*, size_t> From(uint64_t at)
    {
        const uint64_t size = file_.Size();
        if (at >= size)
            return {nullptr, 0};
        if (file_.whole)
            return {file_.head->data() + at, size_t(size - at)};
        if (at < chunkAt_ ||
            at + std::min<uint64_t>(kLeast, size - at) > chunkAt_ + chunk_.size()) {
            chunk_.resize(size_t(std::min<uint64_t>(kChunk, size - at)));
            if (!file_.Read(at, chunk_.size(), chunk_.data())) {
                chunk_.clear();
                return {nullptr, 0};
            }
            chunkAt_ = at;
        }
        return {chunk_.data() + (at - chunkAt_), size_t(chunkAt_ + chunk_.size() - at)};
    }

private:
    static constexpr size_t kChunk = 1 << 20, kLeast = 64;
    const JpegBytes& file_;
    std::vector<uint8_t> chunk_;
    uint64_t chunkAt_ = 0;
};

// Where each interval's data begins and ends in the file; false unless every interval is
// there, numbered in turn, and the image ends after the last.
bool FindIntervals(const JpegBytes& file, uint64_t start, uint64_t count,
                   std::vector<uint64_t>& begins, std::vector<uint64_t>& ends)
{
    ChunkReader reader(file);
    begins.assign(1, start);
    ends.clear();
    for (uint64_t at = start;;) {
        auto [data, size] = reader.From(at);
        const void* found = size > 0 ? std::memchr(data, 0xFF, size) : nullptr;
        if (size == 0)
            return false;
        if (found == nullptr) {
            at += size;
            continue;
        }
        at += uint64_t(static_cast<const uint8_t*>(found) - data);
        std::tie(data, size) = reader.From(at);
        size_t next = 1;
        while (next < size && data[next] == 0xFF) // fill bytes before a marker
            ++next;
        if (next >= size)
            return false;
        const uint8_t marker = data[next];
        if (marker == 0) { // a stuffed 0xFF in the data
            at += next + 1;
            continue;
        }
        ends.push_back(at);
        if (marker < JPEG_RST0 || marker > JPEG_RST0 + 7)
            return marker == JPEG_EOI && begins.size() == count;
        if (marker - JPEG_RST0 != int((begins.size() - 1) % 8) || begins.size() == count)
            return false;
        begins.push_back(at + next + 1);
        at += next + 1;
    }
}

// The file's segments before its data, with the colour markers (JFIF, Adobe) but without the
// metadata, and where the frame header's height lies in them; false when they are not plain.
bool StripHeader(const std::vector<uint8_t>& file, std::vector<uint8_t>& header, size_t& heightAt,
                 size_t& dataStart)
{
    header.assign(file.begin(), file.begin() + 2); // SOI
    heightAt = 0;
    size_t at = 2;
    while (at + 4 <= file.size()) {
        if (file[at] != 0xFF)
            return false;
        const int marker = file[at + 1];
        if (marker == 0xFF) { // fill
            ++at;
            continue;
        }
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        if (length < 2 || at + 2 + length > file.size())
            return false;
        const bool metadata =
            (marker >= JPEG_APP0 + 1 && marker <= JPEG_APP0 + 15 && marker != JPEG_APP0 + 14) ||
            marker == JPEG_COM;
        if (marker == 0xC0 || marker == 0xC1) {
            if (length < 7)
                return false;
            heightAt = header.size() + 5;
        }
        if (!metadata)
            header.insert(header.end(), file.begin() + long(at),
                          file.begin() + long(at + 2 + length));
        at += 2 + length;
        if (marker == 0xDA) {
            dataStart = at;
            return heightAt != 0;
        }
    }
    return false;
}

struct StripSource;

struct Strip {
    const StripSource* source = nullptr;
    uint64_t firstInterval = 0, endInterval = 0; // of the file, that the stream holds
    std::vector<uint8_t> stream;                 // a file of its own, made on the strip's thread
    uint8_t* base = nullptr;                     // the image's first row
    size_t rowBytes = 0;
    uint32_t firstRow = 0, rows = 0; // of the image, that the stream decodes
    uint32_t keepFrom = 0, keepTo = 0;
    J_COLOR_SPACE colourSpace = JCS_YCbCr;
    const std::atomic<bool>* stop = nullptr;
    ErrorManager errors{};
    jpeg_decompress_struct cinfo{};
    bool created = false;
    std::vector<JSAMPLE> spare; // rows decoded only for their neighbours

    ~Strip()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

bool DecodeSteps(Strip& s)
{
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    jpeg_mem_src(&s.cinfo, s.stream.data(), static_cast<unsigned long>(s.stream.size()));
    jpeg_read_header(&s.cinfo, TRUE);
    s.cinfo.jpeg_color_space = s.colourSpace;
    s.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s.cinfo);
    if (s.cinfo.output_components != 3 || s.cinfo.output_width * size_t(3) != s.rowBytes ||
        s.firstRow + s.cinfo.output_height < s.keepTo)
        return false;
    s.spare.resize(s.rowBytes);
    while (s.firstRow + s.cinfo.output_scanline < s.keepTo) {
        if (s.stop->load())
            return false;
        const uint32_t y = s.firstRow + s.cinfo.output_scanline;
        JSAMPROW row = y >= s.keepFrom ? s.base + size_t(y) * s.rowBytes : s.spare.data();
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_abort_decompress(&s.cinfo); // the rows below served as neighbours only
    return true;
}

bool RunDecode(Strip& s)
{
    InstallErrors(s.errors, s.cinfo.err);
    if (setjmp(s.errors.jump))
        return false;
    return DecodeSteps(s);
}

bool FillStream(Strip& s);

// Makes the strip's stream and decodes it, on the strip's own thread, so that its memory is
// that thread's to use again; then gives it back.
bool DecodeStrip(Strip& s)
{
    bool decoded = false;
    try {
        decoded = FillStream(s) && RunDecode(s);
    } catch (const std::bad_alloc&) {
    }
    if (s.created)
        jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
    s.stream = std::vector<uint8_t>();
    s.spare = std::vector<JSAMPLE>();
    return decoded;
}

void PutBigEndian16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

// Where the strips' streams come from: the file's intervals and the header they share.
struct StripSource {
    StripSource(const JpegBytes& file, const Plan& plan) : file(file), plan(plan) {}

    const JpegBytes& file;
    const Plan& plan;
    std::vector<uint8_t> head; // the file up to its scan data, the height to be patched
    size_t heightAt = 0, dataStart = 0;
    std::vector<uint64_t> begins, ends; // of each interval's data
    uint32_t height = 0, stripRows = 0, overlapRows = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
};

// Strip i: its rows, and those around it the upsampling looks at.
std::unique_ptr<Strip> MakeStrip(const StripSource& source, size_t i, Image& image,
                                 std::atomic<bool>& stop)
{
    const Plan& plan = source.plan;
    auto strip = std::make_unique<Strip>();
    const uint32_t keepFrom = uint32_t(i) * source.stripRows;
    const uint32_t first = keepFrom - std::min(keepFrom, source.overlapRows);
    const uint32_t last = std::min(source.height, keepFrom + source.stripRows + source.overlapRows);
    strip->source = &source;
    strip->firstInterval = uint64_t(first / plan.mcuHeight) * plan.mcusPerRow / plan.interval;
    strip->endInterval = std::min<uint64_t>(
        source.begins.size(),
        Ceiling(uint64_t(Ceiling(last, plan.mcuHeight)) * plan.mcusPerRow, plan.interval));
    strip->base = image.pixels.data();
    strip->rowBytes = image.RowBytes();
    strip->firstRow = first;
    strip->rows = last - first;
    strip->keepFrom = keepFrom;
    strip->keepTo = std::min(source.height, keepFrom + source.stripRows);
    strip->colourSpace = source.colourSpace;
    strip->stop = &stop;
    return strip;
}

// The strip's stream: the header with its height, then its intervals as they lie in the file,
// the restart markers between them renumbered from RST0; false when the file cannot be read.
bool FillStream(Strip& s)
{
    const StripSource& source = *s.source;
    const uint64_t from = source.begins[s.firstInterval], to = source.ends[s.endInterval - 1];
    std::vector<uint8_t>& stream = s.stream;
    stream.reserve(source.head.size() + size_t(to - from) + 2);
    stream = source.head;
    PutBigEndian16(stream.data() + source.heightAt, s.rows);
    const size_t data = stream.size();
    stream.resize(data + size_t(to - from));
    if (!source.file.Read(from, size_t(to - from), stream.data() + data))
        return false;
    for (uint64_t k = s.firstInterval + 1; k < s.endInterval; ++k)
        stream[data + size_t(source.begins[k] - 1 - from)] =
            uint8_t(JPEG_RST0 + (k - s.firstInterval - 1) % 8);
    stream.push_back(0xFF);
    stream.push_back(JPEG_EOI);
    return true;
}

} // namespace

bool MayDecodeJpegStrips(const jpeg_decompress_struct& header)
{
    Plan plan;
    return PlanStrips(header, plan);
}

bool JpegBytes::Read(uint64_t at, size_t count, uint8_t* into) const
{
    if (at > Size() || count > Size() - at)
        return false;
    if (whole) {
        std::memcpy(into, head->data() + at, count);
        return true;
    }
    int failure = 0;
    return ReadFileAt(descriptor, start + at, into, count, failure) == count;
}

StripDecoding DecodeJpegStrips(const JpegBytes& file, const jpeg_decompress_struct& header,
                               const ReadOptions& options, Image& image)
{
    Plan plan;
    StripSource source(file, plan);
    if (!PlanStrips(header, plan) ||
        !StripHeader(*file.head, source.head, source.heightAt, source.dataStart) ||
        !FindIntervals(file, source.dataStart,
                       Ceiling(uint64_t(plan.mcuRows) * plan.mcusPerRow, plan.interval),
                       source.begins, source.ends))
        return StripDecoding::NotSplit;
    std::string error;
    if (!ReserveImage(image, int32_t(header.image_width), int32_t(header.image_height), 3, error))
        return StripDecoding::NotSplit;
    source.height = header.image_height;
    source.stripRows = plan.stripMcuRows * plan.mcuHeight;
    source.overlapRows = plan.overlap ? plan.startMcuRows * plan.mcuHeight : 0;
    source.colourSpace = header.jpeg_color_space;
    const size_t count = Ceiling(source.height, source.stripRows);

    std::atomic<bool> stop{false};
    std::deque<std::pair<std::unique_ptr<Strip>, std::future<bool>>> running;
    // Each strip in flight holds its stream and a decoder: a few beyond the threads keep them
    // busy while the strips are taken in turn.
    const size_t inFlight = size_t(EncoderThreadCount()) + 2;
    size_t started = 0;
    bool failed = false, cancelled = false;
    auto cancelledNow = [&] { return options.cancelled && options.cancelled(); };
    for (size_t next = 0; next < count && !failed && !cancelled; ++next) {
        try {
            for (; started < count && started < next + inFlight; ++started) {
                std::unique_ptr<Strip> strip = MakeStrip(source, started, image, stop);
                GrowRows(image, int32_t(strip->keepTo));
                Strip* job = strip.get();
                running.emplace_back(std::move(strip),
                                     EncoderPool().Submit([job] { return DecodeStrip(*job); }));
            }
        } catch (const std::bad_alloc&) {
            failed = true;
            break;
        }
        std::future<bool>& done = running.front().second;
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if ((cancelled = cancelledNow()))
                break;
        if (cancelled)
            break;
        failed = !done.get();
        running.pop_front();
        if (options.progress)
            options.progress(double(next + 1) / double(count));
    }
    stop = true;
    for (auto& [strip, done] : running)
        done.wait();
    running.clear();
    if (cancelled || cancelledNow())
        return StripDecoding::Cancelled;
    if (failed) {
        image.pixels = std::vector<uint8_t>();
        return StripDecoding::NotSplit;
    }
    return StripDecoding::Done;
}
