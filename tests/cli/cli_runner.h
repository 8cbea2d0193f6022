// Runs the built tonebank-cli as a separate process, as a user would from a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tonebank::testing {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tonebank-cli with `args` in `directory`, with TMPDIR set to `tmp` and no standard input.
CliResult runCli(const std::filesystem::path& directory, const std::filesystem::path& tmp,
                 const std::vector<std::string>& args);

}  // namespace tonebank::testing
