// The module's descriptor reading, driven through the host program's reader tables with
// whatever a recorded descriptor may hold: any keys, types, values and orders, non-finite and
// huge points, out-of-range integers, unknown enumerations, an early end. Each input is read
// at prepare and rendered into a small RGBA image whose alpha must come through untouched;
// what finish records must read back to the same parameters.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

#include "fuzz_image.h"
#include "support/plugin_testing.h"
#include "test_host.h"

namespace {

constexpr uint32_t kKeys[] = {kKeyBrightness, kKeyCentre, kKeyLens, kPointHorizontalKey,
                              kPointVerticalKey};
constexpr uint32_t kClasses[] = {kPointClass};
// The lens codes and one code of the wrong kind.
constexpr uint32_t kEnumValues[] = {kLenses[0].code, kLenses[1].code, kLenses[2].code,
                                    kLenses[3].code, kLensEnumType};
constexpr double kNotable[] = {std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               1e300,
                               -1e300,
                               3.5e38,
                               1e10,
                               -2147483648.0,
                               65536.0,
                               -0.0,
                               1.0,
                               0.5};
constexpr int kMaxDepth = 2;

template <size_t n> uint32_t Code(FuzzedDataProvider& in, const uint32_t (&known)[n])
{
    return in.ConsumeBool() ? in.PickValueInArray(known) : in.ConsumeIntegral<uint32_t>();
}

double Number(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeProbability<double>();
    case 1:
        return in.PickValueInArray(kNotable);
    case 2: {
        const uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default:
        return in.ConsumeFloatingPoint<double>();
    }
}

void FillDescriptor(FuzzedDataProvider& in, Descriptor& descriptor, int depth)
{
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        DescriptorEntry entry;
        entry.key = Code(in, kKeys);
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            entry.integer = in.ConsumeIntegral<int32_t>();
            break;
        case 1:
            entry.kind = DescriptorEntry::Kind::Float;
            entry.number = Number(in);
            break;
        case 2:
            entry.kind = DescriptorEntry::Kind::Enumerated;
            entry.enumType = Code(in, kKeys);
            entry.enumValue = Code(in, kEnumValues);
            break;
        case 3: {
            const double x = Number(in);
            entry = PointEntry(entry.key, x, Number(in));
            break;
        }
        default:
            entry.kind = DescriptorEntry::Kind::Object;
            entry.classCode = Code(in, kClasses);
            entry.object = std::make_shared<Descriptor>();
            if (depth < kMaxDepth)
                FillDescriptor(in, *entry.object, depth + 1);
        }
        descriptor.entries.push_back(std::move(entry));
    }
}

// The parameters that finish recorded, read into a fresh instance.
FlareParameters ReadBack(const std::shared_ptr<Descriptor>& recorded)
{
    TestHost replay(1, 1);
    replay.scripting.descriptor = recorded.get();
    if (replay.Call(kSelectorPrepare) != kResultNoError)
        std::abort();
    return *replay.Parameters();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    PITestingSetThreadCount(1); // the host records fuzzer varies the threads
    const int16_t width = in.ConsumeIntegralInRange<int16_t>(1, 40);
    const int16_t height = in.ConsumeIntegralInRange<int16_t>(1, 30);
    const uint16_t dialogRequest = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint16_t>();

    TestHost host(width, height, 4);
    FillPattern(host.pixels);
    FillDescriptor(in, host.Record(dialogRequest), 0);
    const int16_t result = host.RunWithoutDialog();
    const std::shared_ptr<Descriptor> recorded = TakeWrittenDescriptor(host.scripting.descriptor);

    CheckOnlyWritableChanged(
        host.pixels, [&](size_t offset) { return result == kResultNoError && offset % 4 < 3; });
    const FlareGlobals* globals = host.Globals();
    if (globals->threads != nullptr || globals->screenTable != nullptr || globals->red != nullptr)
        std::abort(); // finish and the rendering call release what they hold

    if (result == kResultNoError && recorded != nullptr) {
        const FlareParameters read = ReadBack(recorded);
        if (std::memcmp(&read, host.Parameters(), sizeof read) != 0)
            std::abort();
    }
    return 0;
}
