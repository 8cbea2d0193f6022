// A run that ends with edits not saved, by Escape or by a signal, leaves the bank as it was in
// memory in a recovery file under XDG_STATE_HOME, private to the user, and says where on
// standard error; a run with nothing unsaved leaves nothing.
#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::makeBankFile;

const std::vector<testing::FixtureSound> kOriginal{
    {"EDITED", fileWords({30000, 500})},
    {"OTHER", fileWords({7000})},
};

// The whole bank file as a save would write it after the edit below: 13 10 end it.
Bytes editedBankFile() {
    Bytes bank = makeBankFile({{"EDITED", fileWords({30016, 500})}, kOriginal[1]});
    bank.push_back(13);
    bank.push_back(10);
    return bank;
}

using Recovery = MainScreenTest;

// The recovery files, oldest first.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

::testing::AssertionResult editFirstSample(Session& session) {
    session.sendKey(VTERM_KEY_TAB);
    session.sendKey(VTERM_KEY_UP);  // 30000 + 16
    auto idle = session.waitForIdle();
    if (!idle) return idle;
    return showsText(session, kEdgeRow, kValueColumn, " 30016 ");
}

// One recovery file in `folder`, holding the edited bank, readable by its owner only, named
// after the bank in `bankFolder`; `said` is one line saying where it is and how to use it, and
// with `more` something else after that.
void expectOneRecoveryFile(const fs::path& folder, const fs::path& bankFolder,
                           const std::string& said, bool more = false) {
    const auto files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u) << said;
    const fs::path& file = files.front();
    EXPECT_EQ(testing::readFile(file), editedBankFile());
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(
        file.filename().string().starts_with("SOUNDS.CK1-" + bankFolder.filename().string() + "-"))
        << file;
    // One line that says where, and how to use it.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_THAT(said, HasSubstr("unsaved edits"));
    EXPECT_THAT(said, HasSubstr("kept in " + file.string()));
    EXPECT_THAT(said, HasSubstr("open it with tonebank " + file.string() + ", "));
    EXPECT_THAT(said,
                HasSubstr("see it with tonebank-cli dump " + file.string() + (more ? "; " : "\n")));
}

TEST_F(Recovery, EscapeAfterAnEditKeepsTheBankInMemoryWhichTonebankOpens) {
    ASSERT_TRUE(open(makeBankFile(kOriginal)));
    ASSERT_TRUE(editFirstSample(session()));
    EXPECT_EQ(quit(), 0) << session().dump();
    expectTerminalRestored();
    ASSERT_NO_FATAL_FAILURE(
        expectOneRecoveryFile(recoveryFolder(), directory(), session().stderrText()));
    EXPECT_EQ(readBank(), makeBankFile(kOriginal)) << "the bank itself is untouched";
    EXPECT_EQ(filesIn(directory()), std::vector<fs::path>{bankPath()}) << "nothing beside it";

    // The recovery file is a bank the editor opens.
    const fs::path recovered = filesIn(recoveryFolder()).front();
    ASSERT_TRUE(reopen({recovered.string()}));
    EXPECT_TRUE(showsText(session(), 8, kListColumn, " 1 EDITED      "));
    EXPECT_TRUE(showsText(session(), kEdgeRow, kValueColumn, " 30016 "));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(session().stderrText(), "") << "nothing was edited this time";
    EXPECT_EQ(filesIn(recoveryFolder()).size(), 1u);
}

TEST_F(Recovery, NothingIsWrittenWhenNothingIsUnsaved) {
    struct Case {
        const char* what;
        std::function<::testing::AssertionResult()> afterTheEdit;
    };
    const Case cases[] = {
        {"saved", [&] { return type("s"); }},
        {"edited back", [&] { return press(VTERM_KEY_DOWN); }},  // 30016 - 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(open(makeBankFile(kOriginal)));
        ASSERT_TRUE(editFirstSample(session()));
        ASSERT_TRUE(c.afterTheEdit());
        EXPECT_EQ(quit(), 0) << session().dump();
        EXPECT_EQ(session().stderrText(), "");
        EXPECT_TRUE(filesIn(recoveryFolder()).empty());
    }
    // An untouched run, for good measure.
    ASSERT_TRUE(reopen());
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(filesIn(recoveryFolder()).empty());
}

TEST_F(Recovery, AStateFolderOthersCanWriteIsPassedOverForAPrivateFolderAndTheLineSaysSo) {
    fs::create_directories(recoveryFolder());
    fs::permissions(recoveryFolder(), fs::perms::all);
    testing::TempDir spare;
    LaunchOptions options = launchOptions();
    options.environment["TMPDIR"] = spare.path().string();
    ASSERT_TRUE(openWith(makeBankFile(kOriginal), options));
    ASSERT_TRUE(editFirstSample(session()));
    EXPECT_EQ(quit(), 0) << session().dump();

    EXPECT_TRUE(filesIn(recoveryFolder()).empty()) << "nothing in the folder others can write";
    const auto folders = filesIn(spare.path());
    ASSERT_EQ(folders.size(), 1u) << session().stderrText();
    EXPECT_TRUE(folders.front().filename().string().starts_with("tonebank-"));
    ASSERT_NO_FATAL_FAILURE(
        expectOneRecoveryFile(folders.front(), directory(), session().stderrText(), true));
    EXPECT_THAT(session().stderrText(),
                HasSubstr("; " + recoveryFolder().string() +
                          " was not used, as others can write to it: point XDG_STATE_HOME at"));
}

TEST_F(Recovery, ASignalAfterAnEditKeepsTheBankAndTheRunStillEndsByTheSignal) {
    struct Ending {
        const char* what;
        std::function<void(PtyProcess&)> end;
        int signal;
        bool terminalStays;  // there is a terminal to restore
    };
    const Ending endings[] = {
        {"SIGHUP", [](PtyProcess& p) { p.kill(SIGHUP); }, SIGHUP, true},
        {"SIGTERM", [](PtyProcess& p) { p.kill(SIGTERM); }, SIGTERM, true},
        // The kernel sends SIGHUP, and the terminal is gone for good.
        {"the terminal closed", [](PtyProcess& p) { p.hangUp(); }, SIGHUP, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        fs::remove_all(recoveryFolder());
        ASSERT_TRUE(open(makeBankFile(kOriginal)));
        ASSERT_TRUE(editFirstSample(session()));
        ending.end(session().process());
        EXPECT_EQ(session().waitForExit(), 128 + ending.signal) << session().dump();
        if (ending.terminalStays) expectTerminalRestored();
        ASSERT_NO_FATAL_FAILURE(
            expectOneRecoveryFile(recoveryFolder(), directory(), session().stderrText()));
        EXPECT_EQ(readBank(), makeBankFile(kOriginal));
    }
}

}  // namespace
}  // namespace tonebank::e2e
