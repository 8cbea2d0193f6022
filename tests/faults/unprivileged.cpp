#include "unprivileged.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace tonebank::faults {

std::optional<std::pair<uid_t, gid_t>> unprivilegedUser() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) throw std::runtime_error("no user \"nobody\" to run the program as");
    return std::pair{nobody->pw_uid, nobody->pw_gid};
}

void runUnprivileged(e2e::LaunchOptions& options,
                     std::initializer_list<std::filesystem::path> paths) {
    options.runAs = unprivilegedUser();
    if (!options.runAs) return;
    for (const auto& path : paths) {
        if (::chown(path.c_str(), options.runAs->first, options.runAs->second) != 0) {
            throw std::runtime_error("cannot give " + path.string() + " to the test user");
        }
    }
}

}  // namespace tonebank::faults
