// The light of a streak's steps, worked out a batch at a time: SSE2 does four steps at once
// with exactly the single- and double-precision operations of the one-step formulas.
#pragma once

#include <cstdint>

// Steps of one batch; a multiple of the four lanes.
constexpr int32_t kStepBatch = 64;
// At most this many pixels across a streak of width up to 2 at any step.
constexpr int32_t kStepPixels = 3;

// What every step of one streak shares.
struct StreakLight {
    float colour[3]; // red, green, blue
    float length;    // distance at which the light has faded out
    float halfWidth;
    int32_t referenceMajor, referenceMinor; // the reference point along and across the steps
};

// Consecutive steps firstMajor, firstMajor + 1, … of a streak: their running minor coordinates
// in, and for each the pixels across it out.
struct StepBatch {
    int32_t firstMajor;
    int32_t count;
    alignas(16) float minor[kStepBatch];
    // Pixel j of step k lies at minor coordinate firstMinor[k] + j and takes the light
    // red | green << 8 | blue << 16 from light[j][k]; 0 leaves a pixel as it is.
    alignas(16) int32_t firstMinor[kStepBatch];
    alignas(16) uint32_t light[kStepPixels][kStepBatch];
};

void LightSteps(const StreakLight& streak, StepBatch& batch);
