// Exiv2 builds the blocks and reads whole files back, as a photographer's tools would.
#include "metadata_fixtures.h"

#include <exiv2/exiv2.hpp>

namespace {

// A missing key gives an empty string instead of an error, so a caller cannot tell it from a key
// with an empty value. Data is one of Exiv2's EXIF, XMP or IPTC containers and Key the key class
// that goes with it.
template <typename Data, typename Key> std::string Find(const Data& data, const char* name)
{
    const auto entry = data.findKey(Key(name));
    return entry == data.end() ? "" : entry->toString();
}

// Zero stands for a missing key, matching the defaults in MetadataFacts. Text that does not begin
// with a number makes std::stoi throw, which both public readers catch and report as unreadable.
template <typename Data, typename Key> int FindNumber(const Data& data, const char* name)
{
    const std::string text = Find<Data, Key>(data, name);
    return text.empty() ? 0 : std::stoi(text);
}

void ReadExif(const Exiv2::ExifData& exif, MetadataFacts& facts)
{
    using Key = Exiv2::ExifKey;
    facts.make = Find<Exiv2::ExifData, Key>(exif, "Exif.Image.Make");
    facts.orientation = FindNumber<Exiv2::ExifData, Key>(exif, "Exif.Image.Orientation");
    facts.pixelWidth = FindNumber<Exiv2::ExifData, Key>(exif, "Exif.Photo.PixelXDimension");
    facts.pixelHeight = FindNumber<Exiv2::ExifData, Key>(exif, "Exif.Photo.PixelYDimension");
    // Without a thumbnail the copied buffer is empty, so its size alone decides.
    facts.thumbnail = Exiv2::ExifThumbC(exif).copy().size_ > 0;
    for (const Exiv2::Exifdatum& entry : exif)
        if (Exiv2::ExifTags::isMakerGroup(entry.groupName())) {
            ++facts.makerNoteEntries;
            // Or-ed in, so that one matching entry is not undone by the entries after it.
            facts.makerNotePreview |= entry.groupName() == "NikonPreview";
        }
}

} // namespace

std::vector<uint8_t> CameraExif(int orientation, int width, int height, bool thumbnail)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "LensFlareCam";
    // The casts choose the type Exiv2 stores: a 16-bit short here, 32-bit longs for the dimensions
    // below.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
    if (thumbnail) {
        // Exiv2 stores the thumbnail's bytes as given; a start and end marker is enough here.
        const Exiv2::byte jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
        Exiv2::ExifThumb(exif).setJpegThumbnail(jpeg, sizeof jpeg);
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

std::vector<uint8_t> NikonExifWithPreview()
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "NIKON CORPORATION";
    exif["Exif.Image.Model"] = "NIKON D70";
    exif["Exif.Nikon3.Version"] = "48 50 49 48";
    exif["Exif.Nikon3.ISOSpeed"] = "0 200";
    exif["Exif.NikonPreview.Compression"] = uint16_t(6);
    exif["Exif.NikonPreview.JPEGInterchangeFormat"] = uint32_t(0);
    // Has to equal the size of the four-byte data area attached below.
    exif["Exif.NikonPreview.JPEGInterchangeFormatLength"] = uint32_t(4);
    const Exiv2::byte jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    // The result of findKey is dereferenced unchecked, so the entry must have been assigned
    // before. Its value of 0 is a placeholder: Exiv2 fills in the real offset when it lays out the
    // block.
    exif.findKey(Exiv2::ExifKey("Exif.NikonPreview.JPEGInterchangeFormat"))
        ->setDataArea(jpeg, sizeof jpeg);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

std::string TitledXmp(const std::string& title, int orientation)
{
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.title"] = title;
    // Zero leaves the property out, which is not the same as writing an orientation of 0.
    if (orientation != 0)
        xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    return packet;
}

std::vector<uint8_t> CaptionIptc(const std::string& caption)
{
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Caption"] = caption;
    const Exiv2::DataBuf bytes = Exiv2::IptcParser::encode(iptc);
    // The buffer frees its memory when the function ends, so the bytes are copied out.
    return std::vector<uint8_t>(bytes.pData_, bytes.pData_ + bytes.size_);
}

MetadataFacts ReadMetadataFacts(const std::string& path)
{
    MetadataFacts facts;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        ReadExif(image->exifData(), facts);
        using Xmp = Exiv2::XmpData;
        facts.title = Find<Xmp, Exiv2::XmpKey>(image->xmpData(), "Xmp.dc.title");
        facts.xmpOrientation =
            FindNumber<Xmp, Exiv2::XmpKey>(image->xmpData(), "Xmp.tiff.Orientation");
        facts.caption =
            Find<Exiv2::IptcData, Exiv2::IptcKey>(image->iptcData(), "Iptc.Application2.Caption");
        facts.comment = image->comment();
        // Set last, so that an exception in any step above leaves it false. Facts gathered before
        // the failure stay in the result, so callers check this flag first.
        facts.readable = true;
    } catch (const std::exception&) {
    }
    return facts;
}

// Reads a bare block with no image file around it; the title, caption, comment and XMP orientation
// keep their defaults.
MetadataFacts ExifFacts(const std::vector<uint8_t>& exif)
{
    MetadataFacts facts;
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, exif.data(), uint32_t(exif.size()));
        ReadExif(data, facts);
        facts.readable = true;
    } catch (const std::exception&) {
    }
    return facts;
}
