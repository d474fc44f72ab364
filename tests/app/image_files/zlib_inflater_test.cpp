// The PNG reader's inflater against zlib as libpng drives it: the same bytes and the same
// verdict, in zlib's words, for streams whole, cut, damaged or built with code sets that zlib
// refuses (and faster inflaters let pass), fed in pieces of any size into output grown in
// steps of any size.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "app/image_files/codecs/zlib_inflater.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Pieces : public ZlibInput {
public:
    Pieces(const Bytes& data, size_t piece) : data_(data), piece_(piece) {}
    size_t Fill(uint8_t* to, size_t room) override
    {
        const size_t n = std::min({room, data_.size() - at_, piece_});
        std::memcpy(to, data_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const Bytes& data_;
    const size_t piece_;
    size_t at_ = 0;
};

class Steps : public ZlibOutput {
public:
    Steps(size_t size, size_t step) : size_(size), step_(step) {}
    size_t Room(size_t produced) override
    {
        return std::min(size_, produced + step_);
    }

private:
    const size_t size_, step_;
};

struct Verdict {
    std::string said; // "complete", "ended", "short" or zlib's message
    Bytes out;        // the output's first bytes, as far as it went
};

// zlib given every byte and room for `size`, as libpng reads the rows and then looks for the
// stream's end: where it stops for room with input left over the rows are complete; where it
// has taken every byte first it would ask for more, and libpng has none.
Verdict Zlib(const Bytes& stream, size_t size)
{
    z_stream z{};
    inflateInit(&z);
    Bytes out(size);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(size);
    const int result = inflate(&z, Z_NO_FLUSH);
    out.resize(size - z.avail_out);
    Verdict v{"", out};
    if (result == Z_STREAM_END)
        v.said = z.avail_out == 0 ? "complete" : "ended";
    else if (result == Z_OK || result == Z_BUF_ERROR)
        v.said = z.avail_out == 0 && z.avail_in > 0 ? "complete" : "short";
    else
        v.said = result == Z_NEED_DICT ? "missing LZ dictionary" : z.msg;
    inflateEnd(&z);
    return v;
}

Verdict Ours(const Bytes& stream, size_t size, size_t piece, size_t step)
{
    Pieces input(stream, piece);
    Steps output(size, step);
    Bytes out(size);
    const InflateResult r = InflateZlib(input, output, out.data(), size);
    out.resize(r.produced);
    const char* said[] = {"complete", "ended", "short", ""};
    return {r.outcome == Inflated::Damaged ? r.message : said[int(r.outcome)], out};
}

Bytes Compress(const Bytes& data, int level)
{
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), level);
    out.resize(size);
    return out;
}

// A deflate stream written bit by bit: one final block with the codes' lengths given.
class BitWriter {
public:
    void Bits(uint32_t value, int count) // least significant first
    {
        for (int i = 0; i < count; ++i)
            Bit(value >> i & 1);
    }
    void Code(uint32_t code, int length) // most significant first
    {
        for (int i = length - 1; i >= 0; --i)
            Bit(code >> i & 1);
    }
    Bytes Done()
    {
        return bytes_;
    }

private:
    void Bit(uint32_t bit)
    {
        if (used_ % 8 == 0)
            bytes_.push_back(0);
        bytes_.back() |= uint8_t(bit << (used_ % 8));
        ++used_;
    }
    Bytes bytes_;
    size_t used_ = 0;
};

// Canonical codes for these lengths.
std::vector<uint32_t> Codes(const std::vector<int>& lengths)
{
    std::vector<uint32_t> codes(lengths.size());
    uint32_t code = 0;
    for (int length = 1; length <= 15; ++length) {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == length)
                codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

// A zlib stream of one dynamic block: the literals, then the end of the block, coded with
// these literal/length and distance code lengths; the precode is complete unless told, and the
// end of the block is written as its own code unless given another.
Bytes DynamicBlock(std::vector<int> literals, const std::vector<int>& distances, const Bytes& text,
                   bool incompletePrecode = false, int endCode = -1)
{
    BitWriter w;
    w.Bits(1, 1); // final
    w.Bits(2, 2); // dynamic
    w.Bits(uint32_t(literals.size() - 257), 5);
    w.Bits(uint32_t(distances.size() - 1), 5);
    std::vector<int> all = literals;
    all.insert(all.end(), distances.begin(), distances.end());
    // Every length the sets use gets a precode of 4 bits (16 codes; at most 16 lengths).
    std::vector<int> precode(19, 0);
    for (int length : all)
        precode[size_t(length)] = 4;
    int used = int(std::count(precode.begin(), precode.end(), 4));
    for (size_t s = 0; used < 16 && !incompletePrecode && s < 19; ++s)
        if (precode[s] == 0) {
            precode[s] = 4;
            ++used;
        }
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Bits(19 - 4, 4);
    for (int s : order)
        w.Bits(uint32_t(precode[size_t(s)]), 3);
    const std::vector<uint32_t> precodes = Codes(precode);
    for (int length : all)
        w.Code(precodes[size_t(length)], 4);
    const std::vector<uint32_t> codes = Codes(literals);
    for (uint8_t c : text)
        w.Code(codes[c], literals[c]);
    w.Code(endCode >= 0 ? uint32_t(endCode) : codes[256], literals[256]);
    Bytes stream = {0x78, 0x01};
    const Bytes data = w.Done();
    stream.insert(stream.end(), data.begin(), data.end());
    const uLong adler = adler32(1, text.data(), uInt(text.size()));
    for (int i = 3; i >= 0; --i)
        stream.push_back(uint8_t(adler >> (8 * i)));
    return stream;
}

void ExpectAsZlib(const Bytes& stream, size_t size, size_t piece, size_t step)
{
    const Verdict theirs = Zlib(stream, size), ours = Ours(stream, size, piece, step);
    ASSERT_EQ(ours.said, theirs.said) << stream.size() << " bytes for " << size;
    const size_t kept = std::min(ours.out.size(), theirs.out.size());
    if (ours.said == "complete" || ours.said == "ended")
        EXPECT_EQ(ours.out, theirs.out);
    else // a refused stream's output is never used, but what it made matches zlib's
        EXPECT_TRUE(
            std::equal(ours.out.begin(), ours.out.begin() + long(kept), theirs.out.begin()));
}

} // namespace

TEST(ZlibInflater, GivesZlibsBytesAndVerdictForStreamsWholeCutAndDamaged)
{
    uint32_t seed = 7;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < 3000; ++i) {
        // Noise, runs and text-like repeats, at every level (stored, fixed and dynamic blocks).
        Bytes data(next() % 5000);
        const uint32_t kind = next() % 3;
        for (size_t j = 0; j < data.size(); ++j)
            data[j] = uint8_t(kind == 0   ? next()
                              : kind == 1 ? j / 9 % 4
                                          : "lens flare "[next() % 11]);
        Bytes stream = Compress(data, int(next() % 10));
        for (uint32_t damage = next() % 4; damage > 0 && !stream.empty(); --damage) {
            const uint32_t at = next() % uint32_t(stream.size());
            if (next() % 3 == 0)
                stream.resize(at);
            else
                stream[at] ^= uint8_t(1u << next() % 8);
        }
        const size_t size = next() % 3 != 0 ? data.size() : 1 + next() % (data.size() + 40);
        SCOPED_TRACE(i);
        ExpectAsZlib(stream, std::max<size_t>(size, 1), 1 + next() % 300,
                     next() % 2 ? 1 + next() % 600 : size_t(1) << 20);
    }
}

TEST(ZlibInflater, RefusesTheCodeSetsZlibRefuses)
{
    const Bytes text = {'a', 'b', 'a'};
    std::vector<int> twoBits(257, 0); // 'a', 'b' and the end of the block, one code left over
    twoBits['a'] = twoBits['b'] = twoBits[256] = 2;
    std::vector<int> complete = twoBits;
    complete['c'] = 2;
    std::vector<int> crowded = complete;
    crowded['d'] = 2;
    std::vector<int> noEnd(257, 0);
    noEnd['a'] = noEnd['b'] = 1;
    std::vector<int> onlyEnd(257, 0);
    onlyEnd[256] = 1;
    struct Case {
        const char* what;
        Bytes stream;
        const char* said;
    };
    const Case cases[] = {
        {"complete sets", DynamicBlock(complete, {1, 1}, text), "complete"},
        {"one distance code of one bit", DynamicBlock(complete, {1}, text), "complete"},
        {"no distance code", DynamicBlock(complete, {0}, text), "complete"},
        {"an incomplete literal set", DynamicBlock(twoBits, {1, 1}, text),
         "invalid literal/lengths set"},
        {"an over-subscribed literal set", DynamicBlock(crowded, {1, 1}, text),
         "invalid literal/lengths set"},
        {"an incomplete distance set", DynamicBlock(complete, {2, 2, 2}, text),
         "invalid distances set"},
        {"no end of block", DynamicBlock(noEnd, {1, 1}, {}),
         "invalid code -- missing end-of-block"},
        {"an incomplete precode", DynamicBlock(complete, {1, 1}, text, true),
         "invalid code lengths set"},
        {"only the end of the block", DynamicBlock(onlyEnd, {1}, {}), "ended"},
        {"the one-bit code that a single code leaves unused",
         DynamicBlock(onlyEnd, {1}, {}, false, 1), "invalid literal/length code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Zlib(c.stream, text.size()).said, c.said);
        for (size_t piece : {size_t(1), size_t(5), size_t(1000)})
            ExpectAsZlib(c.stream, text.size(), piece, 1);
    }
}

TEST(ZlibInflater, CopiesMatchesOfEveryDistanceIntoOutputOfAnySize)
{
    // Repeats at distances from one byte to the whole window, and a 6 MB run at level 9.
    Bytes data;
    for (size_t distance : {1, 2, 3, 5, 7, 8, 9, 31, 258, 4099, 32768})
        for (int copy = 0; copy < 4; ++copy)
            for (size_t i = 0; i < distance; ++i)
                data.push_back(uint8_t(distance * 31 + i * 7 + (i * i >> 3)));
    data.resize(data.size() + (6 << 20), 0x5a);
    const Bytes stream = Compress(data, 9);
    for (size_t step : {size_t(1), size_t(4096), size_t(64) << 20})
        ExpectAsZlib(stream, data.size(), 1 << 16, step);
}
