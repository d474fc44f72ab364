// Image files for the host program's tests, written and read back with libpng and libjpeg
// themselves, so that what the program keeps is checked independently of its own reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/image_files/image/image.h"
#include "app/image_files/image_io.h"

// A small but well-formed RGB display profile, and an EXIF block with a camera make.
std::vector<uint8_t> TestIccProfile();
std::vector<uint8_t> TestExif();

WriteOptions AsJpeg(int quality = 92, bool progressive = false);
void Save(const Image& image, const std::string& path, const WriteOptions& options = {});
Image Load(const std::string& path, const ReadOptions& options = {});

// The mean absolute difference of two images' samples; huge when their sizes differ.
double MeanDifference(const Image& a, const Image& b);

// The copy of the rectangle, as its own image.
Image Crop(const Image& image, const ImageArea& area);

// What a file holds, as the format's own library reports it.
struct StoredImage {
    int width = 0, height = 0;
    int channels = 0;
    bool progressive = false;
    std::vector<uint8_t> iccProfile, exif;
    // The density: PNG's pHYs (unit 1: per metre) or JFIF's (unit 1 inch, 2 centimetre).
    uint32_t densityX = 0, densityY = 0;
    int densityUnit = -1; // -1 when none is stored
};
StoredImage ReadPngAsStored(const std::string& path);
StoredImage ReadJpegAsStored(const std::string& path);

// A PNG of any colour type and depth, 2 × 2, every sample `value`.
void WritePlainPng(const std::string& path, int colourType, int bitDepth, int value = 0);
// A 16-bit RGB PNG through libpng, samples interleaved, rows top to bottom; and back (empty
// when the file is not 16-bit RGB).
void WriteRgb16Png(const std::string& path, int width, int height,
                   const std::vector<uint16_t>& samples);
std::vector<uint16_t> ReadRgb16Png(const std::string& path, int* width, int* height);
// The signature and header of a PNG of this size, without pixels: enough to be refused by size.
void WritePngHeader(const std::string& path, uint32_t width, uint32_t height);
// A greyscale JPEG, through libjpeg.
void WriteGreyJpeg(const std::string& path, int width, int height);
