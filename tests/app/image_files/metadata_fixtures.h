// Metadata blocks for the host program's tests, made and read back with Exiv2 itself, so that
// what the program carries is checked independently of its own code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An EXIF block: Make "LensFlareCam", the orientation, pixel dimensions and, if asked, a
// thumbnail.
std::vector<uint8_t> CameraExif(int orientation, int width, int height, bool thumbnail);
// An EXIF block of a Nikon camera whose maker note holds a preview image, as a D70 writes it.
std::vector<uint8_t> NikonExifWithPreview();
// An XMP packet with a title (and tiff:Orientation when not 0).
std::string TitledXmp(const std::string& title, int orientation = 0);
// IPTC datasets with a caption.
std::vector<uint8_t> CaptionIptc(const std::string& caption);

// What a file's metadata says, as Exiv2 reads it from the file.
struct MetadataFacts {
    bool readable = false;
    std::string make, title, caption, comment;
    int orientation = 0, pixelWidth = 0, pixelHeight = 0; // 0: not given
    int xmpOrientation = 0;
    bool thumbnail = false;
    int makerNoteEntries = 0;
    bool makerNotePreview = false; // Nikon's PreviewIFD
};
MetadataFacts ReadMetadataFacts(const std::string& path);
MetadataFacts ExifFacts(const std::vector<uint8_t>& exif);
