// Files as other programs write them, in the constructs that photographers' tools meet and
// that broke the reader once: each read to the pixels it holds or refused in one plain line.
#include <algorithm>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include "bomb_files.h"
#include "fixtures.h"
#include "metadata_fixtures.h"
#include "run_program.h"
#include "tiff_fixtures.h"

namespace {

ReadOptions Converting()
{
    ReadOptions options;
    options.convert = true;
    return options;
}

// A smooth picture, so that two JPEG decoders' rounding and upsampling stay close.
Image Gradient(int32_t width, int32_t height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(image.RowBytes() * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = image.Row(y) + size_t(x) * 3;
            pixel[0] = uint8_t(255 * y / height);
            pixel[1] = uint8_t(255 * x / width);
            pixel[2] = uint8_t(255 - 255 * y / height);
        }
    return image;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

// libtiff's old-style JPEG decoder cannot start part-way down a tile: read in bands, such a
// file crashed or came back with other rows below the first band.
TEST(RealFiles, OldJpegTiffIsReadWholeOrRefused)
{
    struct Case {
        const char* name;
        uint32_t width, height, tileWidth, tileHeight;
        bool damaged; // the second half of the JPEG stream zeroed
    };
    const Case cases[] = {
        {"one tile, taller than a band", 40, 150, 48, 160, false},
        {"one tile, the picture's size", 48, 80, 48, 80, false},
        {"damaged below the first rows", 40, 150, 48, 160, true},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        Save(Gradient(int32_t(c.tileWidth), int32_t(c.tileHeight)), folder.Path("tile.jpg"),
             AsJpeg(80)); // below 90: colour subsampled 2 × 2, as the tags say
        std::vector<uint8_t> jpeg = Bytes(ReadFile(folder.Path("tile.jpg")));
        const Image expected =
            Crop(Load(folder.Path("tile.jpg")), {0, 0, int32_t(c.width), int32_t(c.height)});
        if (c.damaged)
            std::fill(jpeg.begin() + jpeg.size() / 2, jpeg.end() - 2, 0);
        const std::vector<uint8_t> tiff =
            OldJpegTiff(jpeg, c.width, c.height, c.tileWidth, c.tileHeight);
        WriteFile(folder.Path("old.tif"), std::string(tiff.begin(), tiff.end()));
        Image read;
        std::string error;
        const bool ok = ReadImage(folder.Path("old.tif"), read, error, Converting());
        if (c.damaged) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error.rfind("damaged TIFF", 0), 0u) << c.name << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << c.name << ": " << error;
        EXPECT_LT(MeanDifference(read, expected), 3.0) << c.name;
    }
}

namespace {

// The image's colours as stored premultiplied and divided out again: what a reader of
// associated alpha can give back at best.
Image ThroughPremultiplied(Image image)
{
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint32_t alpha = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t stored = (image.pixels[i + c] * alpha + 127) / 255;
            image.pixels[i + c] = uint8_t(
                alpha == 0 ? 0 : std::min<uint32_t>(255, (stored * 255 + alpha / 2) / alpha));
        }
    }
    return image;
}

// The image as the grey or palette fixture stores it: its first channel as grey or through
// the test colour map, its alpha kept.
Image AsSingleChannel(Image image, bool palette)
{
    for (size_t i = 0; i < image.pixels.size(); i += size_t(image.channels)) {
        uint8_t rgb[3] = {image.pixels[i], image.pixels[i], image.pixels[i]};
        if (palette)
            TestPaletteColour(image.pixels[i], rgb);
        std::copy(rgb, rgb + 3, &image.pixels[i]);
    }
    return image;
}

} // namespace

// Alpha as stored: premultiplied (associated) alpha divided out, grey and palette pictures
// converted with their alpha, each as PNG and WebP hold it.
TEST(RealFiles, TiffAlphaIsReadAsStored)
{
    struct Case {
        const char* name;
        TiffLayout layout;
        bool convert;
        bool exact; // else within the rounding of premultiplied storage
    };
    TiffLayout associated;
    associated.associated = true;
    TiffLayout associatedDeep = associated;
    associatedDeep.bits = 16;
    TiffLayout associatedPlanes = associated;
    associatedPlanes.planes = true;
    associatedPlanes.tiled = true;
    TiffLayout grey;
    grey.grey = grey.keepAlpha = true;
    TiffLayout greyAssociated = grey;
    greyAssociated.associated = true;
    TiffLayout palette;
    palette.palette = palette.keepAlpha = true;
    TiffLayout paletteTiles = palette;
    paletteTiles.tiled = paletteTiles.planes = true;
    const Case cases[] = {
        {"RGBA, associated", associated, false, false},
        {"16-bit RGBA, associated", associatedDeep, true, false},
        {"RGBA in tiled planes, associated", associatedPlanes, false, false},
        {"grey and alpha", grey, true, true},
        {"grey and associated alpha", greyAssociated, true, false},
        {"palette and alpha", palette, true, true},
        {"palette and alpha in tiled planes", paletteTiles, true, true},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const Image picture = TestImage(37, 21, 4);
        WriteTiff(folder.Path("in.tif"), picture, c.layout);
        const bool single = c.layout.grey || c.layout.palette;
        Image expected = single ? AsSingleChannel(picture, c.layout.palette) : picture;
        if (c.layout.associated)
            expected = ThroughPremultiplied(expected);
        const Image read = Load(folder.Path("in.tif"), c.convert ? Converting() : ReadOptions{});
        ASSERT_EQ(read.channels, 4) << c.name;
        if (c.exact)
            EXPECT_EQ(read.pixels, expected.pixels) << c.name;
        else
            EXPECT_LT(MeanDifference(read, expected), 0.6) << c.name;
    }
}

// A JPEG-compressed YCbCr TIFF is an ordinary colour photo: read without --convert.
TEST(RealFiles, JpegYcbcrTiffIsReadAsTheColourPhotoItIs)
{
    for (const bool tiled : {false, true}) {
        ScratchFolder folder;
        const Image picture = Gradient(45, 40);
        TiffLayout layout;
        layout.ycbcr = true;
        layout.tiled = tiled;
        WriteTiff(folder.Path("in.tif"), picture, layout);
        const Image read = Load(folder.Path("in.tif"));
        EXPECT_EQ(read.channels, 3) << tiled;
        EXPECT_LT(MeanDifference(read, picture), 4.0) << tiled; // colour subsampled 2 × 2
    }
}

// Every refusal names the kind of picture in an editor's words and says whether --convert
// helps; where it says so, --convert does.
TEST(RealFiles, TiffRefusalsSayWhatThePictureIsAndWhetherConvertHelps)
{
    ScratchFolder folder;
    WriteBlankTiff(folder.Path("grey12.tif"), 8, 6, 12, 1, 1);
    WriteBlankTiff(folder.Path("grey4alpha.tif"), 8, 6, 4, 2, 1);
    WriteBlankTiff(folder.Path("grey16.tif"), 8, 6, 16, 1, 1);
    WriteBlankTiff(folder.Path("grey2.tif"), 8, 6, 2, 1, 1);
    WriteBlankTiff(folder.Path("wide-grey.tif"), 40000, 1, 8, 1, 1);
    Save(Gradient(48, 80), folder.Path("tile.jpg"), AsJpeg(80));
    const std::vector<uint8_t> old =
        OldJpegTiff(Bytes(ReadFile(folder.Path("tile.jpg"))), 48, 80, 48, 80);
    WriteFile(folder.Path("old.tif"), std::string(old.begin(), old.end()));
    struct Case {
        const char* input;
        const char* refusal; // without --convert
        bool converts;
    };
    const Case cases[] = {
        {"grey12.tif", "12-bit greyscale images are not supported", false},
        {"grey4alpha.tif", "4-bit greyscale with alpha images are not supported", false},
        {"grey16.tif", "16-bit greyscale images are not supported", true},
        {"grey2.tif", "2-bit greyscale images are not supported", true},
        {"wide-grey.tif", "the filter takes at most 32767 in each direction", false},
        {"old.tif", "old-style JPEG TIFF images are not supported", true},
    };
    for (const Case& c : cases) {
        const std::string output = folder.Path(std::string("out-") + c.input + ".png");
        const ProgramRun plain = RunLensflare(folder.Path(c.input) + " " + output);
        EXPECT_EQ(plain.exitCode, 2) << c.input;
        EXPECT_NE(plain.errorOutput.find(c.refusal), std::string::npos) << plain.errorOutput;
        EXPECT_EQ(plain.errorOutput.find("--convert converts them") != std::string::npos,
                  c.converts)
            << plain.errorOutput;
        const ProgramRun converted =
            RunLensflare("--convert " + folder.Path(c.input) + " " + output);
        EXPECT_EQ(converted.exitCode, c.converts ? 0 : 2) << converted.errorOutput;
        if (!c.converts) {
            EXPECT_NE(converted.errorOutput.find(c.refusal), std::string::npos)
                << converted.errorOutput;
        }
        EXPECT_EQ(FileExists(output), c.converts) << c.input;
    }
}

// libtiff reports a tag of a type it does not know as an error, yet skips it and reads the
// picture: a warning, not a refusal.
TEST(RealFiles, LibtiffsRecoverableErrorIsAWarning)
{
    ScratchFolder folder;
    const Image picture = TestImage(20, 9, 3);
    WriteTiff(folder.Path("good.tif"), picture, {});
    const std::vector<uint8_t> good = Bytes(ReadFile(folder.Path("good.tif")));
    const std::vector<uint8_t> odd = WithUntypedTag(good);
    WriteFile(folder.Path("odd.tif"), std::string(odd.begin(), odd.end()));
    std::vector<std::string> warnings;
    ReadOptions options;
    options.warn = [&warnings](const std::string& note) { warnings.push_back(note); };
    Image read;
    std::string error;
    ASSERT_TRUE(ReadImage(folder.Path("odd.tif"), read, error, options)) << error;
    EXPECT_EQ(read.pixels, picture.pixels);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "TIFF tag 50000 is of a kind that cannot be read; it is left out");
}

namespace {

std::string Deflated(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
             uLong(data.size()));
    out.resize(size);
    return out;
}

// A 3 × 1 palette PNG: two colours, red half transparent and green, and the indices 0, 5, 1,
// the 5 beyond the palette; interlaced, the pixels come in passes 1, 6 and 4.
std::string PngBeyondItsPalette(bool interlaced)
{
    const std::string rows =
        interlaced ? std::string("\0\0\0\1\0\5", 6) : std::string("\0\0\5\1", 4);
    return PngHead(3, 1, 3, interlaced ? 1 : 0) +
           PngChunk("PLTE", std::string("\xff\0\0\0\xff\0", 6)) +
           PngChunk("tRNS", std::string("\x80", 1)) + PngChunk("IDAT", Deflated(rows)) +
           PngChunk("IEND", "");
}

// An APNG whose default image is its first frame, as a viewer that knows no animation
// shows it; of one frame, it is a still picture.
std::string Apng(uint32_t frames)
{
    const std::string frame = Be32(0) + Be32(4) + Be32(4) + Be32(0) + Be32(0) +
                              std::string("\0\1\0\x0a\0\0", 6); // 1/10 s, no dispose, no blend
    const std::string rows(4 * (1 + 4 * 3), '\x40');
    std::string pixels = rows;
    for (size_t y = 0; y < 4; ++y)
        pixels[y * 13] = '\0'; // no filter
    return PngHead(4, 4) + PngChunk("acTL", Be32(frames) + Be32(0)) + PngChunk("fcTL", frame) +
           PngChunk("IDAT", Deflated(pixels)) + PngChunk("IEND", "");
}

} // namespace

// An index beyond the palette is black and opaque, as libpng shows it, and said so once.
TEST(RealFiles, PaletteIndexBeyondThePaletteIsBlackWithAWarning)
{
    for (const bool interlaced : {false, true}) {
        ScratchFolder folder;
        WriteFile(folder.Path("in.png"), PngBeyondItsPalette(interlaced));
        std::vector<std::string> warnings;
        ReadOptions options = Converting();
        options.warn = [&warnings](const std::string& note) { warnings.push_back(note); };
        Image read;
        std::string error;
        ASSERT_TRUE(ReadImage(folder.Path("in.png"), read, error, options)) << error;
        const std::vector<uint8_t> expected = {255, 0, 0, 128, 0, 0, 0, 255, 0, 255, 0, 255};
        EXPECT_EQ(read.pixels, expected) << interlaced;
        ASSERT_EQ(warnings.size(), 1u) << interlaced;
        EXPECT_NE(warnings[0].find("colour 5, which the palette does not hold"), std::string::npos)
            << warnings[0];
    }
}

// An APNG is refused for the reason an animated WebP is, and a batch goes on without it.
TEST(RealFiles, ApngIsRefusedWithItsReason)
{
    ScratchFolder folder;
    WriteFile(folder.Path("moving.png"), Apng(2));
    WriteFile(folder.Path("one-frame.png"), Apng(1));
    Save(TestImage(8, 8, 3), folder.Path("still.png"));
    const ProgramRun run = RunLensflare("--out-dir " + folder.Path("out") + " " +
                                        folder.Path("moving.png") + " " + folder.Path("still.png"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errorOutput.find(
                  "moving.png: animated PNG (APNG) images are not supported (the filter takes "
                  "one picture)"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_FALSE(FileExists(folder.Path("out/moving.png")));
    EXPECT_TRUE(FileExists(folder.Path("out/still.png")));
    EXPECT_EQ(RunLensflare(folder.Path("one-frame.png") + " " + folder.Path("one.png")).exitCode,
              0);
}

namespace {

// The types of a PNG's chunks in file order.
std::vector<std::string> ChunkTypes(const std::string& png)
{
    std::vector<std::string> types;
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = uint32_t(uint8_t(png[at])) << 24 |
                                uint32_t(uint8_t(png[at + 1])) << 16 |
                                uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        types.push_back(png.substr(at + 4, 4));
        at += 12 + size_t(length);
    }
    return types;
}

} // namespace

// Ancillary chunks are checked before they are copied: a malformed one, or a second of a
// kind that describes the picture once, is left out with a warning, so that the output opens
// everywhere; a profile libpng cannot read is left out with the warning that says so.
TEST(RealFiles, MalformedPngChunksAreLeftOutWithAWarning)
{
    ScratchFolder folder;
    const std::string gamma = PngChunk("gAMA", Be32(45455));
    const std::string pixels(3 * (1 + 2 * 3), '\0');
    WriteFile(folder.Path("in.png"), PngHead(2, 3) + PngChunk("cHRM", "") + gamma + gamma +
                                         PngChunk("iCCP", std::string("profile\0\1junk", 12)) +
                                         PngChunk("zTXt", std::string("Comment", 7)) +
                                         PngChunk("tEXt", std::string("Comment\0kept", 12)) +
                                         PngChunk("IDAT", Deflated(pixels)) + PngChunk("IEND", ""));
    const ProgramRun run = RunLensflare(folder.Path("in.png") + " " + folder.Path("out.png"));
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("PNG chunks that are malformed or repeated are left out: "
                                   "cHRM, gAMA, zTXt"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("the colour profile (iCCP) cannot be read and is left out"),
              std::string::npos)
        << run.errorOutput;
    const std::vector<std::string> types = ChunkTypes(ReadFile(folder.Path("out.png")));
    EXPECT_EQ(std::count(types.begin(), types.end(), "gAMA"), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), "tEXt"), 1);
    for (const char* gone : {"cHRM", "zTXt", "iCCP"})
        EXPECT_EQ(std::count(types.begin(), types.end(), gone), 0) << gone;
}

namespace {

double DotsPerInch(double value, Resolution::Unit unit)
{
    return unit == Resolution::Centimetre ? value * 2.54 : value;
}

// The resolution tags of a TIFF as libtiff reads them.
Resolution TiffResolution(const std::string& path)
{
    Resolution resolution;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    float x = 0, y = 0;
    uint16_t unit = 0;
    if (tiff != nullptr && TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) &&
        TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit))
        resolution = {x, y, Resolution::Unit(unit)};
    if (tiff != nullptr)
        TIFFClose(tiff);
    return resolution;
}

} // namespace

// Print work needs the resolution: every format's own (TIFF's tags, JFIF's density, PNG's
// pHYs, EXIF in WebP) reaches every other, as the output format stores it.
TEST(RealFiles, ResolutionTravelsBetweenEveryPairOfFormats)
{
    struct Source {
        const char* name;
        double dpiX, dpiY; // as the file states it, per inch
    };
    ScratchFolder folder;
    const Image picture = TestImage(24, 16, 3);
    // A PNG of 300 × 150 dpi (11811 × 5906 pixels per metre), byte by byte.
    const std::string rows(16 * (1 + 24 * 3), '\0');
    WriteFile(folder.Path("png.png"),
              PngHead(24, 16) + PngChunk("pHYs", Be32(11811) + Be32(5906) + std::string(1, '\1')) +
                  PngChunk("IDAT", Deflated(rows)) + PngChunk("IEND", ""));
    Image stated = picture;
    stated.metadata.resolution = {96, 96, Resolution::Inch};
    Save(stated, folder.Path("jpeg.jpg"), AsJpeg());
    stated.metadata.resolution = {40, 20, Resolution::Centimetre};
    WriteOptions tiff;
    tiff.format = ImageFormat::Tiff;
    Save(stated, folder.Path("tiff.tif"), tiff);
    stated.metadata.resolution = {72, 72, Resolution::Inch};
    WriteOptions webp;
    webp.format = ImageFormat::WebP;
    Save(stated, folder.Path("webp.webp"), webp);
    const Source sources[] = {{"png.png", 11811 * 0.0254, 5906 * 0.0254},
                              {"jpeg.jpg", 96, 96},
                              {"tiff.tif", 101.6, 50.8},
                              {"webp.webp", 72, 72}};
    for (const Source& source : sources)
        for (const char* target : {"png", "jpg", "tif", "webp"}) {
            const std::string output =
                folder.Path(std::string("out-") + source.name + "." + target);
            const ProgramRun run = RunLensflare(folder.Path(source.name) + " " + output);
            ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
            const Resolution read = Load(output).metadata.resolution;
            const std::string route = std::string(source.name) + " → " + target;
            EXPECT_NEAR(DotsPerInch(read.x, read.unit), source.dpiX, 0.05) << route;
            EXPECT_NEAR(DotsPerInch(read.y, read.unit), source.dpiY, 0.05) << route;
        }
    // Each as its format's own library reads it.
    const StoredImage jpeg = ReadJpegAsStored(folder.Path("out-png.png.jpg"));
    EXPECT_EQ(jpeg.densityUnit, 1); // per inch: 118.11 per centimetre is 300 per inch
    EXPECT_EQ(jpeg.densityX, 300u);
    EXPECT_EQ(jpeg.densityY, 150u);
    const StoredImage png = ReadPngAsStored(folder.Path("out-jpeg.jpg.png"));
    EXPECT_EQ(png.densityUnit, 1); // per metre
    EXPECT_EQ(png.densityX, 3780u);
    const Resolution tags = TiffResolution(folder.Path("out-png.png.tif"));
    EXPECT_EQ(tags.unit, Resolution::Centimetre);
    EXPECT_NEAR(tags.x, 118.11, 0.001);
}

namespace {

// ImageMagick's text entry for a profile: a newline, the name, the byte count, then the bytes
// in lines of hex.
std::string RawProfileText(const std::string& name, const std::vector<uint8_t>& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text = "\n" + name + "\n" +
                       std::string(8 - std::to_string(bytes.size()).size(), ' ') +
                       std::to_string(bytes.size()) + "\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
        if (i % 36 == 35)
            text += '\n';
    }
    return text + "\n";
}

// A 6 × 4 picture whose left column is white, stored as a PNG with the given chunks.
std::string PngWithChunks(const std::string& chunks)
{
    std::string rows;
    for (int y = 0; y < 4; ++y)
        rows += std::string(1, '\0') + std::string(3, '\xff') + std::string(5 * 3, '\0');
    return PngHead(6, 4) + chunks + PngChunk("IDAT", Deflated(rows)) + PngChunk("IEND", "");
}

} // namespace

// ImageMagick's raw profiles are the EXIF, IPTC and XMP they hold: the orientation is applied
// and the blocks reach other formats; an orientation given in XMP alone is applied too.
TEST(RealFiles, RawProfilesAndXmpOrientationAreReadAsMetadata)
{
    std::vector<uint8_t> exif = CameraExif(3, 6, 4, false); // upside down
    exif.insert(exif.begin(), {'E', 'x', 'i', 'f', 0, 0});
    const std::vector<uint8_t> iptc = CaptionIptc("a raw caption");
    const std::string iptcText = RawProfileText("iptc", iptc);
    struct Case {
        const char* name;
        std::string chunks;
        bool caption;
    };
    const Case cases[] = {
        {"EXIF in tEXt, IPTC in zTXt",
         PngChunk("tEXt",
                  std::string("Raw profile type exif\0", 22) + RawProfileText("exif", exif)) +
             PngChunk("zTXt", std::string("Raw profile type iptc\0\0", 23) + Deflated(iptcText)),
         true},
        {"orientation in XMP alone",
         PngChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + TitledXmp("up", 3)),
         false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        WriteFile(folder.Path("in.png"), PngWithChunks(c.chunks));
        const Image read = Load(folder.Path("in.png"));
        ASSERT_EQ(read.width, 6) << c.name;
        EXPECT_EQ(read.Row(3)[5 * 3], 255)
            << c.name << ": turned, the white column is on the right";
        EXPECT_EQ(read.Row(0)[0], 0) << c.name;
        const ProgramRun run = RunLensflare(folder.Path("in.png") + " " + folder.Path("out.jpg"));
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const MetadataFacts facts = ReadMetadataFacts(folder.Path("out.jpg"));
        if (c.caption) {
            EXPECT_EQ(facts.make, "LensFlareCam") << c.name;
            EXPECT_EQ(facts.orientation, 1) << c.name;
            EXPECT_EQ(facts.caption, "a raw caption") << c.name;
        } else {
            EXPECT_EQ(facts.xmpOrientation, 1) << c.name;
        }
    }
}

namespace {

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// An image resource block: "8BIM", its id, an empty name, its size and its padded data.
std::string ResourceBlock(uint16_t id, const std::string& data)
{
    return "8BIM" + std::string{char(id >> 8), char(id & 0xFF), 0, 0} +
           Be32(uint32_t(data.size())) + data + std::string(data.size() % 2, '\0');
}

} // namespace

// What a camera or Photoshop stored travels as stored: the maker note without its preview
// image (a picture without the flare, as the EXIF thumbnail is), every Photoshop resource but
// the thumbnail, IPTC times without a time zone added, and one colour profile from a TIFF.
TEST(RealFiles, CameraAndPhotoshopMetadataTravelAsStored)
{
    ScratchFolder folder;
    Image picture = TestImage(16, 8, 3);
    picture.metadata.exif = NikonExifWithPreview();
    Save(picture, folder.Path("nikon.jpg"), AsJpeg());
    // IPTC with a time as many writers store it, without a zone, and Photoshop's copyright
    // flag, URL and thumbnail beside it in APP13.
    const std::string iptc = std::string("\x1c\x02\x3c\x00\x06", 5) + "133000" +
                             std::string("\x1c\x02\x78\x00\x04", 5) + "note";
    const std::string resources =
        ResourceBlock(0x040A, std::string(1, '\1')) + ResourceBlock(0x041E, "http://example.org/") +
        ResourceBlock(0x0404, iptc) + ResourceBlock(0x040C, std::string(40, 'T'));
    const std::string app13 = "Photoshop 3.0" + std::string(1, '\0') + resources;
    Save(TestImage(16, 8, 3), folder.Path("plain.jpg"), AsJpeg());
    const std::string plain = ReadFile(folder.Path("plain.jpg"));
    const uint16_t length = uint16_t(app13.size() + 2);
    WriteFile(folder.Path("photoshop.jpg"), plain.substr(0, 2) + "\xff\xed" +
                                                std::string{char(length >> 8), char(length)} +
                                                app13 + plain.substr(2));
    Image tagged = TestImage(16, 8, 3);
    tagged.metadata.iccProfile = TestIccProfile();
    tagged.metadata.xmp = TitledXmp("from a TIFF");
    WriteOptions tiff;
    tiff.format = ImageFormat::Tiff;
    Save(tagged, folder.Path("tagged.tif"), tiff);
    for (const char* input : {"nikon.jpg", "photoshop.jpg", "tagged.tif"}) {
        const ProgramRun run = RunLensflare(folder.Path(input) + " " + folder.Path(input) + ".jpg");
        ASSERT_EQ(run.exitCode, 0) << input << ": " << run.errorOutput;
    }
    const MetadataFacts nikon = ReadMetadataFacts(folder.Path("nikon.jpg.jpg"));
    EXPECT_EQ(nikon.make, "NIKON CORPORATION");
    EXPECT_GT(nikon.makerNoteEntries, 0);
    EXPECT_FALSE(nikon.makerNotePreview);
    EXPECT_TRUE(ReadMetadataFacts(folder.Path("nikon.jpg")).makerNotePreview); // the fixture's

    const std::string photoshop = ReadFile(folder.Path("photoshop.jpg.jpg"));
    EXPECT_NE(photoshop.find(ResourceBlock(0x040A, std::string(1, '\1'))), std::string::npos);
    EXPECT_NE(photoshop.find(ResourceBlock(0x041E, "http://example.org/")), std::string::npos);
    EXPECT_NE(photoshop.find(ResourceBlock(0x0404, iptc)), std::string::npos);
    EXPECT_EQ(photoshop.find(std::string(40, 'T')), std::string::npos); // no thumbnail
    const ProgramRun toTiff =
        RunLensflare(folder.Path("photoshop.jpg") + " " + folder.Path("photoshop.tif"));
    ASSERT_EQ(toTiff.exitCode, 0) << toTiff.errorOutput;
    EXPECT_NE(ReadFile(folder.Path("photoshop.tif")).find(iptc), std::string::npos); // as stored

    const std::string fromTiff = ReadFile(folder.Path("tagged.tif.jpg"));
    EXPECT_EQ(Occurrences(fromTiff, "lensflare test profile"), 1u); // in APP2, not in EXIF too
    EXPECT_EQ(Occurrences(fromTiff, "from a TIFF"), 1u);
}

// An XMP packet Exiv2 cannot read may still mean something to other readers: it stays as it is
// in a file of the format it came in, with a warning, and is left out of any other.
TEST(RealFiles, MalformedXmpIsKeptWithinItsFormat)
{
    ScratchFolder folder;
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><unclosed>";
    Image picture = TestImage(12, 8, 3);
    picture.metadata.xmp = packet;
    struct Case {
        const char* input;
        WriteOptions options;
        const char* format;
        std::vector<const char*> outputs; // the first of the input's own format
    };
    WriteOptions tiff;
    tiff.format = ImageFormat::Tiff;
    const Case cases[] = {
        {"in.jpg", AsJpeg(), "JPEG", {"jpg.jpg", "jpg.png", "jpg.tif"}},
        {"in.tif", tiff, "TIFF", {"tif.tif", "tif.png", "tif.jpg"}},
    };
    for (const Case& c : cases) {
        Save(picture, folder.Path(c.input), c.options);
        ASSERT_NE(ReadFile(folder.Path(c.input)).find(packet), std::string::npos) << c.input;
        for (const char* output : c.outputs) {
            const ProgramRun run = RunLensflare(folder.Path(c.input) + " " + folder.Path(output));
            ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
            EXPECT_NE(run.errorOutput.find(std::string("the XMP packet cannot be read: it is kept "
                                                       "as it is in ") +
                                           c.format + " output only"),
                      std::string::npos)
                << run.errorOutput;
            const bool kept = ReadFile(folder.Path(output)).find(packet) != std::string::npos;
            EXPECT_EQ(kept, output == c.outputs.front()) << output;
        }
    }
}

// A Lab TIFF goes through lcms2 (D50, perceptual) into sRGB, which the output's profile says.
TEST(RealFiles, LabTiffIsConvertedThroughLcms2)
{
    struct Anchor {
        const char* name;
        uint8_t lab[3]; // L* 0 … 255, a* and b* signed
        uint8_t rgb[3];
        int tolerance;
    };
    const Anchor anchors[] = {
        {"white", {255, 0, 0}, {255, 255, 255}, 2},
        {"black", {0, 0, 0}, {0, 0, 0}, 2},
        {"mid grey, L* 50", {128, 0, 0}, {119, 119, 119}, 2},
        {"sRGB red", {139, 81, 70}, {255, 0, 0}, 10},
        {"sRGB green", {224, uint8_t(-86), 83}, {0, 255, 0}, 10},
    };
    Image picture;
    picture.width = int32_t(std::size(anchors));
    picture.height = 1;
    for (const Anchor& anchor : anchors)
        picture.pixels.insert(picture.pixels.end(), anchor.lab, anchor.lab + 3);
    ScratchFolder folder;
    TiffLayout layout;
    layout.lab = true;
    WriteTiff(folder.Path("lab.tif"), picture, layout);
    const Image read = Load(folder.Path("lab.tif"), Converting());
    ASSERT_EQ(read.width, picture.width);
    for (size_t i = 0; i < std::size(anchors); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(read.pixels[i * 3 + c], anchors[i].rgb[c], anchors[i].tolerance)
                << anchors[i].name << ", channel " << c;
    EXPECT_FALSE(read.metadata.iccProfile.empty()); // sRGB
}
