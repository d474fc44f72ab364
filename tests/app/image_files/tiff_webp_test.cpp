// TIFF and WebP as inputs and outputs: every TIFF layout read to the same pixels, round
// trips that keep the pixels (exactly where lossless), metadata kept, and what is refused.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "app/image_files/metadata/exiv2_metadata.h"
#include "fixtures.h"
#include "metadata_fixtures.h"
#include "run_program.h"
#include "tiff_fixtures.h"

namespace {

// Checks TIFF and WebP support at two levels: Save and Load called directly, and the whole program
// run through RunLensflare, with exit codes, messages and output files compared. Inputs are made
// in a ScratchFolder, mostly from TestImage, so the expected pixels are known before anything is
// read back. Cases sit in tables walked by a loop; a failed ASSERT ends the whole test at that
// case, while a failed EXPECT lets the later cases run. Converting supplies the read options for
// 16-bit layouts, and Said evens out file names so that messages from different runs can be
// compared.
ReadOptions Converting()
{
    ReadOptions options;
    options.convert = true;
    return options;
}

// What the program said, with the input's and the output's names as IN and OUT.
std::string Said(const ProgramRun& run, const std::string& input, const std::string& output)
{
    std::string said = run.errorOutput;
    // Each search starts again from the front of the text, so the loop ends only if a name is not
    // empty and does not occur inside its own placeholder. The input's name is replaced everywhere
    // before the output's is looked for.
    for (const auto& [name, placeholder] : {std::pair(input, "IN"), std::pair(output, "OUT")})
        for (size_t at; (at = said.find(name)) != std::string::npos;)
            said.replace(at, name.size(), placeholder);
    return said;
}

} // namespace

TEST(TiffAndWebP, EveryTiffLayoutIsReadToTheSamePixels)
{
    // The layout's values are, in order: tiled or in strips, compression number, separate colour
    // planes, bits per sample, number of pages, and greyscale. Those left out take the defaults of
    // TiffLayout.
    struct Case {
        const char* name;
        TiffLayout layout;
        int channels;
        bool convert;
    };
    // libtiff's compression numbers: 1 none, 5 LZW, 8 Deflate.
    const Case cases[] = {
        {"strips", {false, 1}, 3, false},
        {"strips, LZW", {false, 5}, 3, false},
        {"strips, Deflate, RGBA", {false, 8}, 4, false},
        {"tiles", {true, 1}, 4, false},
        {"tiles, LZW", {true, 5}, 3, false},
        {"tiles, Deflate", {true, 8}, 3, false},
        {"planes in strips", {false, 5, true}, 3, false},
        {"planes in tiles, RGBA", {true, 8, true}, 4, false},
        {"16-bit, converted", {false, 8, false, 16}, 3, true},
        {"16-bit tiles, RGBA, converted", {true, 5, false, 16}, 4, true},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        // The size leaves part-filled tiles at the right and bottom edges: TIFF tile sides are
        // multiples of 16, and neither 37 nor 21 is one. A reader that kept the padding or
        // misplaced an edge tile would fail the pixel comparison.
        const Image picture = TestImage(37, 21, c.channels);
        WriteTiff(folder.Path("in.tif"), picture, c.layout);
        // The 16-bit cases are made from the same 8-bit picture, so conversion has to bring back
        // exactly the values that went in, not merely close ones.
        const Image read = Load(folder.Path("in.tif"), c.convert ? Converting() : ReadOptions{});
        EXPECT_EQ(read.channels, c.channels) << c.name;
        EXPECT_EQ(read.pixels, picture.pixels) << c.name;
    }
}

TEST(TiffAndWebP, OwnFilesRoundTripExactlyWhereLossless)
{
    // Both formats share this table, so the WebP rows carry a TIFF compression too; what tells
    // them apart is the lossless flag and the channel count.
    struct Case {
        ImageFormat format;
        TiffCompression compression;
        bool lossless;
        int channels;
    };
    const Case cases[] = {{ImageFormat::Tiff, TiffCompression::None, true, 3},
                          {ImageFormat::Tiff, TiffCompression::Lzw, true, 4},
                          {ImageFormat::Tiff, TiffCompression::Deflate, true, 3},
                          {ImageFormat::WebP, TiffCompression::Deflate, true, 3},
                          {ImageFormat::WebP, TiffCompression::Deflate, true, 4},
                          {ImageFormat::WebP, TiffCompression::Deflate, false, 3}};
    for (const Case& c : cases) {
        ScratchFolder folder;
        Image picture = TestImage(33, 17, c.channels);
        picture.metadata.iccProfile = TestIccProfile();
        WriteOptions options;
        options.format = c.format;
        options.tiffCompression = c.compression;
        options.lossless = c.lossless;
        // The name has no extension to go by: the format to write is given in the options, and
        // Load is given nothing but the path.
        Save(picture, folder.Path("picture"), options);
        const Image read = Load(folder.Path("picture"));
        const std::string name = std::string(c.format == ImageFormat::Tiff ? "TIFF" : "WebP") +
                                 " " + std::to_string(int(c.compression)) +
                                 (c.lossless ? " lossless " : " lossy ") +
                                 std::to_string(c.channels);
        EXPECT_EQ(read.channels, c.channels) << name;
        EXPECT_EQ(read.metadata.iccProfile, TestIccProfile()) << name;
        // Lossy coding changes pixels, so that case only bounds the mean difference; the channel
        // count and the colour profile must still match exactly.
        if (c.lossless) {
            EXPECT_EQ(read.pixels, picture.pixels) << name;
        } else {
            EXPECT_LT(MeanDifference(read, picture), 12.0) << name;
        }
    }
}

// With metadata, the directory goes ahead of the strips, which are filled in as they are
// written: many strips of odd and even sizes, each compression, to a file and to a stream.
// The file is the one Exiv2 makes of the whole file libtiff writes without the metadata.
TEST(TiffAndWebP, StripsWrittenAfterTheMetadataAreWhereTheDirectorySays)
{
    // The choice also governs XMP and IPTC: with None the picture keeps only its colour profile,
    // which tests the writer without the other three kinds of metadata.
    enum Exif { None, Camera, NikonMakerNote };
    struct Case {
        TiffCompression compression;
        int channels;
        Exif exif;
    };
    const Case cases[] = {{TiffCompression::None, 3, Camera},
                          {TiffCompression::Lzw, 3, Camera},
                          {TiffCompression::Lzw, 4, NikonMakerNote},
                          {TiffCompression::Deflate, 3, Camera},
                          {TiffCompression::Deflate, 4, None}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(int(c.compression)) + ", " +
                                 std::to_string(c.channels) + " channels, EXIF " +
                                 std::to_string(int(c.exif));
        ScratchFolder folder;
        // An RGB row is 1201 * 3 = 3603 bytes and there are 733 rows, both odd, so without
        // compression the pixel data has an odd total and at least one strip must have an odd
        // size.
        Image picture = TestImage(1201, 733, c.channels); // 11 strips or more, the last short
        picture.metadata.iccProfile = TestIccProfile();
        WriteOptions options;
        options.format = ImageFormat::Tiff;
        options.tiffCompression = c.compression;
        // This must be saved before EXIF, XMP and IPTC are set below. It is the starting point for
        // the expected file and may hold the colour profile but none of those three.
        Save(picture, folder.Path("plain.tif"), options);
        if (c.exif != None) {
            picture.metadata.exif =
                c.exif == Camera ? CameraExif(1, 1201, 733, false) : NikonExifWithPreview();
            picture.metadata.xmp = TitledXmp("Harbour at dusk");
            picture.metadata.iptc = CaptionIptc("Boats in the harbour");
        }
        const std::string in = folder.Path("in.tif");
        Save(picture, in, options);
        const Image read = Load(in);
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would try to print the
        // contents of two very large buffers.
        EXPECT_TRUE(read.pixels == picture.pixels) << name;
        EXPECT_EQ(read.metadata.iccProfile, TestIccProfile()) << name;
        const std::string plain = ReadFile(folder.Path("plain.tif"));
        std::vector<uint8_t> whole(plain.begin(), plain.end());
        std::string note;
        // Builds the expected file in memory: the metadata is put into the bytes of plain.tif,
        // changing them in place. An empty note means there was nothing to report, and the result
        // must then equal, byte for byte, what Save wrote in one go.
        EmbedTiffMetadata(whole, picture.metadata, note);
        EXPECT_EQ(note, "") << name;
        EXPECT_TRUE(ReadFile(in) == std::string(whole.begin(), whole.end())) << name;
        const MetadataFacts facts = ReadMetadataFacts(in);
        ASSERT_TRUE(facts.readable) << name;
        EXPECT_EQ(facts.make, c.exif == None     ? ""
                              : c.exif == Camera ? "LensFlareCam"
                                                 : "NIKON CORPORATION")
            << name;
        // Entries in the maker note must be found for the Nikon case and for no other, so both
        // losing the note and inventing one are caught.
        EXPECT_EQ(facts.makerNoteEntries > 0, c.exif == NikonMakerNote) << name;
        EXPECT_EQ(facts.caption, c.exif != None ? "Boats in the harbour" : "") << name;
        EXPECT_EQ(facts.title.find("Harbour at dusk") != std::string::npos, c.exif != None) << name;
        // Through the program, a stream gets the bytes a file gets.
        ASSERT_EQ(RunLensflare(in + " " + folder.Path("file.tif")).exitCode, 0) << name;
        // The shell sends standard output to a file here, so the program itself is given only "-"
        // and no output name.
        ASSERT_EQ(RunLensflare(in + " - > " + folder.Path("stream.tif")).exitCode, 0) << name;
        EXPECT_TRUE(ReadFile(folder.Path("file.tif")) == ReadFile(folder.Path("stream.tif")))
            << name;
    }
}

// A regular file is read by offset, standard input from a pipe whole: both give the same
// output and the same messages, for files whole and damaged, and for a file whose TIFF starts
// part-way (standard input left there by an earlier reader).
TEST(TiffAndWebP, AFileReadByOffsetGivesWhatAPipeGives)
{
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Every call overwrites the same made.tif and keeps its bytes in the case, so the cases stay
    // independent of what is on disk later.
    const auto add = [&](const char* name, const TiffLayout& layout, int channels) {
        WriteTiff(folder.Path("made.tif"), TestImage(301, 203, channels), layout);
        cases.push_back({name, ReadFile(folder.Path("made.tif"))});
    };
    add("strips, LZW", {false, 5}, 3); // many, read in batches at once
    add("tiles, Deflate, RGBA", {true, 8}, 4);
    add("planes in strips", {false, 5, true}, 3);
    add("16-bit", {false, 8, false, 16}, 3);
    add("two pages", {false, 5, false, 8, 2}, 3);
    Image described = TestImage(301, 203, 3);
    described.metadata.iccProfile = TestIccProfile();
    described.metadata.exif = CameraExif(1, 301, 203, false);
    described.metadata.xmp = TitledXmp("Harbour at dusk");
    described.metadata.iptc = CaptionIptc("Boats in the harbour");
    WriteOptions asTiff;
    asTiff.format = ImageFormat::Tiff;
    asTiff.tiffCompression = TiffCompression::Lzw;
    Save(described, folder.Path("made.tif"), asTiff);
    const std::string withMetadata = ReadFile(folder.Path("made.tif"));
    cases.push_back({"with EXIF, IPTC, XMP and a profile", withMetadata});
    std::string garbled = withMetadata;
    // Overwrites the stretch from a third to a half of the file: of 600,000 bytes, those from
    // 200,000 up to 299,999. The start of the file stays intact, so the damage is met in the
    // strips and not in the header.
    for (size_t i = garbled.size() / 3; i < garbled.size() / 2; ++i)
        garbled[i] = char(0xFF);
    cases.push_back({"strips garbled", garbled});
    // Keeps the first two thirds, so the header is still there while the end of the file is
    // missing.
    cases.push_back({"cut short", withMetadata.substr(0, withMetadata.size() * 2 / 3)});
    const std::string in = folder.Path("in.tif"), padded = folder.Path("padded.tif");
    for (const Case& c : cases) {
        WriteFile(in, c.bytes);
        // The 100 bytes of padding must match the single 100-byte block that dd takes below; with
        // any other number the TIFF would not start where the program begins to read.
        WriteFile(padded, std::string(100, 'x') + c.bytes);
        const std::string file = folder.Path("file.jpg"), piped = folder.Path("piped.jpg"),
                          offset = folder.Path("offset.jpg");
        const ProgramRun byOffset = RunLensflare(in + " " + file);
        // Standard input is a pipe here, which cannot be repositioned, so this run is the
        // yardstick for the other two.
        const ProgramRun whole = RunLensflare("- " + piped, "cat " + in + " |");
        // The shell opens the padded file as its standard input and dd reads one block from it.
        // The program inherits the same open file with its position at byte 100, so offsets inside
        // the TIFF have to be counted from there and not from the start of the file. The block
        // goes to a file of its own to keep it out of the program's output.
        const ProgramRun partWay =
            RunLensflare("- " + offset, "exec < " + padded + "; dd bs=100 count=1 status=none of=" +
                                            folder.Path("skipped") + "; ");
        EXPECT_EQ(byOffset.exitCode, whole.exitCode) << c.name;
        EXPECT_EQ(partWay.exitCode, whole.exitCode) << c.name;
        // The runs name their files differently, and piped input is called "standard input" in
        // messages, so the names are evened out before the texts are compared.
        EXPECT_EQ(Said(byOffset, in, file), Said(whole, "standard input", piped)) << c.name;
        EXPECT_EQ(Said(partWay, "standard input", offset), Said(whole, "standard input", piped))
            << c.name;
        // A failed run has no picture to compare; its exit code and messages have been checked
        // above.
        if (whole.exitCode != 0)
            continue;
        EXPECT_TRUE(ReadFile(file) == ReadFile(piped)) << c.name;
        EXPECT_TRUE(ReadFile(offset) == ReadFile(piped)) << c.name;
    }
}

TEST(TiffAndWebP, TheProgramGivesTheSameFlareInEveryFormat)
{
    ScratchFolder folder;
    Image picture = TestImage(64, 40, 4);
    WriteTiff(folder.Path("in.tif"), picture, {true, 5});
    // Metadata makes Exiv2 rewrite the TIFF and WebP written from the PNG; the pixels stay.
    picture.metadata.exif = CameraExif(1, 64, 40, true);
    picture.metadata.xmp = TitledXmp("Harbour at dusk");
    // The PNG is saved after the metadata is set and in.tif was written before it, so the two
    // inputs have the same pixels but only the PNG carries EXIF and XMP.
    Save(picture, folder.Path("in.png"));
    const std::string flare = "--lens 35mm --center 0.3,0.6 ";
    // The PNG run sets the standard: every case below uses the same lens and centre, so
    // differences can come only from the formats read and written.
    ASSERT_EQ(RunLensflare(flare + folder.Path("in.png") + " " + folder.Path("ref.png")).exitCode,
              0);
    const Image reference = Load(folder.Path("ref.png"));
    // The options are pasted directly in front of the input path, so any that are given must end
    // in a space.
    struct Case {
        const char* input;
        const char* output;
        const char* options;
        bool exact;
    };
    // WebP at quality 100 is expected to give back exact pixels, while at 90 it only has to come
    // close. The output called "named" has no extension, so its format is set with --format.
    const Case cases[] = {{"in.tif", "out.tif", "", true},
                          {"in.png", "out.tiff", "", true},
                          {"in.tif", "out.webp", "--quality 100 ", true},
                          {"in.png", "lossy.webp", "--quality 90 ", false},
                          {"in.png", "named", "--format webp --quality 100 ", true}};
    for (const Case& c : cases) {
        const ProgramRun run =
            RunLensflare(flare + c.options + folder.Path(c.input) + " " + folder.Path(c.output));
        ASSERT_EQ(run.exitCode, 0) << c.output << ": " << run.errorOutput;
        const Image result = Load(folder.Path(c.output));
        if (c.exact) {
            EXPECT_EQ(result.pixels, reference.pixels) << c.input << " → " << c.output;
        } else {
            EXPECT_LT(MeanDifference(result, reference), 12.0) << c.input << " → " << c.output;
        }
    }
}

TEST(TiffAndWebP, MetadataTravelsThroughTiffAndWebP)
{
    // Each format is first an output, written from a JPEG, and then an input, turned back into a
    // JPEG; metadata lost on either leg shows up in the checks.
    for (const char* middle : {"mid.tif", "mid.webp"}) {
        ScratchFolder folder;
        Image photograph = TestImage(30, 20, 3);
        photograph.metadata.iccProfile = TestIccProfile();
        photograph.metadata.exif = CameraExif(6, 30, 20, true); // displayed 20 x 30
        photograph.metadata.xmp = TitledXmp("Harbour at dusk");
        photograph.metadata.iptc = CaptionIptc("Boats in the harbour");
        Save(photograph, folder.Path("in.jpg"), AsJpeg());
        const bool tiff = std::string(middle) == "mid.tif";
        ASSERT_EQ(RunLensflare(folder.Path("in.jpg") + " " + folder.Path(middle)).exitCode, 0);
        const MetadataFacts facts = ReadMetadataFacts(folder.Path(middle));
        ASSERT_TRUE(facts.readable) << middle;
        EXPECT_EQ(facts.make, "LensFlareCam") << middle;
        // Orientation 6 with a stored size of 30 x 20 must come out as orientation 1 and width 20:
        // the pixels have been turned upright, and a tag still saying 6 would make viewers turn
        // them again.
        EXPECT_EQ(facts.orientation, 1) << middle;
        EXPECT_EQ(facts.pixelWidth, 20) << middle;
        EXPECT_FALSE(facts.thumbnail) << middle;
        EXPECT_NE(facts.title.find("Harbour at dusk"), std::string::npos) << middle;
        // WebP has places for a colour profile, EXIF and XMP but none for IPTC, so the caption
        // survives only in the TIFF.
        EXPECT_EQ(facts.caption, tiff ? "Boats in the harbour" : "") << middle;
        // And back out of it, into a JPEG.
        const ProgramRun back = RunLensflare(folder.Path(middle) + " " + folder.Path("out.jpg"));
        ASSERT_EQ(back.exitCode, 0) << back.errorOutput;
        const MetadataFacts after = ReadMetadataFacts(folder.Path("out.jpg"));
        EXPECT_EQ(after.make, "LensFlareCam") << middle;
        EXPECT_NE(after.title.find("Harbour at dusk"), std::string::npos) << middle;
        // A caption dropped on the way into WebP cannot return in the JPEG, so the expectation is
        // the same as for the middle file.
        EXPECT_EQ(after.caption, tiff ? "Boats in the harbour" : "") << middle;
        EXPECT_EQ(ReadJpegAsStored(folder.Path("out.jpg")).iccProfile, TestIccProfile()) << middle;
        // A width of 30 would mean that the picture had been turned a second time on the way back.
        EXPECT_EQ(Load(folder.Path("out.jpg")).width, 20) << middle;
    }
}

TEST(TiffAndWebP, WhatCannotBeTakenIsRefusedInOneLineAndNothingIsWritten)
{
    ScratchFolder folder;
    const Image picture = TestImage(20, 12, 3);
    WriteTiff(folder.Path("float.tif"), picture, {false, 1, false, 32, 1, true});
    WriteTiff(folder.Path("pages.tif"), picture, {false, 8, false, 8, 3});
    WriteTiff(folder.Path("deep.tif"), picture, {false, 1, false, 16, 1, true});
    WriteTiff(folder.Path("grey.tif"), picture, {false, 1, false, 8, 1, true});
    WriteOptions webp;
    webp.format = ImageFormat::WebP;
    Save(picture, folder.Path("good.webp"), webp);
    WriteTiff(folder.Path("good.tif"), picture, {false, 8});
    const std::string goodTiff = ReadFile(folder.Path("good.tif"));
    const std::string goodWebP = ReadFile(folder.Path("good.webp"));
    WriteFile(folder.Path("cut.tif"), goodTiff.substr(0, goodTiff.size() / 2));
    WriteFile(folder.Path("cut.webp"), goodWebP.substr(0, goodWebP.size() / 2));
    // The length is given because the text contains zero bytes. The sizes agree with each other:
    // 0x14 is 20, the 28 bytes less the first 8, and the VP8 chunk announces 8 bytes and has 8.
    // Only the picture data is nonsense, so the container alone gives no cause for refusal.
    WriteFile(folder.Path("header.webp"),
              std::string("RIFF\x14\0\0\0WEBPVP8 \x08\0\0\0junkjunk", 28));
    // A little-endian TIFF header whose directory offset is 0x0FFFFFFF, about 268 million, in a
    // file of 8 bytes.
    WriteFile(folder.Path("header.tif"), std::string("II*\0\xff\xff\xff\x0f", 8));
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"float.tif", "32-bit floating-point greyscale images are not supported (the filter "
                      "works on 8-bit, 16-bit and floating-point RGB)"},
        {"pages.tif", "holds 3 pages; the filter takes one picture"},
        {"deep.tif", "16-bit greyscale images are not supported (the filter works on 8-bit, "
                     "16-bit and floating-point RGB; --convert converts them to 8-bit RGB)"},
        {"grey.tif", "greyscale images are not supported"},
        {"cut.tif", "damaged TIFF"},
        {"header.tif", "damaged TIFF"},
        {"cut.webp", "damaged WebP"},
        {"header.webp", "damaged WebP"},
    };
    for (const Case& c : cases) {
        // The input's extension is kept, as in out-cut.webp, so the output name is a usable one
        // and the refusal has to come from the input.
        const std::string output = folder.Path(std::string("out-") + c.input);
        const ProgramRun run = RunLensflare(folder.Path(c.input) + " " + output);
        EXPECT_EQ(run.exitCode, 2) << c.input << ": " << run.errorOutput;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the program's name and the input's path.
        EXPECT_EQ(run.errorOutput.rfind("lensflare: " + folder.Path(c.input) + ": ", 0), 0u)
            << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos)
            << c.input << ": " << run.errorOutput;
        // Exactly one line end: a message from a library printed alongside the program's own would
        // raise the count.
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1)
            << run.errorOutput;
        EXPECT_FALSE(FileExists(output)) << c.input;
    }
}
