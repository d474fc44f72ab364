// CMYK JPEG files, as print workflows write them, taken with --convert: through their own
// profile when they carry one, by the plain formula otherwise.
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <memory>

#include "fixtures.h"
#include "run_program.h"

namespace {

// A CMYK JPEG of one colour, its samples stored inverted (255: no ink) under an Adobe
// marker, as Photoshop writes them.
void WriteCmykJpeg(const std::string& path, const uint8_t ink[4],
                   const std::vector<uint8_t>& profile)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = 32;
    cinfo.image_height = 32;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.write_Adobe_marker = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    if (!profile.empty())
        jpeg_write_icc_profile(&cinfo, profile.data(), unsigned(profile.size()));
    std::vector<JSAMPLE> row(32 * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = JSAMPLE(255 - ink[i % 4]);
    for (int y = 0; y < 32; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// A CMYK printer profile that turns every ink into a mid grey (L* 50), so that its use shows.
std::vector<uint8_t> GreyPrinterProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    // 2 grid points on each of 4 inks, 3 Lab outputs each, in lcms2's 16-bit Lab encoding.
    std::vector<cmsUInt16Number> table(16 * 3);
    for (size_t i = 0; i < table.size(); i += 3) {
        table[i] = 0x8000;     // L* 50
        table[i + 1] = 0x8080; // a* 0
        table[i + 2] = 0x8080; // b* 0
    }
    // The table between identity curves, as the v4 lutAtoBType stores it.
    cmsPipeline* toLab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(toLab, cmsAT_END,
                           cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table.data()));
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, toLab);
    cmsPipelineFree(toLab);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

TEST(CmykJpeg, ConvertedThroughItsProfileOrPlainly)
{
    const uint8_t red[4] = {0, 255, 255, 0}; // no cyan, full magenta and yellow, no black
    struct Case {
        const char* name;
        bool profile;
        int expected; // red, green and blue of the far corner; 119 is sRGB's L* 50
        int green;
    };
    const Case cases[] = {{"plain", false, 255, 0}, {"profiled", true, 119, 119}};
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string input = folder.Path("print.jpg"), output = folder.Path("out.png");
        WriteCmykJpeg(input, red, c.profile ? GreyPrinterProfile() : std::vector<uint8_t>{});
        // The flare is kept to a corner, so that the opposite one shows the conversion.
        const ProgramRun run = RunLensflare("--convert --area 0,0,4,4 " + input + " " + output);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.errorOutput;
        const Image result = Load(output);
        const uint8_t* far = result.Row(28) + 28 * 3;
        EXPECT_NEAR(far[0], c.expected, 4) << c.name;
        EXPECT_NEAR(far[1], c.green, 4) << c.name;
        EXPECT_NEAR(far[2], c.green, 4) << c.name;
        const std::vector<uint8_t> profile = ReadPngAsStored(output).iccProfile;
        // Through the profile the pixels are sRGB, and say so; plainly they have no profile.
        EXPECT_EQ(profile.empty(), !c.profile) << c.name;
        if (!profile.empty()) {
            EXPECT_EQ(std::string(profile.begin() + 16, profile.begin() + 20), "RGB ") << c.name;
        }
    }
}

TEST(CmykJpeg, RefusedWithoutConvert)
{
    ScratchFolder folder;
    const uint8_t ink[4] = {10, 20, 30, 40};
    WriteCmykJpeg(folder.Path("print.jpg"), ink, {});
    const ProgramRun run = RunLensflare(folder.Path("print.jpg") + " " + folder.Path("out.png"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errorOutput.find("CMYK images are not supported (the filter works on 8-bit, "
                                   "16-bit and floating-point RGB; --convert converts them to "
                                   "8-bit RGB)"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_FALSE(FileExists(folder.Path("out.png")));
}
