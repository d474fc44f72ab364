// Each converter has an lcms2 context of its own, so that files are converted on several
// threads at once.
#include "app/image_files/codecs/cmyk_to_rgb.h"

#include <lcms2.h>

CmykToRgb::CmykToRgb(const std::vector<uint8_t>& profile, bool inverted) : inverted_(inverted)
{
    // An early return or a failure below leaves `transform_` null, and Convert then uses the plain
    // formula.
    if (profile.empty())
        return;
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context == nullptr)
        return;
    context_ = context;
    cmsHPROFILE source =
        cmsOpenProfileFromMemTHR(context, profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE target = cmsCreate_sRGBProfileTHR(context);
    // A profile for another colour space is passed over, since the transform reads four ink
    // samples per pixel; the _REV layout takes 255 as no ink.
    if (source != nullptr && target != nullptr && cmsGetColorSpace(source) == cmsSigCmykData)
        transform_ =
            cmsCreateTransformTHR(context, source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, target,
                                  TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    // The finished transform no longer needs the profiles, so both are closed whether or not it
    // was made.
    if (source != nullptr)
        cmsCloseProfile(source);
    if (target != nullptr)
        cmsCloseProfile(target);
}

CmykToRgb::~CmykToRgb()
{
    // The transform was allocated in the context, so it goes first.
    if (transform_ != nullptr)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
    if (context_ != nullptr)
        cmsDeleteContext(static_cast<cmsContext>(context_));
}

void CmykToRgb::Convert(const uint8_t* cmyk, uint8_t* rgb, uint32_t pixels) const
{
    if (transform_ != nullptr) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, rgb, pixels);
        return;
    }
    // Without inversion, C = 51 and K = 127 leave 204 and 128: (204 * 128 + 127) / 255 gives R =
    // 102. The 127 rounds to nearest.
    for (uint32_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        // Light left after each ink: 255 where there is none.
        const auto left = [&](int c) { return uint32_t(inverted_ ? cmyk[c] : 255 - cmyk[c]); };
        const uint32_t black = left(3);
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t((left(c) * black + 127) / 255);
    }
}

std::vector<uint8_t> CmykToRgb::SrgbProfile()
{
    std::vector<uint8_t> bytes;
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE profile = context ? cmsCreate_sRGBProfileTHR(context) : nullptr;
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only yields the size to allocate; the second fills it, and a
    // failure there returns empty rather than partial bytes.
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile != nullptr)
        cmsCloseProfile(profile);
    if (context != nullptr)
        cmsDeleteContext(context);
    return bytes;
}
