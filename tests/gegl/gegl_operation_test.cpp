// lensflare:flare through the gegl command, installed by the project's install step into a
// scratch folder on GEGL_PATH: the host program's pixels for every golden case and for pictures
// with alpha or a colour profile, a 16-bit picture kept at 16 bits and a float one above white
// unclipped, a region of interest the same as the whole render cropped, out-of-range properties
// refused as GEGL refuses them for its own operations, the operation listed, a missing or
// broken module and a picture too wide for it passed through with a warning, and the install
// step refusing a GEGL_PATH that names no first folder.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>

#include "fixtures.h"
#include "gegl_runs.h"
#include "golden_cases.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// gegl writes 16-bit PNGs; the 8-bit samples are their high bytes.
Image LoadGeglOutput(const std::string& path)
{
    ReadOptions options;
    options.convert = true;
    return Load(path, options);
}

std::string FlareArguments(const char* lens, int brightness, const std::string& centre)
{
    const size_t comma = centre.find(',');
    return std::string("lensflare:flare lens=") + lens + " center-x=" + centre.substr(0, comma) +
           " center-y=" + centre.substr(comma + 1) + " brightness=" + std::to_string(brightness);
}

// The samples of a float array that gegl:npy-save wrote (a header line, then little-endian
// floats); empty when the file is not one.
std::vector<float> ReadNpyFloats(const std::string& path)
{
    const std::string content = ReadFile(path);
    const size_t data = content.find('\n') + 1;
    if (content.compare(0, 6, "\x93NUMPY") != 0 || content.find("'<f4'") > data)
        return {};
    std::vector<float> samples((content.size() - data) / sizeof(float));
    std::memcpy(samples.data(), content.data() + data, samples.size() * sizeof(float));
    return samples;
}

class GeglCommand : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<ScratchFolder>();
        std::string output;
        installed = InstallOperation(Plugins(), output);
        ASSERT_TRUE(installed) << output;
        Save(GoldenInput(), Path("input.png"));
    }
    static void TearDownTestSuite()
    {
        folder.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(installed);
    }

    static std::string Path(const std::string& name)
    {
        return folder->Path(name);
    }
    static std::string Plugins()
    {
        return Path("plug-ins");
    }
    // Draws the input through the operation (and what follows it in the chain) into `output`.
    static GeglRun Draw(const std::string& input, const std::string& chain,
                        const std::string& output)
    {
        return RunGegl(Plugins(), input + " -o " + output + " -- " + chain);
    }
    static Image GoldenReference(const char* name)
    {
        return Load(GoldenFolder() + "/" + name);
    }

    static std::unique_ptr<ScratchFolder> folder;
    static bool installed;
};

std::unique_ptr<ScratchFolder> GeglCommand::folder;
bool GeglCommand::installed = false;

TEST_F(GeglCommand, DrawsTheHostProgramsPixelsForEveryGoldenCase)
{
    for (const GoldenCase& golden : GoldenCases()) {
        SCOPED_TRACE(golden.Name());
        const std::string output = Path("drawn-" + golden.Name());
        const GeglRun run =
            Draw(Path("input.png"), FlareArguments(golden.lens, golden.brightness, golden.centre),
                 output);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(run.errorOutput.find("lensflare:flare: "), run.errorOutput.npos)
            << run.errorOutput;
        EXPECT_TRUE(SamePixels(LoadGeglOutput(output), GoldenReference(golden.Name().c_str())));
    }
}

// The host program's own bytes: alpha kept as it is, and samples in the picture's own colour
// space (GEGL would otherwise convert them to sRGB and back).
TEST_F(GeglCommand, KeepsAlphaAndTheStoredSamplesOfAProfiledPicture)
{
    Image withAlpha = TestImage(150, 110, 4);
    Image profiled = TestImage(150, 110, 3);
    profiled.metadata.iccProfile = TestIccProfile();
    const struct {
        const char* name;
        const Image& picture;
    } cases[] = {{"alpha", withAlpha}, {"profile", profiled}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string input = Path(std::string(test.name) + ".png");
        Save(test.picture, input);
        const std::string byGegl = Path(std::string(test.name) + "-gegl.png");
        const std::string byHost = Path(std::string(test.name) + "-host.png");
        const GeglRun run = Draw(input, FlareArguments("35mm", 140, "0.75,0.625"), byGegl);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const ProgramRun host = RunLensflare("--lens 35mm --brightness 140 --center 0.75,0.625 " +
                                             input + " " + byHost);
        ASSERT_EQ(host.exitCode, 0) << host.errorOutput;
        const Image drawn = LoadGeglOutput(byGegl);
        EXPECT_TRUE(SamePixels(drawn, Load(byHost)));
        EXPECT_FALSE(SamePixels(drawn, test.picture));
    }
}

// A 16-bit picture whose 8-bit copy is the golden input: its low bits are kept where the 8-bit
// run leaves a sample alone, elsewhere the result is within a level of the 8-bit run (the
// golden reference), and nothing is darker.
TEST_F(GeglCommand, ASixteenBitPictureKeepsItsDepth)
{
    const Image eight = GoldenInput();
    std::vector<uint16_t> deep(eight.pixels.size());
    for (size_t i = 0; i < deep.size(); ++i) // low bits that round back to the 8-bit sample
        deep[i] = uint16_t(std::clamp(eight.pixels[i] * 257 + int(i * 37 % 129) - 64, 0, 65535));
    WriteRgb16Png(Path("deep.png"), eight.width, eight.height, deep);
    const GeglRun run =
        Draw(Path("deep.png"), FlareArguments("35mm", 140, "0.75,0.625"), Path("deep-drawn.png"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    int width = 0, height = 0;
    const std::vector<uint16_t> drawn = ReadRgb16Png(Path("deep-drawn.png"), &width, &height);
    ASSERT_EQ(drawn.size(), deep.size()) << "not 16-bit RGB of the input's size";
    const Image reference = GoldenReference("35mm-b140-c0.75-0.625.png");
    size_t kept = 0, changed = 0;
    for (size_t i = 0; i < deep.size(); ++i) {
        if (reference.pixels[i] == eight.pixels[i]) {
            kept += drawn[i] == deep[i];
            continue;
        }
        ++changed;
        EXPECT_GE(drawn[i], deep[i]) << "sample " << i;
        EXPECT_LE(std::abs(drawn[i] / 257.0 - reference.pixels[i]), 1.0) << "sample " << i;
    }
    EXPECT_EQ(kept, deep.size() - changed);
    EXPECT_GT(changed, deep.size() / 10);
}

// A float picture with samples far above 1.0 (GEGL's own multiply in linear light): the flare
// adds light to them and clips none, and nothing gets darker.
TEST_F(GeglCommand, AFloatPictureBrighterThanWhiteIsNeitherClippedNorDarkened)
{
    const GeglRun before = RunGegl(Plugins(), Path("input.png") + " -o " + Path("before.npy") +
                                                  " -- gegl:multiply value=8");
    ASSERT_EQ(before.exitCode, 0) << before.errorOutput;
    const GeglRun after = RunGegl(Plugins(), Path("input.png") + " -o " + Path("after.npy") +
                                                 " -- gegl:multiply value=8 " +
                                                 FlareArguments("zoom", 140, "0.25,0.375"));
    ASSERT_EQ(after.exitCode, 0) << after.errorOutput;
    const std::vector<float> in = ReadNpyFloats(Path("before.npy"));
    const std::vector<float> out = ReadNpyFloats(Path("after.npy"));
    ASSERT_EQ(in.size(), size_t(160 * 120 * 3));
    ASSERT_EQ(out.size(), in.size());
    size_t aboveWhite = 0, brightened = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_GE(out[i], in[i]) << "sample " << i;
        if (in[i] > 1.0f) {
            ++aboveWhite;
            brightened += out[i] > in[i];
        }
    }
    EXPECT_GT(aboveWhite, in.size() / 10);
    EXPECT_GT(brightened, aboveWhite / 10);
}

// A crop after the operation asks it for a part only; the part is that of the whole render,
// also across GEGL's tile edges (128 pixels).
TEST_F(GeglCommand, ARegionOfInterestIsTheWholeRenderCropped)
{
    const char* golden = "movie-b140-c0.75-0.625.png";
    const ImageArea areas[] = {{20, 10, 60, 50}, {100, 70, 50, 45}};
    for (const ImageArea& area : areas) {
        SCOPED_TRACE(area.x);
        const std::string output = Path("crop-" + std::to_string(area.x) + ".png");
        const GeglRun run = Draw(
            Path("input.png"),
            FlareArguments("movie", 140, "0.75,0.625") + " gegl:crop x=" + std::to_string(area.x) +
                " y=" + std::to_string(area.y) + " width=" + std::to_string(area.width) +
                " height=" + std::to_string(area.height),
            output);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_TRUE(SamePixels(LoadGeglOutput(output), Crop(GoldenReference(golden), area)));
    }
}

// GObject refuses a value outside a property's range with a warning and keeps the value the
// property had, for GEGL's own operations as for this one; GEGL's parser names the lenses it
// takes. The flare is then drawn with the defaults. The limits themselves are taken.
TEST_F(GeglCommand, RefusesOutOfRangePropertiesAsGeglDoesAndTakesTheLimits)
{
    const std::string defaults = Path("defaults.png");
    const ProgramRun host = RunLensflare("--center 0.4,0.4 " + Path("input.png") + " " + defaults);
    ASSERT_EQ(host.exitCode, 0) << host.errorOutput;
    const Image byDefault = Load(defaults);

    const struct {
        const char* property;
        bool taken;
        const char* message; // when refused
    } cases[] = {
        {"brightness=301", false, "out of range for property 'brightness'"},
        {"brightness=9", false, "out of range for property 'brightness'"},
        {"brightness=-2147483648", false, "out of range for property 'brightness'"},
        {"center-x=10.001", false, "out of range for property 'center-x'"},
        {"center-y=-1e300", false, "out of range for property 'center-y'"},
        {"lens=fisheye", false, "accepted values: zoom movie 35mm 105mm"},
        {"brightness=300", true, ""},
        {"brightness=10", true, ""},
        {"center-x=-10", true, ""},
        {"center-y=10", true, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.property);
        const std::string output = Path("range.png");
        const GeglRun run =
            Draw(Path("input.png"), std::string("lensflare:flare ") + test.property, output);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const Image drawn = LoadGeglOutput(output);
        if (test.taken) {
            EXPECT_EQ(run.errorOutput.find("GObject-WARNING"), run.errorOutput.npos)
                << run.errorOutput;
            EXPECT_FALSE(SamePixels(drawn, byDefault));
        } else {
            EXPECT_NE(run.errorOutput.find(test.message), run.errorOutput.npos) << run.errorOutput;
            EXPECT_TRUE(SamePixels(drawn, byDefault));
        }
    }
    const GeglRun own = Draw(Path("input.png"), "gegl:gaussian-blur std-dev-x=-1", Path("own.png"));
    EXPECT_NE(own.errorOutput.find("out of range for property 'std-dev-x'"), own.errorOutput.npos)
        << own.errorOutput;
}

// Listed with its properties, and no other file of the install is taken for a GEGL module.
TEST_F(GeglCommand, ListsTheOperationAndNothingElseOfTheInstall)
{
    const GeglRun list = RunGegl(Plugins(), "--list-all >" + Path("list.txt"));
    ASSERT_EQ(list.exitCode, 0) << list.errorOutput;
    EXPECT_NE(("\n" + ReadFile(Path("list.txt"))).find("\nlensflare:flare\n"), std::string::npos);
    EXPECT_EQ(list.errorOutput.find("load error"), list.errorOutput.npos) << list.errorOutput;

    const GeglRun info = RunGegl(Plugins(), "--info lensflare:flare >" + Path("info.txt"));
    ASSERT_EQ(info.exitCode, 0) << info.errorOutput;
    const std::string text = ReadFile(Path("info.txt"));
    for (const char* expected :
         {"Lens Flare (four lenses)", "<Image>/Filters/Light and Shadow", "lens ", "center-x ",
          "center-y ", "brightness ", "(default: 100)", "(default: 0.400000)"})
        EXPECT_NE(text.find(expected), text.npos) << expected << " in\n" << text;
}

// The operation loads, but finds no module it can use: the picture goes through as it is.
TEST(GeglModuleFaults, AMissingOrBrokenModulePassesThePictureThroughWithAWarning)
{
    const struct {
        const char* name;
        const char* content; // of the module's file; null: removed
    } cases[] = {{"missing", nullptr}, {"broken", "not a shared object\n"}};
    ScratchFolder folder;
    const Image picture = TestImage(90, 60, 3);
    Save(picture, folder.Path("input.png"));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string plugins = folder.Path(test.name);
        std::string output;
        ASSERT_TRUE(InstallOperation(plugins, output)) << output;
        const std::string module = plugins + "/lensflare-gegl/LensFlare.so.0";
        if (test.content == nullptr)
            fs::remove(module);
        else
            WriteFile(module, test.content);
        const std::string drawn = folder.Path(std::string(test.name) + ".png");
        const GeglRun run = RunGegl(plugins, folder.Path("input.png") + " -o " + drawn +
                                                 " -- lensflare:flare brightness=200");
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("LensFlare.so.0"), run.errorOutput.npos) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("passed through unchanged"), run.errorOutput.npos)
            << run.errorOutput;
        EXPECT_TRUE(SamePixels(LoadGeglOutput(drawn), picture));
    }
}

// A picture wider than the host records hold is refused by the module host, in its words, and
// passed through.
TEST(GeglModuleFaults, APictureTooWideForTheModuleIsPassedThroughWithItsReason)
{
    ScratchFolder folder;
    std::string output;
    ASSERT_TRUE(InstallOperation(folder.Path("plug-ins"), output)) << output;
    const GeglRun run = RunGegl(folder.Path("plug-ins"),
                                "-o " + folder.Path("wide.npy") +
                                    " -- gegl:color value=red gegl:crop width=40000 height=2 "
                                    "lensflare:flare");
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("40000 x 2"), run.errorOutput.npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("passed through unchanged"), run.errorOutput.npos)
        << run.errorOutput;
    EXPECT_EQ(ReadNpyFloats(folder.Path("wide.npy")).size(), size_t(40000 * 2 * 3));
}

// An empty first folder of GEGL_PATH (":DIR") names no folder: the install step refuses it
// rather than installing at the root.
TEST(GeglInstall, RefusesAnEmptyFirstFolderOfGeglPath)
{
    ScratchFolder folder;
    const std::string command =
        "GEGL_PATH=:" + folder.Path("plug-ins") + " " + std::getenv("LENSFLARE_SOURCE_DIR") +
        "/tools/install-gegl-plugin " + LENSFLARE_GEGL_DIR + " 2>" + folder.Path("errors.txt");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(ReadFile(folder.Path("errors.txt")).find("first folder of GEGL_PATH"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(folder.Path("plug-ins")));
}

} // namespace
