// LatticeNoise: a pure integer hash mapped to (−1, 1], the same on every run and machine.
#include "engine.h"

double LatticeNoise(int32_t n)
{
    const uint32_t u = uint32_t(n);
    const uint32_t m = u ^ (u << 13);
    uint32_t t = m * m;
    t = t * 15731u;
    t = t + 789221u;
    t = t * m;
    t = t - 771171059u;
    t &= 0x7fffffffu;
    return 1.0 - double(t) * 9.313225746154785e-10;
}
