// A scan read back gives what libjpeg's optimising pass makes of the same rows: the same
// tables, and the same number of bytes once coded with them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <random>
#include <string>
#include <vector>

#include "app/image_files/codecs/jpeg_scan_statistics.h"
#include "image_files/reference_codecs.h"

namespace {

// One index for both kinds of table: 0 and 1 pick the DC slots, 2 and 3 the AC slots, the latter
// less 2. The returned pointer is valid only while the compressor exists.
JHUFF_TBL*& Slot(jpeg_compress_struct& cinfo, int table)
{
    return table < 2 ? cinfo.dc_huff_tbl_ptrs[table] : cinfo.ac_huff_tbl_ptrs[table - 2];
}

// Holds copies only, so it remains usable after the compressor and its buffer are gone.
struct Coded {
    std::vector<uint8_t> bytes;
    HuffmanTables tables{};
    ScanShape shape;
};

// libjpeg's file of the image, 4:4:4 or 4:2:0, optimised or with its standard tables.
Coded Encode(const Image& image, int quality, bool fullChroma, bool optimise)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it, and `errors` must live as long as cinfo. The standard handler ends the process
    // on a fatal error.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from null makes libjpeg allocate the buffer and enlarge it as needed. Both
    // variables have their final values only after jpeg_finish_compress, and the buffer is then
    // the caller's to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Luma starts at 2 x 2 against chroma's 1 x 1. Setting it to 1 x 1 gives 4:4:4; leaving it
    // alone gives 4:2:0.
    if (fullChroma)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    cinfo.optimize_coding = optimise ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines moves next_scanline on, which is what ends the loop. The const_cast is
    // there because libjpeg's row type is not const, though it only reads the samples.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(int32_t(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // When optimising, the tables are made and the scan is written in this call, so the slots and
    // the buffer must not be read before it.
    jpeg_finish_compress(&cinfo);
    Coded coded;
    for (int t = 0; t < kHuffmanTables; ++t)
        coded.tables[size_t(t)] = *Slot(cinfo, t);
    // Like the tables, the shape has to be taken before jpeg_destroy_compress releases what cinfo
    // points to.
    coded.shape = ShapeOf(cinfo);
    jpeg_destroy_compress(&cinfo);
    coded.bytes.assign(buffer, buffer + size);
    // jpeg_destroy_compress does not release a buffer made for jpeg_mem_dest, so it is freed here,
    // once its bytes are copied.
    std::free(buffer);
    return coded;
}

// Where the scan's data starts: after the SOS segment.
size_t DataStart(const std::vector<uint8_t>& file)
{
    // The first segment follows the two-byte SOI. Each step adds 2 for the marker and then the
    // stored length, which counts its own two bytes; the walk ends behind the SOS header or, if a
    // byte other than 0xFF turns up where a marker belongs, with 0.
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        const bool scan = file[at + 1] == 0xDA;
        at += 2 + length;
        if (scan)
            return at;
    }
    return 0;
}

// All samples are replaced, so nothing of the photograph stays but its dimensions. A constant seed
// keeps the sizes under test the same on each run.
Image Noise(int32_t width, int32_t height)
{
    Image image = PhotographLikeImage(width, height, 3);
    std::mt19937 random(7);
    for (uint8_t& sample : image.pixels)
        sample = uint8_t(random());
    return image;
}

// 0x80 is level-shifted to 0, which leaves every block without a nonzero coefficient and the
// optimised tables with very few symbols.
Image Flat(int32_t width, int32_t height)
{
    Image image = PhotographLikeImage(width, height, 3);
    std::memset(image.pixels.data(), 0x80, image.pixels.size());
    return image;
}

} // namespace

// No recoded scan is made here: the optimised file's size is predicted from the standard one and
// compared with libjpeg's. The tables are compared first, as the size depends on them.
TEST(JpegScanStatistics, ReadBackGivesTheOptimisedTablesAndSize)
{
    struct Case {
        const char* what;
        Image image;
    };
    std::vector<Case> cases = {
        {"a photograph", PhotographLikeImage(1203, 64, 3)},
        {"a photograph, odd sides", PhotographLikeImage(333, 77, 3)},
        {"noise (long codes, large coefficients)", Noise(250, 48)},
        {"flat grey (end of block only)", Flat(96, 40)},
        {"one pixel", PhotographLikeImage(1, 1, 3)},
    };
    // Scans that end in every way: the last byte filled with ones becomes 0xFF in some.
    for (int32_t rows = 1; rows <= 24; ++rows)
        cases.push_back(
            {"a photograph strip", PhotographLikeImage(40 + 8 * rows, rows, 3, uint32_t(rows))});
    for (const Case& c : cases)
        for (int quality : {100, 92, 75, 20})
            for (bool fullChroma : {true, false}) {
                const std::string what = std::string(c.what) + ", " +
                                         std::to_string(c.image.width) + " x " +
                                         std::to_string(c.image.height) + ", quality " +
                                         std::to_string(quality) + (fullChroma ? ", 4:4:4" : "");
                const Coded optimised = Encode(c.image, quality, fullChroma, true);
                const Coded standard = Encode(c.image, quality, fullChroma, false);
                const size_t data = DataStart(standard.bytes);
                ASSERT_NE(data, 0u) << what;
                SymbolCounts counts;
                ASSERT_TRUE(CountSymbols(standard.bytes.data() + data, standard.bytes.size() - data,
                                         standard.shape, standard.tables, counts))
                    << what;
                HuffmanTables learned{};
                // Begins with the standard file's headers and the two bytes of the end marker. The
                // loop then corrects the headers for the new tables, and CodedBytes adds the scan.
                uint64_t bytes = data + 2;
                for (int t = 0; t < kHuffmanTables; ++t) {
                    learned[size_t(t)] = OptimalTable(counts[size_t(t)]);
                    const JHUFF_TBL& theirs = optimised.tables[size_t(t)];
                    const int symbols = SymbolCount(theirs);
                    EXPECT_EQ(std::memcmp(learned[size_t(t)].bits, theirs.bits, sizeof theirs.bits),
                              0)
                        << what << ", table " << t;
                    EXPECT_EQ(
                        std::memcmp(learned[size_t(t)].huffval, theirs.huffval, size_t(symbols)), 0)
                        << what << ", table " << t;
                    // A table takes one byte per symbol in the file, and the rest of its segment
                    // has a fixed size. Going from 162 symbols to 40 adds -122, which wraps as an
                    // unsigned number but comes out right in the sum.
                    bytes += uint64_t(symbols) - uint64_t(SymbolCount(standard.tables[size_t(t)]));
                }
                // Has to include the last byte's fill and the stuffed zeros, since the total is
                // compared with a real file's size.
                bytes += CodedBytes(standard.bytes.data() + data, standard.bytes.size() - data,
                                    standard.shape, standard.tables, learned);
                EXPECT_EQ(bytes, optimised.bytes.size()) << what;
            }
}

// Data that stops short, or runs on past the scan, is not taken for it.
TEST(JpegScanStatistics, DataThatIsNotTheWholeScanIsRefused)
{
    // 200 x 32 at 4:4:4 is 25 x 4 = 100 MCUs of 8 x 8 pixels.
    const Coded standard = Encode(PhotographLikeImage(200, 32, 3), 92, true, false);
    const size_t data = DataStart(standard.bytes);
    const size_t size = standard.bytes.size() - data;
    SymbolCounts counts;
    // The whole scan must be accepted first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(
        CountSymbols(standard.bytes.data() + data, size, standard.shape, standard.tables, counts));
    EXPECT_FALSE(CountSymbols(standard.bytes.data() + data, size / 2, standard.shape,
                              standard.tables, counts));
    ScanShape longer = standard.shape;
    // The data ends after 100 MCUs, so a reader asked for 101 runs out.
    longer.mcus += 1;
    EXPECT_FALSE(CountSymbols(standard.bytes.data() + data, size, longer, standard.tables, counts));
    ScanShape shorter = standard.shape;
    // With 90 MCUs expected, the reader finishes while coded data is still left, and that must
    // count as a failure too.
    shorter.mcus -= 10;
    EXPECT_FALSE(
        CountSymbols(standard.bytes.data() + data, size, shorter, standard.tables, counts));
}
