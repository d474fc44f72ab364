// Deep images inside a headless GIMP: a 16-bit PNG, a 16-bit TIFF and a float TIFF with samples
// above 1.0, loaded by GIMP in their own precision, filtered by the plug-in and exported at
// that precision, every sample checked against the host program's 8-bit run of the same
// picture and its flare on black.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "gimp_session.h"
#include "image_files/deep_fixtures.h"
#include "run_program.h"

namespace {

// Lens 2 (35mm) at 140 %, centred at 0.4, 0.45 of the picture.
const std::string kFlare = "--lens 35mm --center 0.4,0.45 --brightness 140 ";

std::string FilterAndExport(const std::string& input, const std::string& output)
{
    const std::string load =
        "(gimp-file-load 1 " + SchemeString(input) + " " + SchemeString(input) + ")";
    const std::string save = output.find(".png") != std::string::npos
                                 ? "(file-png-save2 1 img d " + SchemeString(output) + " " +
                                       SchemeString(output) + " 0 9 0 0 0 0 0 0 1)"
                                 : "(file-tiff-save 1 img d " + SchemeString(output) + " " +
                                       SchemeString(output) + " 0)";
    return "(catch #f (let* ((img (car " + load +
           ")) (d (car (gimp-image-get-active-drawable img)))) "
           "(plug-in-lensflare 1 img d 2 " +
           SchemeReal(0.4 * kDeepWidth) + " " + SchemeReal(0.45 * kDeepHeight) + " 140) " + save +
           " (gimp-image-delete img)))";
}

class GimpDeep : public testing::Test {
protected:
    void SetUp() override
    {
        std::string installed;
        ASSERT_TRUE(InstallPlugin(folder.Path("profile"), installed)) << installed;
        onBlack = FlareOnBlack(kFlare, folder);
    }
    ScratchFolder folder;
    Image onBlack;
};

TEST_F(GimpDeep, SixteenBitAndFloatImagesKeepTheirPrecision)
{
    struct Case {
        const char* what;
        int32_t channels;
        bool floats;
        const char *input, *output;
    };
    const Case cases[] = {
        {"16-bit PNG", 3, false, "in16.png", "out16.png"},
        {"16-bit TIFF with alpha", 4, false, "in16.tif", "out16.tif"},
        {"float TIFF", 3, true, "inf.tif", "outf.tif"},
    };
    std::string script = "(begin";
    for (const Case& c : cases) {
        const DeepPicture input = MakeDeepPicture(c.channels, c.floats);
        const std::string in = folder.Path(c.input);
        std::string(c.input).find(".png") != std::string::npos ? WritePng16(in, input)
                                                               : WriteDeepTiff(in, input);
        script += " " + FilterAndExport(in, folder.Path(c.output));
    }
    const GimpRun run = RunGimpBatch(folder.Path("profile"), {script + ")"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeepPicture input = MakeDeepPicture(c.channels, c.floats);
        const std::string out = folder.Path(c.output);
        const DeepPicture output = std::string(c.output).find(".png") != std::string::npos
                                       ? ReadPng16(out)
                                       : ReadDeepTiff(out);
        ExpectDeepRules(input, output, EightBitRun(kFlare, input, folder), onBlack, 2);
    }
}

} // namespace
