// Which pool thread the calling thread is (0 for the thread that calls PIThreadsDoAll),
// so that each pool thread can draw from a random stream of its own.
#pragma once

#include <cstdint>

int32_t PoolThreadIndex();
void SetPoolThreadIndex(int32_t index);
