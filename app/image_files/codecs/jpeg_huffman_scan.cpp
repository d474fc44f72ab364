#include "app/image_files/codecs/jpeg_huffman_scan.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLookBits = 10; // codes this short are found in one look

// What a code stands for, in one word: the bits it takes with its extra bits (in the low six,
// so that a shift can take the word as it is), the code's length, the symbol, and for AC the
// coefficients it moves on by; kSpecial marks an AC end of block, a symbol that cannot be
// (an AC run without a value, or a DC value of more than 15 bits) and a code the table lacks
// (which takes no bits).
using Entry = uint32_t;
constexpr Entry kSpecial = 1u << 31;

Entry Extra(bool dc, int symbol)
{
    const int run = symbol >> 4, size = symbol & 15;
    if (dc)
        return symbol > 15 ? kSpecial : Entry(symbol);
    const Entry special = size == 0 && run != 15 ? kSpecial : 0;
    return special | Entry(size) | Entry(size == 0 ? 16 : run + 1) << 24;
}

// A table turned round for reading: codes of up to kLookBits bits looked up at once, longer
// ones by the largest code of each length.
struct ReadingTable {
    ReadingTable(const JHUFF_TBL& table, bool dc)
    {
        int code = 0, next = 0;
        for (int length = 1; length <= 16; ++length) {
            offset[length] = next - code;
            for (int i = 0; i < table.bits[length] && next < 256; ++i, ++code, ++next) {
                const uint8_t symbol = table.huffval[next];
                const Entry entry =
                    Extra(dc, symbol) + Entry(length) + Entry(length << 8) + Entry(symbol << 16);
                entries[size_t(next)] = entry;
                if (length <= kLookBits) {
                    const int shift = kLookBits - length;
                    for (int low = 0; low < (1 << shift); ++low)
                        look[size_t((code << shift) | low)] = entry;
                }
            }
            largest[length] = table.bits[length] ? code - 1 : -1;
            code <<= 1;
        }
    }
    // The entry of the code that the bits start with.
    Entry Find(uint64_t bits) const
    {
        const Entry found = look[bits >> (64 - kLookBits)];
        return found != 0 ? found : FindLong(uint32_t(bits >> 32));
    }
    Entry FindLong(uint32_t bits) const
    {
        for (int length = kLookBits + 1; length <= 16; ++length) {
            const int32_t code = int32_t(bits >> (32 - length));
            if (code <= largest[length])
                return entries[size_t(code + offset[length])];
        }
        return kSpecial;
    }
    std::array<Entry, 1 << kLookBits> look{}; // 0 for longer codes
    std::array<int32_t, 17> largest{}, offset{};
    std::array<Entry, 256> entries{}; // in the order of the codes
};

uint64_t BigEndian64(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

// The bits of entropy-coded data, the stuffed zeros taken out; zeros past its end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : at_(data), end_(data + size)
    {
        FindFullByte();
    }

    // At least 32 bits ahead: a code and its extra bits.
    void Ensure()
    {
        // Up to the next 0xFF, eight bytes at a look, as many taken as fit, without a branch
        // on how many. The bits of the next byte that land below the held ones are that
        // byte's own, so that putting it in later changes nothing.
        if (size_t(safe_ - at_) >= 8) {
            buffer_ |= BigEndian64(at_) >> held_;
            at_ += (63 - held_) >> 3;
            held_ |= 56;
        } else if (held_ < 32)
            Refill();
    }
    uint64_t Peek() const // the held bits first
    {
        return buffer_;
    }
    void Skip(Entry entry) // the bits that an entry says its code takes
    {
        buffer_ <<= entry & 63;
        held_ -= int(entry & 63);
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
    void FindFullByte()
    {
        const void* full = std::memchr(at_, 0xFF, size_t(end_ - at_));
        safe_ = full ? static_cast<const uint8_t*>(full) : end_;
    }
    void Refill()
    {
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
        if (at_ > safe_)
            FindFullByte();
    }

    const uint8_t* at_;
    const uint8_t* end_;
    const uint8_t* safe_ = nullptr; // the next 0xFF, or the end
    uint64_t buffer_ = 0;
    int held_ = 0;    // bits in buffer_, from its top
    int padding_ = 0; // bytes of zeros put after the data
    bool marker_ = false;
};

// Calls each(table, entry, the bits from its code on) for every symbol of the scan in turn;
// false when the data is not a whole scan of this shape.
template <typename Each>
bool EverySymbol(const uint8_t* data, size_t size, const ScanShape& shape,
                 const HuffmanTables& coded, Each each)
{
    const std::array<ReadingTable, kHuffmanTables> tables = {
        ReadingTable(coded[0], true), ReadingTable(coded[1], true), ReadingTable(coded[2], false),
        ReadingTable(coded[3], false)};
    BitReader bits(data, size);
    for (uint64_t mcu = 0; mcu < shape.mcus; ++mcu)
        for (const auto& [dc, ac] : shape.blocks) {
            bits.Ensure();
            Entry entry = tables[dc].Find(bits.Peek());
            if (entry & kSpecial)
                return false;
            each(dc, entry, bits.Peek());
            bits.Skip(entry);
            for (int k = 1; k < 64;) {
                bits.Ensure();
                entry = tables[ac].Find(bits.Peek());
                if (entry & kSpecial) {
                    if ((entry & 0xFF00FFu) == 0 || ((entry >> 16) & 0xFF) != 0)
                        return false; // a code the table lacks, or a run without a value
                    each(ac, entry, bits.Peek());
                    bits.Skip(entry);
                    break; // the end of the block
                }
                each(ac, entry, bits.Peek());
                bits.Skip(entry);
                k += int(entry >> 24);
                if (k > 64)
                    return false;
            }
        }
    return bits.AtEnd();
}

// Codes of a table for writing, as libjpeg assigns them; length 0 for a symbol it lacks.
struct WritingTable {
    explicit WritingTable(const JHUFF_TBL& table)
    {
        uint32_t code = 0;
        int next = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int i = 0; i < table.bits[length] && next < 256; ++i, ++code) {
                codes[table.huffval[next]] = code;
                lengths[table.huffval[next++]] = uint8_t(length);
            }
            code <<= 1;
        }
    }
    std::array<uint32_t, 256> codes{};
    std::array<uint8_t, 256> lengths{};
};

// Bits into bytes as libjpeg writes them: a zero stuffed after each 0xFF, the last byte
// filled with ones; appended to a vector. The bytes are stored plain, eight at a time with the
// whole ones kept, without a branch on how many; the zeros go in once all are there, from the
// end backwards (a 0xFF is rare).
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out), start_(out.size())
    {
        out_.resize(std::max(out_.capacity(), start_ + kRoom));
        at_ = out_.data() + start_;
        end_ = out_.data() + out_.size();
    }
    void Put(uint32_t bits, int count) // 1 to 31 bits
    {
        buffer_ = (buffer_ << count) | bits;
        held_ += count;
        if (size_t(end_ - at_) < kRoom)
            Grow();
        const uint64_t bytes = __builtin_bswap64(buffer_ << (64 - held_));
        std::memcpy(at_, &bytes, sizeof bytes);
        at_ += held_ >> 3;
        held_ &= 7;
    }
    void Finish()
    {
        if (held_ > 0)
            Put((1u << (8 - held_)) - 1, 8 - held_); // filled with ones
        const size_t plain = size_t(at_ - (out_.data() + start_));
        size_t full = 0;
        for (const uint8_t* at = out_.data() + start_;
             (at = static_cast<const uint8_t*>(std::memchr(at, 0xFF, size_t(at_ - at)))); ++at)
            ++full;
        out_.resize(start_ + plain + full);
        uint8_t* const begin = out_.data() + start_;
        uint8_t* from = begin + plain;
        uint8_t* to = from + full;
        for (; full > 0; --full) {
            uint8_t* last = static_cast<uint8_t*>(memrchr(begin, 0xFF, size_t(from - begin)));
            const size_t after = size_t(from - (last + 1));
            to -= after;
            std::memmove(to, last + 1, after);
            *--to = 0;
            *--to = 0xFF;
            from = last;
        }
    }

private:
    static constexpr size_t kRoom = 8; // for a store of eight bytes
    void Grow()
    {
        const size_t used = size_t(at_ - out_.data());
        out_.resize(2 * out_.size());
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    std::vector<uint8_t>& out_;
    const size_t start_;
    uint8_t* at_;
    uint8_t* end_;
    uint64_t buffer_ = 0; // the held bits at its bottom, above them bits already written
    int held_ = 0;        // fewer than eight between calls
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
    return EverySymbol(data, size, shape, coded, [&](int table, Entry entry, uint64_t) {
        ++counts[size_t(table)][(entry >> 16) & 0xFF];
    });
}

uint64_t CodedBits(const SymbolCounts& counts, const HuffmanTables& tables)
{
    uint64_t bits = 0;
    for (int t = 0; t < kHuffmanTables; ++t) {
        const WritingTable writing(tables[size_t(t)]);
        for (int symbol = 0; symbol < 256; ++symbol) {
            const int extra = t < 2 ? symbol : symbol & 15;
            bits += counts[size_t(t)][size_t(symbol)] *
                    uint64_t(writing.lengths[size_t(symbol)] + extra);
        }
    }
    return bits;
}

bool TranscodeScan(const uint8_t* data, size_t size, const ScanShape& shape,
                   const HuffmanTables& coded, const HuffmanTables& to, std::vector<uint8_t>& out)
{
    const std::array<WritingTable, kHuffmanTables> tables = {
        WritingTable(to[0]), WritingTable(to[1]), WritingTable(to[2]), WritingTable(to[3])};
    BitWriter writer(out);
    bool known = true; // every symbol has a code in `to`
    const bool whole =
        EverySymbol(data, size, shape, coded, [&](int table, Entry entry, uint64_t bits) {
            const WritingTable& writing = tables[size_t(table)];
            const size_t symbol = (entry >> 16) & 0xFF;
            const int length = (entry >> 8) & 31, extra = int(entry & 63) - length;
            const int codeLength = writing.lengths[symbol];
            if (codeLength == 0) {
                known = false;
                return;
            }
            // The extra bits as they follow the code: (x >> 1) >> (63 - extra) is x >> (64 -
            // extra), and nothing for none.
            const uint32_t value = uint32_t(((bits << length) >> 1) >> (63 - extra));
            writer.Put(writing.codes[symbol] << extra | value, codeLength + extra);
        });
    writer.Finish();
    return whole && known;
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
