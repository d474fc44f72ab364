// The temporary files that exist at this moment, in fixed storage that a signal handler (or
// the console's handler thread) may walk at any moment without taking a lock.
#include <atomic>
#include <cstring>

#include "app/cli/terminal.h"

namespace {

constexpr int kTemporarySlots = 64;
constexpr size_t kPathBytes = 4096;
enum SlotState { kFree, kFilling, kHeld };
std::atomic<int> slotState[kTemporarySlots];
char slotPath[kTemporarySlots][kPathBytes];

} // namespace

int RegisterTemporaryFile(const std::string& path)
{
    if (path.size() >= kPathBytes)
        return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = kFree;
        if (slotState[i].compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
            slotState[i].store(kHeld);
            return i;
        }
    }
    return -1;
}

void ForgetTemporaryFile(int token)
{
    if (token >= 0 && token < kTemporarySlots)
        slotState[token].store(kFree);
}

void RemoveTemporaryFiles(void (*remove)(const char* path))
{
    for (int i = 0; i < kTemporarySlots; ++i)
        if (slotState[i].load() == kHeld)
            remove(slotPath[i]);
}
