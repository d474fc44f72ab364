// The module under a hostile host: filter rectangles out of order or anywhere in the 16-bit
// plane, plane counts and extra planes of any size, zero, negative and overlapping strides,
// any image mode, mask flags, scales and capability, and a parameter record holding anything.
// The host delivers exactly the area it is asked for, laid out as its strides say; the module
// may write only the red, green and blue bytes of those pixels and must release all it holds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

#include "fuzz_image.h"
#include "support/plugin_testing.h"
#include "test_host.h"

namespace {

constexpr int kMaxContinueCalls = 3;
constexpr int32_t kMaxPlanesDelivered = 8;
constexpr int64_t kMaxBufferBytes = 32 << 20;

template <typename T> T Small(FuzzedDataProvider& in, T low, T high)
{
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<T>(low, high) : in.ConsumeIntegral<T>();
}

int16_t Wrapped(int32_t value)
{
    return int16_t(uint16_t(uint32_t(value)));
}

HostRect FilterRect(FuzzedDataProvider& in)
{
    HostRect rect;
    rect.top = Small<int16_t>(in, -8, 40);
    rect.left = Small<int16_t>(in, -8, 40);
    rect.bottom = Wrapped(rect.top + in.ConsumeIntegralInRange(-4, 40));
    rect.right = Wrapped(rect.left + in.ConsumeIntegralInRange(-4, 56));
    return rect;
}

// Centre fractions of any bits, brightness and lens type of any value.
void FillParameters(FuzzedDataProvider& in, FlareParameters& parameters)
{
    if (in.ConsumeBool()) {
        const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(sizeof parameters);
        if (!bytes.empty())
            std::memcpy(&parameters, bytes.data(), bytes.size());
        return;
    }
    parameters.centreX = in.ConsumeFloatingPointInRange(-2.0f, 3.0f);
    parameters.centreY = in.ConsumeFloatingPointInRange(-2.0f, 3.0f);
    parameters.brightness = Small<int16_t>(in, 10, 300);
    parameters.lensType = Small<int16_t>(in, -1, 4);
}

// The output area the module asked for, laid out by the host's strides.
struct Delivery {
    int32_t width = 0, height = 0, span = 0; // span: bytes of one pixel the host delivers
    int32_t rowBytes = 0, columnBytes = 0;
    int64_t origin = 0; // offset of pixel (0, 0) in the buffer
    std::vector<uint8_t> buffer;

    // False when the host would not lay out an area this large.
    bool Lay(const HostFilterBlock& block, FuzzedDataProvider& in)
    {
        width = block.outRect.right - block.outRect.left;
        height = block.outRect.bottom - block.outRect.top;
        // The module draws only into the first three planes; more than a few are not laid out.
        span = std::min(block.outHiPlane - block.outLoPlane + 1, kMaxPlanesDelivered);
        if (in.ConsumeBool()) { // a layout a careful host might use, top-down or bottom-up
            columnBytes = std::max(span, 1) * (in.ConsumeBool() ? 1 : -1);
            rowBytes = std::max(width, 1) * columnBytes * (in.ConsumeBool() ? 1 : -1);
        } else {
            columnBytes = in.ConsumeIntegralInRange(-12, 12);
            rowBytes = in.ConsumeIntegralInRange(-1024, 1024);
        }
        buffer.clear();
        if (width <= 0 || height <= 0 || span <= 0)
            return true;
        const int64_t rowReach = int64_t(height - 1) * rowBytes;
        const int64_t columnReach = int64_t(width - 1) * columnBytes;
        origin = -(std::min<int64_t>(rowReach, 0) + std::min<int64_t>(columnReach, 0));
        const int64_t size =
            origin + std::max<int64_t>(rowReach, 0) + std::max<int64_t>(columnReach, 0) + span;
        if (size > kMaxBufferBytes)
            return false;
        buffer.resize(size_t(size));
        FillPattern(buffer);
        return true;
    }

    // Whether the byte at this offset is a red, green or blue byte of a delivered pixel.
    bool Writable(size_t offset) const
    {
        const int64_t fromOrigin = int64_t(offset) - origin;
        for (int32_t y = 0; y < height; ++y) {
            const int64_t inRow = fromOrigin - int64_t(y) * rowBytes;
            for (int32_t b = 0; b < std::min(span, 3); ++b) {
                const int64_t v = inRow - b;
                if (columnBytes == 0
                        ? v == 0
                        : v % columnBytes == 0 && v / columnBytes >= 0 && v / columnBytes < width)
                    return true;
            }
        }
        return false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    PITestingSetThreadCount(in.ConsumeIntegralInRange(1, 4));

    TestHost host(1, 1);
    HostFilterBlock& block = host.block;
    block.filterRect = FilterRect(in);
    block.planes = Small<int16_t>(in, 0, 6);
    block.colourPlanes = Small<int16_t>(in, 0, 4);
    for (int16_t& extra : block.extraPlanes)
        extra = Small<int16_t>(in, 0, 2);
    block.imageMode = in.ConsumeBool() ? kImageModeRGB : in.ConsumeIntegral<int16_t>();
    block.haveMask = in.ConsumeIntegral<uint8_t>();
    block.isFloating = in.ConsumeIntegral<uint8_t>();
    block.hostCapability = in.ConsumeBool() ? 1 : in.ConsumeIntegral<int8_t>();
    block.inputRate = in.ConsumeBool() ? kFixedOne : in.ConsumeIntegral<int32_t>();
    if (in.ConsumeBool()) {
        block.parameters = NewHandle(sizeof(FlareParameters));
        FillParameters(in, *host.Parameters());
    }
    if (in.ConsumeBool())
        host.Record(in.ConsumeBool() ? 0 : 1);
    const bool interactive = in.ConsumeBool();

    if (interactive && host.Call(kSelectorParameters) != kResultNoError)
        return 0;
    if (host.Call(kSelectorPrepare) == kResultNoError &&
        host.Call(kSelectorStart) == kResultNoError) {
        Delivery delivery;
        for (int calls = 0; calls < kMaxContinueCalls; ++calls) {
            if (EmptyRect(&block.inRect) && EmptyRect(&block.outRect))
                break;
            if (!delivery.Lay(block, in))
                break;
            block.outData =
                delivery.buffer.empty() ? nullptr : delivery.buffer.data() + delivery.origin;
            block.outRowBytes = delivery.rowBytes;
            block.outColumnBytes = delivery.columnBytes;
            const int16_t result = host.Call(kSelectorContinue);
            CheckOnlyWritableChanged(delivery.buffer,
                                     [&](size_t offset) { return delivery.Writable(offset); });
            if (result != kResultNoError)
                break;
        }
    }
    host.Call(kSelectorFinish);
    TakeWrittenDescriptor(host.scripting.descriptor);
    const FlareGlobals* globals = host.Globals();
    if (globals != nullptr &&
        (globals->threads != nullptr || globals->screenTable != nullptr || globals->red != nullptr))
        std::abort();
    return 0;
}
