// tonebank-cli with banks from standard input, several banks at once, and sound packs put into
// a bank with build --onto, run as a separate process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Runs the command-line tool as a child process in a fresh folder for each test and judges it by
// its exit status, its two output streams and the files it leaves. SetUp writes bank.ck1 there,
// and run starts the tool in the same folder, so the tests use plain relative names. Many tests
// chain commands: a dump becomes a text file, a build turns that text into a bank, and soundsOf or
// readFile looks at the result. The order of steps within a test matters, because build --onto
// rewrites the bank in place.
class BankSets : public ::testing::Test {
  protected:
    void SetUp() override {
        // The three sounds take slots 1 to 3. Slots 4 to 63 exist as well but are empty, which the
        // --renumber step relies on when it fills slot 40.
        writeFile(at("bank.ck1"), makeBankFile({{"TONE", {0x0404, 0x0808}, 128, 8},
                                                {"BEEP", {1000, 0, 2000}, 200, 8},
                                                {"LAST", {3000}, 1, 2}}));
    }
    // Standard input is empty unless a test names a file, so a command that reads it unexpectedly
    // meets the end at once and can't wait for a terminal.
    CliResult run(const std::vector<std::string>& args, const fs::path& input = "/dev/null") {
        return runCliFrom(work_.path(), tmp_.path(), args, input);
    }
    fs::path at(const std::string& name) const { return work_.path() / name; }
    void writeText(const std::string& name, const std::string& text) const {
        std::ofstream(at(name), std::ios::binary) << text;
    }
    // The sounds of `bank` as list --json gives them, without where their data lie.
    json soundsOf(const std::string& bank) {
        CliResult r = run({"list", "--json", bank});
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function
        // returning json can't do. If the output is no JSON, the parse below throws and the test
        // fails there.
        EXPECT_EQ(r.status, 0) << r.err;
        json sounds = json::parse(r.out);
        // Lengthening one sound can move where the later ones start, so with the offsets left in,
        // sounds that did not change would compare as different.
        for (json& sound : sounds) sound.erase("offset");
        return sounds;
    }

    // Banks and texts are kept apart from the tool's scratch files, so that a test can tell from
    // an empty tmp_ that no scratch folder was left.
    TempDir work_;
    TempDir tmp_;
};

TEST_F(BankSets, DashIsStandardInputForEveryBankThatIsOnlyRead) {
    const std::vector<std::vector<std::string>> commands = {
        {"list", "BANK"},
        {"list", "--json", "BANK"},
        {"check", "BANK"},
        {"dump", "BANK"},
        {"dump", "BANK", "2"},
        {"render", "BANK", "--keys", "<Down><Tab><Right>"},
        {"export", "BANK", "2", "-o", "-"},
    };
    // Taken by value, because the placeholder is replaced in the copy: first by the file name,
    // then that name by a dash. The dash that export already has after -o stays as it is, since
    // the second replacement looks for bank.ck1 only.
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::replace(args.begin(), args.end(), std::string("BANK"), std::string("bank.ck1"));
        const CliResult fromFile = run(args);
        std::replace(args.begin(), args.end(), std::string("bank.ck1"), std::string("-"));
        const CliResult fromInput = run(args, at("bank.ck1"));
        EXPECT_EQ(fromInput.status, fromFile.status) << fromInput.err;
        // check names its bank on every line: standard input as <stdin>.
        if (args[0] == "check") {
            EXPECT_EQ(fromInput.out, "<stdin>: no problems\n");
        } else {
            EXPECT_EQ(fromInput.out, fromFile.out);
        }
    }
    // A text and a bank pass through pipes: dump - | build - -o - gives the bank back.
    CliResult text = run({"dump", "-"}, at("bank.ck1"));
    writeText("bank.txt", text.out);
    CliResult bank = run({"build", "-", "-o", "-"}, at("bank.txt"));
    EXPECT_EQ(bank.status, 0) << bank.err;
    // Compared byte for byte with the first bank, so the text has to carry the header, names,
    // attributes and samples without loss.
    EXPECT_EQ(Bytes(bank.out.begin(), bank.out.end()), readFile(at("bank.ck1")));
    EXPECT_FALSE(fs::exists(at("-"))) << "no file named -";
}

TEST_F(BankSets, ListAndCheckTakeSeveralBanksEachHeadedByItsNameAndTheWorstStatusWins) {
    // Sound data begin at byte 1024, so a file of 1028 bytes keeps two of the three samples and
    // loses the third and the end word.
    Bytes damaged = makeBankFile({{"ODD", {0x0404, 0x0404, 0x0404}}});
    damaged.resize(1028);  // cut off within sound 1
    writeFile(at("damaged.ck1"), damaged);
    fs::create_directory(at("ep2"));
    writeFile(at("ep2") / "SOUNDS.CK1", makeBankFile({{"EP2", {500}}}));

    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> shown;
    };
    // A failing bank stands before good ones in some cases, to show that the tool goes on to the
    // next bank and still ends with status 1.
    const std::vector<Case> cases = {
        {{"check", "bank.ck1", "ep2"}, 0, {"bank.ck1: no problems", "ep2: no problems"}},
        {{"check", "bank.ck1", "damaged.ck1", "ep2"},
         1,
         {"bank.ck1: no problems", "damaged.ck1: sound 1", "ep2: no problems"}},
        {{"check", "missing.ck1", "bank.ck1"}, 1, {"cannot open missing.ck1", "bank.ck1: no "}},
        {{"list", "bank.ck1", "ep2"}, 0, {"==> bank.ck1 <==", " 1  TONE ", "==> ep2 <==", "EP2"}},
        {{"list", "bank.ck1", "missing.ck1", "ep2"}, 1, {"==> ep2 <==", "cannot open missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The two streams are joined because a bank that can't be opened is reported apart from
        // the listing. The order between them is therefore not checked.
        for (const std::string& shown : c.shown) EXPECT_THAT(r.out + r.err, HasSubstr(shown));
    }
    // For programs: one document, each bank's sounds under its name.
    CliResult r = run({"list", "--json", "bank.ck1", "missing.ck1", "ep2"});
    EXPECT_EQ(r.status, 1);
    const json banks = json::parse(r.out);
    // The missing bank has no entry at all, so ep2 is at index 1 and not 2. ASSERT is needed here:
    // indexing a const json array past its end is undefined.
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0]["bank"], "bank.ck1");
    EXPECT_EQ(banks[1]["bank"], "ep2");
    EXPECT_EQ(banks[1]["sounds"][0]["name"], "EP2");
    EXPECT_EQ(banks[1]["sounds"].size(), 63u);
}

TEST_F(BankSets, APackReplacesOnlyItsSoundsAndLeavesEveryOtherSoundAsItWas) {
    // The pack's sound has to sit in slot 2 of its own bank, because a dump carries the slot
    // number with it and build --onto uses that number.
    writeFile(at("other.ck1"), makeBankFile({{"X", {1}}, {"NEW2", {4000, 4000, 4000}, 9, 7}}));
    CliResult pack = run({"dump", "other.ck1", "2"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    writeText("pack.txt", pack.out);
    // Must be read before the build, which overwrites bank.ck1.
    const json before = soundsOf("bank.ck1");

    CliResult r = run({"build", "pack.txt", "--onto", "bank.ck1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json after = soundsOf("bank.ck1");
    for (int k = 1; k <= 63; ++k) {
        SCOPED_TRACE(k);
        if (k == 2) continue;
        // Sounds count from 1 and the array from 0: sound 2, the one skipped, is after[1].
        EXPECT_EQ(after[k - 1], before[k - 1]);
    }
    EXPECT_EQ(after[1]["name"], "NEW2");
    EXPECT_EQ(after[1]["attr1"], 9);
    EXPECT_EQ(after[1]["attr2"], 7);
    EXPECT_EQ(after[1]["words"], json::array({4000, 4000, 4000}));
    EXPECT_EQ(run({"check", "bank.ck1"}).status, 0);

    // --renumber puts the pack's sound into another slot, and only there.
    r = run({"build", "pack.txt", "--onto", "bank.ck1", "--renumber", "2:40"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json moved = soundsOf("bank.ck1");
    EXPECT_EQ(moved[39]["words"], json::array({4000, 4000, 4000}));
    EXPECT_EQ(moved[39]["name"], "NEW2");
    // The comparison is with the state after the first build, not the original bank: the second
    // build works on the first one's result, so slot 2 goes on holding NEW2.
    for (int k = 1; k <= 63; ++k) {
        if (k != 40) {
            EXPECT_EQ(moved[k - 1], after[k - 1]) << k;
        }
    }
}

TEST_F(BankSets, APackKeepsTheBanksHeaderAndTrailingBytes) {
    // The pack has no header line, so the header has to come from the bank. A4*3 stands for three
    // samples of 440 Hz: 1193180 / 440 is 2711.8, rounded to the 2712 expected at the end.
    writeText("pack.txt", "tonebank-text 1\nsound 2 \"NEW\" 0 0\nA4*3\n");
    Bytes zeros = readFile(at("bank.ck1"));
    std::fill(zeros.begin(), zeros.begin() + 16, 0);  // as a save that keeps no header leaves it
    zeros.insert(zeros.end(), {0x1A, 0x00});          // and bytes after the last sound
    writeFile(at("zeros.ck1"), zeros);
    CliResult r = run({"build", "pack.txt", "--onto", "zeros.ck1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes after = readFile(at("zeros.ck1"));
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 16), Bytes(16, 0));
    // The last sound's end word FF FF comes directly before the two added bytes, so they are
    // neither dropped nor moved into a sound.
    EXPECT_EQ(Bytes(after.end() - 4, after.end()), (Bytes{0xFF, 0xFF, 0x1A, 0x00}));
    EXPECT_EQ(soundsOf("zeros.ck1")[1]["words"], json::array({2712, 2712, 2712}));
}

TEST_F(BankSets, PacksAreRefusedWhereTheyWouldLoseOrGuess) {
    const std::string header = "tonebank-text 1\n";
    writeText("two.txt", header + "sound 2 \"A\" 0 0\nA4\nsound 2 \"B\" 0 0\nB4\n");
    writeText("whole.txt", header + "header 53 4E 44 00 00 00 3F 00 3C 00 00 00 00 00 00 00\n" +
                               "sound 2 \"A\" 0 0\nA4\n");
    writeText("one.txt", header + "sound 2 \"A\" 0 0\nA4\n");
    // With 2:3 the first sound would move onto slot 3, which this pack fills itself.
    writeText("pair.txt", header + "sound 2 \"A\" 0 0\nA4\nsound 3 \"B\" 0 0\nB4\n");
    writeText("empty.txt", header);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"build", "two.txt", "--onto", "bank.ck1"}, "two.txt:4:7: sound 2 is already given"},
        {{"build", "whole.txt", "--onto", "bank.ck1"}, "a pack gives sounds only"},
        {{"build", "empty.txt", "--onto", "bank.ck1"}, "the text gives no sound"},
        {{"build", "one.txt", "--onto", "missing.ck1"}, "there is no bank there"},
        {{"build", "one.txt", "--onto", "bank.ck1", "--renumber", "5:6"}, "gives no sound 5"},
        {{"build", "pair.txt", "--onto", "bank.ck1", "--renumber", "2:3"},
         "sound 3 would be given twice"},
    };
    // One copy serves all the cases, since a refused build must leave the bank's bytes alone. A
    // case that did write would make the later ones fail too.
    const Bytes old = readFile(at("bank.ck1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(readFile(at("bank.ck1")), old);
    }
    EXPECT_FALSE(fs::exists(at("missing.ck1")));
}

TEST_F(BankSets, ADumpOfChosenSoundsPastedAfterAWholeTextBuildsWithThem) {
    // The four empty sounds only push FIVE into slot 5, which the first dump (sounds 1 to 3) does
    // not give.
    writeFile(at("other.ck1"),
              makeBankFile({{"A", {}}, {"B", {}}, {"C", {}}, {"D", {}}, {"FIVE", {700, 800}}}));
    CliResult whole = run({"dump", "bank.ck1", "1-3"});
    CliResult pack = run({"dump", "other.ck1", "5"});
    writeText("both.txt", whole.out + pack.out);
    CliResult r = run({"build", "both.txt", "-o", "both.ck1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json sounds = soundsOf("both.ck1");
    EXPECT_EQ(sounds[0]["name"], "TONE");
    EXPECT_EQ(sounds[4]["name"], "FIVE");
    EXPECT_EQ(sounds[4]["words"], json::array({700, 800}));
    // Another version of the text can't be read with the rest.
    writeText("mixed.txt", whole.out + "tonebank-text 2\n");
    // Only the version line differs from a text that builds, so the failure can come from nothing
    // else.
    r = run({"build", "mixed.txt", "-o", "mixed.ck1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("reads version 1"));
}

TEST_F(BankSets, RenderShowsTheBankATextBuildsAndATextWithErrorsShowsNothing) {
    // A text goes in where the other render tests give a bank. The keys move down to sound 2 and
    // then over to its samples, so both the name and a value can be checked. The value is held as
    // its complement: 65535 - 1356 = 64179.
    writeText("pack.txt", "tonebank-text 1\nsound 2 \"WHISTLE\" 0 0\nA5*60\n");
    CliResult r = run({"render", "pack.txt", "--keys", "<Down><Tab>"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("║ 2 WHISTLE     ║"));
    EXPECT_THAT(r.out, HasSubstr("═ 64179 ═")) << "the value under the cursor: A5, 1356, as held";

    writeText("bad.txt", "tonebank-text 1\nsound 2 \"WHISTLE\" 0 0\nA5*60 H4\n");
    r = run({"render", "bad.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("bad.txt:3:7: unknown word 'H4'"));
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << "no scratch folder made";
}

}  // namespace
}  // namespace tonebank::testing
