// The speaker model: rest lengths, the queue and its timer steps, busy, stopping, the events, and
// the tone generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/fatal_error.h"
#include "playback/model/clock.h"
#include "playback/model/event_timeline.h"
#include "playback/model/speaker.h"
#include "playback/model/speaker_model.h"
#include "playback/model/tone_generator.h"
#include "playback/playback.h"

namespace tonebank::playback {
namespace {

constexpr Clocks kStep = kStepClocks;
constexpr Clocks kStart = kStartDelaySteps * kStepClocks;  // the first step after starting

using Kind = RestRequest::Kind;

TEST(RestRequest, ConvertsTicksToTimerStepsRoundingTiesToEven) {
    struct Case {
        float ticks;
        RestRequest expected;
    };
    const Case cases[] = {
        {kRestTicks, {Kind::queue, 4}},    // 22 x 0.142857 = 3.14 -> 3 -> 4 steps
        {1.0f, {Kind::queue, 33}},         // 22 -> 33
        {0.25f, {Kind::queue, 9}},         // 5.5 ties to 6 -> 9
        {0.75f, {Kind::queue, 24}},        // 16.5 ties to 16 -> 24
        {1.25f, {Kind::queue, 42}},        // 27.5 ties to 28 -> 42
        {1.75f, {Kind::queue, 57}},        // 38.5 ties to 38 -> 57
        {0.05f, {Kind::queue, 1}},         // 1.1 -> 1 -> 1
        {0.02f, {Kind::nothing, 0}},       // 0.44 -> 0: nothing queued
        {1985.9f, {Kind::queue, 65535}},   // 43690 -> 65535 exactly
        {1986.0f, {Kind::queue, 65535}},   // 43692 -> 65538, held at 65535
        {65535.5f, {Kind::queue, 65535}},  // m held at 65535, then the steps too
        {0.0f, {Kind::stop, 0}},          {-0.0f, {Kind::stop, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restRequest(c.ticks), c.expected) << "ticks " << c.ticks;
    }
}

TEST(RestRequest, NegativeOrHugeLengthIsIllegalFunctionCall) {
    const float cases[] = {-1e-6f,
                           -1.0f,
                           65536.0f,
                           70000.0f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (float ticks : cases) {
        try {
            restRequest(ticks);
            ADD_FAILURE() << "no error for ticks " << ticks;
        } catch (const FatalError& error) {
            EXPECT_EQ(error.message(), "Illegal function call") << "ticks " << ticks;
        }
    }
    Speaker speaker;
    EXPECT_THROW(speaker.queueRest(-2.0f), FatalError);
    EXPECT_EQ(speaker.queuedCount(), 0);
}

// The state of a model at a moment: what queuedCount, remainingSteps, busy and active say.
struct Snapshot {
    Clocks time;
    int waiting;
    int remaining;
    bool busy;
    bool active;
};

void expectTimeline(SpeakerModel model, const std::vector<Snapshot>& snapshots) {
    for (const Snapshot& s : snapshots) {
        model.advanceTo(s.time);
        EXPECT_EQ(model.queuedCount(), s.waiting) << "at " << s.time;
        EXPECT_EQ(model.remainingSteps(), s.remaining) << "at " << s.time;
        EXPECT_EQ(model.busy(), s.busy) << "at " << s.time;
        EXPECT_EQ(model.active(), s.active) << "at " << s.time;
    }
}

TEST(SpeakerModel, TimerStepsCountDownEachItemAndBusyFollows) {
    SpeakerModel model;
    model.enqueue(4);
    model.enqueue(4);
    model.enqueue(2);
    expectTimeline(model, {
                              {0, 3, 0, true, true},
                              {kStart - 1, 3, 0, true, true},
                              {kStart, 2, 4, true, true},  // the first item begins
                              {kStart + 2 * kStep, 2, 2, true, true},
                              {kStart + 3 * kStep, 2, 1, true, true},  // two still waiting
                              {kStart + 4 * kStep, 1, 4, true, true},  // the second begins
                              {kStart + 6 * kStep, 1, 2, true, true},
                              {kStart + 7 * kStep, 1, 1, false, true},
                              {kStart + 8 * kStep, 0, 2, true, true},  // the last, 2 steps
                              {kStart + 9 * kStep, 0, 1, false, true},
                              {kStart + 10 * kStep - 1, 0, 1, false, true},
                              {kStart + 10 * kStep, 0, 0, false, false},  // idle again
                              {kStart + 50 * kStep, 0, 0, false, false},
                          });
}

TEST(SpeakerModel, RecordsOnRestsAndOffAtTheirTimerSteps) {
    SpeakerModel model;
    model.enqueue(4);
    model.setDivisor(1000);
    model.advanceTo(100);
    model.enqueue(2);
    model.setDivisor(0);
    model.advanceTo(1'000'000);
    const std::vector<SpeakerEvent> expected = {
        {0, EventKind::speakerOn, 0},
        {0, EventKind::divisorLoaded, 1000},
        {100, EventKind::divisorLoaded, 65536},
        {kStart, EventKind::restBegins, kRestDivisor},
        {kStart + 4 * kStep, EventKind::restBegins, kRestDivisor},
        {kStart + 6 * kStep, EventKind::speakerOff, 0},
    };
    EXPECT_EQ(model.events(), expected);
}

TEST(SpeakerModel, ProjectionIsWhatAdvancingWouldRecord) {
    SpeakerModel model;
    model.enqueue(4);
    model.enqueue(7);
    model.advanceTo(kStart + kStep);
    model.clearEvents();
    const auto projected = model.projection();
    EXPECT_EQ(model.now(), kStart + kStep);  // the model itself stays where it was
    model.advanceTo(10'000'000);
    EXPECT_EQ(projected, model.events());
    ASSERT_EQ(projected.size(), 2u);
    EXPECT_EQ(projected.back().time, kStart + 11 * kStep);
}

TEST(SpeakerModel, StopEmptiesTheQueueAndSwitchesOffAtOnce) {
    SpeakerModel model;
    for (int i = 0; i < 5; ++i) model.enqueue(4);
    model.advanceTo(kStart + kStep);
    model.clearEvents();
    model.stop();
    EXPECT_EQ(model.queuedCount(), 0);
    EXPECT_FALSE(model.active());
    EXPECT_FALSE(model.busy());
    const std::vector<SpeakerEvent> off = {{kStart + kStep, EventKind::speakerOff, 0}};
    EXPECT_EQ(model.events(), off);
    model.advanceTo(kStart + 100 * kStep);
    EXPECT_EQ(model.events(), off);  // nothing more happens
    model.stop();                    // stopping an idle speaker records nothing
    EXPECT_EQ(model.events(), off);
}

TEST(Speaker, ZeroTicksStopsThePlayingSpeaker) {
    VirtualClock clock;
    EventTimeline timeline;
    Speaker speaker(clock, &timeline);
    speaker.beginBackground();
    speaker.queueRest(kRestTicks);
    speaker.queueRest(kRestTicks);
    clock.sleepUntil(kStart + kStep);
    speaker.queueRest(0.0f);
    EXPECT_EQ(speaker.queuedCount(), 0);
    EXPECT_FALSE(speaker.model().active());
    // The published future ends with the stop: the rest that would have begun never does.
    const std::vector<SpeakerEvent> expected = {
        {0, EventKind::speakerOn, 0},
        {kStart, EventKind::restBegins, kRestDivisor},
        {kStart + kStep, EventKind::speakerOff, 0},
    };
    EXPECT_EQ(timeline.events(), expected);
}

TEST(Speaker, CallFindingThirtyEightWaitingWaitsForRoom) {
    VirtualClock clock;
    Speaker speaker(clock, nullptr);
    speaker.beginBackground();
    std::vector<Clocks> returned;
    for (int i = 0; i < 41; ++i) {
        speaker.queueRest(kRestTicks);
        returned.push_back(clock.now());
    }
    for (int i = 0; i < kMaxWaiting; ++i) EXPECT_EQ(returned[i], 0) << "call " << i + 1;
    // The 39th call waits until the first rest begins, each later one for the next.
    EXPECT_EQ(returned[38], kStart);
    EXPECT_EQ(returned[39], kStart + 4 * kStep);
    EXPECT_EQ(returned[40], kStart + 8 * kStep);
    EXPECT_EQ(speaker.queuedCount(), kMaxWaiting);
}

TEST(Speaker, ForegroundRestWaitsUntilTheSpeakerIsNotBusy) {
    VirtualClock clock;
    Speaker speaker(clock, nullptr);
    std::vector<Clocks> returned;
    for (int i = 0; i < 4; ++i) {
        speaker.queueRest(kRestTicks);
        returned.push_back(clock.now());
    }
    const std::vector<Clocks> expected = {
        0,                   // idle: starts the speaker
        0,                   // one waiting, nothing begun: not busy
        kStart + 3 * kStep,  // two waiting until the first begins, then 4 steps left until 1
        kStart + 7 * kStep,  // the second has begun with 4 steps; one waits
    };
    EXPECT_EQ(returned, expected);
}

TEST(Speaker, EndBackgroundWaitsUntilTheSpeakerIsNotBusy) {
    VirtualClock clock;
    Speaker speaker(clock, nullptr);
    speaker.beginBackground();
    speaker.queueRest(kRestTicks);
    speaker.queueRest(kRestTicks);
    speaker.queueRest(kRestTicks);
    EXPECT_EQ(clock.now(), 0);  // background mode never waits for earlier items
    speaker.endBackground();
    // Not busy once a single item waits and the current one has one step left: the second rest
    // is on its last step, the third still to come.
    EXPECT_EQ(clock.now(), kStart + 7 * kStep);
    EXPECT_EQ(speaker.queuedCount(), 1);
    EXPECT_EQ(speaker.model().remainingSteps(), 1);
    speaker.endBackground();  // already not busy: returns at once
    EXPECT_EQ(clock.now(), kStart + 7 * kStep);
    clock.sleepUntil(kStart + 12 * kStep);
    EXPECT_EQ(speaker.queuedCount(), 0);
    EXPECT_FALSE(speaker.model().active());
}

TEST(Speaker, PublishesWhatItsTimerWillDoBeforeItHappens) {
    VirtualClock clock;
    EventTimeline timeline;
    Speaker speaker(clock, &timeline);
    speaker.beginBackground();
    speaker.queueRest(kRestTicks);
    speaker.setDivisor(500);
    // Without another call the timeline already ends with the rest and the switch-off.
    std::vector<SpeakerEvent> expected = {
        {0, EventKind::speakerOn, 0},
        {0, EventKind::divisorLoaded, 500},
        {kStart, EventKind::restBegins, kRestDivisor},
        {kStart + 4 * kStep, EventKind::speakerOff, 0},
    };
    EXPECT_EQ(timeline.events(), expected);

    // A rest queued meanwhile replaces the switch-off with that rest's beginning.
    clock.sleepUntil(kStart + kStep);
    speaker.queueRest(kRestTicks);
    expected.pop_back();
    expected.push_back({kStart + 4 * kStep, EventKind::restBegins, kRestDivisor});
    expected.push_back({kStart + 8 * kStep, EventKind::speakerOff, 0});
    EXPECT_EQ(timeline.events(), expected);
}

TEST(Speaker, WakesItsSinkBeforeAStartFromIdleAndStampsTheStartAfter) {
    // A sink whose device takes 3 ms to wake up.
    constexpr Clocks kWake = 3579;
    class WakingSink : public EventTimeline {
      public:
        explicit WakingSink(Clock& clock) : clock_(clock) {}
        void aboutToStart() override {
            ++wakes;
            clock_.sleepUntil(clock_.now() + kWake);
        }
        int wakes = 0;

      private:
        Clock& clock_;
    };
    VirtualClock clock;
    WakingSink sink(clock);
    Speaker speaker(clock, &sink);
    speaker.beginBackground();
    speaker.queueRest(kRestTicks);
    speaker.setDivisor(500);
    EXPECT_EQ(sink.wakes, 1);
    EXPECT_EQ(sink.events().front(), (SpeakerEvent{kWake, EventKind::speakerOn, 0}));

    // While the speaker runs, a rest joins the queue without waking anything.
    speaker.queueRest(kRestTicks);
    EXPECT_EQ(sink.wakes, 1);
    // Stopping and starting again wakes the sink again, before the new start.
    speaker.queueRest(0.0f);
    const Clocks restart = clock.now();
    speaker.queueRest(kRestTicks);
    EXPECT_EQ(sink.wakes, 2);
    EXPECT_EQ(sink.events().back().time, restart + kWake + kStart + 4 * kStep);
}

TEST(Speaker, SleepsToTheNextBeginningInsteadOfPolling) {
    // A clock that counts the waits the speaker asks for.
    class CountingClock : public VirtualClock {
      public:
        void sleepUntil(Clocks time) override {
            ++sleeps;
            VirtualClock::sleepUntil(time);
        }
        int sleeps = 0;
    };
    CountingClock clock;
    Speaker speaker(clock, nullptr);
    speaker.beginBackground();
    speaker.queueRest(kRestTicks);
    speaker.queueRest(kRestTicks);
    int polls = 0;
    while (speaker.queuedCount() != 0) {
        ++polls;
        speaker.sleepUntilNextBegin();
    }
    EXPECT_EQ(clock.now(), kStart + 4 * kStep);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(clock.sleeps, 2);
    speaker.sleepUntilNextBegin();  // nothing waiting: no wait
    EXPECT_EQ(clock.sleeps, 2);
}

// A clock whose waits end late, by a different amount each time, as a busy machine wakes a
// thread; it stands still between waits.
class LateClock : public Clock {
  public:
    explicit LateClock(Clocks maxLate) : maxLate_(maxLate) {}
    Clocks now() const override { return now_; }
    void sleepUntil(Clocks time) override {
        late_ = (late_ * 7 + 3) % (maxLate_ + 1);
        now_ = std::max(now_, time) + late_;
    }

  private:
    Clocks maxLate_;
    Clocks late_ = 0;
    Clocks now_ = 0;
};

TEST(Speaker, APlayingSoundsEventsCarryTheirModelTimeHoweverLateItsWaitsEnd) {
    // Late by up to a step, up to a word, and up to two words: the events are the offline
    // speaker's, each one at its moment, with no silence added before a word's tone. Only a
    // sound that starts later than the last one ended takes the present moment.
    const soundbank::Bytes sound = {10, 20, 30, 40, 50, 60, 0, 0, 255, 255};
    EventTimeline offline;
    {
        VirtualClock clock;
        Speaker speaker(clock, &offline);
        playWholeSound(speaker, sound);
    }
    for (Clocks late : {kStep - 1, 4 * kStep, 8 * kStep + 5}) {
        LateClock clock(late);
        EventTimeline timeline;
        Speaker speaker(clock, &timeline);
        playWholeSound(speaker, sound);
        EXPECT_EQ(timeline.events(), offline.events()) << late << " clocks late";
        EXPECT_FALSE(speaker.model().background());
    }
}

TEST(ToneGenerator, SquareWaveRestartsHighThenHalvesOfTheDivisor) {
    struct Case {
        std::uint32_t divisor;
        Clocks offset;
        bool high;
    };
    const Case cases[] = {
        {5, 0, true},         {5, 2, true},          {5, 3, false},     {5, 4, false},
        {5, 5, true},                                                                      // 3 + 2
        {4, 1, true},         {4, 2, false},         {4, 3, false},     {4, 4, true},      // 2 + 2
        {0, 32767, true},     {0, 32768, false},     {0, 65535, false}, {0, 65536, true},  // 65536
        {65535, 32767, true}, {65535, 32768, false}, {1, 0, true},      {1, 1, true},
        {1, 12345, true},  // no low half at all
        {18, 8, true},        {18, 9, false},
    };
    for (const Case& c : cases) {
        ToneGenerator tone;
        tone.switchSpeaker(0, true);
        tone.load(1000, c.divisor);
        EXPECT_EQ(tone.outputAt(1000 + c.offset), c.high)
            << "divisor " << c.divisor << " offset " << c.offset;
    }
}

TEST(ToneGenerator, EdgesComeAtEveryHalfAndSpeakerOffHoldsLow) {
    ToneGenerator tone;
    tone.load(0, 7);
    EXPECT_FALSE(tone.outputAt(0));  // speaker off: held low
    EXPECT_EQ(tone.nextEdgeAfter(0), ToneGenerator::kNever);
    tone.switchSpeaker(100, true);  // switching on restarts the wave
    std::vector<Clocks> edges;
    Clocks t = 100;
    for (int i = 0; i < 5; ++i) edges.push_back(t = tone.nextEdgeAfter(t));
    EXPECT_EQ(edges, (std::vector<Clocks>{104, 107, 111, 114, 118}));
    EXPECT_EQ(tone.nextEdgeAfter(105), 107);
    tone.load(106, 7);  // a load restarts it
    EXPECT_TRUE(tone.outputAt(106));
    EXPECT_EQ(tone.nextEdgeAfter(106), 110);
    tone.switchSpeaker(108, false);
    EXPECT_FALSE(tone.outputAt(109));
    tone.load(120, 1);
    tone.switchSpeaker(120, true);
    EXPECT_EQ(tone.nextEdgeAfter(120), ToneGenerator::kNever);
}

}  // namespace
}  // namespace tonebank::playback
