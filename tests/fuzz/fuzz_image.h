// The pixels the module-driving fuzzers hand the module, and the check that it wrote nothing
// but the red, green and blue bytes it may write.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Every byte gets a value that depends on its offset, so any stray write shows.
void FillPattern(std::vector<uint8_t>& bytes);

// Stops the fuzzer (a crash it reports) when a byte that writable(offset) does not allow
// differs from the pattern.
void CheckOnlyWritableChanged(const std::vector<uint8_t>& bytes,
                              const std::function<bool(size_t)>& writable);
