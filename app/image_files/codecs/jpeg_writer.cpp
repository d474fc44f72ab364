// Writing JPEG through libjpeg (libjpeg-turbo) at the chosen quality, with the metadata of
// jpeg_markers.h. A baseline file is encoded on every core in strips of whole MCU rows joined
// by restart markers: each strip is encoded with libjpeg's standard Huffman tables and its
// symbols counted, the counts of all strips make one set of optimised tables, and each strip's
// data is coded again with those, so the file is byte for byte libjpeg's one optimised pass
// with a restart marker at each strip. A progressive file is one pass on one thread.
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
#include <vector>

#include "app/image_files/codecs/jpeg_huffman_scan.h"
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
    bool withMarkers = true;                 // the file's start: JFIF or EXIF, and the profile
    unsigned restartInterval = 0;            // in MCUs
    bool optimise = true;                    // optimised tables, or libjpeg's standard ones
    const std::atomic<bool>* stop = nullptr; // polled between rows
    ErrorManager errors{};
    jpeg_compress_struct cinfo{};
    std::vector<JOCTET> output;
    VectorDestination destination{};
    unsigned char* bytes = nullptr; // the output, once written
    size_t size = 0;
    bool created = false, cancelled = false;
    HuffmanTables codedWith{}; // the tables of the data, once written
    ScanShape shape;           // of the data, once written
    HeldBytes held;            // the encoded bytes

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
    e.cinfo.optimize_coding = e.optimise ? TRUE : FALSE;
    jpeg_start_compress(&e.cinfo, TRUE);
    if (e.withMarkers)
        WriteJpegMarkers(&e.cinfo, e.markers, e.image.metadata.iccProfile);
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
    for (int t = 0; t < kHuffmanTables; ++t)
        if (TableSlot(e.cinfo, t))
            e.codedWith[t] = *TableSlot(e.cinfo, t);
    e.shape = ShapeOf(e.cinfo);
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

constexpr uint8_t kDhtMarker = 0xC4;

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

// The headers of a file from libjpeg (up to its data) with every Huffman table replaced by
// `tables`' one of the same class and number, each in a segment of its own as libjpeg writes
// them, and the frame's height set; false when they are not such headers.
bool WithTables(const unsigned char* bytes, size_t size, const HuffmanTables& tables,
                int32_t height, std::vector<unsigned char>& headers)
{
    headers.assign(bytes, bytes + 2);
    bool framed = false;
    for (size_t at = 2; at < size;) {
        if (at + 4 > size || bytes[at] != 0xFF)
            return false;
        const int marker = bytes[at + 1];
        const size_t end = at + 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (end > size)
            return false;
        if (marker != kDhtMarker) {
            headers.insert(headers.end(), bytes + at, bytes + end);
            if (marker >= 0xC0 && marker <= 0xC2 && end - at >= 7) {
                framed = true;
                const size_t frame = headers.size() - (end - at);
                headers[frame + 5] = uint8_t(height >> 8);
                headers[frame + 6] = uint8_t(height);
            }
            at = end;
            continue;
        }
        for (at += 4; at < end;) {
            if (at + 17 > end || (bytes[at] & 0xEE) != 0) // class 0 or 1, table 0 or 1
                return false;
            const JHUFF_TBL& table = tables[size_t((bytes[at] >> 4) * 2 + (bytes[at] & 1))];
            size_t symbols = 0;
            for (int i = 1; i <= 16; ++i)
                symbols += bytes[at + size_t(i)];
            const size_t ours = size_t(SymbolCount(table));
            const uint8_t segment[5] = {0xFF, kDhtMarker, uint8_t((19 + ours) >> 8),
                                        uint8_t(19 + ours), bytes[at]};
            headers.insert(headers.end(), segment, segment + sizeof segment);
            headers.insert(headers.end(), table.bits + 1, table.bits + 17);
            headers.insert(headers.end(), table.huffval, table.huffval + ours);
            at += 17 + symbols;
        }
        if (at != end)
            return false;
    }
    return framed;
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

// Runs job(i, w) for every strip on `workers` tasks w of the encoder pool, each taking the
// next strip in turn, so that a task's working memory serves all its strips; rethrows the
// first failure once all ended. progress(done) is told on this thread as strips end.
template <typename Job, typename Progress>
void OnWorkers(size_t count, size_t workers, std::atomic<bool>& stop, const WriteOptions& options,
               Job job, Progress progress)
{
    std::atomic<size_t> next{0}, done{0};
    std::vector<std::future<void>> running;
    std::exception_ptr failure;
    try {
        for (size_t w = 0; w < std::min(workers, count); ++w)
            running.push_back(EncoderPool().Submit([&, w] {
                for (size_t i = next++; i < count && !stop.load(); i = next++) {
                    job(i, w);
                    ++done;
                }
            }));
    } catch (...) {
        stop = true;
        failure = std::current_exception();
    }
    for (std::future<void>& worker : running) {
        while (worker.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (options.cancelled && options.cancelled())
                stop = true;
            progress(done.load());
        }
        try {
            worker.get();
        } catch (...) {
            stop = true;
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (options.cancelled && options.cancelled())
        stop = true;
    if (failure)
        std::rethrow_exception(failure);
    if (stop)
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

constexpr double kFirstPass = 0.8; // of the time, for the progress

bool EncodeInStrips(FILE* out, const Image& image, const WriteOptions& options,
                    const JpegMarkers& markers, std::string& error)
{
    const Strips plan = PlanStrips(image, options);
    auto strip = [&](size_t i) {
        const int32_t first = int32_t(i) * plan.rows;
        auto e = std::make_unique<Encoding>(image, options, markers, first,
                                            std::min(plan.rows, image.height - first));
        e->withMarkers = i == 0;
        e->restartInterval = plan.restartInterval;
        return e;
    };
    std::atomic<bool> stop{false};
    // A single strip is the file as it is.
    if (plan.count == 1) {
        std::unique_ptr<Encoding> whole = strip(0);
        Encode(*whole);
        return Put(out, whole->bytes, whole->size, error);
    }
    // First pass: each strip coded with libjpeg's standard tables, which needs no buffer of
    // its DCT coefficients, and read back to count its symbols. The counts of all strips are
    // what libjpeg's optimising gathers over the whole file with a restart marker where each
    // strip starts, so their optimal tables make the file libjpeg's own.
    struct Kept {
        std::vector<JOCTET> bytes; // the headers too for the first, the data, the end of image
        size_t data = 0;           // where the data starts
        ScanShape shape;
        HuffmanTables coded{};
        SymbolCounts counts{};
        HeldBytes held;
    };
    std::vector<Kept> kept(plan.count);
    const size_t workers = std::min(plan.count, size_t(EncoderThreadCount()));
    std::vector<std::vector<JOCTET>> outputs(workers); // each worker's, kept for its next strip
    OnWorkers(
        plan.count, workers, stop, options,
        [&](size_t i, size_t w) {
            std::unique_ptr<Encoding> e = strip(i);
            e->stop = &stop;
            e->optimise = false;
            e->output = std::move(outputs[w]);
            Encode(*e);
            const size_t data = DataStart(e->bytes, e->size);
            Kept& k = kept[i];
            if (data == 0 ||
                !CountSymbols(e->bytes + data, e->size - data, e->shape, e->codedWith, k.counts))
                throw std::runtime_error("cannot write JPEG: unexpected data from libjpeg");
            const size_t from = i == 0 ? 0 : data;
            k.data = data - from;
            k.bytes.assign(e->bytes + from, e->bytes + e->size); // the data ends at a marker
            k.held.Resize(k.bytes.size());
            k.shape = std::move(e->shape);
            k.coded = e->codedWith;
            outputs[w] = std::move(e->output);
        },
        [&](size_t done) {
            if (options.progress)
                options.progress(kFirstPass * double(done) / double(plan.count));
        });
    outputs.clear();
    if (options.progress)
        options.progress(kFirstPass);

    HuffmanTables tables{};
    for (int t = 0; t < kHuffmanTables; ++t) {
        std::array<uint64_t, 256> counts{};
        for (const Kept& k : kept)
            for (size_t symbol = 0; symbol < counts.size(); ++symbol)
                counts[symbol] += k.counts[size_t(t)][symbol];
        tables[size_t(t)] = OptimalTable(counts);
    }
    std::vector<JOCTET> headers;
    if (!WithTables(kept[0].bytes.data(), kept[0].data, tables, image.height, headers)) {
        error = "cannot write JPEG: unexpected headers from libjpeg";
        return false;
    }
    // Then each strip's data coded again with those tables, written as soon as it and those
    // before it are done: the first after the headers, every other after a restart marker.
    struct Coded {
        std::vector<JOCTET> bytes;
        HeldBytes held;
    };
    std::vector<Coded> coded(plan.count);
    ForEveryStrip(
        plan.count, 2 * size_t(EncoderThreadCount()), stop, options,
        [&](size_t i) {
            Kept& k = kept[i];
            const uint64_t bits = CodedBits(k.counts, tables);
            const size_t expected = size_t(bits / 8 + bits / 8 / 128 + 16); // and some stuffing
            coded[i].held.Resize(expected);
            coded[i].bytes.reserve(expected);
            if (!TranscodeScan(k.bytes.data() + k.data, k.bytes.size() - k.data, k.shape, k.coded,
                               tables, coded[i].bytes))
                throw std::runtime_error("cannot write JPEG: unexpected data from libjpeg");
            coded[i].held.Resize(coded[i].bytes.capacity());
            std::vector<JOCTET>().swap(k.bytes);
            k.held.Resize(0);
        },
        [&](size_t i) {
            const uint8_t restart[2] = {0xFF, uint8_t(JPEG_RST0 + (i - 1) % 8)};
            if ((i == 0 && !Put(out, headers.data(), headers.size(), error)) ||
                (i > 0 && !Put(out, restart, sizeof restart, error)) ||
                !Put(out, coded[i].bytes.data(), coded[i].bytes.size(), error))
                return false;
            std::vector<JOCTET>().swap(coded[i].bytes);
            coded[i].held.Resize(0);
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
