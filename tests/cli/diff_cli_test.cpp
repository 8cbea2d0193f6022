// tonebank-cli diff between banks and texts, run as a separate process, and banks kept in a real
// git repository with the text conversion and the merge through text the README shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/bank_fixture.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets a fresh fixture, hence its own two directories. Commands run inside work_, so
// tests can pass bare file names and expect messages to use the same names, while TMPDIR points at
// tmp_, apart from the files under test.
class DiffCli : public ::testing::Test {
  protected:
    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }
    fs::path at(const std::string& name) const { return work_.path() / name; }
    void writeText(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the next command reads it.
        std::ofstream(at(name), std::ios::binary) << text;
    }

    TempDir work_;
    TempDir tmp_;
};

// Twenty words 1000, 1010, ..., so that every position is told by its word.
std::vector<std::uint16_t> twenty() {
    std::vector<std::uint16_t> words;
    // The words run from 1000 to 1190: sample n, counted from 1, holds 990 + 10n, so 1090 in a
    // diff can only be sample 10.
    for (std::uint16_t i = 0; i < 20; ++i)
        words.push_back(static_cast<std::uint16_t>(1000 + 10 * i));
    return words;
}

// One bank is compared with variants that each differ in one respect, so a case can check both
// what the diff reports and what it must leave out. Status 0 means alike, 1 different and 2 an
// error.
TEST_F(DiffCli, SaysWhatDiffersSoundBySoundAndExitsAsDiffDoes) {
    const std::vector<std::uint16_t> words = twenty();
    writeFile(at("a.ck1"), makeBankFile({{"BEEP", words, 200, 8}, {"KEEP", {500}}}));
    std::vector<std::uint16_t> changed = words;
    changed[9] = 2712;  // sample 10
    writeFile(at("changed.ck1"), makeBankFile({{"BEEP", changed, 200, 8}, {"KEEP", {500}}}));
    std::vector<std::uint16_t> inserted = words;
    inserted.insert(inserted.begin() + 10, {2712, 2712, 2712});  // after sample 10
    writeFile(at("inserted.ck1"), makeBankFile({{"BEEP", inserted, 200, 8}, {"KEEP", {500}}}));
    writeFile(at("renamed.ck1"), makeBankFile({{"BOOP", words, 200, 8}, {"KEEP", {500}}}));
    writeFile(at("attribute.ck1"), makeBankFile({{"BEEP", words, 201, 8}, {"KEEP", {500}}}));
    // The same sounds, the data two bytes further on and every offset after them.
    Bytes moved = readFile(at("a.ck1"));
    // The records end at 1024, where the sound data starts, so two bytes put in there shift all
    // the sounds alike.
    moved.insert(moved.begin() + 1024, {0, 0});
    // The first record follows the 16-byte header, and steps of 16 visit all 63. Each opens with
    // its sound's offset, low byte first, which must grow by 2 to keep pointing at the same words.
    // Inside this loop `at` is a byte position and hides the fixture's method.
    for (std::size_t at = 16; at < 1024; at += 16) {
        putWord(moved, at, static_cast<std::uint16_t>((moved[at] | (moved[at + 1] << 8)) + 2));
    }
    writeFile(at("moved.ck1"), moved);
    ASSERT_EQ(run({"dump", "a.ck1"}).status, 0);
    writeText("a.txt", run({"dump", "a.ck1"}).out);
    writeText("edited.txt", run({"dump", "changed.ck1"}).out);

    struct Case {
        const char* what;
        std::string a, b;
        int status;
        std::vector<std::string> said;
        std::vector<std::string> unsaid;
    };
    // Hunks carry three lines of context on each side. A change at sample 10 thus covers 7 to 13,
    // seven lines in both banks. Three words inserted after sample 10 give samples 8 to 13, six
    // lines, against 8 to 16, nine lines, and move word 1100 from sample 11 to 14.
    const std::vector<Case> cases = {
        {"alike", "a.ck1", "a.ck1", 0, {}, {"sound"}},
        {"one word changed",
         "a.ck1",
         "changed.ck1",
         1,
         {"sound 1 \"BEEP\"\n", "samples 20 -> 20: 1 changed\n", "@@ -7,7 +7,7 @@\n",
          "  -    10        1090  # 1094.7 Hz", "  +          10  2712  # 440.0 Hz  A4 +0c\n",
          "      13    13  1120  #"},
         {"sound 2", "renamed"}},
        {"a word inserted in the middle",
         "a.ck1",
         "inserted.ck1",
         1,
         {"samples 20 -> 23: 3 inserted\n", "@@ -8,6 +8,9 @@\n", "  +          11  2712",
          "  +          13  2712", "      11    14  1100  #"},
         {"changed", "  -  "}},
        {"a rename", "a.ck1", "renamed.ck1", 1, {"renamed \"BEEP\" -> \"BOOP\"\n"}, {"@@"}},
        {"an attribute changed",
         "a.ck1",
         "attribute.ck1",
         1,
         {"attributes 200 8 -> 201 8\n"},
         {"@@", "renamed"}},
        {"the same sounds laid out otherwise",
         "a.ck1",
         "moved.ck1",
         0,
         {"laid out otherwise"},
         {"sound 1"}},
        {"a text against its bank", "a.txt", "a.ck1", 0, {}, {"sound", "laid out"}},
        {"a text against another bank",
         "edited.txt",
         "a.ck1",
         1,
         {"+++ a.ck1\n", "+          10  1090"},
         {}},
        {"a missing file", "a.ck1", "missing.ck1", 2, {"cannot open missing.ck1"}, {"---"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliResult r = run({"diff", c.a, c.b});
        EXPECT_EQ(r.status, c.status) << r.err;
        // Expected pieces are accepted from either stream, so the one table serves for error
        // messages as well as for diffs.
        for (const std::string& said : c.said) EXPECT_THAT(r.out + r.err, HasSubstr(said));
        for (const std::string& unsaid : c.unsaid) EXPECT_THAT(r.out, Not(HasSubstr(unsaid)));
    }
}

// The two banks differ in name, second attribute and one inserted word, so a single sound entry
// must report all three kinds of change at once.
TEST_F(DiffCli, JsonGivesTheSameForPrograms) {
    const std::vector<std::uint16_t> words = twenty();
    std::vector<std::uint16_t> inserted = words;
    inserted.insert(inserted.begin() + 10, 2712);
    writeFile(at("a.ck1"), makeBankFile({{"BEEP", words, 200, 8}}));
    writeFile(at("b.ck1"), makeBankFile({{"BOOP", inserted, 200, 9}}));
    CliResult r = run({"diff", "--json", "a.ck1", "b.ck1"});
    EXPECT_EQ(r.status, 1) << r.err;
    const json diff = json::parse(r.out);
    EXPECT_EQ(diff["alike"], false);
    // This must stop the test on a wrong size, as indexing a const json array past its end is
    // undefined.
    ASSERT_EQ(diff["sounds"].size(), 1u);
    const json& sound = diff["sounds"][0];
    EXPECT_EQ(sound["number"], 1);
    EXPECT_EQ(sound["a"]["name"], "BEEP");
    EXPECT_EQ(sound["b"]["name"], "BOOP");
    EXPECT_EQ(sound["b"]["attr2"], 9);
    EXPECT_EQ(sound["renamed"], true);
    EXPECT_EQ(sound["attributes_changed"], true);
    EXPECT_EQ(sound["inserted"], 1);
    ASSERT_EQ(sound["hunks"].size(), 1u);
    const json& added = sound["hunks"][0]["lines"][3];
    EXPECT_EQ(added["op"], "+");
    EXPECT_EQ(added["a"], nullptr);
    EXPECT_EQ(added["b"], 11);
    EXPECT_EQ(added["word"], 2712);

    CliResult alike = run({"diff", "--json", "a.ck1", "a.ck1"});
    EXPECT_EQ(alike.status, 0);
    // An unchanged sound gets no entry, so a bank compared with itself gives an empty array.
    EXPECT_EQ(json::parse(alike.out)["sounds"], json::array());
}

TEST_F(DiffCli, AnErrorOrAFailedWriteIsStatusTwoNotADifference) {
    writeFile(at("a.ck1"), makeBankFile({{"BEEP", {1000}}}));
    writeFile(at("b.ck1"), makeBankFile({{"BEEP", {2000}}}));
    writeText("bad.txt", "tonebank-text 1\nsound 1 \"X\" 0 0\nA44\n");
    // /dev/full opens normally but refuses writes for want of space. These banks differ, so a
    // status of 1 here would mean that the failed write had gone unnoticed.
    CliResult full = runCliInto(work_.path(), tmp_.path(), {"diff", "a.ck1", "b.ck1"}, "/dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_THAT(full.err, HasSubstr("cannot write to standard output"));
    CliResult bad = run({"diff", "bad.txt", "a.ck1"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("bad.txt:3:1: bad note 'A44'"));
    EXPECT_THAT(bad.err, HasSubstr("nothing compared"));
    // Standard input cannot serve as both sides, and a single operand is not enough; both count as
    // errors.
    EXPECT_EQ(run({"diff", "-", "-"}).status, 2);
    EXPECT_EQ(run({"diff", "a.ck1"}).status, 2);
}

// Runs `script` with bash in `directory`, tonebank-cli first on the PATH and git configured for
// this test alone; its output and status.
CliResult runShell(const fs::path& directory, const std::string& script) {
    const fs::path file = directory / "script.sh";
    // With set -e the script stops at the first failing command, whose status comes back in the
    // result. In a pipeline only the last command's status counts.
    std::ofstream(file) << "set -e\n" << script;
    const std::string tools = fs::path(TONEBANK_CLI_PATH).parent_path().string();
    // HOME and GIT_CONFIG_NOSYSTEM keep the user's and the machine's git settings out. The
    // extended PATH lets git find tonebank-cli by its bare name when it runs the text conversion.
    // Standard error joins the output so that a failed assertion can print it.
    const std::string command = "cd '" + directory.string() + "' && HOME='" + directory.string() +
                                "' GIT_CONFIG_NOSYSTEM=1 PATH='" + tools +
                                "':\"$PATH\" bash script.sh 2>&1";
    CliResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(DiffCli, GitShowsABanksChangesAsTextAndAConflictIsMergedThroughIt) {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
    fs::create_directory(at("repo"));
    writeFile(at("repo") / "SOUNDS.CK1", makeBankFile({{"JUMP", {1000, 1000}}, {"LAND", {3000}}}));
    // The settings as the README gives them, then a change of one note.
    const std::string setUp = R"(git init -q -b main
git config user.email modder@example.org
git config user.name Modder
echo '*.CK[1-9] diff=tonebank' >> .gitattributes
git config diff.tonebank.textconv "tonebank-cli dump"
git add .gitattributes SOUNDS.CK1
git commit -qm first
tonebank-cli dump SOUNDS.CK1 | sed 's/^1000 .*/A4/' | tonebank-cli build - -o SOUNDS.CK1
)";
    CliResult r = runShell(at("repo"), setUp + "git diff\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("-1000  # 1193.2 Hz"));
    EXPECT_THAT(r.out, HasSubstr("+2712  # 440.0 Hz  A4 +0c"));
    EXPECT_THAT(r.out, Not(HasSubstr("Binary files")));
    r = runShell(at("repo"), "git commit -qam second\ngit log -p -1\ngit show HEAD\n");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_NE(r.out.find("+2712  # 440.0 Hz"), std::string::npos);
    EXPECT_NE(r.out.find("+2712  # 440.0 Hz"), r.out.rfind("+2712  # 440.0 Hz"))
        << "log -p and show both show the change";

    // Two branches change different sounds: git can't merge the bank, its texts merge cleanly.
    const std::string conflict = R"(git checkout -qb other
tonebank-cli dump SOUNDS.CK1 | sed 's/^3000 .*/C5/' | tonebank-cli build - -o SOUNDS.CK1
git commit -qam other
git checkout -q main
tonebank-cli dump SOUNDS.CK1 | sed 's/"JUMP"/"HOP"/' | tonebank-cli build - -o SOUNDS.CK1
git commit -qam main
git merge -q other >/dev/null 2>&1 && exit 3
git show :1:SOUNDS.CK1 | tonebank-cli dump - > base.txt
git show :2:SOUNDS.CK1 | tonebank-cli dump - > ours.txt
git show :3:SOUNDS.CK1 | tonebank-cli dump - > theirs.txt
git merge-file ours.txt base.txt theirs.txt
tonebank-cli build ours.txt -o SOUNDS.CK1
rm base.txt ours.txt theirs.txt
git add SOUNDS.CK1
git commit -qm merged
tonebank-cli list SOUNDS.CK1 | head -3
tonebank-cli dump SOUNDS.CK1 2
)";
    // The plain merge has to fail: exit 3 catches an unexpected success, while a failure to the
    // left of && does not trigger set -e. The index then holds the common base as :1:, main's bank
    // as :2: and the other branch's as :3:. git merge-file writes its result into ours.txt and
    // exits nonzero if conflicts remain, which would stop the script before the bank is rebuilt.
    r = runShell(at("repo"), conflict);
    ASSERT_EQ(r.status, 0) << r.out;
    // The name HOP comes from main and the C5 in sound 2 from the other branch, so finding both
    // shows that neither side's change was lost.
    EXPECT_THAT(r.out, HasSubstr(" 1  HOP "));
    EXPECT_THAT(r.out, HasSubstr("2280  # 523.3 Hz  C5"));
}

}  // namespace
}  // namespace tonebank::testing
