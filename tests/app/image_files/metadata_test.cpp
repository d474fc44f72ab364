// Metadata through the host program: every block a JPEG or PNG carries comes out in the
// output (and across formats where the target holds it), read back with Exiv2 and libpng;
// the thumbnail that would show the picture without its flare is gone; a block too large for
// the output is left out with a warning.
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <png.h>
#include <zlib.h>

#include "fixtures.h"
#include "metadata_fixtures.h"
#include "run_program.h"

namespace {

// A literal with the zeros inside it.
template <size_t N> std::string Raw(const char (&text)[N])
{
    // The array's length is used because a plain C string would end at the first zero. "Author\0A.
    // Photographer" has N = 23 with its terminator and gives 22 characters, where the usual
    // constructor would give only "Author".
    return std::string(text, N - 1);
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Makes a complete zlib stream, the form in which zTXt and compressed iTXt chunks hold their text.
std::string Deflated(const std::string& text)
{
    // The size goes in as the room available, the worst case for this length, and comes back as
    // the bytes written. The resize below cuts off the unused zeros, which would otherwise become
    // part of the chunk.
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
             uLong(text.size()));
    out.resize(size);
    return out;
}

// A text entry as libpng reads it: -1 tEXt, 0 zTXt, 1 iTXt, 2 compressed iTXt.
struct TextEntry {
    int compression;
    std::string keyword, text, language, translatedKeyword;
};
// The entries of Photograph(), as they are to be read back.
const TextEntry kTexts[] = {{-1, "Author", "A. Photographer", "", ""},
                            {0, "Description", "a long description, compressed", "", ""},
                            {1, "Title", "Hafen", "de", "Titel"},
                            {2, "Comment", "kompakt", "de", "Kommentar"}};

// Builds the one picture that the block tests start from, with something in every metadata field
// they check. The values differ from one block to the next, so a mix-up between blocks shows in
// the comparison.
Image Photograph()
{
    Image image = TestImage(40, 30, 3);
    ImageMetadata& metadata = image.metadata;
    metadata.iccProfile = TestIccProfile();
    metadata.exif = CameraExif(1, 640, 480, true); // dimensions and thumbnail of an older copy
    metadata.xmp = TitledXmp("Harbour at dusk");
    metadata.iptc = CaptionIptc("Boats in the harbour");
    metadata.comments = {"taken from the pier"};
    // Each kind of text entry, as its chunk stores it.
    metadata.pngChunks = {
        {"tEXt", Bytes(Raw("Author\0A. Photographer"))},
        {"zTXt", Bytes(Raw("Description\0\0") + Deflated("a long description, compressed"))},
        {"iTXt", Bytes(Raw("Title\0\0\0de\0Titel\0Hafen"))},
        {"iTXt", Bytes(Raw("Comment\0\1\0de\0Kommentar\0") + Deflated("kompakt"))}};
    // gAMA 1/2.2, the sRGB primaries, sRGB perceptual, 2835 pixels a metre.
    metadata.pngChunks.insert(
        metadata.pngChunks.end(),
        {{"gAMA", {0, 0, 0xB1, 0x8F}},
         {"cHRM", {0, 0, 0x7A, 0x26, 0, 0, 0x80, 0x84, 0, 0, 0xFA, 0,    0, 0, 0x80, 0xE8,
                   0, 0, 0x75, 0x30, 0, 0, 0xEA, 0x60, 0, 0, 0x3A, 0x98, 0, 0, 0x17, 0x6F}},
         {"sRGB", {0}},
         {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}}});
    return image;
}

struct FileCloser {
    // A unique_ptr calls its deleter only for a non-null pointer, so a failed fopen does not reach
    // fclose.
    void operator()(FILE* file) const
    {
        std::fclose(file);
    }
};

// The text entries and the colour and density chunks of a PNG, as libpng's own handlers
// read them.
struct PngFacts {
    std::vector<TextEntry> texts;
    png_fixed_point gamma = 0;
    png_fixed_point whiteX = 0;
    // Zero is a real intent and the one the test expects, so an absent sRGB chunk needs a
    // different default.
    int intent = -1;
    png_uint_32 density = 0;
};

// A file that cannot be opened gives the defaults, which then fail the comparisons in the test.
// The getters for gamma, chromaticities, intent and density likewise leave the defaults alone when
// their chunk is absent.
PngFacts ReadPngFacts(const std::string& path)
{
    PngFacts facts;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return facts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    // Reads through to the end of the file, so text chunks placed after the image data are found
    // as well.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    // The strings belong to the info struct, so they are copied before it is destroyed. Plain tEXt
    // and zTXt entries have no language fields; their null pointers become empty strings, as
    // kTexts has them.
    for (int i = 0; i < count; ++i)
        facts.texts.push_back({texts[i].compression, texts[i].key, texts[i].text,
                               texts[i].lang ? texts[i].lang : "",
                               texts[i].lang_key ? texts[i].lang_key : ""});
    png_get_gAMA_fixed(png, info, &facts.gamma);
    // The getter hands over eight chromaticity values together; the white point's x is enough to
    // show that the chunk came through.
    png_fixed_point unused[7];
    png_get_cHRM_fixed(png, info, &facts.whiteX, &unused[0], &unused[1], &unused[2], &unused[3],
                       &unused[4], &unused[5], &unused[6]);
    png_get_sRGB(png, info, &facts.intent);
    int unit;
    png_uint_32 densityY;
    png_get_pHYs(png, info, &facts.density, &densityY, &unit);
    png_destroy_read_struct(&png, &info, nullptr);
    return facts;
}

// All five fields must agree, so an entry that keeps its text but changes its kind of chunk counts
// as missing. Order does not matter, and additional entries are accepted.
bool HasText(const PngFacts& facts, const TextEntry& wanted)
{
    for (const TextEntry& text : facts.texts)
        if (text.keyword == wanted.keyword && text.text == wanted.text &&
            text.compression == wanted.compression && text.language == wanted.language &&
            text.translatedKeyword == wanted.translatedKeyword)
            return true;
    return false;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Sends the same photograph along all four routes between the two formats. The flags in each case
// say what has to arrive; the checks outside them hold for every route.
TEST(Metadata, EveryBlockTravelsWhereTheOutputFormatHoldsIt)
{
    struct Case {
        const char* input;
        const char* output;
        bool iptcAndComment; // JPEG holds them; PNG has no place for them
        bool pngChunks;      // PNG to PNG
    };
    const Case cases[] = {{"in.jpg", "out.jpg", true, false},
                          {"in.png", "out.png", false, true},
                          {"in.jpg", "out.png", false, false},
                          {"in.png", "out.jpg", false, false}};
    for (const Case& c : cases) {
        // A new folder for each route keeps an earlier output from passing for this one's.
        ScratchFolder folder;
        const std::string input = folder.Path(c.input), output = folder.Path(c.output);
        const bool jpegIn = Contains(c.input, ".jpg"), jpegOut = Contains(c.output, ".jpg");
        Image photograph = Photograph();
        // The caption and comment are taken out before a PNG is saved, so the PNG routes expect
        // empty strings for them further down.
        if (!jpegIn)
            photograph.metadata.iptc.clear(), photograph.metadata.comments.clear();
        Save(photograph, input, jpegIn ? AsJpeg() : WriteOptions{});
        const ProgramRun run = RunLensflare(input + " " + output);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        // No warning may appear either: on these routes a dropped block is expected and goes
        // unmentioned.
        EXPECT_EQ(run.errorOutput, "") << c.input << " → " << c.output;

        const std::string route = std::string(c.input) + " → " + c.output;
        const MetadataFacts facts = ReadMetadataFacts(output);
        ASSERT_TRUE(facts.readable) << route;
        EXPECT_EQ(facts.make, "LensFlareCam") << route;
        // The input's EXIF claims 640 x 480 while the picture is 40 x 30, so these two checks pass
        // only if the program rewrote the dimensions.
        EXPECT_EQ(facts.pixelWidth, 40) << route;
        EXPECT_EQ(facts.pixelHeight, 30) << route;
        EXPECT_FALSE(facts.thumbnail) << route;
        // Exiv2 puts a language qualifier in front of a dc:title, so the text is searched for and
        // not compared whole.
        EXPECT_TRUE(Contains(facts.title, "Harbour at dusk")) << route << ": " << facts.title;
        EXPECT_EQ(facts.caption, c.iptcAndComment ? "Boats in the harbour" : "") << route;
        if (jpegOut) { // Exiv2 takes a PNG's "Description" text for its comment
            EXPECT_EQ(facts.comment, c.iptcAndComment ? "taken from the pier" : "") << route;
        }
        const StoredImage stored = jpegOut ? ReadJpegAsStored(output) : ReadPngAsStored(output);
        EXPECT_EQ(stored.iccProfile, TestIccProfile()) << route;
        if (!c.pngChunks)
            continue;
        const PngFacts png = ReadPngFacts(output);
        for (const TextEntry& text : kTexts)
            EXPECT_TRUE(HasText(png, text)) << route << ": " << text.keyword;
        // PNG stores gamma and chromaticities as whole numbers, 100000 times the value: 1/2.2
        // becomes 45455, and the white point's x of 0.3127 becomes 31270.
        EXPECT_EQ(png.gamma, 45455) << route;
        EXPECT_EQ(png.whiteX, 31270) << route;
        EXPECT_EQ(png.intent, 0) << route;
        EXPECT_EQ(png.density, 2835u) << route;
    }
}

// One oversized block must cost only itself: the run still succeeds, and the EXIF block beside it
// still arrives.
TEST(Metadata, ABlockTooLargeForAJpegMarkerIsLeftOutWithAWarning)
{
    ScratchFolder folder;
    Image photograph = Photograph();
    // A JPEG segment's length field has 16 bits and counts its own two, leaving 65533 bytes at
    // most. The 70000 characters of the title exceed that by themselves, while a PNG chunk with
    // its 32-bit length holds them easily.
    photograph.metadata.xmp = TitledXmp(std::string(70000, 'x'));
    Save(photograph, folder.Path("in.png"));
    const ProgramRun run = RunLensflare(folder.Path("in.png") + " " + folder.Path("out.jpg"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_TRUE(Contains(run.errorOutput, "out.jpg: the XMP packet")) << run.errorOutput;
    EXPECT_TRUE(Contains(run.errorOutput, "too large")) << run.errorOutput;
    const MetadataFacts facts = ReadMetadataFacts(folder.Path("out.jpg"));
    ASSERT_TRUE(facts.readable);
    // Empty, not shortened: a packet cut to fit would no longer be valid XML.
    EXPECT_EQ(facts.title, "");
    EXPECT_EQ(facts.make, "LensFlareCam");
}

// The pixels are intact, so a bad block is no reason to fail: the exit code stays 0 and the
// warning names the input file.
TEST(Metadata, AnUnreadableExifBlockIsDroppedWithAWarning)
{
    ScratchFolder folder;
    Image photograph = TestImage(20, 10, 3);
    photograph.metadata.exif = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    Save(photograph, folder.Path("in.png"));
    const ProgramRun run = RunLensflare(folder.Path("in.png") + " " + folder.Path("out.png"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_TRUE(Contains(run.errorOutput, "in.png: the EXIF block cannot be read"))
        << run.errorOutput;
    // The bad bytes must not be copied through, and no substitute block is expected in their
    // place.
    EXPECT_TRUE(ReadPngAsStored(folder.Path("out.png")).exif.empty());
}
