// Tiny image files that claim huge images or huge chunks, for the tests and the benchmark that
// check that such files cost only what their data holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Be32(uint32_t value);
// A PNG chunk whose length field may claim more than its data.
std::string PngChunk(const std::string& type, const std::string& data, uint32_t length);
std::string PngChunk(const std::string& type, const std::string& data);
// `zeros` zero bytes, deflated in pieces so that the caller never holds them all.
std::string DeflatedZeros(size_t zeros);
// The signature and header chunk of a PNG.
std::string PngHead(uint32_t width, uint32_t height, int colourType = 2, int interlace = 0);
// An IDAT chunk with the data of a few rows.
std::string FewRowsOfPixels();
// A 16 x 16 PNG that ends inside a chunk of this type claiming 2^31 - 1 bytes.
std::string PngClaimingChunk(const std::string& type);
// A small JPEG made in `folder`, its frame header rewritten to claim 32767 x 32767, the rest
// cut off after a few hundred bytes.
std::string JpegClaimingHugeSize(const std::string& folder, bool progressive);
