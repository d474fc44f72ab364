// Reading JPEG through libjpeg (libjpeg-turbo): baseline and progressive files, YCbCr or RGB
// as 8-bit RGB (greyscale and CMYK only when conversion was asked for). The metadata of
// jpeg_markers.h is kept.
//
// libjpeg reports errors by longjmp, so each setjmp sits in a function whose own locals are
// all trivial; everything with a destructor lives in the caller's frame.
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <vector>

#include "app/image_files/codecs/cmyk_to_rgb.h"
#include "app/image_files/codecs/jpeg_strip_decoder.h"
#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/metadata/colour_profile.h"
#include "app/image_files/metadata/jpeg_markers.h"

namespace {

struct JpegDecoding {
    JpegDecoding(const ReadOptions& options, Image& image, ImageFileInfo& info)
        : options(options), image(image), info(info)
    {
    }
    const ReadOptions& options;
    Image& image;
    ImageFileInfo& info;
    std::vector<uint8_t> file; // read whole, so that its strips can be decoded at once
    ErrorManager errors{};
    jpeg_decompress_struct cinfo{};
    bool created = false;
    bool cancelled = false;
    std::string refusal;
    std::unique_ptr<CmykToRgb> cmyk; // CMYK files, converted row by row
    std::vector<JSAMPLE> cmykRow;
};

// Empty when the header describes something the filter takes (after conversion, if asked).
bool PlanPixels(JpegDecoding& d)
{
    if (d.cinfo.data_precision != 8) {
        d.refusal = NotRgbRefusal(std::to_string(d.cinfo.data_precision) + "-bit", false);
        return false;
    }
    switch (d.cinfo.jpeg_color_space) {
    case JCS_YCbCr:
    case JCS_RGB:
        break;
    case JCS_GRAYSCALE:
        if (!d.options.convert) {
            d.refusal = NotRgbRefusal("greyscale", true);
            return false;
        }
        KeepOnlyRgbProfile(d.image.metadata);
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        if (!d.options.convert) {
            d.refusal = NotRgbRefusal("CMYK", true);
            return false;
        }
        d.cinfo.out_color_space = JCS_CMYK;
        d.cmyk =
            std::make_unique<CmykToRgb>(d.image.metadata.iccProfile, d.cinfo.saw_Adobe_marker != 0);
        // Converted through the profile, the pixels are sRGB; converted plainly, they have no
        // profile of their own.
        d.image.metadata.iccProfile =
            d.cmyk->UsesProfile() ? CmykToRgb::SrgbProfile() : std::vector<uint8_t>{};
        return true;
    default:
        d.refusal = NotRgbRefusal("unknown-colour-space", false);
        return false;
    }
    d.cinfo.out_color_space = JCS_RGB;
    return true;
}

bool DecodeSteps(JpegDecoding& d)
{
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    jpeg_mem_src(&d.cinfo, d.file.data(), static_cast<unsigned long>(d.file.size()));
    SaveJpegMarkers(&d.cinfo);
    jpeg_read_header(&d.cinfo, TRUE);
    ReadJpegMarkers(&d.cinfo, d.image.metadata);
    // JFIF's density: units 0 (a ratio alone; 1:1 says nothing), 1 inch, 2 centimetre.
    if (d.cinfo.saw_JFIF_marker && d.cinfo.X_density > 0 && d.cinfo.Y_density > 0 &&
        d.cinfo.density_unit <= 2 &&
        (d.cinfo.density_unit != 0 || d.cinfo.X_density != d.cinfo.Y_density))
        d.image.metadata.resolution = {double(d.cinfo.X_density), double(d.cinfo.Y_density),
                                       Resolution::Unit(d.cinfo.density_unit + 1)};
    if (!PlanPixels(d))
        return false;
    d.refusal = SizeRefusal(d.cinfo.image_width, d.cinfo.image_height, 3);
    if (!d.refusal.empty())
        return false;
    d.info.progressive = d.cinfo.progressive_mode != 0;
    if (!d.cmyk) {
        const StripDecoding strips = DecodeJpegStrips(d.file, d.cinfo, d.options, d.image);
        if (strips == StripDecoding::Done)
            return true;
        if (strips == StripDecoding::Cancelled) {
            d.cancelled = true;
            return false;
        }
    }
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_components != (d.cmyk ? 4 : 3)) {
        d.refusal = "libjpeg delivered an unexpected pixel layout";
        return false;
    }
    if (!ReserveImage(d.image, int32_t(d.cinfo.output_width), int32_t(d.cinfo.output_height), 3,
                      d.refusal))
        return false;
    if (d.cmyk)
        d.cmykRow.resize(size_t(d.cinfo.output_width) * 4);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        if (d.options.cancelled && d.options.cancelled()) {
            d.cancelled = true;
            std::longjmp(d.errors.jump, 1);
        }
        GrowRows(d.image, int32_t(d.cinfo.output_scanline) + 1);
        uint8_t* pixels = d.image.Row(int32_t(d.cinfo.output_scanline));
        JSAMPROW row = d.cmyk ? d.cmykRow.data() : pixels;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
        if (d.cmyk)
            d.cmyk->Convert(row, pixels, d.cinfo.output_width);
        if (d.options.progress)
            d.options.progress(double(d.cinfo.output_scanline) / double(d.cinfo.output_height));
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

bool RunDecode(JpegDecoding& d)
{
    InstallErrors(d.errors, d.cinfo.err);
    if (setjmp(d.errors.jump))
        return false;
    return DecodeSteps(d);
}

} // namespace

bool DecodeJpeg(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error)
{
    JpegDecoding d(options, image, info);
    if (!in.ReadAll(d.file, "JPEG", error))
        return false;
    const bool decoded = RunDecode(d);
    // libjpeg refuses sides above its own maximum while it reads the header, as damage; the
    // size read by then is told as what it is.
    const std::string tooLarge = d.created && (d.cinfo.image_width > uint32_t(kMaxImageSide) ||
                                               d.cinfo.image_height > uint32_t(kMaxImageSide))
                                     ? SizeRefusal(d.cinfo.image_width, d.cinfo.image_height, 3)
                                     : "";
    if (d.created)
        jpeg_destroy_decompress(&d.cinfo);
    if (decoded)
        return true;
    if (d.refusal.empty())
        d.refusal = tooLarge;
    error = d.cancelled          ? "cancelled"
            : !d.refusal.empty() ? d.refusal
                                 : std::string("damaged JPEG: ") + d.errors.message;
    return false;
}
