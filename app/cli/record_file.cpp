// A record path is compared with the run's files by what they lead to, since an output may
// not exist yet and a link may name the same file twice.
#include "app/cli/record_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// weakly_canonical follows links in the part of the path that exists and only tidies the rest, so
// a file not yet made can be compared. On an error the path is tidied as text: "out/../a.json"
// becomes "a.json".
fs::path Absolute(const std::string& path)
{
    std::error_code code;
    const fs::path absolute = fs::weakly_canonical(fs::absolute(fs::u8path(path), code), code);
    return code ? fs::u8path(path).lexically_normal() : absolute;
}

// `record` must already have gone through Absolute, as the two are compared as plain paths. An
// empty name, as a generated image has for its input, matches nothing.
bool Names(const fs::path& record, const std::string& file)
{
    if (file.empty() || file == "-")
        return false;
    OutputTarget target;
    std::string ignored;
    // A name that cannot be resolved is compared as it stands, and the reason is dropped: only
    // whether both are the same file matters here.
    const std::string leads = ResolveOutput(file, target, ignored) ? target.path : file;
    return Absolute(leads) == record;
}

} // namespace

bool RecordFile::Check(const std::string& path, const std::vector<FileTask>& tasks,
                       std::string& error)
{
    // Stage and Commit work from the path and target set here, so Check has to succeed before
    // either is called.
    path_ = path;
    if (path == "-") { // standard output, which the options keep from the image
        target_ = OutputTarget{path, true};
        return true;
    }
    if (!ResolveOutput(path, target_, error))
        return false;
    const fs::path record = Absolute(target_.path);
    for (const FileTask& task : tasks) {
        if (Names(record, task.input)) {
            error = "--record names the input; choose another file";
            return false;
        }
        if (Names(record, task.output)) {
            error = "--record names the output; choose another file";
            return false;
        }
    }
    if (target_.stream)
        return true;
    const std::string folder = fs::u8path(target_.path).parent_path().u8string();
    return CanCreateFilesIn(folder, error);
}

bool RecordFile::Stage(const std::string& text, std::string& error)
{
    // Kept in the object because a stream gets nothing until Commit, and the writer below reads it
    // from here as well.
    text_ = text;
    if (target_.stream)
        return true;
    staged_ = std::make_unique<StagedFile>(target_.path);
    return staged_->Write(
        [&](const OutputTarget& into, std::string& why) {
            std::ofstream file(fs::u8path(into.path), std::ios::binary);
            file << text_;
            // Closed before the test, since buffered bytes may fail to reach the disk only at this
            // point.
            file.close();
            if (!file)
                why = "cannot write the action file";
            return bool(file);
        },
        error);
}

bool RecordFile::Commit(std::string& error)
{
    if (staged_)
        return staged_->Commit(error);
    if (path_ == "-") {
        // fwrite may only fill the buffer, so the flush is checked too.
        if (std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size() ||
            std::fflush(stdout) != 0) {
            error = "cannot write the action to standard output";
            return false;
        }
        return true;
    }
    // Reached for a stream target other than "-", which is opened only now.
    std::ofstream stream(fs::u8path(target_.path), std::ios::binary);
    stream << text_;
    stream.close();
    if (!stream)
        error = "cannot write the action file";
    return bool(stream);
}
