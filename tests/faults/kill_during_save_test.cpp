// A save killed with SIGKILL at any moment: no handler can run, yet the bank on disk is always
// the old file or the new one, byte for byte, and nothing beside it looks like a second bank.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "soundbank/bank_file.h"
#include "soundbank/batch_write.h"
#include "support/bank_fixture.h"

namespace tonebank::faults {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using soundbank::Bytes;
using testing::FixtureSound;

constexpr int kKills = 100;
constexpr int kCalibrationRuns = 5;
constexpr mode_t kBankMode = 0640;

// A bank of about 48 KB, so that writing it is more than an instant; saved as the editor saves
// it (13 10 at the end), so that only the edit tells the old file from the new.
Bytes bankFile(bool edited) {
    std::vector<FixtureSound> sounds;
    for (int s = 0; s < 60; ++s) {
        std::vector<std::uint16_t> words(400);
        for (std::size_t k = 0; k < words.size(); ++k) {
            words[k] = static_cast<std::uint16_t>(0x0400 + 97 * s + 13 * k);
        }
        sounds.push_back({"SOUND" + std::to_string(s + 1), words});
    }
    if (edited) sounds[0].words.insert(sounds[0].words.begin(), 0x0000);
    Bytes file = testing::makeBankFile(sounds);
    file.push_back(13);
    file.push_back(10);
    return file;
}

// The victim's run: started, it says when its save begins; killed after `delay` from then
// (never, when nullopt), or left to finish.
struct VictimRun {
    int status = -1;  // exit code, or 128 + signal
    Clock::duration saveToEnd{};
};

std::uint32_t seedFromEnvironment() {
    if (const char* text = std::getenv("TONEBANK_FAULT_SEED")) {
        return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    }
    return std::random_device{}();
}

const std::regex kTemporary(R"(\.SOUNDS\.CK1\.tonebank-[A-Za-z0-9]{6})");

class KillDuringSave : public ::testing::Test {
  protected:
    fs::path bankPath() const { return directory_.path() / "SOUNDS.CK1"; }

    void putOldBank() const {
        testing::writeFile(bankPath(), oldBank_);
        ASSERT_EQ(::chmod(bankPath().c_str(), kBankMode), 0);
    }

    // Starts the victim, waits until it says its save begins, waits `delay` more (spinning, so
    // that short delays are kept) and kills it; a delay of nullopt lets it run to its end.
    VictimRun runVictim(std::optional<Clock::duration> delay) const {
        std::array<int, 2> pipe{};
        if (::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        const std::string directory = directory_.path().string();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipe[1], STDOUT_FILENO);
            ::execl(SAVE_VICTIM_BINARY, SAVE_VICTIM_BINARY, directory.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        VictimRun run;
        char byte = 0;
        pollfd ready{pipe[0], POLLIN, 0};
        const bool began = ::poll(&ready, 1, 10000) == 1 && ::read(pipe[0], &byte, 1) == 1;
        const Clock::time_point start = Clock::now();
        if (began && delay) {
            while (Clock::now() - start < *delay) {
            }
            ::kill(pid, SIGKILL);
        } else if (!began) {
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.saveToEnd = Clock::now() - start;
        ::close(pipe[0]);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (!began) run.status = -1;
        return run;
    }

    // Names in the directory other than the bank's; the hidden temporary ones are removed.
    std::vector<std::string> takeOtherNames(int& temporaryFiles) const {
        std::vector<std::string> others;
        temporaryFiles = 0;
        for (const auto& entry : fs::directory_iterator(directory_.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "SOUNDS.CK1") continue;
            if (std::regex_match(name, kTemporary)) {
                ++temporaryFiles;
                fs::remove(entry.path());
            } else {
                others.push_back(name);
            }
        }
        return others;
    }

    // The hidden temporary files beside the bank.
    int countTemporaries() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(directory_.path())) {
            count += std::regex_match(entry.path().filename().string(), kTemporary);
        }
        return count;
    }

    // Kills the victim's save at kKills random moments, checking the bank each time, and lets
    // `nextRun` (`nextRunIs`, in words) remove what each kill left.
    void killAndCheck(const std::function<void()>& nextRun, const char* nextRunIs);

    const Bytes oldBank_ = bankFile(false);
    const Bytes newBank_ = bankFile(true);

  private:
    testing::TempDir directory_;
};

void KillDuringSave::killAndCheck(const std::function<void()>& nextRun, const char* nextRunIs) {
    // How long a save takes here, seen from this side: from its start to the victim reaped.
    std::vector<Clock::duration> saves;
    for (int k = 0; k < kCalibrationRuns; ++k) {
        ASSERT_NO_FATAL_FAILURE(putOldBank());
        const VictimRun run = runVictim(std::nullopt);
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(testing::readFile(bankPath()), newBank_) << "left alone, the victim saves";
        int temporaryFiles = 0;
        ASSERT_EQ(takeOtherNames(temporaryFiles), std::vector<std::string>{});
        ASSERT_EQ(temporaryFiles, 0);
        saves.push_back(run.saveToEnd);
    }
    std::nth_element(saves.begin(), saves.begin() + kCalibrationRuns / 2, saves.end());
    const auto saveNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(saves[kCalibrationRuns / 2]);
    // Kill moments spread from the start of the save to a little past its end.
    const auto latestNs = saveNs * 5 / 4;

    const std::uint32_t seed = seedFromEnvironment();
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (TONEBANK_FAULT_SEED repeats it)");
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delays(0, latestNs.count());

    int keptOld = 0, keptOldWithTemporary = 0, becameNew = 0, finished = 0;
    for (int k = 0; k < kKills; ++k) {
        const std::chrono::nanoseconds delay(delays(random));
        SCOPED_TRACE(::testing::Message()
                     << "kill " << k + 1 << " after " << delay.count() << " ns");
        ASSERT_NO_FATAL_FAILURE(putOldBank());
        const VictimRun run = runVictim(delay);
        ASSERT_TRUE(run.status == 0 || run.status == 128 + SIGKILL) << "status " << run.status;

        const Bytes bank = testing::readFile(bankPath());
        const bool isOld = bank == oldBank_;
        const bool isNew = bank == newBank_;
        ASSERT_TRUE(isOld || isNew) << "the bank is " << bank.size() << " bytes, neither file";
        if (run.status == 0) {
            EXPECT_TRUE(isNew) << "a save that ended must have replaced the bank";
        }
        struct stat saved {};
        ASSERT_EQ(::stat(bankPath().c_str(), &saved), 0);
        EXPECT_EQ(saved.st_mode & 07777, kBankMode) << "whichever file it is, it keeps its mode";

        // A kill leaves the hidden temporary file when it came while that existed: nothing can
        // remove it then. Anything else would be a file a user could take for a bank.
        const int temporaryFiles = countTemporaries();
        EXPECT_LE(temporaryFiles, 1);
        if (isNew) {
            EXPECT_EQ(temporaryFiles, 0) << "once renamed, the file is not temporary";
        }
        // The next run on the bank, holding it, removes what the killed save left.
        nextRun();
        int leftAfterStart = 0;
        EXPECT_EQ(takeOtherNames(leftAfterStart), std::vector<std::string>{});
        EXPECT_EQ(leftAfterStart, 0) << nextRunIs << " leaves no temporary behind";
        EXPECT_EQ(testing::readFile(bankPath()), bank) << "and leaves the bank as it was";

        finished += run.status == 0;
        becameNew += isNew && run.status != 0;
        keptOld += isOld && temporaryFiles == 0;
        keptOldWithTemporary += isOld && temporaryFiles > 0;
    }
    std::cout << "seed " << seed << ", save " << saveNs.count() / 1000 << " us; " << kKills
              << " kills: " << keptOld << " old, " << keptOldWithTemporary
              << " old with the temporary file left (removed by " << nextRunIs << "), " << becameNew
              << " new, " << finished << " finished first\n";
}

TEST_F(KillDuringSave, TheBankIsAlwaysTheOldFileOrTheNewOne) {
    killAndCheck([&] { soundbank::BankFile::open(bankPath().parent_path()).close(); },
                 "the editor's next start");
}

// The batch tool's next write of the bank, here one that gives the bank back as it is, cleans
// up as the editor's start does.
TEST_F(KillDuringSave, WhatAKilledSaveLeavesIsRemovedByTheNextBatchWrite) {
    killAndCheck(
        [&] {
            const std::string problem = soundbank::updateBankFile(
                soundbank::systemFileOps(), bankPath(), [](const std::optional<Bytes>& current) {
                    return soundbank::ImageResult{soundbank::BankImage{current.value(), {}}, {}};
                });
            EXPECT_EQ(problem, "");
        },
        "the next batch write");
}

}  // namespace
}  // namespace tonebank::faults
