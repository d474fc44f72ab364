// A context of its own per call, so that files are converted on several threads at once.
#include "app/image_files/codecs/lab_to_rgb.h"

#include <lcms2.h>
#include <vector>

bool LabToSrgb(uint8_t* pixels, size_t count, int channels)
{
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE lab = context ? cmsCreateLab4ProfileTHR(context, nullptr) : nullptr; // D50
    cmsHPROFILE srgb = context ? cmsCreate_sRGBProfileTHR(context) : nullptr;
    cmsHTRANSFORM transform = lab && srgb ? cmsCreateTransformTHR(context, lab, TYPE_Lab_8, srgb,
                                                                  TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
                                          : nullptr;
    if (transform != nullptr) {
        constexpr size_t kRun = 4096; // pixels converted at once
        std::vector<uint8_t> in(kRun * 3), out(kRun * 3);
        for (size_t first = 0; first < count; first += kRun) {
            const size_t run = count - first < kRun ? count - first : kRun;
            uint8_t* pixel = pixels + first * size_t(channels);
            // lcms2's 8-bit Lab holds a* and b* offset by 128, TIFF's as signed bytes.
            for (size_t i = 0; i < run; ++i) {
                in[3 * i] = pixel[i * channels];
                in[3 * i + 1] = uint8_t(pixel[i * channels + 1] ^ 0x80);
                in[3 * i + 2] = uint8_t(pixel[i * channels + 2] ^ 0x80);
            }
            cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(run));
            for (size_t i = 0; i < run; ++i)
                for (int c = 0; c < 3; ++c)
                    pixel[i * channels + c] = out[3 * i + c];
        }
        cmsDeleteTransform(transform);
    }
    if (lab != nullptr)
        cmsCloseProfile(lab);
    if (srgb != nullptr)
        cmsCloseProfile(srgb);
    if (context != nullptr)
        cmsDeleteContext(context);
    return transform != nullptr;
}
