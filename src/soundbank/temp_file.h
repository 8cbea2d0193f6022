// A new file made in full beside its final name and then renamed into place, so that the name
// always shows the old file or the whole new one. The temporary is created with O_CREAT | O_EXCL
// under a fresh hidden name: nothing planted beside it, a symbolic link above all, can make the
// write land anywhere else.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "soundbank/file_ops.h"

namespace tonebank::soundbank {

// How the hidden name of a temporary for `target` begins: ".NAME.tonebank-", followed by six
// characters chosen at creation. A leftover of an interrupted write is found by this prefix.
std::string tempFilePrefix(const std::filesystem::path& target);
inline constexpr std::size_t kTempFileSuffixBytes = 6;

class TempFile {
  public:
    explicit TempFile(FileOps& ops) : ops_(ops) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Until placed, the file is closed and removed when this goes out of scope.
    ~TempFile();

    // Creates the temporary in `target`'s folder, read-write, mode 0600, close-on-exec. While it
    // exists it is registered for removal by a signal that ends the run. 0 or the errno. A
    // temporary that its writer holds locked (flock) is known to be in use: the editor's start
    // removes only leftovers that nobody locks.
    int create(const std::filesystem::path& target);

    // Renames the file over `target`; from then on it is no longer temporary and its descriptor
    // is the caller's, to take with release(). 0 or the errno (the file stays temporary then).
    int placeAt(const std::filesystem::path& target);

    // The descriptor, which the caller now closes; the file is no longer removed.
    int release();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

  private:
    FileOps& ops_;
    std::string path_;
    int fd_ = -1;
};

// Writes all of `bytes` to `fd`, going on after short writes. 0 or the errno (ENOSPC for a write
// that takes nothing).
int writeAll(FileOps& ops, int fd, std::span<const std::uint8_t> bytes);

// The permissions a file created now gets by default: 0666 less the process's umask.
mode_t newFileMode();

// Writes `bytes` as the file `target` through a TempFile, locked while it is written: mode
// newFileMode(), flushed to the
// device, renamed over `target` (a link there is replaced, not followed), then the folder
// flushed. 0, or the errno of the step that failed; before the rename nothing is left behind
// and `target` is untouched. A failing folder flush after the rename still gives 0: the file is
// whole in its place, only its survival of a power loss is not certain.
int writeFileWhole(FileOps& ops, const std::filesystem::path& target,
                   std::span<const std::uint8_t> bytes);

// The same for a `target` that does not exist yet, which is never replaced: EEXIST, with nothing
// left behind, when a file took the name meanwhile.
int writeNewFile(FileOps& ops, const std::filesystem::path& target,
                 std::span<const std::uint8_t> bytes);

}  // namespace tonebank::soundbank
