// Random numbers: one xorshift64* stream per thread, so pool threads never share state.
#include <atomic>
#include <chrono>

#include "plugin_testing.h"
#include "pool_thread_index.h"

namespace {

std::atomic<uint64_t> streamCounter{0};
std::atomic<uint32_t> seedGeneration{0}; // 0: streams are independent, nothing seeded
std::atomic<uint32_t> testingSeed{0};

// Everything a thread keeps, in one thread-local block: Random is called once per pixel, so
// it must cost a single, fast lookup (the initial-exec model where the platform has it).
struct ThreadState {
    uint64_t state = 0;
    uint32_t generation = 0;
    int32_t poolIndex = 0;
};
#if defined(__ELF__)
thread_local ThreadState stream __attribute__((tls_model("initial-exec")));
#else
thread_local ThreadState stream;
#endif

uint64_t SplitMix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

void Restart(uint64_t seed)
{
    stream.state = SplitMix(seed);
    if (stream.state == 0)
        stream.state = 1;
}

} // namespace

int32_t PoolThreadIndex()
{
    return stream.poolIndex;
}

void SetPoolThreadIndex(int32_t index)
{
    stream.poolIndex = index;
}

PLUGIN_API int32_t Random()
{
    const uint32_t generation = seedGeneration.load(std::memory_order_acquire);
    if (stream.state == 0 || stream.generation != generation) {
        stream.generation = generation;
        if (generation == 0) {
            const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
            Restart(now ^ (streamCounter.fetch_add(1) << 40));
        } else {
            Restart(uint64_t(testingSeed.load()) << 32 | uint32_t(stream.poolIndex));
        }
    }
    uint64_t x = stream.state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    stream.state = x;
    return int32_t((x * 0x2545F4914F6CDD1Dull) >> 48);
}

PLUGIN_API void PITestingSeedRandom(uint32_t seed)
{
    testingSeed.store(seed);
    uint32_t next = seedGeneration.load() + 1;
    if (next == 0)
        next = 1;
    seedGeneration.store(next, std::memory_order_release);
}
