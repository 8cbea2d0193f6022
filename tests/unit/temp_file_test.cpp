// Writing a file whole through a temporary beside it: the bytes and the usual permissions at the
// end, nothing left over on any failure, and a link under the final name replaced rather than
// written through.
#include "soundbank/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "base/signal_cleanup.h"
#include "support/bank_fixture.h"
#include "support/directory_listing.h"

namespace tonebank::soundbank {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Drives writeFileWhole over real files in a TempDir, through a FileOps that forwards to the
// system's own and returns an errno value in place of one chosen call. Call names the step to
// break, and none lets the whole sequence run. The registered signal cleanup path is state shared
// with the code under test: it is sampled while the bytes are written and expected to be null once
// writeFileWhole returns, after success and failure alike. The link test uses systemFileOps
// directly, as it needs no failure.
enum class Call { none, create, mode, write, sync, rename };

// The real calls with one of them failing; remembers what a signal would have removed while
// the bytes were being written.
class FailingOps : public FileOps {
  public:
    explicit FailingOps(Call failing) : failing_(failing) {}
    int createUnique(std::string& pathTemplate, int& fd) override {
        // The failing branch returns before the real call, so no temporary is created and fd keeps
        // the caller's value.
        return failing_ == Call::create ? EACCES : real_.createUnique(pathTemplate, fd);
    }
    int lockExclusive(int fd) override { return real_.lockExclusive(fd); }
    int status(int fd, struct stat& out) override { return real_.status(fd, out); }
    int changeMode(int fd, mode_t mode) override {
        return failing_ == Call::mode ? EPERM : real_.changeMode(fd, mode);
    }
    int changeOwner(int fd, uid_t owner, gid_t group) override {
        return real_.changeOwner(fd, owner, group);
    }
    int write(int fd, std::span<const std::uint8_t> data, std::size_t& written) override {
        const char* registered = signalCleanupPath();
        // Copied before the failure check, so the path is recorded even for a write that returns
        // ENOSPC and outlives the registration. A null registration becomes an empty string, which
        // fails the prefix check in the first test.
        removedBySignal = registered ? registered : "";
        if (failing_ == Call::write) return ENOSPC;
        return real_.write(fd, data, written);
    }
    int sync(int fd) override { return failing_ == Call::sync ? EIO : real_.sync(fd); }
    int close(int fd) override { return real_.close(fd); }
    int rename(const std::string& from, const std::string& to) override {
        // On EXDEV the temporary is still on disk beside the old target, so the directory listing
        // can match only if writeFileWhole removes it itself.
        return failing_ == Call::rename ? EXDEV : real_.rename(from, to);
    }
    int syncDirectory(const std::string& directory) override {
        return real_.syncDirectory(directory);
    }
    int remove(const std::string& path) override { return real_.remove(path); }

    std::string removedBySignal;

  private:
    Call failing_;
    FileOps& real_ = systemFileOps();
};

const Bytes kContent = {'R', 'I', 'F', 'F', 0, 1, 2, 3};

TEST(TempFile, WritesTheFileWholeWithTheUsualPermissions) {
    TempDir dir;
    const fs::path target = dir.path() / "out.wav";
    writeFile(target, {'o', 'l', 'd'});
    FailingOps ops(Call::none);
    // The umask belongs to the whole process, so the old one is put back before an ASSERT can
    // leave the test.
    const mode_t mask = ::umask(027);

    EXPECT_EQ(writeFileWhole(ops, target, kContent), 0);
    ::umask(mask);

    EXPECT_EQ(readFile(target), kContent);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // 0666 with the mask 027 taken off is 0640; the 07777 drops the file type bits that st_mode
    // also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.wav"});
    EXPECT_TRUE(ops.removedBySignal.starts_with((dir.path() / ".out.wav.tonebank-").string()))
        << "a kill during the write removes the temporary: " << ops.removedBySignal;
    EXPECT_EQ(signalCleanupPath(), nullptr) << "the placed file is not removed by a later kill";
}

TEST(TempFile, AFailureLeavesTheOldFileAndNothingElse) {
    for (Call failing : {Call::create, Call::mode, Call::write, Call::sync, Call::rename}) {
        SCOPED_TRACE(static_cast<int>(failing));
        TempDir dir;
        const fs::path target = dir.path() / "out.wav";
        writeFile(target, {'o', 'l', 'd'});
        FailingOps ops(failing);

        EXPECT_NE(writeFileWhole(ops, target, kContent), 0);

        EXPECT_EQ(readFile(target), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.wav"});
        EXPECT_EQ(signalCleanupPath(), nullptr);
    }
}

TEST(TempFile, ALinkUnderTheFinalNameIsReplacedNotWrittenThrough) {
    TempDir dir;
    const fs::path elsewhere = dir.path() / "elsewhere";
    writeFile(elsewhere, {'k', 'e', 'e', 'p'});
    const fs::path target = dir.path() / "out.wav";
    fs::create_symlink(elsewhere, target);

    EXPECT_EQ(writeFileWhole(systemFileOps(), target, kContent), 0);

    // Reading target would give the new content through a link as well, so this check and the one
    // on elsewhere are what tell the two outcomes apart.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readFile(target), kContent);
    EXPECT_EQ(readFile(elsewhere), (Bytes{'k', 'e', 'e', 'p'}));
}

}  // namespace
}  // namespace tonebank::soundbank
