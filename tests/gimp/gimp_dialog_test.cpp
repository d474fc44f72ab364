// The plug-in's dialog in GIMP under an X display, driven as a user drives it with xdotool:
// a click and a drag in the preview move the centre, Reset returns to the opening values, OK
// applies exactly the host program's flare, Cancel leaves the image, and one Ctrl+Z in the
// image window undoes the flare; the preview of an elliptical selection, read from the screen,
// shows the pixels outside the ellipse unfiltered, enlarged, with a marker at the centre; the
// choice of a new layer makes one and is remembered. One GIMP process runs every step from one
// script.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

#include "fixtures.h"
#include "gimp_session.h"
#include "run_program.h"
#include "x_desktop.h"

namespace {

constexpr int32_t kWidth = 200, kHeight = 150;
// The dialog's preview box is 400 pixels: the 200 × 150 area is shown twice its size.
constexpr int kPreviewScale = 2;
// A flat picture for the selection's preview, in a colour no theme draws, and the ellipse
// selected on it (in the test image's pixels).
constexpr uint8_t kFlat[3] = {40, 90, 160};
constexpr int kEllipseX = 40, kEllipseY = 30, kEllipseWidth = 120, kEllipseHeight = 90;
constexpr const char* kDialogTitle = "^Lens Flare .four lenses.$"; // a pattern

// The plug-in's last values as script-fu wrote them: "(32 #(b0 b1 …))"; the centre in
// fractions of the filtered area.
struct LastValues {
    double centreX = 0, centreY = 0;
    int32_t lens = -1, brightness = -1, newLayer = -1;
};

LastValues ParseLastValues(const std::string& text)
{
    LastValues values;
    std::vector<uint8_t> bytes;
    const size_t open = text.find("#(");
    if (open == std::string::npos)
        return values;
    const char* p = text.c_str() + open + 2;
    char* end = nullptr;
    for (long byte = std::strtol(p, &end, 10); end != p; byte = std::strtol(p, &end, 10)) {
        bytes.push_back(uint8_t(byte));
        p = end;
    }
    if (bytes.size() == 32) {
        std::memcpy(&values.centreX, &bytes[0], 8);
        std::memcpy(&values.centreY, &bytes[8], 8);
        std::memcpy(&values.lens, &bytes[16], 4);
        std::memcpy(&values.brightness, &bytes[20], 4);
        std::memcpy(&values.newLayer, &bytes[24], 4);
    }
    return values;
}

class GimpDialog : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<ScratchFolder>();
        Save(TestImage(kWidth, kHeight, 3), Path("undo.png"));
        Image flat = TestImage(kWidth, kHeight, 3);
        for (size_t i = 0; i < flat.pixels.size(); ++i)
            flat.pixels[i] = kFlat[i % 3];
        Save(flat, Path("flat.png"));
        std::string installed;
        ASSERT_TRUE(InstallPlugin(Path("profile"), installed)) << installed;
        // The script quits GIMP at its end.
        log = DriveGimpWindow(Path("profile"), Script(), Path("gimp.log"), [] {
            Drive();
            return !testing::Test::HasFatalFailure();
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

    // Each run opens the dialog (run mode 0) on a copy, writes the last values and keeps the
    // result in a slot of the sheet; the first run is on the displayed image, undone later.
    static std::string Script()
    {
        const std::string image = Path("undo.png");
        auto run = [](const std::string& img, const std::string& d, int step) {
            return "(plug-in-lensflare 0 " + img + " " + d +
                   " 0 0.0 0.0 100) (let ((p (open-output-file " +
                   SchemeString(Path("last" + std::to_string(step) + ".txt")) +
                   "))) (write (gimp-procedural-db-get-data \"plug-in-lensflare\") p)"
                   " (close-output-port p)) (keep " +
                   d + " " + std::to_string(step) + ")";
        };
        std::string script = "(begin " + SheetPrelude(kWidth, kHeight, 6) + "(define shown (load " +
                             SchemeString(image) + "))(define source (load " + SchemeString(image) +
                             "))(define (copy) (car (gimp-image-duplicate source)))"
                             "(gimp-display-new shown)"
                             "(define d1 (active shown))";
        script += run("shown", "d1", 1);
        script += "(define i2 (copy)) (define d2 (active i2))" + run("i2", "d2", 2);
        // Undone while the second dialog was open: GIMP may take its time with the key, so the
        // script waits (bounded) for the middle pixel, which the flare changed, to return.
        script += "(define (original? d) (equal? (cadr (gimp-drawable-get-pixel d 100 75))"
                  " (cadr (gimp-drawable-get-pixel (active source) 100 75))))"
                  "(let wait ((n 0)) (if (and (< n 100000) (not (original? d1))) (wait (+ n 1))))"
                  "(keep d1 0)";
        script += "(define i3 (copy)) (define d3 (active i3))" + run("i3", "d3", 3);
        script += "(define i4 (copy)) (define d4 (active i4))" + run("i4", "d4", 4);
        // 5: the flat picture with an ellipse selected, at brightness 300 from a script run on
        // a copy first; the dialog puts the flare on a new layer. 6: reopened, it does again.
        const std::string ellipse = "(gimp-image-select-ellipse i5 2 " + std::to_string(kEllipseX) +
                                    " " + std::to_string(kEllipseY) + " " +
                                    std::to_string(kEllipseWidth) + " " +
                                    std::to_string(kEllipseHeight) + ")";
        script += "(define i5 (car (file-png-load 1 " + SchemeString(Path("flat.png")) + " " +
                  SchemeString(Path("flat.png")) + "))) (define d5 (active i5)) " + ellipse +
                  "(let* ((c (car (gimp-image-duplicate i5))) (cd (active c)))"
                  " (plug-in-lensflare 1 c cd 0 100.0 75.0 300) (gimp-image-delete c))";
        auto layerRun = [](const std::string& img, const std::string& d, const char* step) {
            return "(plug-in-lensflare 0 " + img + " " + d +
                   " 0 0.0 0.0 100) (let ((p (open-output-file " +
                   SchemeString(Path(std::string("layers") + step + ".txt")) +
                   "))) (write (list (car (gimp-image-get-layers " + img +
                   ")) (car (gimp-item-get-name (car (gimp-image-get-active-layer " + img +
                   ")))) (gimp-procedural-db-get-data \"plug-in-lensflare\")) p)"
                   " (close-output-port p))";
        };
        script += layerRun("i5", "d5", "5") + layerRun("i5", "d5", "6");
        // 7: after a script run onto the layer, the dialog on a layer whose pixels are locked
        // offers the new layer alone, and OK makes it.
        script +=
            "(let* ((c (copy)) (cd (active c))) (plug-in-lensflare 1 c cd 0 50.0 50.0 100)"
            " (gimp-image-delete c))"
            "(define i7 (copy)) (define d7 (active i7)) (gimp-item-set-lock-content d7 TRUE)" +
            layerRun("i7", "d7", "7") + "(keep d7 5)";
        script += SaveSheet(Path("sheet.png")) + " (gimp-quit 1))";
        return script;
    }

    // A point inside the preview: the preview sits centred at the top of the dialog, the area
    // shown whole and enlarged, below a 12-pixel border.
    static void PreviewPoint(const Geometry& dialog, int* x, int* y)
    {
        *x = dialog.x + dialog.width / 2;
        *y = dialog.y + 12 + kHeight * kPreviewScale / 2;
    }

    // The dialog as the screen shows it, once its preview has been drawn (the flat colour is
    // on the screen) wider than `widerThan`; false when it never was.
    static bool CaptureDialog(const std::string& dialog, Image& shown, int widerThan = 0)
    {
        const std::string shot = Path("preview.png");
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string command = "import -window " + dialog + " png24:" + shot + " >>" +
                                        Path("xdotool.log") + " 2>&1";
            if (std::system(command.c_str()) == 0 && FileExists(shot)) {
                shown = Load(shot); // RGB, as png24 asks
                const Bounds b = FlatBounds(shown);
                if (!b.empty() && b.x2 - b.x1 > widerThan)
                    return true;
            }
            usleep(200000);
        }
        return false;
    }

    static void Drive()
    {
        int x = 0, y = 0;
        // 1: a click in the preview, OK.
        std::string dialog = WaitForWindow(kDialogTitle, Path("xdotool.log"));
        ASSERT_FALSE(dialog.empty()) << "the dialog did not open: " << ReadFile(Path("gimp.log"));
        opened = true;
        PreviewPoint(WindowGeometry(dialog), &x, &y);
        Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        Key(dialog, "alt+o");
        WaitUntilClosed(dialog, Path("xdotool.log"));
        // 2: Ctrl+Z in the image window first; then a drag by 30,10 from the same point, OK.
        dialog = WaitForWindow(kDialogTitle, Path("xdotool.log"));
        ASSERT_FALSE(dialog.empty());
        const std::string image = WaitForWindow("undo.*GIMP", Path("xdotool.log"));
        ASSERT_FALSE(image.empty()) << "no image window";
        Key(image, "ctrl+z");
        Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                " mousedown 1 mousemove --sync " + std::to_string(x + 15) + " " +
                std::to_string(y + 5) + " mousemove --sync " + std::to_string(x + 30) + " " +
                std::to_string(y + 10) + " mouseup 1");
        Key(dialog, "alt+o");
        WaitUntilClosed(dialog, Path("xdotool.log"));
        // 3: a click elsewhere, then Reset, OK: the opening values (those of run 2).
        dialog = WaitForWindow(kDialogTitle, Path("xdotool.log"));
        ASSERT_FALSE(dialog.empty());
        Xdotool("mousemove --sync " + std::to_string(x - 50) + " " + std::to_string(y - 30) +
                " click 1");
        Key(dialog, "alt+r");
        Key(dialog, "alt+o");
        WaitUntilClosed(dialog, Path("xdotool.log"));
        // 4: a click, then Cancel.
        dialog = WaitForWindow(kDialogTitle, Path("xdotool.log"));
        ASSERT_FALSE(dialog.empty());
        Xdotool("mousemove --sync " + std::to_string(x - 50) + " " + std::to_string(y - 30) +
                " click 1");
        Key(dialog, "alt+c");
        WaitUntilClosed(dialog, Path("xdotool.log"));
        // 5: the selection's preview read from the screen; then as a new layer, OK.
        dialog = WaitForWindow(kDialogTitle, Path("xdotool.log"));
        ASSERT_FALSE(dialog.empty());
        captured = CaptureDialog(dialog, screen);
        // The dialog made 300 pixels wider and taller: the preview grows with it.
        const Geometry opened = WindowGeometry(dialog);
        Xdotool("windowsize --sync " + dialog + " " + std::to_string(opened.width + 300) + " " +
                std::to_string(opened.height + 300));
        if (captured)
            grew = CaptureDialog(dialog, grown, FlatBounds(screen).x2 - FlatBounds(screen).x1);
        Key(dialog, "alt+n");
        Key(dialog, "alt+o");
        WaitUntilClosed(dialog, Path("xdotool.log"));
        // 6: reopened with the choice remembered, OK; 7: on the locked layer, OK.
        for (int step = 6; step <= 7; ++step) {
            dialog = WaitForWindow(kDialogTitle, Path("xdotool.log"));
            ASSERT_FALSE(dialog.empty()) << "step " << step;
            Key(dialog, "alt+o");
            WaitUntilClosed(dialog, Path("xdotool.log"));
        }
    }

    static Image Slot(int slot)
    {
        return SheetSlot(Path("sheet.png"), slot, kWidth, kHeight);
    }

    static LastValues Last(int step)
    {
        return ParseLastValues(ReadFile(Path("last" + std::to_string(step) + ".txt")));
    }

    static Image HostProgramRun(const LastValues& values)
    {
        const std::string output = Path("expected.png");
        const ProgramRun run = RunLensflare(
            "--quiet --lens " + std::to_string(values.lens) + " --center " +
            ExactDecimal(values.centreX) + "," + ExactDecimal(values.centreY) + " --brightness " +
            std::to_string(values.brightness) + " " + Path("undo.png") + " " + output);
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        return Load(output);
    }

    static bool IsFlat(const uint8_t* pixel)
    {
        return pixel[0] == kFlat[0] && pixel[1] == kFlat[1] && pixel[2] == kFlat[2];
    }

    static const uint8_t* PixelOf(const Image& image, int x, int y)
    {
        return image.pixels.data() + (size_t(y) * image.width + x) * image.channels;
    }

    static const uint8_t* ScreenPixel(int x, int y)
    {
        return PixelOf(screen, x, y);
    }

    // The bounds of the flat colour on the screen: the preview's corners, which lie outside
    // the ellipse. Empty when it is not there.
    struct Bounds {
        int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1; // x2, y2 past the last
        bool empty() const
        {
            return x2 < 0;
        }
    };
    static Bounds FlatBounds(const Image& image)
    {
        Bounds b;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (IsFlat(PixelOf(image, x, y))) {
                    b.x1 = std::min(b.x1, x);
                    b.y1 = std::min(b.y1, y);
                    b.x2 = std::max(b.x2, x + 1);
                    b.y2 = std::max(b.y2, y + 1);
                }
        return b;
    }

    static std::unique_ptr<ScratchFolder> folder;
    static std::string log;
    static bool opened, captured, grew;
    static Image screen, grown; // the dialog as it opened, and made larger
};

std::unique_ptr<ScratchFolder> GimpDialog::folder;
std::string GimpDialog::log;
bool GimpDialog::opened = false, GimpDialog::captured = false, GimpDialog::grew = false;
Image GimpDialog::screen, GimpDialog::grown;

bool SamePixels(const Image& a, const Image& b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST_F(GimpDialog, OpensAndAClickMovesTheCentre)
{
    ASSERT_TRUE(opened) << log;
    const LastValues first = Last(1);
    EXPECT_EQ(first.lens, 0);
    EXPECT_EQ(first.brightness, 100);
    EXPECT_EQ(first.newLayer, 0);
    // The dialog opened at the module's default centre, 0.4 of the area.
    EXPECT_TRUE(first.centreX != 0.4 || first.centreY != 0.4) << "the click did not move it";
    EXPECT_GT(first.centreX, 0);
    EXPECT_LT(first.centreX, 1);
    EXPECT_GT(first.centreY, 0);
    EXPECT_LT(first.centreY, 1);
}

TEST_F(GimpDialog, ADragMovesTheCentreByTheDistanceDragged)
{
    const LastValues first = Last(1), second = Last(2);
    // 30 by 10 pixels of the preview, which shows the area twice its size.
    EXPECT_NEAR((second.centreX - first.centreX) * kWidth, 30.0 / kPreviewScale, 1e-9);
    EXPECT_NEAR((second.centreY - first.centreY) * kHeight, 10.0 / kPreviewScale, 1e-9);
}

TEST_F(GimpDialog, OkAppliesTheHostProgramsFlare)
{
    EXPECT_TRUE(SamePixels(Slot(2), HostProgramRun(Last(2))));
}

TEST_F(GimpDialog, OneUndoRestoresTheImage)
{
    EXPECT_TRUE(SamePixels(Slot(0), Load(Path("undo.png"))));
    EXPECT_TRUE(SamePixels(Slot(1), HostProgramRun(Last(1))));
}

TEST_F(GimpDialog, ResetReturnsToTheOpeningValues)
{
    const LastValues second = Last(2), third = Last(3);
    EXPECT_DOUBLE_EQ(third.centreX, second.centreX);
    EXPECT_DOUBLE_EQ(third.centreY, second.centreY);
    EXPECT_TRUE(SamePixels(Slot(3), HostProgramRun(second)));
}

TEST_F(GimpDialog, CancelLeavesTheImageAndTheLastValues)
{
    const LastValues third = Last(3), fourth = Last(4);
    EXPECT_EQ(fourth.centreX, third.centreX);
    EXPECT_EQ(fourth.centreY, third.centreY);
    EXPECT_TRUE(SamePixels(Slot(4), Load(Path("undo.png"))));
}

// The 120 × 90 box of the ellipse fills the 400-pixel box (enlarged); every pixel of it outside
// the ellipse is the picture's own, pixels well inside it are lit, and the marker's dark
// outline stands at the centre (the middle of the box, where the script run put it).
TEST_F(GimpDialog, SelectionPreviewShowsUnfilteredPixelsOutsideTheEllipse)
{
    ASSERT_TRUE(captured) << "the preview never showed the picture";
    const Bounds b = FlatBounds(screen);
    const int width = b.x2 - b.x1, height = b.y2 - b.y1;
    EXPECT_NEAR(width, 400, 2);
    EXPECT_NEAR(height, 300, 2);
    int outside = 0, unfiltered = 0, inside = 0, lit = 0;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            const double dx = (x + 0.5 - b.x1) / width * 2 - 1,
                         dy = (y + 0.5 - b.y1) / height * 2 - 1;
            const double radius = std::sqrt(dx * dx + dy * dy);
            if (radius > 1.04) {
                ++outside;
                unfiltered += IsFlat(ScreenPixel(x, y));
            } else if (radius < 0.6) {
                ++inside;
                lit += !IsFlat(ScreenPixel(x, y));
            }
        }
    EXPECT_GT(outside, 10000);
    EXPECT_EQ(unfiltered, outside) << "outside the ellipse";
    EXPECT_GT(lit, inside * 9 / 10) << "inside the ellipse";
    int dark = 0;
    const int cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2;
    for (int y = cy - 9; y <= cy + 9; ++y)
        for (int x = cx - 9; x <= cx + 9; ++x)
            dark += ScreenPixel(x, y)[0] == 0 && ScreenPixel(x, y)[1] == 0;
    EXPECT_GT(dark, 20) << "the centre marker";
}

// A larger dialog gives the preview its room: 300 pixels more each way let the 400 × 300
// preview grow to about 700 pixels wide (the dialog's width limits it), its shape kept.
TEST_F(GimpDialog, PreviewGrowsWithTheDialog)
{
    ASSERT_TRUE(grew) << "the preview did not grow";
    const Bounds b = FlatBounds(grown);
    const int width = b.x2 - b.x1, height = b.y2 - b.y1;
    EXPECT_GT(width, 650);
    EXPECT_NEAR(width * 3, height * 4, 8) << width << " x " << height;
}

// "As a new layer (Screen)" adds the layer and leaves the picture's own; the choice is kept
// with the last values and the dialog reopens with it. A locked layer is offered the new layer
// alone, even after a run onto a layer.
TEST_F(GimpDialog, NewLayerChoiceMakesALayerAndIsRemembered)
{
    const std::pair<const char*, int> steps[] = {{"5", 2}, {"6", 3}, {"7", 2}};
    for (auto [step, expectedLayers] : steps) {
        SCOPED_TRACE(step);
        const std::string text = ReadFile(Path(std::string("layers") + step + ".txt"));
        int layers = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "(%d", &layers), 1) << text;
        EXPECT_EQ(layers, expectedLayers);
        EXPECT_NE(text.find("\"Lens Flare"), std::string::npos) << text;
        EXPECT_EQ(ParseLastValues(text).newLayer, 1) << text;
    }
    EXPECT_TRUE(SamePixels(Slot(5), Load(Path("undo.png")))) << "the locked layer is unchanged";
}

} // namespace
