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

} // namespace

bool FormatFromName(const std::string& path, ImageFormat* format)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = Lower(path.substr(dot));
    if (extension == ".png") {
        *format = ImageFormat::Png;
        return true;
    }
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".jpe") {
        *format = ImageFormat::Jpeg;
        return true;
    }
    return false;
}

bool ParseFormatName(const std::string& text, ImageFormat* format)
{
    const std::string name = Lower(text);
    if (name == "png") {
        *format = ImageFormat::Png;
        return true;
    }
    if (name == "jpeg" || name == "jpg") {
        *format = ImageFormat::Jpeg;
        return true;
    }
    return false;
}

const char* FormatName(ImageFormat format)
{
    return format == ImageFormat::Jpeg ? "JPEG" : "PNG";
}

const char* FormatExtension(ImageFormat format)
{
    return format == ImageFormat::Jpeg ? ".jpg" : ".png";
}

std::string WriteRefusal(const Image& image, const WriteOptions& options)
{
    if (options.format != ImageFormat::Jpeg)
        return "";
    if (image.channels == 4 && !options.dropAlpha)
        return "JPEG has no alpha channel; write PNG to keep it, or --convert to drop it";
    if (image.metadata.exif.size() > kMaxJpegExifBytes)
        return "the EXIF block (" + std::to_string(image.metadata.exif.size()) +
               " bytes) is too large for JPEG, which holds at most " +
               std::to_string(kMaxJpegExifBytes);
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
