// The process's one pool of encoding threads, sized once from the machine or the setting.
#include "app/image_files/encoding/encoder_pool.h"

#include <algorithm>
#include <cstdlib>

int EncoderThreadCount()
{
    static const int count = [] {
        const char* setting = std::getenv("LENSFLARE_THREADS");
        const int fixed = setting != nullptr ? std::atoi(setting) : 0;
        const int cores = int(std::thread::hardware_concurrency());
        return std::clamp(fixed > 0 ? fixed : cores, 1, 64);
    }();
    return count;
}

WorkerPool& EncoderPool()
{
    static WorkerPool pool(EncoderThreadCount());
    return pool;
}
