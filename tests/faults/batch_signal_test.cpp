// The batch tool ended by a signal in the middle of its work: what it was writing goes with it.
// render's scratch folder in the temporary directory and an export's temporary beside its file
// are removed, and the process still ends by the signal, as its caller expects.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/bank_fixture.h"
#include "support/directory_listing.h"

namespace tonebank::faults {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;

using testing::Bytes;

// A pack of one sound, as dump writes one.
constexpr std::string_view kPack = "tonebank-text 1\nsound 1 \"NEW\" 0 0\nA4*40\n";

struct SignalCase {
    const char* what;
    std::vector<std::string> args;  // after the program's name
    const char* call;               // where the signal arrives
    int signalNumber;
};

// Runs tonebank-cli in `directory` with TMPDIR=`tmp`, sending it `signalNumber` at its first
// call of `call`; its exit code, or 128 + the signal that ended it.
int runSignalled(const SignalCase& c, const fs::path& directory, const fs::path& tmp) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("LD_PRELOAD", SIGNAL_IN_CALL_LIBRARY, 1);
        ::setenv("TONEBANK_SIGNAL_IN", c.call, 1);
        ::setenv("TONEBANK_SIGNAL", std::to_string(c.signalNumber).c_str(), 1);
        // The library goes first, also in a sanitizer build, whose runtime insists otherwise.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string asan =
            std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(TONEBANK_CLI_BINARY)};
        for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TONEBANK_CLI_BINARY, argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(BatchSignal, WhatTheRunWasWritingIsRemovedAndTheSignalEndsIt) {
    const std::vector<SignalCase> cases = {
        {"render, SIGTERM", {"render", "SOUNDS.CK1"}, "lock", SIGTERM},
        {"render, SIGINT", {"render", "SOUNDS.CK1"}, "lock", SIGINT},
        {"render, SIGHUP", {"render", "SOUNDS.CK1"}, "lock", SIGHUP},
        {"export, SIGTERM", {"export", "SOUNDS.CK1", "1", "-o", "tone.wav"}, "fsync", SIGTERM},
        {"export to a folder, SIGINT", {"export", "SOUNDS.CK1", "-o", "out"}, "fsync", SIGINT},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir work;
        testing::TempDir tmp;
        testing::writeFile(work.path() / "SOUNDS.CK1",
                           testing::makeBankFile({{"TONE", {0x0404, 0x0404}}}));
        std::set<std::string> expected = {"SOUNDS.CK1"};
        if (c.args[0] == "export" && c.args.back() == "out") expected.insert("out");

        EXPECT_EQ(runSignalled(c, work.path(), tmp.path()), 128 + c.signalNumber);

        EXPECT_EQ(namesIn(tmp.path()), std::set<std::string>{}) << "no scratch folder left";
        EXPECT_EQ(namesIn(work.path()), expected) << "no temporary beside the bank";
        if (expected.count("out")) {
            EXPECT_EQ(namesIn(work.path() / "out"), std::set<std::string>{});
        }
    }
}

TEST(BatchSignal, ASoundPackKilledWhileItWritesLeavesTheOldBank) {
    for (const char* call : {"flock", "fsync"}) {
        SCOPED_TRACE(call);
        testing::TempDir work;
        testing::TempDir tmp;
        const Bytes old = testing::makeBankFile({{"OLD", {0x0404, 0x0404}}, {"KEEP", {700}}});
        testing::writeFile(work.path() / "SOUNDS.CK1", old);
        testing::writeFile(work.path() / "pack.txt", Bytes(kPack.begin(), kPack.end()));
        const SignalCase c = {
            "build --onto, SIGKILL", {"build", "pack.txt", "--onto", "SOUNDS.CK1"}, call, SIGKILL};
        EXPECT_EQ(runSignalled(c, work.path(), tmp.path()), 128 + SIGKILL);
        EXPECT_EQ(testing::readFile(work.path() / "SOUNDS.CK1"), old);
    }
}

}  // namespace
}  // namespace tonebank::faults
