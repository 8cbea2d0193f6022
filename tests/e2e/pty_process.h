// A program started in a pseudo-terminal of its own (forkpty), as a user's shell would start it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonebank::e2e {

struct LaunchOptions {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path directory;  // the program's current directory
    int rows = 25;                    // the terminal's size
    int columns = 80;
    // Set in the program's environment, over what this process has; an empty value removes the
    // variable.
    std::map<std::string, std::string> environment;
    bool stdinFromDevNull = false;  // standard input not a terminal
    bool captureStderr = false;     // standard error into a pipe instead of the terminal
    // Run as this user and group instead of this process's own (which must be root then), so
    // that file permissions hold for the program.
    std::optional<std::pair<uid_t, gid_t>> runAs;
};

class PtyProcess {
  public:
    // Starts the program; throws std::runtime_error when it cannot. A program that cannot be
    // executed exits with status 127.
    explicit PtyProcess(const LaunchOptions& options);
    // Kills the program if it still runs, and reaps it.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Bytes typed at the terminal.
    void write(std::string_view bytes);

    // Waits at most `timeout` for output, then returns what the program wrote to the terminal
    // (and appends its standard error to stderrText()). Empty when nothing came.
    std::string read(std::chrono::milliseconds timeout);

    // True once the terminal's output has ended: the program and everything it started have
    // closed it.
    bool outputEnded() const { return master_ < 0 || masterEnded_; }

    // Reaps the program if it has ended; then its exit code, or 128 + the signal that killed it.
    std::optional<int> exitStatus();

    // The terminal's line discipline is in raw mode: no line editing, no echo.
    bool terminalIsRaw() const;
    // Bytes typed but not yet read by the program.
    int pendingInput() const;
    // The program's main thread sleeps in a read or poll of input with no time limit.
    // nullopt when the kernel does not say.
    std::optional<bool> blockedOnInput() const;

    // How many bytes the program has read so far, from the terminal and from files.
    std::optional<long> bytesRead() const;

    const std::string& stderrText() const { return stderr_; }

    void kill(int signal);

    // Closes the terminal, as a user closing its window does: the program is sent SIGHUP, and
    // its terminal reads and writes fail from then on. The screen takes no more output.
    void hangUp();

    // Gives the terminal a new size, as a user dragging its window does; the program is told
    // with SIGWINCH.
    void resize(int rows, int columns);

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool masterEnded_ = false;
    int stderrPipe_ = -1;
    std::string stderr_;
    std::optional<int> status_;
};

}  // namespace tonebank::e2e
