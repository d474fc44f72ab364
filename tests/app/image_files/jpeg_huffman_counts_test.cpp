// Symbols counted as the compressor makes each MCU give what libjpeg's optimising pass makes
// of the same rows: the same tables, and coded with them, the same file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/image_files/codecs/jpeg_huffman_counts.h"
#include "image_files/reference_codecs.h"

namespace {

// Numbers the tables in one row: 0 and 1 are DC tables 0 and 1, 2 and 3 are AC tables 0 and 1, so
// table 3 is ac_huff_tbl_ptrs[1]. The pointers are filled by jpeg_set_defaults; before that call
// there is nothing to dereference.
JHUFF_TBL*& Slot(jpeg_compress_struct& cinfo, int table)
{
    return table < 2 ? cinfo.dc_huff_tbl_ptrs[table] : cinfo.ac_huff_tbl_ptrs[table - 2];
}

// The tables are copies, because those in the compressor go when it is destroyed at the end of
// Encode.
struct Coded {
    std::vector<uint8_t> bytes;
    HuffmanTables tables{};
};

// libjpeg's file of the image, 4:4:4 or 4:2:0: optimised, coded with `tables`, or with its
// symbols counted into `counts` instead.
Coded Encode(const Image& image, int quality, bool fullChroma,
             const HuffmanTables* tables = nullptr, SymbolCounts* counts = nullptr)
{
    MemoryCompressor jpeg;
    jpeg_compress_struct& cinfo = jpeg.cinfo;
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // This needs in_color_space to be set already and resets the other settings, so quality,
    // sampling and optimize_coding have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The defaults give luma 2 x 2 sampling and chroma 1 x 1, which is 4:2:0. Bringing luma down
    // to 1 x 1 makes the three components equal, hence 4:4:4.
    if (fullChroma)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    // An optimising pass would replace the given tables with its own, so it is off when tables are
    // passed, and off when counting, where the symbols are to be seen as the rows are coded.
    cinfo.optimize_coding = tables || counts ? FALSE : TRUE;
    if (tables)
        for (int t = 0; t < kHuffmanTables; ++t)
            *Slot(cinfo, t) = (*tables)[size_t(t)];
    // TRUE marks every table as not yet sent, so the copied ones are written to the file whatever
    // their sent_table flag held.
    jpeg_start_compress(&cinfo, TRUE);
    // The counter is made after the compressor has started and before the first row, so that no
    // MCU escapes it. Being declared after `jpeg`, it is also destroyed first, while cinfo still
    // exists.
    std::optional<SymbolCounter> counter;
    if (counts)
        counter.emplace(cinfo, *counts);
    CompressAllRows(cinfo, image);
    Coded coded;
    // Read after the rows, since optimising replaces the tables the slots held at the start.
    for (int t = 0; t < kHuffmanTables; ++t)
        coded.tables[size_t(t)] = *Slot(cinfo, t);
    const std::string file = jpeg.File();
    coded.bytes.assign(file.begin(), file.end());
    return coded;
}

// Where the scan's data starts: after the SOS segment.
size_t DataStart(const std::vector<uint8_t>& file)
{
    // Starts past the two-byte SOI. A segment is 0xFF, a marker byte and a big-endian length that
    // includes its own two bytes: at 2, a length of 0x0010 leads to 2 + 2 + 16 = 20. A result of 0
    // means no SOS was found, which no real scan start can be.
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

// The symbols a table codes.
size_t SymbolCount(const JHUFF_TBL& table)
{
    // bits[0] is not a code length, so counting starts at 1. Only this many entries of huffval
    // mean anything, which is why comparisons of huffval stop there.
    size_t count = 0;
    for (int length = 1; length <= 16; ++length)
        count += table.bits[length];
    return count;
}

// The photograph supplies only the size and layout; every sample is overwritten. The fixed seed
// gives the same noise on each run.
Image Noise(int32_t width, int32_t height)
{
    Image image = PhotographLikeImage(width, height, 3);
    std::mt19937 random(7);
    for (uint8_t& sample : image.pixels)
        sample = uint8_t(random());
    return image;
}

// JPEG shifts samples down by 128, so 0x80 in all three channels makes every coefficient 0.
Image Flat(int32_t width, int32_t height)
{
    Image image = PhotographLikeImage(width, height, 3);
    std::memset(image.pixels.data(), 0x80, image.pixels.size());
    return image;
}

} // namespace

TEST(JpegHuffmanCounts, CountedAndCodedWithTheirTablesGivesLibjpegsOptimisedFile)
{
    struct Case {
        const char* what;
        Image image;
    };
    std::vector<Case> cases = {
        {"a photograph", PhotographLikeImage(1203, 64, 3)},
        {"a photograph, odd sides", PhotographLikeImage(333, 77, 3)},
        {"noise (long codes, large coefficients, runs of 16 zeros)", Noise(250, 48)},
        {"flat grey (end of block only)", Flat(96, 40)},
        {"one pixel", PhotographLikeImage(1, 1, 3)},
    };
    // Data that ends in every way: the last byte filled with ones becomes 0xFF in some.
    for (int32_t rows = 1; rows <= 24; ++rows)
        cases.push_back(
            {"a photograph strip", PhotographLikeImage(40 + 8 * rows, rows, 3, uint32_t(rows))});
    // Counts the scans whose final byte is a stuffed 0xFF, to prove at the end that the strips
    // above really reach that case.
    int endingInFullByte = 0;
    for (const Case& c : cases)
        for (int quality : {100, 92, 75, 20})
            for (bool fullChroma : {true, false}) {
                const std::string what = std::string(c.what) + ", " +
                                         std::to_string(c.image.width) + " x " +
                                         std::to_string(c.image.height) + ", quality " +
                                         std::to_string(quality) + (fullChroma ? ", 4:4:4" : "");
                const Coded optimised = Encode(c.image, quality, fullChroma);
                SymbolCounts counts;
                // The file is thrown away; this run, coded with the standard tables, is only for
                // filling `counts`.
                Encode(c.image, quality, fullChroma, nullptr, &counts);
                HuffmanTables learned{};
                for (int t = 0; t < kHuffmanTables; ++t) {
                    learned[size_t(t)] = OptimalTable(counts[size_t(t)]);
                    const JHUFF_TBL& theirs = optimised.tables[size_t(t)];
                    EXPECT_EQ(std::memcmp(learned[size_t(t)].bits, theirs.bits, sizeof theirs.bits),
                              0)
                        << what << ", table " << t;
                    // Only the entries in use are compared, as those past them belong to no code.
                    EXPECT_EQ(std::memcmp(learned[size_t(t)].huffval, theirs.huffval,
                                          SymbolCount(theirs)),
                              0)
                        << what << ", table " << t;
                }
                EXPECT_TRUE(Encode(c.image, quality, fullChroma, &learned).bytes == optimised.bytes)
                    << what;
                // The bits counted are the data's bytes but for the fill and the stuffed zeros.
                const size_t data = DataStart(optimised.bytes);
                ASSERT_NE(data, 0u) << what;
                const std::vector<uint8_t> theirs(optimised.bytes.begin() + long(data),
                                                  optimised.bytes.end() - 2); // not the end
                size_t stuffed = 0;
                // Without restart markers, a 0xFF in the data is followed by a stuffed zero, so
                // this finds each one. Stopping one short keeps i + 1 in range.
                for (size_t i = 0; i + 1 < theirs.size(); ++i)
                    stuffed += theirs[i] == 0xFF && theirs[i + 1] == 0;
                // Rounded up to whole bytes: 1001 bits fill 126 bytes, and with 3 stuffed zeros
                // the data would be 129 bytes long.
                EXPECT_EQ((CodedBits(counts, learned) + 7) / 8 + stuffed, theirs.size()) << what;
                // When the last byte is filled up to 0xFF its stuffed zero comes after it, so the
                // 0xFF is the last but one.
                endingInFullByte += theirs.size() >= 2 && theirs[theirs.size() - 2] == 0xFF;
            }
    EXPECT_GT(endingInFullByte, 0);
}
