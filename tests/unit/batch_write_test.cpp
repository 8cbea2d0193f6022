// The batch tool's bank writer: a new bank, a bank replaced with its permissions, and the banks it
// must leave as they are (held by an editor, read-only, not a file, an image refused).
#include "soundbank/batch_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "soundbank/bank_file.h"
#include "soundbank/bank_lock.h"
#include "support/bank_fixture.h"
#include "support/directory_listing.h"

namespace tonebank::soundbank {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;

// The bytes are captured by value, so the maker may outlive the list it was built from. seen is
// captured as a pointer and must stay alive until the update returns; it receives the current
// bank, or nullopt when there was none.
ImageMaker giving(const Bytes& bytes, std::optional<Bytes>* seen = nullptr) {
    return [bytes, seen](const std::optional<Bytes>& current) {
        if (seen) *seen = current;
        return ImageResult{BankImage{bytes, {}}, {}};
    };
}

TEST(BatchWrite, MakesANewBankAndReplacesAnOldOneKeepingItsPermissions) {
    testing::TempDir dir;
    const fs::path bank = dir.path() / "bank.ck1";
    // Starts with a value so that finding it empty afterwards proves the maker ran and was given
    // no bank.
    std::optional<Bytes> seen = Bytes{9};
    EXPECT_EQ(updateBankFile(systemFileOps(), bank, giving({1, 2, 3}, &seen)), "");
    EXPECT_FALSE(seen) << "no bank before";
    EXPECT_EQ(testing::readFile(bank), (Bytes{1, 2, 3}));

    ::chmod(bank.c_str(), 0640);
    EXPECT_EQ(updateBankFile(systemFileOps(), bank, giving({4, 5}, &seen)), "");
    EXPECT_EQ(seen, (Bytes{1, 2, 3})) << "the maker sees the bank it replaces";
    EXPECT_EQ(testing::readFile(bank), (Bytes{4, 5}));
    // 0640 has to be carried over on purpose: a file written anew and moved into place would
    // otherwise have the mode it was created with.
    EXPECT_EQ(fs::status(bank).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file may stay behind in the folder.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"bank.ck1"});
}

TEST(BatchWrite, LeavesAloneWhatItMustNotReplace) {
    testing::TempDir dir;
    const fs::path bank = dir.path() / "bank.ck1";
    testing::writeFile(bank, {7, 7});
    const fs::path fifo = dir.path() / "fifo.ck1";
    // A plain read-only open of a FIFO waits for a writer, and none comes here, so the refusal has
    // to arrive without such a wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The hold is taken in this same process, so the test relies on it belonging to the open
    // descriptor and not to the process. Closing the descriptor drops it, which lets the later
    // calls get past the editor check and meet their own reason for refusal.
    const int editor = ::open(bank.c_str(), O_RDONLY);
    ASSERT_EQ(holdAsEditor(editor, false), 0);
    EXPECT_NE(updateBankFile(systemFileOps(), bank, giving({1})).find("open in the editor"),
              std::string::npos);
    ::close(editor);

    // No image and a message: the writer must pass the message on and leave the bank untouched.
    const ImageMaker refused = [](const std::optional<Bytes>&) {
        return ImageResult{std::nullopt, "the bank would be 70000 bytes, over 65535"};
    };
    EXPECT_NE(updateBankFile(systemFileOps(), bank, refused).find("over 65535"), std::string::npos);
    EXPECT_NE(updateBankFile(systemFileOps(), fifo, giving({1})).find("not a regular file"),
              std::string::npos);
    // A rename needs write permission on the folder and not on the file it replaces, so a
    // read-only bank is kept only if the writer looks at the file itself. This step comes last
    // because the bank stays read-only from here on.
    if (::geteuid() != 0) {  // root may write any file
        ::chmod(bank.c_str(), 0444);
        EXPECT_NE(updateBankFile(systemFileOps(), bank, giving({1})).find("read-only"),
                  std::string::npos);
    }
    // One look at the end covers the refusals above: a write by any of them would have changed the
    // 7 7 or left another name in the folder.
    EXPECT_EQ(testing::readFile(bank), (Bytes{7, 7}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"bank.ck1", "fifo.ck1"}));
}

TEST(BatchWrite, WaitsForAnotherWriterAndReadsTheFileItRenamedIntoPlace) {
    testing::TempDir dir;
    const fs::path bank = dir.path() / "bank.ck1";
    testing::writeFile(bank, {1});
    // Another command has the bank, and is about to rename its new file over it.
    const int other = ::open(bank.c_str(), O_RDWR | O_CLOEXEC);
    LockHolder none;
    // Held before the thread starts, so the writer cannot slip in ahead of the wait this test
    // needs.
    ASSERT_EQ(holdAsWriter(other, true, {}, none), 0);

    std::promise<void> waiting;
    std::optional<Bytes> seen;
    // Differs from the empty string that means success, so an update that never stored its result
    // fails the check below.
    std::string problem = "not run";
    std::thread writer([&] {
        bool told = false;
        problem = updateBankFile(systemFileOps(), bank, giving({3}, &seen), [&](const LockHolder&) {
            // A promise may be set once and throws the second time, so repeated notices are let
            // through only on the first.
            if (!std::exchange(told, true)) waiting.set_value();
        });
    });
    // Once it says it waits, it holds the old file open.
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The rename comes before the descriptor is closed. Closing first could let the writer take
    // the old file, with its 1, before the new one was in place. After the rename the bank's path
    // names a different file from the one the writer waits on, so it has to open the path again.
    testing::writeFile(dir.path() / "new", {2});
    fs::rename(dir.path() / "new", bank);
    ::close(other);
    // The thread fills problem and seen without a lock, so they may be read only after the join.
    writer.join();

    EXPECT_EQ(problem, "");
    EXPECT_EQ(seen, Bytes{2}) << "the file the other command left, not the one it replaced";
    EXPECT_EQ(testing::readFile(bank), Bytes{3});
}

TEST(BatchWrite, AWriteThatNeverEndsIsWaitedForAFewSecondsThenGivenUpOnWithTheBankAsItWas) {
    testing::TempDir dir;
    const fs::path bank = dir.path() / "SOUNDS.CK1";
    testing::writeFile(bank, {1});
    const int stuck = ::open(bank.c_str(), O_RDWR | O_CLOEXEC);
    LockHolder none;
    ASSERT_EQ(holdAsWriter(stuck, true, {}, none), 0);

    // A batch command and an editor meet it at once; both give up after kWriterWait.
    int notices = 0;
    std::string problem;
    // The command waits in its own thread while the editor waits in this one, so the two waits
    // overlap instead of adding up.
    std::thread command([&] {
        problem = updateBankFile(systemFileOps(), bank, giving({2}),
                                 [&](const LockHolder&) { ++notices; });
    });
    // Stays false if the open succeeds, or if the error does not say that a writer has the bank.
    // The editor is given the folder, which is why this bank is named SOUNDS.CK1.
    bool editorKeptOut = false;
    try {
        BankFile::open(dir.path());
    } catch (const BankHeldError& error) {
        editorKeptOut = error.writing() && error.message() == kPermissionDenied;
    }
    // Joined before the stuck descriptor is closed, so the hold lasts through the command's whole
    // wait and it cannot succeed late. After the join the plain counter notices may be read.
    command.join();
    ::close(stuck);

    EXPECT_NE(problem.find("kept it for over 5 s; try again"), std::string::npos) << problem;
    EXPECT_EQ(notices, 1) << "it says once that it waits";
    EXPECT_TRUE(editorKeptOut);
    EXPECT_EQ(testing::readFile(bank), Bytes{1});
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"SOUNDS.CK1"});
}

TEST(BatchWrite, IsRefusedByAnEditorButNotByAnotherCommandThatHasTheBankOpen) {
    testing::TempDir dir;
    const fs::path bank = dir.path() / "bank.ck1";
    testing::writeFile(bank, {1});
    // A command that merely has the bank open, or has read it, holds nothing.
    const int reader = ::open(bank.c_str(), O_RDONLY | O_CLOEXEC);
    // This update renames a new file into place, so the editor below has to open the bank
    // afterwards; an earlier descriptor would hold the replaced file and not the one now at the
    // path.
    EXPECT_EQ(updateBankFile(systemFileOps(), bank, giving({2})), "");
    ::close(reader);

    const int editor = ::open(bank.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(holdAsEditor(editor, true), 0);
    const std::string refused = updateBankFile(systemFileOps(), bank, giving({3}));
    EXPECT_NE(refused.find("the bank is open in the editor"), std::string::npos) << refused;
    ::close(editor);
    // 2 shows both halves: the first command wrote past the reader, and the second wrote nothing
    // past the editor.
    EXPECT_EQ(testing::readFile(bank), Bytes{2});
}

}  // namespace
}  // namespace tonebank::soundbank
