// GIMP 2.10's GEGL Operation tool on an X display, driven with xdotool as a user drives it:
// with lensflare:flare installed by the project's install step where GEGL looks for a user's
// operations, the tool offers it, its on-canvas preview shows the host program's flare for the
// default properties, and OK applies exactly those pixels. One GIMP start.
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "gegl_runs.h"
#include "gimp_session.h"
#include "run_program.h"
#include "x_desktop.h"

namespace {

constexpr int32_t kWidth = 200, kHeight = 150;
constexpr int kMostOperations = 80; // the tool's list is shorter

// The screen as 8-bit RGB.
Image Screenshot(const std::string& path)
{
    if (std::system(("import -window root PNG24:" + path).c_str()) != 0)
        return Image();
    return Load(path);
}

// GIMP draws the layer's boundary over the picture's outermost pixels; the rest of the picture
// is shown as it is at 100 %.
constexpr int32_t kBoundary = 2;

ImageArea Inside(int32_t left, int32_t top)
{
    return {left + kBoundary, top + kBoundary, kWidth - 2 * kBoundary, kHeight - 2 * kBoundary};
}

// Where the picture (kWidth × kHeight) lies on the screen: the first row inside its boundary
// found, then all of the inside checked there. False when it is not shown.
bool FindOnScreen(const Image& screen, const Image& picture, int* left, int* top)
{
    const Image inside = Crop(picture, Inside(0, 0));
    for (int32_t y = 0; y + kHeight <= screen.height; ++y)
        for (int32_t x = 0; x + kWidth <= screen.width; ++x) {
            const uint8_t* row = screen.Row(y + kBoundary) + size_t(x + kBoundary) * 3;
            if (std::equal(inside.Row(0), inside.Row(0) + inside.RowBytes(), row) &&
                Crop(screen, Inside(x, y)).pixels == inside.pixels) {
                *left = x;
                *top = y;
                return true;
            }
        }
    return false;
}

class GimpGeglTool : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<ScratchFolder>();
        input = TestImage(kWidth, kHeight, 3);
        Save(input, Path("input.png"));
        const ProgramRun host =
            RunLensflare("--center 0.4,0.4 " + Path("input.png") + " " + Path("expected.png"));
        ASSERT_EQ(host.exitCode, 0) << host.errorOutput;
        expected = Load(Path("expected.png"));
        std::string installed;
        ASSERT_TRUE(InstallOperationForUser(Path("home"), installed)) << installed;

        // The script quits GIMP once the flare is applied.
        log = DriveGimpWindow(Path("profile"), Script(), Path("gimp.log"), [] {
            Drive();
            return !testing::Test::HasFatalFailure() && previewed;
        });
    }
    static void TearDownTestSuite()
    {
        folder.reset();
    }

    static std::string Path(const std::string& name)
    {
        return folder->Path(name);
    }

    // Shows the picture, waits (bounded) until the flare has changed the pixel under its
    // centre, saves the picture and quits.
    static std::string Script()
    {
        const std::string in = SchemeString(Path("input.png"));
        return "(let* ((i (car (file-png-load 1 " + in + " " + in +
               "))) (d (car (gimp-image-get-active-drawable i)))"
               " (before (cadr (gimp-drawable-get-pixel d 80 60))))"
               " (gimp-display-new i)"
               " (let wait ((n 0)) (if (and (< n 1000000)"
               " (equal? before (cadr (gimp-drawable-get-pixel d 80 60)))) (wait (+ n 1))))"
               " (file-png-save2 1 i d " +
               SchemeString(Path("applied.png")) + " " + SchemeString(Path("applied.png")) +
               " 0 9 0 0 0 0 0 0 0)"
               " (gimp-quit 1))";
    }

    // Opens the tool through GIMP's action search, steps through its list of operations until
    // the preview on the canvas is the expected flare, and applies it.
    static void Drive()
    {
        const std::string errors = Path("xdotool.log");
        const std::string image = WaitForWindow("input.*GIMP$", errors);
        ASSERT_FALSE(image.empty()) << "no image window: " << ReadFile(Path("gimp.log"));
        int left = 0, top = 0;
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i)
            shown = FindOnScreen(Screenshot(Path("screen.png")), input, &left, &top);
        ASSERT_TRUE(shown) << "the picture is not on the screen at 100 %";

        Key(image, "slash");
        const std::string search = WaitForWindow("^Search Actions$", errors);
        ASSERT_FALSE(search.empty());
        Xdotool("windowfocus --sync " + search + " type --delay 50 'gegl operation'");
        Key(search, "Return");
        const std::string dialog = WaitForWindow("^GEGL Operation$", errors);
        ASSERT_FALSE(dialog.empty()) << "the GEGL tool did not open";
        // Right of the picture, off the screen where it has to be (there is no window manager).
        Xdotool("windowmove --sync " + dialog + " " + std::to_string(left + kWidth + 20) + " 0");

        const std::vector<uint8_t> flare = Crop(expected, Inside(0, 0)).pixels;
        std::vector<uint8_t> onCanvas = Crop(input, Inside(0, 0)).pixels;
        for (int step = 0; step < kMostOperations && !previewed; ++step) {
            Key(dialog, "Down");
            // Each operation's preview takes its time: the canvas is watched until it has
            // changed (for 8 s at most: some operations change nothing) and then stayed the
            // same for a second.
            bool changed = false;
            for (int look = 0, same = 0; look < 80 && same < 4 && !previewed; ++look) {
                usleep(250000);
                const Image screen = Screenshot(Path("screen.png"));
                if (screen.width == 0)
                    continue;
                const std::vector<uint8_t> canvas = Crop(screen, Inside(left, top)).pixels;
                previewed = canvas == flare;
                changed = changed || canvas != onCanvas || look >= 32;
                same = changed && canvas == onCanvas ? same + 1 : 0;
                onCanvas = canvas;
            }
        }
        ASSERT_TRUE(previewed) << "no operation of the tool previewed the flare";
        Key(dialog, "alt+o");
    }

    static std::unique_ptr<ScratchFolder> folder;
    static Image input, expected;
    static std::string log;
    static bool previewed;
};

std::unique_ptr<ScratchFolder> GimpGeglTool::folder;
Image GimpGeglTool::input, GimpGeglTool::expected;
std::string GimpGeglTool::log;
bool GimpGeglTool::previewed = false;

TEST_F(GimpGeglTool, OffersTheOperationAndPreviewsTheHostProgramsFlare)
{
    EXPECT_TRUE(previewed) << log;
    EXPECT_EQ(log.find("lensflare"), log.npos) << log;
}

TEST_F(GimpGeglTool, OkAppliesTheHostProgramsPixels)
{
    ASSERT_TRUE(previewed);
    const Image applied = Load(Path("applied.png"));
    EXPECT_TRUE(applied.pixels == expected.pixels);
}

} // namespace
