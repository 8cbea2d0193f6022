#include "soundbank/bank_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include <fmt/format.h>

namespace tonebank::soundbank {
namespace {

// Each hold is a lock on one byte of the file; no byte needs to be there, and none is ever read
// or written through these locks. Two kinds of lock on each: an open-file-description lock, which
// belongs to the descriptor (so a second descriptor on the file, in this process or another, never
// shares it, and closing some other descriptor never drops it), keeps the programs apart; a
// process lock beside it lets the others ask which process holds it, which only process locks
// tell.
constexpr off_t kEditorByte = 0;
constexpr off_t kEditorNameByte = 1;
constexpr off_t kWriterByte = 2;
constexpr off_t kWriterNameByte = 3;

struct flock lockOn(off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    lock.l_pid = 0;  // open-file-description locks ask for 0
    return lock;
}

bool isBusy(int error) {
    return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

// 0 or the errno; an interrupted call is tried again.
int setLock(int fd, int command, struct flock lock) {
    for (;;) {
        if (::fcntl(fd, command, &lock) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// The name the system gives process `pid`, or "".
std::string programOf(pid_t pid) {
    std::ifstream comm(fmt::format("/proc/{}/comm", pid));
    std::string name;
    std::getline(comm, name);
    return name;
}

// Who holds the process lock on `byte`, as seen from this process.
LockHolder holderOf(int fd, off_t byte) {
    struct flock probe = lockOn(byte, F_WRLCK);
    if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK || probe.l_pid <= 0) {
        return {};
    }
    return {probe.l_pid, programOf(probe.l_pid)};
}

short typeFor(bool writable) {
    // A write lock needs a descriptor open for writing.
    return writable ? F_WRLCK : F_RDLCK;
}

}  // namespace

std::string describe(const LockHolder& holder) {
    if (holder.pid <= 0) return "another program";
    if (holder.program.empty()) return fmt::format("process {}", holder.pid);
    return fmt::format("{}, process {}", holder.program, holder.pid);
}

int holdAsEditor(int fd, bool writable) {
    const short type = typeFor(writable);
    if (int error = setLock(fd, F_OFD_SETLK, lockOn(kEditorByte, type))) {
        return isBusy(error) ? EWOULDBLOCK : error;
    }
    // Only names the holder: the hold itself is the lock above.
    setLock(fd, F_SETLK, lockOn(kEditorNameByte, type));
    return 0;
}

std::optional<LockHolder> editorHolding(int fd) {
    struct flock probe = lockOn(kEditorByte, F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return std::nullopt;
    return holderOf(fd, kEditorNameByte);
}

int holdAsWriter(int fd, bool writable, const WaitNotice& notice, LockHolder& holder) {
    using Clock = std::chrono::steady_clock;
    const short type = typeFor(writable);
    const auto start = Clock::now();
    bool noticed = false;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int error = setLock(fd, F_OFD_SETLK, lockOn(kWriterByte, type));
        if (error == 0) break;
        if (!isBusy(error)) return error;
        const auto waited = Clock::now() - start;
        if (waited >= kWriterWait) {
            holder = holderOf(fd, kWriterNameByte);
            return ETIMEDOUT;
        }
        if (!noticed && waited >= kWriterWaitNotice) {
            noticed = true;
            if (notice) notice(holderOf(fd, kWriterNameByte));
        }
        // A hold lasts milliseconds: short sleeps, a little longer each time, and never a spin.
        const timespec sleep{0, std::chrono::nanoseconds(pause).count()};
        ::nanosleep(&sleep, nullptr);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    setLock(fd, F_SETLK, lockOn(kWriterNameByte, type));
    return 0;
}

void releaseWriterHold(int fd) {
    setLock(fd, F_OFD_SETLK, lockOn(kWriterByte, F_UNLCK));
    setLock(fd, F_SETLK, lockOn(kWriterNameByte, F_UNLCK));
}

bool isStillAt(int fd, const char* path) {
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::stat(path, &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace tonebank::soundbank
