// Fixed-point sine and cosine from plain IEEE double arithmetic: the same bits on every
// target, since no libm routine and no fused or extended-precision step is involved.
#include <cmath>

#include "plugin.h"

namespace {

// π/2 split so that k × kPiOver2High is exact for every 16.16 angle (|k| < 2^15).
constexpr double kPiOver2High = 1.57079632673412561417e+00;
constexpr double kPiOver2Low = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kFracOne = 1073741824.0; // 2^30

// Taylor series on |r| <= π/4; the first omitted term is below 1e-16.
double SinKernel(double r)
{
    const double r2 = r * r;
    double s = -1.0 / 1307674368000.0;
    s = s * r2 + 1.0 / 6227020800.0;
    s = s * r2 - 1.0 / 39916800.0;
    s = s * r2 + 1.0 / 362880.0;
    s = s * r2 - 1.0 / 5040.0;
    s = s * r2 + 1.0 / 120.0;
    s = s * r2 - 1.0 / 6.0;
    return r + r * r2 * s;
}

double CosKernel(double r)
{
    const double r2 = r * r;
    double c = 1.0 / 20922789888000.0;
    c = c * r2 - 1.0 / 87178291200.0;
    c = c * r2 + 1.0 / 479001600.0;
    c = c * r2 - 1.0 / 3628800.0;
    c = c * r2 + 1.0 / 40320.0;
    c = c * r2 - 1.0 / 720.0;
    c = c * r2 + 1.0 / 24.0;
    c = c * r2 - 0.5;
    return 1.0 + r2 * c;
}

// quadrant 0..3 of angle + quarterTurns × π/2, and the reduced argument.
double Reduce(int32_t angle, int32_t quarterTurns, int32_t* quadrant)
{
    const double x = double(angle) / 65536.0;
    const double k = std::floor(x * kTwoOverPi + 0.5);
    *quadrant = (int32_t(k) + quarterTurns) & 3;
    return (x - k * kPiOver2High) - k * kPiOver2Low;
}

int32_t ToFrac(double v)
{
    return int32_t(std::floor(v * kFracOne + 0.5));
}

int32_t SinOfQuadrant(int32_t angle, int32_t quarterTurns)
{
    int32_t quadrant;
    const double r = Reduce(angle, quarterTurns, &quadrant);
    switch (quadrant) {
    case 0:
        return ToFrac(SinKernel(r));
    case 1:
        return ToFrac(CosKernel(r));
    case 2:
        return ToFrac(-SinKernel(r));
    default:
        return ToFrac(-CosKernel(r));
    }
}

} // namespace

PLUGIN_API int32_t FracSin(int32_t angle)
{
    return SinOfQuadrant(angle, 0);
}

PLUGIN_API int32_t FracCos(int32_t angle)
{
    return SinOfQuadrant(angle, 1);
}

PLUGIN_API int32_t FracMul(int32_t a, int32_t b)
{
    const int64_t product = int64_t(a) * b + (int64_t(1) << 29);
    return int32_t(product >> 30);
}

PLUGIN_API void InitHypotTable(void* table)
{
    // Hypot needs no data (see plugin.h); the reserved area is only cleared.
    auto* bytes = static_cast<uint8_t*>(table);
    for (int32_t i = 0; i < kHypotTableSize; ++i)
        bytes[i] = 0;
}
