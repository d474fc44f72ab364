// Deep pictures for the tests, written and read with libpng and libtiff themselves so that the
// program's and the plug-in's depth is checked independently of their own readers: 16-bit and
// float RGB(A) samples of one size, and the rules every sample of a flare keeps.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/image_files/image/image.h"
#include "run_program.h"

constexpr int32_t kDeepWidth = 96, kDeepHeight = 64;

// A picture of 16-bit or float samples; `floats` empty for 16-bit ones.
struct DeepPicture {
    int32_t channels = 3;
    std::vector<uint16_t> sixteen;
    std::vector<float> floats;

    size_t Samples() const
    {
        return size_t(kDeepWidth) * kDeepHeight * channels;
    }
    double At(size_t i) const // as a share of white
    {
        return floats.empty() ? sixteen[i] / 65535.0 : floats[i];
    }
    bool SameBits(const DeepPicture& other, size_t i) const
    {
        return floats.empty() ? sixteen[i] == other.sixteen[i]
                              : std::memcmp(&floats[i], &other.floats[i], 4) == 0;
    }
};

// Smooth levels with every low bit in use; in float, every thirteenth sample above white.
DeepPicture MakeDeepPicture(int32_t channels, bool floats);

void WritePng16(const std::string& path, const DeepPicture& picture);
// The 16-bit samples of an RGB or RGBA PNG; none when it is another kind.
DeepPicture ReadPng16(const std::string& path);
void WriteDeepTiff(const std::string& path, const DeepPicture& picture);
// The samples of a 16-bit or float RGB(A) TIFF, as libtiff reads them; none for another kind.
DeepPicture ReadDeepTiff(const std::string& path);

// The same picture at 8 bits: 16-bit samples by their high byte (as --convert takes them),
// floats cut to white and rounded.
Image EightBitOf(const DeepPicture& picture);

// What a deep run is checked against, drawn by the program with the flare's options (ending in
// a space) through files in the folder: the flare on black at the pictures' size, and the run
// of the picture's 8-bit copy. A failed run fails the test and gives no pixels.
Image FlareOnBlack(const std::string& flare, const ScratchFolder& folder);
Image EightBitRun(const std::string& flare, const DeepPicture& picture,
                  const ScratchFolder& folder);

// Every sample of `output` against `input`: alpha and the samples where the flare on black is
// 0 keep every bit; none is darker; up to white each lands within `levels` 8-bit levels of the
// 8-bit run; above white each gains light under the flare. Checked with gtest.
void ExpectDeepRules(const DeepPicture& input, const DeepPicture& output, const Image& eightBitRun,
                     const Image& onBlack, double levels);
