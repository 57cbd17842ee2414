// The command lines of the game and the simulator, run as a user types them: what each bad
// value makes the program say, its exit code, and that the data folder option takes both names.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/app/run_program.h"

namespace {

using apptest::RunProgram;

// One row is one run of a program with what it must leave behind. The tables below fill the fields
// by position, and the last three are all strings, so a changed order or a new field in the middle
// still compiles while values land in the wrong check. Add new fields at the end.
struct Case {
    const char* program;            // HEPTAD_GAME_PATH or HEPTAD_SIM_PATH
    std::vector<std::string> args;  // "{data}" stands for a fresh folder of the test's
    // A row that sets anything here replaces the default blank HEPTAD_CONFIG_URL, so it has to
    // blank that variable itself if it is not the one under test, as the HEPTAD_VAST_TAG row does.
    std::vector<std::string> env;
    int exitCode;
    // Compared as a whole line, not as a part of one, so the program's name and the punctuation
    // count too.
    std::string firstErrorLine;  // empty: nothing checked on stderr
    std::string outContains;     // empty: stdout must be empty
    std::string fileInData;      // a file the run must leave in the data folder
};

const char* const kGame = HEPTAD_GAME_PATH;
const char* const kSim = HEPTAD_SIM_PATH;

// Compares addresses, not text: a row must pass kGame itself, since an equal path held in another
// string could be taken for the simulator.
std::string ProgramName(const char* program) { return program == kGame ? "heptad" : "heptad-sim"; }

// GoogleTest finds this by its name and the namespace of Case, and uses it to show the parameter
// of a failed test. Without it the struct would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << ProgramName(c.program);
    // The quotes keep an empty argument visible: {"--data-dir", ""} prints as heptad '--data-dir'
    // ''.
    for (const std::string& a : c.args) *os << " '" << a << "'";
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, SaysWhatIsWrongAndExits) {
    const Case& c = GetParam();
    // Lives to the end of the body, because the last check looks for a file in it after the
    // program has ended.
    const apptest::TempFolder data("heptad-cli-data");
    // A copy, as the parameter is const and the placeholder has to be replaced by this run's own
    // path.
    std::vector<std::string> args = c.args;
    // Only an argument that is exactly {data} is replaced; one such as {data}/sub would reach the
    // program as written.
    for (std::string& a : args)
        if (a == "{data}") a = data.path().string();
    // No configuration address from the machine running the tests.
    std::vector<std::string> env = c.env;
    if (env.empty()) env.push_back("HEPTAD_CONFIG_URL=");
    const apptest::ProgramResult r = RunProgram(c.program, args, env);

    // A wrong exit code does not stop the test, so the output checks below still add their
    // findings.
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::vector<std::string> errLines = apptest::LinesOf(r.err);
    if (!c.firstErrorLine.empty()) {
        // Has to stop the test here: errLines[0] below would read past the end of an empty list.
        ASSERT_FALSE(errLines.empty()) << "nothing said on stderr";
        EXPECT_EQ(errLines[0], c.firstErrorLine);
        // Rows with variables of their own are held to the first line only. For example, --seed
        // abc must give exactly two lines, while the gopher address from the environment is
        // checked on its first line alone.
        if (c.exitCode == 2 && c.env.empty()) {
            // One line of what and why, then where the options are: not the whole usage.
            ASSERT_EQ(errLines.size(), 2u) << r.err;
            EXPECT_EQ(errLines[1], "Run '" + ProgramName(c.program) + " --help' for the options.");
        }
    }
    // For a refused value this also proves that no result or help text went to stdout before the
    // program gave up.
    if (c.outContains.empty()) {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_NE(r.out.find(c.outContains), std::string::npos) << r.out;
    }
    // Useful only in a row that also passes {data}; otherwise the program is never told of this
    // folder.
    if (!c.fileInData.empty()) {
        EXPECT_TRUE(std::filesystem::exists(data.path() / c.fileInData)) << c.fileInData;
    }
}

// The upper end is 2 to the power 64, minus 1. The rows below try -3 and 18446744073709551616, one
// past that end, and both must get this text rather than "not a number".
const std::string kEveryNumber = "a whole number from 0 to 18446744073709551615";

// GoogleTest numbers the rows by position, as in Game/CommandLineTest.SaysWhatIsWrongAndExits/0,
// so a row put in the middle renames those after it. The rows tell apart text that is no number
// (abc, 2x, nan), a number out of range (-3, 0 seconds) and a missing value, where --seed comes
// last.
INSTANTIATE_TEST_SUITE_P(
    Game, CommandLineTest,
    ::testing::Values(
        Case{kGame, {"--seed", "abc"}, {}, 2, "heptad: --seed abc: not a number", "", ""},
        Case{kGame, {"--seed", "-3"}, {}, 2, "heptad: --seed -3: must be " + kEveryNumber, "", ""},
        Case{kGame,
             {"--seed", "18446744073709551616"},
             {},
             2,
             "heptad: --seed 18446744073709551616: must be " + kEveryNumber,
             "",
             ""},
        Case{kGame, {"--headless-smoke", "--seed"}, {}, 2, "heptad: --seed: needs a value", "", ""},
        Case{kGame, {"--seconds", "0"}, {}, 2, "heptad: --seconds 0: must be more than 0", "", ""},
        Case{kGame, {"--seconds", "nan"}, {}, 2, "heptad: --seconds nan: not a number", "", ""},
        Case{kGame, {"--seconds", "2x"}, {}, 2, "heptad: --seconds 2x: not a number", "", ""},
        Case{kGame, {"--data-dir", ""}, {}, 2, "heptad: --data-dir '': empty", "", ""},
        Case{kGame,
             {"--config-url", "ftp://config.example/c.json"},
             {},
             2,
             "heptad: --config-url ftp://config.example/c.json: not an http or https address",
             "",
             ""},
        Case{kGame,
             {"--config-url", "file:///etc/passwd"},
             {},
             2,
             "heptad: --config-url file:///etc/passwd: not an http or https address",
             "",
             ""},
        Case{kGame,
             {"--config-url", "javascript:alert(1)"},
             {},
             2,
             "heptad: --config-url javascript:alert(1): not an http or https address",
             "",
             ""},
        Case{kGame,
             {"--config-url", "config.example/c.json"},
             {},
             2,
             "heptad: --config-url config.example/c.json: not an http or https address",
             "",
             ""},
        Case{kGame,
             {"--config-url", "https:///c.json"},
             {},
             2,
             "heptad: --config-url https:///c.json: an http or https address needs a host",
             "",
             ""},
        Case{kGame,
             {"--headless-smoke"},
             {"HEPTAD_CONFIG_URL=gopher://config.example/"},
             2,
             "heptad: HEPTAD_CONFIG_URL gopher://config.example/: not an http or https address",
             "",
             ""},
        // The VAST tag is held to the same rule, on the command line and from the environment.
        Case{kGame,
             {"--vast-tag", "file:///etc/passwd"},
             {},
             2,
             "heptad: --vast-tag file:///etc/passwd: not an http or https address",
             "",
             ""},
        Case{kGame,
             {"--headless-smoke"},
             {"HEPTAD_CONFIG_URL=", "HEPTAD_VAST_TAG=javascript:alert(1)"},
             2,
             "heptad: HEPTAD_VAST_TAG javascript:alert(1): not an http or https address",
             "",
             ""},
        Case{kGame, {"--bogus"}, {}, 2, "heptad: unknown option '--bogus'", "", ""},
        Case{kGame, {"--help"}, {}, 0, "", "--data-dir DIR", ""}, Case{kGame, {"--version"}, {}, 0, "", "heptad ", ""},
        // Good values go through: both names of the data folder, an https address in any case.
        Case{kGame, {"--headless-smoke", "--seed", "3", "--data-dir", "{data}"}, {}, 0, "", "25 cells", "heptad.log"},
        Case{kGame, {"--headless-smoke", "--seed", "3", "--data", "{data}"}, {}, 0, "", "25 cells", "heptad.log"},
        Case{kGame, {"--headless-smoke", "--config-url", "HTTPS://config.example/c.json"}, {}, 0, "", "25 cells", ""}));

// The limits are tried from outside: 0 runs is one below the lowest allowed, and 1.5 and -0.1 lie
// on either side of the range 0 to 1. Rows that join --runs 1 to a bad option expect an empty
// stdout, so the refusal must come before any result is printed. The two good runs differ in the
// name of the folder option and in the file looked for, prefs.json in one and heptad.log in the
// other.
INSTANTIATE_TEST_SUITE_P(
    Simulator, CommandLineTest,
    ::testing::Values(
        Case{kSim, {"--runs", "-3"}, {}, 2, "heptad-sim: --runs -3: must be a whole number from 1 to 99999999", "", ""},
        Case{kSim, {"--runs", "0"}, {}, 2, "heptad-sim: --runs 0: must be a whole number from 1 to 99999999", "", ""},
        Case{kSim, {"--runs", "ten"}, {}, 2, "heptad-sim: --runs ten: not a number", "", ""},
        Case{kSim, {"--seed", "abc"}, {}, 2, "heptad-sim: --seed abc: not a number", "", ""},
        Case{kSim, {"--continue", "1.5"}, {}, 2, "heptad-sim: --continue 1.5: must be from 0 to 1", "", ""},
        Case{kSim, {"--fill", "-0.1"}, {}, 2, "heptad-sim: --fill -0.1: must be from 0 to 1", "", ""},
        Case{kSim, {"--change-dice", ""}, {}, 2, "heptad-sim: --change-dice '': not a number", "", ""},
        Case{kSim,
             {"--config-url", "ftp://config.example/c.json"},
             {},
             2,
             "heptad-sim: --config-url ftp://config.example/c.json: not an http or https address",
             "",
             ""},
        Case{kSim,
             {"--runs", "1"},
             {"HEPTAD_CONFIG_URL=file:///etc/passwd"},
             2,
             "heptad-sim: HEPTAD_CONFIG_URL file:///etc/passwd: not an http or https address",
             "",
             ""},
        Case{kSim,
             {"--runs", "1", "--vast-tag", "https:///tag.xml"},
             {},
             2,
             "heptad-sim: --vast-tag https:///tag.xml: an http or https address needs a host",
             "",
             ""},
        Case{kSim, {"--config-file"}, {}, 2, "heptad-sim: --config-file: needs a value", "", ""},
        Case{kSim, {"--data"}, {}, 2, "heptad-sim: --data: needs a value", "", ""},
        Case{kSim, {"--runs", "1", "--frobnicate"}, {}, 2, "heptad-sim: unknown option '--frobnicate'", "", ""},
        Case{kSim, {"--help"}, {}, 0, "", "--data-dir DIR", ""},
        Case{kSim,
             {"--runs", "1", "--seed", "3", "--lesson-played", "--data-dir", "{data}"},
             {},
             0,
             "",
             "\"runs\":1,",
             "prefs.json"},
        Case{kSim,
             {"--runs", "1", "--seed", "3", "--lesson-played", "--data", "{data}"},
             {},
             0,
             "",
             "\"runs\":1,",
             "heptad.log"}));

}  // namespace
