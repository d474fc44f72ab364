// Whole runs of the module without the dialog, one lens at a time, through the contract test
// host: the recorded parameters of each lens, a patterned image, and a host abort callback
// that answers true at one chosen poll.
#pragma once

#include <cstdint>
#include <vector>

#include "lens_cases.h"
#include "test_host.h"

struct FlareSettings {
    uint32_t lens = FourCC("Zm  ");
    int32_t brightness = 130;
    double centreX = 0.3, centreY = 0.6;
};

// A deterministic, mid-grey-ish pattern, so that every blended element changes bytes.
std::vector<uint8_t> PatternImage(int32_t width, int32_t height, int32_t planes);

// The host's abort callback of AbortingHost answers true at exactly the k-th poll from now
// (k >= 1) and false at every other; 0 never aborts.
void AbortAtPoll(int32_t k);
int32_t AbortPolls();

// One module instance (data slot and parameter handle) over one image, run as the host
// program runs it: prepare, start, continue while areas are asked for, finish.
class AbortingHost : public TestHost {
public:
    AbortingHost(int16_t width, int16_t height, int16_t planes = 3);

    // Records the settings as the descriptor, puts the pattern back and runs once; random
    // streams are restarted first, so the same settings give the same pixels.
    int16_t Run(const FlareSettings& settings);

    std::vector<uint8_t> pattern;
};

// Pixels of one run on a fresh instance; the reference a faulted instance must match later.
std::vector<uint8_t> ReferencePixels(int16_t width, int16_t height, const FlareSettings& settings);

bool EmptyRequests(const HostRect& rect);
bool ProfilesReleased(const FlareGlobals* globals);
