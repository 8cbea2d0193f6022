#include "soundbank/save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "soundbank/bank_image.h"
#include "soundbank/bank_location.h"
#include "soundbank/bank_lock.h"
#include "soundbank/temp_file.h"

namespace tonebank::soundbank {
namespace fs = std::filesystem;
namespace {

// Gives the new file the old one's permissions and, where allowed, its owner: a save must not
// change who may read the bank.
int copyAccess(FileOps& ops, int fd, const struct stat& original) {
    struct stat created {};
    if (ops.status(fd, created) == 0 &&
        (created.st_uid != original.st_uid || created.st_gid != original.st_gid)) {
        ops.changeOwner(fd, original.st_uid, original.st_gid);  // only root may give a file away
    }
    return ops.changeMode(fd, original.st_mode & 07777);
}

// A folder is flushed through a descriptor opened for reading, which a folder that may be written
// but not read (mode 0311) refuses.
std::string folderFlushErrorText(int error) {
    return error == EACCES ? "the folder can't be read" : writeErrorText(error);
}

// In a sticky folder (such as /tmp) only the owner of a file, or of the folder, may replace it,
// however writable both are.
bool stickyFolderKeepsOut(const fs::path& target) {
    struct stat folder {
    }, file{};
    if (::stat(directoryOf(target).c_str(), &folder) != 0 || ::stat(target.c_str(), &file) != 0) {
        return false;
    }
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != me && folder.st_uid != me;
}

std::string failureMessage(const ReplaceResult& result, const fs::path& target,
                           const std::string& name) {
    const bool folderGone = result.error == ENOENT && (result.failedStep == ReplaceStep::create ||
                                                       result.failedStep == ReplaceStep::rename);
    if (folderGone) return fmt::format("Not saved: the folder holding {} no longer exists", name);
    const bool refused = result.error == EACCES || result.error == EPERM;
    if (refused && result.failedStep == ReplaceStep::rename && stickyFolderKeepsOut(target)) {
        return fmt::format("Not saved: only the owner of {} may replace it in this folder", name);
    }
    return fmt::format("Not saved: {} ({} is unchanged)", writeErrorText(result.error), name);
}

}  // namespace

std::string writeErrorText(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the disk is read-only";
        case EACCES:
        case EPERM:
            return "the folder can't be written";
        case EIO:
            return "the disk reported an error";
        default: {
            std::string text = std::strerror(error);
            if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
            return text;
        }
    }
}

ReplaceResult replaceBankFile(FileOps& ops, const BankFile& current, const Bytes& image,
                              Replacer replacer) {
    auto fail = [](ReplaceStep step, int error) {
        return ReplaceResult{std::nullopt, step, error};
    };

    struct stat original {};
    if (int error = ops.status(current.descriptor(), original)) {
        return fail(ReplaceStep::status, error);
    }
    const fs::path target = replacedPath(current.path());

    TempFile temp(ops);
    if (int error = temp.create(target)) return fail(ReplaceStep::create, error);
    // Locked as a temporary in use, and held as the editor's before it gets the bank's name, so
    // that neither a second editor nor a batch command ever finds the editor's new file free.
    if (int error = ops.lockExclusive(temp.fd())) return fail(ReplaceStep::lock, error);
    if (replacer == Replacer::editor) {
        if (int error = holdAsEditor(temp.fd(), true)) return fail(ReplaceStep::lock, error);
    }
    if (int error = copyAccess(ops, temp.fd(), original)) return fail(ReplaceStep::mode, error);
    if (int error = writeAll(ops, temp.fd(), image)) return fail(ReplaceStep::write, error);
    if (int error = ops.sync(temp.fd())) return fail(ReplaceStep::sync, error);
    if (int error = temp.placeAt(target)) return fail(ReplaceStep::rename, error);

    ReplaceResult result;
    result.file = BankFile::adopt(temp.release(), true, current.path());
    if (int error = ops.syncDirectory(directoryOf(target).string())) {
        result.failedStep = ReplaceStep::syncDirectory;
        result.error = error;
    }
    return result;
}

std::string saveBank(FileOps& ops, std::optional<BankFile>& file, SoundBank& bank) {
    if (!file || !file->isOpen()) return "Not saved: no sound file is open";
    const std::string name = file->path().filename().string();
    if (!file->writable()) return fmt::format("Not saved: {} is read-only", name);

    ImageResult built = bankImage(bank);
    if (!built.image) return fmt::format("Not saved: {} ({} is unchanged)", built.problem, name);

    ReplaceResult replaced = replaceBankFile(ops, *file, built.image->bytes);
    if (!replaced.file) return failureMessage(replaced, replacedPath(file->path()), name);

    // The old descriptor closes here; its lock went with the old file, the new one holds its own.
    file = std::move(replaced.file);
    applyOffsets(bank, *built.image);
    if (replaced.error != 0) {
        return fmt::format("Saved, but flushing the folder failed: {}",
                           folderFlushErrorText(replaced.error));
    }
    return {};
}

}  // namespace tonebank::soundbank
