// Exiv2 parses and encodes each block in memory, so that the codecs still write a file in one
// pass. Exiv2 keeps global state (the XMP toolkit, its log), so every call takes one lock.
#include "app/image_files/metadata/exiv2_metadata.h"

#include <cmath>
#include <exiv2/basicio.hpp>
#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/jpgimage.hpp>
#include <exiv2/tags.hpp>
#include <exiv2/tiffimage.hpp>
#include <exiv2/xmp_exiv2.hpp>
#include <mutex>
#include <utility>

namespace {

std::unique_lock<std::mutex> Exiv2Lock()
{
    static std::mutex mutex;
    std::unique_lock<std::mutex> lock(mutex);
    static const bool initialised = [] {
        // Exiv2 would print its own warnings; a block it cannot read is reported here instead.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return Exiv2::XmpParser::initialize();
    }();
    (void)initialised;
    return lock;
}

// Sets an integer entry to `value` where the container has one that differs; true when it did.
template <typename Data, typename Key> bool Correct(Data& data, const char* name, long value)
{
    const auto entry = data.findKey(Key(name));
    if (entry == data.end() || (entry->count() == 1 && entry->toLong() == value))
        return false;
    entry->setValue(std::to_string(value));
    return true;
}

// A resolution as EXIF's rational, to a thousandth.
std::string Rational(double value)
{
    const double rounded = std::floor(value * 1000 + 0.5);
    return std::fmod(rounded, 1000) == 0 ? std::to_string(long(rounded / 1000)) + "/1"
                                         : std::to_string(long(rounded)) + "/1000";
}

// The resolution EXIF states, for a file whose format states none of its own.
Resolution ExifResolution(const Exiv2::ExifData& data)
{
    const auto x = data.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto y = data.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
    const auto unit = data.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (x == data.end() || y == data.end() || x->count() != 1 || y->count() != 1)
        return {};
    const long kind = unit == data.end() ? long(Resolution::Inch) : unit->toLong();
    const double across = x->toFloat(), down = y->toFloat();
    if (!(across > 0) || !(down > 0) || kind < Resolution::Aspect || kind > Resolution::Centimetre)
        return {};
    return {across, down, Resolution::Unit(kind)};
}

// EXIF's resolution entries, which its standard asks for, say the picture's resolution; true
// when one changed.
bool CorrectResolution(Exiv2::ExifData& data, const Resolution& resolution)
{
    if (resolution.unit == Resolution::None)
        return false;
    bool changed = false;
    const std::pair<const char*, std::string> entries[] = {
        {"Exif.Image.XResolution", Rational(resolution.x)},
        {"Exif.Image.YResolution", Rational(resolution.y)},
        {"Exif.Image.ResolutionUnit", std::to_string(int(resolution.unit))}};
    for (const auto& [name, value] : entries) {
        const auto entry = data.findKey(Exiv2::ExifKey(name));
        if (entry != data.end() && entry->toString() == value)
            continue;
        data[name] = value; // in the tag's own type
        changed = true;
    }
    return changed;
}

// The preview images that camera makers keep in their maker notes (Nikon's PreviewIFD,
// Olympus's and Pentax's preview, Minolta's thumbnail …) would show the picture without its
// flare, as the EXIF thumbnail would.
void ErasePreviews(Exiv2::ExifData& data)
{
    for (auto entry = data.begin(); entry != data.end();) {
        const std::string group = entry->groupName(), tag = entry->tagName();
        const bool preview = group.find("Preview") != std::string::npos ||
                             tag.find("Preview") != std::string::npos ||
                             tag.find("Thumbnail") != std::string::npos;
        entry = preview && Exiv2::ExifTags::isMakerGroup(group) ? data.erase(entry) : ++entry;
    }
}

bool UpdateExif(std::vector<uint8_t>& exif, int32_t width, int32_t height, bool turned,
                Resolution& resolution)
{
    Exiv2::ExifData data;
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(data, exif.data(), uint32_t(exif.size()));
    if (resolution.unit == Resolution::None) {
        resolution = ExifResolution(data);
        if (turned)
            std::swap(resolution.x, resolution.y);
    }
    bool changed = CorrectResolution(data, resolution);
    changed |= Correct<Exiv2::ExifData, Exiv2::ExifKey>(data, "Exif.Image.Orientation", 1);
    changed |= Correct<Exiv2::ExifData, Exiv2::ExifKey>(data, "Exif.Photo.PixelXDimension", width);
    changed |= Correct<Exiv2::ExifData, Exiv2::ExifKey>(data, "Exif.Photo.PixelYDimension", height);
    const long entries = data.count();
    Exiv2::ExifThumb(data).erase();
    ErasePreviews(data);
    changed |= data.count() != entries;
    if (!changed)
        return true;
    // In place where the layout allows, which keeps maker notes as the camera wrote them.
    std::vector<uint8_t> updated = exif;
    Exiv2::Blob blob;
    if (Exiv2::ExifParser::encode(blob, updated.data(), uint32_t(updated.size()), order, data) ==
        Exiv2::wmNonIntrusive)
        exif = std::move(updated);
    else
        exif.assign(blob.begin(), blob.end());
    return !exif.empty();
}

bool UpdateXmp(std::string& xmp, int32_t width, int32_t height)
{
    Exiv2::XmpData data;
    if (Exiv2::XmpParser::decode(data, xmp) != 0)
        return false;
    using Xmp = Exiv2::XmpData;
    using Key = Exiv2::XmpKey;
    bool changed = Correct<Xmp, Key>(data, "Xmp.tiff.Orientation", 1);
    changed |= Correct<Xmp, Key>(data, "Xmp.exif.PixelXDimension", width);
    changed |= Correct<Xmp, Key>(data, "Xmp.exif.PixelYDimension", height);
    changed |= Correct<Xmp, Key>(data, "Xmp.tiff.ImageWidth", width);
    changed |= Correct<Xmp, Key>(data, "Xmp.tiff.ImageLength", height);
    if (!changed)
        return true;
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, data) != 0)
        return false;
    xmp = std::move(packet);
    return true;
}

// IPTC datasets that Exiv2 writes back byte for byte: each one's bytes as raw data, since
// Exiv2 writes the times it has read again with a time zone. Empty when they cannot be read.
Exiv2::IptcData DatasetsAsStored(const std::vector<uint8_t>& datasets)
{
    Exiv2::IptcData data;
    size_t at = 0;
    while (at + 5 <= datasets.size() && datasets[at] == 0x1C) {
        const uint16_t record = datasets[at + 1], dataset = datasets[at + 2];
        const size_t length = size_t(datasets[at + 3]) << 8 | datasets[at + 4];
        if ((length & 0x8000) != 0 || at + 5 + length > datasets.size())
            return {}; // an extended length, which no photograph needs, or a cut dataset
        Exiv2::DataValue value(datasets.data() + at + 5, long(length));
        data.add(Exiv2::IptcKey(dataset, record), &value);
        at += 5 + length;
    }
    return data;
}

} // namespace

int PictureOrientation(const ImageMetadata& metadata)
{
    const auto lock = Exiv2Lock();
    const auto valid = [](long orientation) { return orientation >= 1 && orientation <= 8; };
    try {
        if (!metadata.exif.empty()) {
            Exiv2::ExifData data;
            Exiv2::ExifParser::decode(data, metadata.exif.data(), uint32_t(metadata.exif.size()));
            const auto entry = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            if (entry != data.end())
                return entry->count() == 1 && valid(entry->toLong()) ? int(entry->toLong()) : 1;
        }
    } catch (const std::exception&) {
        return 1;
    }
    try {
        Exiv2::XmpData data;
        if (metadata.xmp.empty() || Exiv2::XmpParser::decode(data, metadata.xmp) != 0)
            return 1;
        const auto entry = data.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        return entry != data.end() && entry->count() == 1 && valid(entry->toLong())
                   ? int(entry->toLong())
                   : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

void FollowPixels(ImageMetadata& metadata, int32_t width, int32_t height, bool turned,
                  const char* format, std::string& note)
{
    note.clear();
    const auto lock = Exiv2Lock();
    bool exifKept = true, xmpKept = true;
    if (turned && metadata.resolution.unit != Resolution::None)
        std::swap(metadata.resolution.x, metadata.resolution.y);
    try {
        exifKept = metadata.exif.empty() ||
                   UpdateExif(metadata.exif, width, height, turned, metadata.resolution);
    } catch (const std::exception&) {
        exifKept = false;
    }
    try {
        xmpKept = metadata.xmp.empty() || UpdateXmp(metadata.xmp, width, height);
    } catch (const std::exception&) {
        xmpKept = false;
    }
    if (!exifKept)
        metadata.exif.clear();
    if (!xmpKept && format != nullptr) {
        metadata.unreadXmpFormat = format;
        note = std::string(exifKept ? ""
                                    : "the EXIF block cannot be read and will not be carried "
                                      "over; ") +
               "the XMP packet cannot be read: it is kept as it is in " + format + " output only";
        return;
    }
    if (!xmpKept)
        metadata.xmp.clear();
    if (!exifKept || !xmpKept)
        note = std::string(!exifKept && !xmpKept ? "the EXIF and XMP blocks"
                           : !exifKept           ? "the EXIF block"
                                                 : "the XMP packet") +
               " cannot be read and will not be carried over";
}

std::vector<uint8_t> ExifOfResolution(const Resolution& resolution)
{
    const auto lock = Exiv2Lock();
    try {
        Exiv2::ExifData data;
        if (!CorrectResolution(data, resolution))
            return {};
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
        return std::vector<uint8_t>(blob.begin(), blob.end());
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<uint8_t> IptcFromPhotoshop(const uint8_t* data, size_t size)
{
    const auto lock = Exiv2Lock();
    try {
        const Exiv2::byte* record = nullptr;
        uint32_t header = 0, length = 0;
        if (Exiv2::Photoshop::locateIptcIrb(data, long(size), &record, &header, &length) != 0 ||
            length == 0)
            return {};
        Exiv2::IptcData iptc;
        if (Exiv2::IptcParser::decode(iptc, record + header, length) != 0 || iptc.empty())
            return {};
        return std::vector<uint8_t>(record + header, record + header + length);
    } catch (const std::exception&) {
        return {};
    }
}

void ReadTiffMetadata(const uint8_t* file, size_t size, ImageMetadata& metadata)
{
    const auto lock = Exiv2Lock();
    try {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        const Exiv2::ByteOrder order =
            Exiv2::TiffParser::decode(exif, iptc, xmp, file, uint32_t(size));
        // What an EXIF block of another format would hold; the image tags are the file's own,
        // and the profile, XMP and IPTC travel as blocks of their own, not twice.
        const auto tag = [&exif](const char* name) { return exif.findKey(Exiv2::ExifKey(name)); };
        const auto datasets = tag("Exif.Image.IPTCNAA");
        if (datasets != exif.end() && datasets->size() > 0) {
            // As stored: Exiv2 would write its times again with a time zone.
            metadata.iptc.resize(size_t(datasets->size()));
            datasets->copy(metadata.iptc.data(), order);
            while (!metadata.iptc.empty() && metadata.iptc.back() == 0) // padded to 4 bytes
                metadata.iptc.pop_back();
        }
        for (const char* name : {"Exif.Image.InterColorProfile", "Exif.Image.XMLPacket",
                                 "Exif.Image.IPTCNAA", "Exif.Image.ImageResources"})
            if (tag(name) != exif.end())
                exif.erase(tag(name));
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order, exif);
        metadata.exif.assign(blob.begin(), blob.end());
        if (metadata.iptc.empty() && !iptc.empty()) {
            const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(iptc);
            metadata.iptc.assign(encoded.pData_, encoded.pData_ + encoded.size_);
        }
    } catch (const std::exception&) {
        metadata.exif.clear();
        metadata.iptc.clear();
    }
}

bool HoldsTiffMetadata(const ImageMetadata& metadata)
{
    return !metadata.exif.empty() || !metadata.iptc.empty() || !metadata.XmpFor("TIFF").empty();
}

const char kTiffMetadataLeftOut[] =
    "Exiv2 cannot add the EXIF, IPTC and XMP blocks to the TIFF file; it is written without them";

void EmbedTiffMetadata(std::vector<uint8_t>& file, const ImageMetadata& metadata, std::string& note)
{
    note.clear();
    if (!HoldsTiffMetadata(metadata))
        return;
    const std::string& packet = metadata.XmpFor("TIFF");
    const auto lock = Exiv2Lock();
    try {
        Exiv2::ExifData exif;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        if (!metadata.exif.empty())
            Exiv2::ExifParser::decode(exif, metadata.exif.data(), uint32_t(metadata.exif.size()));
        // Exiv2 rewrites the tags that are not image tags from what it is given: the profile too.
        if (!metadata.iccProfile.empty())
            exif["Exif.Image.InterColorProfile"] =
                Exiv2::DataValue(metadata.iccProfile.data(), long(metadata.iccProfile.size()),
                                 Exiv2::invalidByteOrder, Exiv2::undefined);
        Exiv2::IptcData iptc;
        if (!metadata.iptc.empty() &&
            Exiv2::IptcParser::decode(iptc, metadata.iptc.data(), uint32_t(metadata.iptc.size())) ==
                0)
            iptc = DatasetsAsStored(metadata.iptc);
        // A packet Exiv2 cannot read is written as it is stored, for readers that can.
        Exiv2::XmpData xmp;
        if (!packet.empty() && Exiv2::XmpParser::decode(xmp, packet) != 0) {
            xmp.clear();
            xmp.setPacket(packet);
            xmp.usePacket(true);
        }
        // Exiv2 updates the file in place where it can; else it writes a new one to `io`, and
        // the old bytes may be half changed. Either way they are replaced only on success.
        std::vector<uint8_t> updated = file;
        Exiv2::MemIo io;
        if (Exiv2::TiffParser::encode(io, updated.data(), uint32_t(updated.size()), order, exif,
                                      iptc, xmp) == Exiv2::wmNonIntrusive) {
            file = std::move(updated);
            return;
        }
        updated = std::vector<uint8_t>(); // "= {}" would keep the capacity
        if (io.size() == 0)
            return;
        const Exiv2::byte* written = io.mmap();
        file.assign(written, written + io.size());
    } catch (const std::exception&) {
        note = kTiffMetadataLeftOut;
    }
}
