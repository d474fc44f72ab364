// A zlib stream inflated as zlib inflates it, with zlib's checks and in zlib's words, but
// from input pulled a piece at a time into output that the caller lets grow as it fills: the
// image data of a PNG, inflated straight into the image as it is read, never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ZlibInput {
public:
    virtual ~ZlibInput() = default;
    // Up to `room` further bytes of the stream into `to`, fewer only at its end: 0 there.
    virtual size_t Fill(uint8_t* to, size_t room) = 0;
};

class ZlibOutput {
public:
    virtual ~ZlibOutput() = default;
    // The first `produced` bytes are written and final (back-references may still read the
    // last 32 KiB of them); returns how many bytes may be written in all, more than produced
    // while the output is not complete.
    virtual size_t Room(size_t produced) = 0;
};

enum class Inflated {
    Complete, // the output is full, the stream checked up to where more output would follow
    Ended,    // the stream ended, checked, before the output was full
    Short,    // the input ended inside the stream
    Damaged,  // the stream is not deflate data as zlib reads it: zlib's message says why
};

struct InflateResult {
    Inflated outcome;
    size_t produced;
    std::string message; // zlib's words for a damaged stream
};

// Inflates into `out` of `size` bytes, of which the output's Room says how many may be used.
InflateResult InflateZlib(ZlibInput& input, ZlibOutput& output, uint8_t* out, size_t size);
