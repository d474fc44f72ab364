// The plug-in inside a headless GIMP, every case run by one GIMP process from one batch, its
// pixels compared with the host program's run of the same flare (the same module through the
// same module host): lenses, selections, alpha, layer offsets, precision, last values on
// pictures of other sizes, the flare as a layer of its own, refusals of what cannot be painted
// and a module that fails or cannot be loaded.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <thread>

#include "fixtures.h"
#include "gimp_session.h"
#include "run_program.h"

namespace {

constexpr int32_t kWidth = 200, kHeight = 150;
constexpr int32_t kSmallWidth = 120, kSmallHeight = 90; // a smaller picture for Repeat
const char* const kLensNames[4] = {"zoom", "movie", "35mm", "105mm"};

// The fixtures loaded once; every case works on a copy and keeps its result in the sheet.
// (report IMG D PATH) writes what the flare layer above D is and where it lies: the image's
// layer count, the layer's mode, size and offsets, its position and D's, its parent and D's.
std::string Prelude(const std::string& folder, int slots)
{
    auto load = [&](const char* name) {
        return "(define " + std::string(name) + " (load " +
               SchemeString(folder + "/" + name + ".png") + "))";
    };
    return SheetPrelude(kWidth, kHeight, slots) + load("rgb") + load("rgba") + load("small") +
           "(define (report img d path) (let ((p (open-output-file path))"
           " (l (car (gimp-image-get-layer-by-name img \"Lens Flare\"))))"
           " (write (list (car (gimp-image-get-layers img)) (car (gimp-layer-get-mode l))"
           " (car (gimp-drawable-width l)) (car (gimp-drawable-height l))"
           " (car (gimp-drawable-offsets l)) (cadr (gimp-drawable-offsets l))"
           " (car (gimp-image-get-item-position img l)) (car (gimp-image-get-item-position img d))"
           " (car (gimp-item-get-parent l)) (car (gimp-item-get-parent d))) p)"
           " (close-output-port p)))";
}

// One case on a copy of `source`: `setup`, then `body`, then the drawable kept in the slot.
// A failure in one case leaves its slot empty and the others running.
std::string Case(const std::string& source, const std::string& setup, const std::string& body,
                 int slot)
{
    return "(catch #f (let* ((img (car (gimp-image-duplicate " + source + "))) (d (active img))) " +
           setup + " " + body + " (keep d " + std::to_string(slot) + ") (gimp-image-delete img)))";
}

std::string Call(const std::string& lens, const std::string& x, const std::string& y,
                 const std::string& brightness, int runMode = 1)
{
    return "(plug-in-lensflare " + std::to_string(runMode) + " img d " + lens + " " + x + " " + y +
           " " + brightness + ")";
}

std::string Call(int lens, double x, double y, int brightness)
{
    return Call(std::to_string(lens), SchemeReal(x), SchemeReal(y), std::to_string(brightness));
}

std::string LayerCall(int lens, double x, double y, int brightness)
{
    return "(plug-in-lensflare-layer 1 img d " + std::to_string(lens) + " " + SchemeReal(x) + " " +
           SchemeReal(y) + " " + std::to_string(brightness) + ")";
}

// A layer case's body: the flare layer reported, then merged down onto the drawable, which the
// case keeps: its composite.
std::string ReportAndMerge(const std::string& reportPath)
{
    return "(report img d " + SchemeString(reportPath) +
           ") (set! d (car (gimp-image-merge-down img"
           " (car (gimp-image-get-layer-by-name img \"Lens Flare\")) 0)))";
}

// Selections shared by a direct case and its layer case.
const char* const kFeatherSetup = "(gimp-context-set-feather TRUE)"
                                  "(gimp-context-set-feather-radius 24 24)"
                                  "(gimp-image-select-ellipse img 2 40 30 120 90)"
                                  "(gimp-context-set-feather FALSE)";
// The layer moved to 30,40 of a larger canvas; the selection at 50,60 in the image's
// coordinates is 20,20,100,80 in the layer's.
const char* const kOffsetSetup = "(gimp-image-resize img 260 200 30 40)"
                                 "(gimp-image-select-rectangle img 2 50 60 100 80)";

struct LensCase {
    int lens, brightness;
    double x, y; // pixels of the 200 × 150 layer
};

// Every lens at two brightnesses and two centres; fractions 0.25,0.5 and 0.75,0.2.
std::vector<LensCase> LensCases()
{
    std::vector<LensCase> cases;
    for (int lens = 0; lens < 4; ++lens)
        for (int brightness : {60, 250})
            for (auto [x, y] : {std::pair{50.0, 75.0}, std::pair{150.0, 30.0}})
                cases.push_back({lens, brightness, x, y});
    return cases;
}

// A refused call: the message GIMP reports and the saved image before and after.
struct RefusalCase {
    const char* name;
    std::string setup, call;
    const char* message;
};

std::vector<RefusalCase> RefusalCases()
{
    return {
        {"lens7", "", Call("7", "50.0", "75.0", "100"), "lens must be 0 (zoom)"},
        {"brightness5", "", Call("0", "50.0", "75.0", "5"), "brightness must be from 10 to 300"},
        // GIMP itself refuses a NaN or an infinity for a FLOAT parameter.
        {"nan", "", Call("0", "(- (exp 1000) (exp 1000))", "75.0", "100"),
         "for argument 'center-x'"},
        {"infinite", "", Call("0", "50.0", "(exp 1000)", "100"), "for argument 'center-y'"},
        {"far", "", Call("0", "50.0", "2000.0", "100"), "more than ten times"},
        {"grey", "(gimp-image-convert-grayscale img)", Call(0, 50, 75, 100),
         "the greyscale layer \"Background\" is not an RGB layer"},
        {"channel", "",
         "(let ((c (car (gimp-channel-new img 200 150 \"Stars\" 50 '(0 0 0)))))"
         " (gimp-image-insert-channel img c 0 0) (plug-in-lensflare 1 img c 0 50.0 75.0 100))",
         "the channel \"Stars\" is not an RGB layer"},
        // What GIMP would refuse only when the render is merged: refused before any work.
        {"locked", "(gimp-item-set-lock-content d TRUE)", Call(0, 50, 75, 100),
         "the layer \"Background\" has its pixels locked"},
        {"group", "",
         "(let ((g (car (gimp-layer-group-new img)))) (gimp-image-insert-layer img g 0 0)"
         " (gimp-item-set-name g \"Sky\") (plug-in-lensflare 1 img g 0 50.0 75.0 100))",
         "the layer group \"Sky\" takes its pixels from its layers"},
        {"locked-group", "",
         "(let ((g (car (gimp-layer-group-new img)))) (gimp-image-insert-layer img g 0 0)"
         " (gimp-item-set-name g \"Sky\") (gimp-image-reorder-item img d g 0)"
         " (gimp-item-set-lock-content g TRUE) (plug-in-lensflare 1 img d 0 50.0 75.0 100))",
         "lies in the layer group \"Sky\", whose pixels are locked"},
    };
}

struct Expected {
    std::string lens = "zoom";
    double x = 0.4, y = 0.4; // fractions of the area
    int brightness = 100;
    std::string area; // X,Y,W,H or empty
};

class GimpBatch : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<ScratchFolder>();
        Save(TestImage(kWidth, kHeight, 3), Path("rgb.png"));
        Image rgba = TestImage(kWidth, kHeight, 4);
        for (size_t i = 3; i < rgba.pixels.size(); i += 4)
            rgba.pixels[i] = uint8_t((i / 4) % 5 == 0 ? 0 : (i / 4) * 3 % 256);
        Save(rgba, Path("rgba.png"));
        Save(TestImage(kSmallWidth, kSmallHeight, 3), Path("small.png"));

        std::string installed;
        ASSERT_TRUE(InstallPlugin(Path("profile"), installed)) << installed;
        ASSERT_TRUE(InstallPlugin(Path("faulty"), installed)) << installed;
        // The failing module: a stand-in that fails the real module's first allocation.
        std::filesystem::copy_file(FAULT_MODULE_PATH,
                                   Path("faulty/plug-ins/lensflare/LensFlare.so"),
                                   std::filesystem::copy_options::overwrite_existing);

        // Two GIMP processes side by side: the faulty module needs a profile of its own.
        std::thread faults([] { faultRun = RunFaults(); });
        batchRun = RunGimpBatch(Path("profile"), {BatchScript()});
        faults.join();
    }
    static void TearDownTestSuite()
    {
        folder.reset();
    }

    static std::string Path(const std::string& name)
    {
        return folder->Path(name);
    }

    // Names the next slot of the sheet.
    static int Slot(const std::string& name)
    {
        const int slot = int(slots.size());
        slots[name] = slot;
        return slot;
    }

    static std::string BatchScript()
    {
        std::vector<std::string> cases;
        const std::vector<LensCase> lenses = LensCases();
        for (size_t i = 0; i < lenses.size(); ++i) {
            const LensCase& c = lenses[i];
            cases.push_back(Case("rgb", "", Call(c.lens, c.x, c.y, c.brightness),
                                 Slot("lens" + std::to_string(i))));
        }
        // Right after the last lens case: the last values repeat it, on this picture and on a
        // smaller one, at the same fractions.
        cases.push_back(Case("rgb", "", Call("0", "0.0", "0.0", "10", 2), Slot("last-values")));
        cases.push_back(Case("small", "", Call("0", "0.0", "0.0", "10", 2), Slot("repeat-small")));
        cases.push_back(Case("rgb", "(gimp-image-select-rectangle img 2 30 20 120 90)",
                             Call(2, 90, 65, 180), Slot("rectangle")));
        cases.push_back(Case("rgb",
                             std::string(kFeatherSetup) + "(let ((p (open-output-file " +
                                 SchemeString(Path("feather-bounds.txt")) +
                                 "))) (write (gimp-selection-bounds img) p)"
                                 "(close-output-port p))",
                             Call(0, 100, 75, 150), Slot("feather")));
        cases.push_back(Case("rgb", "(gimp-image-convert-precision img 250)",
                             Call(0, 60, 40, 130) + "(gimp-image-convert-precision img 150)",
                             Slot("precision")));
        cases.push_back(Case("rgb", kOffsetSetup, Call(0, 70, 60, 120), Slot("offset")));
        // The same flares as new layers, merged down to their composites.
        const LensCase first = LensCases().front();
        cases.push_back(Case("rgb", "",
                             LayerCall(first.lens, first.x, first.y, first.brightness) +
                                 ReportAndMerge(Path("layer-whole.txt")),
                             Slot("layer-whole")));
        cases.push_back(Case("rgb", kFeatherSetup,
                             LayerCall(0, 100, 75, 150) + ReportAndMerge(Path("layer-feather.txt")),
                             Slot("layer-feather")));
        cases.push_back(Case("rgb", kOffsetSetup,
                             LayerCall(0, 70, 60, 120) + ReportAndMerge(Path("layer-offset.txt")),
                             Slot("layer-offset")));
        // Above a layer group, and above a layer whose pixels are locked (they stay as they
        // are); then Repeat of plug-in-lensflare goes where that run went: a second layer.
        cases.push_back(
            Case("rgb",
                 "(let ((g (car (gimp-layer-group-new img)))"
                 " (l (car (gimp-layer-new-from-drawable d img))))"
                 " (gimp-image-insert-layer img g 0 0) (gimp-image-insert-layer img l g 0)"
                 " (set! d g))",
                 LayerCall(1, 50, 50, 100) + "(report img d " +
                     SchemeString(Path("layer-group.txt")) + ") (set! d (active img))",
                 Slot("layer-group")));
        cases.push_back(Case("rgb", "(gimp-item-set-lock-content d TRUE)",
                             LayerCall(3, 50, 50, 100) + "(report img d " +
                                 SchemeString(Path("layer-locked.txt")) + ")" +
                                 Call("0", "0.0", "0.0", "10", 2) + "(let ((p (open-output-file " +
                                 SchemeString(Path("layer-repeat.txt")) +
                                 "))) (write (gimp-image-get-layers img) p) (close-output-port p))",
                             Slot("layer-locked")));
        // The last success before the refusals: the values a Repeat after them uses.
        cases.push_back(Case("rgb", "", Call(2, 30, 100, 220), Slot("before-refusals")));
        for (const RefusalCase& c : RefusalCases()) {
            const std::string name = c.name;
            cases.push_back(
                Case("rgb", c.setup + " (keep d " + std::to_string(Slot(name + "-before")) + ")",
                     "(catch #f " + c.call + ")", Slot(name + "-after")));
        }
        cases.push_back(Case("rgb", "", Call("0", "0.0", "0.0", "10", 2), Slot("after-refusals")));
        // The image with alpha, on its own: the sheet would composite its alpha away.
        cases.push_back(
            "(catch #f (let* ((img (car (gimp-image-duplicate rgba))) (d (active img))) " +
            Call(3, 120, 50, 200) + " (save img d " + SchemeString(Path("rgba-out.png")) +
            ") (gimp-image-delete img)))");

        std::string script = "(begin " + Prelude(folder->root, int(slots.size()));
        for (const std::string& c : cases)
            script += " " + c;
        return script + " " + SaveSheet(Path("sheet.png")) + ")";
    }

    static GimpRun RunFaults()
    {
        const std::string module = Path("faulty/plug-ins/lensflare/LensFlare.so");
        const std::string target =
            std::string(std::getenv("LENSFLARE_OUTPUT_DIR")) + "/gimp/lensflare/LensFlare.so";
        const std::string call = "(catch #f " + Call(0, 50, 75, 100) + ")";
        const std::string damage = "(let ((p (open-output-file " + SchemeString(module) +
                                   "))) (display \"not a module\" p) (close-output-port p))";
        const std::string script = "(begin " + Prelude(folder->root, 2) + Case("rgb", "", call, 0) +
                                   damage + Case("rgb", "", call, 1) +
                                   SaveSheet(Path("fault-sheet.png")) + ")";
        return RunGimpBatch(Path("faulty"), {script},
                            "LENSFLARE_FAULT_TARGET=" + target + " LENSFLARE_FAULT_ALLOCATION=1");
    }

    // A case's result: its slot of the sheet, as 8-bit RGB.
    static Image Result(const std::string& sheetFile, int slot)
    {
        return SheetSlot(Path(sheetFile), slot, kWidth, kHeight);
    }

    static Image Result(const std::string& name)
    {
        EXPECT_TRUE(slots.count(name)) << name;
        return Result("sheet.png", slots[name]);
    }

    // The host program's run of the same flare on the same input.
    static Image HostProgramRun(const std::string& input, const Expected& flare)
    {
        static int runs = 0;
        const std::string output = Path("expected" + std::to_string(++runs) + ".png");
        std::string arguments = "--quiet --lens " + flare.lens + " --center " +
                                ExactDecimal(flare.x) + "," + ExactDecimal(flare.y) +
                                " --brightness " + std::to_string(flare.brightness);
        if (!flare.area.empty())
            arguments += " --area " + flare.area;
        const ProgramRun run = RunLensflare(arguments + " " + Path(input) + " " + output);
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        return Load(output);
    }

    static std::unique_ptr<ScratchFolder> folder;
    static std::map<std::string, int> slots;
    static GimpRun batchRun, faultRun;
};

std::unique_ptr<ScratchFolder> GimpBatch::folder;
std::map<std::string, int> GimpBatch::slots;
GimpRun GimpBatch::batchRun, GimpBatch::faultRun;

testing::AssertionResult SamePixels(const Image& got, const Image& expected)
{
    if (got.width != expected.width || got.height != expected.height ||
        got.channels != expected.channels)
        return testing::AssertionFailure()
               << got.width << "x" << got.height << "x" << got.channels << " against "
               << expected.width << "x" << expected.height << "x" << expected.channels;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        if (got.pixels[i] != expected.pixels[i])
            return testing::AssertionFailure()
                   << "first difference at pixel " << i / got.channels << ", channel "
                   << i % got.channels << ": " << int(got.pixels[i]) << " against "
                   << int(expected.pixels[i]);
    return testing::AssertionSuccess();
}

// A flare screened on as a layer rounds at other steps than the module, which rounds up at
// each of its many stamps: every channel within 8 levels, and 99 in 100 within 2.
testing::AssertionResult NearPixels(const Image& got, const Image& expected)
{
    constexpr int kMost = 8, kClose = 2;
    if (got.width != expected.width || got.height != expected.height ||
        got.channels != expected.channels)
        return testing::AssertionFailure() << "sizes differ";
    size_t close = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        const int difference = std::abs(got.pixels[i] - expected.pixels[i]);
        if (difference > kMost)
            return testing::AssertionFailure()
                   << "pixel " << i / got.channels << ", channel " << i % got.channels << ": "
                   << int(got.pixels[i]) << " against " << int(expected.pixels[i]);
        close += difference <= kClose;
    }
    if (close * 100 < got.pixels.size() * 99)
        return testing::AssertionFailure()
               << close << " of " << got.pixels.size() << " within " << kClose << " levels";
    return testing::AssertionSuccess();
}

Image TopLeft(const Image& image, int32_t width, int32_t height)
{
    Image part;
    part.width = width;
    part.height = height;
    for (int32_t y = 0; y < height; ++y)
        part.pixels.insert(part.pixels.end(), image.Row(y), image.Row(y) + width * 3);
    return part;
}

// What (report …) wrote about a flare layer.
struct LayerReport {
    int layers = -1, mode = -1, width = -1, height = -1, x = -1, y = -1;
    int position = -1, drawablePosition = -1, parent = 0, drawableParent = 0;
};

LayerReport ReadReport(const std::string& path)
{
    LayerReport r;
    const std::string text = ReadFile(path);
    std::sscanf(text.c_str(), "(%d %d %d %d %d %d %d %d %d %d)", &r.layers, &r.mode, &r.width,
                &r.height, &r.x, &r.y, &r.position, &r.drawablePosition, &r.parent,
                &r.drawableParent);
    return r;
}

TEST_F(GimpBatch, GimpRanTheBatchWithoutACrash)
{
    for (const GimpRun* run : {&batchRun, &faultRun}) {
        EXPECT_EQ(run->exitCode, 0) << run->output;
        EXPECT_EQ(run->output.find("execution error"), std::string::npos) << run->output;
        EXPECT_EQ(run->output.find("crashed"), std::string::npos) << run->output;
    }
    EXPECT_TRUE(FileExists(Path("sheet.png")));
}

TEST_F(GimpBatch, EveryLensGivesTheHostProgramsPixels)
{
    const std::vector<LensCase> lenses = LensCases();
    for (size_t i = 0; i < lenses.size(); ++i) {
        const LensCase& c = lenses[i];
        SCOPED_TRACE(std::string(kLensNames[c.lens]) + " at " + std::to_string(c.brightness) +
                     "%, centre " + std::to_string(c.x) + "," + std::to_string(c.y));
        const Expected flare{kLensNames[c.lens], c.x / kWidth, c.y / kHeight, c.brightness, ""};
        EXPECT_TRUE(
            SamePixels(Result("lens" + std::to_string(i)), HostProgramRun("rgb.png", flare)));
    }
}

TEST_F(GimpBatch, LastValuesRepeatTheLastParameters)
{
    const LensCase last = LensCases().back();
    const Expected flare{kLensNames[last.lens], last.x / kWidth, last.y / kHeight, last.brightness,
                         ""};
    EXPECT_TRUE(SamePixels(Result("last-values"), HostProgramRun("rgb.png", flare)));
}

TEST_F(GimpBatch, RepeatOnASmallerPictureLandsAtTheSameFraction)
{
    const LensCase last = LensCases().back();
    const Expected flare{kLensNames[last.lens], last.x / kWidth, last.y / kHeight, last.brightness,
                         ""};
    EXPECT_TRUE(SamePixels(TopLeft(Result("repeat-small"), kSmallWidth, kSmallHeight),
                           HostProgramRun("small.png", flare)));
}

TEST_F(GimpBatch, LastValuesAfterRefusalsAreThoseOfTheLastSuccess)
{
    const Expected flare{"35mm", 30.0 / kWidth, 100.0 / kHeight, 220, ""};
    EXPECT_TRUE(SamePixels(Result("after-refusals"), HostProgramRun("rgb.png", flare)));
}

TEST_F(GimpBatch, FlareLayerIsOneScreenLayerAboveTheDrawable)
{
    constexpr int kScreen = 31; // GIMP_LAYER_MODE_SCREEN
    struct Case {
        const char* name;
        int layers, width, height, x, y;
    };
    // The whole layer; a feathered ellipse's box (from the direct case's bounds); the
    // selection's part of a moved layer, in the image's coordinates; above a layer group; above
    // a locked layer.
    int nonEmpty = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::sscanf(ReadFile(Path("feather-bounds.txt")).c_str(), "(%d %d %d %d %d)", &nonEmpty, &x1,
                &y1, &x2, &y2);
    const Case cases[] = {
        {"layer-whole", 2, kWidth, kHeight, 0, 0},  {"layer-feather", 2, x2 - x1, y2 - y1, x1, y1},
        {"layer-offset", 2, 100, 80, 50, 60},       {"layer-group", 3, kWidth, kHeight, 0, 0},
        {"layer-locked", 2, kWidth, kHeight, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayerReport r = ReadReport(Path(std::string(c.name) + ".txt"));
        EXPECT_EQ(r.layers, c.layers);
        EXPECT_EQ(r.mode, kScreen);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.position, r.drawablePosition - 1) << "directly above";
        EXPECT_EQ(r.parent, r.drawableParent);
    }
    EXPECT_TRUE(SamePixels(Result("layer-locked"), Load(Path("rgb.png"))));
    // Repeat of plug-in-lensflare after the layer run adds a second one.
    int layers = 0;
    std::sscanf(ReadFile(Path("layer-repeat.txt")).c_str(), "(%d", &layers);
    EXPECT_EQ(layers, 3);
}

TEST_F(GimpBatch, FlareLayerCompositesAsTheDirectRun)
{
    EXPECT_TRUE(NearPixels(Result("layer-whole"), Result("lens0")));
    EXPECT_TRUE(NearPixels(Result("layer-feather"), Result("feather")));
    EXPECT_TRUE(NearPixels(Result("layer-offset"), Result("offset")));
}

TEST_F(GimpBatch, RectangularSelectionIsTheHostProgramsAreaRun)
{
    // Centre 90,65 in the 120 × 90 box at 30,20: its middle.
    const Expected flare{"35mm", 0.5, 0.5, 180, "30,20,120,90"};
    EXPECT_TRUE(SamePixels(Result("rectangle"), HostProgramRun("rgb.png", flare)));
}

TEST_F(GimpBatch, FeatheredSelectionBlendsWithinItsBoundingBox)
{
    int nonEmpty = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const std::string bounds = ReadFile(Path("feather-bounds.txt"));
    ASSERT_EQ(std::sscanf(bounds.c_str(), "(%d %d %d %d %d)", &nonEmpty, &x1, &y1, &x2, &y2), 5)
        << bounds;
    const int width = x2 - x1, height = y2 - y1;
    const Expected flare{"zoom", (100.0 - x1) / width, (75.0 - y1) / height, 150,
                         std::to_string(x1) + "," + std::to_string(y1) + "," +
                             std::to_string(width) + "," + std::to_string(height)};
    const Image full = HostProgramRun("rgb.png", flare);
    const Image input = Load(Path("rgb.png"));
    const Image got = Result("feather");
    int blended = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kWidth + x) * 3 + c;
                const int in = input.pixels[i], flared = full.pixels[i], out = got.pixels[i];
                const bool inside = x >= x1 && x < x2 && y >= y1 && y < y2;
                if (!inside) {
                    ASSERT_EQ(out, in) << "outside the selection at " << x << "," << y;
                    continue;
                }
                // Between the input and the flare over the box, allowing GIMP's rounding.
                ASSERT_GE(out, std::min(in, flared) - 1) << x << "," << y;
                ASSERT_LE(out, std::max(in, flared) + 1) << x << "," << y;
                blended += out != in && out != flared;
            }
    const size_t middle = (size_t(75) * kWidth + 100) * 3;
    EXPECT_EQ(got.pixels[middle], full.pixels[middle]) << "fully selected in the middle";
    EXPECT_GT(blended, 100) << "the feathered edge blends";
}

TEST_F(GimpBatch, AlphaIsKept)
{
    const Image got = Load(Path("rgba-out.png"));
    const Image input = Load(Path("rgba.png"));
    const Expected flare{"105mm", 120.0 / kWidth, 50.0 / kHeight, 200, ""};
    EXPECT_TRUE(SamePixels(got, HostProgramRun("rgba.png", flare)));
    ASSERT_EQ(got.pixels.size(), input.pixels.size());
    for (size_t i = 3; i < got.pixels.size(); i += 4)
        ASSERT_EQ(got.pixels[i], input.pixels[i]) << "alpha of pixel " << i / 4;
}

TEST_F(GimpBatch, AnEightBitPictureAtSixteenBitsGetsTheEightBitRunsPixels)
{
    const Expected flare{"zoom", 60.0 / kWidth, 40.0 / kHeight, 130, ""};
    EXPECT_TRUE(SamePixels(Result("precision"), HostProgramRun("rgb.png", flare)));
}

TEST_F(GimpBatch, LayerOffsetsAreHonoured)
{
    // Centre 70,60 of the layer: the middle of its part of the selection.
    const Expected flare{"zoom", 0.5, 0.5, 120, "20,20,100,80"};
    EXPECT_TRUE(SamePixels(Result("offset"), HostProgramRun("rgb.png", flare)));
}

TEST_F(GimpBatch, BadParametersAreRefusedAndLeaveTheImage)
{
    for (const RefusalCase& c : RefusalCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(batchRun.output.find(c.message), std::string::npos) << batchRun.output;
        EXPECT_TRUE(SamePixels(Result(std::string(c.name) + "-after"),
                               Result(std::string(c.name) + "-before")));
    }
    EXPECT_NE(batchRun.output.find("Calling error for procedure 'plug-in-lensflare'"),
              std::string::npos);
}

TEST_F(GimpBatch, ModuleFailureIsReportedAndLeavesTheImage)
{
    EXPECT_NE(faultRun.output.find("the filter module failed: out of memory"), std::string::npos)
        << faultRun.output;
    EXPECT_TRUE(SamePixels(Result("fault-sheet.png", 0), Load(Path("rgb.png"))));
}

TEST_F(GimpBatch, UnloadableModuleIsNamedAndLeavesTheImage)
{
    const std::string module = Path("faulty/plug-ins/lensflare/LensFlare.so");
    EXPECT_NE(faultRun.output.find(module + ": cannot load the filter module"), std::string::npos)
        << faultRun.output;
    EXPECT_TRUE(SamePixels(Result("fault-sheet.png", 1), Load(Path("rgb.png"))));
}

} // namespace
