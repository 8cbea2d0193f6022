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

// The same with standard input read from the file `input`.
CliResult runCliFrom(const std::filesystem::path& directory, const std::filesystem::path& tmp,
                     const std::vector<std::string>& args, const std::filesystem::path& input);

// The same with standard output sent to the file `output` (/dev/full, for instance) instead of
// being captured: the result's `out` stays empty.
CliResult runCliInto(const std::filesystem::path& directory, const std::filesystem::path& tmp,
                     const std::vector<std::string>& args, const std::filesystem::path& output);

}  // namespace tonebank::testing
