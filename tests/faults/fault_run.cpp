// Whole runs of the module for the fault sweeps.
#include "fault_run.h"

#include "support/plugin_testing.h"

namespace {

// Runs the module with chosen settings and an abort at a chosen poll. AbortAtPoll sets the target
// and restarts the count, the callback counts up during the run, and AbortPolls reads the total
// afterwards. The two variables are shared by all hosts and Run leaves them alone, so arm them
// anew before each run.
int32_t abortTarget = 0;
int32_t abortPolls = 0;

uint8_t AbortAtTarget() // [host-thread]: only thread 0 of the pool, the caller, polls
{
    // Counting starts at 1, so a target of 0 never matches, and polls after the matching one
    // answer false again.
    return ++abortPolls == abortTarget;
}

} // namespace

std::vector<uint8_t> PatternImage(int32_t width, int32_t height, int32_t planes)
{
    std::vector<uint8_t> pixels(size_t(width) * height * planes);
    // Values stay within 40 to 159; i = 7 gives 40 + 260 % 120 = 60.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(40 + (i * 37 + i / 7) % 120);
    return pixels;
}

void AbortAtPoll(int32_t k)
{
    abortTarget = k;
    abortPolls = 0;
}

int32_t AbortPolls()
{
    return abortPolls;
}

AbortingHost::AbortingHost(int16_t width, int16_t height, int16_t planes)
    : TestHost(width, height, planes), pattern(PatternImage(width, height, planes))
{
    block.abortProc = AbortAtTarget;
}

int16_t AbortingHost::Run(const FlareSettings& settings)
{
    Descriptor& recorded = Record();
    recorded.entries.push_back(IntegerEntry("Brgh", settings.brightness));
    recorded.entries.push_back(PointEntry(FourCC("FlrC"), settings.centreX, settings.centreY));
    DescriptorEntry lens = EnumEntry("Lns ", "Zm  ");
    // Replaces the value set by the line above with the chosen lens.
    lens.enumValue = settings.lens;
    recorded.entries.push_back(lens);
    pixels = pattern;
    const int16_t result = RunWithoutDialog();
    TakeWrittenDescriptor(scripting.descriptor); // what finish recorded, if it ran
    return result;
}

std::vector<uint8_t> ReferencePixels(int16_t width, int16_t height, const FlareSettings& settings)
{
    AbortingHost host(width, height);
    AbortAtPoll(0);
    // An empty result marks a failed run.
    if (host.Run(settings) != kResultNoError)
        return {};
    return host.pixels;
}

bool EmptyRequests(const HostRect& rect)
{
    return rect.top == 0 && rect.left == 0 && rect.bottom == 0 && rect.right == 0;
}

bool ProfilesReleased(const FlareGlobals* globals)
{
    return globals->red == nullptr && globals->green == nullptr && globals->blue == nullptr;
}
