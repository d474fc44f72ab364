#include "app/image_files/codecs/jpeg_scan_statistics.h"

#include <algorithm>

namespace {

constexpr int kLookBits = 11; // codes this short are found in one look

// A table turned round for reading: codes of up to kLookBits bits looked up at once, longer
// ones by the largest code of each length.
struct ReadingTable {
    explicit ReadingTable(const JHUFF_TBL& table)
    {
        int code = 0, next = 0;
        for (int length = 1; length <= 16; ++length) {
            offset[length] = next - code;
            for (int i = 0; i < table.bits[length]; ++i, ++code, ++next) {
                const uint8_t symbol = table.huffval[next];
                values[size_t(next)] = symbol;
                if (length <= kLookBits) {
                    const int shift = kLookBits - length;
                    for (int low = 0; low < (1 << shift); ++low)
                        look[size_t((code << shift) | low)] = uint16_t(length << 8 | symbol);
                }
            }
            largest[length] = table.bits[length] ? code - 1 : -1;
            code <<= 1;
        }
    }
    std::array<uint16_t, 1 << kLookBits> look{}; // length << 8 | symbol; 0 for longer codes
    std::array<int32_t, 17> largest{}, offset{};
    std::array<uint8_t, 256> values{};
};

// How many of a word's four bytes are 0xFF.
int FullBytes(uint32_t word)
{
    const uint32_t inverse = ~word; // a zero byte where word has 0xFF
    const uint32_t high = ((inverse & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | inverse;
    return __builtin_popcount(~high & 0x80808080u);
}

// The bits of entropy-coded data, the stuffed zeros taken out; zeros past its end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    // At least 32 bits ahead: a code and its extra bits.
    void Ensure()
    {
        if (held_ < 32)
            Refill();
    }
    uint32_t Peek32() const
    {
        return uint32_t(buffer_ >> 32);
    }
    void Skip(int bits)
    {
        buffer_ <<= bits;
        held_ -= bits;
    }
    // Whether what is left unread is less than a byte of ones (libjpeg's filling), and the
    // data ended at a marker.
    bool AtEnd() const
    {
        const int unread = held_ - 8 * padding_;
        return marker_ && unread >= 0 && unread < 8 &&
               (unread == 0 || (buffer_ >> (64 - unread)) == (uint64_t(1) << unread) - 1);
    }

private:
    void Refill()
    {
        // Four bytes at once while none is 0xFF.
        while (held_ <= 32 && end_ - at_ >= 4) {
            const uint32_t word =
                uint32_t(at_[0]) << 24 | uint32_t(at_[1]) << 16 | uint32_t(at_[2]) << 8 | at_[3];
            if (FullBytes(word) != 0)
                break;
            buffer_ |= uint64_t(word) << (32 - held_);
            held_ += 32;
            at_ += 4;
        }
        while (held_ <= 56) {
            uint8_t byte = 0;
            if (at_ < end_ && (at_[0] != 0xFF || (at_ + 1 < end_ && at_[1] == 0))) {
                byte = *at_;
                at_ += byte == 0xFF ? 2 : 1;
            } else {
                marker_ = at_ + 1 < end_; // 0xFF and a marker's code, not the end of the bytes
                ++padding_;
            }
            buffer_ |= uint64_t(byte) << (56 - held_);
            held_ += 8;
        }
    }

    const uint8_t* at_;
    const uint8_t* end_;
    uint64_t buffer_ = 0;
    int held_ = 0;    // bits in buffer_, from its top
    int padding_ = 0; // bytes of zeros put after the data
    bool marker_ = false;
};

// The next symbol of a DC or AC table and the value of its extra bits; -1 for a code the
// table lacks.
template <bool kDc> int Next(BitReader& bits, const ReadingTable& table, uint32_t& value)
{
    bits.Ensure();
    const uint32_t peek = bits.Peek32();
    int length = 0, symbol = -1;
    const uint16_t found = table.look[peek >> (32 - kLookBits)];
    if (found != 0) {
        length = found >> 8;
        symbol = found & 0xFF;
    } else
        for (length = kLookBits + 1; length <= 16; ++length) {
            const int32_t code = int32_t(peek >> (32 - length));
            if (code <= table.largest[length]) {
                symbol = table.values[size_t(code + table.offset[length])];
                break;
            }
        }
    const int extra = kDc ? symbol : symbol & 15;
    if (symbol < 0 || extra > 15)
        return -1;
    value = extra == 0 ? 0 : (peek << length) >> (32 - extra);
    bits.Skip(length + extra);
    return symbol;
}

// Calls each(table, symbol, extra bits, their value) for every symbol of the scan in turn;
// false when the data is not a whole scan of this shape.
template <typename Each>
bool EverySymbol(const uint8_t* data, size_t size, const ScanShape& shape,
                 const HuffmanTables& coded, Each each)
{
    std::vector<ReadingTable> tables;
    tables.reserve(kHuffmanTables);
    for (const JHUFF_TBL& table : coded)
        tables.emplace_back(table);
    BitReader bits(data, size);
    uint32_t value = 0;
    for (uint64_t mcu = 0; mcu < shape.mcus; ++mcu)
        for (const auto& [dc, ac] : shape.blocks) {
            int symbol = Next<true>(bits, tables[dc], value);
            if (symbol < 0)
                return false;
            each(dc, symbol, symbol, value);
            for (int k = 1; k < 64;) {
                symbol = Next<false>(bits, tables[ac], value);
                if (symbol < 0)
                    return false;
                const int run = symbol >> 4, extra = symbol & 15;
                each(ac, symbol, extra, value);
                if (extra == 0 && run != 15) {
                    if (run != 0)
                        return false;
                    break; // the end of the block
                }
                k += run + 1;
                if (k > 64)
                    return false;
            }
        }
    return bits.AtEnd();
}

// Codes of a table for writing, as libjpeg assigns them.
struct WritingTable {
    explicit WritingTable(const JHUFF_TBL& table)
    {
        uint32_t code = 0;
        int next = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int i = 0; i < table.bits[length]; ++i, ++code) {
                codes[table.huffval[next]] = code;
                lengths[table.huffval[next++]] = uint8_t(length);
            }
            code <<= 1;
        }
    }
    std::array<uint32_t, 256> codes{};
    std::array<uint8_t, 256> lengths{};
};

// Counts the bytes that bits make, with libjpeg's stuffing and filling.
class ByteCounter {
public:
    void Put(uint32_t value, int bits) // at most 32 bits
    {
        buffer_ = (buffer_ << bits) | value;
        held_ += bits;
        if (held_ >= 32) {
            held_ -= 32;
            const uint32_t word = uint32_t(buffer_ >> held_);
            bytes_ += 4 + uint64_t(FullBytes(word));
            buffer_ &= (uint64_t(1) << held_) - 1;
        }
    }
    uint64_t Finish()
    {
        for (; held_ >= 8; held_ -= 8)
            Count(uint8_t(buffer_ >> (held_ - 8)));
        if (held_ > 0)
            Count(uint8_t((buffer_ << (8 - held_)) | (0xFFu >> held_)));
        held_ = 0;
        return bytes_;
    }

private:
    void Count(uint8_t byte)
    {
        bytes_ += byte == 0xFF ? 2 : 1;
    }

    uint64_t buffer_ = 0, bytes_ = 0;
    int held_ = 0;
};

// Code sizes by Huffman's merging; false when one grows past kMaxLength.
constexpr int kMaxLength = 32;
bool CodeSizes(const std::array<uint64_t, 256>& counts, std::array<int, 257>& codeSize)
{
    std::array<uint64_t, 257> frequency{};
    std::copy(counts.begin(), counts.end(), frequency.begin());
    frequency[256] = 1;
    std::array<int, 257> others;
    others.fill(-1);
    codeSize.fill(0);
    for (;;) {
        int c1 = -1, c2 = -1;
        for (int i = 0; i < 257; ++i)
            if (frequency[i] && (c1 < 0 || frequency[i] <= frequency[c1]))
                c1 = i;
        for (int i = 0; i < 257; ++i)
            if (frequency[i] && i != c1 && (c2 < 0 || frequency[i] <= frequency[c2]))
                c2 = i;
        if (c2 < 0)
            break;
        frequency[c1] += frequency[c2];
        frequency[c2] = 0;
        for (++codeSize[c1]; others[c1] >= 0; ++codeSize[c1])
            c1 = others[c1];
        others[c1] = c2;
        for (++codeSize[c2]; others[c2] >= 0; ++codeSize[c2])
            c2 = others[c2];
    }
    return *std::max_element(codeSize.begin(), codeSize.end()) <= kMaxLength;
}

} // namespace

ScanShape ShapeOf(const jpeg_compress_struct& cinfo)
{
    ScanShape shape;
    shape.mcus = uint64_t(cinfo.MCUs_per_row) * cinfo.MCU_rows_in_scan;
    for (int b = 0; b < cinfo.blocks_in_MCU; ++b) {
        const jpeg_component_info& component = *cinfo.cur_comp_info[cinfo.MCU_membership[b]];
        shape.blocks.push_back({uint8_t(component.dc_tbl_no), uint8_t(2 + component.ac_tbl_no)});
    }
    return shape;
}

bool CountSymbols(const uint8_t* data, size_t size, const ScanShape& shape,
                  const HuffmanTables& coded, SymbolCounts& counts)
{
    for (auto& table : counts)
        table.fill(0);
    return EverySymbol(data, size, shape, coded,
                       [&](int table, int symbol, int, uint32_t) { ++counts[table][symbol]; });
}

uint64_t CodedBytes(const uint8_t* data, size_t size, const ScanShape& shape,
                    const HuffmanTables& coded, const HuffmanTables& other)
{
    std::vector<WritingTable> tables;
    tables.reserve(kHuffmanTables);
    for (const JHUFF_TBL& table : other)
        tables.emplace_back(table);
    ByteCounter counter;
    EverySymbol(data, size, shape, coded, [&](int table, int symbol, int extra, uint32_t value) {
        const WritingTable& writing = tables[size_t(table)];
        counter.Put(writing.codes[size_t(symbol)] << extra | value,
                    writing.lengths[size_t(symbol)] + extra);
    });
    return counter.Finish();
}

JHUFF_TBL OptimalTable(std::array<uint64_t, 256> counts)
{
    std::array<int, 257> codeSize;
    while (!CodeSizes(counts, codeSize)) // halving keeps every symbol, with a flatter spread
        for (uint64_t& count : counts)
            count = (count + 1) / 2;
    std::array<int, kMaxLength + 1> bits{};
    for (int i = 0; i < 257; ++i)
        if (codeSize[i])
            ++bits[codeSize[i]];
    for (int i = kMaxLength; i > 16; --i)
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1]++;
            bits[j + 1] += 2;
            bits[j]--;
        }
    int longest = 16;
    while (bits[longest] == 0)
        --longest;
    bits[longest]--; // the reserved code point
    JHUFF_TBL table{};
    for (int i = 1; i <= 16; ++i)
        table.bits[i] = UINT8(bits[i]);
    int next = 0;
    for (int length = 1; length <= kMaxLength; ++length)
        for (int symbol = 0; symbol < 256; ++symbol)
            if (codeSize[symbol] == length)
                table.huffval[next++] = UINT8(symbol);
    return table;
}

int SymbolCount(const JHUFF_TBL& table)
{
    int count = 0;
    for (int length = 1; length <= 16; ++length)
        count += table.bits[length];
    return count;
}
