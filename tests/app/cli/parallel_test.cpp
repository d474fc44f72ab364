// Batches spread by GNU parallel, as the README shows: runs started at once into one folder
// (one that does not exist yet, and the same file twice at once) never clobber each other
// and write the bytes of one batch.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

#include "fixtures.h"
#include "run_program.h"

namespace fs = std::filesystem;

TEST(Parallel, ConcurrentRunsIntoOneFolderWriteTheBytesOfOneBatch)
{
    ASSERT_EQ(std::system("command -v parallel >/dev/null"), 0)
        << "GNU parallel is missing; tools/install-deps installs it";
    ScratchFolder folder;
    std::string inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string name = folder.Path("in" + std::to_string(i) + (i % 3 ? ".png" : ".jpg"));
        Save(TestImage(48 + 5 * i, 36 + 3 * i, 3), name, i % 3 ? WriteOptions{} : AsJpeg());
        inputs += " " + name;
    }
    WriteFile(folder.Path("look.json"), R"({"descriptor": [{"key": "Brgh", "integer": 160},
        {"key": "FlrC", "point": [0.3, 0.6]}, {"key": "Lns ", "enum": ["Lns ", "Nkn "]}]})");
    const std::string look = "--quiet --action " + folder.Path("look.json") + " --out-dir ";
    ProgramRun batch = RunLensflare(look + folder.Path("one") + inputs);
    ASSERT_EQ(batch.exitCode, 0) << batch.errorOutput;

    const char* output = std::getenv("LENSFLARE_OUTPUT_DIR");
    const std::string program = std::string(output ? output : ".") + "/bin/lensflare";
    // Parallel keeps its own files under HOME and TMPDIR: the scratch folder.
    const std::string runner = "HOME=" + folder.root + " TMPDIR=" + folder.root +
                               " parallel --will-cite --halt now,fail=1 ";
    const struct {
        const char* name;
        const char* jobs;
        bool twice; // each file listed twice: two runs may write one output at once
    } cases[] = {
        {"one file a run, six at once", "-j 6 -N 1", false},
        {"three files a run", "-j 4 -N 3", false},
        {"every file twice, at once", "-j 8 -N 1", true},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string into = folder.Path("many" + std::to_string(index++));
        const std::string command = runner + c.jobs + " " + program + " " + look + into +
                                    " {} :::" + inputs + (c.twice ? inputs : "") + " 2>" +
                                    folder.Path("errors.txt");
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.name << ": " << ReadFile(folder.Path("errors.txt"));
        EXPECT_EQ(CountFiles(into), 12) << c.name << ": every output, no temporary file left";
        for (const auto& entry : fs::directory_iterator(folder.Path("one"))) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(ReadFile(into + "/" + name) == ReadFile(entry.path().string()))
                << c.name << ": " << name;
        }
    }
}
