// ISA-L's fast level is as small as zlib's level 6 on photographs (within half a percent) at
// a tenth of the time; on data that compresses well, zlib's longer match search pays, so a
// band that ISA-L halves is tried with zlib as well and the smaller one kept.
#include "app/image_files/encoding/band_deflate.h"

#include <algorithm>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <new>
#include <zlib.h>

namespace {

constexpr size_t kWindow = 32 * 1024;
// libpng's defaults: level 6, and the strategy it takes for filtered rows.
constexpr int kZlibLevel = 6;
constexpr int kZlibStrategy = Z_FILTERED;
constexpr double kRetryBelow = 0.5; // the share of the input ISA-L's output must stay above

size_t Room(size_t size)
{
    return size + size / 8 + 1024;
}

void DeflateWithIsal(const BandData& band, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = uint32_t(levelBuffer.size());
    stream.flush = band.last ? NO_FLUSH : SYNC_FLUSH;
    stream.end_of_stream = band.last ? 1 : 0;
    const size_t history = std::min(kWindow, band.historySize);
    if (history > 0 && isal_deflate_set_dict(
                           &stream, const_cast<uint8_t*>(band.history + band.historySize - history),
                           uint32_t(history)) != COMP_OK)
        throw std::bad_alloc();
    // Into room left unset (zeroing it cost as much as the checksums), then onto out.
    size_t room = Room(band.size);
    std::unique_ptr<uint8_t[]> deflated(new uint8_t[room]);
    stream.next_in = const_cast<uint8_t*>(band.data);
    stream.avail_in = uint32_t(band.size);
    stream.next_out = deflated.get();
    stream.avail_out = uint32_t(room);
    for (;;) {
        if (isal_deflate(&stream) != COMP_OK)
            throw std::bad_alloc();
        if (stream.avail_out > 0 && stream.avail_in == 0 &&
            (!band.last || stream.internal_state.state == ZSTATE_END))
            break;
        const size_t used = room - stream.avail_out;
        std::unique_ptr<uint8_t[]> larger(new uint8_t[2 * room]);
        std::copy(deflated.get(), deflated.get() + used, larger.get());
        deflated = std::move(larger);
        room *= 2;
        stream.next_out = deflated.get() + used;
        stream.avail_out = uint32_t(room - used);
    }
    out.insert(out.end(), deflated.get(), deflated.get() + (room - stream.avail_out));
}

void DeflateWithZlib(const BandData& band, std::vector<uint8_t>& out)
{
    z_stream stream{};
    if (deflateInit2(&stream, kZlibLevel, Z_DEFLATED, -15, 8, kZlibStrategy) != Z_OK)
        throw std::bad_alloc();
    std::unique_ptr<z_stream, int (*)(z_stream*)> owned(&stream, deflateEnd);
    const size_t history = std::min(kWindow, band.historySize);
    if (history > 0)
        deflateSetDictionary(&stream, band.history + band.historySize - history, uInt(history));
    const size_t start = out.size();
    out.resize(start + deflateBound(&stream, uLong(band.size)) + 64);
    stream.next_in = const_cast<Bytef*>(band.data);
    stream.avail_in = uInt(band.size);
    stream.next_out = out.data() + start;
    stream.avail_out = uInt(out.size() - start);
    const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            throw std::bad_alloc();
        if (band.last ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0)
            break;
        const size_t used = out.size() - stream.avail_out;
        out.resize(out.size() * 2);
        stream.next_out = out.data() + used;
        stream.avail_out = uInt(out.size() - used);
    }
    out.resize(out.size() - stream.avail_out);
}

} // namespace

void DeflateBand(const BandData& band, std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    DeflateWithIsal(band, out);
    if (double(out.size() - start) >= kRetryBelow * double(band.size))
        return;
    std::vector<uint8_t> zlib;
    DeflateWithZlib(band, zlib);
    if (zlib.size() < out.size() - start) {
        out.resize(start);
        out.insert(out.end(), zlib.begin(), zlib.end());
    }
}
