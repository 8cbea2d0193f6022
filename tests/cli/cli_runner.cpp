/*
 * Builds one shell command line per run, hands it to popen and gathers exit status, standard
 * output and standard error into a CliResult. The three public functions differ only in the input
 * and the redirection they pass to runCommand. Standard output comes through the pipe, while
 * standard error goes to a temporary file that is read once the process has ended.
 */
#include "cli_runner.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "support/bank_fixture.h"

namespace tonebank::testing {
namespace {

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    // Inside single quotes only the quote itself is special to the shell, so each one closes the
    // string, adds an escaped quote and opens it again.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CliResult runCommand(const std::filesystem::path& directory, const std::filesystem::path& tmp,
                     const std::vector<std::string>& args, const std::string& outputRedirect,
                     const std::filesystem::path& input = "/dev/null") {
    TempDir logs;
    std::string command = "cd " + shellQuoted(directory.string()) +
                          " && TMPDIR=" + shellQuoted(tmp.string()) + " " +
                          shellQuoted(TONEBANK_CLI_PATH);
    for (const auto& arg : args) command += " " + shellQuoted(arg);
    const auto errFile = logs.path() / "stderr";
    // The output redirection is appended as it stands, so a caller quotes the path in it; an empty
    // one leaves standard output on the pipe.
    command +=
        " 2>" + shellQuoted(errFile.string()) + " <" + shellQuoted(input.string()) + outputRedirect;

    CliResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.out.append(buffer.data(), n);
    }
    // pclose waits for the shell to end, so the error file is complete when it is read below.
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes err = readFile(errFile);
    result.err.assign(err.begin(), err.end());
    return result;
}

}  // namespace

CliResult runCli(const std::filesystem::path& directory, const std::filesystem::path& tmp,
                 const std::vector<std::string>& args) {
    return runCommand(directory, tmp, args, "");
}

CliResult runCliFrom(const std::filesystem::path& directory, const std::filesystem::path& tmp,
                     const std::vector<std::string>& args, const std::filesystem::path& input) {
    return runCommand(directory, tmp, args, "", input);
}

CliResult runCliInto(const std::filesystem::path& directory, const std::filesystem::path& tmp,
                     const std::vector<std::string>& args, const std::filesystem::path& output) {
    return runCommand(directory, tmp, args, " >" + shellQuoted(output.string()));
}

}  // namespace tonebank::testing
