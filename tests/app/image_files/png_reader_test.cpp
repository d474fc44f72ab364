// The PNG reader against libpng's own decoding: every filter type, 8 and 16 bits, RGB and
// RGBA, rows of odd widths, the image data split over IDAT chunks of odd and zero sizes; and
// damaged image data refused in libpng's words, with a cancel and progress seen on the way.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <png.h>
#include <zlib.h>

#include "app/image_files/image_io.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

struct Fixture {
    int32_t width, height, channels, bits, filters;
};

// The write callback: libpng hands over the file piece by piece, and the I/O pointer is the string
// that Encode set.
void Append(png_structp png, png_bytep data, size_t size)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

// Noise over gradients, so that every filter meets large and small differences.
std::string Encode(const Fixture& f)
{
    std::string file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const size_t rowBytes = size_t(f.width) * size_t(f.channels) * size_t(f.bits / 8);
    std::vector<uint8_t> rows(rowBytes * size_t(f.height));
    // Derived from the fixture, so each run makes the same bytes and a failure can be repeated.
    uint32_t seed = uint32_t(f.width * 131 + f.height * 7 + f.filters);
    for (size_t i = 0; i < rows.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // A slow rise along the row, a step of 5 from row to row, and noise of 0 to 15 from the
        // generator's top four bits. The sum wraps at 256, which adds the large jumps. Samples of
        // 16 bits are filled byte by byte in the same way.
        rows[i] = uint8_t(i % rowBytes / 3 + (i / rowBytes) * 5 + (seed >> 28));
    }
    // An error inside libpng jumps back here, and the empty result then fails in the test that
    // uses it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "";
    }
    png_set_write_fn(png, &file, Append, nullptr);
    png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), f.bits,
                 f.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A single flag holds the encoder to that filter; PNG_ALL_FILTERS lets it choose for each row.
    png_set_filter(png, 0, f.filters);
    png_write_info(png, info);
    for (int32_t y = 0; y < f.height; ++y)
        png_write_row(png, &rows[size_t(y) * rowBytes]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// An error handler must not return to libpng, so this jumps to the setjmp in DecodeWithLibpng. The
// message is dropped: there, only the fact of the refusal counts.
void Refuse(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Keeps libpng's warnings about the damaged files out of the test output.
void Ignore(png_structp, png_const_charp) {}

struct Source {
    const std::string* file;
    size_t at;
};

// The read callback over a string. The offset never passes the end, so the subtraction cannot
// wrap, and png_error does not return, so the copy runs only when enough bytes are left.
void Take(png_structp png, png_bytep data, size_t size)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->file->size() - source->at < size)
        png_error(png, "ends early");
    std::memcpy(data, source->file->data() + source->at, size);
    source->at += size;
}

// libpng alone, 16-bit samples in the machine's order; no pixels when it refuses the file.
std::vector<uint8_t> DecodeWithLibpng(const std::string& file)
{
    Source source{&file, 0};
    struct Decoded {
        std::vector<png_bytep> rows;
        std::vector<uint8_t> pixels;
    };
    // Only what the pointer holds changes after setjmp.
    const auto decoded = std::make_unique<Decoded>();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Refuse, Ignore);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &source, Take);
    png_read_info(png, info);
    // PNG stores 16-bit samples with the high byte first. If the first byte in memory of the
    // number 1 is 1, the machine is little-endian and the samples need swapping.
    const uint16_t probe = 1;
    if (png_get_bit_depth(png, info) == 16 && *reinterpret_cast<const uint8_t*>(&probe) == 1)
        png_set_swap(png);
    // Has to follow the choice of transformations and come before the row size is asked for, which
    // it brings up to date.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Sized once, before the row pointers are taken, since a later resize could move the buffer
    // away from under them.
    decoded->pixels.resize(rowBytes * height);
    for (png_uint_32 y = 0; y < height; ++y)
        decoded->rows.push_back(&decoded->pixels[y * rowBytes]);
    png_read_image(png, decoded->rows.data());
    // Reads on to the end of the file, so damage after the last row, such as a wrong checksum,
    // also refuses the file.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return std::move(decoded->pixels);
}

uint32_t BigEndian(const std::string& file, size_t at)
{
    // Read as unsigned bytes, since a negative char would spread its sign over the higher bits.
    // The bytes 0, 0, 1, 44 give 300.
    const auto* b = reinterpret_cast<const uint8_t*>(file.data() + at);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Builds a whole chunk: length, type, data, CRC. The length counts the data alone, and may be
// zero.
std::string Chunk(const char* type, const std::string& data)
{
    std::string chunk(4, '\0');
    for (int i = 0; i < 4; ++i)
        chunk[size_t(i)] = char(data.size() >> (24 - 8 * i));
    chunk += std::string(type, 4) + data;
    // The CRC covers the type and the data but not the length, hence the start at byte 4.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(4 + data.size()));
    for (int i = 0; i < 4; ++i)
        chunk += char(crc >> (24 - 8 * i));
    return chunk;
}

// The file with its zlib stream (changed by `change`) laid into IDAT chunks of these sizes,
// the last taking the rest.
std::string Rechunk(const std::string& file, const std::vector<size_t>& sizes,
                    void (*change)(std::string&) = nullptr)
{
    std::string head, stream, tail;
    // Starts after the 8-byte signature. Each chunk takes 12 bytes besides its data: 4 each for
    // length, type and CRC.
    for (size_t at = 8; at < file.size();) {
        const uint32_t length = BigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        // Only the data of the IDAT chunks is joined. Other chunks are copied whole with their
        // CRCs, into the head until image data has been seen and into the tail after it.
        if (type == "IDAT")
            stream += file.substr(at + 8, length);
        else
            (stream.empty() ? head : tail) += file.substr(at, 12 + length);
        at += 12 + length;
    }
    // Changed before the chunks are built, so their CRCs fit the damaged bytes and the fault is
    // met in the zlib stream, not at the CRC check.
    if (change)
        change(stream);
    std::string idats;
    size_t used = 0;
    for (size_t size : sizes) {
        // Once the stream is used up, the remaining sizes give empty chunks.
        const size_t piece = std::min(size, stream.size() - used);
        idats += Chunk("IDAT", stream.substr(used, piece));
        used += piece;
    }
    // Written even when nothing is left, so the file always has at least one IDAT chunk; with no
    // sizes given, this one holds the whole stream.
    idats += Chunk("IDAT", stream.substr(used));
    return file.substr(0, 8) + head + idats + tail;
}

bool ReadOurs(const ScratchFolder& folder, const std::string& file, Image& image,
              std::string& error, const ReadOptions& options = {})
{
    // Each call overwrites the same file, so one folder serves a whole test.
    const std::string path = folder.Path("in.png");
    WriteFile(path, file);
    return ReadImage(path, image, error, options);
}

} // namespace

TEST(PngReader, GivesLibpngsPixelsForEveryFilterDepthAndWidth)
{
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    // The 1 x 1 picture has no neighbour to the left or above for the filters to use, and the 7 x
    // 1 one has none above. With odd widths, rows come to lengths such as 21 bytes for 7 RGB
    // pixels.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 5}, {7, 4}, {7, 1}, {61, 9}};
    ScratchFolder folder;
    for (int filter : filters)
        for (int bits : {8, 16})
            for (int channels : {3, 4})
                for (const auto& [width, height] : sizes) {
                    const Fixture f{width, height, channels, bits, filter};
                    SCOPED_TRACE(testing::Message()
                                 << width << " x " << height << ", " << bits << "-bit, " << channels
                                 << " channels, filters " << filter);
                    const std::string file = Encode(f);
                    Image image;
                    std::string error;
                    ASSERT_TRUE(ReadOurs(folder, file, image, error)) << error;
                    // Compares raw bytes, so 16-bit samples must also be in the machine's byte
                    // order.
                    EXPECT_EQ(image.pixels, DecodeWithLibpng(file));
                    EXPECT_EQ(image.channels, channels);
                    EXPECT_EQ(image.depth, bits == 16 ? SampleDepth::U16 : SampleDepth::U8);
                }
}

TEST(PngReader, TakesTheDataSplitOverIdatChunksOfAnySize)
{
    ScratchFolder folder;
    const std::string file = Encode({37, 23, 4, 8, PNG_ALL_FILTERS});
    // In turn: an empty first chunk; empty chunks among small ones; the two-byte zlib header split
    // between chunks; and everything in the first chunk with two empty ones after it.
    const std::vector<size_t> layouts[] = {
        {0}, {0, 1, 0, 7, 13, 0, 301}, {1, 1, 1, 1, 1, 2}, {10000, 0}};
    for (const auto& layout : layouts) {
        const std::string split = Rechunk(file, layout);
        Image image;
        std::string error;
        ASSERT_TRUE(ReadOurs(folder, split, image, error)) << error;
        // The reference decodes the split file too, which shows that the new layout is valid PNG.
        EXPECT_EQ(image.pixels, DecodeWithLibpng(split));
    }
}

TEST(PngReader, RefusesDamagedImageDataInLibpngsWords)
{
    struct Damage {
        const char* what;
        std::string file;
        const char* said; // the end of the refusal
    };
    const std::string file = Encode({29, 17, 3, 8, PNG_ALL_FILTERS});
    // The type name comes after the 4-byte length, so the chunk begins 4 bytes before it.
    const size_t firstIdat = file.find("IDAT") - 4;
    std::string badCrc = Rechunk(file, {40});
    // Flips one bit in data byte 20 of the first chunk's 40, after the CRC was computed, so the
    // two no longer agree.
    badCrc[badCrc.find("IDAT") + 4 + 20] ^= 0x10;
    // The cut at 60 bytes leaves the chunk's length and type and 52 bytes of its data. The
    // Adler-32 is the last four bytes of the zlib stream: one case flips a bit in it, the next
    // removes it. Byte 2 is the first after the zlib header, where 0xff asks for the reserved
    // block type. Each message was chosen for the layer that first meets the damage.
    const Damage damages[] = {
        {"cut inside the data", file.substr(0, firstIdat + 60), "the file ends early"},
        {"a CRC error", badCrc, "IDAT: CRC error"},
        {"a wrong Adler-32", Rechunk(file, {5}, [](std::string& s) { s.back() ^= 1; }),
         "IDAT: incorrect data check"},
        {"no Adler-32", Rechunk(file, {}, [](std::string& s) { s.resize(s.size() - 4); }),
         "Not enough image data"},
        {"a stream cut short", Rechunk(file, {}, [](std::string& s) { s.resize(s.size() / 2); }),
         "Not enough image data"},
        {"no image data", Rechunk(file, {}, [](std::string& s) { s.clear(); }),
         "Not enough image data"},
        {"a corrupt stream", Rechunk(file, {}, [](std::string& s) { s[2] = char(0xff); }),
         "IDAT: invalid block type"},
        {"a bad window size", Rechunk(file, {}, [](std::string& s) { s[0] = char(0x88); }),
         "IDAT: invalid window size (libpng)"},
        {"a filter type beyond Paeth",
         Rechunk(file, {},
                 [](std::string& s) {
                     // The unpacked form of the picture: 17 rows, each with a filter byte and 29 x
                     // 3 sample bytes, 1496 in all.
                     std::string rows(17 * (29 * 3 + 1), '\0');
                     // PNG defines filter types 0 to 4. The data is compressed properly again
                     // below, so this first filter byte is the only fault left to find.
                     rows[0] = 5;
                     uLongf size = compressBound(uLong(rows.size()));
                     s.assign(size, '\0');
                     compress(reinterpret_cast<Bytef*>(&s[0]), &size,
                              reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
                     s.resize(size);
                 }),
         "bad adaptive filter value"},
    };
    ScratchFolder folder;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // The reference has to refuse the file as well, or the case would not be damage by
        // libpng's own measure.
        EXPECT_TRUE(DecodeWithLibpng(damage.file).empty());
        Image image;
        std::string error;
        EXPECT_FALSE(ReadOurs(folder, damage.file, image, error));
        // The search includes the prefix, so libpng's words must come directly after it; text
        // before the prefix or after the words is accepted.
        EXPECT_NE(error.find(std::string("damaged PNG: ") + damage.said), std::string::npos)
            << error;
    }
    // The program refuses it in one line and writes nothing.
    WriteFile(folder.Path("crc.png"), badCrc);
    const ProgramRun run =
        RunLensflare("'" + folder.Path("crc.png") + "' '" + folder.Path("out.png") + "'");
    EXPECT_EQ(run.exitCode, 2);
    // Counting line ends shows that there is one message, with no second line from libpng.
    EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1)
        << run.errorOutput;
    EXPECT_FALSE(FileExists(folder.Path("out.png")));
}

TEST(PngReader, ReportsProgressAndStopsOnACancel)
{
    ScratchFolder folder;
    // A thousand rows leave room for many progress calls, and for a cancel well before the end.
    const std::string file = Encode({50, 1000, 3, 8, PNG_ALL_FILTERS});
    std::vector<double> seen;
    ReadOptions options;
    options.progress = [&seen](double share) { seen.push_back(share); };
    Image image;
    std::string error;
    ASSERT_TRUE(ReadOurs(folder, file, image, error, options)) << error;
    ASSERT_GT(seen.size(), 10u);
    // Equal neighbours pass, so a share may be reported twice, but it may not go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);

    // The second read cancels itself: progress sets the flag once the share passes 0.3, and the
    // reader finds it through the other callback. Both hold it by reference, so the change is seen
    // during the read.
    bool cancel = false;
    options.progress = [&cancel](double share) { cancel = share > 0.3; };
    options.cancelled = [&cancel] { return cancel; };
    EXPECT_FALSE(ReadOurs(folder, file, image, error, options));
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
}
