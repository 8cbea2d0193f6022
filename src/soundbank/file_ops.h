// The file-system calls that replacing the bank file makes, behind one interface so that tests can
// make any of them fail the way a full disk, a failing device or a vanished folder would.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tonebank::soundbank {

// Every call returns 0 on success or the errno value of its failure.
class FileOps {
  public:
    virtual ~FileOps() = default;

    // Creates a new file, read-write, from `pathTemplate`, whose last six characters are
    // "XXXXXX" and are replaced by a name that did not exist (O_EXCL); mode 0600.
    virtual int createUnique(std::string& pathTemplate, int& fd) = 0;
    // An exclusive lock that does not wait (the same kind the bank file holds).
    virtual int lockExclusive(int fd) = 0;
    virtual int status(int fd, struct stat& out) = 0;
    virtual int changeMode(int fd, mode_t mode) = 0;
    virtual int changeOwner(int fd, uid_t owner, gid_t group) = 0;
    // One write: `written` may come back short of `data.size()`.
    virtual int write(int fd, std::span<const std::uint8_t> data, std::size_t& written) = 0;
    // Flushes the file's data and metadata to the device.
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
    // Replaces `to` with `from` in one step.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // Flushes the directory, so that a rename into it survives a crash.
    virtual int syncDirectory(const std::string& directory) = 0;
    virtual int remove(const std::string& path) = 0;
};

// The real calls.
FileOps& systemFileOps();

}  // namespace tonebank::soundbank
