// The reference renders: each lens at two brightnesses and two centres on one small input,
// drawn by the host program.
#pragma once

#include <string>
#include <vector>

#include "app/image_files/image/image.h"

struct GoldenCase {
    const char* lens; // as the host program's --lens names it
    int brightness;
    const char* centre; // "X,Y"; binary fractions, so that every parser reads them alike

    std::string Name() const;      // the reference file's name, without folder
    std::string Arguments() const; // the host program's options for this case
};

const std::vector<GoldenCase>& GoldenCases();

// The input every case is drawn on: a 160 × 120 sky over dark ground.
Image GoldenInput();

// The folder that keeps the reference files.
std::string GoldenFolder();

// Same size, channels and bytes.
bool SamePixels(const Image& a, const Image& b);
