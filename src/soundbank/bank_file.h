// The sound file on disk: found in a directory, held open and locked for the whole run.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/fatal_error.h"
#include "soundbank/bank_lock.h"
#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

inline constexpr const char* kBankFileName = "SOUNDS.CK1";

// The file in `directory` whose name is `fileName` ignoring letter case (an exact match first),
// or the path `fileName` would have when there is none.
std::filesystem::path findBankFile(const std::filesystem::path& directory,
                                   const std::string& fileName = kBankFileName);

// The file a save replaces: `bankPath`, or the file it points to when it is a symbolic link.
std::filesystem::path replacedPath(const std::filesystem::path& bankPath);

// Removes the temporaries beside the bank `bankPath` that killed saves or batch writes left
// behind: those that no running program holds locked. Call it only while holding the bank, so
// that no save of it is starting.
void removeLeftoverTemporaries(const std::filesystem::path& bankPath);

// "Permission denied" when the bank is held by another program: which one, for the line after
// the run.
class BankHeldError : public FatalError {
  public:
    BankHeldError(std::filesystem::path path, LockHolder holder, bool writing)
        : FatalError(kPermissionDenied, "loadSoundBank"),
          path_(std::move(path)),
          holder_(std::move(holder)),
          writing_(writing) {}

    const std::filesystem::path& path() const { return path_; }
    const LockHolder& holder() const { return holder_; }
    // A batch command that went on writing the bank for longer than an editor waits, rather
    // than another editor.
    bool writing() const { return writing_; }

  private:
    std::filesystem::path path_;
    LockHolder holder_;
    bool writing_;
};

class BankFile {
  public:
    // Opens the bank `fileName` in `directory` (found as findBankFile finds it) read-write, or
    // read-only when it can't be written, creating it empty when missing, and holds it as an
    // editor (holdAsEditor) against a second editor and the batch tool's writes. Raises
    // FatalError: "Path not found" (directory unreachable), "Permission denied" (BankHeldError:
    // held by another editor, or written by a batch command for longer than kWriterWait),
    // "Path/File access error" (neither opened nor created; not a regular file, such as a FIFO, a
    // device or a folder; a symbolic link that points nowhere). A link to a regular file is that
    // file. A batch command that is replacing the bank is waited for, and the file it renamed into
    // place is the one opened; nothing else waits. Once the bank is held, temporaries that killed
    // saves of it left behind, and that no running program holds, are removed.
    static BankFile open(const std::filesystem::path& directory,
                         const std::string& fileName = kBankFileName);

    // Takes over `fd`, already open and locked, as the bank file at `path`.
    static BankFile adopt(int fd, bool writable, std::filesystem::path path);

    BankFile(BankFile&& other) noexcept;
    BankFile& operator=(BankFile&& other) noexcept;
    BankFile(const BankFile&) = delete;
    BankFile& operator=(const BankFile&) = delete;
    ~BankFile();

    // The file's bytes from the start, at most `limit` of them.
    Bytes read(std::size_t limit) const;

    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }

    // Closes the file, releasing the lock; does nothing when already closed.
    void close();

  private:
    BankFile(int fd, bool writable, std::filesystem::path path);

    int fd_ = -1;
    bool writable_ = false;
    std::filesystem::path path_;
};

}  // namespace tonebank::soundbank
