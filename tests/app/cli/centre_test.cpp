// Centres that depend on the picture: in pixels, converted to the fraction the module takes,
// and auto, on the picture's brightest light source, for each picture of a batch.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "fixtures.h"
#include "image_files/metadata_fixtures.h"
#include "run_program.h"
#include "sun_pictures.h"

namespace {

// Checks the centre option from outside by pairing runs of the program: one takes the form under
// test, pixels or auto, the other a form whose meaning is already settled, and the two output
// images must be equal byte for byte. Where RunRecorded makes the runs, the recorded JSON must
// match as well, so a centre that renders alike but is stored differently still fails. The batch
// test calls RunLensflare directly and uses ToldCentre to turn the program's own message back into
// an option for the second run.
std::string Fraction(double value)
{
    // Seventeen significant digits bring a double back unchanged from text, so 100.0 / 300 goes
    // out as 0.33333333333333331 and is read as the same value. The longest such text is 24
    // characters, well within the buffer.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool SameFiles(const std::string& a, const std::string& b)
{
    // Tells nothing about whether the runs succeeded, so callers assert both exit codes first.
    return ReadFile(a) == ReadFile(b);
}

// The X,Ypx that the run told for this picture, or "" when it told none.
std::string ToldCentre(const std::string& errors, const std::string& picture)
{
    // The picture's path is part of the search text, which keeps apart the lines of a batch.
    const std::string told = picture + ": light source at ";
    const size_t at = errors.find(told);
    if (at == std::string::npos)
        return "";
    // From "light source at 350,90px; the flare centre" this cuts "350,90px", ready to be passed
    // to --center. Without a ';' the count is merely too large, and substr stops at the end of the
    // text.
    const size_t start = at + told.size();
    return errors.substr(start, errors.find(';', start) - start);
}

// Runs with these options into OUTPUT, recording into OUTPUT.json; the error output.
ProgramRun RunRecorded(const std::string& options, const std::string& input,
                       const std::string& output)
{
    // --quiet does not silence the light source line, which the auto tests still expect. Naming
    // the record after the output keeps two runs in one folder from overwriting each other.
    return RunLensflare("--quiet " + options + " --record " + output + ".json " + input + " " +
                        output);
}

} // namespace

TEST(CentreInPixels, RendersAndRecordsTheSameAsItsFraction)
{
    // options is pasted straight in front of --center, so one that is not empty must end in a
    // space.
    struct Case {
        const char* name;
        int32_t width, height;
        // 320,105px in 640 by 420 is 320 / 640 = 0.5 and 105 / 420 = 0.25. With --area the corner
        // is subtracted first: (150 - 100) / 200 and (75 - 50) / 100 both give 0.25.
        std::string options, pixels, fraction;
    };
    // Fractions P / W, written out where they do not end.
    const Case cases[] = {
        {"exact fractions", 640, 420, "", "320,105px", "0.5,0.25"},
        {"thirds", 300, 210, "--lens 35mm ", "100,70px",
         Fraction(100.0 / 300) + "," + Fraction(70.0 / 210)},
        {"the movie prime's frame", 333, 127, "--lens movie ", "250,31px",
         Fraction(250.0 / 333) + "," + Fraction(31.0 / 127)},
        {"outside the picture", 640, 420, "", "-64,840px", "-0.1,2"},
        {"fractional pixels", 640, 420, "", "160.5,105.25px",
         Fraction(160.5 / 640) + "," + Fraction(105.25 / 420)},
        // Pixels of the whole picture; the fraction is of the area.
        {"with --area", 640, 420, "--area 100,50,200,100 ", "150,75px", "0.25,0.25"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        Save(TestImage(c.width, c.height, 3), folder.Path("in.png"));
        ProgramRun pixels = RunRecorded(c.options + "--center " + c.pixels, folder.Path("in.png"),
                                        folder.Path("p.png"));
        // ASSERT leaves the whole test, so the remaining cases are not run after a failure here.
        ASSERT_EQ(pixels.exitCode, 0) << c.name << ": " << pixels.errorOutput;
        EXPECT_EQ(pixels.errorOutput, "") << c.name;
        ProgramRun fraction = RunRecorded(c.options + "--center " + c.fraction,
                                          folder.Path("in.png"), folder.Path("f.png"));
        ASSERT_EQ(fraction.exitCode, 0) << c.name << ": " << fraction.errorOutput;
        EXPECT_TRUE(SameFiles(folder.Path("p.png"), folder.Path("f.png"))) << c.name;
        // Equal records show that the action holds the converted fraction, not the pixels as
        // typed.
        EXPECT_TRUE(SameFiles(folder.Path("p.png.json"), folder.Path("f.png.json"))) << c.name;
    }
}

TEST(CentreInPixels, AreThoseOfTheUprightPicture)
{
    // Stored 60 wide and 90 high, displayed turned a quarter clockwise: 90 wide, 60 high.
    ScratchFolder folder;
    Image stored = TestImage(60, 90, 3);
    std::fill(stored.pixels.begin(), stored.pixels.end(), uint8_t(40));
    stored.metadata.exif = CameraExif(6, stored.width, stored.height, false);
    Save(stored, folder.Path("phone.png"));
    // 72 / 90 = 0.8 and 12 / 60 = 0.2. Measured on the stored 60 by 90 picture, the same pixels
    // would give 1.2 and 0.133, and the files would differ.
    ProgramRun pixels =
        RunRecorded("--center 72,12px", folder.Path("phone.png"), folder.Path("p.png"));
    ASSERT_EQ(pixels.exitCode, 0) << pixels.errorOutput;
    ProgramRun fraction =
        RunRecorded("--center 0.8,0.2", folder.Path("phone.png"), folder.Path("f.png"));
    ASSERT_EQ(fraction.exitCode, 0) << fraction.errorOutput;
    EXPECT_TRUE(SameFiles(folder.Path("p.png"), folder.Path("f.png")));
    EXPECT_TRUE(SameFiles(folder.Path("p.png.json"), folder.Path("f.png.json")));
}

TEST(CentreInPixels, FarBeyondTheAreaIsRefusedForThatPicture)
{
    ScratchFolder folder;
    Save(TestImage(64, 48, 3), folder.Path("in.png"));
    // Without --area the filtered area is the whole picture, and 700 / 64 is about 10.9 of its
    // widths.
    ProgramRun run =
        RunLensflare("--center 700,0px " + folder.Path("in.png") + " " + folder.Path("out.png"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errorOutput, "lensflare: " + folder.Path("in.png") +
                                   ": --center 700,0px lies more than ten times the filtered "
                                   "area's size away from it\n");
    EXPECT_FALSE(FileExists(folder.Path("out.png")));
}

TEST(CentreAuto, PutsTheFlareOnTheSunTellsWhereAndRecordsIt)
{
    ScratchFolder folder;
    Save(SkyWithSuns(480, 320, {{350, 90, 16}}), folder.Path("sun.png"));
    ProgramRun found = RunRecorded("--center auto", folder.Path("sun.png"), folder.Path("a.png"));
    ASSERT_EQ(found.exitCode, 0) << found.errorOutput;
    // 350 / 480 = 0.72917 is told as 0.7292; 90 / 320 is exactly 0.28125, a tie that comes out as
    // 0.2812.
    EXPECT_EQ(found.errorOutput, "lensflare: " + folder.Path("sun.png") +
                                     ": light source at 350,90px; the flare centre is "
                                     "0.7292,0.2812\n");
    // The reference takes the pixels because the fraction in the message is rounded and would name
    // a slightly different centre.
    ProgramRun given =
        RunRecorded("--center 350,90px", folder.Path("sun.png"), folder.Path("b.png"));
    ASSERT_EQ(given.exitCode, 0) << given.errorOutput;
    EXPECT_TRUE(SameFiles(folder.Path("a.png"), folder.Path("b.png")));
    EXPECT_TRUE(SameFiles(folder.Path("a.png.json"), folder.Path("b.png.json")));
}

TEST(CentreAuto, TheReadmePhotographHasNoSunAndTakesTheDefaultCentre)
{
    ScratchFolder folder;
    ProgramRun automatic =
        RunRecorded("--center auto", ReadmePhotographPath(), folder.Path("a.png"));
    ASSERT_EQ(automatic.exitCode, 0) << automatic.errorOutput;
    EXPECT_EQ(automatic.errorOutput,
              "lensflare: " + ReadmePhotographPath() +
                  ": no light source stands out; the flare takes the default centre 0.4,0.4\n");
    // Without a --center option this run shows what the default centre renders and records.
    ProgramRun plain = RunRecorded("", ReadmePhotographPath(), folder.Path("b.png"));
    ASSERT_EQ(plain.exitCode, 0) << plain.errorOutput;
    EXPECT_TRUE(SameFiles(folder.Path("a.png"), folder.Path("b.png")));
    EXPECT_TRUE(SameFiles(folder.Path("a.png.json"), folder.Path("b.png.json")));
}

TEST(CentreAuto, EachPictureOfABatchGetsItsOwn)
{
    ScratchFolder folder;
    const Sun suns[] = {{40, 30, 12}, {200, 150, 20}, {300, 40, 9}};
    std::string inputs;
    for (int i = 0; i < 3; ++i) {
        const std::string name = folder.Path("in" + std::to_string(i) + ".png");
        // The widths are 320, 336 and 352, so a centre carried over from another picture would
        // miss in pixels and as a fraction.
        Save(SkyWithSuns(320 + 16 * i, 200, {suns[i]}), name);
        inputs += " " + name;
    }
    ProgramRun batch =
        RunLensflare("--quiet --center auto --lens 35mm --out-dir " + folder.Path("done") + inputs);
    ASSERT_EQ(batch.exitCode, 0) << batch.errorOutput;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        const std::string pixels = ToldCentre(batch.errorOutput, folder.Path(name));
        int x = -1, y = -1;
        // sscanf counts only the two numbers; an empty text from ToldCentre gives no 2 and stops
        // here.
        ASSERT_EQ(std::sscanf(pixels.c_str(), "%d,%dpx", &x, &y), 2) << batch.errorOutput;
        // The sky brightens downwards, which draws the near-white region down a little.
        EXPECT_NEAR(x, suns[i].x, 1) << name;
        EXPECT_NEAR(y, suns[i].y, 1.5) << name;
        // Uses the told position, not the sun's true one, since the two may differ by a pixel.
        ProgramRun single = RunLensflare("--quiet --center " + pixels + " --lens 35mm " +
                                         folder.Path(name) + " " + folder.Path("single.png"));
        ASSERT_EQ(single.exitCode, 0) << single.errorOutput;
        EXPECT_TRUE(SameFiles(folder.Path("done/" + name), folder.Path("single.png"))) << name;
    }
}
