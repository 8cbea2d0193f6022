// The synthesiser: band-limited steps, tones and their periods, levels above the Nyquist
// frequency, the speaker's filters, and no clicks when the speaker starts or stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "playback/synthesis/blep_synth.h"
#include "playback/synthesis/filters.h"
#include "playback/synthesis/speaker_synth.h"
#include "support/signal_analysis.h"

namespace tonebank::playback {
namespace {

constexpr SynthOptions kBare = {false, 1.0f};

TEST(BlepSynth, StepFollowsTheStepResponseFromItsPositionAndSettlesExactly) {
    const double fractions[] = {0.0, 0.015625, 0.25, 0.3, 0.5, 0.77, 0.999};
    for (double fraction : fractions) {
        BlepSynth blep;
        const double at = 100.0 + fraction;
        blep.addStep(at, 2.0f);
        std::vector<float> out(300);
        blep.render(out.data(), static_cast<int>(out.size()));
        // Output frame n shows the timeline at n - kDelayFrames.
        for (int n = 0; n < 300; ++n) {
            const double x = n - BlepSynth::kDelayFrames - at;
            ASSERT_NEAR(out[n], 2.0 * BlepSynth::stepResponse(x), 1e-4)
                << "fraction " << fraction << " frame " << n;
        }
        // Nothing before the step's table starts, exactly the new level after it ends.
        for (int n = 0; n <= 100; ++n) EXPECT_EQ(out[n], 0.0f) << "frame " << n;
        for (int n = 101 + BlepSynth::kTaps; n < 300; ++n) EXPECT_EQ(out[n], 2.0f) << "frame " << n;
    }
}

TEST(BlepSynth, StepResponseRunsFromZeroToOneThroughOneHalf) {
    EXPECT_EQ(BlepSynth::stepResponse(-BlepSynth::kHalfWidth), 0.0);
    EXPECT_NEAR(BlepSynth::stepResponse(0.0), 0.5, 1e-9);
    EXPECT_EQ(BlepSynth::stepResponse(BlepSynth::kHalfWidth), 1.0);
    for (double x = 0.1; x < BlepSynth::kHalfWidth; x += 0.1) {
        // Odd symmetry about the midpoint keeps the edge where the step is.
        EXPECT_NEAR(BlepSynth::stepResponse(x) + BlepSynth::stepResponse(-x), 1.0, 1e-6);
    }
}

// A steady tone: the speaker switched on with `divisor` at time 0 and left playing.
std::vector<float> steadyTone(std::uint32_t divisor, int rateHz, int frames,
                              SynthOptions options = kBare) {
    SpeakerSynth synth(rateHz, options);
    synth.apply({0, EventKind::speakerOn, 0});
    synth.apply({0, EventKind::divisorLoaded, divisor});
    std::vector<float> out(static_cast<std::size_t>(frames));
    synth.render(out.data(), frames);
    return out;
}

TEST(SpeakerSynth, EveryPeriodOfASteadyToneMatchesItsDivisor) {
    const std::uint32_t divisors[] = {120, 121, 457, 1000, 2711, 4000, 65535};
    const int rates[] = {48000, 44100};
    for (int rate : rates) {
        for (std::uint32_t divisor : divisors) {
            const auto out = steadyTone(divisor, rate, rate);
            const double period = static_cast<double>(divisor) * rate / kInputClockHz;
            // From just after the restart on, past the ringing ahead of the first step.
            const auto up =
                testing::risingCrossings(out, 0.0f, SpeakerSynth::kDelayFrames + 1, out.size());
            ASSERT_GE(up.size(), 2u) << "divisor " << divisor;
            double worst = 0.0;
            for (std::size_t i = 1; i < up.size(); ++i) {
                worst = std::max(worst, std::fabs(up[i] - up[i - 1] - period));
            }
            EXPECT_LT(worst, 0.1) << "divisor " << divisor << " at " << rate << " Hz";
            // The first rise comes one whole period after the restart.
            EXPECT_NEAR(up[0], SpeakerSynth::kDelayFrames + period, 0.1) << "divisor " << divisor;
        }
    }
}

TEST(SpeakerSynth, ToneAboveTheNyquistFrequencyPlaysAsItsMeanLevel) {
    struct Case {
        std::uint32_t divisor;
        float level;
    };
    const Case cases[] = {
        {18, 0.0f},                            // a rest: 9 high, 9 low
        {1, 1.0f},                             // never low
        {2, 0.0f},          {3, 1.0f / 3.0f},  // 2 high, 1 low
        {49, 1.0f / 49.0f},                    // 25 high, 24 low: just above 24 kHz
    };
    for (const Case& c : cases) {
        const auto out = steadyTone(c.divisor, 48000, 200);
        for (std::size_t n = 1 + BlepSynth::kTaps; n < out.size(); ++n) {
            ASSERT_NEAR(out[n], c.level, 1e-6) << "divisor " << c.divisor << " frame " << n;
        }
    }
    // 80 is a 14.9 kHz tone: it sounds at full height.
    const auto audible = steadyTone(80, 48000, 2000);
    const auto [low, high] = std::minmax_element(audible.begin() + 100, audible.end());
    EXPECT_GT(*high - *low, 0.5f);
}

TEST(SpeakerSynth, BandLimitedToneKeepsAliasesFarBelowItsHarmonics) {
    // Divisor 120 is a 9.9 kHz tone: its third harmonic lies above the Nyquist frequency and a
    // plain square folds it straight back into the audible band.
    const auto out = steadyTone(120, 48000, 1 << 16);
    const double fundamental = static_cast<double>(kInputClockHz) / 120.0;
    EXPECT_LT(testing::aliasToHarmonicDb(out, 48000, fundamental), -50.0);
}

TEST(SpeakerSynth, OutputDoesNotDependOnHowFramesAreRequested) {
    const std::vector<SpeakerEvent> events = {
        {0, EventKind::speakerOn, 0},       {0, EventKind::divisorLoaded, 700},
        {8192, EventKind::restBegins, 18},  {8192, EventKind::divisorLoaded, 3000},
        {16384, EventKind::restBegins, 18}, {20000, EventKind::speakerOff, 0},
    };
    auto renderInBlocks = [&](int block) {
        SpeakerSynth synth(48000);
        std::vector<float> out;
        std::vector<float> buffer(static_cast<std::size_t>(block));
        std::size_t next = 0;
        while (out.size() < 5000) {
            // Apply every event whose frame lies before the end of this block.
            const double end = static_cast<double>(synth.position() + block);
            while (next < events.size() && synth.frameOf(events[next].time) < end) {
                synth.apply(events[next++]);
            }
            synth.render(buffer.data(), block);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
        out.resize(5000);
        return out;
    };
    const auto reference = renderInBlocks(1);
    for (int block : {7, 64, 1000, 4096}) {
        const auto out = renderInBlocks(block);
        for (std::size_t n = 0; n < reference.size(); ++n) {
            ASSERT_NEAR(out[n], reference[n], 1e-6) << "block " << block << " frame " << n;
        }
    }
}

TEST(SpeakerSynth, StartingAndStoppingShiftNoDcAndSilenceIsExact) {
    // A 1 kHz tone for 30 ms with the speaker's filters: averaged over five periods the output
    // stays near zero throughout, start and stop included, as it would not if switching on
    // moved the level from the speaker's rest position to one side of the wave.
    constexpr int kRate = 48000;
    constexpr std::uint32_t kDivisor = 1193;  // 1000.15 Hz: a period of 47.99 frames
    SpeakerSynth synth(kRate);
    synth.apply({0, EventKind::speakerOn, 0});
    synth.apply({0, EventKind::divisorLoaded, kDivisor});
    synth.apply({30 * kDivisor, EventKind::speakerOff, 0});  // after 30 whole periods
    std::vector<float> out(kRate);
    synth.render(out.data(), kRate);

    const int window = 5 * 48;
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    const float peak = std::max(-*low, *high);
    for (int start = 0; start + window < 3000; start += 8) {
        double sum = 0.0;
        for (int n = start; n < start + window; ++n) sum += out[n];
        EXPECT_LT(std::fabs(sum / window), 0.15 * peak) << "window at " << start;
    }
    // The tail dies away and ends in exact zeros.
    EXPECT_EQ(out.back(), 0.0f);
    for (int n = 1500 + 480; n < kRate; n += 1000) EXPECT_LT(std::fabs(out[n]), 0.02f * peak);
}

// The gain of the speaker's filters at `hz`, in dB, from a steady sine.
double filterGainDb(double hz, int rateHz) {
    SpeakerFilter filter(rateHz);
    double in = 0.0;
    double out = 0.0;
    for (int n = 0; n < rateHz; ++n) {
        const auto x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * n / rateHz));
        const float y = filter.process(x);
        if (n >= rateHz / 2) {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10(out / in);
}

TEST(SpeakerFilter, BlocksDcPassesTheVoiceAndRollsOffTheTop) {
    struct Case {
        double hz;
        double minDb;
        double maxDb;
    };
    const Case cases[] = {
        {2.0, -100.0, -15.0},  // next to DC
        {200.0, -0.5, 0.5},   {1000.0, -0.5, 0.5}, {3000.0, -1.5, 0.5}, {18000.0, -100.0, -12.0},
    };
    for (const Case& c : cases) {
        const double gain = filterGainDb(c.hz, 48000);
        EXPECT_GE(gain, c.minDb) << c.hz << " Hz";
        EXPECT_LE(gain, c.maxDb) << c.hz << " Hz";
    }
    SpeakerFilter filter(48000);
    float y = 0.0f;
    for (int n = 0; n < 48000; ++n) y = filter.process(1.0f);
    EXPECT_EQ(y, 0.0f);  // a held level decays to exact silence
}

// The rates the batch tool accepts, the ones devices commonly grant, and a few odd ones.
constexpr int kAnyRates[] = {1000,  4000,  8000,  11025, 13999, 16000,  22050,
                             32000, 44100, 48000, 88200, 96000, 176400, 192000};

TEST(SpeakerFilter, StableWithItsCornerBelowTheNyquistFrequencyAtEveryRate) {
    for (int rate : kAnyRates) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        EXPECT_LT(SpeakerFilter::lowPassHz(rate), 0.5 * rate);
        EXPECT_LE(SpeakerFilter::lowPassHz(rate), SpeakerFilter::kLowPassHz);
        SpeakerFilter filter(rate);
        EXPECT_GT(filter.dcBlocker().pole(), 0.0f);
        EXPECT_LT(filter.dcBlocker().pole(), 1.0f);
        // The low-pass poles: the roots of z^2 + a1 z + a2, inside the unit circle.
        const std::complex<double> a1 = filter.lowPass().a1();
        const std::complex<double> a2 = filter.lowPass().a2();
        const std::complex<double> root = std::sqrt(a1 * a1 - 4.0 * a2);
        EXPECT_LT(std::abs((-a1 + root) / 2.0), 1.0);
        EXPECT_LT(std::abs((-a1 - root) / 2.0), 1.0);
    }
}

TEST(SpeakerFilter, ImpulseResponseStaysSmallAndDiesAwayAtEveryRate) {
    for (int rate : kAnyRates) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        SpeakerFilter filter(rate);
        double peak = 0.0;
        double sum = 0.0;
        for (int n = 0; n < rate; ++n) {
            const double y = filter.process(n == 0 ? 1.0f : 0.0f);
            peak = std::max(peak, std::fabs(y));
            sum += y;
        }
        // A low-pass with no more gain than 1 in its impulse; the high-pass takes out its DC.
        EXPECT_LE(peak, 1.0);
        EXPECT_NEAR(sum, 0.0, 1e-3);
        EXPECT_EQ(filter.process(0.0f), 0.0f) << "exact silence within a second";
    }
}

TEST(SpeakerFilter, PassesTheVoiceAlikeAtEveryRate) {
    // A 500 Hz tone loses no more than a fraction of a dB, wherever the corner lies.
    for (int rate : kAnyRates) {
        if (rate < 4000) continue;  // 500 Hz is near the corner there
        EXPECT_NEAR(filterGainDb(500.0, rate), 0.0, 0.5) << rate << " Hz";
    }
}

}  // namespace
}  // namespace tonebank::playback
