// Table-driven decoding: a code's first bits index a root table, longer codes a subtable, so
// that a symbol costs one or two lookups, and two short literal codes often one between them;
// 64 bits of input are held at a time and matches are copied a word at a time where the
// output has room. The codes are checked as zlib checks
// them (over-subscribed or incomplete sets refused, save a distance or length code of a single
// one-bit code), and every refusal is zlib's, in the same order.
#include "app/image_files/codecs/zlib_inflater.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>

// SSE2 is part of every x86-64 processor: the literal pairs are worked out four at a time.
#if defined(__SSE2__) && defined(__x86_64__)
#define INFLATE_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr int kLiteralRootBits = 11;
constexpr int kDistanceRootBits = 8;
constexpr int kPrecodeRootBits = 7;
constexpr size_t kInputBytes = 1 << 16;
constexpr size_t kInputMargin = 32;            // input kept ahead of the decoding of one symbol
constexpr size_t kWordSlack = 8;               // bytes a word copy may write beyond a match
constexpr size_t kFastRoom = 258 + kWordSlack; // room for any match, or three literals

// A table entry: the code's length in bits 0-3, extra bits in 4-7, a value (literal, base of
// a length or distance, or where a subtable starts) in 8-23, a subtable's index bits in 24-27.
// Where two literal codes fit in the root bits together (the small differences of filtered
// rows have short codes), their entry holds both: the first's length in bits 4-7, the two
// lengths together in 0-3, the literals in 8-15 and 16-23.
enum : uint32_t {
    kLiteral = 1u << 31,
    kLink = 1u << 30,
    kEndOfBlock = 1u << 29,
    kInvalid = 1u << 28,
    kPair = 1u << 27
};

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class Code { Precode, Literals, Distances };

const char* const kEnded = "";

struct ReversedBytes {
    uint8_t of[256];
    constexpr ReversedBytes() : of()
    {
        for (int i = 0; i < 256; ++i)
            for (int bit = 0; bit < 8; ++bit)
                of[i] |= uint8_t((i >> bit & 1) << (7 - bit));
    }
};
constexpr ReversedBytes kReversed;

// A code of up to 15 bits, most significant bit first, as the stream holds it.
uint32_t Reversed(uint32_t code, int length)
{
    return (uint32_t(kReversed.of[code & 0xff]) << 8 | kReversed.of[code >> 8 & 0xff]) >>
           (16 - length);
}

uint32_t EntryFor(Code code, int symbol)
{
    switch (code) {
    case Code::Precode:
        return uint32_t(symbol) << 8;
    case Code::Literals:
        if (symbol < 256)
            return kLiteral | uint32_t(symbol) << 8;
        if (symbol == 256)
            return kEndOfBlock;
        if (symbol > 285)
            return kInvalid;
        return uint32_t(kLengthBase[symbol - 257]) << 8 | uint32_t(kLengthExtra[symbol - 257]) << 4;
    case Code::Distances:
        if (symbol > 29)
            return kInvalid;
        return uint32_t(kDistanceBase[symbol]) << 8 | uint32_t(kDistanceExtra[symbol]) << 4;
    }
    return kInvalid;
}

// A decoding table with room for any code zlib accepts at these root sizes.
struct Table {
    uint32_t entries[2048 + 2048];
    int rootBits;
};

// The first literal of an entry, as an entry of its own.
uint32_t FirstLiteral(uint32_t entry)
{
    return entry & kPair ? kLiteral | (entry & 0xff00) | (entry >> 4 & 15) : entry;
}

// Root entries of a literal whose code leaves room for the whole code of another after it.
// A literal's code of `length` bits starts the entries `code + (k << length)`; what follows it
// is the code that entry k of the table starts with, read from a copy of the entries such a k
// reaches (all but the top half), so that the entries are worked out apart from one another.
// This runs for every block.
void PairLiterals(Table& table, const uint32_t* codes, const uint8_t* lengths)
{
    const uint32_t root = uint32_t(table.rootBits);
    uint32_t single[size_t(1) << (kLiteralRootBits - 1)];
    std::copy(table.entries, table.entries + (size_t(1) << (root - 1)), single);
    for (uint32_t symbol = 0; symbol < 256; ++symbol) {
        const uint32_t length = lengths[symbol];
        if (length == 0 || length >= root)
            continue;
        const uint32_t first = kLiteral | symbol << 8 | length;
        const uint32_t pairedBase = kLiteral | kPair | length << 4 | symbol << 8;
        uint32_t* const at = table.entries + codes[symbol];
        const uint32_t span = 1u << (root - length);
        uint32_t k = 0;
#if defined(INFLATE_SSE2)
        // As below, four entries at a time: 26 instructions an entry were a fifth of the
        // inflating of a photograph.
        const __m128i firstOnes = _mm_set1_epi32(int(first)),
                      base = _mm_set1_epi32(int(pairedBase));
        const __m128i lengths4 = _mm_set1_epi32(int(length)), over = _mm_set1_epi32(int(root + 1));
        for (; k + 4 <= span; k += 4) {
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(single + k));
            const __m128i both = _mm_add_epi32(lengths4, _mm_and_si128(second, _mm_set1_epi32(15)));
            const __m128i pairs =
                _mm_and_si128(_mm_srai_epi32(second, 31), _mm_cmpgt_epi32(over, both));
            const __m128i paired =
                _mm_or_si128(_mm_or_si128(base, both),
                             _mm_slli_epi32(_mm_and_si128(second, _mm_set1_epi32(0xff00)), 8));
            uint32_t entries[4];
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(entries),
                _mm_or_si128(_mm_and_si128(pairs, paired), _mm_andnot_si128(pairs, firstOnes)));
            for (uint32_t j = 0; j < 4; ++j)
                at[(k + j) << length] = entries[j];
        }
#endif
        for (; k < span; ++k) {
            // Only the bits after the first code are known: the second's entry must not
            // depend on the others, so its code must be no longer than they are.
            const uint32_t second = single[k];
            const uint32_t both = length + (second & 15);
            const uint32_t paired = pairedBase | both | (second & 0xff00) << 8;
            // Selected without a branch: which pair is a coin toss on a photograph.
            const uint32_t pairs = 0u - ((second >> 31) & uint32_t(both <= root));
            at[k << length] = first ^ ((first ^ paired) & pairs);
        }
    }
}

// Builds the table of the code with these lengths; false where zlib refuses the set.
bool Build(Code code, const uint8_t* lengths, int count, Table& table)
{
    int counts[16] = {};
    for (int i = 0; i < count; ++i)
        ++counts[lengths[i]];
    int longest = 15;
    while (longest > 0 && counts[longest] == 0)
        --longest;
    const int root = table.rootBits;
    if (longest == 0) {
        // No codes at all: zlib lets it be, and a precode of none reads each length as 0.
        std::fill(table.entries, table.entries + (size_t(1) << root),
                  code == Code::Precode ? 1u : kInvalid | 1u);
        return true;
    }
    int left = 1;
    for (int length = 1; length <= 15; ++length) {
        left = (left << 1) - counts[length];
        if (left < 0)
            return false; // over-subscribed
    }
    if (left > 0 && (code == Code::Precode || longest != 1))
        return false; // incomplete
    // The root entries by doubling: a code's entry is written once, among the first
    // 1 << length, and copied up as the table grows to the next length. A complete code
    // reaches every entry; a single one-bit code leaves the copies of this one.
    table.entries[0] = kInvalid | 1u;
    int grown = 0; // the root entries so far repeat every 1 << grown
    const auto growTo = [&](int bits) {
        for (; grown < bits; ++grown)
            std::copy(table.entries, table.entries + (size_t(1) << grown),
                      table.entries + (size_t(1) << grown));
    };
    // Symbols in canonical order: by length, then by value.
    int first[16] = {}, sorted[288];
    for (int length = 1, at = 0; length <= 15; at += counts[length], ++length)
        first[length] = at;
    for (int i = 0; i < count; ++i)
        if (lengths[i] != 0)
            sorted[first[lengths[i]]++] = i;
    int remaining[16];
    uint32_t codes[288]; // of the codes that fit in the root table, as the stream holds them
    std::copy(counts, counts + 16, remaining);
    uint32_t next = 0; // the next code, most significant bit first
    int previousLength = 0;
    uint32_t subtablePrefix = ~0u, subtableStart = 0, tableEnd = uint32_t(1) << root;
    int subtableBits = 0;
    int total = 0;
    for (int length = 1; length <= 15; ++length)
        total += counts[length];
    for (int i = 0; i < total; ++i) {
        const int symbol = sorted[i];
        const int length = lengths[symbol];
        next <<= length - previousLength;
        previousLength = length;
        const uint32_t entry = EntryFor(code, symbol) | uint32_t(length);
        if (length <= root) {
            growTo(length);
            codes[symbol] = Reversed(next, length);
            table.entries[codes[symbol]] = entry;
        } else {
            growTo(root);
            const uint32_t prefix = Reversed(next >> (length - root), root);
            if (prefix != subtablePrefix) {
                // A subtable as large as the longest code under this prefix needs.
                subtableBits = length - root;
                int space = 1 << subtableBits;
                while (subtableBits + root < longest) {
                    space -= remaining[subtableBits + root];
                    if (space <= 0)
                        break;
                    ++subtableBits;
                    space <<= 1;
                }
                subtablePrefix = prefix;
                subtableStart = tableEnd;
                tableEnd += uint32_t(1) << subtableBits;
                if (tableEnd > sizeof table.entries / sizeof table.entries[0])
                    return false;
                std::fill(table.entries + subtableStart, table.entries + tableEnd, kInvalid | 1u);
                table.entries[prefix] = kLink | subtableStart << 8 | uint32_t(subtableBits) << 24;
            }
            const int below = length - root;
            const uint32_t low = Reversed(next & ((1u << below) - 1), below);
            for (uint32_t at = low; at < (uint32_t(1) << subtableBits); at += 1u << below)
                table.entries[subtableStart + at] = entry;
        }
        --remaining[length];
        ++next;
    }
    growTo(root);
    if (code == Code::Literals)
        PairLiterals(table, codes, lengths);
    return true;
}

uint64_t Load64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

// A match's bytes, where the output has room for them and a word copy's overshoot; returns
// the end of the match.
uint8_t* CopyMatch(uint8_t* out, uint32_t length, uint32_t distance)
{
    const uint8_t* from = out - distance;
    uint8_t* const stop = out + length;
    if (distance >= kWordSlack) {
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < stop);
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else { // a short distance repeats what this copy writes
        for (uint32_t i = 0; i < length; ++i)
            out[i] = from[i];
    }
    return stop;
}

class Inflater {
public:
    Inflater(ZlibInput& input, ZlibOutput& output, uint8_t* out, size_t size)
        : input_(input), output_(output), begin_(out), out_(out), end_(out + size)
    {
        literals_.rootBits = kLiteralRootBits;
        distances_.rootBits = kDistanceRootBits;
        precode_.rootBits = kPrecodeRootBits;
        room_ = begin_ + output_.Room(0);
    }
    InflateResult Run();

private:
    // Keeps kInputMargin bytes ahead, or marks the end of the input with zeros after it.
    void Refill()
    {
        if (Held() >= kInputMargin || ended_)
            return;
        const size_t kept = size_t(inEnd_ - in_);
        std::memmove(buffer_, in_, kept);
        in_ = buffer_;
        inEnd_ = buffer_ + kept;
        while (!ended_ && size_t(inEnd_ - buffer_) < kInputBytes) {
            const size_t got =
                input_.Fill(const_cast<uint8_t*>(inEnd_), kInputBytes - size_t(inEnd_ - buffer_));
            inEnd_ += got;
            ended_ = got == 0;
            if (size_t(inEnd_ - in_) >= kInputMargin)
                break;
        }
        std::memset(const_cast<uint8_t*>(inEnd_), 0, sizeof buffer_ - size_t(inEnd_ - buffer_));
    }
    // Input bytes not yet loaded; past the end, the bit buffer may have run into the padding.
    size_t Held() const
    {
        return in_ < inEnd_ ? size_t(inEnd_ - in_) : 0;
    }
    void Load()
    {
        bits_ |= Load64(in_) << count_;
        in_ += (63 - count_) >> 3;
        count_ |= 56;
    }
    uint32_t Take(int n)
    {
        const uint32_t value = uint32_t(bits_ & ((uint64_t(1) << n) - 1));
        bits_ >>= n;
        count_ -= unsigned(n);
        return value;
    }
    // Whether bits beyond the input's end have been used: zlib would still be waiting.
    bool Overrun() const
    {
        return ended_ && (in_ - buffer_) * 8 - int64_t(count_) > (inEnd_ - buffer_) * 8;
    }
    // The entry of the code the held bits start with, not yet taken.
    uint32_t Peek(const Table& table) const
    {
        const uint32_t entry = table.entries[bits_ & ((1u << table.rootBits) - 1)];
        if ((entry & kLink) == 0)
            return entry;
        return table.entries[(entry >> 8 & 0xffff) +
                             ((bits_ >> table.rootBits) & ((1u << (entry >> 24 & 15)) - 1))];
    }
    uint32_t Decode(const Table& table)
    {
        const uint32_t entry = Peek(table);
        Take(int(entry & 15));
        return entry;
    }
    // Every byte of the input is taken: zlib would ask libpng for more and libpng finds none.
    bool Exhausted() const
    {
        return ended_ && (in_ - buffer_) - int64_t(count_ / 8) >= inEnd_ - buffer_;
    }
    // The output is full where the stream goes on: complete unless the input ended there too.
    InflateResult Full()
    {
        return Done(Exhausted() ? Inflated::Short : Inflated::Complete);
    }
    // More room for output; false when the output is complete.
    bool Grow()
    {
        Publish();
        room_ = begin_ + output_.Room(size_t(out_ - begin_));
        return out_ < room_;
    }
    void Publish()
    {
        adler_ = uint32_t(libdeflate_adler32(adler_, checked_, size_t(out_ - checked_)));
        checked_ = out_;
    }
    InflateResult Done(Inflated outcome, const char* message = "")
    {
        Publish();
        return {outcome, size_t(out_ - begin_), message};
    }
    bool Header(InflateResult& failed);
    bool DynamicTables(InflateResult& failed);
    void FixedTables();
    InflateResult Block(); // one block's data, or Complete, Short or Damaged
    const char* Fast();    // nullptr, kEnded or what is wrong
    InflateResult Stored();

    ZlibInput& input_;
    ZlibOutput& output_;
    uint8_t* const begin_;
    uint8_t* out_;
    uint8_t* const end_;
    uint8_t* room_ = nullptr;
    uint8_t* checked_ = begin_; // the Adler-32 sum covers the output before this
    uint32_t adler_ = 1;
    uint8_t buffer_[kInputBytes + kInputMargin + 8] = {};
    const uint8_t* in_ = buffer_;
    const uint8_t* inEnd_ = buffer_;
    bool ended_ = false;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    bool fixed_ = false; // the tables hold the fixed codes
    Table literals_, distances_, precode_;
};

// The two bytes before the deflate data, as zlib checks them.
bool Inflater::Header(InflateResult& failed)
{
    Refill();
    Load();
    const uint32_t method = Take(8), flags = Take(8);
    if (Overrun()) {
        failed = Done(Inflated::Short);
        return false;
    }
    const char* wrong = ((method << 8) + flags) % 31 != 0 ? "incorrect header check"
                        : (method & 15) != 8              ? "unknown compression method"
                        : (method >> 4) + 8 > 15          ? "invalid window size"
                                                          : nullptr;
    if (wrong == nullptr && (flags & 0x20) != 0) {
        Take(24); // the dictionary's identifier, read before zlib asks for the dictionary
        Refill();
        Load();
        Take(8);
        wrong = "missing LZ dictionary";
        if (Overrun()) {
            failed = Done(Inflated::Short);
            return false;
        }
    }
    if (wrong != nullptr) {
        failed = Done(Inflated::Damaged, wrong);
        return false;
    }
    return true;
}

void Inflater::FixedTables()
{
    if (fixed_)
        return;
    uint8_t lengths[288 + 32];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    std::fill(lengths + 288, lengths + 320, 5);
    Build(Code::Literals, lengths, 288, literals_);
    Build(Code::Distances, lengths + 288, 32, distances_);
    fixed_ = true;
}

bool Inflater::DynamicTables(InflateResult& failed)
{
    fixed_ = false;
    Refill();
    Load();
    const int literalCount = int(Take(5)) + 257, distanceCount = int(Take(5)) + 1;
    const int precodeCount = int(Take(4)) + 4;
    if (Overrun()) {
        failed = Done(Inflated::Short);
        return false;
    }
    if (literalCount > 286 || distanceCount > 30) {
        failed = Done(Inflated::Damaged, "too many length or distance symbols");
        return false;
    }
    uint8_t precode[19] = {};
    for (int i = 0; i < precodeCount; ++i) {
        if (i % 16 == 0) {
            Refill();
            Load();
        }
        precode[kPrecodeOrder[i]] = uint8_t(Take(3));
    }
    if (Overrun()) {
        failed = Done(Inflated::Short);
        return false;
    }
    if (!Build(Code::Precode, precode, 19, precode_)) {
        failed = Done(Inflated::Damaged, "invalid code lengths set");
        return false;
    }
    uint8_t lengths[286 + 30] = {};
    const int wanted = literalCount + distanceCount;
    for (int have = 0; have < wanted;) {
        Refill();
        Load();
        const uint32_t symbol = Decode(precode_) >> 8 & 0xffff;
        if (symbol < 16) {
            if (Overrun()) {
                failed = Done(Inflated::Short);
                return false;
            }
            lengths[have++] = uint8_t(symbol);
            continue;
        }
        const uint32_t repeat = symbol == 16   ? 3 + Take(2)
                                : symbol == 17 ? 3 + Take(3)
                                               : 11 + Take(7);
        if (Overrun()) {
            failed = Done(Inflated::Short);
            return false;
        }
        if ((symbol == 16 && have == 0) || have + int(repeat) > wanted) {
            failed = Done(Inflated::Damaged, "invalid bit length repeat");
            return false;
        }
        const uint8_t length = symbol == 16 ? lengths[have - 1] : 0;
        std::fill(lengths + have, lengths + have + repeat, length);
        have += int(repeat);
    }
    const char* wrong = lengths[256] == 0 ? "invalid code -- missing end-of-block"
                        : !Build(Code::Literals, lengths, literalCount, literals_)
                            ? "invalid literal/lengths set"
                        : !Build(Code::Distances, lengths + literalCount, distanceCount, distances_)
                            ? "invalid distances set"
                            : nullptr;
    if (wrong != nullptr) {
        failed = Done(Inflated::Damaged, wrong);
        return false;
    }
    return true;
}

InflateResult Inflater::Stored()
{
    Take(int(count_ & 7));
    Refill();
    Load();
    const uint32_t length = Take(16), complement = Take(16);
    if (Overrun())
        return Done(Inflated::Short);
    if (length != (~complement & 0xffff))
        return Done(Inflated::Damaged, "invalid stored block lengths");
    uint32_t left = length;
    for (; left > 0 && count_ >= 8; --left) { // whole bytes already held
        if (out_ == room_ && !Grow())
            return Full();
        const uint8_t byte = uint8_t(Take(8));
        if (Overrun())
            return Done(Inflated::Short);
        *out_++ = byte;
    }
    if (left > 0)
        bits_ = 0; // none held: the bytes below are read past the bit buffer
    while (left > 0) {
        Refill();
        const size_t held = Held();
        if (out_ == room_ && !Grow())
            return Full();
        if (held == 0)
            return Done(Inflated::Short);
        const size_t piece = std::min<size_t>({left, held, size_t(room_ - out_)});
        std::memcpy(out_, in_, piece);
        out_ += piece;
        in_ += piece;
        left -= uint32_t(piece);
    }
    return {Inflated::Ended, 0, ""}; // the block is done
}

// Far from the input's end and the output's: symbols without those checks, the state in
// locals (the output's bytes could alias the members).
const char* Inflater::Fast()
{
    const uint8_t* in = in_;
    const uint8_t* const inStop = inEnd_ - kInputMargin;
    uint8_t* out = out_;
    uint8_t* const outStop = room_ - kFastRoom;
    uint64_t bits = bits_;
    unsigned count = count_;
    const uint32_t* const literals = literals_.entries;
    const uint32_t* const distances = distances_.entries;
    const char* wrong = nullptr;
    const auto entryOf = [&bits](const uint32_t* table, int rootBits) {
        const uint32_t entry = table[bits & ((1u << rootBits) - 1)];
        if ((entry & kLink) == 0)
            return entry;
        return table[(entry >> 8 & 0xffff) +
                     ((bits >> rootBits) & ((1u << (entry >> 24 & 15)) - 1))];
    };
    const auto take = [&bits, &count](unsigned n) {
        const uint32_t value = uint32_t(bits & ((uint64_t(1) << n) - 1));
        bits >>= n;
        count -= n;
        return value;
    };
    while (in <= inStop && out <= outStop) {
        bits |= Load64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
        uint32_t entry = entryOf(literals, kLiteralRootBits);
        if (entry & kLiteral) {
            // Up to three entries of literals from one load, 15 bits each at most, and a fourth
            // of a root entry's 11.
            const auto put = [&out](uint32_t literal) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                const uint16_t both = uint16_t(literal >> 8); // one store for the two
                std::memcpy(out, &both, 2);
#else
                out[0] = uint8_t(literal >> 8);
                out[1] = uint8_t(literal >> 16);
#endif
                out += 1 + (literal >> 27 & 1);
            };
            take(entry & 15);
            put(entry);
            entry = entryOf(literals, kLiteralRootBits);
            if ((entry & kLiteral) == 0)
                continue;
            take(entry & 15);
            put(entry);
            entry = entryOf(literals, kLiteralRootBits);
            if ((entry & kLiteral) == 0)
                continue;
            take(entry & 15);
            put(entry);
            // A fourth from the root table alone: at least its 11 bits are left.
            entry = literals[bits & ((1u << kLiteralRootBits) - 1)];
            if ((entry & kLiteral) == 0)
                continue;
            take(entry & 15);
            put(entry);
            continue;
        }
        take(entry & 15);
        if (entry & (kEndOfBlock | kInvalid)) {
            wrong = entry & kEndOfBlock ? kEnded : "invalid literal/length code";
            break;
        }
        const uint32_t length = (entry >> 8 & 0xffff) + take(entry >> 4 & 15);
        const uint32_t far = entryOf(distances, kDistanceRootBits);
        take(far & 15);
        if (far & kInvalid) {
            wrong = "invalid distance code";
            break;
        }
        const uint32_t distance = (far >> 8 & 0xffff) + take(far >> 4 & 15);
        if (distance > size_t(out - begin_)) {
            wrong = "invalid distance too far back";
            break;
        }
        out = CopyMatch(out, length, distance);
    }
    in_ = in;
    out_ = out;
    bits_ = bits;
    count_ = count;
    return wrong;
}

InflateResult Inflater::Block()
{
    for (;;) {
        if (Held() >= kInputMargin && size_t(room_ - out_) >= kFastRoom) {
            const char* wrong = Fast();
            if (wrong == kEnded)
                return {Inflated::Ended, 0, ""};
            if (wrong != nullptr)
                return Done(Inflated::Damaged, wrong);
            continue;
        }
        Refill();
        if (size_t(room_ - out_) < kFastRoom && room_ < end_)
            Grow();
        Load();
        const uint32_t entry = FirstLiteral(Peek(literals_)); // one at a time here
        Take(int(entry & 15));
        if (Overrun())
            return Done(Inflated::Short);
        if (entry & kEndOfBlock)
            return {Inflated::Ended, 0, ""};
        if (entry & kInvalid)
            return Done(Inflated::Damaged, "invalid literal/length code");
        if (entry & kLiteral) {
            if (out_ == room_ && !Grow())
                return Full();
            *out_++ = uint8_t(entry >> 8);
            continue;
        }
        const uint32_t length = (entry >> 8 & 0xffff) + Take(int(entry >> 4 & 15));
        const uint32_t far = Peek(distances_);
        Take(int(far & 15));
        if (Overrun())
            return Done(Inflated::Short);
        if (far & kInvalid)
            return Done(Inflated::Damaged, "invalid distance code");
        const uint32_t distance = (far >> 8 & 0xffff) + Take(int(far >> 4 & 15));
        if (Overrun())
            return Done(Inflated::Short);
        // zlib decodes a whole match before it waits for room, and looks at its distance after.
        if (out_ == end_)
            return Full();
        if (distance > size_t(out_ - begin_))
            return Done(Inflated::Damaged, "invalid distance too far back");
        if (size_t(room_ - out_) >= length + kWordSlack) {
            out_ = CopyMatch(out_, length, distance);
            continue;
        }
        const uint8_t* from = out_ - distance;
        for (uint32_t i = 0; i < length; ++i) {
            if (out_ == room_ && !Grow())
                return Full();
            *out_++ = *from++;
        }
    }
}

InflateResult Inflater::Run()
{
    InflateResult failed{};
    if (!Header(failed))
        return failed;
    for (bool last = false; !last;) {
        Refill();
        Load();
        last = Take(1) != 0;
        const uint32_t type = Take(2);
        if (Overrun())
            return Done(Inflated::Short);
        if (type == 3)
            return Done(Inflated::Damaged, "invalid block type");
        if (type == 2 && !DynamicTables(failed))
            return failed;
        if (type == 1)
            FixedTables();
        const InflateResult block = type == 0 ? Stored() : Block();
        if (block.outcome != Inflated::Ended)
            return block;
    }
    // The Adler-32 sum of the output, on the next byte boundary.
    Take(int(count_ & 7));
    Refill();
    Load();
    const uint32_t stored = Take(8) << 24 | Take(8) << 16 | Take(8) << 8 | Take(8);
    if (Overrun())
        return Done(Inflated::Short);
    Publish();
    if (stored != adler_)
        return Done(Inflated::Damaged, "incorrect data check");
    return Done(out_ == end_ ? Inflated::Complete : Inflated::Ended);
}

} // namespace

InflateResult InflateZlib(ZlibInput& input, ZlibOutput& output, uint8_t* out, size_t size)
{
    const std::unique_ptr<Inflater> inflater = std::make_unique<Inflater>(input, output, out, size);
    return inflater->Run();
}
