// A scan read back gives what libjpeg's optimising pass makes of the same rows: the same
// tables, and coded again with them, the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <random>
#include <string>
#include <vector>

#include "app/image_files/codecs/jpeg_huffman_scan.h"
#include "image_files/reference_codecs.h"

namespace {

// Tables 0 and 1 are the DC ones and 2 and 3 the AC ones, so table 2 is ac_huff_tbl_ptrs[0].
// HuffmanTables is filled in this same order, and the counts are indexed alike.
JHUFF_TBL*& Slot(jpeg_compress_struct& cinfo, int table)
{
    return table < 2 ? cinfo.dc_huff_tbl_ptrs[table] : cinfo.ac_huff_tbl_ptrs[table - 2];
}

// Everything needed to read the scan again without the compressor: the file, the tables it was
// coded with, and the shape that tells how many MCUs to expect.
struct Coded {
    std::vector<uint8_t> bytes;
    HuffmanTables tables{};
    ScanShape shape;
};

// libjpeg's file of the image, 4:4:4 or 4:2:0, optimised or with its standard tables.
Coded Encode(const Image& image, int quality, bool fullChroma, bool optimise)
{
    MemoryCompressor jpeg;
    jpeg_compress_struct& cinfo = jpeg.cinfo;
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Has to come after in_color_space and before the settings below, which it would otherwise
    // overwrite. It also puts the standard Huffman tables in the slots, the ones used when
    // `optimise` is false.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (fullChroma)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    cinfo.optimize_coding = optimise ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    CompressAllRows(cinfo, image);
    Coded coded;
    // With `optimise` these are the tables libjpeg derived from the rows, not those it began with,
    // so they must be copied after the rows are through.
    for (int t = 0; t < kHuffmanTables; ++t)
        coded.tables[size_t(t)] = *Slot(cinfo, t);
    // Taken while the compressor is still alive and after it has started, when its MCU layout has
    // been worked out.
    coded.shape = ShapeOf(cinfo);
    const std::string file = jpeg.File();
    coded.bytes.assign(file.begin(), file.end());
    return coded;
}

// Where the scan's data starts: after the SOS segment.
size_t DataStart(const std::vector<uint8_t>& file)
{
    // Skips the SOI, then goes from segment to segment by their lengths. A length of 0x0043 is 67
    // and moves `at` by 69, since the length leaves out the two marker bytes. Callers must treat 0
    // as "no scan".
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

// Seeded with a constant, so a failure comes back with the same picture. The cast keeps the low
// eight bits of each random number.
Image Noise(int32_t width, int32_t height)
{
    Image image = PhotographLikeImage(width, height, 3);
    std::mt19937 random(7);
    for (uint8_t& sample : image.pixels)
        sample = uint8_t(random());
    return image;
}

// Mid-grey becomes 0 after JPEG's level shift, so each block has a zero DC difference and no AC
// coefficients.
Image Flat(int32_t width, int32_t height)
{
    Image image = PhotographLikeImage(width, height, 3);
    std::memset(image.pixels.data(), 0x80, image.pixels.size());
    return image;
}

} // namespace

// The standard-table file is the input and the optimised one the answer. Symbols are counted from
// the first scan, tables are built from the counts, and the scan is recoded with them; both tables
// and bytes must then equal libjpeg's.
TEST(JpegHuffmanScan, ReadBackAndCodedAgainGivesLibjpegsOptimisedScan)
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
    int endingInFullByte = 0;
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
                // The length passed runs to the end of the file, so it includes the two-byte end
                // marker, which the reader needs to see. An assertion, because tables built from a
                // failed count would only add noise.
                ASSERT_TRUE(CountSymbols(standard.bytes.data() + data, standard.bytes.size() - data,
                                         standard.shape, standard.tables, counts))
                    << what;
                HuffmanTables learned{};
                for (int t = 0; t < kHuffmanTables; ++t) {
                    learned[size_t(t)] = OptimalTable(counts[size_t(t)]);
                    const JHUFF_TBL& theirs = optimised.tables[size_t(t)];
                    EXPECT_EQ(std::memcmp(learned[size_t(t)].bits, theirs.bits, sizeof theirs.bits),
                              0)
                        << what << ", table " << t;
                    // The counts of codes per length were compared just above; this compares the
                    // symbols in code order, and only as many as the table uses.
                    EXPECT_EQ(std::memcmp(learned[size_t(t)].huffval, theirs.huffval,
                                          size_t(SymbolCount(theirs))),
                              0)
                        << what << ", table " << t;
                }
                // A byte put in beforehand shows that TranscodeScan appends to its output and does
                // not clear it.
                std::vector<uint8_t> ours = {0xAB}; // what is there already stays
                // Takes two sets of tables: the standard ones to read the old codes and the
                // learned ones to write the new.
                ASSERT_TRUE(TranscodeScan(standard.bytes.data() + data,
                                          standard.bytes.size() - data, standard.shape,
                                          standard.tables, learned, ours))
                    << what;
                // The optimised file has Huffman segments of other lengths, so its data starts
                // elsewhere and `data` cannot be used for it.
                const size_t theirData = DataStart(optimised.bytes);
                const std::vector<uint8_t> theirs(optimised.bytes.begin() + long(theirData),
                                                  optimised.bytes.end() - 2); // not the end
                EXPECT_EQ(ours[0], 0xAB) << what;
                // The comparison starts after the 0xAB. As `theirs` has lost its end marker, this
                // also shows that TranscodeScan writes none.
                EXPECT_TRUE(std::vector<uint8_t>(ours.begin() + 1, ours.end()) == theirs) << what;
                // The bits counted are the bytes but for the fill and the stuffed zeros.
                size_t stuffed = 0;
                for (size_t i = 0; i + 1 < theirs.size(); ++i)
                    stuffed += theirs[i] == 0xFF && theirs[i + 1] == 0;
                // For example, 2050 bits round up to 257 bytes, and 2 stuffed zeros make 259.
                // CodedBits thus has to count the extra bits after each code as well as the code
                // itself.
                EXPECT_EQ((CodedBits(counts, learned) + 7) / 8 + stuffed, theirs.size()) << what;
                endingInFullByte += theirs.size() >= 2 && theirs[theirs.size() - 2] == 0xFF;
            }
    // Without this, a change to the pictures could quietly leave the stuffed last byte untested.
    EXPECT_GT(endingInFullByte, 0);
}

// Data that stops short, or runs on past the scan, is not taken for it; nor is a symbol the
// new tables have no code for.
TEST(JpegHuffmanScan, DataThatIsNotTheWholeScanIsRefused)
{
    // At 4:4:4 an MCU is 8 x 8 pixels, so 200 x 32 makes 25 x 4 = 100 MCUs. The longer shape below
    // asks for 101 and the shorter for 90.
    const Coded standard = Encode(PhotographLikeImage(200, 32, 3), 92, true, false);
    // Points into standard.bytes, which must stay unchanged for as long as the pointer is used.
    const uint8_t* data = standard.bytes.data() + DataStart(standard.bytes);
    const size_t size = standard.bytes.size() - DataStart(standard.bytes);
    ScanShape longer = standard.shape;
    longer.mcus += 1;
    ScanShape shorter = standard.shape;
    shorter.mcus -= 10;
    // The shape is held by reference, so the shapes named in the cases must outlive the array.
    struct Case {
        const char* what;
        size_t size;
        const ScanShape& shape;
        bool whole;
    };
    // Only the first case has data and shape that agree. The third shows that the scan must be
    // followed by its marker, even when all its coded data is there.
    const Case cases[] = {{"the whole scan", size, standard.shape, true},
                          {"half the data", size / 2, standard.shape, false},
                          {"the data but its marker", size - 2, standard.shape, false},
                          {"an MCU more than the data holds", size, longer, false},
                          {"ten MCUs fewer than the data holds", size, shorter, false}};
    for (const Case& c : cases) {
        SymbolCounts counts;
        std::vector<uint8_t> out;
        EXPECT_EQ(CountSymbols(data, c.size, c.shape, standard.tables, counts), c.whole) << c.what;
        // Reading and writing with the same tables means every symbol read has a code to write, so
        // a refusal here can only come from the data or the shape.
        EXPECT_EQ(TranscodeScan(data, c.size, c.shape, standard.tables, standard.tables, out),
                  c.whole)
            << c.what;
    }
    // Tables learned from a flat picture lack most of a photograph's symbols.
    const Coded flat = Encode(Flat(64, 32), 92, true, true);
    std::vector<uint8_t> out;
    // Data, shape and reading tables are those of the accepted case, which leaves the missing
    // codes as the reason for the refusal.
    EXPECT_FALSE(TranscodeScan(data, size, standard.shape, standard.tables, flat.tables, out));
}
