// The test host.
#include "test_host.h"

#include "support/plugin.h"

// Presents an image in memory to the module as a host would and passes selectors to its entry
// point. The constructor sets up the block, callbacks and descriptor tables; Call() hands over the
// same block and data slot each time, which lets the globals persist, and RunWithoutDialog() joins
// the steps into a whole run. The counters are static because the callbacks receive no pointer to
// their host, so each new host resets them for all.
int TestHost::abortPolls = 0;
int TestHost::progressCalls = 0;
bool TestHost::abortAnswer = false;

namespace {

uint8_t CountAbort()
{
    ++TestHost::abortPolls;
    return TestHost::abortAnswer;
}

void CountProgress(int32_t, int32_t)
{
    ++TestHost::progressCalls;
}

// Draws nothing but must be present: without a display callback the parameters selector is
// cancelled.
int16_t DisplayNothing(const PreviewPixelMap*, const HostDisplayRect*, int32_t, int32_t, void*)
{
    return 0;
}

} // namespace

TestHost::TestHost(int16_t width, int16_t height, int16_t planes)
    : pixels(size_t(width) * height * planes, 0)
{
    abortPolls = progressCalls = 0;
    abortAnswer = false;
    block.abortProc = CountAbort;
    block.progressProc = CountProgress;
    block.planes = planes;
    block.filterRect = HostRect{0, 0, height, width};
    block.imageMode = kImageModeRGB;
    block.colourPlanes = 3;
    block.extraPlanes[0] = int16_t(planes - 3);
    block.hostCapability = 1;
    block.inputRate = kFixedOne;
    block.platformData = &platform;
    block.displayPixels = DisplayNothing;
    scripting.reader = DescriptorReaderTable();
    scripting.writer = DescriptorWriterTable();
    block.scripting = &scripting;
}

TestHost::~TestHost()
{
    // The record and the globals outlive finish, so they are freed with the host.
    DisposeHandle(block.parameters);
    DisposePtr(Globals());
}

int16_t TestHost::Call(int16_t selector)
{
    int16_t result = 12345;
    ENTRYPOINT1(selector, &block, &dataSlot, &result);
    return result;
}

Descriptor& TestHost::Record(uint16_t dialogRequest)
{
    descriptor = std::make_shared<Descriptor>();
    // Only a plain pointer goes into the scripting record; the shared pointer above keeps the
    // descriptor alive until the next Record() or the host's end.
    scripting.descriptor = descriptor.get();
    scripting.dialogRequest = dialogRequest;
    return *descriptor;
}

void TestHost::DeliverOutput()
{
    const int32_t width = block.filterRect.right - block.filterRect.left;
    block.outData = pixels.data();
    // Rows are packed at the filter rectangle's width, not the image's: 20 pixels of 4 planes take
    // 80 bytes.
    block.outRowBytes = width * block.planes;
    block.outColumnBytes = block.planes;
}

int16_t TestHost::RunWithoutDialog()
{
    if (scripting.descriptor == nullptr)
        Record();
    for (int16_t selector : {kSelectorPrepare, kSelectorStart}) {
        if (const int16_t result = Call(selector); result != 0)
            return result;
    }
    int16_t result = 0;
    // Ends when both areas are empty or a call fails, so a successful continue has to empty its
    // requests or the loop would not end.
    while (result == 0 && (!EmptyRect(&block.inRect) || !EmptyRect(&block.outRect))) {
        DeliverOutput();
        result = Call(kSelectorContinue);
    }
    // Finish also runs after a failed continue, whose error is still the one returned. A failure
    // in prepare or start returns earlier, without finish.
    const int16_t finished = Call(kSelectorFinish);
    return result != 0 ? result : finished;
}

DescriptorEntry IntegerEntry(const char (&key)[5], int32_t value)
{
    DescriptorEntry entry;
    entry.key = FourCC(key);
    entry.integer = value;
    return entry;
}

DescriptorEntry EnumEntry(const char (&key)[5], const char (&value)[5])
{
    DescriptorEntry entry;
    entry.key = FourCC(key);
    entry.kind = DescriptorEntry::Kind::Enumerated;
    // The type code repeats the key, the same pairing that finish writes for the lens.
    entry.enumType = FourCC(key);
    entry.enumValue = FourCC(value);
    return entry;
}
