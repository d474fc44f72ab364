#include "app/image_files/codecs/jpeg_huffman_counts.h"

#include <algorithm>
#include <jpegint.h> // the entropy coder's interface, and jpeg_natural_order
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bits of a coefficient's value: the size in its symbol.
int ValueBits(int value)
{
    const unsigned magnitude = unsigned(value < 0 ? -value : value);
    return 31 - __builtin_clz(2 * magnitude | 1);
}

// For each byte of a block's nonzero mask in natural order, those coefficients' bits in
// zigzag order, the order in which they are coded.
struct ZigzagMasks {
    ZigzagMasks()
    {
        std::array<int, 64> zigzag{};
        for (int k = 0; k < 64; ++k)
            zigzag[size_t(jpeg_natural_order[k])] = k;
        for (int byte = 0; byte < 8; ++byte)
            for (int bits = 0; bits < 256; ++bits)
                for (int i = 0; i < 8; ++i)
                    if (bits >> i & 1)
                        masks[size_t(byte)][size_t(bits)] |= uint64_t(1)
                                                             << zigzag[size_t(8 * byte + i)];
    }
    std::array<std::array<uint64_t, 256>, 8> masks{};
};

// A bit for each nonzero coefficient of the block, in zigzag order.
uint64_t NonzeroInZigzag(const JCOEF* block)
{
    static const ZigzagMasks zigzag;
    uint64_t zero = 0;
#if defined(__SSE2__)
    const __m128i none = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
        const __m128i zeros =
            _mm_packs_epi16(_mm_cmpeq_epi16(low, none), _mm_cmpeq_epi16(high, none));
        zero |= uint64_t(uint32_t(_mm_movemask_epi8(zeros))) << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i)
        zero |= uint64_t(block[i] == 0) << i;
#endif
    const uint64_t nonzero = ~zero;
    uint64_t inZigzag = 0;
    for (int byte = 0; byte < 8; ++byte)
        inZigzag |= zigzag.masks[size_t(byte)][(nonzero >> (8 * byte)) & 0xFF];
    return inZigzag;
}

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

SymbolCounter::SymbolCounter(jpeg_compress_struct& cinfo, SymbolCounts& counts) : counts_(counts)
{
    for (auto& table : counts_)
        table.fill(0);
    cinfo.client_data = this;
    cinfo.entropy->encode_mcu = CountMcu;
}

// What libjpeg's optimising pass counts for each block: the DC difference's size, then each
// nonzero AC coefficient's run of zeros before it (sixteen at a time as 0xF0) and size, and an
// end of block after the last one unless it is the 63rd.
boolean SymbolCounter::CountMcu(j_compress_ptr cinfo, JBLOCKROW* blocks)
{
    SymbolCounter& counter = *static_cast<SymbolCounter*>(cinfo->client_data);
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
        const int inScan = cinfo->MCU_membership[b];
        const jpeg_component_info& component = *cinfo->cur_comp_info[inScan];
        const JCOEF* block = blocks[b][0];
        int& lastDc = counter.lastDc_[size_t(inScan)];
        ++counter.counts_[size_t(component.dc_tbl_no)][size_t(ValueBits(block[0] - lastDc))];
        lastDc = block[0];
        std::array<uint64_t, 256>& ac = counter.counts_[size_t(2 + component.ac_tbl_no)];
        int last = 0;
        for (uint64_t nonzero = NonzeroInZigzag(block) & ~uint64_t(1); nonzero;
             nonzero &= nonzero - 1) {
            const int k = __builtin_ctzll(nonzero);
            int run = k - last - 1;
            for (; run > 15; run -= 16)
                ++ac[0xF0];
            ++ac[size_t(run << 4 | ValueBits(block[jpeg_natural_order[k]]))];
            last = k;
        }
        if (last < 63)
            ++ac[0];
    }
    return TRUE;
}

uint64_t CodedBits(const SymbolCounts& counts, const HuffmanTables& tables)
{
    uint64_t bits = 0;
    for (int t = 0; t < kHuffmanTables; ++t) {
        const JHUFF_TBL& table = tables[size_t(t)];
        for (int length = 1, next = 0; length <= 16; ++length)
            for (int i = 0; i < table.bits[length] && next < 256; ++i) {
                const int symbol = table.huffval[next++];
                const int extra = t < 2 ? symbol : symbol & 15;
                bits += counts[size_t(t)][size_t(symbol)] * uint64_t(length + extra);
            }
    }
    return bits;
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
