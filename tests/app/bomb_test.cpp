// Tiny files that claim huge images or huge chunks: each is refused with one line, and the
// program's peak memory, measured in a child process of its own, stays near that of any small
// run, since memory follows the data actually decoded. (How long they take is measured by
// bench/bomb_bench.cpp.)
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

constexpr long kBudgetKilobytes = 60 * 1024; // beyond a small run's own peak
constexpr uint32_t kHugeChunk = 0x7FFFFFFF;

std::string Be32(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A chunk whose length field may claim more than its data.
std::string Chunk(const std::string& type, const std::string& data, uint32_t length)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return Be32(length) + body + Be32(uint32_t(crc));
}

std::string Chunk(const std::string& type, const std::string& data)
{
    return Chunk(type, data, uint32_t(data.size()));
}

// Deflated in pieces, so that the test itself never holds what the data inflates to (its
// peak memory would be inherited by the program's count).
std::string Compressed(size_t zeros)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::string piece(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (size_t left = zeros;;) {
        const size_t take = std::min(left, piece.size());
        left -= take;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream.avail_in = uInt(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (result == Z_STREAM_END || left == 0)
            break;
    }
    deflateEnd(&stream);
    return out;
}

std::string PngHead(uint32_t width, uint32_t height, int colourType = 2, int interlace = 0)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           Chunk("IHDR",
                 Be32(width) + Be32(height) +
                     std::string{char(8), char(colourType), char(0), char(0), char(interlace)});
}

// A file that ends inside a chunk claiming 2^31 - 1 bytes.
std::string ClaimedChunk(const std::string& type)
{
    return PngHead(16, 16) + Be32(kHugeChunk) + type + "abcd";
}

// A small JPEG from libjpeg, its frame header rewritten to claim 32767 x 32767 and the rest
// cut off after a few hundred bytes.
std::string JpegClaiming(const std::string& folder, bool progressive)
{
    const std::string path = folder + "/small.jpg";
    Save(TestImage(16, 16, 3), path, AsJpeg(92, progressive));
    std::string bytes = ReadFile(path);
    for (size_t i = 2; i + 9 < bytes.size();) {
        const uint8_t marker = uint8_t(bytes[i + 1]);
        const size_t length = size_t(uint8_t(bytes[i + 2])) << 8 | uint8_t(bytes[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            bytes[i + 5] = bytes[i + 7] = char(0x7F);
            bytes[i + 6] = bytes[i + 8] = char(0xFF);
            return bytes.substr(0, std::min(bytes.size(), i + 2 + length + 300));
        }
        i += 2 + length;
    }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

} // namespace

TEST(Bombs, TinyFilesClaimingHugeImagesOrChunksStaySmall)
{
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("small.png"));
    long baseline = 0;
    const ProgramRun small = RunLensflareMeasured(
        {"--quiet", folder.Path("small.png"), folder.Path("small-out.png")}, &baseline);
    ASSERT_EQ(small.exitCode, 0) << small.errorOutput;

    const std::string pixelsOfAFewRows = Chunk("IDAT", Compressed(100));
    const std::string profileBomb =
        "icc" + std::string(1, '\0') + std::string(1, '\0') + Compressed(size_t(200) << 20);
    struct Bomb {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Bomb bombs[] = {
        {"a PNG header claiming 32767 x 32767", PngHead(32767, 32767) + pixelsOfAFewRows,
         "damaged PNG"},
        {"the same, RGBA", PngHead(32767, 32767, 6) + pixelsOfAFewRows, "damaged PNG"},
        {"the same, interlaced", PngHead(32767, 32767, 2, 1) + pixelsOfAFewRows, "damaged PNG"},
        {"a text chunk claiming 2^31 - 1 bytes", ClaimedChunk("tEXt"), "damaged PNG"},
        {"a compressed text chunk claiming 2^31 - 1 bytes", ClaimedChunk("zTXt"), "damaged PNG"},
        {"an international text chunk claiming 2^31 - 1 bytes", ClaimedChunk("iTXt"),
         "damaged PNG"},
        {"a profile chunk claiming 2^31 - 1 bytes", ClaimedChunk("iCCP"), "damaged PNG"},
        {"an EXIF chunk claiming 2^31 - 1 bytes", ClaimedChunk("eXIf"), "damaged PNG"},
        {"an unknown chunk claiming 2^31 - 1 bytes", ClaimedChunk("prVt"), "damaged PNG"},
        {"a profile that inflates to 200 MB",
         PngHead(16, 16) + Chunk("iCCP", profileBomb) + pixelsOfAFewRows, "damaged PNG"},
        {"a text chunk that inflates to 200 MB",
         PngHead(16, 16) + Chunk("zTXt", profileBomb) + pixelsOfAFewRows, "damaged PNG"},
        {"a baseline JPEG claiming 32767 x 32767", JpegClaiming(folder.root, false),
         "damaged JPEG"},
        {"a progressive JPEG claiming 32767 x 32767", JpegClaiming(folder.root, true),
         "damaged JPEG"},
    };
    std::vector<std::string> batch = {"--quiet", "--out-dir", folder.Path("done")};
    for (const Bomb& bomb : bombs) {
        const std::string path = folder.Path("bomb.bin");
        WriteFile(path, bomb.bytes);
        long peak = 0;
        const ProgramRun run =
            RunLensflareMeasured({"--quiet", path, folder.Path("out.png")}, &peak);
        EXPECT_EQ(run.exitCode, 2) << bomb.what << ": " << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(bomb.message), std::string::npos)
            << bomb.what << ": " << run.errorOutput;
        EXPECT_LT(peak - baseline, kBudgetKilobytes)
            << bomb.what << " (" << bomb.bytes.size() << " bytes): peak " << peak
            << " kB, a small run's " << baseline << " kB";
        EXPECT_FALSE(FileExists(folder.Path("out.png"))) << bomb.what;
    }

    // Eight header bombs read ahead on the batch's worker threads at once.
    for (int i = 0; i < 8; ++i) {
        const std::string path = folder.Path("bomb" + std::to_string(i) + ".png");
        WriteFile(path, PngHead(32767, 32767) + pixelsOfAFewRows);
        batch.push_back(path);
    }
    long peak = 0;
    const ProgramRun run = RunLensflareMeasured(batch, &peak);
    EXPECT_EQ(run.exitCode, 2) << run.errorOutput;
    EXPECT_LT(peak - baseline, kBudgetKilobytes) << "eight in a batch: peak " << peak << " kB";
}
