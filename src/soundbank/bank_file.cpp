#include "soundbank/bank_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "soundbank/bank_location.h"
#include "soundbank/temp_file.h"

namespace tonebank::soundbank {
namespace fs = std::filesystem;
namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

fs::path replacedPath(const fs::path& bankPath) {
    // Saving through a symbolic link replaces the file it points to and keeps the link.
    std::error_code ec;
    if (!fs::is_symlink(bankPath, ec)) return bankPath;
    fs::path resolved = fs::canonical(bankPath, ec);
    return ec ? bankPath : resolved;
}

fs::path findBankFile(const fs::path& directory, const std::string& fileName) {
    fs::path exact = directory / fileName;
    std::error_code ec;
    // Whatever holds the exact name is the bank, a link pointing nowhere too.
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    // The first match in name order, so the choice does not depend on the directory's order.
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (equalsIgnoringCase(it->path().filename().string(), fileName)) {
            matches.push_back(it->path());
        }
    }
    if (matches.empty()) return exact;
    return *std::min_element(matches.begin(), matches.end());
}

namespace {

// Never waits: a FIFO or a device under the bank's name would otherwise block the open (or every
// read after it). Such a file is found by its type afterwards and refused.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool isRefusedForWriting(int error) {
    return error == EACCES || error == EROFS || error == EPERM;
}

// The bank's descriptor, opened read-write or else read-only, or created when nothing has the
// name: -1 with errno set when none of these works.
int openOrCreate(const fs::path& path, bool& writable) {
    writable = true;
    int fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
    if (fd < 0 && isRefusedForWriting(errno)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    }
    if (fd >= 0 || errno != ENOENT) return fd;
    // O_EXCL makes a new file only where no name exists: a link pointing nowhere is not
    // followed to create its target in some other folder.
    writable = true;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
}

// Replaced files met in a row before the open takes the one it has: each is a batch command's
// write, which cannot go on for ever.
constexpr int kMostReplacedOpens = 50;

}  // namespace

// A save killed while it wrote leaves its temporary beside the file it replaces. With the bank
// held no other program is starting a save of it, and a program still writing a temporary holds
// it locked: one that can be locked here belongs to nobody.
void removeLeftoverTemporaries(const fs::path& bankPath) {
    const fs::path target = replacedPath(bankPath);
    const std::string prefix = tempFilePrefix(target);
    const fs::path folder = directoryOf(target);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() != prefix.size() + kTempFileSuffixBytes) {
            continue;
        }
        int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(it->path().c_str());
        }
        ::close(fd);
    }
}

BankFile BankFile::open(const fs::path& directory, const std::string& fileName) {
    if (::access(directory.c_str(), X_OK) != 0) throw FatalError(kPathNotFound, "loadSoundBank");
    for (int opened = 1;; ++opened) {
        fs::path path = findBankFile(directory, fileName);
        bool writable = true;
        int fd = openOrCreate(path, writable);
        if (fd < 0) {
            throw FatalError(errno == ENOENT ? kPathNotFound : kPathFileAccessError,
                             "loadSoundBank");
        }
        BankFile file(fd, writable, path);
        struct stat info {};
        // A FIFO, a device or a folder holds no bank, and a save would replace it with one.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            throw FatalError(kPathFileAccessError, "loadSoundBank");
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (holdAsEditor(fd, writable) != 0) {
            throw BankHeldError(path, editorHolding(fd).value_or(LockHolder{}), false);
        }
        // A batch command that took the bank before this editor did is let finish: its new file
        // is then the bank.
        LockHolder writer;
        if (holdAsWriter(fd, writable, {}, writer) != 0) throw BankHeldError(path, writer, true);
        if (!isStillAt(fd, path.c_str()) && opened < kMostReplacedOpens) continue;
        removeLeftoverTemporaries(path);
        releaseWriterHold(fd);
        return file;
    }
}

BankFile BankFile::adopt(int fd, bool writable, fs::path path) {
    return BankFile(fd, writable, std::move(path));
}

BankFile::BankFile(int fd, bool writable, fs::path path)
    : fd_(fd), writable_(writable), path_(std::move(path)) {}

BankFile::BankFile(BankFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(other.writable_),
      path_(std::move(other.path_)) {}

BankFile& BankFile::operator=(BankFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        path_ = std::move(other.path_);
    }
    return *this;
}

BankFile::~BankFile() {
    close();
}

Bytes BankFile::read(std::size_t limit) const {
    Bytes bytes;
    if (fd_ < 0) return bytes;
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        ssize_t n = ::pread(fd_, bytes.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a read past the end yields nothing more; the loader treats it as 0
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

void BankFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace tonebank::soundbank
