// The locks by which the programs that open one bank keep out of each other's way: an editor holds
// its bank for the whole run, a batch command only for the moment it replaces the file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tonebank::soundbank {

// A program that holds a lock, as far as the system tells: its process id (0 when not known) and
// the name the system gives the process ("tonebank"; empty when not known).
struct LockHolder {
    pid_t pid = 0;
    std::string program;
};

// The holder in words: "tonebank, process 1234", "process 1234", or "another program".
std::string describe(const LockHolder& holder);

// The editor's hold on the bank `fd` is open on, kept until the descriptor is closed: taken at
// once or not at all. Shared when the bank is only read (`writable` false), so that two editors
// that can't save may look at one bank. 0, EWOULDBLOCK when another editor holds it, or the errno.
int holdAsEditor(int fd, bool writable);

// The editor that holds the bank `fd` is open on, when one does (another descriptor's hold, in
// this process too).
std::optional<LockHolder> editorHolding(int fd);

// How long a program waits for a batch command that is replacing the bank; such a command holds
// it for milliseconds.
inline constexpr std::chrono::milliseconds kWriterWait{5000};
// After this long the waiting one says that it waits.
inline constexpr std::chrono::milliseconds kWriterWaitNotice{1000};

// Says, once, whom a program waits for.
using WaitNotice = std::function<void(const LockHolder& holder)>;

// The hold of a batch command that replaces the bank `fd` is open on: waits for another batch
// command's, or an editor's start, that has it, up to kWriterWait, calling `notice` once after
// kWriterWaitNotice. Shared when `writable` is false: an editor that only waits for the writers to
// be done. 0, ETIMEDOUT when the wait ran out (`holder` then says who had it), or the errno.
int holdAsWriter(int fd, bool writable, const WaitNotice& notice, LockHolder& holder);

// Gives up the hold holdAsWriter took, keeping the editor's.
void releaseWriterHold(int fd);

// Whether `fd` is still the file at `path`: false once another file was renamed over it.
bool isStillAt(int fd, const char* path);

}  // namespace tonebank::soundbank
