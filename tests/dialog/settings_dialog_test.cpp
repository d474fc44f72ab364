// The settings dialog worked the way a user works it, through the module's interactive
// order of selectors: opening, placing the centre, the brightness field and slider, the
// lens buttons, Alt and Reset, OK and Cancel, and a preview that cannot be set up.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "app/image_files/image_io.h"
#include "dialog_rig.h"
#include "support/plugin_testing.h"
#include "support/win/plugin_win.h"

namespace {

constexpr char kRangeLine[] = "An integer between 10 and 300 is required.\n";
constexpr char kLastGood[] = "Last good value inserted.";
constexpr char kClosest[] = "Closest value inserted.";

std::string Warning(const char* secondLine)
{
    // The result is compared as a whole with what AnswerWarning returns, so the line break after
    // the first sentence and the closing bar are part of the expectation.
    return std::string(kRangeLine) + secondLine + "|";
}

// Rendering changes the rig's preview buffer in place, so comparing it with freshly computed
// source pixels tells whether a flare has been drawn. The buffer is read as 3 bytes per pixel
// without row padding, so this fits only a rig with three planes.
bool PreviewDiffersFromSource(DialogRig& rig)
{
    const HostFilterBlock& block = rig.Block();
    const int32_t width = block.inRect.right - block.inRect.left;
    const int32_t height = block.inRect.bottom - block.inRect.top;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t rgb[3];
            DialogRig::SourcePixel(x, y, rgb);
            if (std::memcmp(rgb, &rig.Preview()[(size_t(y) * width + x) * 3], 3) != 0)
                return true;
        }
    return false;
}

TEST(SettingsDialog, OpensWithTheStoredParameters)
{
    DialogRig rig(640, 480);
    // The two centre fractions differ so that swapped axes would be noticed. Lens type 2 belongs
    // to button 112, as types 0 and 3 belong to 110 and 113.
    rig.Parameters() = FlareParameters{0.25f, 0.5f, 150, 2};
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(100), "150");
        EXPECT_EQ(d.SliderPosition(), 150);
        EXPECT_FALSE(d.Checked(110));
        EXPECT_TRUE(d.Checked(112));
        EXPECT_FALSE(d.Checked(113));
        EXPECT_EQ(d.Text(2), "Cancel");
        FlareGlobals* g = d.Globals();
        // The host delivered what the module's proxy rectangle asked for, and the preview
        // worked out the same size for itself.
        EXPECT_EQ(g->previewWidth, rig.Block().inRect.right - rig.Block().inRect.left);
        EXPECT_EQ(g->previewHeight, rig.Block().inRect.bottom - rig.Block().inRect.top);
        // The fraction becomes a pixel by truncation: with a preview 160 pixels wide, 160 * 0.25
        // gives column 40.
        EXPECT_EQ(g->previewCentre[0], int16_t(g->previewWidth * 0.25f));
        EXPECT_EQ(g->previewCentre[1], int16_t(g->previewHeight * 0.5f));
        // The profile has 30 entries for each preview column, so a width of 160 needs 4800.
        EXPECT_EQ(g->profileLength, g->previewWidth * 30);
        EXPECT_TRUE(PreviewDiffersFromSource(rig)) << "the preview shows the flare";
        EXPECT_TRUE(d.WaitPainted()) << "the preview was painted";

        int32_t width = 0, height = 0;
        const std::vector<uint8_t> shot = d.Capture(width, height);
        // The screenshot is written only when the environment variable names a file. An ordinary
        // run still exercises the capture but leaves nothing on disk.
        if (const char* path = std::getenv("LENSFLARE_DIALOG_SCREENSHOT")) {
            Image image;
            image.width = width;
            image.height = height;
            image.pixels = shot;
            std::string error;
            EXPECT_TRUE(WriteImage(path, image, error)) << error;
        }
        d.PressEnter();
    });
    EXPECT_EQ(result, 0);
}

TEST(SettingsDialog, PaintsThePreviewImageAtItsCornerInTheControl)
{
    DialogRig rig(640, 480);
    rig.RunDialog([&](DialogDriver& d) {
        // The display calls are recorded on the module's thread, so the first one may be read only
        // after this wait. A failed ASSERT leaves just the scenario lambda; the test itself goes
        // on after RunDialog.
        ASSERT_TRUE(d.WaitPainted());
        const DisplayCall& call = rig.DisplayCalls().front();
        const HostRect& in = rig.Block().inRect;
        EXPECT_EQ(call.map.version, 1);
        EXPECT_EQ(call.map.bounds.top, in.top);
        EXPECT_EQ(call.map.bounds.left, in.left);
        EXPECT_EQ(call.map.bounds.bottom, in.bottom);
        EXPECT_EQ(call.map.bounds.right, in.right);
        EXPECT_EQ(call.map.baseAddress, rig.Block().inData);
        EXPECT_EQ(call.source.top, in.top);
        EXPECT_EQ(call.source.right, in.right);
        // The preview rectangle is stored top first and then left, so index 0 is the vertical
        // position and index 1 the horizontal one.
        EXPECT_EQ(call.destTop, d.Globals()->previewRect[0]);
        EXPECT_EQ(call.destLeft, d.Globals()->previewRect[1]);
        EXPECT_TRUE(call.masks.empty());
        // Centred in the control's client area.
        RECT client;
        GetClientRect(d.Item(102), &client);
        // Centring uses integer division, so an odd remainder puts the extra pixel on the right or
        // at the bottom: a client width of 177 around a preview of 160 gives left 8 and leaves 9.
        EXPECT_EQ(d.Globals()->previewRect[1], (client.right - d.Globals()->previewWidth) / 2);
        EXPECT_EQ(d.Globals()->previewRect[0], (client.bottom - d.Globals()->previewHeight) / 2);
    });
}

// What the screen shows: the host's preview pixels, with the centre cross inverted over them
// (the centre pixel itself is inverted twice).
TEST(SettingsDialog, ShowsThePreviewWithAnInvertedCentreCross)
{
    DialogRig rig(640, 480);
    // A centre in the middle leaves room on all sides, so the bars are not clipped and the probes
    // below stay inside the image.
    rig.Parameters().centreX = 0.5f;
    rig.Parameters().centreY = 0.5f;
    rig.RunDialog([&](DialogDriver& d) {
        ASSERT_TRUE(d.WaitPainted());
        // Painting must be finished before the screen is captured; a paint still waiting in the
        // queue could leave an older picture there.
        d.Drain();
        FlareGlobals* g = d.Globals();
        // A POINT takes x before y while the preview rectangle holds top before left, hence the
        // swapped indices. The corner is then moved into dialog coordinates, because the capture
        // covers the dialog's whole client area.
        POINT corner = {g->previewRect[1], g->previewRect[0]};
        MapWindowPoints(d.Item(102), d.Dialog(), &corner, 1);
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> shot = d.Capture(width, height);
        const int32_t previewWidth = g->previewWidth;
        auto screen = [&](int32_t x, int32_t y) {
            return &shot[(size_t(corner.y + y) * width + corner.x + x) * 3];
        };
        auto buffer = [&](int32_t x, int32_t y) {
            return &rig.Preview()[(size_t(y) * previewWidth + x) * 3];
        };
        const int32_t cx = g->previewCentre[0], cy = g->previewCentre[1];
        struct Probe {
            int32_t dx, dy;
            bool inverted;
        };
        // Each bar runs from 7 pixels before the centre to 8 after it, so offset 8 is inverted and
        // offset 9 is not, and -7 is inverted while -8 is not. The centre lies on both bars and so
        // shows its original colour, and (-20, 20) lies on neither.
        const Probe probes[] = {{0, 0, false}, {-7, 0, true}, {8, 0, true},   {9, 0, false},
                                {0, -7, true}, {0, 8, true},  {0, -8, false}, {-20, 20, false}};
        for (const Probe& p : probes) {
            const uint8_t* seen = screen(cx + p.dx, cy + p.dy);
            const uint8_t* held = buffer(cx + p.dx, cy + p.dy);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(seen[c], p.inverted ? 255 - held[c] : held[c])
                    << "at " << p.dx << ", " << p.dy << " channel " << c;
        }
        EXPECT_EQ(GetModuleHandleA("CTL3D32.DLL"), nullptr) << "not loaded from version 4 on";
    });
}

TEST(SettingsDialog, AnAlphaPlaneReachesTheDisplayAsAMask)
{
    DialogRig rig(320, 240, 4);
    rig.RunDialog([&](DialogDriver& d) {
        ASSERT_TRUE(d.WaitPainted());
        const DisplayCall& call = rig.DisplayCalls().front();
        ASSERT_EQ(call.masks.size(), 1u);
        // With four interleaved planes the alpha is the fourth byte of each pixel, so the mask
        // starts 3 bytes into the buffer and steps by 4.
        EXPECT_EQ(call.masks[0].data, rig.Block().inData + 3);
        EXPECT_EQ(call.masks[0].columnBytes, 4);
        EXPECT_EQ(call.masks[0].kind, 0);
    });
}

TEST(SettingsDialog, LensTypeOneChecksNoButtonAndStillPreviewsTheMoviePrime)
{
    DialogRig rig(400, 300);
    // No button stands for type 1. The dialog must open without choosing another type, and OK must
    // store 1 again and not a value derived from the unchecked buttons.
    rig.Parameters().lensType = 1;
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        EXPECT_FALSE(d.Checked(110));
        EXPECT_FALSE(d.Checked(112));
        EXPECT_FALSE(d.Checked(113));
        EXPECT_EQ(d.Globals()->spec.lensType, 1);
        EXPECT_TRUE(PreviewDiffersFromSource(rig));
        d.PressEnter();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rig.Parameters().lensType, 1);
}

TEST(SettingsDialog, AClickInThePreviewImageMovesTheCentre)
{
    DialogRig rig(640, 480);
    // The preview's size is known only while the dialog is being worked, so the scenario leaves it
    // here for the checks of the stored centre after the dialog has closed.
    int32_t width = 0, height = 0;
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        FlareGlobals* g = d.Globals();
        width = g->previewWidth;
        height = g->previewHeight;
        d.ArmRenderProbe();
        // Columns run from 0 to width - 1, so this is the last position that still counts as
        // inside; the click at width further down is the first one outside.
        d.ClickPreview(width - 1, 5); // the last column
        EXPECT_TRUE(d.Rendered());
        EXPECT_EQ(g->previewCentre[0], width - 1);
        EXPECT_EQ(g->previewCentre[1], 5);

        // The probe is armed once for all three clicks outside the image, so a rendering caused by
        // any of them fails the single check after them.
        d.ArmRenderProbe();
        d.ClickPreview(width, 6); // one pixel further right
        d.ClickPreview(3, -1);    // the margin above the image
        d.ClickPreview(-1, 3);    // and left of it
        EXPECT_FALSE(d.Rendered());
        EXPECT_EQ(g->previewCentre[0], width - 1);
        EXPECT_EQ(g->previewCentre[1], 5);
        d.PressEnter();
    });
    EXPECT_EQ(result, 0);
    // The stored fraction is the pixel divided by the preview size, computed in double and then
    // narrowed to float: pixel 159 of 160 gives 0.99375. The expectation follows the same steps
    // because the comparison is exact.
    EXPECT_EQ(rig.Parameters().centreX, float(double(width - 1) / width));
    EXPECT_EQ(rig.Parameters().centreY, float(5.0 / height));
}

TEST(SettingsDialog, ATypedValueInRangeRendersAtOnce)
{
    DialogRig rig(320, 240);
    rig.RunDialog([&](DialogDriver& d) {
        d.ArmRenderProbe();
        d.Replace("5"); // below the range: left alone while typing
        EXPECT_FALSE(d.Rendered());
        EXPECT_EQ(d.Text(100), "5");
        // An incomplete number must not disturb the accepted value, which is still the 100 the
        // dialog opened with. Typing 0 next turns the field into 50, which is in range and is
        // adopted at once.
        EXPECT_EQ(d.Globals()->dialog.values.brightness, 100);
        d.Type("0");
        EXPECT_TRUE(d.Rendered());
        EXPECT_EQ(d.Globals()->dialog.values.brightness, 50);
        // The field holds a percentage and the renderer gets a factor, so 50 becomes about 0.5.
        // The same float multiplication is repeated here to match its rounding exactly.
        EXPECT_EQ(d.Globals()->spec.brightness, 50 * 0.01f);
        EXPECT_EQ(d.SliderPosition(), 50);
        EXPECT_FALSE(d.WarningShown());
    });
}

struct TypedCase {
    const char* text;
    int16_t accepted; // brightness afterwards; 0 = not a number
};

// Leading white space and a sign are what strtol accepts; anything after the digits is not.
const TypedCase kTyped[] = {{"+150", 150}, {" 150", 150}, {"150x", 0}, {"120 ", 0}, {"-", 0}};

TEST(SettingsDialog, AnEditAcceptsWhatStrtolReadsWhole)
{
    DialogRig rig(320, 240);
    rig.RunDialog([&](DialogDriver& d) {
        for (const TypedCase& c : kTyped) {
            SCOPED_TRACE(c.text);
            // Each case starts again from an accepted 100, so a rejected text can be recognised by
            // that value staying. It is pasted before the probe is armed, so that its own
            // rendering does not count.
            d.Paste("100");
            d.ArmRenderProbe();
            d.Paste(c.text);
            EXPECT_EQ(d.Rendered(), c.accepted != 0);
            EXPECT_EQ(d.Globals()->dialog.values.brightness, c.accepted != 0 ? c.accepted : 100);
        }
    });
}

struct FocusLossCase {
    const char* text;
    const char* fieldAfter;
    const char* secondLine;
    // Putting back the last accepted value changes nothing in the picture and renders nothing,
    // whereas clamping yields a new value that has to be drawn.
    bool renders;
};

// The last accepted value is 100 until "5" is clamped to 10; "1000" then clamps to 300.
const FocusLossCase kFocusLosses[] = {
    {"abc", "100", kLastGood, false}, {"", "100", kLastGood, false},
    {"-", "100", kLastGood, false},   {"120 ", "100", kLastGood, false},
    {"5", "10", kClosest, true},      {"1000", "300", kClosest, true},
};

// All cases run in one dialog and build on each other: the first four expect the accepted value to
// be still 100, so a case that changes it must come after them.
TEST(SettingsDialog, LeavingTheFieldCorrectsItAndWarns)
{
    DialogRig rig(320, 240);
    rig.RunDialog([&](DialogDriver& d) {
        for (const FocusLossCase& c : kFocusLosses) {
            SCOPED_TRACE(std::string("\"") + c.text + "\"");
            // The previous case ended with the focus outside the field. Without bringing it back,
            // LeaveField would cause no loss of focus and no warning would appear.
            d.FocusField();
            d.Paste(c.text);
            // Armed after the paste, so that only a rendering caused by the correction is counted.
            d.ArmRenderProbe();
            d.LeaveField();
            // This waits for the box as well as closing it, so the field, the probe and the slider
            // are read after the correction has been dealt with.
            EXPECT_EQ(d.AnswerWarning(), Warning(c.secondLine));
            EXPECT_EQ(d.Text(100), c.fieldAfter);
            EXPECT_EQ(d.Rendered(), c.renders);
            EXPECT_EQ(d.SliderPosition(), std::atoi(c.fieldAfter));
        }
        EXPECT_EQ(d.Globals()->dialog.values.brightness, 300);
    });
}

TEST(SettingsDialog, OkWithAValueAboveTheRangeCorrectsRendersWarnsAndStaysOpen)
{
    DialogRig rig(320, 240);
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        d.Replace("400");
        d.ArmRenderProbe();
        d.PressEnter();
        EXPECT_EQ(d.AnswerWarning(), Warning(kClosest));
        EXPECT_TRUE(d.Rendered());
        EXPECT_EQ(d.Text(100), "300");
        // The first Enter only corrects 400 to 300 and must not close the dialog, so that the user
        // sees the changed value. The second Enter finds a valid field and ends the dialog with
        // result 0.
        EXPECT_TRUE(IsWindow(d.Dialog()));
        d.PressEnter();
        EXPECT_TRUE(d.WaitClosed());
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rig.Parameters().brightness, 300);
}

TEST(SettingsDialog, CancelWithAnInvalidFieldShowsNoBox)
{
    DialogRig rig(320, 240);
    // The copy is taken before the dialog runs. The first call of Parameters also creates the
    // parameters, so they exist by the time the dialog opens.
    const FlareParameters before = rig.Parameters();
    bool boxSeen = false;
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        d.Replace("abc");
        d.ClickButton(2);
        // Polls until either the dialog is gone or a box has appeared. Waiting for the close alone
        // would not do, since WaitClosed answers boxes on the way and would hide the one this test
        // looks for.
        while (IsWindow(d.Dialog()) && !boxSeen)
            boxSeen = d.WarningShown();
    });
    EXPECT_FALSE(boxSeen);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::memcmp(&rig.Parameters(), &before, sizeof before), 0);
}

// Closing takes the focus from the field as well; the value is thrown away, so no warning
// about it may follow the closed dialog.
TEST(SettingsDialog, EscapeOrTheCloseCommandWithAnInvalidFieldShowsNoBox)
{
    DialogRig rig(320, 240);
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close command");
        bool boxSeen = false;
        const int16_t result = rig.RunDialog([&](DialogDriver& d) {
            d.Paste("abc");
            // Escape is posted to the field that has the focus, so that it takes the usual way
            // through the dialog's message loop and arrives as a cancel.
            if (escape)
                PostMessageA(d.Item(100), WM_KEYDOWN, VK_ESCAPE, 1);
            else
                d.SystemClose();
            while (IsWindow(d.Dialog()) && !boxSeen)
                boxSeen = d.WarningShown();
            // A box could also appear just after the dialog window has been destroyed, when the
            // loop has already ended, so one more look is needed.
            boxSeen = boxSeen || d.WarningShown();
        });
        EXPECT_FALSE(boxSeen);
        EXPECT_EQ(result, 1);
    }
}

TEST(SettingsDialog, SliderTrackingAdoptsTheBrightnessAndSettlingRenders)
{
    DialogRig rig(320, 240);
    rig.RunDialog([&](DialogDriver& d) {
        FlareGlobals* g = d.Globals();
        d.ArmRenderProbe();
        d.SliderNotice(250, kSliderTracking);
        EXPECT_EQ(d.Text(100), "250");
        EXPECT_EQ(g->dialog.values.brightness, 250);
        // While the thumb moves, the field and the dialog's value follow it, but the factor used
        // for rendering stays at 1.0, from the opening value of 100. It becomes 2.5 only with the
        // settled notice, which also renders.
        EXPECT_EQ(g->spec.brightness, 1.0f);
        EXPECT_FALSE(d.Rendered());
        d.SliderNotice(250, kSliderSettled);
        EXPECT_TRUE(d.Rendered());
        EXPECT_EQ(g->spec.brightness, 250 * 0.01f);

        d.ArmRenderProbe();
        d.SliderNotice(120, 1); // any other code only shows the position
        EXPECT_EQ(d.Text(100), "120");
        // The field now shows 120 although the accepted brightness is still 250: showing a
        // position and adopting it are separate steps.
        EXPECT_EQ(g->dialog.values.brightness, 250);
        EXPECT_FALSE(d.Rendered());
    });
}

TEST(SettingsDialog, DraggingTheSliderFollowsInTheFieldAndRendersOnRelease)
{
    DialogRig rig(320, 240);
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        HWND slider = d.Item(101);
        RECT client;
        GetClientRect(slider, &client);
        const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
        const LPARAM end = MAKELPARAM(client.right - 1, client.bottom / 2);
        // Wine also reports where the real pointer is while the slider holds the capture.
        POINT pointer = {client.right - 1, client.bottom / 2};
        ClientToScreen(slider, &pointer);
        SetCursorPos(pointer.x, pointer.y);
        d.ArmRenderProbe();
        // The messages are posted so that the slider receives them in order from its own thread's
        // queue, including during any tracking it does between press and release.
        PostMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        PostMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, end);
        d.Drain();
        EXPECT_EQ(d.Text(100), std::to_string(d.SliderPosition()));
        // Which value the last pixel gives depends on the width of the thumb and the track, so the
        // test asks only for a position near the upper limit of 300.
        EXPECT_GT(d.SliderPosition(), 280);
        EXPECT_FALSE(d.Rendered()) << "nothing renders while the thumb moves";
        // Up to here the drag was only followed. The release is what must produce the rendering,
        // with the brightness equal to the slider's final position.
        PostMessageA(slider, WM_LBUTTONUP, 0, end);
        d.Drain();
        EXPECT_TRUE(d.Rendered());
        EXPECT_EQ(d.Globals()->dialog.values.brightness, d.SliderPosition());
        d.PressEnter();
    });
    EXPECT_EQ(result, 0);
    EXPECT_GT(rig.Parameters().brightness, 280);
}

TEST(SettingsDialog, AltTurnsCancelIntoResetWhichRestoresTheOpenedValues)
{
    DialogRig rig(640, 480);
    const FlareParameters before = rig.Parameters();
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        FlareGlobals* g = d.Globals();
        d.ClickPreview(10, 12);
        d.Replace("250");
        d.Command(113);
        // Checks that the changes really took effect; otherwise a reset that did nothing could
        // pass the expectations below.
        ASSERT_EQ(g->dialog.values.brightness, 250);
        ASSERT_TRUE(d.Checked(113));

        d.HoldAlt(true);
        d.PokeControl(1);
        EXPECT_EQ(d.Text(2), "Reset");
        d.ArmRenderProbe();
        // The same button that cancels now carries the Reset action. The dialog has to stay open,
        // and the values it opened with must return in the field, slider, lens buttons, centre and
        // preview alike.
        d.ClickButton(2);
        d.Drain();
        EXPECT_TRUE(IsWindow(d.Dialog()));
        EXPECT_TRUE(d.Rendered());
        EXPECT_EQ(d.Text(100), "100");
        EXPECT_EQ(d.SliderPosition(), 100);
        EXPECT_TRUE(d.Checked(110));
        EXPECT_FALSE(d.Checked(113));
        // The expected pixel comes from the stored fraction by the same truncation as on opening,
        // so the marker must return to its starting position and not to a rounded neighbour.
        EXPECT_EQ(g->previewCentre[0], int16_t(int32_t(g->previewWidth * before.centreX)));
        EXPECT_EQ(g->previewCentre[1], int16_t(int32_t(g->previewHeight * before.centreY)));
        EXPECT_EQ(g->spec.lensType, 0);
        EXPECT_EQ(g->spec.brightness, 1.0f);

        d.HoldAlt(false);
        d.PokeControl(1);
        EXPECT_EQ(d.Text(2), "Cancel");
        d.PressEnter();
    });
    EXPECT_EQ(result, 0);
    // OK after the reset must store the opened values bit for bit. That includes the centre
    // fractions, which must not come back altered by their trip through whole preview pixels.
    EXPECT_EQ(std::memcmp(&rig.Parameters(), &before, sizeof before), 0);
}

TEST(SettingsDialog, TheCloseCommandCancelsEvenWhileAltIsHeld)
{
    DialogRig rig(320, 240);
    const FlareParameters before = rig.Parameters();
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        d.ClickPreview(3, 3);
        d.HoldAlt(true);
        d.PokeControl(1);
        EXPECT_EQ(d.Text(2), "Reset");
        // With Alt down button 2 would reset and keep the dialog open, but the window's close
        // command must still cancel.
        d.SystemClose();
        // Alt is released only after the dialog has gone. Releasing it earlier could let the close
        // be handled as an ordinary cancel, and the case would not be tested.
        EXPECT_TRUE(d.WaitClosed());
        d.HoldAlt(false);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::memcmp(&rig.Parameters(), &before, sizeof before), 0);
}

TEST(SettingsDialog, CancelLeavesTheParametersAndReleasesThePreviewBuffers)
{
    DialogRig rig(320, 240);
    rig.Parameters() = FlareParameters{0.7f, 0.2f, 80, 3};
    const FlareParameters before = rig.Parameters();
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        // Shows that the buffers exist while the dialog is open; without this, the null checks
        // after closing would also pass if they had never been allocated.
        EXPECT_NE(d.Globals()->previewSource, nullptr);
        EXPECT_NE(d.Globals()->red, nullptr);
        d.ClickPreview(20, 20);
        d.Replace("222");
        d.Command(112);
        d.ClickButton(2);
        EXPECT_TRUE(d.WaitClosed());
    });
    EXPECT_EQ(result, 1);
    // The click, the new brightness and the new lens live only in the dialog's working state, so
    // none of the stored parameters may have changed after Cancel.
    EXPECT_EQ(std::memcmp(&rig.Parameters(), &before, sizeof before), 0);
    EXPECT_EQ(rig.Globals()->previewSource, nullptr);
    EXPECT_EQ(rig.Globals()->red, nullptr);
    EXPECT_EQ(rig.Globals()->blue, nullptr);
}

TEST(SettingsDialog, OkStoresCentreBrightnessAndLensAndTheImageGetsTheFlareThere)
{
    DialogRig rig(600, 400);
    int32_t width = 0, height = 0;
    const int16_t result = rig.RunDialog([&](DialogDriver& d) {
        width = d.Globals()->previewWidth;
        height = d.Globals()->previewHeight;
        d.ClickPreview(width / 4, height / 2);
        d.Replace("200");
        d.Command(112);
        d.PressEnter();
    });
    ASSERT_EQ(result, 0);
    const FlareParameters& stored = rig.Parameters();
    // The division by 4 is a whole-number one, so the stored centre need not be exactly a quarter:
    // a preview 150 wide gives pixel 37 and the fraction 37 / 150, about 0.247.
    EXPECT_EQ(stored.centreX, float(double(width / 4) / width));
    EXPECT_EQ(stored.centreY, float(double(height / 2) / height));
    EXPECT_EQ(stored.brightness, 200);
    EXPECT_EQ(stored.lensType, 2);

    ASSERT_EQ(rig.RenderFullImage(), 0);
    // The stored fractions are applied to the full size, so the flare is looked for at the
    // matching place in the large image: a vertical fraction of 0.5 gives row 200 of 400.
    const int32_t x = int32_t(600 * stored.centreX), y = int32_t(400 * stored.centreY);
    const uint8_t* centre = &rig.Image()[(size_t(y) * 600 + x) * 3];
    const uint8_t* corner = &rig.Image()[(size_t(399) * 600 + 599) * 3];
    // The three channels must average more than 240 of 255, so the pixel has to be nearly white.
    // The bottom right pixel, far from the centre, has to be darker in total.
    EXPECT_GT(centre[0] + centre[1] + centre[2], 3 * 240) << "the hot spot is at the centre";
    EXPECT_LT(corner[0] + corner[1] + corner[2], centre[0] + centre[1] + centre[2]);
}

TEST(SettingsDialog, AOnePixelWideImageHasAOnePixelWidePreview)
{
    DialogRig rig(1, 400);
    rig.RunDialog([&](DialogDriver& d) {
        EXPECT_EQ(d.Globals()->previewWidth, 1);
        // The smallest possible width still needs a usable profile: 1 * 30 = 30 entries. Column 0
        // is then the only one that can be clicked.
        EXPECT_EQ(d.Globals()->profileLength, 30);
        d.ClickPreview(0, 10);
        EXPECT_EQ(d.Globals()->previewCentre[0], 0);
        EXPECT_EQ(d.Globals()->previewCentre[1], 10);
    });
}

TEST(SettingsDialog, OpensAgainWhileTheModuleStaysLoaded)
{
    DialogRig rig(320, 240);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Shows that the scenario ran in both rounds; without it, expectations inside a scenario
        // that was never called would go unnoticed.
        bool opened = false;
        const int16_t result = rig.RunDialog([&](DialogDriver& d) {
            opened = true;
            // Closing releases the preview buffers, so the second round has to allocate them again
            // and must not rely on anything left from the first.
            EXPECT_NE(d.Globals()->previewSource, nullptr);
            d.ClickButton(2);
        });
        EXPECT_TRUE(opened);
        EXPECT_EQ(result, 1);
    }
}

// The dialog allocates the source copy (1) and then the profile block (2); either failing
// leaves a dialog without preview that still works and holds no buffer.
class PreviewOutOfMemory : public testing::TestWithParam<int32_t> {};

TEST_P(PreviewOutOfMemory, LeavesAUsableDialogAndNoBuffer)
{
    DialogRig rig(320, 240);
    rig.Parameters() = FlareParameters{0.3f, 0.6f, 120, 0};
    const FlareParameters before = rig.Parameters();
    const int16_t result = rig.RunDialog(
        [&](DialogDriver& d) {
            FlareGlobals* g = d.Globals();
            EXPECT_EQ(g->previewSource, nullptr);
            EXPECT_EQ(g->red, nullptr);
            // The failure is recorded in the globals while the dialog is open, yet it must not
            // decide the outcome: OK still ends the run with result 0.
            EXPECT_EQ(g->result, kResultOutOfMemory);
            EXPECT_EQ(d.Text(100), "120");
            // The field and the lens buttons are changed and then set again, so both are used
            // without a preview to draw into. The last values, 100 and lens type 0, are the ones
            // OK has to store.
            d.Replace("150");
            d.Command(113);
            d.Replace("100");
            d.Command(110);
            d.PressEnter();
        },
        GetParam());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rig.Globals()->previewSource, nullptr);
    EXPECT_EQ(rig.Globals()->red, nullptr);
    // OK without a click keeps the stored centre, though no preview was set up from it.
    EXPECT_EQ(rig.Parameters().centreX, before.centreX);
    EXPECT_EQ(rig.Parameters().centreY, before.centreY);
    EXPECT_EQ(rig.Parameters().brightness, 100);
    EXPECT_EQ(rig.Parameters().lensType, 0);
}

// The values are the numbers of the allocation to fail. With 2 the source copy has already
// succeeded, so that case also checks that it is released again when the profile block cannot be
// had.
INSTANTIATE_TEST_SUITE_P(SettingsDialog, PreviewOutOfMemory, testing::Values(1, 2));

} // namespace
