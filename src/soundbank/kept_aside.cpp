#include "soundbank/kept_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tonebank::soundbank {
namespace fs = std::filesystem;
namespace {

// Far more than anyone keeps; past it the save is refused rather than a name reused.
constexpr int kMostKeptNames = 1000;

// A copy of `from` made at `to`, which must not exist: 0, or the errno of what failed, with no
// partial copy left behind.
int copyExclusive(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return errno;
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    const int out =
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, info.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(1 << 16);
    while (error == 0) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0)
                error = errno;
            else
                done += put;
        }
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (error != 0) ::unlink(to.c_str());
    return error;
}

}  // namespace

KeptAside keepAside(const fs::path& path) {
    for (int n = 0; n < kMostKeptNames; ++n) {
        fs::path kept = path;
        kept += n == 0 ? std::string("~") : "~" + std::to_string(n);
        // Both a link and an exclusive create fail on a name that exists, whatever it is.
        int error = ::link(path.c_str(), kept.c_str()) == 0 ? 0 : errno;
        if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV ||
            error == EMLINK) {
            error = copyExclusive(path, kept);
        }
        if (error == 0) return {kept, {}};
        if (error != EEXIST) return {{}, std::strerror(error)};
    }
    return {{}, "every name from ~ to ~" + std::to_string(kMostKeptNames - 1) + " is taken"};
}

}  // namespace tonebank::soundbank
