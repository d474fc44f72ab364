// Driving one invocation of the filter, as an editor would.
#include "app/module_host/filter_host.h"

#include <algorithm>

#include "app/module_host/callback_guard.h"
#include "app/module_host/deep_picture.h"
#include "app/module_host/flare_settings.h"
#include "support/plugin.h"

namespace {

// The host's own callbacks of the run in progress on this thread, reached through guarded
// trampolines: the records hold plain function pointers, with no room for a context.
struct HostProcs {
    HostAbortProc abort = nullptr;
    HostProgressProc progress = nullptr;
    HostDisplayProc display = nullptr;
};
thread_local HostProcs currentProcs;

uint8_t CallAbort()
{
    return currentProcs.abort();
}

void CallProgress(int32_t done, int32_t total)
{
    currentProcs.progress(done, total);
}

int16_t CallDisplay(const PreviewPixelMap* map, const HostDisplayRect* source, int32_t destTop,
                    int32_t destLeft, void* context)
{
    return currentProcs.display(map, source, destTop, destLeft, context);
}

// Installs the run's callbacks for its length, and puts back those of an enclosing run.
class ProcsInstalled {
public:
    explicit ProcsInstalled(const HostProcs& procs) : saved_(currentProcs)
    {
        currentProcs = procs;
    }
    ~ProcsInstalled()
    {
        currentProcs = saved_;
    }
    ProcsInstalled(const ProcsInstalled&) = delete;
    ProcsInstalled& operator=(const ProcsInstalled&) = delete;

private:
    HostProcs saved_;
};

constexpr int kMaxContinueCalls = 64; // the module asks for at most a few areas

bool RectInside(const HostRect& rect, int32_t width, int32_t height)
{
    return rect.top >= 0 && rect.left >= 0 && rect.top < rect.bottom && rect.left < rect.right &&
           rect.bottom <= height && rect.right <= width;
}

bool Empty(const HostRect& rect)
{
    return rect.bottom <= rect.top || rect.right <= rect.left;
}

// The picture reduced by a whole factor, each pixel the mean of its scale × scale box.
void ReducePixel(const PixelView& view, int32_t scale, int32_t row, int32_t column, int32_t plane,
                 uint8_t* out)
{
    const int32_t y0 = row * scale, x0 = column * scale;
    const int32_t y1 = std::min(y0 + scale, view.height), x1 = std::min(x0 + scale, view.width);
    uint32_t sum = 0, count = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++count)
            sum += view.Row(y)[size_t(x) * view.channels + plane];
    *out = uint8_t(count > 0 ? (sum + count / 2) / count : 0);
}

} // namespace

FilterHost::FilterHost(EntryPointProc entry) : entry_(entry) {}

// The module keeps its globals until it is unloaded; they are a block of the support
// library, which the host releases with the module.
FilterHost::~FilterHost()
{
    DisposeHandle(block_.parameters);
    DisposePtr(reinterpret_cast<void*>(dataSlot_));
}

int16_t FilterHost::Call(int16_t selector)
{
    int16_t result = 0;
    entry_(selector, &block_, &dataSlot_, &result);
    return result;
}

FilterOutcome FilterHost::Run(const FilterRequest& request)
{
    FilterOutcome outcome;
    const PixelView& view = request.view;
    if (view.channels != 3 && view.channels != 4) {
        outcome.failure = "the module draws on RGB or RGBA pixels only";
        return outcome;
    }
    // The records hold the picture and the area in 16 bits, and the module draws all of the
    // area: anything larger or outside would be cut short or drawn beside the pixels.
    outcome.failure =
        ViewSizeRefusal(uint64_t(std::max(view.width, 0)), uint64_t(std::max(view.height, 0)));
    if (const std::optional<PixelArea>& area = request.area;
        outcome.failure.empty() && area &&
        (!AreaWellFormed(area->x, area->y, area->width, area->height) ||
         !AreaInPicture(*area, view.width, view.height)))
        outcome.failure =
            "the area " + AreaText(*area) + " " + AreaOutside(view.width, view.height);
    if (!outcome.failure.empty())
        return outcome;
    if (view.sample != SampleType::U8)
        return RunOnDeepPicture(request);
    FillRecords(request);
    const ProcsInstalled installed(
        HostProcs{request.abort, request.progress,
                  request.interactive != nullptr ? request.interactive->display : nullptr});
    TakeCallbackFailure(); // what an earlier run on this thread left is not this run's
    Drive(request, outcome);
    // A callback that failed answered what its contract allows; the run reports why.
    if (CallbackFailed()) {
        outcome.failure = TakeCallbackFailure();
        outcome.recorded = nullptr;
    }
    return outcome;
}

// The module runs on an 8-bit copy of the area (with the dialog, when one is asked for, which
// so shows the picture), and the light it added is carried onto the picture; float samples
// above white also take the flare drawn on black with the same settings. An aborted or failed
// run leaves the picture as it was.
FilterOutcome FilterHost::RunOnDeepPicture(const FilterRequest& request)
{
    const PixelView& view = request.view;
    const PixelArea area = request.area.value_or(PixelArea{0, 0, view.width, view.height});
    FilterOutcome outcome; // Run checked the area against the view
    try {
        PixelBuffer lit = EightBitCopy(view, area);
        FilterRequest eight = request;
        eight.view = lit.View();
        eight.area.reset();
        outcome = Run(eight);
        if (outcome.result != kResultNoError || !outcome.failure.empty())
            return outcome;
        PixelBuffer flare;
        if (HasSamplesAboveWhite(view, area)) {
            flare.Allocate(area.width, area.height, 3);
            FilterRequest onBlack = eight;
            onBlack.view = flare.View();
            onBlack.descriptor = outcome.recorded;
            onBlack.dialogRequest = false;
            onBlack.interactive = nullptr;
            outcome = Run(onBlack);
            if (outcome.result != kResultNoError || !outcome.failure.empty())
                return outcome;
        }
        CarryLightOnto(view, area, lit.View(), flare.View());
    } catch (const std::bad_alloc&) {
        outcome = FilterOutcome{};
        outcome.failure = "out of memory for the 8-bit copy of a deep picture";
    }
    return outcome;
}

void FilterHost::FillRecords(const FilterRequest& request)
{
    const PixelView& view = request.view;
    void** parameters = block_.parameters; // kept from earlier runs of this instance
    block_ = HostFilterBlock{};
    block_.parameters = parameters;
    block_.abortProc = request.abort != nullptr ? LENSFLARE_GUARDED(CallAbort, 1) : nullptr;
    block_.progressProc =
        request.progress != nullptr ? LENSFLARE_GUARDED(CallProgress, 0) : nullptr;
    block_.planes = int16_t(view.channels);
    // A selection, as an editor passes it: the module sizes the flare by this rectangle and
    // draws only inside it.
    const PixelArea area = request.area.value_or(PixelArea{0, 0, view.width, view.height});
    block_.filterRect = HostRect{int16_t(area.y), int16_t(area.x), int16_t(area.y + area.height),
                                 int16_t(area.x + area.width)};
    block_.imageMode = kImageModeRGB;
    block_.colourPlanes = 3;
    block_.extraPlanes[0] = int16_t(view.channels - 3);
    block_.hostCapability = 1;
    block_.inputRate = kFixedOne;
    block_.maskRate = kFixedOne;
    platform_.ownerWindow = request.interactive ? request.interactive->ownerWindow : nullptr;
    block_.platformData = &platform_;
    block_.displayPixels = request.interactive != nullptr && request.interactive->display != nullptr
                               ? LENSFLARE_GUARDED(CallDisplay, kResultOutOfMemory)
                               : nullptr;
    scripting_ = HostScriptingRecord{};
    scripting_.dialogRequest = request.dialogRequest ? 1 : 0;
    scripting_.descriptor = request.descriptor.get();
    scripting_.reader = DescriptorReaderTable();
    scripting_.writer = DescriptorWriterTable();
    block_.scripting = &scripting_;
}

// The selectors in the editor's order; a failed callback ends the run as an error would.
void FilterHost::Drive(const FilterRequest& request, FilterOutcome& outcome)
{
    if (request.interactive != nullptr) {
        outcome.result = Call(kSelectorParameters);
        if (outcome.result != 0 || CallbackFailed())
            return;
    }
    outcome.result = Call(kSelectorPrepare);
    if (outcome.result != 0 || CallbackFailed())
        return;
    outcome.result = Call(kSelectorStart);
    for (int calls = 0; outcome.result == 0 && !CallbackFailed(); ++calls) {
        if (Empty(block_.inRect) && Empty(block_.outRect))
            break;
        if (calls == kMaxContinueCalls) {
            outcome.failure = "the module kept asking for image areas";
            break;
        }
        if (!Deliver(request.view, outcome.failure))
            break;
        outcome.result = Call(kSelectorContinue);
    }
    // Finish releases what start made, whatever happened since.
    const int16_t finished = Call(kSelectorFinish);
    if (outcome.result == 0 && outcome.failure.empty()) {
        outcome.result = finished;
        if (finished == 0)
            outcome.recorded = TakeWrittenDescriptor(scripting_.descriptor);
    }
}

// Input: a copy of the requested area and planes, reduced by the input rate. Output: at full
// size the picture itself, drawn in place; at a reduced rate a throw-away reduced copy.
bool FilterHost::Deliver(const PixelView& view, std::string& failure)
{
    const int32_t scale = std::max(block_.inputRate / kFixedOne, int32_t(1));
    const int32_t width = std::max(view.width / scale, int32_t(1));
    const int32_t height = std::max(view.height / scale, int32_t(1));
    const HostRect& in = block_.inRect;
    const HostRect& out = block_.outRect;
    if ((!Empty(in) && !RectInside(in, width, height)) ||
        (!Empty(out) && !RectInside(out, width, height))) {
        failure = "the module asked for an area outside the image";
        return false;
    }
    if (block_.inLoPlane < 0 || block_.inHiPlane < block_.inLoPlane ||
        block_.inHiPlane >= view.channels || block_.outLoPlane < 0 ||
        block_.outHiPlane < block_.outLoPlane || block_.outHiPlane >= view.channels) {
        failure = "the module asked for planes the image does not have";
        return false;
    }

    const int32_t planes = block_.inHiPlane - block_.inLoPlane + 1;
    const int32_t inWidth = in.right - in.left, inHeight = in.bottom - in.top;
    input_.assign(Empty(in) ? 0 : size_t(inWidth) * inHeight * planes, 0);
    for (int32_t y = 0; y < inHeight && !Empty(in); ++y)
        for (int32_t x = 0; x < inWidth; ++x)
            for (int32_t p = 0; p < planes; ++p) {
                uint8_t* target = &input_[(size_t(y) * inWidth + x) * planes + p];
                ReducePixel(view, scale, in.top + y, in.left + x, block_.inLoPlane + p, target);
            }
    block_.inData = input_.empty() ? nullptr : input_.data();
    block_.inRowBytes = inWidth * planes;
    block_.inColumnBytes = planes;
    block_.inPlaneBytes = 1;

    if (Empty(out)) {
        block_.outData = nullptr;
    } else if (scale == 1) {
        block_.outData = view.Row(out.top) + size_t(out.left) * view.channels + block_.outLoPlane;
        block_.outRowBytes = int32_t(view.rowBytes);
        block_.outColumnBytes = view.channels;
    } else {
        const int32_t outWidth = out.right - out.left, outHeight = out.bottom - out.top;
        scaledOutput_.assign(size_t(outWidth) * outHeight * view.channels, 0);
        for (int32_t y = 0; y < outHeight; ++y)
            for (int32_t x = 0; x < outWidth; ++x)
                for (int32_t p = 0; p < view.channels; ++p)
                    ReducePixel(view, scale, out.top + y, out.left + x, p,
                                &scaledOutput_[(size_t(y) * outWidth + x) * view.channels + p]);
        block_.outData = scaledOutput_.data() + block_.outLoPlane;
        block_.outRowBytes = outWidth * view.channels;
        block_.outColumnBytes = view.channels;
    }
    return true;
}

std::string DescribeResult(int16_t result)
{
    switch (result) {
    case kResultCancelled:
        return "cancelled";
    case kResultOutOfMemory:
        return "out of memory (result code -108)";
    case kResultBadParameters:
        return "unreadable parameters (result code -30100)";
    case kResultWrongMode:
        return "the image is not RGB (result code -30101)";
    case kResultHostTooOld:
        return "the host is too old for the module (result code -30900)";
    default:
        return "the module reported error " + std::to_string(result);
    }
}
