// The bank named on the command line: a file of any name or a folder, opened, locked and saved
// where it lies; a path or an option that cannot be used is refused before the terminal is.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "main_screen.h"
#include "soundbank/bank_lock.h"
#include "support/directory_listing.h"

namespace tonebank::e2e {
namespace {

namespace fs = std::filesystem;
using testing::makeBankFile;
using testing::namesIn;

// Whether another process can take the editor's lock on `path` now.
bool lockIsFree(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = !soundbank::editorHolding(fd).has_value();
    ::close(fd);
    return free;
}

class BankPath : public MainScreenTest {
  protected:
    // A SOUNDS.CK1 in the current directory that no case may touch.
    void writeDecoy() const { writeBank(makeBankFile({{"DECOY", {0x1111}}})); }
};

TEST_F(BankPath, TheNamedBankIsTheOneOpenedLockedAndSaved) {
    struct Case {
        std::string file;  // where the bank lies, under the test's directory
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"SOUNDS.CK2", {"SOUNDS.CK2"}},                 // another name beside the default one
        {"ep3/sounds.ck3", {"ep3/SOUNDS.CK3"}},         // typed in another letter case
        {"ep2/Sounds.Ck1", {"ep2"}},                    // a folder: its SOUNDS.CK1 in any case
        {"ep4/b.ck4", {fs::path("..") / "ep4/b.ck4"}},  // upwards from the current directory
        {"-x.ck1", {"--", "-x.ck1"}},                   // a name like an option, after "--"
    };
    const Bytes before = makeBankFile({{"NAMED", fileWords({100, 200}), 3, 1}});
    Bytes after = makeBankFile({{"NAMED", fileWords({100, 200, 0}), 3, 1}});
    after.push_back(13);
    after.push_back(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeDecoy();
        const fs::path bank = directory() / c.file;
        fs::create_directories(bank.parent_path());
        testing::writeFile(bank, before);
        const std::set<std::string> folderBefore = namesIn(bank.parent_path());
        LaunchOptions options = launchOptions();
        options.arguments = c.arguments;
        // The upward case starts one folder down.
        if (c.arguments.front().starts_with("..")) {
            options.directory = directory() / "work";
            fs::create_directories(options.directory);
        }
        Session& s = start(options);
        ASSERT_TRUE(s.waitForIdle());
        s.sendText("x");
        ASSERT_TRUE(s.waitForIdle());
        EXPECT_TRUE(showsText(s, 8, kListColumn, " 1 NAMED "));
        EXPECT_FALSE(lockIsFree(bank)) << "the named bank is locked while the editor runs";

        ASSERT_TRUE(press(VTERM_KEY_TAB));
        ASSERT_TRUE(type("+"));  // a sample of 0 at the end
        ASSERT_TRUE(type("s"));
        EXPECT_FALSE(lockIsFree(bank)) << "the saved bank is locked again";
        EXPECT_EQ(quit(), 0) << s.dump();

        EXPECT_EQ(testing::readFile(bank), after);
        EXPECT_EQ(namesIn(bank.parent_path()), folderBefore)
            << "no temporary file is left beside the bank";
        EXPECT_EQ(readBank(), makeBankFile({{"DECOY", {0x1111}}})) << "the default bank";
        fs::remove_all(bank.parent_path() == directory() ? bank : bank.parent_path());
    }
}

TEST_F(BankPath, ABankThatDoesNotExistInAnExistingFolderIsCreatedUnderItsName) {
    fs::create_directory(directory() / "new");
    ASSERT_TRUE(reopen({"new/EPISODE.CK2"}));
    EXPECT_EQ(quit(), 0) << session().dump();
    EXPECT_EQ(namesIn(directory() / "new"), std::set<std::string>{"EPISODE.CK2"});
    EXPECT_EQ(fs::file_size(directory() / "new/EPISODE.CK2"), 0u);
    EXPECT_FALSE(fs::exists(bankPath()));
    // A mistyped name would leave the file behind unnoticed.
    EXPECT_EQ(session().stderrText(),
              "tonebank: new/EPISODE.CK2 did not exist: an empty bank was made\n");
}

TEST_F(BankPath, ASaveOverAFileThatIsNoBankKeepsItBesideAndSaysWhere) {
    const std::string text = "buy milk\n";
    testing::writeFile(directory() / "notes.txt", Bytes(text.begin(), text.end()));
    // The editor opens whatever it is given.
    ASSERT_TRUE(reopen({"notes.txt"}));
    ASSERT_TRUE(type("s"));
    EXPECT_EQ(quit(), 0) << session().dump();
    EXPECT_EQ(testing::readFile(directory() / "notes.txt~"), Bytes(text.begin(), text.end()));
    EXPECT_EQ(fs::file_size(directory() / "notes.txt"), 1024u + 2);
    EXPECT_EQ(session().stderrText(),
              "tonebank: notes.txt was not a sound bank: the save kept it as notes.txt~, beside "
              "the bank that replaced it\n");
}

TEST_F(BankPath, ABadBankOrAnUnknownOptionIsOneLineOnStderrAndTheTerminalIsUntouched) {
    ASSERT_EQ(::mkfifo((directory() / "pipe.ck1").c_str(), 0600), 0);
    testing::writeFile(directory() / "file", {});
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"nowhere/b.ck1"}, 1, "tonebank: there is no folder nowhere\n"},
        {{"nowhere/"}, 1, "tonebank: there is no folder nowhere/\n"},
        {{"file/b.ck1"}, 1, "tonebank: file is not a folder\n"},
        {{"pipe.ck1"}, 1, "tonebank: pipe.ck1 is neither a bank file nor a folder\n"},
        {{"/dev/null"}, 1, "tonebank: /dev/null is neither a bank file nor a folder\n"},
        {{""}, 1, "tonebank: the bank's path is empty\n"},
        {{"--bogus"}, 2, "tonebank: unknown option '--bogus' (see tonebank --help)\n"},
        {{"bank.ck1", "-x"}, 2, "tonebank: unknown option '-x' (see tonebank --help)\n"},
        {{"a.ck1", "b.ck1"}, 2, "tonebank: only one BANK can be opened (see tonebank --help)\n"},
        {{"-"},
         2,
         "tonebank: '-' can't be edited: name the bank's file (./- for one called -) (see "
         "tonebank --help)\n"},
        // What the user typed is quoted as glyphs: no control code reaches the terminal.
        {{"nowhere\x1b]0;x\x07/b.ck1"},
         1,
         "tonebank: there is no folder nowhere\u2190]0;x\u2022\n"},
        {{"--bogus\x1b[31m"},
         2,
         "tonebank: unknown option '--bogus\u2190[31m' (see tonebank --help)\n"},
    };
    const std::set<std::string> names = namesIn(directory());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tonebank " << ::testing::PrintToString(c.arguments));
        LaunchOptions options = launchOptions();
        options.arguments = c.arguments;
        options.captureStderr = true;
        start(options);
        EXPECT_EQ(session().waitForExit(), c.status);
        EXPECT_EQ(session().stderrText(), c.message);
        EXPECT_EQ(session().output(), "") << "nothing may reach the terminal";
        EXPECT_EQ(namesIn(directory()), names) << "nothing is created";
    }
}

}  // namespace
}  // namespace tonebank::e2e
