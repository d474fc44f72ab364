// What libjpeg's optimising pass learns of a scan, read back from a scan it coded with other
// tables: how often each Huffman symbol comes, the optimal tables for those counts, and the
// bytes the scan takes with them. libjpeg learns it only while holding all the scan's DCT
// coefficients; read back, a strip costs no more than its coded bytes.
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

// The bytes of the same data coded with `other` tables instead, as libjpeg writes them: with
// a stuffed zero after each 0xFF and the last byte filled with ones.
uint64_t CodedBytes(const uint8_t* data, size_t size, const ScanShape& shape,
                    const HuffmanTables& coded, const HuffmanTables& other);

// The optimal code of at most 16 bits for these counts, as libjpeg builds it (the standard's
// Annex K.2): one code point stays reserved so that no code is all ones.
JHUFF_TBL OptimalTable(std::array<uint64_t, 256> counts);

// The symbols a table codes.
int SymbolCount(const JHUFF_TBL& table);
