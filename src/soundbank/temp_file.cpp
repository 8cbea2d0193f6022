#include "soundbank/temp_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/signal_cleanup.h"
#include "soundbank/bank_location.h"

namespace tonebank::soundbank {
namespace fs = std::filesystem;

std::string tempFilePrefix(const fs::path& target) {
    return "." + target.filename().string() + ".tonebank-";
}

TempFile::~TempFile() {
    if (fd_ < 0) return;
    ops_.remove(path_);
    ops_.close(fd_);
    setSignalCleanupPath(nullptr);
}

int TempFile::create(const fs::path& target) {
    path_ =
        (directoryOf(target) / (tempFilePrefix(target) + std::string(kTempFileSuffixBytes, 'X')))
            .string();
    int fd = -1;
    // mkostemp opens with O_CREAT | O_EXCL, which fails on any existing name, a link included.
    int error = ops_.createUnique(path_, fd);
    if (error == 0) {
        fd_ = fd;
        // A signal that ends the run while the file is being written removes it too.
        setSignalCleanupPath(path_.c_str());
    }
    return error;
}

int TempFile::placeAt(const fs::path& target) {
    int error = ops_.rename(path_, target.string());
    // Once the file has its final name it is no longer temporary: a signal must not remove it.
    if (error == 0) setSignalCleanupPath(nullptr);
    return error;
}

int TempFile::release() {
    setSignalCleanupPath(nullptr);
    return std::exchange(fd_, -1);
}

int writeAll(FileOps& ops, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        std::size_t written = 0;
        if (int error = ops.write(fd, bytes, written)) return error;
        // A write that takes nothing without an error has nowhere to put the bytes.
        if (written == 0) return ENOSPC;
        bytes = bytes.subspan(written);
    }
    return 0;
}

mode_t newFileMode() {
    // umask can only be read by setting it; it is put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

namespace {

// Gives the temporary the name `target` unless a file already has it (EEXIST then), or, with
// `replacing`, whatever has it. 0 or the errno.
int placeFile(FileOps& ops, TempFile& temp, const fs::path& target, bool replacing) {
    if (replacing) return temp.placeAt(target);
    if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    // A file system that can't rename that way: a hard link never replaces either.
    if (::link(temp.path().c_str(), target.c_str()) != 0) return errno;
    ops.remove(temp.path());
    return 0;
}

int writeWhole(FileOps& ops, const fs::path& target, std::span<const std::uint8_t> bytes,
               bool replacing) {
    TempFile temp(ops);
    if (int error = temp.create(target)) return error;
    if (int error = ops.lockExclusive(temp.fd())) return error;
    if (int error = ops.changeMode(temp.fd(), newFileMode())) return error;
    if (int error = writeAll(ops, temp.fd(), bytes)) return error;
    if (int error = ops.sync(temp.fd())) return error;
    if (int error = placeFile(ops, temp, target, replacing)) return error;
    ops.close(temp.release());
    ops.syncDirectory(directoryOf(target).string());
    return 0;
}

}  // namespace

int writeFileWhole(FileOps& ops, const fs::path& target, std::span<const std::uint8_t> bytes) {
    return writeWhole(ops, target, bytes, true);
}

int writeNewFile(FileOps& ops, const fs::path& target, std::span<const std::uint8_t> bytes) {
    return writeWhole(ops, target, bytes, false);
}

}  // namespace tonebank::soundbank
