#include "soundbank/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tonebank::soundbank {
namespace {

// 0, or the errno of a call that returned -1; an interrupted call is tried again.
template <typename Call>
int retrying(Call call) {
    for (;;) {
        if (call() != -1) return 0;
        if (errno != EINTR) return errno;
    }
}

class SystemFileOps final : public FileOps {
  public:
    int createUnique(std::string& pathTemplate, int& fd) override {
        fd = ::mkostemp(pathTemplate.data(), O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }

    int lockExclusive(int fd) override {
        return retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
    }

    int status(int fd, struct stat& out) override { return ::fstat(fd, &out) == 0 ? 0 : errno; }

    int changeMode(int fd, mode_t mode) override {
        return retrying([&] { return ::fchmod(fd, mode); });
    }

    int changeOwner(int fd, uid_t owner, gid_t group) override {
        return retrying([&] { return ::fchown(fd, owner, group); });
    }

    int write(int fd, std::span<const std::uint8_t> data, std::size_t& written) override {
        written = 0;
        for (;;) {
            ssize_t n = ::write(fd, data.data(), data.size());
            if (n >= 0) {
                written = static_cast<std::size_t>(n);
                return 0;
            }
            if (errno != EINTR) return errno;
        }
    }

    int sync(int fd) override {
        return retrying([&] { return ::fsync(fd); });
    }

    int close(int fd) override {
        // Linux releases the descriptor even when close reports EINTR: never close it twice.
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int syncDirectory(const std::string& directory) override {
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int error = retrying([&] { return ::fsync(fd); });
        ::close(fd);
        // Some file systems can't flush a directory at all; their renames are as safe as it gets.
        return (error == EINVAL || error == ENOTSUP) ? 0 : error;
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
};

}  // namespace

FileOps& systemFileOps() {
    static SystemFileOps ops;
    return ops;
}

}  // namespace tonebank::soundbank
