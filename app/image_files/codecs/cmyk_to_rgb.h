// CMYK pixels as RGB: through the file's own colour profile with lcms2, or by the plain
// formula (R = 255 - C ink, less the black) when it has none or lcms2 cannot read it.
#pragma once

#include <cstdint>
#include <vector>

class CmykToRgb {
public:
    // `inverted`: the samples count 255 for no ink, as Adobe writes CMYK JPEG files.
    CmykToRgb(const std::vector<uint8_t>& profile, bool inverted);
    ~CmykToRgb();
    CmykToRgb(const CmykToRgb&) = delete;
    CmykToRgb& operator=(const CmykToRgb&) = delete;

    // True when the pixels go through the profile; they then come out in sRGB.
    bool UsesProfile() const
    {
        return transform_ != nullptr;
    }
    void Convert(const uint8_t* cmyk, uint8_t* rgb, uint32_t pixels) const;

    // The sRGB profile that describes converted pixels; empty when lcms2 cannot make one.
    static std::vector<uint8_t> SrgbProfile();

private:
    void* context_ = nullptr;
    void* transform_ = nullptr;
    bool inverted_;
};
