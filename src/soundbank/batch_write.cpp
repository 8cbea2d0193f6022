#include "soundbank/batch_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "soundbank/bank_file.h"
#include "soundbank/loader.h"
#include "soundbank/save.h"
#include "soundbank/temp_file.h"

namespace tonebank::soundbank {
namespace fs = std::filesystem;
namespace {

std::string notWritten(const fs::path& path, const std::string& why) {
    return fmt::format("not written: {} ({} is unchanged)", why, path.string());
}

// Never waits: a FIFO or a device under the bank's name would block the open.
constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::string writeNew(FileOps& ops, const fs::path& path, const ImageMaker& make) {
    ImageResult built = make(std::nullopt);
    if (!built.image) return fmt::format("not written: {}", built.problem);
    if (int error = writeFileWhole(ops, path, built.image->bytes)) {
        return fmt::format("not written: {} ({})", writeErrorText(error), path.string());
    }
    return {};
}

}  // namespace

std::string updateBankFile(FileOps& ops, const fs::path& path, const ImageMaker& make) {
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0 && errno == ENOENT) return writeNew(ops, path, make);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        return notWritten(path, "the bank is read-only");
    }
    if (fd < 0) return notWritten(path, writeErrorText(errno));
    // Owned from here on: the descriptor, and with it the lock, goes when `current` does.
    const BankFile current = BankFile::adopt(fd, true, path);

    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return notWritten(path, "it is not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (int error = ops.lockExclusive(fd)) {
        return notWritten(path, error == EWOULDBLOCK ? "the bank is open in the editor; leave it "
                                                       "there first"
                                                     : writeErrorText(error));
    }

    ImageResult built = make(current.read(kMaxBankReadBytes));
    if (!built.image) return notWritten(path, built.problem);
    const ReplaceResult replaced = replaceBankFile(ops, current, built.image->bytes);
    if (!replaced.file) return notWritten(path, writeErrorText(replaced.error));
    return {};
}

}  // namespace tonebank::soundbank
