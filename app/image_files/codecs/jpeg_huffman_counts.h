// The symbols of a baseline scan counted as libjpeg's optimising pass counts them, by a
// counter put in place of the compressor's Huffman coder, and the optimal tables for those
// counts. libjpeg counts only while holding all the scan's DCT coefficients; counted as each
// MCU is made, a strip needs no memory, and coded once the tables are known it is libjpeg's
// own data.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <jpeglib.h>

constexpr int kHuffmanTables = 4; // DC luminance, DC chrominance, AC luminance, AC chrominance
using HuffmanTables = std::array<JHUFF_TBL, kHuffmanTables>;
using SymbolCounts = std::array<std::array<uint64_t, 256>, kHuffmanTables>;

// Once jpeg_start_compress has run on a compressor without restarts, its MCUs are counted into
// `counts` (zeroed here) and coded no more; the compressor's client_data points at the counter,
// which must outlive the compression.
class SymbolCounter {
public:
    SymbolCounter(jpeg_compress_struct& cinfo, SymbolCounts& counts);

private:
    static boolean CountMcu(j_compress_ptr cinfo, JBLOCKROW* blocks);
    SymbolCounts& counts_;
    std::array<int, MAX_COMPS_IN_SCAN> lastDc_{};
};

// The bits of data with these counts coded with `tables`, before stuffing and the end's fill.
uint64_t CodedBits(const SymbolCounts& counts, const HuffmanTables& tables);

// The optimal code of at most 16 bits for these counts, as libjpeg builds it (the standard's
// Annex K.2): one code point stays reserved so that no code is all ones.
JHUFF_TBL OptimalTable(std::array<uint64_t, 256> counts);
