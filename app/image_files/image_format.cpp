// Format names and the checks that come before a write, shared by both platforms.
#include "app/image_files/image_format.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Each format's names: --format takes them, and file names end in them after a dot.
struct FormatNames {
    ImageFormat format;
    const char* names[3];
};
const FormatNames kFormatNames[] = {{ImageFormat::Png, {"png"}},
                                    {ImageFormat::Jpeg, {"jpg", "jpeg", "jpe"}},
                                    {ImageFormat::Tiff, {"tif", "tiff"}},
                                    {ImageFormat::WebP, {"webp"}}};

bool FormatCalled(const std::string& name, ImageFormat* format)
{
    for (const FormatNames& entry : kFormatNames)
        for (const char* known : entry.names)
            if (known != nullptr && name == known) {
                *format = entry.format;
                return true;
            }
    return false;
}

} // namespace

bool FormatFromName(const std::string& path, ImageFormat* format)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = Lower(path.substr(dot + 1));
    return FormatCalled(extension, format);
}

bool ParseFormatName(const std::string& text, ImageFormat* format)
{
    return FormatCalled(Lower(text), format);
}

const char* FormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Tiff:
        return "TIFF";
    case ImageFormat::WebP:
        return "WebP";
    default:
        return "PNG";
    }
}

const char* FormatExtension(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Jpeg:
        return ".jpg";
    case ImageFormat::Tiff:
        return ".tif";
    case ImageFormat::WebP:
        return ".webp";
    default:
        return ".png";
    }
}

std::string WriteRefusal(const Image& image, const WriteOptions& options)
{
#ifdef _WIN32
    if (options.format == ImageFormat::Tiff || options.format == ImageFormat::WebP)
        return std::string("the Windows build writes PNG and JPEG only, not ") +
               FormatName(options.format);
#endif
    if (options.format == ImageFormat::WebP &&
        (image.width > kMaxWebPSide || image.height > kMaxWebPSide))
        return "WebP holds at most " + std::to_string(kMaxWebPSide) +
               " pixels in each direction; write PNG, JPEG or TIFF";
    if (options.format != ImageFormat::Jpeg)
        return "";
    if (image.channels == 4 && !options.dropAlpha)
        return "JPEG has no alpha channel; write PNG to keep it, or --convert to drop it";
    return "";
}

void KeepOnlyRgbProfile(ImageMetadata& metadata)
{
    const std::vector<uint8_t>& profile = metadata.iccProfile;
    // The data colour space is the four-character code at byte 16 of the profile header.
    static const uint8_t kRgb[4] = {'R', 'G', 'B', ' '};
    if (profile.size() < 20 || !std::equal(kRgb, kRgb + 4, profile.begin() + 16)) {
        metadata.iccProfile.clear();
        metadata.iccName.clear();
    }
}
