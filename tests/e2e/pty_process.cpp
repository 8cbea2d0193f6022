/*
 * Runs a program on a pseudo-terminal, passes typed bytes to it, collects its output and tells
 * from kernel state whether it is waiting for input. The constructor forks and keeps the
 * terminal's master side; write() feeds it, and read() drains it together with the optional
 * standard error pipe, both non-blocking. Terminal modes and unread input are asked of the
 * terminal, the current system call and the bytes read of /proc. Signals go out after a check of
 * exitStatus(), whose stored result marks a child already reaped.
 */
#include "pty_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace tonebank::e2e {
namespace {

// Reads errno, so it has to be called straight after the failing call, before another one
// overwrites it.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// With TERM=vt100 as an override, the inherited TERM entry is skipped and "TERM=vt100" appended;
// with an empty value it is skipped and nothing replaces it.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        std::string name(text.substr(0, text.find('=')));
        if (!overrides.count(name)) out.emplace_back(text);
    }
    for (const auto& [name, value] : overrides) {
        if (!value.empty()) out.push_back(name + "=" + value);
    }
    return out;
}

// The result points into the strings' own buffers, so `strings` must outlive it and stay
// unchanged. The closing null is how execve finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads everything `fd` has ready into `out`; false once it reached its end.
bool drain(int fd, std::string& out) {
    std::array<char, 4096> buffer;
    // Reading on until EAGAIN relies on `fd` being non-blocking; a blocking one would hang here
    // once its data ran out.
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // 0, or EIO from a terminal whose other side has closed
    }
}

// Resolves the descriptor through its /proc link, such as /dev/pts/3. A link that cannot be read,
// as when the process is gone, counts as no terminal.
bool isTerminalDevice(pid_t pid, unsigned long fd) {
    std::array<char, 256> target{};
    std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (n <= 0) return false;
    // readlink adds no terminating zero, so the length comes from its result.
    std::string_view path(target.data(), static_cast<std::size_t>(n));
    return path.starts_with("/dev/pts/") || path.starts_with("/dev/tty");
}

}  // namespace

PtyProcess::PtyProcess(const LaunchOptions& options) {
    // Everything the child needs is prepared before the fork: after it, only exec-safe calls.
    std::vector<std::string> argumentStrings{options.program.string()};
    argumentStrings.insert(argumentStrings.end(), options.arguments.begin(),
                           options.arguments.end());
    std::vector<std::string> environmentStrings = childEnvironment(options.environment);
    std::vector<char*> argv = pointers(argumentStrings);
    std::vector<char*> envp = pointers(environmentStrings);
    std::string directory = options.directory.string();

    int devNull = -1;
    if (options.stdinFromDevNull) {
        devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devNull < 0) throw systemError("open /dev/null");
    }
    std::array<int, 2> errorPipe{-1, -1};
    if (options.captureStderr && ::pipe2(errorPipe.data(), O_CLOEXEC) != 0) {
        throw systemError("pipe2");
    }

    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // The child gets the terminal as its controlling terminal and as its standard input, output
    // and error, with the size already set before the program starts.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw systemError("forkpty");
    if (pid_ == 0) {
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
        // The copies made by dup2 do not inherit O_CLOEXEC, so they survive the exec while the
        // original descriptors close.
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        if (errorPipe[1] >= 0) ::dup2(errorPipe[1], STDERR_FILENO);
        // The user goes last: once root is given up, the groups can no longer be changed.
        if (options.runAs &&
            (::setgroups(0, nullptr) != 0 || ::setgid(options.runAs->second) != 0 ||
             ::setuid(options.runAs->first) != 0)) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    // While the parent held this write end, the pipe would never report its end.
    if (errorPipe[1] >= 0) ::close(errorPipe[1]);
    stderrPipe_ = errorPipe[0];
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    setNonBlocking(master_);
    if (stderrPipe_ >= 0) setNonBlocking(stderrPipe_);
}

PtyProcess::~PtyProcess() {
    // A child already reaped is left alone, since its process number may belong to another process
    // by now. Otherwise the wait after SIGKILL blocks until the child is gone, leaving no zombie.
    if (!exitStatus()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) ::close(master_);
    if (stderrPipe_ >= 0) ::close(stderrPipe_);
}

void PtyProcess::write(std::string_view bytes) {
    // The terminal may take part of the bytes; the rest is offered again, after a wait for room
    // when its buffer is full.
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd writable{master_, POLLOUT, 0};
            ::poll(&writable, 1, 1000);
        } else {
            return;  // the program has gone: keys typed now reach nobody
        }
    }
}

std::string PtyProcess::read(std::chrono::milliseconds timeout) {
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    // An ended terminal is left out, as poll would report its hang-up at once on every call. With
    // nothing left to watch, poll just sleeps for the timeout.
    if (!outputEnded()) fds[count++] = {master_, POLLIN, 0};
    if (stderrPipe_ >= 0) fds[count++] = {stderrPipe_, POLLIN, 0};
    std::string out;
    int ready = ::poll(fds.data(), count, static_cast<int>(timeout.count()));
    if (ready <= 0) return out;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == master_) {
            // Output that arrived before the end is still in `out` and gets returned.
            if (!drain(master_, out)) masterEnded_ = true;
        } else if (!drain(stderrPipe_, stderr_)) {
            ::close(stderrPipe_);
            stderrPipe_ = -1;
        }
    }
    return out;
}

std::optional<int> PtyProcess::exitStatus() {
    // A child can be reaped once, so the first result is kept for later calls.
    if (status_) return status_;
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
        // Exit code 3 gives 3; death by SIGKILL, signal 9, gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
}

bool PtyProcess::terminalIsRaw() const {
    termios modes{};
    if (::tcgetattr(master_, &modes) != 0) return false;
    return (modes.c_lflag & (ICANON | ECHO)) == 0;
}

int PtyProcess::pendingInput() const {
    // The count of unread input is the terminal side's: look at it through a second descriptor.
    std::array<char, 128> name{};
    if (::ptsname_r(master_, name.data(), name.size()) != 0) return 0;
    // O_NOCTTY keeps this terminal from becoming the calling process's own controlling terminal.
    int slave = ::open(name.data(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return 0;
    int pending = 0;
    if (::ioctl(slave, FIONREAD, &pending) != 0) pending = 0;
    ::close(slave);
    return pending;
}

std::optional<bool> PtyProcess::blockedOnInput() const {
    // The file holds "running", or the system call's number in decimal followed by its arguments
    // in hexadecimal. A process blocked outside a system call shows -1, which falls to the default
    // case.
    std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
    std::string first;
    if (!(file >> first)) return std::nullopt;
    if (first == "running") return false;
    long number = std::stol(first);
    std::array<unsigned long, 6> args{};
    for (auto& arg : args) file >> std::hex >> arg;
    // The timeout is an int in a wider register: 0xffffffff becomes -1, no limit, whether or not
    // the upper half is filled.
    auto infinite = [](unsigned long timeoutMs) { return static_cast<int>(timeoutMs) < 0; };
    switch (number) {
        case SYS_read:
            // read has no timeout, so the descriptor decides: waiting on a file or pipe is not
            // waiting for keys.
            return isTerminalDevice(pid_, args[0]);
#ifdef SYS_poll
        case SYS_poll:
            return infinite(args[2]);
#endif
        case SYS_ppoll:
            // Here the timeout is passed by pointer, and a null pointer means no limit; the same
            // holds for the select calls.
            return args[2] == 0;
#ifdef SYS_select
        case SYS_select:
            return args[4] == 0;
#endif
        case SYS_pselect6:
            return args[4] == 0;
#ifdef SYS_epoll_wait
        case SYS_epoll_wait:
            return infinite(args[3]);
#endif
        case SYS_epoll_pwait:
            return infinite(args[3]);
        default:
            return false;
    }
}

std::optional<long> PtyProcess::bytesRead() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/io");
    const std::string label = "rchar:";
    for (std::string line; std::getline(file, line);) {
        // For "rchar: 1234" stol skips the space left after the label and gives 1234.
        if (line.starts_with(label)) return std::stol(line.substr(label.size()));
    }
    return std::nullopt;
}

void PtyProcess::kill(int signal) {
    // If the child ends after this check, it stays a zombie until reaped, so its number still
    // cannot pass to another process.
    if (!exitStatus()) ::kill(pid_, signal);
}

void PtyProcess::hangUp() {
    if (master_ < 0) return;
    ::close(master_);
    // Makes outputEnded() true and keeps the destructor from closing the descriptor a second time.
    master_ = -1;
}

void PtyProcess::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // After hangUp() the descriptor is -1, so this throws.
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) throw systemError("TIOCSWINSZ");
}

}  // namespace tonebank::e2e
