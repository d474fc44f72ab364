// The codecs on the encoder pool: JPEGs with restart markers decoded in strips give the
// pixels of libjpeg's one pass whatever their sampling and interval, damage in a strip is told
// as one pass tells it, every format reads and writes the same at any thread count, and a
// write cut off half-way, by a full disk or a cancel, leaves nothing.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>

#include "fixtures.h"
#include "image_files/reference_codecs.h"
#include "image_files/tiff_fixtures.h"
#include "run_program.h"

namespace {

struct JpegLayout {
    const char* what;
    int lumaH, lumaV; // the luma's sampling factors over chroma's 1 × 1
    bool grey;        // one component
    int restartRows;  // restart_in_rows, or 0
    int restartMcus;  // restart_interval, when restartRows is 0
};

// libjpeg at quality 90 in the given layout, from the RGB of `image`.
void WriteJpeg(const Image& image, const std::string& path, const JpegLayout& layout)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (layout.grey)
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    cinfo.comp_info[0].h_samp_factor = layout.lumaH;
    cinfo.comp_info[0].v_samp_factor = layout.lumaV;
    cinfo.restart_in_rows = layout.restartRows;
    cinfo.restart_interval = unsigned(layout.restartMcus);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(int32_t(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

ReadOptions Converting()
{
    ReadOptions options;
    options.convert = true;
    return options;
}

bool HoldsTemporaryFile(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

// The offset of the n-th restart marker in the file.
size_t RestartMarker(const std::string& bytes, int n)
{
    size_t at = 0;
    for (int seen = 0; (at = bytes.find('\xFF', at + 1)) != std::string::npos;)
        if ((uint8_t(bytes[at + 1]) & 0xF8) == 0xD0 && seen++ == n)
            return at;
    return std::string::npos;
}

} // namespace

TEST(CodecThreads, JpegStripsDecodeToThePixelsOfOnePass)
{
    // Large enough to be cut into strips; odd sides leave part MCUs at the right and bottom.
    const Image picture = PhotographLikeImage(1201, 1097, 3);
    const JpegLayout layouts[] = {
        {"4:4:4, a row an interval", 1, 1, false, 1, 0},
        {"4:2:0, a row an interval", 2, 2, false, 1, 0},
        {"4:2:0, three rows an interval", 2, 2, false, 3, 0},
        {"4:2:2, two rows an interval", 2, 1, false, 2, 0},
        {"4:4:0, a row an interval", 1, 2, false, 1, 0},
        {"4:2:0, 7 MCUs an interval (rows start mid-interval)", 2, 2, false, 0, 7},
        {"4:4:4, 16 MCUs an interval", 1, 1, false, 0, 16},
        {"greyscale, a row an interval", 1, 1, true, 1, 0},
        {"4:2:0, no restart markers", 2, 2, false, 0, 0},
    };
    ScratchFolder folder;
    for (const JpegLayout& layout : layouts) {
        const std::string path = folder.Path("in.jpg");
        WriteJpeg(picture, path, layout);
        const Image ours = Load(path, Converting());
        const Image onePass = ReadWithLibjpeg(path);
        ASSERT_FALSE(onePass.pixels.empty()) << layout.what;
        EXPECT_EQ(ours.width, onePass.width) << layout.what;
        EXPECT_TRUE(ours.pixels == onePass.pixels) << layout.what;
    }
}

// Without restart markers the file is decoded in one pass, its rows grown chunks ahead on the
// encoder pool: a picture of several chunks comes out as libjpeg's own.
TEST(CodecThreads, JpegInOnePassWithRowsGrownAheadGivesLibjpegsPixels)
{
    ScratchFolder folder;
    const std::string path = folder.Path("in.jpg");
    WriteJpeg(PhotographLikeImage(1500, 2900, 3), path,
              {"4:2:0, no restart markers", 2, 2, false, 0, 0});
    const Image ours = Load(path);
    const Image onePass = ReadWithLibjpeg(path);
    ASSERT_EQ(ours.height, 2900);
    EXPECT_TRUE(ours.pixels == onePass.pixels);
}

// A regular file's strips are read by their offsets, a pipe's from the whole stream: the
// same pixels either way, also where standard input starts part-way into a file.
TEST(CodecThreads, JpegStripsReadAlikeFromAFileAPipeAndStandardInputPartWay)
{
    ScratchFolder folder;
    const std::string path = folder.Path("in.jpg");
    WriteJpeg(PhotographLikeImage(1201, 1097, 3), path,
              {"4:2:0, a row an interval", 2, 2, false, 1, 0});
    WriteFile(folder.Path("after-junk.jpg"), std::string(100, 'x') + ReadFile(path));
    ASSERT_EQ(RunLensflare("--quiet " + path + " " + folder.Path("file.png")).exitCode, 0);
    const std::string expected = ReadFile(folder.Path("file.png"));
    struct Case {
        const char* what;
        std::string before, input;
    };
    const Case cases[] = {
        {"a pipe", "cat " + path + " | ", "-"},
        {"standard input 100 bytes into a file",
         "exec < " + folder.Path("after-junk.jpg") +
             "; dd bs=100 count=1 of=" + folder.Path("junk") + " 2>" + folder.Path("dd.err") + "; ",
         "-"},
    };
    for (const Case& c : cases) {
        const std::string out = folder.Path("out.png");
        const ProgramRun run = RunLensflare("--quiet " + c.input + " " + out, c.before);
        ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.errorOutput;
        EXPECT_TRUE(ReadFile(out) == expected) << c.what;
    }
}

TEST(CodecThreads, DamageInAStripIsToldAsOnePassTellsIt)
{
    ScratchFolder folder;
    const std::string path = folder.Path("in.jpg");
    WriteJpeg(PhotographLikeImage(1201, 1097, 3), path,
              {"4:2:0, a row an interval", 2, 2, false, 1, 0});
    const std::string whole = ReadFile(path);
    const size_t marker = RestartMarker(whole, 30);
    ASSERT_NE(marker, std::string::npos);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string misnumbered = whole;
    misnumbered[marker + 1] = char(0xD0 + (uint8_t(whole[marker + 1]) - 0xD0 + 3) % 8);
    std::string garbled = whole;
    for (size_t i = 8; i < 400; ++i)
        garbled[marker - i] = char(0xFE);
    const Case cases[] = {{"cut in a strip", whole.substr(0, marker + 900)},
                          {"a restart marker misnumbered", misnumbered},
                          {"an interval garbled", garbled}};
    for (const Case& c : cases) {
        WriteFile(path, c.bytes);
        Image image;
        std::string error;
        EXPECT_FALSE(ReadImage(path, image, error)) << c.what;
        EXPECT_EQ(error.rfind("damaged JPEG: ", 0), 0u) << c.what << ": " << error;
    }
}

TEST(CodecThreads, TiffStripsRoundTripExactlyInEveryCompression)
{
    ScratchFolder folder;
    for (TiffCompression compression :
         {TiffCompression::None, TiffCompression::Lzw, TiffCompression::Deflate})
        for (int32_t channels : {3, 4}) {
            // Many strips of tens of rows, the last one short.
            const Image picture = PhotographLikeImage(1201, 733, channels);
            WriteOptions options;
            options.format = ImageFormat::Tiff;
            options.tiffCompression = compression;
            Save(picture, folder.Path("out.tif"), options);
            const Image read = Load(folder.Path("out.tif"));
            EXPECT_TRUE(read.pixels == picture.pixels)
                << "compression " << int(compression) << ", " << channels << " channels";
        }
}

TEST(CodecThreads, TiffStripsReadAtOnceGiveThePixelsAndTellDamageAsBefore)
{
    ScratchFolder folder;
    const Image picture = PhotographLikeImage(301, 203, 3);
    WriteTiff(folder.Path("in.tif"), picture, {false, 5}); // LZW, three rows a strip
    EXPECT_TRUE(Load(folder.Path("in.tif")).pixels == picture.pixels);
    const std::string whole = ReadFile(folder.Path("in.tif"));
    // The strips come first, the directory last: cut out a stretch of strips in the middle.
    std::string damaged = whole;
    for (size_t i = whole.size() / 3; i < whole.size() / 2; ++i)
        damaged[i] = char(0xFF);
    WriteFile(folder.Path("damaged.tif"), damaged);
    Image image;
    std::string error;
    EXPECT_FALSE(ReadImage(folder.Path("damaged.tif"), image, error));
    EXPECT_EQ(error.rfind("damaged TIFF: ", 0), 0u) << error;
}

// Bytes where the encoder depends on the image alone; for every format, the pixels read.
TEST(CodecThreads, EveryFormatIsTheSameAtAnyThreadCount)
{
    ScratchFolder folder;
    const Image picture = PhotographLikeImage(1203, 977, 3);
    Save(picture, folder.Path("in.png"));
    const char* formats[] = {"png", "jpg", "tif", "webp"};
    for (const char* format : formats) {
        std::string firstBytes;
        Image firstPixels;
        for (const char* threads : {"1", "2", "7"}) {
            const std::string what = std::string(format) + ", " + threads + " threads";
            const std::string written = folder.Path(std::string("out-") + threads + "." + format);
            const std::string reread = folder.Path(std::string("back-") + threads + ".png");
            const std::string environment =
                std::string("export LENSFLARE_THREADS=") + threads + "; ";
            ProgramRun run =
                RunLensflare("--quiet " + folder.Path("in.png") + " " + written, environment);
            ASSERT_EQ(run.exitCode, 0) << what << ": " << run.errorOutput;
            // Read back by the program at the same thread count (a JPEG of its own has
            // restart markers, so it is read in strips).
            run = RunLensflare("--quiet " + written + " " + reread, environment);
            ASSERT_EQ(run.exitCode, 0) << what << ": " << run.errorOutput;
            const Image pixels = Load(reread);
            if (firstBytes.empty()) {
                firstBytes = ReadFile(written);
                firstPixels = pixels;
                continue;
            }
            EXPECT_EQ(ReadFile(written), firstBytes) << what;
            EXPECT_TRUE(pixels.pixels == firstPixels.pixels) << what;
        }
    }
}

TEST(CodecThreads, AWriteThatFailsHalfWayNamesTheFileAndLeavesNothing)
{
    ScratchFolder folder;
    Save(PhotographLikeImage(1200, 900, 3), folder.Path("in.png"));
    // A TIFF read carries EXIF, which puts the written TIFF's directory ahead of its strips.
    WriteOptions asTiff;
    asTiff.format = ImageFormat::Tiff;
    Save(PhotographLikeImage(1200, 900, 3), folder.Path("in.tif"), asTiff);
    std::filesystem::create_directory(folder.Path("done"));
    const std::pair<const char*, const char*> runs[] = {{"in.png", "png"},
                                                        {"in.png", "jpg"},
                                                        {"in.png", "tif"},
                                                        {"in.png", "webp"},
                                                        {"in.tif", "tif"}};
    for (const auto& [input, format] : runs) {
        const std::string output = folder.Path(std::string("done/out.") + format);
        const std::string what = std::string(input) + " to " + format;
        // A file size limit of 64 KiB, far below the image: the disk is full half-way.
        const ProgramRun run =
            RunLensflare("--quiet " + folder.Path(input) + " " + output, "ulimit -f 64; ");
        EXPECT_EQ(run.exitCode, 2) << what;
        EXPECT_EQ(run.errorOutput, "lensflare: " + output + ": cannot write: File too large\n")
            << what;
        EXPECT_EQ(CountFiles(folder.Path("done")), 0) << what;
    }
}

// ThreadSanitizer holds a signal back until the thread that took it next makes a call it
// intercepts, which a busy codec may not do before the file is written: on a loaded machine
// the cancel then lands after the run has ended well.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsHeldBack = true;
#else
constexpr bool kSignalsHeldBack = false;
#endif

// A cancel is seen between strips even when they are done ahead of the writing; a strip cut
// short gives its buffers back once, and nothing is left.
TEST(CodecThreads, ACancelWhileWritingInStripsLeavesNothing)
{
    if (kSignalsHeldBack)
        GTEST_SKIP() << "ThreadSanitizer delivers the signal too late to cancel";
    ScratchFolder folder;
    Save(PhotographLikeImage(4000, 3000, 3), folder.Path("in.png"));
    setenv("LENSFLARE_THREADS", "1", 1); // the strips in turn: a write of a good part of a second
    for (const char* format : {"jpg", "tif", "webp"}) {
        std::filesystem::create_directory(folder.Path("out"));
        TerminalRun run({"--lens", "zoom", "--brightness", "10", folder.Path("in.png"),
                         folder.Path(std::string("out/out.") + format)});
        ASSERT_TRUE(run.WaitFor("writing", 60)) << format << ": " << run.Seen();
        run.Signal(SIGINT);
        EXPECT_EQ(run.Wait(), 1) << format << ": " << run.Seen();
        EXPECT_NE(run.Seen().find("cancelled; nothing written"), std::string::npos)
            << format << ": " << run.Seen();
        EXPECT_EQ(CountFiles(folder.Path("out")), 0) << format;
        EXPECT_FALSE(HoldsTemporaryFile(folder.Path("out"))) << format;
        std::filesystem::remove_all(folder.Path("out"));
    }
    unsetenv("LENSFLARE_THREADS");
}

// A cancel is seen while strips are decoded ahead of the reading (on every core, they keep up
// with it): the run says so and leaves nothing.
TEST(CodecThreads, ACancelWhileReadingInStripsLeavesNothing)
{
    if (kSignalsHeldBack)
        GTEST_SKIP() << "ThreadSanitizer delivers the signal too late to cancel";
    ScratchFolder folder;
    WriteOptions options;
    options.format = ImageFormat::Tiff;
    options.tiffCompression = TiffCompression::Lzw;
    Save(PhotographLikeImage(6000, 3000, 3), folder.Path("in.tif"), options);
    std::filesystem::create_directory(folder.Path("out"));
    TerminalRun run({folder.Path("in.tif"), folder.Path("out/out.png")});
    ASSERT_TRUE(run.WaitFor("reading", 60)) << run.Seen();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 1) << run.Seen();
    EXPECT_NE(run.Seen().find("cancelled; nothing written"), std::string::npos) << run.Seen();
    EXPECT_EQ(CountFiles(folder.Path("out")), 0);
    EXPECT_FALSE(HoldsTemporaryFile(folder.Path("out")));
}
