// Running the program under test as a user that file permissions apply to, also when the tests
// run as root (who may write anywhere).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>

#include "pty_process.h"

namespace tonebank::faults {

// The user and group to run as: "nobody" when this process is root, else none (this process's
// own user already meets the permissions).
std::optional<std::pair<uid_t, gid_t>> unprivilegedUser();

// Makes `options` run the program as unprivilegedUser() and gives it `paths`, so that what it
// may do with them is what their permission bits say.
void runUnprivileged(e2e::LaunchOptions& options,
                     std::initializer_list<std::filesystem::path> paths);

}  // namespace tonebank::faults
