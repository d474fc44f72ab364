// The Huffman-coded data of a baseline scan, read back and written again: how often each
// symbol comes (what libjpeg's optimising pass counts), the optimal tables for those counts,
// and the same data coded with other tables. libjpeg counts only while holding all the scan's
// DCT coefficients; read back, a strip costs no more than its coded bytes, and coded again it
// needs no second DCT: the coefficients do not depend on the tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <jpeglib.h>
#include <vector>

constexpr int kHuffmanTables = 4; // DC luminance, DC chrominance, AC luminance, AC chrominance
using HuffmanTables = std::array<JHUFF_TBL, kHuffmanTables>;
using SymbolCounts = std::array<std::array<uint64_t, 256>, kHuffmanTables>;

// A baseline scan without restart markers: its MCUs, and for each block of an MCU in turn
// the tables (indices into HuffmanTables) of its DC and AC coefficients.
struct ScanShape {
    uint64_t mcus = 0;
    std::vector<std::array<uint8_t, 2>> blocks;
};

// The scan's shape as libjpeg coded it, once jpeg_finish_compress has run.
ScanShape ShapeOf(const jpeg_compress_struct& cinfo);

// The entropy-coded data from `data` (up to the marker that ends it), coded with `coded`:
// the count of each table's symbols, as libjpeg's optimising pass gathers them. False when
// the data does not hold the scan's blocks.
bool CountSymbols(const uint8_t* data, size_t size, const ScanShape& shape,
                  const HuffmanTables& coded, SymbolCounts& counts);

// The bits of data with these counts coded with `tables`, before stuffing and the end's fill.
uint64_t CodedBits(const SymbolCounts& counts, const HuffmanTables& tables);

// The same data coded with `to` instead, as libjpeg writes it (a stuffed zero after each 0xFF,
// the last byte filled with ones), appended to `out`. False when the data does not hold the
// scan's blocks, or a symbol has no code in `to`.
bool TranscodeScan(const uint8_t* data, size_t size, const ScanShape& shape,
                   const HuffmanTables& coded, const HuffmanTables& to, std::vector<uint8_t>& out);

// The optimal code of at most 16 bits for these counts, as libjpeg builds it (the standard's
// Annex K.2): one code point stays reserved so that no code is all ones.
JHUFF_TBL OptimalTable(std::array<uint64_t, 256> counts);

// The symbols a table codes.
int SymbolCount(const JHUFF_TBL& table);
