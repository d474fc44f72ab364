// Bombs written byte by byte, with zlib for the checksums and the deflated data.
#include "bomb_files.h"

#include <algorithm>
#include <zlib.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

// Assembles damaged or oversized PNG and JPEG files as strings, mostly from small parts that
// callers join with +. PNG parts pass through PngChunk, which adds length and checksum, except
// where a chunk is meant to break off. The JPEG is a real one made by the program's writer, then
// patched.
constexpr uint32_t kHugeChunk = 0x7FFFFFFF;

} // namespace

std::string Be32(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string PngChunk(const std::string& type, const std::string& data, uint32_t length)
{
    const std::string body = type + data;
    // The checksum covers type and data but not the length, so it stays valid when the length
    // lies.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return Be32(length) + body + Be32(uint32_t(crc));
}

std::string PngChunk(const std::string& type, const std::string& data)
{
    return PngChunk(type, data, uint32_t(data.size()));
}

std::string DeflatedZeros(size_t zeros)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::string piece(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    // One block of zeros is fed repeatedly. With zeros at 0 the loop still runs once, to finish an
    // empty stream.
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

std::string PngHead(uint32_t width, uint32_t height, int colourType, int interlace)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR",
                    Be32(width) + Be32(height) +
                        std::string{char(8), char(colourType), char(0), char(0), char(interlace)});
}

std::string PngClaimingChunk(const std::string& type)
{
    return PngHead(16, 16) + Be32(kHugeChunk) + type + "abcd";
}

std::string JpegClaimingHugeSize(const std::string& folder, bool progressive)
{
    const std::string path = folder + "/small.jpg";
    Save(TestImage(16, 16, 3), path, AsJpeg(92, progressive));
    std::string bytes = ReadFile(path);
    // Starts after the two-byte start marker; the bound keeps every byte up to i + 8 readable.
    for (size_t i = 2; i + 9 < bytes.size();) {
        const uint8_t marker = uint8_t(bytes[i + 1]);
        const size_t length = size_t(uint8_t(bytes[i + 2])) << 8 | uint8_t(bytes[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            // Height is at i + 5 and width at i + 7, high byte first: 0x7FFF is 32767.
            bytes[i + 5] = bytes[i + 7] = char(0x7F);
            bytes[i + 6] = bytes[i + 8] = char(0xFF);
            return bytes.substr(0, std::min(bytes.size(), i + 2 + length + 300));
        }
        // The length counts its own two bytes but not the marker's.
        i += 2 + length;
    }
    return bytes;
}

std::string FewRowsOfPixels()
{
    return PngChunk("IDAT", DeflatedZeros(100));
}
