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

// Files renamed into place one after another before this command takes the one it has.
constexpr int kMostReplacedOpens = 50;

// Never waits: a FIFO or a device under the bank's name would block the open.
constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Writes the bank that `make` builds from nothing where no bank is. nullopt when another command
// made one there meanwhile: that bank is then the one to update.
std::optional<std::string> writeNew(FileOps& ops, const fs::path& path, const ImageMaker& make) {
    ImageResult built = make(std::nullopt);
    if (!built.image) return fmt::format("not written: {}", built.problem);
    // A link pointing nowhere is replaced by the bank, as it always was. Anything else under the
    // name came after this command found none: another command made the bank meanwhile, and
    // replacing it would lose that command's sound.
    struct stat info {};
    const bool nameTaken = ::lstat(path.c_str(), &info) == 0;
    if (nameTaken && (!S_ISLNK(info.st_mode) || ::stat(path.c_str(), &info) == 0)) {
        return std::nullopt;
    }
    const int error = nameTaken ? writeFileWhole(ops, path, built.image->bytes)
                                : writeNewFile(ops, path, built.image->bytes);
    if (error == EEXIST && !nameTaken) return std::nullopt;
    if (error) return fmt::format("not written: {} ({})", writeErrorText(error), path.string());
    return std::string();
}

}  // namespace

std::string updateBankFile(FileOps& ops, const fs::path& path, const ImageMaker& make,
                           const WaitNotice& waiting) {
    for (int opened = 1;; ++opened) {
        const int fd = ::open(path.c_str(), kOpenFlags);
        if (fd < 0 && errno == ENOENT) {
            if (auto written = writeNew(ops, path, make)) return *written;
            if (opened < kMostReplacedOpens) continue;
            return notWritten(path, "other programs keep replacing it");
        }
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            return notWritten(path, "the bank is read-only");
        }
        if (fd < 0) return notWritten(path, writeErrorText(errno));
        // Owned from here on: the descriptor, and with it every hold, goes when `current` does.
        const BankFile current = BankFile::adopt(fd, true, path);

        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            return notWritten(path, "it is not a regular file");
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        LockHolder writer;
        if (int error = holdAsWriter(fd, true, waiting, writer)) {
            if (error != ETIMEDOUT) return notWritten(path, writeErrorText(error));
            return notWritten(path,
                              fmt::format("another command ({}) kept it for over {} s; try again",
                                          describe(writer), kWriterWait.count() / 1000));
        }
        // Another command renamed its new file into place while this one waited: that file is
        // the bank now, and the one to read.
        if (!isStillAt(fd, path.c_str()) && opened < kMostReplacedOpens) continue;
        if (auto editor = editorHolding(fd)) {
            return notWritten(path, fmt::format("the bank is open in the editor ({}); leave it "
                                                "there first",
                                                describe(*editor)));
        }
        removeLeftoverTemporaries(path);

        ImageResult built = make(current.read(kMaxBankReadBytes));
        if (!built.image) return notWritten(path, built.problem);
        const ReplaceResult replaced =
            replaceBankFile(ops, current, built.image->bytes, Replacer::batch);
        if (!replaced.file) return notWritten(path, writeErrorText(replaced.error));
        return {};
    }
}

}  // namespace tonebank::soundbank
