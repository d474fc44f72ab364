// The module's abort and progress callbacks take no context, and the module calls them on
// the thread that called it: a thread-local record of the current render serves them.
#include "python/binding/flare_run.h"

#include <memory>
#include <string>

#include "app/module_host/flare_renderer.h"
#include "python/binding/interrupt_watch.h"

namespace py = pybind11;

namespace {

struct RenderCall {
    py::object progress; // None: nothing to tell
    const InterruptWatch& interrupt;
    bool cancelled = false;
    std::exception_ptr error; // what the progress callback raised
};

thread_local RenderCall* currentCall = nullptr;

// The render's record for the callbacks while the module runs on this thread; a render
// inside a progress callback has its own until it returns.
class CurrentCall {
public:
    explicit CurrentCall(RenderCall& call) : outer_(currentCall)
    {
        currentCall = &call;
    }
    ~CurrentCall()
    {
        currentCall = outer_;
    }

private:
    RenderCall* outer_;
};

// [host-thread, lock held] No exception may cross into the module: one stops the render and
// is raised again once the module has returned.
template <typename Step> void Guarded(RenderCall& call, Step step)
{
    try {
        step();
    } catch (...) {
        call.error = std::current_exception();
        call.cancelled = true;
    }
}

// [host-thread]
uint8_t AbortRequested()
{
    const RenderCall* call = currentCall;
    return call->cancelled || call->interrupt.Interrupted() ? 1 : 0;
}

// [host-thread] A callback that returns False cancels; None or anything else goes on.
void ReportProgress(int32_t done, int32_t total)
{
    RenderCall* call = currentCall;
    if (call->cancelled || call->progress.is_none())
        return;
    py::gil_scoped_acquire lock;
    Guarded(*call, [&] {
        if (call->progress(done, total).is(py::bool_(false)))
            call->cancelled = true;
    });
}

bool OnMainThread()
{
    static const unsigned long mainThread =
        py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    return PyThread_get_thread_ident() == mainThread;
}

} // namespace

void RunFlare(const std::string& modulePath, const PixelView& view, const FlareArguments& arguments,
              py::object progress)
{
    InterruptWatch interrupt(OnMainThread());
    RenderCall call{std::move(progress), interrupt, false, nullptr};
    RenderOutcome outcome;
    std::string loadError;
    {
        const CurrentCall current(call);
        py::gil_scoped_release unlocked;
        // One module instance per render: renders on several threads share nothing.
        FlareRenderer renderer;
        if (renderer.Load(modulePath, loadError))
            outcome = renderer.Render(view, arguments.request, AbortRequested, ReportProgress,
                                      arguments.area);
    }
    if (!interrupt.Deliver())
        throw py::error_already_set();
    if (call.error)
        std::rethrow_exception(call.error);
    if (!loadError.empty())
        throw std::runtime_error(loadError);
    if (call.cancelled || outcome.cancelled)
        throw FlareCancelled();
    if (!outcome.error.empty())
        throw std::runtime_error(outcome.error);
}
