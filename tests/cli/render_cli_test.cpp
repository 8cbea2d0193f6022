// tonebank-cli render, run as a separate process on fixture banks.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "console/utf8.h"
#include "support/bank_fixture.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Gives bare file names in whatever order the file system returns them. The checks here expect no
// name or one name; a check for two or more would have to sort them first.
std::vector<std::string> listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Screen text split into its 25 rows, each as 80 characters (padded with spaces).
std::vector<std::u32string> screenRows(const std::string& out) {
    // One row is open from the start, and each newline closes it and opens the next. Text that
    // ends in a newline therefore leaves one empty row over, which is dropped below.
    std::vector<std::u32string> rows(1);
    for (std::size_t at = 0; at < out.size();) {
        if (out[at] == '\n') {
            rows.emplace_back();
            ++at;
            continue;
        }
        // Only this call moves `at` on past a character, so the loop relies on it to advance.
        auto ch = console::decodeUtf8(out, at);
        if (!ch) throw std::runtime_error("output is not UTF-8");
        rows.back().push_back(*ch);
    }
    // A last row with text in it means that the final newline is missing. Without this check,
    // pop_back would silently discard that text.
    if (!rows.back().empty()) throw std::runtime_error("output does not end with a newline");
    rows.pop_back();
    // Brings short rows up to 80 columns, since plain output carries no trailing blanks. It also
    // cuts a longer row down to 80, so an overlong row goes unnoticed here.
    for (auto& row : rows) row.resize(80, U' ');
    return rows;
}

// The text of `row`, columns `from` to `to` (from 1).
std::string cells(const std::vector<std::u32string>& rows, int row, int from, int to) {
    // Rows and columns count from 1, as on the screen, hence the two subtractions. at() throws for
    // a cell outside the screen, which fails the test rather than reading past the end.
    std::string text;
    for (int column = from; column <= to; ++column)
        console::appendUtf8(text, rows.at(row - 1).at(column - 1));
    return text;
}

// The rectangle of rows and columns given, as one text.
std::string region(const std::string& out, int top, int bottom, int left, int right) {
    auto rows = screenRows(out);
    std::string text;
    for (int row = top; row <= bottom; ++row) text += cells(rows, row, left, right) + "\n";
    return text;
}

// Each name must fit the 12-column field of the sound list: a test pads with 12 - name.size(),
// which is unsigned and would wrap round for a longer one.
const std::vector<std::string> kNames = {"ALPHA",   "BRAVO", "CHARLIE", "DELTA",   "ECHO",
                                         "FOXTROT", "GOLF",  "HOTEL",   "INDIA",   "JULIET",
                                         "KILO",    "LIMA",  "MIKE",    "NOVEMBER"};

// Fourteen named sounds, the first two with samples of different values; the bank's file name is
// not SOUNDS.CK1 and has a space, as a user's may.
Bytes fixtureBank() {
    std::vector<FixtureSound> sounds;
    for (const auto& name : kNames) sounds.push_back({name, {}});
    sounds[0].words = {3000, 60000, 100, 42000, 7000, 20000};
    sounds[1].words = {50000, 50000, 50000};
    return makeBankFile(sounds);
}

// Every test gets its own fixture object, with a work directory that holds just the bank. The
// temporary directory is a separate one, so a file left there can be told from a file made beside
// the bank.
class RenderCli : public ::testing::Test {
  protected:
    void SetUp() override {
        bank_ = work_.path() / "my bank.ck1";
        writeFile(bank_, fixtureBank());
    }

    // Runs tonebank-cli in the work directory, with its temporary directory in `tmp_`.
    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }

    // Puts the subcommand and the bank ahead of `options`, so a test lists only what differs from
    // a plain render.
    CliResult render(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"render", bank_.string()};
        args.insert(args.end(), options.begin(), options.end());
        return run(args);
    }

    // What the run left in the temporary directory: nothing, when it cleaned up.
    std::vector<std::string> leftInTmp() { return listing(tmp_.path()); }

    TempDir work_;
    TempDir tmp_;
    fs::path bank_;
};

TEST_F(RenderCli, UsageErrorsExitWithStatus2AndMakeNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The position in a key error counts characters from 1: <Down> fills 1 to 6, so <Nope> starts
    // at 7. The cases give --keys both with a separate value and joined by an equals sign.
    const Case cases[] = {
        {{"render"}, "missing BANK"},
        {{"render", "my bank.ck1", "--bogus"}, "unexpected argument '--bogus'"},
        {{"render", "my bank.ck1", "other"}, "unexpected argument 'other'"},
        {{"render", "my bank.ck1", "--keys"}, "--keys needs a value"},
        {{"render", "my bank.ck1", "--keys", "<Down><Nope>"}, "unknown key <Nope> at position 7"},
        {{"render", "my bank.ck1", "--keys=<Right*0>"}, "repeat count '0'"},
        {{"render", "my bank.ck1", "--title", "--keys", "x"}, "--title takes no --keys"},
    };
    for (const Case& c : cases) {
        CliResult result = run(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_THAT(leftInTmp(), ::testing::IsEmpty()) << c.message;
    }
    // One look after the loop is enough for all the cases, because a file made by any of them
    // would still be there.
    EXPECT_THAT(listing(work_.path()), ::testing::ElementsAre("my bank.ck1"));
}

TEST_F(RenderCli, HelpGoesToStandardOutputWithStatus0) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {{"render", "--help"}, "Usage: tonebank-cli render BANK"},
        {{"--help"}, "render BANK"},
    };
    for (const Case& c : cases) {
        CliResult result = run(c.args);
        EXPECT_EQ(result.status, 0) << c.text;
        EXPECT_THAT(result.out, HasSubstr(c.text));
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(RenderCli, AMissingBankIsAnErrorThatLeavesNoTrace) {
    // Takes away what SetUp wrote, so the work directory starts empty and any file found in it
    // after the run came from the command.
    fs::remove(bank_);
    CliResult result = run({"render", "SOUNDS.CK1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr("cannot open SOUNDS.CK1"));
    EXPECT_THAT(listing(work_.path()), ::testing::IsEmpty());  // no bank made in its place
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

TEST_F(RenderCli, MainScreenShowsTheSoundList) {
    CliResult result = render({});
    ASSERT_EQ(result.status, 0) << result.err;
    auto rows = screenRows(result.out);
    // Fatal, because the row numbers used below make sense only on a full screen.
    ASSERT_EQ(rows.size(), 25u);
    for (int i = 0; i < 14; ++i) {
        std::string name = kNames[static_cast<std::size_t>(i)];
        // Sound i stands on row 8 + i, so the fourteen fill rows 8 to 21. Columns 7 to 18 are 12
        // wide: ALPHA is expected with seven blanks after it, which also shows that nothing else
        // is in the field.
        EXPECT_EQ(cells(rows, 8 + i, 7, 18), name + std::string(12 - name.size(), ' '));
    }
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

TEST_F(RenderCli, RightInTheVisualisationChangesOnlyTheVisualisation) {
    CliResult focused = render({"--keys", "<Tab>"});
    CliResult moved = render({"--keys", "<Tab><Right>"});
    ASSERT_EQ(focused.status, 0) << focused.err;
    ASSERT_EQ(moved.status, 0) << moved.err;
    // Shows that Right did something; otherwise the two equalities below would hold even if the
    // key were ignored.
    EXPECT_NE(region(focused.out, 7, 22, 23, 74), region(moved.out, 7, 22, 23, 74));
    // Columns 1 to 22 and 75 to 80 are compared over the full height. The rest of columns 23 to
    // 74, above row 7 and below row 22, is not compared.
    EXPECT_EQ(region(focused.out, 1, 25, 1, 22), region(moved.out, 1, 25, 1, 22));
    EXPECT_EQ(region(focused.out, 1, 25, 75, 80), region(moved.out, 1, 25, 75, 80));
}

TEST_F(RenderCli, KeysAfterEscapeAreNotTyped) {
    CliResult untouched = render({});
    CliResult down = render({"--keys", "<Down>"});
    CliResult afterEscape = render({"--keys", "<Esc><Down>"});
    ASSERT_EQ(afterEscape.status, 0) << afterEscape.err;
    EXPECT_NE(down.out, untouched.out);  // Down shows the second sound
    EXPECT_EQ(afterEscape.out, untouched.out);
}

TEST_F(RenderCli, KeysAfterEnterAreTypedWhenThePlaybackIsOver) {
    CliResult down = render({"--keys", "<Down>"});
    CliResult played = render({"--keys", "<Enter><Down>"});
    ASSERT_EQ(played.status, 0) << played.err;
    // Comparing whole screens also shows that playing the sound leaves no mark behind on the final
    // one.
    EXPECT_EQ(played.out, down.out);
}

TEST_F(RenderCli, KeysNeverChangeTheOriginalBank) {
    const Bytes before = readFile(bank_);
    // Change the first sample, then save.
    CliResult result = render({"--keys", "<Tab><Up*3>s<Down>s<Esc>"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The bytes show that the bank was not written in place, and the listing below shows that the
    // save put no second file next to it.
    EXPECT_EQ(readFile(bank_), before);
    EXPECT_THAT(listing(work_.path()), ::testing::ElementsAre("my bank.ck1"));
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

TEST_F(RenderCli, AFatalErrorShowsTheFatalScreenAndExitsWithStatus1) {
    Bytes bank = fixtureBank();
    // The header takes 16 bytes, so byte 16 is where the first sound's record begins.
    putWord(bank, 16, 0x7FFF);  // the first sound's offset, out of range
    writeFile(bank_, bank);
    CliResult result = render({"--keys", "<Down>"});
    EXPECT_EQ(result.status, 1);
    // The newline at the front requires the message to start a line of its own. The screen goes to
    // standard output, while standard error carries the error as well.
    EXPECT_THAT(result.out, HasSubstr("\nBad record number in loadSoundBank\n"
                                      "Hit any key to return to system\n"));
    EXPECT_THAT(result.err, HasSubstr("Bad record number"));
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

TEST_F(RenderCli, TitleStopsBeforeTheBankIsLoaded) {
    CliResult result = render({"--title"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(screenRows(result.out).size(), 25u);
    // These names occur only in the fixture bank, so finding one would mean that its sound list
    // had been read and shown.
    for (const auto& name : kNames) EXPECT_THAT(result.out, ::testing::Not(HasSubstr(name)));
}

TEST_F(RenderCli, AnsiOutputIsTheTextWithColourCodes) {
    CliResult text = render({"--keys", "<Tab><Right*2>"});
    CliResult ansi = render({"--keys", "<Tab><Right*2>", "--ansi"});
    ASSERT_EQ(ansi.status, 0) << ansi.err;
    // Without this, output that had no colour at all would pass the comparison below.
    EXPECT_THAT(ansi.out, HasSubstr("\x1b["));
    // Removes only colour sequences, such as ESC[0m. An escape of another kind would stay in the
    // text and make the comparison fail.
    std::string stripped = std::regex_replace(ansi.out, std::regex("\x1b\\[[0-9;]*m"), "");
    // Blanks on a colour stay in the ANSI rows; the plain rows drop every trailing blank.
    stripped = std::regex_replace(stripped, std::regex(" +\n"), "\n");
    EXPECT_EQ(stripped, text.out);
}

}  // namespace
}  // namespace tonebank::testing
