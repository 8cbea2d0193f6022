#include "soundbank/temp_file.h"

#include <sys/stat.h>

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

int writeFileWhole(FileOps& ops, const fs::path& target, std::span<const std::uint8_t> bytes) {
    TempFile temp(ops);
    if (int error = temp.create(target)) return error;
    if (int error = ops.lockExclusive(temp.fd())) return error;
    if (int error = ops.changeMode(temp.fd(), newFileMode())) return error;
    if (int error = writeAll(ops, temp.fd(), bytes)) return error;
    if (int error = ops.sync(temp.fd())) return error;
    if (int error = temp.placeAt(target)) return error;
    ops.close(temp.release());
    ops.syncDirectory(directoryOf(target).string());
    return 0;
}

}  // namespace tonebank::soundbank
