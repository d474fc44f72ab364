// Writing JPEG through libjpeg (libjpeg-turbo) at the chosen quality, with the metadata of
// jpeg_markers.h. A baseline file is encoded on every core in strips of whole MCU rows joined
// by restart markers, in two passes: the first counts each strip's Huffman symbols, the counts
// of all strips make one set of optimised tables, and the second codes each strip with those,
// so the file is byte for byte libjpeg's one optimised pass with a restart marker at each
// strip. A progressive file is one pass on one thread.
//
// libjpeg reports errors by longjmp, so each setjmp sits in a function whose own locals are
// all trivial; everything with a destructor lives in the caller's frame.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <jerror.h>
#include <jpeglib.h>
#include <optional>
#include <vector>

#include "app/image_files/codecs/jpeg_huffman_counts.h"
#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/encoding/encoder_memory.h"
#include "app/image_files/encoding/encoder_pool.h"
#include "app/image_files/metadata/jpeg_markers.h"

namespace {

JHUFF_TBL*& TableSlot(jpeg_compress_struct& cinfo, int table)
{
    return table < 2 ? cinfo.dc_huff_tbl_ptrs[table] : cinfo.ac_huff_tbl_ptrs[table - 2];
}

// Quality, sampling and coding as every file of this writer has them.
void Configure(jpeg_compress_struct& cinfo, const Image& image, int32_t rows,
               const WriteOptions& options)
{
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(rows);
    cinfo.input_components = image.channels;
    cinfo.in_color_space = image.channels == 4 ? JCS_EXT_RGBX : JCS_RGB; // alpha is skipped
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // At high quality, colour is kept at full resolution: the fine coloured streaks of a flare
    // are what 4:2:0 subsampling smears first.
    if (options.quality >= 90) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    // JFIF's density holds whole numbers up to 65535 per inch or centimetre, or a ratio: a
    // PNG's 118.11 pixels per centimetre are 300 per inch.
    Resolution resolution = image.metadata.resolution;
    const auto offWhole = [](double value) { return std::abs(value - std::floor(value + 0.5)); };
    if (resolution.unit == Resolution::Centimetre &&
        offWhole(resolution.x * 2.54) < offWhole(resolution.x))
        resolution = {resolution.x * 2.54, resolution.y * 2.54, Resolution::Inch};
    if (resolution.unit != Resolution::None && resolution.x >= 0.5 && resolution.y >= 0.5 &&
        resolution.x < 65535.5 && resolution.y < 65535.5) {
        cinfo.density_unit = UINT8(resolution.unit - 1);
        cinfo.X_density = UINT16(resolution.x + 0.5);
        cinfo.Y_density = UINT16(resolution.y + 0.5);
    }
}

// libjpeg's output into a vector. (libjpeg's own memory destination frees its buffer as it
// grows without telling, so a run cut short by an error would leave a freed pointer behind.)
struct VectorDestination {
    jpeg_destination_mgr base;
    std::vector<JOCTET>* bytes;
};

constexpr size_t kFirstOutput = 64 * 1024; // the buffer's first size

boolean GrowDestination(j_compress_ptr cinfo)
{
    // The whole buffer is full, whatever next_output_byte and free_in_buffer say (the Huffman
    // coder keeps its own copies of them).
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const size_t used = d->bytes->size();
    bool grown = true;
    try {
        d->bytes->resize(d->bytes->empty() ? kFirstOutput : 2 * d->bytes->size());
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->base.next_output_byte = d->bytes->data() + used;
    d->base.free_in_buffer = d->bytes->size() - used;
    return TRUE;
}

void InitDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->bytes->clear();
    GrowDestination(cinfo);
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->bytes->resize(d->bytes->size() - d->base.free_in_buffer);
}

// One run of the compressor over rows of the image, into memory.
struct Encoding {
    Encoding(const Image& image, const WriteOptions& options, const JpegMarkers& markers,
             int32_t firstRow, int32_t rows)
        : image(image), options(options), markers(markers), firstRow(firstRow), rows(rows)
    {
    }
    const Image& image;
    const WriteOptions& options;
    const JpegMarkers& markers;
    const int32_t firstRow, rows;
    bool withMarkers = true;      // the file's start: JFIF or EXIF, and the profile
    unsigned restartInterval = 0; // in MCUs
    // Coded with these tables, or counted here and not coded; with neither, libjpeg's own
    // optimised tables.
    const HuffmanTables* tables = nullptr;
    SymbolCounts* countInstead = nullptr;
    const std::atomic<bool>* stop = nullptr; // polled between rows
    ErrorManager errors{};
    jpeg_compress_struct cinfo{};
    std::vector<JOCTET> output;
    VectorDestination destination{};
    unsigned char* bytes = nullptr; // the output, once written
    size_t size = 0;
    bool created = false, cancelled = false;
    std::optional<SymbolCounter> counter;
    HeldBytes held; // the encoded bytes

    ~Encoding()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

bool Cancelled(const Encoding& e)
{
    return (e.stop && e.stop->load()) || (!e.stop && e.options.cancelled && e.options.cancelled());
}

void EncodeSteps(Encoding& e)
{
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    e.destination.bytes = &e.output;
    e.destination.base.init_destination = InitDestination;
    e.destination.base.empty_output_buffer = GrowDestination;
    e.destination.base.term_destination = TermDestination;
    e.cinfo.dest = &e.destination.base;
    Configure(e.cinfo, e.image, e.rows, e.options);
    // A file with EXIF starts with its APP1 marker, as the EXIF standard asks.
    e.cinfo.write_JFIF_header = e.withMarkers && !e.markers.StartsWithExif() ? TRUE : FALSE;
    e.cinfo.restart_interval = e.restartInterval;
    e.cinfo.optimize_coding = e.tables || e.countInstead ? FALSE : TRUE;
    if (e.tables)
        for (int t = 0; t < kHuffmanTables; ++t)
            *TableSlot(e.cinfo, t) = (*e.tables)[size_t(t)];
    jpeg_start_compress(&e.cinfo, TRUE);
    if (e.withMarkers)
        WriteJpegMarkers(&e.cinfo, e.markers, e.image.metadata.iccProfile);
    if (e.countInstead)
        e.counter.emplace(e.cinfo, *e.countInstead);
    JSAMPROW rows[16];
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        if (Cancelled(e)) {
            e.cancelled = true;
            std::longjmp(e.errors.jump, 1);
        }
        const JDIMENSION count =
            std::min<JDIMENSION>(16, e.cinfo.image_height - e.cinfo.next_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] =
                const_cast<JSAMPROW>(e.image.Row(e.firstRow + int32_t(e.cinfo.next_scanline + i)));
        jpeg_write_scanlines(&e.cinfo, rows, count);
        if (!e.stop && e.options.progress)
            e.options.progress(double(e.cinfo.next_scanline) / double(e.cinfo.image_height));
    }
    jpeg_finish_compress(&e.cinfo);
}

bool RunEncode(Encoding& e)
{
    InstallErrors(e.errors, e.cinfo.err);
    if (setjmp(e.errors.jump))
        return false;
    EncodeSteps(e);
    return true;
}

// Throws what the encoding says went wrong.
void Encode(Encoding& e)
{
    const bool encoded = RunEncode(e);
    e.bytes = e.output.data();
    e.size = e.output.size();
    e.held.Resize(e.output.capacity());
    if (!encoded)
        throw std::runtime_error(
            e.cancelled ? "cancelled" : std::string("cannot write JPEG: ") + e.errors.message);
}

// Where the entropy-coded data of a file from libjpeg starts (after its SOS segment); 0 when
// it has none.
size_t DataStart(const unsigned char* bytes, size_t size)
{
    for (size_t at = 2; at + 4 <= size && bytes[at] == 0xFF;) { // after SOI
        const int marker = bytes[at + 1];
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (marker == 0xDA)
            return at <= size ? at : 0;
    }
    return 0;
}

// A strip's headers from libjpeg (up to its data) with the frame's height set to the file's;
// false when they are not such headers.
bool SetFrameHeight(std::vector<JOCTET>& headers, int32_t height)
{
    for (size_t at = 2; at + 4 <= headers.size() && headers[at] == 0xFF;) {
        const int marker = headers[at + 1];
        const size_t end = at + 2 + (size_t(headers[at + 2]) << 8 | headers[at + 3]);
        if (end > headers.size())
            return false;
        if (marker >= 0xC0 && marker <= 0xC2 && end - at >= 7) {
            headers[at + 5] = uint8_t(height >> 8);
            headers[at + 6] = uint8_t(height);
            return true;
        }
        at = end;
    }
    return false;
}

// Whether entropy-coded data from libjpeg holds `bits` of codes: their bytes with the last one
// filled, and a zero stuffed after each 0xFF.
bool HoldsBits(const JOCTET* data, size_t size, uint64_t bits)
{
    const auto stuffed = size_t(std::count(data, data + size, JOCTET(0xFF)));
    return size - stuffed == (bits + 7) / 8;
}

bool Put(FILE* out, const void* bytes, size_t size, std::string& error)
{
    if (std::fwrite(bytes, 1, size, out) == size)
        return true;
    error = std::string("cannot write: ") + std::strerror(errno);
    return false;
}

// Runs job(i) for every strip on the encoder pool, at most `window` at once, and then(i) on
// this thread as each strip ends, in order; rethrows the first failure once all ended.
// then(i) returning false stops the rest, and what it said stands.
template <typename Job, typename Then>
void ForEveryStrip(size_t count, size_t window, std::atomic<bool>& stop,
                   const WriteOptions& options, Job job, Then then)
{
    std::deque<std::future<void>> running;
    std::exception_ptr failure;
    size_t started = 0;
    const auto startUpTo = [&](size_t end) {
        try {
            for (; started < std::min(count, end) && !stop; ++started)
                running.push_back(EncoderPool().Submit([&job, &stop, i = started] {
                    if (!stop.load())
                        job(i);
                }));
        } catch (...) {
            stop = true;
            if (!failure)
                failure = std::current_exception();
        }
    };
    startUpTo(window);
    bool thenFailed = false;
    for (size_t i = 0; !running.empty(); ++i) {
        std::future<void>& strip = running.front();
        while (strip.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (options.cancelled && options.cancelled())
                stop = true;
        if (options.cancelled && options.cancelled()) // also when the strips are ahead
            stop = true;
        try {
            strip.get();
            if (!stop && !then(i))
                stop = thenFailed = true;
        } catch (...) {
            stop = true;
            if (!failure && !thenFailed)
                failure = std::current_exception();
        }
        running.pop_front();
        startUpTo(i + 1 + window);
    }
    if (thenFailed)
        return;
    if (failure)
        std::rethrow_exception(failure);
    if (stop && !thenFailed)
        throw std::runtime_error("cancelled");
}

struct Strips {
    int32_t rows = 0; // a whole number of MCU rows
    size_t count = 0;
    unsigned restartInterval = 0;
};

Strips PlanStrips(const Image& image, const WriteOptions& options)
{
    const int mcu = options.quality >= 90 ? 8 : 16; // 4:4:4 blocks, or 4:2:0 MCUs
    const unsigned mcusPerRow = unsigned((image.width + mcu - 1) / mcu);
    // The restart interval is 16-bit; eight MCU rows make strips of a few hundred KB.
    const unsigned mcuRows = std::clamp(65535u / mcusPerRow, 1u, 8u);
    Strips strips;
    strips.rows = int32_t(mcuRows) * mcu;
    strips.count = size_t((image.height + strips.rows - 1) / strips.rows);
    strips.restartInterval = strips.count > 1 ? mcusPerRow * mcuRows : 0;
    return strips;
}

constexpr double kFirstPass = 0.4; // of the time, for the progress

bool EncodeInStrips(FILE* out, const Image& image, const WriteOptions& options,
                    const JpegMarkers& markers, std::string& error)
{
    const Strips plan = PlanStrips(image, options);
    auto strip = [&](size_t i) {
        const int32_t first = int32_t(i) * plan.rows;
        auto e = std::make_unique<Encoding>(image, options, markers, first,
                                            std::min(plan.rows, image.height - first));
        e->withMarkers = i == 0;
        return e;
    };
    std::atomic<bool> stop{false};
    // A single strip is the file as it is.
    if (plan.count == 1) {
        std::unique_ptr<Encoding> whole = strip(0);
        Encode(*whole);
        return Put(out, whole->bytes, whole->size, error);
    }
    const size_t window = 2 * size_t(EncoderThreadCount());
    // First pass: each strip's symbols counted as its MCUs are made, none coded. The counts of
    // all strips are what libjpeg's optimising gathers over the whole file with a restart
    // marker where each strip starts, so their optimal tables make the file libjpeg's own.
    std::vector<SymbolCounts> counts(plan.count);
    ForEveryStrip(
        plan.count, window, stop, options,
        [&](size_t i) {
            std::unique_ptr<Encoding> e = strip(i);
            e->stop = &stop;
            e->withMarkers = false;
            e->countInstead = &counts[i];
            Encode(*e);
        },
        [&](size_t i) {
            if (options.progress)
                options.progress(kFirstPass * double(i + 1) / double(plan.count));
            return true;
        });

    HuffmanTables tables{};
    for (int t = 0; t < kHuffmanTables; ++t) {
        std::array<uint64_t, 256> total{};
        for (const SymbolCounts& strip : counts)
            for (size_t symbol = 0; symbol < total.size(); ++symbol)
                total[symbol] += strip[size_t(t)][symbol];
        tables[size_t(t)] = OptimalTable(total);
    }
    // Then each strip coded with those tables, written as soon as it and those before it are
    // done: the first with the file's headers, every other after a restart marker.
    std::vector<std::unique_ptr<Encoding>> coded(plan.count);
    ForEveryStrip(
        plan.count, window, stop, options,
        [&](size_t i) {
            std::unique_ptr<Encoding> e = strip(i);
            e->stop = &stop;
            e->tables = &tables;
            e->restartInterval = plan.restartInterval;
            Encode(*e);
            const size_t data = DataStart(e->bytes, e->size);
            if (data == 0 || e->size < data + 2 || e->bytes[e->size - 2] != 0xFF ||
                e->bytes[e->size - 1] != JPEG_EOI ||
                !HoldsBits(e->bytes + data, e->size - data - 2, CodedBits(counts[i], tables)))
                throw std::runtime_error("cannot write JPEG: unexpected data from libjpeg");
            coded[i] = std::move(e);
        },
        [&](size_t i) {
            const Encoding& e = *coded[i];
            const size_t data = DataStart(e.bytes, e.size);
            if (i == 0) {
                std::vector<JOCTET> headers(e.bytes, e.bytes + data);
                if (!SetFrameHeight(headers, image.height)) {
                    error = "cannot write JPEG: unexpected headers from libjpeg";
                    return false;
                }
                if (!Put(out, headers.data(), headers.size(), error))
                    return false;
            } else {
                const uint8_t restart[2] = {0xFF, uint8_t(JPEG_RST0 + (i - 1) % 8)};
                if (!Put(out, restart, sizeof restart, error))
                    return false;
            }
            if (!Put(out, e.bytes + data, e.size - data - 2, error)) // not its end of image
                return false;
            coded[i].reset();
            if (options.progress)
                options.progress(kFirstPass +
                                 (1 - kFirstPass) * double(i + 1) / double(plan.count));
            return true;
        });
    if (!error.empty())
        return false;
    const uint8_t end[2] = {0xFF, JPEG_EOI};
    return Put(out, end, sizeof end, error);
}

} // namespace

bool EncodeJpeg(FILE* out, const Image& image, const WriteOptions& options, std::string& error)
{
    try {
        // Planned once, so that a block left out is told once.
        const JpegMarkers markers = PlanJpegMarkers(image.metadata, options.warn);
        if (!options.progressive)
            return EncodeInStrips(out, image, options, markers, error);
        Encoding whole(image, options, markers, 0, image.height);
        Encode(whole);
        return Put(out, whole.bytes, whole.size, error);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return false;
    }
}
