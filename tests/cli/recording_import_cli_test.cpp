// tonebank-cli import on recordings of real sounds: exports come back word for word, and the same
// exports cut, padded, under noise, low-passed or captured with a clock a little off come back
// on the right words; a tone whose octave is louder comes back at its fundamental, and 192 kHz
// recordings import.
#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/bank_fixture.h"
#include "support/sound_bytes.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr double kTimerHz = 1193180.0;
constexpr double kWordClocks = 8192.0;
constexpr int kLeadInFrames = 16;

struct Audio {
    std::vector<float> samples;
    int rateHz = 0;
};

Audio readWav(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Audio audio;
    if (!file) return audio;
    audio.rateHz = info.samplerate;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

void writeWav(const fs::path& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.samples.size()));
    sf_close(file);
}

// A biquad low-pass at `hz` with quality `q`.
std::vector<float> lowPass(const std::vector<float>& x, double hz, double q, int rateHz) {
    const double w = 2.0 * std::numbers::pi * hz / rateHz, alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w), a0 = 1.0 + alpha;
    const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, a1 = -2.0 * c / a0,
                 a2 = (1.0 - alpha) / a0;
    std::vector<float> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double out = b0 * x[n] + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = out;
        y[n] = static_cast<float>(out);
    }
    return y;
}

// What happens to the recording on its way, and how its frames map back onto the export's.
struct Condition {
    const char* name;
    int cut = 0;             // samples cut from the start
    int pad = 0;             // samples of silence put before it
    bool noise = false;      // white noise 20 dB below the sound's level
    bool lowPass = false;    // a 4th-order Butterworth low-pass at 4 kHz
    double clock = 0.0;      // the capture's clock runs this much fast
    double highestHz = 1e9;  // tones above this are not scored
    // The share of scored tone words within 1 %: the noise and the low-pass blur the edges of
    // the lowest tones, whose words hold one or two of them, and a word or two may be lost.
    double within = 0.99;
    bool exact = false;  // every word as exact as a word allows, all of the layout kept
};

Audio degraded(Audio audio, const Condition& c) {
    std::vector<float>& x = audio.samples;
    if (c.cut > 0) x.erase(x.begin(), x.begin() + c.cut);
    if (c.pad > 0) x.insert(x.begin(), static_cast<std::size_t>(c.pad), 0.0f);
    if (c.noise) {
        double sum = 0.0;
        std::size_t loud = 0;
        float peak = 0.0f;
        for (float v : x) peak = std::max(peak, std::abs(v));
        for (float v : x) {
            if (std::abs(v) > 0.01f * peak) {
                sum += static_cast<double>(v) * v;
                ++loud;
            }
        }
        std::mt19937 random(17);
        std::normal_distribution<double> gauss(
            0.0, std::sqrt(sum / static_cast<double>(std::max<std::size_t>(loud, 1))) / 10.0);
        for (float& v : x) v = static_cast<float>(v + gauss(random));
    }
    if (c.lowPass) {
        x = lowPass(lowPass(x, 4000.0, 0.5412, audio.rateHz), 4000.0, 1.3066, audio.rateHz);
    }
    if (c.clock != 0.0) {
        // Each frame of the capture shows the export (1 + clock) frames on.
        std::vector<float> y;
        for (double t = 0.0; t + 1.0 < static_cast<double>(x.size()); t += 1.0 + c.clock) {
            const auto i = static_cast<std::size_t>(t);
            const double f = t - static_cast<double>(i);
            y.push_back(static_cast<float>((1.0 - f) * x[i] + f * x[i + 1]));
        }
        x = y;
    }
    return audio;
}

// Which word of the export the import's word 0 is, from where its summary says it found the
// first word in the take `c` made of the export; nothing when the summary doesn't say.
std::optional<long> exportWordOfFirst(const std::string& summary, int rateHz, const Condition& c) {
    std::smatch found;
    if (!std::regex_search(summary, found, std::regex("first word at (-?[0-9.]+) ms"))) {
        return std::nullopt;
    }
    const double frame = std::stod(found[1]) * rateHz / 1000.0 * (1.0 + c.clock) + c.cut - c.pad;
    const double wordFrames = kWordClocks * rateHz / kTimerHz;
    return std::lround((frame - kLeadInFrames) / wordFrames);
}

bool asExactAsAWordAllows(std::uint16_t got, std::uint16_t truth) {
    if (truth <= 8192) return got == truth;
    if (truth <= 16382) return std::abs(got - truth) <= 1;
    return got >= 16383;
}

bool withinOnePercent(std::uint16_t got, std::uint16_t truth) {
    if (truth >= 16383) return got >= 16383;
    return got != 0 && std::abs(kTimerHz / got - kTimerHz / truth) <= 0.01 * kTimerHz / truth;
}

class RecordingImportCli : public ::testing::Test {
  protected:
    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }
    fs::path at(const std::string& name) const { return work_.path() / name; }

    // Sound `number` of `bank` as `export` writes it at `rateHz`; bank.ck1 holds `bank` after.
    Audio exportOf(const Bytes& bank, int number, int rateHz) {
        writeFile(at("bank.ck1"), bank);
        const CliResult r = run({"export", "bank.ck1", std::to_string(number), "-o", "export.wav",
                                 "--rate", std::to_string(rateHz)});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? readWav(at("export.wav")) : Audio{{}, rateHz};
    }

    TempDir work_;
    TempDir tmp_;
};

// A sound of low tones (many of them held high past their word), one that ends in silent words
// and one whose tone changes on almost every word, from each bank this machine has; and one that
// holds each tone for several words, whose restarts alone mark the grid.
struct RealSound {
    fs::path bank;
    int number;
};
std::vector<RealSound> realSounds() {
    const fs::path demo = fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1";
    std::vector<RealSound> sounds = {{demo, 4}, {demo, 13}, {demo, 12}, {demo, 3}};
    if (auto game = gameBankPath()) {
        for (int k : {24, 3, 28}) sounds.push_back({*game, k});
    }
    return sounds;
}

TEST_F(RecordingImportCli, RealSoundsComeBackOnTheirWordsUnderEachCondition) {
    const std::vector<Condition> conditions = {
        {.name = "export as written", .exact = true},
        {.name = "start cut inside a word", .cut = 137},
        {.name = "start cut past a word", .cut = 411},
        {.name = "silence before", .pad = 211},
        {.name = "white noise 20 dB below", .noise = true, .highestHz = 8000.0, .within = 0.97},
        {.name = "low-pass at 4 kHz", .lowPass = true, .highestHz = 3000.0, .within = 0.97},
        {.name = "a capture's clock 0.3 % fast", .clock = 0.003},
    };
    for (const RealSound& sound : realSounds()) {
        const Bytes original = readFile(sound.bank);
        const std::vector<std::uint16_t> truth = soundWords(original, sound.number);
        for (int rateHz : {44100, 48000}) {
            // Each import replaces the sound: the export is made from the bank as it was.
            writeFile(at("bank.ck1"), original);
            ASSERT_EQ(run({"export", "bank.ck1", std::to_string(sound.number), "-o", "s.wav",
                           "--rate", std::to_string(rateHz)})
                          .status,
                      0);
            const Audio exported = readWav(at("s.wav"));
            const double wordFrames = kWordClocks * rateHz / kTimerHz;
            for (const Condition& c : conditions) {
                SCOPED_TRACE(::testing::Message()
                             << sound.bank.filename() << " sound " << sound.number << " at "
                             << rateHz << " Hz, " << c.name);
                writeWav(at("take.wav"), degraded(exported, c));
                CliResult r = run({"import", "bank.ck1", std::to_string(sound.number), "take.wav"});
                ASSERT_EQ(r.status, 0) << r.err;
                const std::vector<std::uint16_t> got =
                    soundWords(readFile(at("bank.ck1")), sound.number);
                const auto found = exportWordOfFirst(r.out, rateHz, c);
                ASSERT_TRUE(found) << r.out;
                const long shift = *found;
                if (c.exact) {
                    EXPECT_THAT(r.out, HasSubstr("whole layout"));
                    ASSERT_EQ(shift, 0);
                    ASSERT_EQ(got.size(), truth.size());
                    for (std::size_t w = 0; w < truth.size(); ++w) {
                        EXPECT_TRUE(asExactAsAWordAllows(got[w], truth[w]))
                            << "word " << w << ": " << got[w] << " for " << truth[w];
                    }
                    continue;
                }
                std::size_t scored = 0, near = 0, swapped = 0, compared = 0;
                for (std::size_t j = 0; j < got.size(); ++j) {
                    const long i = shift + static_cast<long>(j);
                    if (i < 0 || i >= static_cast<long>(truth.size())) {
                        swapped += got[j] != 0;
                        continue;
                    }
                    // A word the cut reached into is not there whole.
                    if (static_cast<double>(i + 1) * wordFrames + kLeadInFrames <= c.cut) continue;
                    const std::uint16_t t = truth[static_cast<std::size_t>(i)];
                    ++compared;
                    if (t != 0 && kTimerHz / t > c.highestHz) continue;
                    swapped += (t == 0) != (got[j] == 0);
                    if (t == 0) continue;
                    ++scored;
                    near += withinOnePercent(got[j], t);
                }
                EXPECT_GE(static_cast<double>(near), c.within * static_cast<double>(scored))
                    << near << " of " << scored << " within 1 %";
                EXPECT_LE(static_cast<double>(swapped), 0.08 * static_cast<double>(compared) + 1.0)
                    << swapped << " of " << compared << " swapped";
            }
        }
    }
}

// Sounds whose grid shows in few places, cut into or on a clock a little off: high tones whose
// square wave steps crowd each other, a new one on every word (the grid shows only where a run
// of even falls breaks off), and a dozen low tones of one fall a word or none, too few to tell a
// capture's word from the gaps between its restarts; and two low tones, the first cut into
// past its fall, the second the only word left to place the grid by.
TEST_F(RecordingImportCli, SoundsWithFewRestartsToShowTheGridComeBackOnTheirWords) {
    struct Sound {
        const char* name;
        int words;
        int lowest, highest;
    };
    for (const Sound& sound :
         {Sound{"high tones", 80, 60, 400}, Sound{"low tones", 12, 11000, 20000},
          Sound{"two low tones", 2, 9000, 11000}}) {
        SCOPED_TRACE(sound.name);
        std::vector<std::uint16_t> truth;
        std::minstd_rand random(5);
        for (int w = 0; w < sound.words; ++w) {
            truth.push_back(static_cast<std::uint16_t>(sound.lowest +
                                                       random() % (sound.highest - sound.lowest)));
        }
        const Bytes bank = makeBankFile({{.name = "FEW", .words = truth}});
        const std::vector<Condition> conditions = {
            {.name = "start cut inside a word", .cut = 101},
            {.name = "start cut near a word's end", .cut = 290},
            {.name = "a capture's clock 0.4 % slow", .clock = -0.004},
            {.name = "a capture's clock 0.45 % fast", .clock = 0.0045},
        };
        for (int rateHz : {44100, 48000}) {
            // Each import replaces the sound: the export is made from the bank as it was.
            const Audio exported = exportOf(bank, 1, rateHz);
            for (const Condition& c : conditions) {
                SCOPED_TRACE(::testing::Message() << rateHz << " Hz, " << c.name);
                writeWav(at("take.wav"), degraded(exported, c));
                CliResult r = run({"import", "bank.ck1", "1", "take.wav"});
                ASSERT_EQ(r.status, 0) << r.err;
                const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
                const auto found = exportWordOfFirst(r.out, rateHz, c);
                ASSERT_TRUE(found) << r.out;
                const long shift = *found;
                std::size_t near = 0;
                for (std::size_t j = 0; j < got.size(); ++j) {
                    const long i = shift + static_cast<long>(j);
                    if (i >= 0 && i < static_cast<long>(truth.size())) {
                        near += withinOnePercent(got[j], truth[static_cast<std::size_t>(i)]);
                    }
                }
                // All but the word the cut reached into.
                EXPECT_GE(near + 1, truth.size())
                    << near << " of " << truth.size() << " within 1 %";
            }
        }
    }
}

// A long sound of every pitch, its start off the grid by silence or a cut: found on the timer's
// own word (not one a hair off, which moves the far words by clocks), it comes back as exactly
// as the export itself does. Captured on a clock a little off, its steps lean against the grid
// by as much as a clock more at one end than at the other, and still it comes back so.
TEST_F(RecordingImportCli, ALongSoundOffTheGridComesBackAsExactlyAsItsExport) {
    std::vector<std::uint16_t> truth;
    for (int w = 0; w < 240; ++w) {
        truth.push_back(static_cast<std::uint16_t>(std::lround(60.0 * std::pow(500.0, w / 239.0))));
    }
    const Bytes bank = makeBankFile({{.name = "SWEEP", .words = truth}});
    const std::vector<Condition> conditions = {
        {.name = "silence before", .pad = 143},
        {.name = "start cut near a word's end", .cut = 266},
        {.name = "a capture's clock 0.11 % slow", .clock = -0.0011},
        {.name = "a capture's clock 0.2 % fast", .clock = 0.002},
    };
    for (int rateHz : {44100, 48000}) {
        const Audio exported = exportOf(bank, 1, rateHz);
        for (const Condition& c : conditions) {
            SCOPED_TRACE(::testing::Message() << rateHz << " Hz, " << c.name);
            writeWav(at("take.wav"), degraded(exported, c));
            writeFile(at("bank.ck1"), bank);
            CliResult r = run({"import", "bank.ck1", "1", "take.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
            // The cut takes the first word; the sound runs from its first tone to its last.
            const std::size_t skipped = c.cut > kLeadInFrames ? 1 : 0;
            ASSERT_EQ(got.size() + skipped, truth.size());
            std::size_t off = 0;
            for (std::size_t j = 0; j < got.size(); ++j) {
                off += !asExactAsAWordAllows(got[j], truth[j + skipped]);
            }
            // The export itself reads one or two of the highest tones a little off.
            EXPECT_LE(off, 3u) << off << " of " << got.size() << " not exact";
        }
    }
}

// A capture of some sixty words of one period each, its clock a little off: the word's length
// told from the gaps between restarts is refined by the line through them, finely enough that
// the far words' periods come back exactly.
TEST_F(RecordingImportCli, ACapturesWordIsFittedFinelyEnoughForExactPeriods) {
    std::vector<std::uint16_t> truth;
    std::string text = "tonebank-text 1\nsound 1 \"ONE\" 0 0\n";
    std::minstd_rand random(11);
    for (int w = 0; w < 64; ++w) {
        // Even divisors: their one fall and one rise lie on the grid's clocks alike.
        truth.push_back(static_cast<std::uint16_t>(6000 + 2 * (random() % 800)));
        text += std::to_string(truth.back()) + "\n";
    }
    writeFile(at("one.txt"), Bytes(text.begin(), text.end()));
    ASSERT_EQ(run({"build", "one.txt", "-o", "one.ck1"}).status, 0);
    for (int rateHz : {44100, 48000}) {
        for (double clock : {0.003, -0.0045}) {
            SCOPED_TRACE(::testing::Message() << rateHz << " Hz, clock " << clock);
            writeFile(at("bank.ck1"), readFile(at("one.ck1")));
            ASSERT_EQ(
                run({"export", "bank.ck1", "1", "-o", "s.wav", "--rate", std::to_string(rateHz)})
                    .status,
                0);
            writeWav(at("take.wav"), degraded(readWav(at("s.wav")), {.name = "", .clock = clock}));
            CliResult r = run({"import", "bank.ck1", "1", "take.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
            ASSERT_EQ(got.size(), truth.size());
            std::size_t exact = 0;
            for (std::size_t w = 0; w < truth.size(); ++w) exact += got[w] == truth[w];
            EXPECT_GE(exact + 2, truth.size()) << exact << " of " << truth.size() << " exact";
        }
    }
}

// Captures of demo sounds whose clock is a little off, or off by too little for the gaps between
// restarts to tell: 64 words of one period each, odd divisors among them, and 74 words of tones
// held for ten words. The word's length is fitted by the line through the restarts and the
// origin placed on the capture's clocks, finely enough that the far words come back as exactly
// as a word allows. Sound 5 holds 224 words: off by 0.018 %, its far words lie 13 frames from
// the timer's grid, where no word fits; off by 12 ppm, the capture keeps an export's length to
// the frame, yet its far words move by most of a frame.
TEST_F(RecordingImportCli, ACapturesWordAndOriginAreFoundFinelyEnoughForExactWords) {
    const Bytes demo = readFile(fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1");
    struct Take {
        int sound;
        double clock;
    };
    for (const Take& take : {Take{47, 0.0018}, Take{47, -0.004}, Take{28, 0.000066},
                             Take{5, 0.00018}, Take{5, -0.00018}, Take{5, -0.000012}}) {
        const std::vector<std::uint16_t> truth = soundWords(demo, take.sound);
        for (int rateHz : {44100, 48000}) {
            SCOPED_TRACE(::testing::Message() << "sound " << take.sound << " at " << rateHz
                                              << " Hz, clock " << take.clock);
            writeFile(at("bank.ck1"), demo);
            ASSERT_EQ(run({"export", "bank.ck1", std::to_string(take.sound), "-o", "s.wav",
                           "--rate", std::to_string(rateHz)})
                          .status,
                      0);
            writeWav(at("take.wav"),
                     degraded(readWav(at("s.wav")), {.name = "", .clock = take.clock}));
            CliResult r = run({"import", "bank.ck1", std::to_string(take.sound), "take.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), take.sound);
            // The sound runs from its first tone to its last.
            std::size_t from = 0, to = truth.size();
            while (from < to && truth[from] == 0) ++from;
            while (to > from && truth[to - 1] == 0) --to;
            ASSERT_EQ(got.size(), to - from);
            std::size_t exact = 0;
            for (std::size_t w = 0; w < got.size(); ++w) {
                exact += truth[from + w] == 0 ? got[w] == 0
                                              : asExactAsAWordAllows(got[w], truth[from + w]);
            }
            EXPECT_GE(exact + 2, got.size()) << exact << " of " << got.size() << " exact";
        }
    }
}

// A tone, `harmonic` times as loud at its octave, for `words` words at 44.1 kHz.
Audio toneWithOctave(double hz, double harmonic, int words) {
    Audio audio;
    audio.rateHz = 44100;
    const auto frames = static_cast<std::size_t>(words * kWordClocks / kTimerHz * audio.rateHz);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / audio.rateHz;
        audio.samples.push_back(static_cast<float>(
            0.08 * (std::sin(2.0 * std::numbers::pi * hz * t) +
                    harmonic * std::sin(2.0 * std::numbers::pi * 2.0 * hz * t))));
    }
    return audio;
}

TEST_F(RecordingImportCli, AToneWhoseOctaveIsThreeTimesLouderComesBackAtItsFundamental) {
    // Above and below the lowest tone one word can tell alone, and well above it.
    for (double hz : {180.0, 300.0, 700.0}) {
        SCOPED_TRACE(hz);
        writeWav(at("octave.wav"), toneWithOctave(hz, 3.0, 40));
        CliResult r = run({"import", "bank.ck1", "1", "octave.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
        ASSERT_GE(got.size(), 38u);
        // The first and last words may hold the tone's start or end.
        for (std::size_t w = 1; w + 1 < got.size(); ++w) {
            EXPECT_NEAR(got[w], kTimerHz / hz, 0.01 * kTimerHz / hz) << "word " << w;
        }
    }
}

// Sines held for one to six words at a time, with no break in their phase where the tone
// changes: laid out as an export is, `pad` frames of silence before it.
struct Hold {
    int words;
    double hz;  // 0 for silence
};
struct HeldSines {
    std::vector<std::uint16_t> words;
    Audio audio;
};
HeldSines heldSines(const std::vector<Hold>& holds, int rateHz, int pad) {
    HeldSines held;
    for (const Hold& h : holds) {
        const auto divisor = h.hz > 0.0 ? static_cast<std::uint16_t>(std::lround(kTimerHz / h.hz))
                                        : std::uint16_t{0};
        held.words.insert(held.words.end(), static_cast<std::size_t>(h.words), divisor);
    }
    const double wordFrames = kWordClocks * rateHz / kTimerHz;
    const auto soundFrames =
        static_cast<std::size_t>(std::ceil(static_cast<double>(held.words.size()) * wordFrames));
    held.audio.rateHz = rateHz;
    held.audio.samples.assign(
        static_cast<std::size_t>(pad + kLeadInFrames + rateHz / 10) + soundFrames, 0.0f);
    double phase = 0.0;
    for (std::size_t k = 0; k < held.words.size(); ++k) {
        const auto from = static_cast<std::size_t>(
            std::lround(pad + kLeadInFrames + static_cast<double>(k) * wordFrames));
        const auto to = static_cast<std::size_t>(
            std::lround(pad + kLeadInFrames + static_cast<double>(k + 1) * wordFrames));
        if (held.words[k] == 0) continue;
        for (std::size_t n = from; n < to; ++n) {
            phase += 2.0 * std::numbers::pi * kTimerHz / held.words[k] / rateHz;
            held.audio.samples[n] = static_cast<float>(0.5 * std::sin(phase));
        }
    }
    return held;
}

TEST_F(RecordingImportCli, SinesHeldForAnyNumberOfWordsComeBackOnTheirWords) {
    // Holds of one word between others, tones a step apart, a silent word before a tone, and
    // tones of 100 to 110 Hz whose period outlasts the word.
    const std::vector<Hold> holds = {
        {4, 200.0}, {1, 300.0}, {2, 0.0},   {1, 150.0}, {3, 104.0}, {1, 0.0}, {2, 280.0},
        {1, 284.0}, {4, 0.0},   {6, 160.0}, {1, 107.0}, {2, 250.0}, {1, 0.0}, {3, 101.0},
        {5, 190.0}, {1, 193.0}, {2, 0.0},   {4, 230.0}, {1, 110.0}, {1, 0.0}, {2, 170.0},
    };
    struct Take {
        int pad;             // frames of silence before: off the export's layout
        int noise = 0;       // the seed of white noise 30 dB below the tones, or 0 for none
        double clock = 0.0;  // a capture's clock runs this much fast
    };
    for (const Take take : {Take{0}, Take{173}, Take{0, 31}, Take{0, 32}, Take{0, 33},
                            Take{173, 0, 0.005}, Take{173, 0, -0.004}}) {
        for (int rateHz : {44100, 48000}) {
            SCOPED_TRACE(::testing::Message()
                         << rateHz << " Hz, " << take.pad << " frames before, noise " << take.noise
                         << ", clock " << take.clock);
            // Under noise, silent words first: where the sound begins tells nothing there. A
            // clock a little off moves the words a whole word away only over many words.
            std::vector<Hold> played = holds;
            if (take.noise != 0) played.insert(played.begin(), Hold{3, 0.0});
            for (int again = 0; take.clock != 0.0 && again < 3; ++again) {
                played.insert(played.end(), holds.begin(), holds.end());
            }
            HeldSines held = heldSines(played, rateHz, take.pad);
            if (take.noise != 0) {
                std::mt19937 random(static_cast<std::uint32_t>(take.noise));
                std::normal_distribution<double> gauss(0.0, 0.5 / std::sqrt(2.0) / 31.6);
                for (float& v : held.audio.samples) v = static_cast<float>(v + gauss(random));
            }
            if (take.clock != 0.0)
                held.audio = degraded(held.audio, {.name = "", .clock = take.clock});
            writeWav(at("sines.wav"), held.audio);
            CliResult r = run({"import", "bank.ck1", "1", "sines.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
            ASSERT_EQ(got.size(), held.words.size());
            for (std::size_t w = 0; w < got.size(); ++w) {
                const std::uint16_t t = held.words[w];
                const bool near = t == 0 ? got[w] == 0 : withinOnePercent(got[w], t);
                EXPECT_TRUE(near) << "word " << w << ": " << got[w] << " for " << t;
            }
        }
    }
}

// Words of low tones, each holding one fall and one rise, with nothing else to find the grid by:
// an odd divisor's first half period is a clock longer than its second, and its word comes back
// exactly only if the grid is placed to a fraction of a clock.
TEST_F(RecordingImportCli, LowTonesOfOddAndEvenDivisorsComeBackExactly) {
    const std::vector<std::uint16_t> words = {6741, 6817, 5641, 7139, 6003, 7777, 5555,
                                              8001, 6840, 7140, 6742, 6816, 5643, 7137};
    const Bytes bank = makeBankFile({{.name = "LOW", .words = words}});
    for (int rateHz : {44100, 48000}) {
        SCOPED_TRACE(rateHz);
        writeFile(at("bank.ck1"), bank);
        ASSERT_EQ(
            run({"export", "bank.ck1", "1", "-o", "low.wav", "--rate", std::to_string(rateHz)})
                .status,
            0);
        CliResult r = run({"import", "bank.ck1", "1", "low.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(soundWords(readFile(at("bank.ck1")), 1), words);
    }
}

// A recording cut into a sound's only word, near its end: the silence after it, where the level
// undone from the DC blocker holds still a little off 0, is the speaker off after its fall, not
// fourteen words held high.
TEST_F(RecordingImportCli, TheSilenceAfterASoundTheCutReachedIntoIsNoWordHeldHigh) {
    const Bytes bank = makeBankFile({{.name = "ONE", .words = {2000}}});
    writeFile(at("bank.ck1"), bank);
    ASSERT_EQ(run({"export", "bank.ck1", "1", "-o", "one.wav", "--rate", "44100"}).status, 0);
    const Audio exported = readWav(at("one.wav"));
    for (int cut : {235, 241}) {
        SCOPED_TRACE(cut);
        writeWav(at("take.wav"), degraded(exported, {.name = "cut", .cut = cut}));
        // What is left of the word may be too little to tell; then nothing is written.
        writeFile(at("bank.ck1"), bank);
        CliResult r = run({"import", "bank.ck1", "1", "take.wav"});
        const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
        if (r.status == 0) {
            EXPECT_EQ(got, std::vector<std::uint16_t>{2000}) << r.out;
        } else {
            EXPECT_THAT(r.err, HasSubstr("holds no word with a clear pitch"));
        }
    }
}

// Steps just before the next word's restart, whose slopes run into its own: falls of half
// periods of nearly a word, a fall or a rise a few frames before a word of another tone or of
// silence begins, a rise a frame before the speaker goes off (the two read as one step, also at
// the end of a high tone that ends the sound), a fall two clocks before it, and a rise a quarter
// of a frame before a restart that keeps the speaker high. Each comes back as exactly as a word
// allows.
TEST_F(RecordingImportCli, StepsJustBeforeTheNextWordsRestartComeBackExactly) {
    const std::vector<std::uint16_t> words = {
        15860, 2000, 16051, 3000, 5280, 8017, 0, 15997, 16107, 16107, 7920, 5254, 1000, 5270, 15719,
        1207,  4080, 0,     8160, 0,    1020, 0, 8185,  3000,  5460,  2000, 5460, 0,    627};
    const Bytes bank = makeBankFile({{.name = "NEAR", .words = words}});
    for (int rateHz : {44100, 48000}) {
        SCOPED_TRACE(rateHz);
        writeFile(at("bank.ck1"), bank);
        ASSERT_EQ(
            run({"export", "bank.ck1", "1", "-o", "near.wav", "--rate", std::to_string(rateHz)})
                .status,
            0);
        CliResult r = run({"import", "bank.ck1", "1", "near.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
        ASSERT_EQ(got.size(), words.size());
        for (std::size_t w = 0; w < words.size(); ++w) {
            EXPECT_TRUE(asExactAsAWordAllows(got[w], words[w]))
                << "word " << w << ": " << got[w] << " for " << words[w];
        }
    }
}

// High tones of 3 to 10 kHz through the low-pass at 4 kHz, which cuts the highest by 30 dB and
// more: what the steps of the words around each leave ringing in it is louder than the tone, but
// each still comes back a tone, not silence.
TEST_F(RecordingImportCli, HighTonesThroughALowPassComeBackAsTones) {
    const std::vector<std::uint16_t> words = {420, 360, 300, 240, 180, 180, 120, 180,
                                              120, 120, 120, 120, 180, 240, 300};
    const Bytes bank = makeBankFile({{.name = "HIGH", .words = words}});
    for (int rateHz : {44100, 48000}) {
        SCOPED_TRACE(rateHz);
        writeFile(at("bank.ck1"), bank);
        ASSERT_EQ(
            run({"export", "bank.ck1", "1", "-o", "high.wav", "--rate", std::to_string(rateHz)})
                .status,
            0);
        writeWav(at("take.wav"),
                 degraded(readWav(at("high.wav")), {.name = "low-pass", .lowPass = true}));
        CliResult r = run({"import", "bank.ck1", "1", "take.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), 1);
        ASSERT_EQ(got.size(), words.size());
        for (std::size_t w = 0; w < words.size(); ++w) {
            EXPECT_NE(got[w], 0) << "word " << w << " of " << words[w];
        }
    }
}

TEST_F(RecordingImportCli, RecordingsAt192KilohertzImport) {
    const Bytes demo = readFile(fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1");
    writeFile(at("bank.ck1"), demo);
    for (int k : {4, 12}) {
        SCOPED_TRACE(k);
        ASSERT_EQ(run({"export", "bank.ck1", std::to_string(k), "-o", "hi.wav", "--rate", "192000"})
                      .status,
                  0);
        CliResult r = run({"import", "bank.ck1", std::to_string(k), "hi.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::uint16_t> truth = soundWords(demo, k);
        const std::vector<std::uint16_t> got = soundWords(readFile(at("bank.ck1")), k);
        ASSERT_EQ(got.size(), truth.size());
        std::size_t near = 0;
        for (std::size_t w = 0; w < truth.size(); ++w) {
            near += truth[w] == 0 ? got[w] == 0 : withinOnePercent(got[w], truth[w]);
        }
        EXPECT_GE(near + 1, truth.size());
    }
}

}  // namespace
}  // namespace tonebank::testing
