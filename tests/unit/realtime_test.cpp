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

#include "playback/clock.h"
#include "playback/event_timeline.h"
#include "playback/game_driver.h"
#include "playback/offline_renderer.h"
#include "playback/playback.h"
#include "playback/realtime_renderer.h"
#include "playback/realtime_speaker.h"
#include "playback/sdl_output.h"
#include "playback/speaker.h"
#include "playback/timing.h"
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
        const Clocks wake = std::max(now_, time) + reaction_;
        runUntil(wake);
        now_ = wake;
    }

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
            EXPECT_EQ(renderer.starvedFrames(), 0u);
            EXPECT_EQ(renderer.droppedPublications(), 0u);
        }
    }
}

TEST(RealTimeRenderer, LateWakeUpsShortenTheToneNotTheWord) {
    // The program reacts 150 microseconds after each rest begins. The rests keep their timer
    // steps, so every word still takes 8192 clocks; only its tone starts that much late.
    const Bytes sound = testSound();
    constexpr Clocks kReaction = 179;
    const AudioFormat format{48000, 512};
    RealTimeRenderer renderer(format);
    SimulatedDevice device(format, kReaction);
    device.attach(&renderer);
    EventTimeline timeline;
    TeeSink tee(renderer, timeline);
    playOn(device, renderer, tee, sound);

    const auto& events = timeline.events();
    Clocks previousRest = -1;
    int words = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != EventKind::restBegins) continue;
        if (previousRest >= 0) {
            EXPECT_EQ(events[i].time - previousRest, kWord) << "rest " << words;
        }
        previousRest = events[i].time;
        if (i + 1 < events.size() && events[i + 1].kind == EventKind::divisorLoaded) {
            EXPECT_EQ(events[i + 1].time - events[i].time, kReaction) << "word " << words + 1;
        }
        ++words;
    }
    EXPECT_EQ(words, 97);

    // And the device plays exactly that event stream.
    const auto expected = renderEvents(events, 48000);
    long shift = 0;
    const double error = bestMatch(device.output(), expected,
                                   firstLoud(device.output()) - firstLoud(expected), shift);
    EXPECT_LT(error, 1e-5);
}

TEST(RealTimeRenderer, DeviceAskingAheadOfTheClockGetsSilenceNotAGuess) {
    // A device pulling ten times faster than real time gets zeros for what the program has not
    // reached yet; the sound itself comes out whole, in pieces between the zeros.
    const Bytes sound = testSound();
    const AudioFormat format{48000, 256};
    RealTimeRenderer renderer(format, {false, 1.0f});
    SimulatedDevice device(format, 0, 10.0);
    device.attach(&renderer);
    playOn(device, renderer, renderer, sound);
    EXPECT_GT(renderer.starvedFrames(), 0u);

    std::vector<float> pieces;
    for (float v : device.output()) {
        if (v != 0.0f) pieces.push_back(v);
    }
    auto expected = renderOffline(sound, 48000, {false, 1.0f});
    std::erase(expected, 0.0f);
    ASSERT_GE(pieces.size(), expected.size());
    long shift = 0;
    EXPECT_LT(bestMatch(pieces, expected, firstLoud(pieces) - firstLoud(expected), shift), 1e-5);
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
    // Catching up, the thread asks ahead of the clock and gets silence between the pieces of a
    // sound, as a fast device does; joined up they are the sound.
    const Bytes first = testSound();
    const Bytes second = soundPlaying({3000, 400, 400, 9000, 120, 65535, 2});
    auto expectedFirst = renderOffline(first, 48000);
    auto expectedSecond = renderOffline(second, 48000);
    std::erase(expectedFirst, 0.0f);
    std::erase(expectedSecond, 0.0f);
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
        RealTimeSpeaker realTime(std::make_unique<SimulatedOutput>(device, format), device);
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
        device.sleepUntil(secondStart);
        playWholeSound(realTime.speaker(), second);
        device.sleepUntil(secondPause + kInputClockHz / 5);
        EXPECT_TRUE(device.paused()) << name;

        std::vector<float> out = device.output();
        std::erase(out, 0.0f);
        long shiftFirst = 0;
        EXPECT_LT(
            bestMatch(out, expectedFirst, firstLoud(out) - firstLoud(expectedFirst), shiftFirst),
            1e-5)
            << name;
        const auto afterFirst = static_cast<std::size_t>(shiftFirst) + expectedFirst.size();
        long shiftSecond = 0;
        EXPECT_LT(bestMatch(out, expectedSecond,
                            firstLoud(out, afterFirst) - firstLoud(expectedSecond), shiftSecond),
                  1e-5)
            << name;
        // The second's first step comes once the first's tail is over.
        EXPECT_GE(static_cast<std::size_t>(shiftSecond) + SpeakerSynth::kDelayFrames, afterFirst)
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
        EXPECT_NEAR(ticks, 1500, 2) << "about one tick a word";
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
        const Clocks cut = device.now();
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

// The wall clock as a program that always wakes on time would see it. A wait returns having
// reached exactly the moment it was for, and the time stands there until the next wait, so every
// event the program stamps falls on its model moment. The other threads (the device's, SDL's
// timer) see the wall clock, but never past the end of the wait in progress: everything up to
// there was published before it began. How late the machine wakes the program then moves
// nothing in what the device is given, which makes a capture on the real device exact.
class PunctualClock : public Clock {
  public:
    Clocks now() const override { return std::min(wall_.now(), reached_.load()); }
    void sleepUntil(Clocks time) override {
        if (time > reached_.load()) reached_.store(time);
        wall_.sleepUntil(time);
    }

  private:
    WallClock wall_;
    std::atomic<Clocks> reached_{0};
};

// Waits until `source` has rendered everything due by the clock's present, so that stopping the
// device cuts nothing however late its thread runs.
::testing::AssertionResult renderedUpToNow(const AudioSource& source, const Clock& clock) {
    const Clocks now = clock.now();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (source.renderedUntil() < now) {
        if (std::chrono::steady_clock::now() > limit) {
            return ::testing::AssertionFailure()
                   << "rendered until " << source.renderedUntil() << ", " << now << " due";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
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
        ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
        output = openSdlOutput({48000, 8192});
    }
    if (!output) GTEST_SKIP() << "SDL's disk audio driver is not available";
    const AudioFormat format = output->format();

    PunctualClock clock;
    RealTimeRenderer renderer(format);
    output->start(renderer, clock);
    Speaker speaker(clock, &renderer);
    playWholeSound(speaker, soundPlaying(divisors));
    // The sound has rung out by then.
    clock.sleepUntil(clock.now() + renderer.latencyClocks() +
                     RealTimeRenderer::kSettleMs * kInputClockHz / 1000);
    EXPECT_TRUE(renderedUpToNow(renderer, clock));
    output->stop();
    output.reset();

    // Each word's tone, in its place: the sound as the offline rendering has it.
    std::size_t end = 0;
    EXPECT_TRUE(holdsRendering(capturedSound(file), 0, soundPlaying(divisors), format.rateHz, end));
}

TEST(SdlOutput, DiskCaptureKeepsTheEarlierSoundWhenTheDeviceSleepsBetween) {
    testing::TempDir dir;
    const auto file = dir.path() / "capture.raw";
    std::unique_ptr<AudioOutput> output;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv path("SDL_DISKAUDIOFILE", file.string());
        // Paced, if fast: a paused device writes its silence at this pace too.
        ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
        // Other drivers would be closed as soon as they pause.
        output = openSdlOutput({48000, 1024, 0});
    }
    if (!output) GTEST_SKIP() << "SDL's disk audio driver is not available";
    const int rateHz = output->format().rateHz;
    const Bytes first = soundPlaying(std::vector<std::uint16_t>(6, 1193));  // 1 kHz
    const Bytes second = soundPlaying(std::vector<std::uint16_t>(6, 398));  // 3 kHz
    {
        PunctualClock clock;
        RealTimeSpeaker realTime(std::move(output), clock);
        Speaker& speaker = realTime.speaker();
        playWholeSound(speaker, first);
        clock.sleepUntil(clock.now() + realTime.pauseDelayClocks() + kInputClockHz / 5);
        playWholeSound(speaker, second);
        clock.sleepUntil(clock.now() + realTime.pauseDelayClocks());
        EXPECT_TRUE(renderedUpToNow(*realTime.renderer(), clock));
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
