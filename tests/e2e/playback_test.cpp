// Enter and Space through the real audio path: the editor plays into SDL's disk driver, and the
// captured audio holds each word's tone in order; keys typed while a sound plays are dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "main_screen.h"
#include "support/signal_analysis.h"

namespace tonebank::e2e {
namespace {

using testing::makeBankFile;

// The editor asks for mono 32-bit float at 48 kHz, which the disk driver takes as asked.
constexpr int kRateHz = 48000;
constexpr double kInputClockHz = 1193180.0;
// One word lasts 4 timer steps of 2048 input clocks.
constexpr double kWordFrames = 8192.0 * kRateHz / kInputClockHz;

double toneHz(std::uint16_t divisor) {
    return kInputClockHz / divisor;
}

// What the disk driver wrote. It asks for audio far faster than real time, and the editor pads
// what lies ahead of the clock with exact silence, so the played audio comes in short pieces:
// joined up, the non-zero frames are the audio as heard. The filters' decay keeps the output
// non-zero for a long time after a tone stops, so a sound is followed by quiet, not by nothing.
class Capture {
  public:
    explicit Capture(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads what was written since the last call.
    void update() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(read_));
        std::vector<float> block(64 * 1024);
        while (in.read(reinterpret_cast<char*>(block.data()),
                       static_cast<std::streamsize>(block.size() * sizeof(float))),
               in.gcount() > 0) {
            const auto frames = static_cast<std::size_t>(in.gcount()) / sizeof(float);
            read_ += frames * sizeof(float);
            for (std::size_t i = 0; i < frames; ++i) {
                if (block[i] != 0.0f) joined_.push_back(block[i]);
            }
            if (frames < block.size()) break;
        }
    }

    struct Segment {
        std::size_t from;
        std::size_t to;
    };
    // Stretches of the joined audio that are loud, each followed by at least `kGap` quiet frames
    // (so it is known to be over).
    std::vector<Segment> sounds() const {
        std::vector<Segment> found;
        std::size_t lastLoud = 0;
        bool in = false;
        for (std::size_t i = 0; i < joined_.size(); ++i) {
            if (std::fabs(joined_[i]) < kLoud) {
                if (in && i - lastLoud > kGap) {
                    found.back().to = lastLoud + 1;
                    in = false;
                }
                continue;
            }
            if (!in) found.push_back({i, i});
            in = true;
            lastLoud = i;
        }
        if (in) found.pop_back();
        return found;
    }

    // Frames of all the sounds so far.
    std::size_t soundFrames() const {
        std::size_t frames = 0;
        for (const Segment& s : sounds()) frames += s.to - s.from;
        return frames;
    }

    std::span<const float> audio(const Segment& s) const {
        return std::span<const float>(joined_).subspan(s.from, s.to - s.from);
    }

  private:
    static constexpr float kLoud = 0.02f;
    static constexpr std::size_t kGap = 512;

    std::filesystem::path path_;
    std::size_t read_ = 0;
    std::vector<float> joined_;
};

// The tones of `audio` in order, from windows of half a word a quarter of a word apart, each
// named by the expected tone it lies within 5% of. Windows that match none (where one tone gives
// way to the next, or the end word's 18 Hz) are passed over. Tones are appended to `tones`, a
// repeat of the last one adding nothing.
void appendTones(std::span<const float> audio, const std::vector<double>& expected,
                 std::vector<double>& tones) {
    const auto window = static_cast<std::size_t>(kWordFrames / 2);
    const double hop = kWordFrames / 4;
    const auto [low, high] = std::minmax_element(expected.begin(), expected.end());
    for (double at = 0; static_cast<std::size_t>(at) + window <= audio.size(); at += hop) {
        const double found =
            testing::dominantFrequency(audio.subspan(static_cast<std::size_t>(at), window), kRateHz,
                                       *low * 0.8, *high * 1.25, 20.0);
        for (double hz : expected) {
            if (std::fabs(found - hz) <= hz * 0.05 && (tones.empty() || tones.back() != hz)) {
                tones.push_back(hz);
            }
        }
    }
}

// The tones of the captured sounds from number `first` (0-based) on, as one. A program kept
// from running for a moment by a busy machine lets the speaker fall silent between two words,
// which splits a sound in two.
std::vector<double> tonesFrom(const Capture& capture, std::size_t first,
                              const std::vector<double>& expected) {
    std::vector<double> tones;
    const auto sounds = capture.sounds();
    for (std::size_t n = first; n < sounds.size(); ++n) {
        appendTones(capture.audio(sounds[n]), expected, tones);
    }
    return tones;
}

class Playback : public MainScreenTest {
  protected:
    // `delayMs` between the disk driver's buffers of 512 frames (10.7 ms): by default a device
    // paced a little fast, as the driver's own default is; 0 takes them as fast as it can, which
    // no real device does.
    ::testing::AssertionResult openWithDiskAudio(const Bytes& bank, int delayMs = 10) {
        writeBank(bank);
        LaunchOptions options = launchOptions();
        options.environment["SDL_AUDIODRIVER"] = "disk";
        options.environment["SDL_DISKAUDIOFILE"] = capturePath().string();
        options.environment["SDL_DISKAUDIODELAY"] = std::to_string(delayMs);
        Session& s = start(options);
        if (auto idle = s.waitForIdle(); !idle) return idle;
        s.sendText("x");
        return s.waitForIdle();
    }

    std::filesystem::path capturePath() const { return directory() / "capture.raw"; }

    // Waits until the capture holds finished sounds of at least `words` words in all.
    ::testing::AssertionResult waitForAudio(Capture& capture, double words) {
        return session().waitFor(
            [&] {
                capture.update();
                return static_cast<double>(capture.soundFrames()) >= words * kWordFrames;
            },
            std::to_string(words) + " words of sound in the captured audio");
    }
};

TEST_F(Playback, EnterPlaysEveryWordInTurnAndSpaceTheSampleUnderTheCursor) {
    // 1000, 3000, 1500 and 4000 Hz: each tone far from the others. A word plays its file
    // bytes as the divisor when none of them is 0 or 255.
    const std::vector<std::uint16_t> divisors{1193, 398, 795, 298};
    ASSERT_TRUE(openWithDiskAudio(makeBankFile({{"TONES", divisors}})));
    std::vector<double> expected;
    for (std::uint16_t d : divisors) expected.push_back(toneHz(d));

    Capture capture(capturePath());
    ASSERT_TRUE(press(VTERM_KEY_ENTER));
    ASSERT_TRUE(waitForAudio(capture, 4.5));  // the first word, three more and the end word
    EXPECT_EQ((tonesFrom(capture, 0, expected)), expected) << "the words' tones, in order";
    const std::size_t soundsOfEnter = capture.sounds().size();

    // The cursor on the third sample: Space plays that one alone.
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    ASSERT_TRUE(press(VTERM_KEY_RIGHT, 2));
    ASSERT_TRUE(type(" "));
    ASSERT_TRUE(session().waitFor(
        [&] {
            capture.update();
            return capture.sounds().size() > soundsOfEnter;
        },
        "the sample's sound"));
    EXPECT_EQ((tonesFrom(capture, soundsOfEnter, expected)), std::vector<double>{toneHz(795)});
    EXPECT_EQ(quit(), 0) << session().dump();
}

// 49 words of 1000 Hz, then one of 3000 Hz just before the end word, and a second sound.
Bytes longSoundBank() {
    std::vector<std::uint16_t> divisors(49, 1193);
    divisors.push_back(398);
    return makeBankFile({{"LONG", divisors}, {"SECOND", fileWords({7000})}});
}

// The capture holds the long sound to its end: its 1000 Hz words, then the 3000 Hz one.
void expectLongSound(const Capture& capture) {
    const std::vector<double> expected{toneHz(1193), toneHz(398)};
    EXPECT_EQ((tonesFrom(capture, 0, expected)), expected) << "the last word was played";
}

// After the playback: nothing of the typed keys took effect, and the next key acts as usual.
void expectKeysDropped(Session& session, const std::vector<Cell>& before) {
    EXPECT_TRUE(screenCells(session) == before) << "no key took effect\n" << session.dump();
    session.sendKey(VTERM_KEY_DOWN);
    ASSERT_TRUE(session.waitForIdle());
    EXPECT_EQ(session.cellAt(9, 7), (Cell{U'S', kBlack, kGrey})) << "sound 2 selected";
    EXPECT_TRUE(showsText(session, kEdgeRow, kValueColumn, "  7000 "));
}

TEST_F(Playback, KeysTypedWhileASoundPlaysAreDroppedAndTheSoundPlaysToItsEnd) {
    ASSERT_TRUE(openWithDiskAudio(longSoundBank()));
    const std::vector<Cell> before = screenCells(session());

    // Typed behind Enter, these wait while the sound starts, and the playback reads them. Each
    // would show: Tab moves the focus, Down the selection or a value, i inverts a value.
    Capture capture(capturePath());
    session().sendKey(VTERM_KEY_ENTER);
    session().sendKey(VTERM_KEY_TAB);
    session().sendKey(VTERM_KEY_DOWN);
    session().sendText("i");
    ASSERT_TRUE(session().waitForIdle());
    ASSERT_TRUE(waitForAudio(capture, 50.5));
    expectLongSound(capture);
    expectKeysDropped(session(), before);
    EXPECT_EQ(quit(), 0) << session().dump();
}

TEST_F(Playback, EscapeTypedWhileASoundPlaysIsDroppedAndTheRunGoesOn) {
    ASSERT_TRUE(openWithDiskAudio(longSoundBank()));
    const std::vector<Cell> before = screenCells(session());

    Capture capture(capturePath());
    session().sendKey(VTERM_KEY_ENTER);
    session().sendEscape();
    ASSERT_TRUE(session().waitForIdle()) << "the editor still runs";
    ASSERT_TRUE(waitForAudio(capture, 50.5));
    expectLongSound(capture);
    expectKeysDropped(session(), before);
    EXPECT_EQ(quit(), 0) << session().dump();
}

// The mono 16-bit frames of a WAV file as tonebank-cli writes it, scaled to -1..1.
std::vector<float> wavFrames(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return v;
    };
    std::vector<float> frames;
    for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::string(bytes.data() + at, 4) != "data") continue;
        const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + u32(at + 4));
        for (std::size_t n = at + 8; n + 1 < end; n += 2) {
            const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[n]) |
                                                     static_cast<std::uint8_t>(bytes[n + 1]) << 8);
            frames.push_back(static_cast<float>(v) / 32768.0f);
        }
        break;
    }
    return frames;
}

TEST_F(Playback, EnterPutsEveryWordWhereTheExportPutsItWhateverTheDevicesPace) {
    // 150 words of tones all over the range. The disk driver takes a buffer of 10.7 ms every
    // 10 ms (6 % fast) or 11 ms (3 % slow). After one shift and rate between the device's frames
    // and the export's, every word lies within half a sample of its place, without holes.
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < 150; ++k) {
        divisors.push_back(static_cast<std::uint16_t>(200 + (k * 373) % 6000));
    }
    for (int delayMs : {10, 11}) {
        SCOPED_TRACE(std::to_string(delayMs) + " ms a buffer");
        ASSERT_TRUE(openWithDiskAudio(makeBankFile({{"LONG", divisors}}), delayMs));
        ASSERT_TRUE(press(VTERM_KEY_ENTER));
        EXPECT_EQ(quit(), 0) << session().dump();
        std::ifstream in(capturePath(), std::ios::binary);
        std::vector<float> written;
        float frame = 0;
        while (in.read(reinterpret_cast<char*>(&frame), sizeof frame)) written.push_back(frame);

        const auto wav = directory() / "ref.wav";
        const std::string command = std::string(TONEBANK_CLI_BINARY) + " export --as editor '" +
                                    bankPath().string() + "' 1 -o '" + wav.string() +
                                    "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<float> reference = wavFrames(wav);
        ASSERT_FALSE(reference.empty());
        const auto offsets = testing::wordOffsets(written, reference, 16, kWordFrames, 150);
        EXPECT_LT(testing::largestDistanceFromFit(offsets), 0.5);
        EXPECT_EQ(testing::silentHoles(written), 0);
    }
}

TEST_F(Playback, EscapeRightAfterASoundLetsItsTailOutBeforeTheDeviceCloses) {
    // The device takes its buffers at about the pace it plays them, so when the playback returns
    // the latency and the filters' tail are still to be given to it.
    ASSERT_TRUE(openWithDiskAudio(longSoundBank(), 10));
    ASSERT_TRUE(press(VTERM_KEY_ENTER));
    EXPECT_EQ(quit(), 0) << session().dump();

    std::ifstream in(capturePath(), std::ios::binary);
    std::vector<float> written;
    float frame = 0;
    while (in.read(reinterpret_cast<char*>(&frame), sizeof frame)) written.push_back(frame);
    const auto lastLoud = std::find_if(written.rbegin(), written.rend(),
                                       [](float v) { return std::fabs(v) > 0.02f; });
    ASSERT_NE(lastLoud, written.rend()) << "the sound was heard";
    // After the end word, the tail: the filters ring down to nothing before the device goes.
    const auto after = static_cast<std::size_t>(lastLoud - written.rbegin());
    EXPECT_GT(after, static_cast<std::size_t>(kRateHz / 20)) << "50 ms of tail at least";
    float loudestAtTheEnd = 0.0f;
    for (std::size_t n = written.size() - std::min<std::size_t>(after, 64); n < written.size();
         ++n) {
        loudestAtTheEnd = std::max(loudestAtTheEnd, std::fabs(written[n]));
    }
    EXPECT_LT(loudestAtTheEnd, 1e-3f) << "rung out";
}

}  // namespace
}  // namespace tonebank::e2e
