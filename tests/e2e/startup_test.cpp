// Starting and ending the program: the title key, Escape, and the ways the bank can fail to load.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "soundbank/bank_lock.h"
#include "tonebank_e2e.h"

namespace tonebank::e2e {
namespace {

using testing::FixtureSound;
using testing::makeBankFile;

// Holds an exclusive lock on a file, as a second editor of the bank would.
class HeldLock {
  public:
    // A failed open or lock marks the test as failed but lets it run on, so fd_ can be -1 for the
    // object's whole life.
    explicit HeldLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0 || soundbank::holdAsEditor(fd_, true) != 0)
            ADD_FAILURE() << "cannot lock " << path;
    }
    ~HeldLock() {
        // The lock lasts as long as the descriptor, so a test must keep this object in scope until
        // the program has met the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int fd_;
};

Bytes smallBank() {
    return makeBankFile(
        {{"FIRSTSND", {0x1234, 0x0000, 0x08FE}, 3, 1}, {"SECONDNAME12", {0x2000}, 0, 7}});
}

using Startup = TonebankE2eTest;
using ::testing::HasSubstr;

// This process's name as the system gives it, which names the holder of a lock.
std::string programName() {
    // The kernel keeps at most 15 characters of the name here, so a longer binary name comes back
    // cut. Reading it from the same source keeps the expected text right in that case too.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST_F(Startup, EscapeOnTheMainScreenEndsTheRunWithStatusZeroAndTheBankUntouched) {
    const Bytes bank = smallBank();
    writeBank(bank);
    // A fatal assertion inside a helper returns only from the helper; this wrapper makes it end
    // the test as well. The helper sends its key without waiting for the result, so the idle wait
    // that follows is what lets the main screen finish.
    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForIdle()) << "the main screen should wait for a key";
    session().sendEscape();

    EXPECT_EQ(session().waitForExit(), 0) << session().dump();
    expectTerminalRestored();
    EXPECT_EQ(readBank(), bank);
}

TEST_F(Startup, AMissingBankIsCreatedEmptyAndStaysOnDisk) {
    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForIdle());
    session().sendEscape();

    EXPECT_EQ(session().waitForExit(), 0) << session().dump();
    expectTerminalRestored();
    // This has to be fatal, because file_size throws when the file is missing.
    ASSERT_TRUE(std::filesystem::exists(bankPath()));
    EXPECT_EQ(std::filesystem::file_size(bankPath()), 0u);
}

TEST_F(Startup, ABadFirstOffsetShowsTheListingThenTheFatalErrorAndExitsWithStatusOne) {
    // Sound n stands at index n - 1. The listed size is two bytes for each sample plus two more:
    // an unset sound shows 2, sound 59 with one sample 4, and sound 62 with ten samples 22.
    std::vector<FixtureSound> sounds(62);
    sounds[58] = {"FIFTYNINE", {0x0100}};
    sounds[59] = {"SIXTY", {0x0100, 0x0200}};
    sounds[61] = {"TWELVECHARS!", std::vector<std::uint16_t>(10, 0x1111)};
    Bytes bank = makeBankFile(sounds);
    bank[16] = 0xFF;  // the first sound's offset becomes -1
    bank[17] = 0xFF;
    writeBank(bank);

    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForText(24, 1, "Hit any key to return to system"));
    ASSERT_TRUE(session().waitForIdle());

    // All 62 lines have scrolled by; the error's two lines pushed the last ones up to row 22.
    const std::vector<std::pair<int, std::string>> rows{
        {1, listingLine(41, "", 2)},
        {19, listingLine(59, "FIFTYNINE", 4)},
        {20, listingLine(60, "SIXTY", 6)},
        {21, listingLine(61, "", 2)},
        {22, listingLine(62, "TWELVECHARS!", 22)},
    };
    for (const auto& [row, line] : rows) {
        EXPECT_EQ(session().text(row, 1, static_cast<int>(line.size())), line) << "row " << row;
    }
    // Column 1 holds the place of the sign, so the 6 of 60 is in column 2. The error lines below
    // are checked for colour 7 instead of the listing's 11.
    EXPECT_EQ(session().cellAt(20, 2), (Cell{U'6', 11, 0}))
        << "the listing keeps the title's colours";
    EXPECT_EQ(session().text(23, 1, 17), "Bad record number");
    EXPECT_EQ(session().cellAt(23, 1), (Cell{U'B', 7, 0}));
    EXPECT_EQ(session().cellAt(24, 1), (Cell{U'H', 7, 0}));

    session().sendText("q");
    EXPECT_EQ(session().waitForExit(), 1) << session().dump();
    expectTerminalRestored();
    // A load that fails must leave even a damaged bank byte for byte as it was.
    EXPECT_EQ(readBank(), bank);
}

TEST_F(Startup, ABatchCommandWritingTheBankIsWaitedForAndTheFileItLeftIsOpened) {
    writeBank(makeBankFile({{"OLDSND", {0x1000}}}));
    // The command has the bank and is about to rename its new file over it.
    const int command = ::open(bankPath().c_str(), O_RDWR | O_CLOEXEC);
    soundbank::LockHolder none;
    // The lock has to be held before the program starts, or the program could load the old bank
    // without waiting.
    ASSERT_EQ(soundbank::holdAsWriter(command, true, {}, none), 0);

    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    // While the program waits as it should, this check uses up its whole 300 ms, so a longer time
    // would slow down each passing run.
    EXPECT_FALSE(session().waitForTextAnywhere("OLDSND", std::chrono::milliseconds(300)))
        << "nothing is loaded while it waits";

    Bytes written = makeBankFile({{"NEWSND", {0x2000}}});
    testing::writeFile(directory() / "new", written);
    // The rename gives the name to a new file while the lock stays on the old one. It has to come
    // before the close: with the lock released first, the program could load OLDSND. A program
    // that kept using the file it had waited on would show OLDSND too.
    std::filesystem::rename(directory() / "new", bankPath());
    ::close(command);
    EXPECT_TRUE(session().waitForTextAnywhere("NEWSND")) << session().dump();
    session().sendEscape();
    EXPECT_EQ(session().waitForExit(), 0) << session().dump();
    EXPECT_EQ(readBank(), written);
}

TEST_F(Startup, ABankLockedByAnotherProgramIsPermissionDenied) {
    const Bytes bank = smallBank();
    writeBank(bank);
    HeldLock lock(bankPath());

    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForTextAnywhere("Hit any key to return to system"));
    ASSERT_TRUE(session().waitForIdle());
    // The result is a row and a column. The message has to start in column 1 with the prompt on
    // the very next row, wherever the listing left the cursor.
    auto message = session().find("Permission denied");
    ASSERT_TRUE(message.has_value()) << session().dump();
    EXPECT_EQ(message->second, 1);
    EXPECT_EQ(session().text(message->first + 1, 1, 31), "Hit any key to return to system");

    session().sendText("q");
    EXPECT_EQ(session().waitForExit(), 1) << session().dump();
    expectTerminalRestored();
    EXPECT_EQ(readBank(), bank);
    // Once the terminal is the user's again: who holds the bank (here, this test's process).
    EXPECT_THAT(session().stderrText(),
                HasSubstr("SOUNDS.CK1 is open in another editor (" + std::string(programName()) +
                          ", process " + std::to_string(::getpid()) + "), which holds it locked"));
}

TEST_F(Startup, ABankNameHoldingNoRegularFileIsPathFileAccessErrorAndStaysAsItWas) {
    namespace fs = std::filesystem;
    // The parent folder exists but the file does not, so opening the link with permission to
    // create would succeed and leave a file. That is what gives the check on target at the end of
    // the loop its force.
    const fs::path target = directory() / "elsewhere" / "TARGET.CK1";
    fs::create_directory(target.parent_path());
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link pointing nowhere");
        // Both cases use the same name in the same directory. This removes the link or FIFO itself
        // and does nothing when the name is free.
        fs::remove(bankPath());
        if (fifo) {
            // Opening a FIFO for reading normally blocks until a writer comes, and none does here,
            // so reaching the prompt also shows that the program does not hang on it.
            ASSERT_EQ(::mkfifo(bankPath().c_str(), 0644), 0);
        } else {
            fs::create_symlink(target, bankPath());
        }

        ASSERT_NO_FATAL_FAILURE(startPastTitle());
        ASSERT_TRUE(session().waitForTextAnywhere("Hit any key to return to system"))
            << session().dump();
        ASSERT_TRUE(session().waitForIdle());
        auto message = session().find("Path/File access error");
        ASSERT_TRUE(message.has_value()) << session().dump();
        EXPECT_EQ(session().text(message->first + 1, 1, 31), "Hit any key to return to system");

        session().sendText("q");
        EXPECT_EQ(session().waitForExit(), 1) << session().dump();
        expectTerminalRestored();
        // symlink_status describes the link itself; status would follow it and report that nothing
        // is there.
        const fs::file_status left = fs::symlink_status(bankPath());
        EXPECT_EQ(left.type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
        EXPECT_FALSE(fs::exists(target)) << "nothing is made where the link points";
    }
}

TEST_F(Startup, ACurrentDirectoryRemovedBeforeLoadingIsPathNotFound) {
    // startPastTitle would press the key at once, and here the directory has to go between the
    // title screen and that key.
    Session& s = start();
    ASSERT_TRUE(s.waitForIdle()) << "the title screen should wait for a key";
    // Only an empty directory can be removed this way. If the program had already made the bank
    // while showing the title, this call would throw and fail the test.
    std::filesystem::remove(directory());  // empty: no bank was written
    s.sendText("x");
    ASSERT_TRUE(s.waitForTextAnywhere("Hit any key to return to system"));
    ASSERT_TRUE(s.waitForIdle());
    auto message = s.find("Path not found");
    ASSERT_TRUE(message.has_value()) << s.dump();
    EXPECT_EQ(s.text(message->first + 1, 1, 31), "Hit any key to return to system");

    s.sendText("q");
    EXPECT_EQ(s.waitForExit(), 1) << s.dump();
    expectTerminalRestored();
}

TEST_F(Startup, ControlKeysAreOrdinaryKeysAndDoNotEndTheRun) {
    writeBank(smallBank());
    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForIdle());
    // In a terminal's usual mode these keys raise SIGINT, SIGTSTP and SIGQUIT. The clean exit on
    // Escape afterwards shows that the program was neither ended nor stopped by them.
    for (char letter : {'c', 'z', '\\'}) {
        session().sendControl(letter);
        ASSERT_TRUE(session().waitForIdle()) << "after Ctrl-" << letter;
    }
    session().sendEscape();
    EXPECT_EQ(session().waitForExit(), 0) << session().dump();
    expectTerminalRestored();
}

TEST_F(Startup, ASignalEndsTheRunButTheTerminalIsRestored) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::testing::Message() << "signal " << signal);
        writeBank(smallBank());
        ASSERT_NO_FATAL_FAILURE(startPastTitle());
        // The signal must find the main screen already drawn, so that there is a changed terminal
        // to restore.
        ASSERT_TRUE(session().waitForIdle());
        session().process().kill(signal);
        // The status follows the shell's convention: SIGHUP (1) gives 129, SIGINT (2) gives 130
        // and SIGTERM (15) gives 143.
        EXPECT_EQ(session().waitForExit(), 128 + signal) << session().dump();
        expectTerminalRestored();
    }
}

TEST_F(Startup, StandardInputThatIsNotATerminalIsRefusedBeforeAnythingIsDrawn) {
    LaunchOptions options = launchOptions();
    options.stdinFromDevNull = true;
    options.captureStderr = true;
    start(options);

    // Status 2 sets this refusal apart from the 1 of a bank that fails to load. There is no idle
    // wait first, as the program ends without a key.
    EXPECT_EQ(session().waitForExit(), 2);
    EXPECT_THAT(session().stderrText(), ::testing::HasSubstr("terminal"));
    EXPECT_EQ(std::count(session().stderrText().begin(), session().stderrText().end(), '\n'), 1)
        << "one line: " << session().stderrText();
    EXPECT_EQ(session().output(), "") << "nothing may reach the terminal";
    // Loading creates a missing bank, so its absence shows that the program stopped before that
    // step.
    EXPECT_FALSE(std::filesystem::exists(bankPath())) << "the bank is not looked at";
}

TEST_F(Startup, ATerminalThatCannotPlaceTheCursorIsRefusedInOneLine) {
    // The first type is known to the terminal database but has no cursor addressing; the second
    // has no entry at all.
    for (const char* type : {"dumb", "no-such-terminal-type"}) {
        SCOPED_TRACE(type);
        LaunchOptions options = launchOptions();
        options.environment["TERM"] = type;
        options.captureStderr = true;
        start(options);

        EXPECT_EQ(session().waitForExit(), 1) << session().dump();
        EXPECT_THAT(session().stderrText(),
                    ::testing::HasSubstr(std::string("terminal type \"") + type + "\""));
        EXPECT_EQ(std::count(session().stderrText().begin(), session().stderrText().end(), '\n'), 1)
            << "one line: " << session().stderrText();
        // Line ends are allowed here, and any other byte, such as the start of an escape sequence,
        // fails the check. Empty output passes too.
        EXPECT_EQ(session().output().find_first_not_of("\r\n"), std::string::npos)
            << "nothing is drawn: " << session().output().size() << " bytes";
    }
}

}  // namespace
}  // namespace tonebank::e2e
