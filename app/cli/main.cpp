// lensflare: applies the Lens Flare filter module to image files, as an editor would.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>

#include "app/cli/action_file.h"
#include "app/cli/exit_codes.h"
#include "app/cli/file_tasks.h"
#include "app/cli/module_commands.h"
#include "app/cli/option_descriptor.h"
#include "app/cli/options.h"
#include "app/cli/process_memory.h"
#include "app/cli/record_file.h"
#include "app/cli/run_files.h"
#include "app/cli/terminal.h"
#include "app/module_host/filter_host.h"
#include "app/module_host/interactive.h"
#include "app/module_host/module_loader.h"
#include "version/lensflare_version.h"

namespace {

// Takes the command line from its options to an exit code. Main answers help, version, info and
// about itself and hands the rest to Run, which checks the action, the outputs and the record file
// before it loads the module, then filters the files and commits the record. Problems found here
// go through Fail, which reports one and returns the exit code it was given, so a step can end the
// run in one statement.
int Fail(int code, const std::string& subject, const std::string& problem)
{
    ReportError(subject, problem);
    return code;
}

// The action file's text; "-" reads standard input.
bool ReadText(const std::string& path, std::string& text, std::string& error)
{
    std::ostringstream content;
    if (path == "-") {
        content << std::cin.rdbuf();
        if (std::cin.bad()) {
            error = "cannot read the action from standard input";
            return false;
        }
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            error = "cannot open the action file";
            return false;
        }
        content << file.rdbuf();
    }
    text = content.str();
    return true;
}

int Run(const Options& options)
{
    const auto started = std::chrono::steady_clock::now();
    Action action;
    std::string subject, error;
    if (!options.actionFile.empty()) {
        std::string text;
        if (!ReadText(options.actionFile, text, error) || !ParseAction(text, action, error))
            return Fail(kExitBadInput, Subject(options.actionFile), error);
    }
    std::vector<FileTask> tasks;
    if (!PlanFileTasks(options, tasks, subject, error))
        return Fail(kExitBadInput, subject, error);
    RecordFile record;
    const bool recording = !options.recordFile.empty();
    // Checked after the planning because it takes the tasks, and before the module is loaded, so a
    // bad record path costs no rendering.
    if (recording && !record.Check(options.recordFile, tasks, error))
        return Fail(kExitBadInput, Subject(options.recordFile, true), error);

    LoadedModule module;
    const std::string modulePath =
        options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    if (!LoadModule(modulePath, module, error))
        return Fail(kExitModuleFailed, modulePath, error);

    InteractiveSession session;
    FilterSettings settings;
    settings.descriptor = DescriptorFromOptions(options, action);
    settings.dialog = options.dialog || action.dialog;
    settings.interactive = &session;
    // Only stages the record; the Commit further down puts it in place once images are written.
    // The played action's pass-through part is carried over beside the recorded descriptor. The
    // lambda holds locals of Run by reference, so it must not be called after Run returns.
    if (recording)
        settings.keepRecord = [&](const Descriptor& recorded, std::string& why) {
            Action kept;
            kept.descriptor = std::make_shared<Descriptor>(recorded);
            kept.passThrough = action.passThrough;
            return record.Stage(FormatAction(kept), why);
        };
    // This return comes before the common unload below, so it unloads the module itself.
    if (settings.dialog && !BeginInteractive(session, error)) {
        UnloadModule(module);
        return Fail(kExitBadInput, "", error);
    }
    // Declared outside the block, which ends the host while the module its entry point belongs to
    // is still loaded.
    RunSummary summary;
    {
        // The first file, and its dialog; render lanes make instances of their own.
        FilterHost host(module.entry);
        summary = RunFileTasks(tasks, options, host, settings);
    }
    if (settings.dialog)
        EndInteractive(session);
    UnloadModule(module);

    // The images are in place: the record follows at once, even when a cancel came after them.
    if (recording && summary.recorded && summary.written > 0 && !record.Commit(error))
        return Fail(kExitBadInput, Subject(options.recordFile, true), error);
    // Goes to standard error, since standard output may carry image data or the record. The wall
    // time counts from the top of Run, so it includes planning and loading the module.
    if (options.timings) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr,
                     "lensflare: read %.3f s, filter %.3f s, write %.3f s; %zu file%s in %.3f s",
                     summary.readSeconds, summary.filterSeconds, summary.writeSeconds, tasks.size(),
                     tasks.size() == 1 ? "" : "s", wall);
        // Where a batch's time goes: the rendering, one file at a time, stalled behind reads.
        if (tasks.size() > 1)
            std::fprintf(stderr, "; rendering waited %.3f s for reads, %.3f s for room",
                         summary.readWaitSeconds, summary.roomWaitSeconds);
        std::fputc('\n', stderr);
    }
    return summary.exitCode;
}

int Main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error))
        return Fail(kExitBadInput, "", error);
    // Help and version need no module, so they are answered before its path is worked out; with
    // both given, help wins.
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("lensflare %s\n", LENSFLARE_VERSION_TEXT);
        return kExitDone;
    }
    // Used by the two module commands only; Run works the path out again by the same rule, so the
    // two must stay alike.
    const std::string modulePath =
        options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    if (options.info)
        return RunInfoCommand(modulePath);
    if (options.about)
        return RunAboutCommand(modulePath);
    // The handler is in place before Run creates its first temporary file.
    InstallInterruptHandler();
    KeepFreedMemoryForReuse();
    return Run(options);
}

} // namespace

// Nothing escapes: a failure no room caught is one line and an exit code, and the output of
// the run in progress was never committed.
int main(int argc, char** argv)
{
    // bad_alloc derives from std::exception, so its clause must stay first; otherwise running out
    // of memory would end with kExitModuleFailed instead of kExitBadInput.
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(kExitBadInput, "", "not enough memory");
    } catch (const std::exception& caught) {
        return Fail(kExitModuleFailed, "", std::string("unexpected failure: ") + caught.what());
    } catch (...) {
        return Fail(kExitModuleFailed, "", "unexpected failure");
    }
}
