// The PNG writer's filter choice against the plain one: every candidate written out whole and
// scored, the lowest sum of magnitudes winning and ties going to the earlier filter. The same
// type byte and the same filtered bytes for every row, at every pixel size the writer uses, on
// every vector width the processor runs.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "app/image_files/codecs/png_row_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Choice {
    Bytes out; // the type byte, then the filtered row
    bool tied; // another filter had the winner's score
};

// The Paeth prediction for byte i of row: left, above and above left, zeros left of the row.
uint8_t PlainPaeth(const Bytes& row, const Bytes& above, size_t i, size_t bpp)
{
    const int a = i >= bpp ? row[i - bpp] : 0, b = above[i];
    const int c = i >= bpp ? above[i - bpp] : 0;
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

Choice PlainChoice(const Bytes& row, const Bytes& above, size_t bpp)
{
    const size_t n = row.size();
    std::vector<Bytes> candidates(5, Bytes(n));
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = above[i];
        candidates[0][i] = row[i];
        candidates[1][i] = uint8_t(row[i] - a);
        candidates[2][i] = uint8_t(row[i] - b);
        candidates[3][i] = uint8_t(row[i] - (a + b) / 2);
        candidates[4][i] = uint8_t(row[i] - PlainPaeth(row, above, i, bpp));
    }
    uint64_t scores[5] = {};
    for (int f = 0; f < 5; ++f)
        for (uint8_t v : candidates[size_t(f)])
            scores[f] += v < 128 ? v : 256 - v;
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (scores[f] < scores[best])
            best = f;
    Choice choice{Bytes(n + 1, uint8_t(best)), false};
    std::memcpy(choice.out.data() + 1, candidates[size_t(best)].data(), n);
    for (int f = 0; f < 5; ++f)
        choice.tied |= f != best && scores[f] == scores[best];
    return choice;
}

} // namespace

TEST(PngRowFilters, ChoosesAndWritesAsThePlainFilters)
{
    using Maker = std::function<uint8_t(std::mt19937&, size_t i, bool isAbove)>;
    struct Kind {
        const char* what;
        Maker byte;
        bool paethsOwn = false; // the row is byte() on top of Paeth's prediction
    };
    const Kind kinds[] = {
        {"random", [](std::mt19937& r, size_t, bool) { return uint8_t(r()); }},
        {"few values, many ties",
         [](std::mt19937& r, size_t, bool) {
             const uint8_t values[] = {0, 1, 2, 127, 128, 129, 254, 255};
             return values[r() % 8];
         }},
        {"gradient with noise",
         [](std::mt19937& r, size_t i, bool isAbove) {
             return uint8_t(i * 3 + (isAbove ? 7 : 0) + r() % 5);
         }},
        {"flat, the row as above", [](std::mt19937&, size_t, bool) { return uint8_t(200); }},
        {"zeros", [](std::mt19937&, size_t, bool) { return uint8_t(0); }},
        {"16-bit: steady high bytes, noisy low",
         [](std::mt19937& r, size_t i, bool) { return uint8_t(i % 2 ? r() : 90 + r() % 2); }},
        {"first row: zeros above",
         [](std::mt19937& r, size_t i, bool isAbove) {
             return isAbove ? uint8_t(0) : uint8_t(i * 5 + r() % 9);
         }},
        {"Paeth's prediction with a rare step",
         [](std::mt19937& r, size_t, bool isAbove) {
             return uint8_t(isAbove ? r() : r() % 8 ? 0 : r() % 2 ? 1 : 255);
         },
         true},
    };
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 67; ++n)
        lengths.push_back(n);
    for (size_t n : {255, 1000, 4099}) // long enough to stop scoring part-way
        lengths.push_back(n);

    const std::vector<PngRowFilterPath>& paths = PngRowFilterPaths();
#if defined(__x86_64__)
    ASSERT_GE(paths.size(), __builtin_cpu_supports("avx2") ? 3u : 2u) << "a vector path is missing";
#endif
    std::mt19937 random(23);
    int ties = 0;
    for (const Kind& kind : kinds)
        for (size_t bpp : {3, 4, 6, 8})
            for (size_t n : lengths)
                for (int sample = 0; sample < 4; ++sample) {
                    Bytes row(n), above(n);
                    for (size_t i = 0; i < n; ++i) {
                        above[i] = kind.byte(random, i, true);
                        row[i] = uint8_t((kind.paethsOwn ? PlainPaeth(row, above, i, bpp) : 0) +
                                         kind.byte(random, i, false));
                    }
                    const Choice expected = PlainChoice(row, above, bpp);
                    ties += expected.tied;
                    for (const PngRowFilterPath& path : paths) {
                        Bytes out(n + 1 + 16, 0xA5), spare(n + 16, 0xA5); // guards after the rows
                        path.filter(row.data(), above.data(), n, int(bpp), out.data(),
                                    spare.data());
                        const std::string what = std::string(path.name) + ": " + kind.what + ", " +
                                                 std::to_string(bpp) + " bytes a pixel, " +
                                                 std::to_string(n) + " bytes";
                        ASSERT_EQ(Bytes(out.begin(), out.begin() + long(n) + 1), expected.out)
                            << what;
                        ASSERT_EQ(Bytes(out.begin() + long(n) + 1, out.end()), Bytes(16, 0xA5))
                            << what << ": written past the row";
                        ASSERT_EQ(Bytes(spare.begin() + long(n), spare.end()), Bytes(16, 0xA5))
                            << what << ": written past the spare row";
                    }
                }
    EXPECT_GT(ties, 1000) << "too few rows tied for ties to be tested";
}
