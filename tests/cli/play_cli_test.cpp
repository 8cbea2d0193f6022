// tonebank-cli play through SDL: what the disk driver captures, and a driver that cannot open.
// Ctrl-C and the progress line, which need a terminal, are in the end-to-end tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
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
// One word lasts 4 timer steps of 2048 input clocks; the first starts after a lead-in of 16
// frames in an export.
constexpr double kWordFrames = 8192.0 * kRateHz / 1193180.0;
constexpr double kLeadInFrames = 16;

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

// Every frame the disk driver wrote, silence included.
std::vector<float> written(const fs::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    std::vector<float> frames;
    float frame = 0;
    while (in.read(reinterpret_cast<char*>(&frame), sizeof frame)) frames.push_back(frame);
    return frames;
}

std::vector<float> wavFrames(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    return frames;
}

// Keeps `threads` cores busy while it lives.
class BusyCores {
  public:
    explicit BusyCores(int threads) {
        for (int k = 0; k < threads; ++k) {
            threads_.emplace_back([this] {
                volatile double x = 1.0;
                while (busy_.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
            });
        }
    }
    ~BusyCores() {
        busy_ = false;
        for (auto& thread : threads_) thread.join();
    }

  private:
    std::atomic<bool> busy_{true};
    std::vector<std::thread> threads_;
};

TEST_F(PlayCli, EveryWordLandsWhereTheExportPutsItWhateverTheDevicesPace) {
    // 200 words of tones all over the range. The disk driver takes a buffer of 10.7 ms every
    // 10 ms (6 % fast) or every 11 ms (3 % slow); once with four cores kept busy. After one
    // shift and rate between the device's frames and the export's, every word lies within half
    // a sample of its place, and no stretch of exact silence cuts into the sound.
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < 200; ++k)
        divisors.push_back(static_cast<std::uint16_t>(200 + (k * 373) % 6000));
    writeFile(work_.path() / "long.ck1", makeBankFile({{"LONG", divisors}}));
    struct Case {
        const char* as;
        const char* delayMs;
        int busyCores;
    };
    const Case cases[] = {
        {"editor", "10", 0}, {"editor", "11", 0}, {"game", "10", 0},
        {"game", "11", 0},   {"editor", "10", 4},
    };
    const fs::path capture = work_.path() / "capture.raw";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.as) + ", " + c.delayMs + " ms a buffer, " +
                     std::to_string(c.busyCores) + " cores busy");
        CliResult exported = run({"export", "long.ck1", "1", "-o", "ref.wav", "--as", c.as});
        ASSERT_EQ(exported.status, 0) << exported.err;
        {
            ScopedEnv driver("SDL_AUDIODRIVER", "disk");
            ScopedEnv file("SDL_DISKAUDIOFILE", capture.string());
            ScopedEnv delay("SDL_DISKAUDIODELAY", c.delayMs);
            BusyCores load(c.busyCores);
            CliResult played = run({"play", "long.ck1", "1", "--as", c.as});
            ASSERT_EQ(played.status, 0) << played.err;
        }
        const std::vector<float> heard = written(capture);
        const std::vector<float> reference = wavFrames(work_.path() / "ref.wav");
        ASSERT_FALSE(reference.empty());
        const auto offsets = wordOffsets(heard, reference, kLeadInFrames, kWordFrames, 200);
        EXPECT_LT(largestDistanceFromFit(offsets), 0.5);
        EXPECT_EQ(silentHoles(heard), 0);
    }
}

TEST_F(PlayCli, ATextIsHeardWithoutBeingBuiltAndOneWithErrorsPlaysNothing) {
    const fs::path capture = work_.path() / "capture.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", capture.string());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
    // A pack of one sound, as a text, from a file and from standard input.
    std::ofstream(work_.path() / "pack.txt") << "tonebank-text 1\nsound 9 \"HIGH\" 0 0\nA5*40\n";
    for (const bool piped : {false, true}) {
        SCOPED_TRACE(piped ? "from standard input" : "from a file");
        fs::remove(capture);
        CliResult r =
            piped ? runCliFrom(work_.path(), tmp_.path(), {"play", "-"}, work_.path() / "pack.txt")
                  : run({"play", "pack.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<float> audio = heard(capture);
        EXPECT_EQ(tonesOf(audio, {440.0, 880.0}), (std::vector<double>{880.0}));
        // Its 40 words whole, 0.27 s, counted above -40 dB. How much longer the capture holds
        // the tone depends on how far the disk driver, which is not paced, ran ahead of the
        // player's clock, so the length is bounded from below only.
        const auto loud = std::count_if(audio.begin(), audio.end(),
                                        [](float frame) { return std::fabs(frame) > 0.01f; });
        EXPECT_GT(static_cast<double>(loud) / kRateHz, 0.25);
    }
    EXPECT_FALSE(fs::exists(work_.path() / "SOUNDS.CK1")) << "nothing built";

    std::ofstream(work_.path() / "bad.txt") << "tonebank-text 1\nsound 9 \"HIGH\" 0 0\nA5*40 Q9\n";
    fs::remove(capture);
    CliResult bad = run({"play", "bad.txt"});
    CliResult build = run({"build", "bad.txt", "-o", "bad.ck1"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("bad.txt:3:7: unknown word 'Q9'"));
    EXPECT_EQ(bad.err.substr(0, bad.err.rfind('\n', bad.err.size() - 2)),
              build.err.substr(0, build.err.rfind('\n', build.err.size() - 2)))
        << "the errors as build gives them, up to each one's last line";
    EXPECT_THAT(bad.err, HasSubstr("tonebank-cli play: nothing played"));
    EXPECT_FALSE(fs::exists(capture)) << "the device is never opened";
}

TEST_F(PlayCli, AQuarterOfASecondOfQuietLiesBetweenTwoSounds) {
    const fs::path capture = work_.path() / "capture.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", capture.string());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "10");
    CliResult r = run({"play", "bank.ck1", "2,2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Everything the device was given, the quiet included: the end of the first sound's ringing
    // to the first edge of the second.
    std::ifstream in(capture, std::ios::binary);
    std::vector<float> audio;
    for (float frame = 0; in.read(reinterpret_cast<char*>(&frame), sizeof frame);) {
        audio.push_back(frame);
    }
    std::vector<std::size_t> loud;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        if (std::fabs(audio[i]) > 0.01f) loud.push_back(i);
    }
    ASSERT_FALSE(loud.empty());
    std::size_t widest = 0;
    for (std::size_t i = 1; i < loud.size(); ++i) widest = std::max(widest, loud[i] - loud[i - 1]);
    const double gapSeconds = static_cast<double>(widest) / kRateHz;
    EXPECT_GT(gapSeconds, 0.2);
    EXPECT_LT(gapSeconds, 0.4);
}

TEST_F(PlayCli, NoAudioDeviceIsOneLineAndStatusOne) {
    // ALSA, asked for a device it does not know, writes its own complaints to standard error.
    const std::vector<std::vector<std::pair<const char*, const char*>>> environments = {
        {{"SDL_AUDIODRIVER", "no-such-driver"}},
        {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "tonebank_no_such_device"}},
    };
    for (const auto& environment : environments) {
        std::vector<std::unique_ptr<ScopedEnv>> set;
        for (const auto& [name, value] : environment) {
            set.push_back(std::make_unique<ScopedEnv>(name, value));
        }
        CliResult r = run({"play", "bank.ck1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, ::testing::StartsWith("tonebank-cli play: no audio device: "));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("ALSA lib"))) << r.err;
    }
}

TEST_F(PlayCli, AnAudioLibraryThatDoesNotLoadIsNoAudioDevice) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ScopedEnv path("LD_LIBRARY_PATH",
                   TONEBANK_SOURCE_DIR "/tests/support/unloadable_audio_library");
    CliResult r = run({"play", "bank.ck1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("tonebank-cli play: no audio device: the audio "
                                             "library could not be loaded: "));
    EXPECT_THAT(r.err, HasSubstr("libSDL2-2.0.so.0"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
}  // namespace tonebank::testing
