#include "unprivileged.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "support/bank_fixture.h"

namespace tonebank::faults {

std::optional<std::pair<uid_t, gid_t>> unprivilegedUser() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) throw std::runtime_error("no user \"nobody\" to run the program as");
    return std::pair{nobody->pw_uid, nobody->pw_gid};
}

namespace {

// Whether `user` may run `program`: the build may lie below a folder only root can enter.
bool canRun(std::pair<uid_t, gid_t> user, const std::filesystem::path& program) {
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        bool ok = ::setgid(user.second) == 0 && ::setuid(user.first) == 0 &&
                  ::access(program.c_str(), X_OK) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of `program` that every user may run, made once and removed when the tests end.
std::filesystem::path runnableCopy(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    static const auto folder = std::make_unique<testing::TempDir>();
    const fs::path copy = folder->path() / program.filename();
    if (!fs::exists(copy)) {
        fs::permissions(folder->path(), fs::perms(0755));
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms(0755));
    }
    return copy;
}

}  // namespace

void runUnprivileged(e2e::LaunchOptions& options,
                     std::initializer_list<std::filesystem::path> paths) {
    options.runAs = unprivilegedUser();
    if (!options.runAs) return;
    if (!canRun(*options.runAs, options.program)) options.program = runnableCopy(options.program);
    for (const auto& path : paths) {
        if (::chown(path.c_str(), options.runAs->first, options.runAs->second) != 0) {
            throw std::runtime_error("cannot give " + path.string() + " to the test user");
        }
    }
}

}  // namespace tonebank::faults
