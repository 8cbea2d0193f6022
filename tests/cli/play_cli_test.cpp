// tonebank-cli play through SDL: what the disk driver captures, and a driver that cannot open.
// Ctrl-C and the progress line, which need a terminal, are in the end-to-end tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/bank_fixture.h"
#include "support/signal_analysis.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The player asks for mono 32-bit float at 48 kHz, which the disk driver takes as asked.
constexpr int kRateHz = 48000;

// Sets an environment variable that the tool inherits, and puts it back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The frames the disk driver wrote that are not exact silence: what the device was given while
// it ran, without the silence it writes while paused.
std::vector<float> heard(const fs::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    std::vector<float> joined;
    float frame = 0;
    while (in.read(reinterpret_cast<char*>(&frame), sizeof frame)) {
        if (frame != 0.0f) joined.push_back(frame);
    }
    return joined;
}

// The tones of `audio` in order, each of `expected` within 3%, a repeat adding nothing.
std::vector<double> tonesOf(std::span<const float> audio, const std::vector<double>& expected) {
    constexpr std::size_t kWindow = 2048;
    std::vector<double> tones;
    for (std::size_t at = 0; at + kWindow <= audio.size(); at += kWindow / 2) {
        const double found = dominantFrequency(audio.subspan(at, kWindow), kRateHz, 300, 1200);
        for (double hz : expected) {
            if (std::fabs(found - hz) <= hz * 0.03 && (tones.empty() || tones.back() != hz)) {
                tones.push_back(hz);
            }
        }
    }
    return tones;
}

class PlayCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // 440 Hz, with a silent stretch in the middle, and 880 Hz: a quarter of a second each.
        std::vector<std::uint16_t> low(20, 2712);
        low.insert(low.end(), 6, 0);
        low.insert(low.end(), 20, 2712);
        writeFile(work_.path() / "bank.ck1",
                  makeBankFile({{"LOW", low}, {"HIGH", std::vector<std::uint16_t>(40, 1356)}}));
    }
    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }

    TempDir work_;
    TempDir tmp_;
};

TEST_F(PlayCli, TheSoundsAreHeardOnTheDeviceInTheOrderGiven) {
    const fs::path capture = work_.path() / "capture.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", capture.string());
    // 10 ms a buffer of 10.7 ms: a device that runs 6 % fast, and sets the player's pace.
    ScopedEnv delay("SDL_DISKAUDIODELAY", "10");
    for (const char* as : {"game", "editor"}) {
        SCOPED_TRACE(as);
        CliResult r = run({"play", "bank.ck1", "2,1", "--as", as});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "") << "no progress line when stderr is not a terminal";
        const std::vector<float> audio = heard(capture);
        EXPECT_EQ(tonesOf(audio, {440.0, 880.0}), (std::vector<double>{880.0, 440.0}));
        // Both sounds whole: 86 words of 6.9 ms, the filters' tails and edges aside.
        const double seconds = static_cast<double>(audio.size()) / kRateHz;
        EXPECT_GT(seconds, 0.45);
        EXPECT_LT(seconds, 1.5);
    }
}

TEST_F(PlayCli, NoAudioDeviceIsOneLineAndStatusOne) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    CliResult r = run({"play", "bank.ck1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("tonebank-cli play: no audio device: "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
}  // namespace tonebank::testing
