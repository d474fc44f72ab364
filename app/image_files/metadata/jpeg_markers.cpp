// Each block has one marker: a larger EXIF or XMP would need a convention of several that
// readers seldom follow, so it is left out rather than cut.
#include "app/image_files/metadata/jpeg_markers.h"

#include <cstdlib>
#include <cstring>

#include "app/image_files/metadata/exiv2_metadata.h"
#include "app/image_files/metadata/photoshop_resources.h"

namespace {

constexpr int kPhotoshopMarker = JPEG_APP0 + 13;
constexpr size_t kMaxMarkerBytes = 65533;                 // a marker's length word counts itself
const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/"; // with its terminating zero
const char kPhotoshopHeader[] = "Photoshop 3.0";

// The length is compared first, so memcmp stays inside the marker's data. The test is strict: a
// marker that holds the header and nothing after it does not match, so whatever ReadJpegMarkers
// takes after a header has at least one byte.
bool Starts(jpeg_saved_marker_ptr marker, const char* header, size_t size)
{
    return marker->data_length > size && std::memcmp(marker->data, header, size) == 0;
}

// One marker of a header and a body; one too large for a marker is left out with a warning.
void AddMarker(std::vector<std::pair<int, std::vector<JOCTET>>>& markers, int marker,
               const char* header, size_t headerSize, const void* body, size_t bodySize,
               const char* what, const std::function<void(const std::string&)>& warn)
{
    if (bodySize == 0)
        return;
    // The limit covers header and body together. The XMP header takes 29 bytes with its zero, so
    // an XMP packet of 65504 bytes still fits and one of 65505 is left out; the warning names the
    // room left for the body, not the whole marker.
    if (headerSize + bodySize > kMaxMarkerBytes) {
        if (warn)
            warn(std::string(what) + " (" + std::to_string(bodySize) +
                 " bytes) is too large for a JPEG marker, which holds at most " +
                 std::to_string(kMaxMarkerBytes - headerSize) + "; it is left out");
        return;
    }
    std::vector<JOCTET> data(headerSize + bodySize);
    std::memcpy(data.data(), header, headerSize);
    std::memcpy(data.data() + headerSize, body, bodySize);
    markers.emplace_back(marker, std::move(data));
}

} // namespace

// libjpeg discards application and comment markers unless asked beforehand to keep them. The limit
// of 0xFFFF is more than a marker can hold, so none is cut short. The ICC marker is in the list
// because jpeg_read_icc_profile puts the profile together from saved markers.
void SaveJpegMarkers(j_decompress_ptr cinfo)
{
    for (int marker : {kExifMarker, kIccMarker, kPhotoshopMarker, int(JPEG_COM)})
        jpeg_save_markers(cinfo, marker, 0xFFFF);
}

void ReadJpegMarkers(j_decompress_ptr cinfo, ImageMetadata& metadata)
{
    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
        const JOCTET* data = marker->data;
        const JOCTET* end = data + marker->data_length;
        // EXIF and XMP share the APP1 marker and are told apart by their headers alone. The
        // emptiness tests make the first block of a kind win: a second EXIF marker fails this
        // test, then the XMP header test, and is passed over.
        if (marker->marker == kExifMarker && metadata.exif.empty() &&
            Starts(marker, kExifHeader, sizeof kExifHeader))
            metadata.exif.assign(data + sizeof kExifHeader, end);
        else if (marker->marker == kExifMarker && metadata.xmp.empty() &&
                 Starts(marker, kXmpHeader, sizeof kXmpHeader))
            metadata.xmp.assign(data + sizeof kXmpHeader, end);
        else if (marker->marker == kPhotoshopMarker && metadata.iptc.empty() &&
                 Starts(marker, kPhotoshopHeader, sizeof kPhotoshopHeader)) {
            const JOCTET* resources = data + sizeof kPhotoshopHeader;
            const size_t size = marker->data_length - sizeof kPhotoshopHeader;
            // The same bytes are read twice, once for the IPTC datasets and once for the remaining
            // blocks. The second reading drops IPTC, so that PhotoshopResources can append it
            // again on writing without storing it twice.
            metadata.iptc = IptcFromPhotoshop(resources, size);
            metadata.photoshop = OtherPhotoshopResources(resources, size);
        } else if (marker->marker == JPEG_COM)
            metadata.comments.emplace_back(data, end);
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    // The profile may be spread over several markers, which libjpeg joins into one buffer from
    // malloc. The caller owns that buffer, hence the copy and the free.
    if (jpeg_read_icc_profile(cinfo, &profile, &length)) {
        metadata.iccProfile.assign(profile, profile + length);
        std::free(profile);
    }
}

// Only the first marker needs a look, since PlanJpegMarkers adds EXIF before XMP. The answer is
// false when EXIF was empty or too large, even if an XMP marker is there.
bool JpegMarkers::StartsWithExif() const
{
    return !app1.empty() && app1.front().second.size() > sizeof kExifHeader &&
           std::memcmp(app1.front().second.data(), kExifHeader, sizeof kExifHeader) == 0;
}

JpegMarkers PlanJpegMarkers(const ImageMetadata& metadata,
                            const std::function<void(const std::string&)>& warn)
{
    JpegMarkers markers;
    AddMarker(markers.app1, kExifMarker, kExifHeader, sizeof kExifHeader, metadata.exif.data(),
              metadata.exif.size(), "the EXIF block", warn);
    const std::string& xmp = metadata.XmpFor("JPEG");
    AddMarker(markers.app1, kExifMarker, kXmpHeader, sizeof kXmpHeader, xmp.data(), xmp.size(),
              "the XMP packet", warn);
    const std::vector<uint8_t> resources = PhotoshopResources(metadata.photoshop, metadata.iptc);
    // IPTC and the other resources share one marker, so they are kept or left out together: a
    // small IPTC block goes too when the rest brings the sum over the limit.
    AddMarker(markers.later, kPhotoshopMarker, kPhotoshopHeader, sizeof kPhotoshopHeader,
              resources.data(), resources.size(),
              metadata.photoshop.empty() ? "the IPTC block" : "the Photoshop resources", warn);
    // A comment has no header, so its text may fill the whole 65533 bytes. Empty comments are
    // skipped by AddMarker without a warning.
    for (const std::string& comment : metadata.comments)
        AddMarker(markers.later, JPEG_COM, "", 0, comment.data(), comment.size(), "a comment",
                  warn);
    return markers;
}

void WriteJpegMarkers(j_compress_ptr cinfo, const JpegMarkers& markers,
                      const std::vector<uint8_t>& profile)
{
    for (const auto& [marker, data] : markers.app1)
        jpeg_write_marker(cinfo, marker, data.data(), unsigned(data.size()));
    // The profile has no size check in the plan because libjpeg splits it over as many markers as
    // it needs.
    if (!profile.empty())
        jpeg_write_icc_profile(cinfo, profile.data(), unsigned(profile.size()));
    for (const auto& [marker, data] : markers.later)
        jpeg_write_marker(cinfo, marker, data.data(), unsigned(data.size()));
}
