// The flare's parameters at the edges of their ranges record and replay exactly, and the values
// beyond them are refused with the same message whether they come from the command line or
// from an action file.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run_program.h"

namespace {

// Wraps one descriptor entry into a whole action file. The entry is inserted as it is, so it must
// be valid JSON by itself.
std::string ActionWith(const std::string& entry)
{
    return R"({"dialog": false, "descriptor": [)" + entry + "]}";
}

} // namespace

// Each value makes a round trip: the first run takes it from the command line and records it, the
// second takes it from that record alone. Equal records and equal images then show that nothing
// was lost on the way.
TEST(ParameterEdges, ValuesAtTheEdgesRecordAndReplayExactly)
{
    struct Edge {
        std::string options;
        // Looked for as a substring of the whole record, so for a centre one matching coordinate
        // is enough.
        const char* recorded; // as the record writes it
    };
    // 1e-45 lies at the bottom of single precision: the nearest value is about 1.4e-45, the
    // smallest above zero, and the record must still show the short form.
    const Edge edges[] = {
        {"--brightness 10", "\"integer\": 10"},
        {"--brightness 300", "\"integer\": 300"},
        {"--center -10,-10", "-10.0"},
        {"--center 10,10", "10.0"},
        {"--center 0,0", "0.0"},
        {"--center 0.1,0.7", "0.1"}, // kept in single precision, written as given
        {"--center 1e-45,0.5", "1e-45"},
        {"--center 0.4,0.4", "0.4"}, // the default
        {"--lens zoom", "\"Zm  \""},
        {"--lens movie", "\"PnVs\""},
        {"--lens 35mm", "\"Nkn \""},
        {"--lens 105mm", "\"Nkn1\""},
    };
    for (const Edge& edge : edges) {
        ScratchFolder folder;
        const ProgramRun first =
            RunLensflare("--quiet " + edge.options + " --record " + folder.Path("a.json") +
                         " --scene 48x32 " + folder.Path("a.png"));
        // Fatal, because the steps below read the files this run writes.
        ASSERT_EQ(first.exitCode, 0) << edge.options << ": " << first.errorOutput;
        const std::string recorded = ReadFile(folder.Path("a.json"));
        EXPECT_NE(recorded.find(edge.recorded), std::string::npos) << edge.options << recorded;
        // Catches single-precision values printed with double digits: 0.1 would appear as
        // 0.10000000149, which has seven zeros in a row after the 1.
        EXPECT_EQ(recorded.find("0000000"), std::string::npos) << edge.options << recorded;
        // The option is not repeated, so the value can come only from a.json. The scene size must
        // match the first run's, or the images could not be equal.
        const ProgramRun replay =
            RunLensflare("--quiet --action " + folder.Path("a.json") + " --record " +
                         folder.Path("b.json") + " --scene 48x32 " + folder.Path("b.png"));
        ASSERT_EQ(replay.exitCode, 0) << edge.options << ": " << replay.errorOutput;
        EXPECT_EQ(ReadFile(folder.Path("b.json")), recorded) << edge.options;
        // Compared inside EXPECT_TRUE so that a failure does not print the binary image data.
        EXPECT_TRUE(ReadFile(folder.Path("b.png")) == ReadFile(folder.Path("a.png")))
            << edge.options << ": the replay draws other pixels";
    }
}

// Gives each value once as an option and once in an action file, and expects the same rule and the
// same quoted value in both errors.
TEST(ParameterEdges, ValuesBeyondTheEdgesAreRefusedAlikeFromBothSides)
{
    struct Beyond {
        std::string option;  // on the command line
        std::string entry;   // the same value in an action file
        std::string message; // both say it
    };
    const std::string brightness = "--brightness must be a whole number from 10 to 300";
    const std::string centre = "--center must be X,Y as fractions from -10 to 10";
    const std::string lens = "--lens must be zoom, movie, 35mm or 105mm (or 0, 1, 2, 3)";
    // Large numbers are spelled 1e+06 on the command line but 1e6 in the JSON, because the
    // action's error must quote the number in the command line's spelling.
    const Beyond cases[] = {
        {"--brightness 9", R"({"key": "Brgh", "integer": 9})", brightness},
        {"--brightness 301", R"({"key": "Brgh", "integer": 301})", brightness},
        {"--brightness 0", R"({"key": "Brgh", "integer": 0})", brightness},
        {"--brightness -5", R"({"key": "Brgh", "integer": -5})", brightness},
        {"--center 10.5,0.5", R"({"key": "FlrC", "point": [10.5, 0.5]})", centre},
        {"--center 0.5,-10.0001", R"({"key": "FlrC", "point": [0.5, -10.0001]})", centre},
        {"--center 1e+06,0.5", R"({"key": "FlrC", "point": [1e6, 0.5]})", centre},
        {"--center 1e+308,0.5", R"({"key": "FlrC", "point": [1e308, 0.5]})", centre},
        {"--lens Fish", R"({"key": "Lns ", "enum": ["Lns ", "Fish"]})", lens},
    };
    for (const Beyond& c : cases) {
        ScratchFolder folder;
        const ProgramRun command =
            RunLensflare("--quiet " + c.option + " --scene 16x16 " + folder.Path("a.png"));
        EXPECT_EQ(command.exitCode, 2) << c.option;
        EXPECT_NE(command.errorOutput.find(c.message), std::string::npos)
            << c.option << ": " << command.errorOutput;
        // The value after the first space: "--center 10.5,0.5" gives "10.5,0.5". Both error
        // messages are checked against this one text.
        const std::string text = c.option.substr(c.option.find(' ') + 1);
        EXPECT_NE(command.errorOutput.find("not \"" + text + "\""), std::string::npos)
            << c.option << ": " << command.errorOutput;

        WriteFile(folder.Path("a.json"), ActionWith(c.entry));
        const ProgramRun action = RunLensflare("--quiet --action " + folder.Path("a.json") +
                                               " --scene 16x16 " + folder.Path("a.png"));
        EXPECT_EQ(action.exitCode, 2) << c.entry;
        EXPECT_NE(action.errorOutput.find(c.message), std::string::npos)
            << c.entry << ": " << action.errorOutput;
        EXPECT_NE(action.errorOutput.find("not \"" + text + "\""), std::string::npos)
            << c.entry << ": " << action.errorOutput;
        // Both runs name a.png as their output, so this one check at the end covers both refusals.
        EXPECT_FALSE(FileExists(folder.Path("a.png"))) << c.entry;
    }
}
