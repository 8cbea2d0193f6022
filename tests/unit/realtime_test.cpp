// The real-time path: the speaker on a clock shared with a device that pulls buffers, and the
// SDL output captured through SDL's disk driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "playback/device/sdl_output.h"
#include "playback/game_driver.h"
#include "playback/live/realtime_renderer.h"
#include "playback/live/realtime_speaker.h"
#include "playback/model/clock.h"
#include "playback/model/event_timeline.h"
#include "playback/model/speaker.h"
#include "playback/model/timing.h"
#include "playback/playback.h"
#include "playback/synthesis/offline_renderer.h"
#include "support/bank_fixture.h"
#include "support/signal_analysis.h"
#include "support/sound_bytes.h"

namespace tonebank::playback {
namespace {

using soundbank::Bytes;

constexpr Clocks kWord = 4 * kStepClocks;

using testing::soundPlaying;

// A varied sound of 0.7 s: high and low tones, repeats, and words above the Nyquist frequency,
// long enough for its events to fall at every place in a device buffer.
Bytes testSound() {
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < 8; ++k) {
        for (int d : {1000, 1000, 240, 5000, 30, 65500, 700, 700, 700, 2000, 150, 12000}) {
            divisors.push_back(static_cast<std::uint16_t>(d + k));
        }
    }
    return soundPlaying(divisors);
}

// A device on a simulated clock: it asks for `bufferFrames` every buffer period of model time
// (faster when `speed` > 1), and the program's waits end `reactionClocks` late, as a woken
// thread does. Waiting is where the device gets its turns, in time order. Like SDL's, a paused
// device goes on at its pace playing silence without calling the source; waking it up takes
// `wakeClocks` of the program's time, and fails while the device is gone. Its audio thread can
// be made to starve for a while.
class SimulatedDevice : public Clock {
  public:
    explicit SimulatedDevice(AudioFormat format, Clocks reactionClocks = 0, double speed = 1.0,
                             Clocks firstRequest = 0, Clocks wakeClocks = 0)
        : format_(format),
          reaction_(reactionClocks),
          speed_(speed),
          first_(firstRequest),
          wake_(wakeClocks),
          buffer_(static_cast<std::size_t>(format.bufferFrames)) {}

    Clocks now() const override { return now_; }

    void sleepUntil(Clocks time) override {
        Clocks wake = std::max(now_, time) + reaction_ + lateness();
        if (lateOnce_ && wake >= lateOnce_->first) {
            wake += lateOnce_->second;
            lateOnce_.reset();
        }
        runUntil(wake);
        now_ = wake;
    }

    // Every wake-up comes late by an amount up to `maxLate`, drawn from a fixed seed.
    void wakeLateUpTo(Clocks maxLate) { maxLate_ = maxLate; }
    // The first wake-up due at or after `at` comes `by` later still.
    void wakeLateOnce(Clocks at, Clocks by) { lateOnce_ = {at, by}; }

    void attach(AudioSource* source) { source_ = source; }

    // The output's controls. A pause falls due at its moment even between two requests.
    void pauseAt(Clocks time) {
        if (!paused_) pauseDue_ = time;
    }
    bool resume() {
        pauseDue_.reset();
        if (!paused_) return true;
        runUntil(now_ + wake_);
        now_ += wake_;
        if (gone_) return false;
        paused_ = false;
        ++wakeUps_;
        return true;
    }
    void setGone(bool gone) { gone_ = gone; }
    // The audio thread gets no turn from `from` until `to`: the requests due meanwhile all come
    // at `to`, one after the other and stamped with that moment, as a starved thread's do.
    void starveBetween(Clocks from, Clocks to) { starved_ = {from, to}; }

    // Lets the device pull every buffer due up to `time`.
    void runUntil(Clocks time) {
        for (;;) {
            auto due =
                first_ + static_cast<Clocks>(static_cast<double>(requests_) * format_.bufferFrames *
                                             kInputClockHz / format_.rateHz / speed_);
            if (due >= starved_.first && due < starved_.second) due = starved_.second;
            pauseUpTo(std::min(due, time));
            if (due > time) break;
            if (paused_ || source_ == nullptr) {
                std::fill(buffer_.begin(), buffer_.end(), 0.0f);
            } else {
                source_->render(buffer_.data(), format_.bufferFrames, due);
                lastPull_ = due;
            }
            output_.insert(output_.end(), buffer_.begin(), buffer_.end());
            ++requests_;
        }
    }

    const std::vector<float>& output() const { return output_; }
    std::optional<Clocks> pauseDue() const { return pauseDue_; }
    bool paused() const { return paused_; }
    const std::vector<Clocks>& pauses() const { return pauses_; }
    int wakeUps() const { return wakeUps_; }
    Clocks lastPull() const { return lastPull_; }

  private:
    Clocks lateness() {
        if (maxLate_ == 0) return 0;
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<Clocks>((seed_ >> 33) % static_cast<std::uint64_t>(maxLate_ + 1));
    }

    // As the output's contract has it, a pause waits for the source to have rendered up to it.
    void pauseUpTo(Clocks time) {
        if (!pauseDue_ || *pauseDue_ > time) return;
        if (source_ != nullptr && source_->renderedUntil() < *pauseDue_) return;
        paused_ = true;
        pauses_.push_back(*pauseDue_);
        pauseDue_.reset();
    }

    AudioFormat format_;
    Clocks reaction_;
    double speed_;
    Clocks first_;
    Clocks wake_;
    AudioSource* source_ = nullptr;
    std::vector<float> buffer_;
    std::vector<float> output_;
    Clocks now_ = 0;
    long requests_ = 0;
    std::optional<Clocks> pauseDue_;
    bool paused_ = false;
    bool gone_ = false;
    std::pair<Clocks, Clocks> starved_{0, 0};
    std::vector<Clocks> pauses_;
    int wakeUps_ = 0;
    Clocks lastPull_ = -1;
    Clocks maxLate_ = 0;
    std::uint64_t seed_ = 18;
    std::optional<std::pair<Clocks, Clocks>> lateOnce_;
};

// The simulated device as the output a RealTimeSpeaker drives.
class SimulatedOutput : public AudioOutput {
  public:
    SimulatedOutput(SimulatedDevice& device, AudioFormat format)
        : device_(device), format_(format) {}
    AudioFormat format() const override { return format_; }
    bool audible() const override { return true; }
    void start(AudioSource& source, const Clock&) override { device_.attach(&source); }
    void stop() override { device_.attach(nullptr); }
    void pauseAt(Clocks time) override { device_.pauseAt(time); }
    bool resume() override { return device_.resume(); }

  private:
    SimulatedDevice& device_;
    AudioFormat format_;
};

// The largest difference between `actual` from frame `shift` on and `expected`, for the whole
// frame shift (near `guess`) that makes them agree best; `shift` gets that shift.
double bestMatch(const std::vector<float>& actual, const std::vector<float>& expected, long guess,
                 long& shift) {
    double best = 1e9;
    for (long s = std::max(0L, guess - 4); s <= guess + 4; ++s) {
        double worst = 0.0;
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const std::size_t at = static_cast<std::size_t>(s) + n;
            const float a = at < actual.size() ? actual[at] : 0.0f;
            worst = std::max(worst, static_cast<double>(std::fabs(a - expected[n])));
            if (worst >= best) break;
        }
        if (worst < best) {
            best = worst;
            shift = s;
        }
    }
    return best;
}

long firstLoud(const std::vector<float>& signal, std::size_t from = 0) {
    for (std::size_t n = from; n < signal.size(); ++n) {
        if (std::fabs(signal[n]) > 0.05f) return static_cast<long>(n);
    }
    return -1;
}

// Plays `sound` through a speaker on `device` and lets the device run until the sound has been
// rendered out.
void playOn(SimulatedDevice& device, RealTimeRenderer& renderer, EventSink& sink,
            const Bytes& sound) {
    Speaker speaker(device, &sink);
    playWholeSound(speaker, sound);
    device.runUntil(device.now() + renderer.latencyClocks() + kInputClockHz / 10);
}

TEST(RealTimeRenderer, PlaysTheOfflineRenderingMovedByWholeFramesWhateverTheBufferSize) {
    const Bytes sound = testSound();
    const auto expected = renderOffline(sound, 48000);
    for (int buffer : {64, 512, 4096}) {
        // Devices whose first request comes at different moments put the sound's events at
        // different places in their buffers.
        for (Clocks firstRequest : {0, 1000, 2345, 7777, 40000}) {
            const AudioFormat format{48000, buffer};
            RealTimeRenderer renderer(format);
            SimulatedDevice device(format, 0, 1.0, firstRequest);
            device.attach(&renderer);
            playOn(device, renderer, renderer, sound);
            long shift = 0;
            const double error = bestMatch(device.output(), expected,
                                           firstLoud(device.output()) - firstLoud(expected), shift);
            EXPECT_LT(error, 1e-5) << "buffer " << buffer << " first request " << firstRequest;
            // The sound starts one latency after it was started (or at the first request, if
            // that comes later); the synthesiser's delay is the offline rendering's lead-in.
            const double startFrames =
                static_cast<double>(std::max<Clocks>(renderer.latencyClocks() - firstRequest, 0)) *
                48000 / kInputClockHz;
            EXPECT_NEAR(static_cast<double>(shift), startFrames, 1.0) << "buffer " << buffer;
            EXPECT_EQ(renderer.shifts(), 0u);
            EXPECT_EQ(renderer.droppedPublications(), 0u);
        }
    }
}

// A sound of 300 words: the test sound's tones over and over, each word a little different.
Bytes longSound() {
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < 300; ++k) {
        const int d[] = {1000, 240, 5000, 30, 65500, 700, 2000, 150, 12000, 400};
        divisors.push_back(static_cast<std::uint16_t>(d[k % 10] + k));
    }
    return soundPlaying(divisors);
}

// The bare band-limited wave, without the filters, whose output around a word depends on that
// word's edges alone.
constexpr SynthOptions kBare{false, 1.0f};

// Where each word of `sound` lies in `out`: for every word of the offline rendering (the inner
// part, clear of the steps at its ends, whose band-limited tails reach into its neighbours), the
// whole-frame offset at which `out` holds it exactly, searched from the offset of the word
// before on (a word never comes earlier than the one before it allows), from about frame
// `searchFrom` of `out` on. Fails when a word is not found whole.
::testing::AssertionResult findWords(const std::vector<float>& out, const Bytes& sound,
                                     std::vector<long>& offsets, std::size_t searchFrom = 0) {
    const auto expected = renderOffline(sound, 48000, kBare);
    const std::size_t words = (sound.size() + 1) / 2;
    const double wordFrames = static_cast<double>(kWord) * 48000 / kInputClockHz;
    constexpr auto kTail = static_cast<std::size_t>(BlepSynth::kHalfWidth + 1);
    offsets.clear();
    long from = firstLoud(out, searchFrom) - firstLoud(expected) - 2;
    for (std::size_t k = 0; k < words; ++k) {
        // Word k sounds from the beginning of rest k - 1, the first from the start.
        const auto begin =
            static_cast<std::size_t>(kLeadInFrames + static_cast<double>(k) * wordFrames) + kTail;
        const auto end =
            static_cast<std::size_t>(kLeadInFrames + static_cast<double>(k + 1) * wordFrames) -
            kTail;
        std::optional<long> found;
        for (long s = std::max(from, 0L); s < from + 48000 && !found; ++s) {
            bool same = static_cast<std::size_t>(s) + end <= out.size();
            for (std::size_t n = begin; same && n < end; ++n) {
                same = std::fabs(out[static_cast<std::size_t>(s) + n] - expected[n]) < 1e-5f;
            }
            if (same) found = s;
        }
        if (!found) return ::testing::AssertionFailure() << "word " << k << " is not there whole";
        offsets.push_back(*found);
        from = *found;
    }
    return ::testing::AssertionSuccess();
}

TEST(RealTimeSpeaker, PlaysTheOfflineRenderingWhateverTheDevicesClockAndLateWakeUps) {
    // The device's clock runs 5 % fast or slow against the wall, and every wake-up of the
    // program comes up to 2 ms late: well inside the latency, so nothing moves. The device's
    // frames are the offline rendering's, sample for sample, moved by whole frames.
    const Bytes sound = longSound();
    const auto expected = renderOffline(sound, 48000);
    const AudioFormat format{48000, 512};
    for (double speed : {0.95, 1.0, 1.05}) {
        for (Clocks late : {Clocks{0}, 2 * kInputClockHz / 1000}) {
            SimulatedDevice device(format, 0, speed, 1234);
            device.wakeLateUpTo(late);
            RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
            ASSERT_LT(late, realTime.renderer()->toleratedLatenessClocks());
            playWholeSound(realTime.speaker(), sound);
            device.sleepUntil(device.now() + realTime.pauseDelayClocks() + kInputClockHz / 10);
            const auto& out = device.output();
            long shift = 0;
            EXPECT_LT(bestMatch(out, expected, firstLoud(out) - firstLoud(expected), shift), 1e-5)
                << "speed " << speed << ", up to " << late << " clocks late";
            EXPECT_EQ(realTime.renderer()->shifts(), 0u) << "speed " << speed;
        }
    }
}

TEST(RealTimeSpeaker, PlaysTheSampleUnderTheCursorAsTheOfflineRenderingOnAFastOrSlowDevice) {
    // Space's way of playing: one word, then the rest that ends it.
    const Word word = {0x12, 0x34};
    const auto expected = renderOfflineWord(word, 48000);
    const AudioFormat format{48000, 512};
    for (double speed : {0.95, 1.05}) {
        SimulatedDevice device(format, 0, speed, 777);
        device.wakeLateUpTo(2 * kInputClockHz / 1000);
        RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
        for (int round = 0; round < 3; ++round) {
            playCurrentSample(realTime.speaker(), word);
            device.sleepUntil(device.now() + realTime.pauseDelayClocks() + kInputClockHz / 10);
        }
        const auto& out = device.output();
        std::size_t from = 0;
        for (int round = 0; round < 3; ++round) {
            long shift = 0;
            EXPECT_LT(bestMatch(out, expected, firstLoud(out, from) - firstLoud(expected), shift),
                      1e-5)
                << "speed " << speed << ", round " << round;
            from = static_cast<std::size_t>(shift) + expected.size();
        }
    }
}

TEST(RealTimeSpeaker, AWakeUpLaterThanTheLatencyMovesTheLaterWordsByWholeFramesAndCutsNone) {
    // Late by a whole word and more, by the latency and more, and by a long stall: the words
    // after it come later, each one whole; the words before it stay where they were.
    const Bytes sound = longSound();
    const AudioFormat format{48000, 512};
    for (Clocks late :
         {kWord + kWord / 3, 2 * kWord + 1000, 40 * kInputClockHz / 1000, kInputClockHz / 5}) {
        SimulatedDevice device(format, 0, 1.0, 1234);
        RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device, kBare);
        const Clocks tolerated = realTime.renderer()->toleratedLatenessClocks();
        device.wakeLateOnce(kInputClockHz, late + tolerated);
        playWholeSound(realTime.speaker(), sound);
        device.sleepUntil(device.now() + realTime.pauseDelayClocks() + kInputClockHz / 10);

        std::vector<long> offsets;
        ASSERT_TRUE(findWords(device.output(), sound, offsets)) << late << " clocks late";
        EXPECT_EQ(realTime.renderer()->shifts(), 1u) << late << " clocks late";
        EXPECT_EQ(realTime.renderer()->droppedPublications(), 0u);
        // One step, at about a second in, and nowhere else.
        std::vector<long> steps;
        for (std::size_t k = 1; k < offsets.size(); ++k) {
            if (offsets[k] != offsets[k - 1]) steps.push_back(static_cast<long>(k));
        }
        ASSERT_EQ(steps.size(), 1u) << late << " clocks late";
        EXPECT_NEAR(static_cast<double>(steps[0]), 145.6, 2.0);
        // By about as much as the wake-up was later than tolerated.
        EXPECT_NEAR(static_cast<double>(offsets.back() - offsets.front()),
                    static_cast<double>(late) * 48000 / kInputClockHz, 48000 * 0.013);
    }
}

TEST(RealTimeSpeaker, ADeviceFarFasterThanTheWallSetsThePaceAndStillPlaysTheOfflineRendering) {
    // A device that takes its frames four times faster than the wall clock: the sound plays at
    // the device's pace, whole and with nothing between its words.
    const Bytes sound = testSound();
    const auto expected = renderOffline(sound, 48000);
    const auto events = wholeSoundEvents(sound);
    const AudioFormat format{48000, 256};
    SimulatedDevice device(format, 0, 4.0);
    RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
    const Clocks start = device.now();
    playWholeSound(realTime.speaker(), sound);
    EXPECT_LT(device.now() - start, events.back().time / 3) << "the program kept the device's pace";
    device.sleepUntil(device.now() + realTime.pauseDelayClocks());
    const auto& out = device.output();
    long shift = 0;
    EXPECT_LT(bestMatch(out, expected, firstLoud(out) - firstLoud(expected), shift), 1e-5);
    EXPECT_EQ(realTime.renderer()->shifts(), 0u);
}

TEST(RealTimeSpeaker, PausesTheOutputOnceTheSoundHasRungOutAndWakesItBeforeTheNextStart) {
    const Bytes sound = testSound();
    const auto events = wholeSoundEvents(sound);
    const Clocks duration = events.back().time - events.front().time;
    const AudioFormat format{48000, 512};
    constexpr Clocks kWake = 5 * kInputClockHz / 1000;
    SimulatedDevice device(format, 0, 1.0, 0, kWake);
    RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
    EXPECT_EQ(realTime.pauseDelayClocks(), realTime.renderer()->latencyClocks() +
                                               RealTimeSpeaker::kSettleMs * kInputClockHz / 1000);
    // Idle from the start.
    device.sleepUntil(kInputClockHz / 10);
    EXPECT_TRUE(device.paused());

    const Clocks start = device.now();
    playWholeSound(realTime.speaker(), sound);
    // Woken once, before the start was stamped: the sound's switch-off comes its whole
    // duration after the wake-up, and the pause that much later again.
    EXPECT_EQ(device.wakeUps(), 1);
    const Clocks pause = start + kWake + duration + realTime.pauseDelayClocks();
    EXPECT_EQ(device.pauseDue(), pause);
    device.sleepUntil(pause + kInputClockHz);
    ASSERT_FALSE(device.pauses().empty());
    EXPECT_EQ(device.pauses().back(), pause);
    // Pulled right up to the pause, and not after it.
    const Clocks bufferClocks = format.bufferFrames * kInputClockHz / format.rateHz;
    EXPECT_LE(device.lastPull(), pause);
    EXPECT_GT(device.lastPull(), pause - bufferClocks - 1);
}

TEST(RealTimeSpeaker, TwoSoundsWithAnIdleGapEachPlayTheirOfflineRendering) {
    // The second sound starts around the moment the pause falls due (a wake-up racing the
    // pause) and long after it. Whether the pause came or not, the first sound is heard to the
    // end of its tail and the second starts from silence.
    struct Case {
        const char* name;
        Clocks fromPause;
        bool paused;
    };
    const Case cases[] = {
        {"just before the pause", -1, false},
        {"as the pause falls due", 0, true},
        {"just after the pause", 1, true},
        {"a second after the pause", kInputClockHz, true},
    };
    const Bytes first = testSound();
    const Bytes second = soundPlaying({3000, 400, 400, 9000, 120, 65535, 2});
    const auto expectedFirst = renderOffline(first, 48000);
    const auto expectedSecond = renderOffline(second, 48000);
    const AudioFormat format{48000, 512};
    for (const Case& c : cases) {
        SimulatedDevice device(format, 0, 1.0, 0, 5 * kInputClockHz / 1000);
        RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
        playWholeSound(realTime.speaker(), first);
        const Clocks pause = device.pauseDue().value_or(-1);
        device.sleepUntil(pause + c.fromPause);
        playWholeSound(realTime.speaker(), second);
        device.sleepUntil(device.now() + realTime.pauseDelayClocks() + kInputClockHz / 10);
        EXPECT_EQ(std::count(device.pauses().begin(), device.pauses().end(), pause) == 1, c.paused)
            << c.name;

        const auto& out = device.output();
        long shiftFirst = 0;
        EXPECT_LT(
            bestMatch(out, expectedFirst, firstLoud(out) - firstLoud(expectedFirst), shiftFirst),
            1e-5)
            << c.name;
        const auto afterFirst = static_cast<std::size_t>(shiftFirst) + expectedFirst.size();
        long shiftSecond = 0;
        EXPECT_LT(bestMatch(out, expectedSecond,
                            firstLoud(out, afterFirst) - firstLoud(expectedSecond), shiftSecond),
                  1e-5)
            << c.name;
        // The 10 ms before the second sound are silence, up to where its first step's
        // band-limited edge begins.
        const auto secondStart = static_cast<std::size_t>(shiftSecond);
        ASSERT_GT(secondStart, afterFirst + 480) << c.name;
        float loudest = 0.0f;
        for (std::size_t n = secondStart - 480; n < secondStart - SpeakerSynth::kDelayFrames; ++n) {
            loudest = std::max(loudest, std::fabs(out[n]));
        }
        EXPECT_LT(loudest, 1e-5f) << c.name;
    }
}

TEST(RealTimeSpeaker, AStarvedAudioThreadStillPlaysEachSoundWholeAndPausesAfterIt) {
    // The audio thread gets no turn for a stretch around the first sound's end, its whole span,
    // the second's start or the second's end, and catches up with a burst of late requests.
    // The pauses wait for it, and the lag is made up in the silence between the sounds: each is
    // heard whole, with its tail, and the second never starts while the first still rings.
    // Catching up, the thread asks for frames the program has not reached: the words after that
    // come later, each one whole.
    const Bytes first = testSound();
    const Bytes second = soundPlaying({3000, 400, 400, 9000, 120, 65535, 2});
    const auto expectedFirst = renderOffline(first, 48000, kBare);
    const auto lengthOf = [](const Bytes& sound) {
        const auto events = wholeSoundEvents(sound);
        return events.back().time - events.front().time;
    };
    constexpr Clocks kWake = 5 * kInputClockHz / 1000;
    constexpr Clocks kGap = kInputClockHz / 20;
    const AudioFormat format{48000, 512};
    const char* const starving[] = {"the first's second half and tail", "the whole first sound",
                                    "the first sound and the second's start",
                                    "the second's second half and tail"};
    for (int round = 0; round < 4; ++round) {
        const char* name = starving[round];
        SimulatedDevice device(format, 0, 1.0, 0, kWake);
        RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device, kBare);
        // The device is asleep at 0 and woken for the first sound.
        const Clocks firstPause = kWake + lengthOf(first) + realTime.pauseDelayClocks();
        const Clocks secondStart = firstPause + kGap;
        const Clocks secondPause =
            secondStart + kWake + lengthOf(second) + realTime.pauseDelayClocks();
        const std::pair<Clocks, Clocks> starved[] = {
            {firstPause / 2, firstPause + kInputClockHz / 100},
            {0, firstPause + kInputClockHz / 100},
            {kWake, secondStart + kInputClockHz / 50},
            {secondStart + kInputClockHz / 50, secondPause + kInputClockHz / 20},
        };
        device.starveBetween(starved[round].first, starved[round].second);
        playWholeSound(realTime.speaker(), first);
        // A first sound that came late ends late: the gap comes after its end.
        device.sleepUntil(std::max(secondStart, device.now() + kGap));
        playWholeSound(realTime.speaker(), second);
        // A sound that came late pauses the device that much later.
        device.sleepUntil(std::max(secondPause, device.now() + realTime.pauseDelayClocks()) +
                          kInputClockHz / 5);
        EXPECT_TRUE(device.paused()) << name;

        const auto& out = device.output();
        std::vector<long> firstWords;
        ASSERT_TRUE(findWords(out, first, firstWords)) << name;
        // A first sound that had to move later is checked alone: the device, starved, has not
        // played it out when the second is started, so the second joins its queue as the
        // speaker's own queue has it (its first word sounds until its rest begins, as a rest
        // queued while the speaker is busy does).
        if (realTime.renderer()->shifts() > 0) continue;
        const auto afterFirst = static_cast<std::size_t>(firstWords.back()) + expectedFirst.size();
        std::vector<long> secondWords;
        ASSERT_TRUE(findWords(out, second, secondWords, afterFirst - 48000 * kTailMs / 1000))
            << name;
        // The second's first step comes once the first's tail is over.
        EXPECT_GE(static_cast<std::size_t>(secondWords.front()) + SpeakerSynth::kDelayFrames,
                  afterFirst)
            << name;
    }
}

TEST(RealTimeSpeaker, SoundPlayedWhileTheDeviceCannotComeBackIsNotHeardLater) {
    const Bytes lost = testSound();
    const Bytes heard = soundPlaying({3000, 400, 400, 9000, 120, 65535, 2});
    const auto lostEvents = wholeSoundEvents(lost);
    const AudioFormat format{48000, 512};
    SimulatedDevice device(format);
    RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
    device.sleepUntil(kInputClockHz / 10);
    ASSERT_TRUE(device.paused());

    EXPECT_EQ(realTime.silenceReason(), "") << "nothing was lost yet";
    device.setGone(true);
    const Clocks start = device.now();
    playWholeSound(realTime.speaker(), lost);
    EXPECT_EQ(realTime.silenceReason(), "the audio device could not be opened again");
    // Silent, with the sound's timing all the same: playing it lasts until its last rest.
    const auto lastRest = std::find_if(lostEvents.rbegin(), lostEvents.rend(), [](const auto& e) {
        return e.kind == EventKind::restBegins;
    });
    EXPECT_GE(device.now() - start, lastRest->time - lostEvents.front().time);
    EXPECT_EQ(device.wakeUps(), 0);

    device.setGone(false);
    device.sleepUntil(device.now() + kInputClockHz / 10);
    playWholeSound(realTime.speaker(), heard);
    device.sleepUntil(device.now() + realTime.pauseDelayClocks());
    EXPECT_EQ(device.wakeUps(), 1);
    // The first thing heard is the second sound.
    const auto& out = device.output();
    const auto expected = renderOffline(heard, 48000);
    long shift = 0;
    EXPECT_LT(bestMatch(out, expected, firstLoud(out) - firstLoud(expected), shift), 1e-5);
}

// The CPU time this thread has used.
std::chrono::nanoseconds threadCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A wait on the wall clock ends at its moment, not before, and spins only its last stretch: a
// wait of 20 ms costs no more CPU than that stretch and the wake-up around it.
TEST(WallClock, AWaitEndsAtItsMomentAndSleepsAllButItsLastStretch) {
    WallClock clock;
    constexpr int kWaits = 10;
    const auto cpuBefore = threadCpuTime();
    for (int k = 0; k < kWaits; ++k) {
        const Clocks time = clock.now() + 20 * kInputClockHz / 1000;
        clock.sleepUntil(time);
        ASSERT_GE(clock.now(), time);
    }
    const auto spun = threadCpuTime() - cpuBefore;
    EXPECT_LT(spun, kWaits * (WallClock::kWakeLead + std::chrono::microseconds(500)))
        << "of " << kWaits * 20 << " ms waited";
}

// The game's way of playing: its events handed to the device as they come due. A sound of
// thousands of words, more events than the renderer holds at once, plays its whole offline
// rendering; a tick that says stop cuts it off within the latency.
TEST(RealTimeSpeaker, PlaysEventsAsTheirOfflineRenderingAndStopsWhenToldTo) {
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < 1500; ++k) divisors.push_back(static_cast<std::uint16_t>(300 + 7 * k));
    const auto events = gameDriverEvents(soundPlaying(divisors));
    ASSERT_GT(events.size(), 1024u);
    const auto expected = renderEvents(events, 48000);
    const AudioFormat format{48000, 512};
    {
        SimulatedDevice device(format);
        RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
        device.sleepUntil(kInputClockHz / 10);
        const Clocks start = device.now();
        int ticks = 0;
        EXPECT_TRUE(realTime.playEvents(events, [&] { return ++ticks > 0; }));
        EXPECT_NEAR(ticks, static_cast<double>(events.back().time / kWord), 2) << "one tick a word";
        EXPECT_EQ(device.pauseDue(), start + events.back().time + realTime.pauseDelayClocks());
        device.sleepUntil(device.now() + realTime.pauseDelayClocks() + kInputClockHz / 10);
        const auto& out = device.output();
        long shift = 0;
        EXPECT_LT(bestMatch(out, expected, firstLoud(out) - firstLoud(expected), shift), 1e-5);
    }
    {
        SimulatedDevice device(format);
        RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
        int ticks = 0;
        EXPECT_FALSE(realTime.playEvents(events, [&] { return ++ticks < 100; }));
        // The present moment, on the device's clock.
        const Clocks cut = realTime.speaker().clock().now();
        EXPECT_EQ(device.pauseDue(), cut + realTime.pauseDelayClocks());
        device.sleepUntil(cut + realTime.pauseDelayClocks() + kInputClockHz / 10);
        // Nothing but the filters' decay after the cut has come through the latency.
        const auto& out = device.output();
        const auto silentFrom = static_cast<std::size_t>(
            (cut + realTime.renderer()->latencyClocks()) * 48000 / kInputClockHz + 480);
        ASSERT_LT(silentFrom, out.size());
        float loudest = 0.0f;
        for (std::size_t n = silentFrom; n < out.size(); ++n) {
            loudest = std::max(loudest, std::fabs(out[n]));
        }
        EXPECT_LT(loudest, 0.01f);
        EXPECT_GT(firstLoud(out), 0) << "it did sound before the cut";
    }
}

// Restores an environment variable when it goes.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// What SDL's disk driver wrote to `file`. The driver pulls faster than real time, so the capture
// holds the sound in pieces between stretches of exact silence: joined up they are the sound.
std::vector<float> capturedSound(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> captured(std::filesystem::file_size(file) / sizeof(float));
    in.read(reinterpret_cast<char*>(captured.data()),
            static_cast<std::streamsize>(captured.size() * sizeof(float)));
    std::vector<float> sound;
    std::copy_if(captured.begin(), captured.end(), std::back_inserter(sound),
                 [](float v) { return v != 0.0f; });
    return sound;
}

// Whether `sound` holds the offline rendering of `data` from about frame `from` on; `end` gets
// the frame after it. The capture has no exact zeros, so neither has the rendering compared.
::testing::AssertionResult holdsRendering(const std::vector<float>& sound, std::size_t from,
                                          const Bytes& data, int rateHz, std::size_t& end) {
    auto expected = renderOffline(data, rateHz);
    std::erase(expected, 0.0f);
    long shift = 0;
    const double error =
        bestMatch(sound, expected, firstLoud(sound, from) - firstLoud(expected), shift);
    end = static_cast<std::size_t>(shift) + expected.size();
    if (error < 1e-5 && end <= sound.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "differs by " << error << " at best, at frame " << shift << " of " << sound.size();
}

TEST(SdlOutput, DiskDriverCapturesEachWordsTone) {
    testing::TempDir dir;
    const auto file = dir.path() / "capture.raw";
    // 1 kHz to 6 kHz, neighbours far apart.
    const std::vector<std::uint16_t> divisors = {1193, 398, 795, 199, 597, 298};
    std::unique_ptr<AudioOutput> output;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv path("SDL_DISKAUDIOFILE", file.string());
        // A buffer of 171 ms taken every 160 ms: a device 7 % fast, whose latency leaves the
        // program a tenth of a second to wake in, on a loaded machine too.
        ScopedEnv delay("SDL_DISKAUDIODELAY", "160");
        output = openSdlOutput({48000, 8192});
    }
    if (!output) GTEST_SKIP() << "SDL's disk audio driver is not available";
    const int rateHz = output->format().rateHz;
    {
        RealTimeSpeaker realTime(std::move(output));
        playWholeSound(realTime.speaker(), soundPlaying(divisors));
        realTime.letOut();
        EXPECT_EQ(realTime.renderer()->shifts(), 0u);
    }

    // Each word's tone, in its place: the sound as the offline rendering has it.
    std::size_t end = 0;
    EXPECT_TRUE(holdsRendering(capturedSound(file), 0, soundPlaying(divisors), rateHz, end));
}

TEST(SdlOutput, DiskCaptureKeepsTheEarlierSoundWhenTheDeviceSleepsBetween) {
    testing::TempDir dir;
    const auto file = dir.path() / "capture.raw";
    std::unique_ptr<AudioOutput> output;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv path("SDL_DISKAUDIOFILE", file.string());
        // A buffer of 85 ms taken every 90 ms: a device 5 % slow. A paused device writes its
        // silence at this pace too.
        ScopedEnv delay("SDL_DISKAUDIODELAY", "90");
        // Other drivers would be closed as soon as they pause.
        output = openSdlOutput({48000, 4096, 0});
    }
    if (!output) GTEST_SKIP() << "SDL's disk audio driver is not available";
    const int rateHz = output->format().rateHz;
    const Bytes first = soundPlaying(std::vector<std::uint16_t>(6, 1193));  // 1 kHz
    const Bytes second = soundPlaying(std::vector<std::uint16_t>(6, 398));  // 3 kHz
    {
        RealTimeSpeaker realTime(std::move(output));
        Speaker& speaker = realTime.speaker();
        playWholeSound(speaker, first);
        speaker.clock().sleepUntil(speaker.clock().now() + realTime.pauseDelayClocks() +
                                   kInputClockHz / 5);
        playWholeSound(speaker, second);
        realTime.letOut();
        EXPECT_EQ(realTime.renderer()->shifts(), 0u);
    }

    // Both sounds whole, one after the other, though the device slept between them.
    const std::vector<float> sound = capturedSound(file);
    std::size_t end = 0;
    ASSERT_TRUE(holdsRendering(sound, 0, first, rateHz, end));
    EXPECT_TRUE(holdsRendering(sound, end, second, rateHz, end));
}

// Counts the device's requests and plays silence; it has rendered up to where the test says,
// everything unless told.
class CountingSource : public AudioSource {
  public:
    void render(float* out, int frames, Clocks) noexcept override {
        std::fill(out, out + frames, 0.0f);
        calls_.fetch_add(1, std::memory_order_relaxed);
    }
    Clocks renderedUntil() const noexcept override { return renderedUntil_.load(); }
    long calls() const { return calls_.load(std::memory_order_relaxed); }
    void setRenderedUntil(Clocks time) { renderedUntil_.store(time); }

  private:
    std::atomic<long> calls_{0};
    std::atomic<Clocks> renderedUntil_{kEverything};
};

// Waits for `condition` on the wall clock, up to a limit far beyond any device's pace.
template <typename Condition>
bool eventually(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

long threadCount() {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
}

std::unique_ptr<AudioOutput> dummyOutput(SdlRequest request) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    return openSdlOutput(request);
}

// A clock the test moves by hand, read safely from the device's and the timer's threads.
class HandClock : public Clock {
  public:
    Clocks now() const override { return now_.load(); }
    void sleepUntil(Clocks time) override { now_.store(std::max(now_.load(), time)); }

  private:
    std::atomic<Clocks> now_{0};
};

// An output on SDL's dummy driver that has begun pulling from a counting source on a clock of
// the given kind; `running` is the process's thread count with the device open.
template <typename ClockKind>
class PullingOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        output = dummyOutput({48000, 512, 0});
        if (!output) GTEST_SKIP() << "SDL's dummy audio driver is not available";
        output->start(source, clock);
        ASSERT_TRUE(eventually([&] { return source.calls() > 2; }));
        running = threadCount();
    }

    // Some time on, the device still pulls and keeps its thread: it has not paused.
    void expectStillPulling() {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const long calls = source.calls();
        EXPECT_TRUE(eventually([&] { return source.calls() > calls + 2; }));
        EXPECT_EQ(threadCount(), running);
    }

    ClockKind clock;
    CountingSource source;
    std::unique_ptr<AudioOutput> output;
    long running = 0;
};

using SdlOutputOnWallClock = PullingOutput<WallClock>;
using SdlOutputOnHandClock = PullingOutput<HandClock>;

TEST_F(SdlOutputOnWallClock, PausedDeviceLetsGoOfItsThreadAndResumeBringsItBack) {
    // Paused and closed at once: the device's thread goes, and nothing calls the source.
    output->pauseAt(clock.now());
    ASSERT_TRUE(eventually([&] { return threadCount() == running - 1; }));
    const long callsWhilePaused = source.calls();

    output->resume();
    EXPECT_EQ(threadCount(), running);
    EXPECT_TRUE(eventually([&] { return source.calls() > callsWhilePaused + 2; }));
    output->stop();
}

TEST_F(SdlOutputOnHandClock, PausesWhenTheClockReachesThePauseNotWhenTheTimerFires) {
    // The timer fires every 10 ms by SDL's clock, but this clock stands still.
    output->pauseAt(kInputClockHz / 100);
    expectStillPulling();

    clock.sleepUntil(kInputClockHz / 100);
    EXPECT_TRUE(eventually([&] { return threadCount() == running - 1; }));
    output->stop();
}

TEST_F(SdlOutputOnHandClock, PausesOnlyOnceTheSourceHasRenderedUpToThePause) {
    // The clock has reached the pause, but a late audio thread has not rendered up to it.
    constexpr Clocks kPause = kInputClockHz / 100;
    source.setRenderedUntil(kPause - 1);
    clock.sleepUntil(kPause);
    output->pauseAt(kPause);
    expectStillPulling();

    source.setRenderedUntil(kPause);
    EXPECT_TRUE(eventually([&] { return threadCount() == running - 1; }));
    output->stop();
}

TEST(SdlOutput, ResumeRacingThePauseTimerLeavesTheDeviceRunning) {
    // The timer falls due within a couple of milliseconds while resume() comes after a sleep of
    // as long: some rounds it has paused and closed the device first, some rounds it finds the
    // pause called off. Either way the device must end up pulling.
    auto output = dummyOutput({48000, 256, 0});
    if (!output) GTEST_SKIP() << "SDL's dummy audio driver is not available";
    WallClock clock;
    CountingSource source;
    output->start(source, clock);
    for (int round = 0; round < 40; ++round) {
        output->pauseAt(clock.now() + (round % 4) * kInputClockHz / 2000);
        std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 300));
        output->resume();
        const long calls = source.calls();
        ASSERT_TRUE(eventually([&] { return source.calls() > calls + 1; })) << "round " << round;
    }
    output->stop();
}

TEST(RealTimeSpeaker, WithoutADeviceIsSilentAndStillTakesTheSoundsTime) {
    std::unique_ptr<RealTimeSpeaker> realTime;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        realTime = RealTimeSpeaker::open();
    }
    ASSERT_TRUE(realTime);
    EXPECT_FALSE(realTime->audible());
    // SDL's own reason names the driver that was asked for.
    EXPECT_THAT(realTime->silenceReason(),
                ::testing::AllOf(::testing::StartsWith("no audio device could be opened ("),
                                 ::testing::HasSubstr("no-such-driver")));
    // The sample's rest begins one rest period after the start, on the wall clock.
    const Word word = {0x12, 0x34};
    const auto events = currentSampleEvents(word);
    const auto rest = std::find_if(events.begin(), events.end(), [](const SpeakerEvent& e) {
        return e.kind == EventKind::restBegins;
    });
    ASSERT_NE(rest, events.end());
    Speaker& speaker = realTime->speaker();
    const Clocks before = speaker.clock().now();
    playCurrentSample(speaker, word);
    EXPECT_GE(speaker.clock().now() - before, rest->time - events.front().time);
}

}  // namespace
}  // namespace tonebank::playback
