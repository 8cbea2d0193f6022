// tonebank-cli dump, build and import, run as a separate process: banks through text and back,
// errors by line and column, recordings made into sounds, and banks an editor holds left alone.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "soundbank/bank_lock.h"
#include "support/bank_fixture.h"
#include "support/sound_bytes.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// One word of a sound lasts 8192 ticks of the timer, about 6.87 ms. The 85 words of a test below
// thus last 0.58 s.
constexpr double kWordSeconds = 8192.0 / 1193180.0;
// A word holds the divisor of this clock that gives its tone: 1193180 / 2712 is 440.0 Hz. A larger
// word is a lower tone, and 0 is silence.
constexpr double kTimerHz = 1193180.0;
// The sounds' data begin right after the header and the table: 16 bytes plus 63 records of 16 is
// 1024.
constexpr std::size_t kDataStartBytes = 1024;

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is complete on disk before a command reads it. Binary mode keeps the bytes as given.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Samples run from -1 to 1 and are stored as 16-bit PCM, with the channels of each frame side by
// side.
void writeWav(const fs::path& path, const std::vector<float>& interleaved, int rateHz,
              int channels) {
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT leaves only this helper and not the test that called it, so after a failed open the
    // test goes on without the recording.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The count is in frames, not samples: 9600 interleaved samples in two channels are 4800
    // frames.
    sf_writef_float(file, interleaved.data(),
                    static_cast<sf_count_t>(interleaved.size()) / channels);
    // The WAV file is complete only once it is closed, so this must come before any command opens
    // it.
    sf_close(file);
}

// The work directory starts empty, and each test writes the banks, texts and recordings it needs.
// Commands run inside it, so a test passes them bare file names and reaches the same files itself
// through at().
class TextAndImportCli : public ::testing::Test {
  protected:
    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }
    fs::path at(const std::string& name) const { return work_.path() / name; }

    // The real banks this machine has: the demo bank always, the game's own where it is kept.
    static std::vector<fs::path> realBanks() {
        std::vector<fs::path> banks = {fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1"};
        if (auto game = gameBankPath()) banks.push_back(*game);
        return banks;
    }

    // Nothing but `names` in the work folder: no temporary left behind.
    void expectOnly(std::vector<std::string> names) const {
        // Names starting with a dot are listed too, which matters because the temporaries of a
        // write are named that way.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(work_.path())) {
            found.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so both lists are sorted. `names` is taken by value so
        // that it can be.
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }

    TempDir work_;
    TempDir tmp_;
};

TEST_F(TextAndImportCli, DumpThenBuildGivesTheRealBanksBackByteForByte) {
    for (const fs::path& bank : realBanks()) {
        SCOPED_TRACE(bank);
        CliResult dump = run({"dump", bank.string()});
        ASSERT_EQ(dump.status, 0) << dump.err;
        writeText(at("bank.txt"), dump.out);
        // The pass for an earlier bank leaves its new.ck1 behind. It must go, or this build would
        // be writing over a file instead of making a new one.
        fs::remove(at("new.ck1"));
        CliResult built = run({"build", "bank.txt", "-o", "new.ck1"});
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(readFile(at("new.ck1")), readFile(bank)) << "a new file";
        // And over an existing bank of another letter case, which it replaces.
        writeFile(at("OLD.CK1"), makeBankFile({{"X", {1, 2, 3}}}));
        ASSERT_EQ(run({"build", "-", "-o", "old.ck1"}).status, 1) << "no standard input";
        // The name differs from OLD.CK1 only in letter case. The build must find and replace the
        // existing file, and expectOnly below shows that no second file, old.ck1, appeared beside
        // it.
        ASSERT_EQ(run({"build", "bank.txt", "--output=old.ck1"}).status, 0);
        EXPECT_EQ(readFile(at("OLD.CK1")), readFile(bank));
        expectOnly({"bank.txt", "new.ck1", "OLD.CK1"});
        fs::remove(at("OLD.CK1"));
    }
}

TEST_F(TextAndImportCli, ADumpPipedIntoBuildGivesTheBankBack) {
    // Through a real pipe, whose size nobody knows beforehand.
    const fs::path demo = fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1";
    // The paths stand in single quotes for the shell, so they may hold spaces but not a single
    // quote.
    const std::string cli = TONEBANK_CLI_PATH;
    const std::string command = "cd '" + work_.path().string() + "' && '" + cli + "' dump '" +
                                demo.string() + "' | '" + cli + "' build - -o piped.ck1";
    // A shell reports the status of the last command in a pipe, here the build. A dump that failed
    // part way would show up in the byte comparison that follows.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(at("piped.ck1")), readFile(demo));
}

TEST_F(TextAndImportCli, DumpOfChosenSoundsAndTheirWordsInHumanTerms) {
    // The comments in the dump follow from the words: 1193180 / 2712 is 440.0 Hz, exactly A4 when
    // rounded, and 1193180 / 2760 is 432.3 Hz, 31 cents below it. One word lasts 0.0069 s, shown
    // as 0.01 s.
    writeFile(at("bank.ck1"), makeBankFile({{"A", {2712}}, {"B", {0}}, {"C", {2760}}}));
    // Asks for sound 3 twice, once in the list and once on its own, and leaves out sound 2.
    CliResult r = run({"dump", "bank.ck1", "3,1", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("sound 3 \"C\" 0 0  # 1 word, 0.01 s\n2760  # 432.3 Hz  A4 -31c"));
    EXPECT_THAT(r.out, HasSubstr("sound 1 \"A\" 0 0  # 1 word, 0.01 s\n2712  # 440.0 Hz  A4 +0c"));
    EXPECT_THAT(r.out, Not(HasSubstr("sound 2")));
    // The first and the last place it is found are the same only when it occurs once. The check
    // above has already shown that it occurs at all.
    EXPECT_EQ(r.out.find("sound 3"), r.out.rfind("sound 3")) << "a sound named twice, once";
    // Sounds go from 1 to 63, so 64 is an error of usage, with status 2, and not one of the bank.
    EXPECT_EQ(run({"dump", "bank.ck1", "64"}).status, 2);
}

TEST_F(TextAndImportCli, BuildNamesEveryErrorByLineAndColumnAndWritesNothing) {
    // The output bank exists beforehand, so the test can show that a failed build leaves its bytes
    // as they were.
    const Bytes old = makeBankFile({{"OLD", {1000}}});
    writeFile(at("bank.ck1"), old);
    writeText(at("bad.txt"),
              "tonebank-text 1\n"
              "sound 1 \"S\" 0 0\n"
              "A4 zzz C4\n"    // unknown word
              "  C#\n"         // bad note
              "off 440Hz*0\n"  // repeat of 0
              "sound 64 \"X\" 0 0\n"
              "sound 2 \"OPEN 0 0\n");
    // One run must report all five lines, so reading goes on after an error. Lines and columns
    // count from 1, and the column is that of the faulty part: in "off 440Hz*0" the repeat count
    // is character 11, not the start of the word.
    CliResult r = run({"build", "bad.txt", "-o", "bank.ck1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("bad.txt:3:4: unknown word 'zzz'"));
    EXPECT_THAT(r.err, HasSubstr("bad.txt:4:3: bad note 'C#'"));
    EXPECT_THAT(r.err, HasSubstr("bad.txt:5:11: a repeat of 0"));
    EXPECT_THAT(r.err,
                HasSubstr("bad.txt:6:7: sound '64' is out of range: sounds are numbered 1 to 63"));
    EXPECT_THAT(r.err, HasSubstr("bad.txt:7:9: unterminated name"));
    EXPECT_EQ(readFile(at("bank.ck1")), old);
    EXPECT_EQ(run({"build", "missing.txt", "-o", "bank.ck1"}).status, 1);
    const std::string text = "tonebank-text 1\n";
    writeText(at("own.txt"), text);
    // The output names the input in another letter case. Since a build replaces such a file, it
    // has to notice that this is the text it is reading.
    EXPECT_EQ(run({"build", "own.txt", "-o", "OWN.TXT"}).status, 1) << "not over the text itself";
    EXPECT_EQ(readFile(at("own.txt")), Bytes(text.begin(), text.end()));
    fs::remove(at("own.txt"));
    // Twenty errors are listed, the rest counted.
    writeText(at("many.txt"), "tonebank-text 1\nsound 1 \"S\" 0 0\n" + std::string(25, 'x') + "\n" +
                                  std::string(24, '\n') +
                                  "1 2 3 a b c d e f g h i j k l m n o p q r s t u\n");
    CliResult many = run({"build", "many.txt", "-o", "bank.ck1"});
    EXPECT_EQ(many.status, 1);
    EXPECT_THAT(many.err, HasSubstr("many.txt:3:1: unknown word 'xxxxxxxxxxxxxxxxxxxxxxxxx'"));
    EXPECT_THAT(many.err, HasSubstr("many.txt: and 2 more errors\n"));
    // Standard error has the 20 listed errors, the line that counts the rest and one line more.
    EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 20 + 2);
    fs::remove(at("many.txt"));
    expectOnly({"bad.txt", "bank.ck1"});
}

TEST_F(TextAndImportCli, ATextCutOffInsideALineIsBuiltWithAWarning) {
    const fs::path demo = fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1";
    CliResult dump = run({"dump", demo.string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    writeText(at("whole.txt"), dump.out);
    // Cut in the middle of a word's line, as a full disk would cut it.
    const std::size_t cut = dump.out.find('\n', dump.out.size() / 2) + 3;
    writeText(at("cut.txt"), dump.out.substr(0, cut));
    CliResult whole = run({"build", "whole.txt", "-o", "a.ck1"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    // An uncut dump must give no warning, or the warning for the cut one would tell the user
    // nothing.
    EXPECT_EQ(whole.err, "");
    CliResult cutShort = run({"build", "cut.txt", "-o", "b.ck1"});
    // The cut is a warning and not an error: the status stays 0 and the bank is written.
    EXPECT_EQ(cutShort.status, 0) << cutShort.err;
    EXPECT_THAT(cutShort.err, HasSubstr("cut.txt ends inside a line: it may have been cut off"));
    EXPECT_TRUE(fs::exists(at("b.ck1"))) << "a hand-written text may lack its last line end";
}

TEST_F(TextAndImportCli, BuildAndImportLeaveABankTheEditorHasOpenAlone) {
    const Bytes old = makeBankFile({{"OLD", {1000}}});
    writeFile(at("bank.ck1"), old);
    writeText(at("new.txt"), "tonebank-text 1\nsound 1 \"NEW\" 0 0\nA4\n");
    std::vector<float> tone;
    // A sine of 0.05 radians a sample is about 382 Hz at 48000 Hz, and 4800 samples last 0.1 s.
    // That is a clear pitch, so import has no reason of its own to refuse it.
    for (int i = 0; i < 4800; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    writeWav(at("tone.wav"), tone, 48000, 1);
    // The editor holds its bank with this lock for the whole run.
    const int editor = ::open(at("bank.ck1").c_str(), O_RDWR);
    // The lock has to be held before either command starts, and it stays until the descriptor is
    // closed after the loop.
    ASSERT_EQ(soundbank::holdAsEditor(editor, true), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build", "new.txt", "-o", "bank.ck1"},
          std::vector<std::string>{"import", "bank.ck1", "1", "tone.wav"}}) {
        CliResult r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_THAT(r.err, HasSubstr("open in the editor")) << args[0];
        // The holder is named: here, this test.
        EXPECT_THAT(r.err, HasSubstr("process " + std::to_string(::getpid()) + ")")) << r.err;
    }
    ::close(editor);
    // Neither command may write, so one comparison after the loop covers both.
    EXPECT_EQ(readFile(at("bank.ck1")), old);
    expectOnly({"bank.ck1", "new.txt", "tone.wav"});
    // The same build succeeds once the descriptor is closed, which shows that the lock alone was
    // the reason for the refusals.
    EXPECT_EQ(run({"build", "new.txt", "-o", "bank.ck1"}).status, 0) << "once the editor is gone";
}

TEST_F(TextAndImportCli, ParallelImportsOfDifferentSoundsAllLandAndNoneIsRefused) {
    constexpr int kCommands = 8;
    constexpr int kImportsEach = 3;
    for (int c = 0; c < kCommands; ++c) {
        std::vector<float> tone;
        for (int i = 0; i < 4800; ++i) {
            // Each command has its own pitch, from about 306 Hz for the first to about 840 Hz for
            // the last.
            tone.push_back(static_cast<float>(0.3 * std::sin(i * (0.04 + 0.01 * c))));
        }
        writeWav(at("tone" + std::to_string(c) + ".wav"), tone, 48000, 1);
    }
    // With a bank there, the imports compete to replace it; without one, they also compete to
    // create it.
    for (const bool bankThere : {true, false}) {
        SCOPED_TRACE(bankThere ? "an existing bank" : "no bank yet");
        fs::remove(at("bank.ck1"));
        if (bankThere) writeFile(at("bank.ck1"), makeBankFile({{"OLD", {1000}}}));
        // Each command imports its sounds one after another, all of them at once.
        std::vector<std::vector<CliResult>> results(kCommands);
        // `results` has its full size before the first thread starts, and each thread adds only to
        // its own element, so they need no lock among themselves.
        std::vector<std::thread> commands;
        for (int c = 0; c < kCommands; ++c) {
            // `c` is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference and outlives them, since they are joined before the scope
            // ends.
            commands.emplace_back([&, c] {
                for (int k = 0; k < kImportsEach; ++k) {
                    // Gives each command its own run of numbers: 1 to 3 for the first and 22 to 24
                    // for the last. No import has cause to overwrite another's sound.
                    const int sound = 1 + c * kImportsEach + k;
                    results[c].push_back(run({"import", "bank.ck1", std::to_string(sound),
                                              "tone" + std::to_string(c) + ".wav"}));
                }
            });
        }
        for (std::thread& command : commands) command.join();

        // Results are judged here, after the join, when no thread can still be adding to them.
        for (const auto& ofOne : results) {
            for (const CliResult& r : ofOne) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_THAT(r.err, Not(HasSubstr("not written")));
            }
        }
        const Bytes bank = readFile(at("bank.ck1"));
        for (int sound = 1; sound <= kCommands * kImportsEach; ++sound) {
            // An import reads the bank, changes one sound and writes the whole back. If two
            // overlapped, the later write would drop the sound of the earlier one, and that sound
            // would be empty here.
            EXPECT_FALSE(soundWords(bank, sound).empty()) << "sound " << sound << " was lost";
        }
    }
}

TEST_F(TextAndImportCli, BuildAndImportRemoveTemporariesKilledWritesLeftButNotOnesInUse) {
    writeText(at("new.txt"), "tonebank-text 1\nsound 1 \"NEW\" 0 0\nA4\n");
    std::vector<float> tone;
    for (int i = 0; i < 4800; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    writeWav(at("tone.wav"), tone, 48000, 1);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build", "new.txt", "-o", "bank.ck1"},
          std::vector<std::string>{"import", "bank.ck1", "1", "tone.wav"}}) {
        SCOPED_TRACE(args[0]);
        writeFile(at("bank.ck1"), makeBankFile({{"OLD", {1000}}}));
        // Two leftovers with the name pattern of this bank's temporaries. The first has no lock on
        // it, as after a killed write; the second is locked below.
        writeFile(at(".bank.ck1.tonebank-a1B2c3"), {1});
        writeFile(at(".bank.ck1.tonebank-d4E5f6"), {2});
        // A write in progress holds its temporary locked.
        const int inUse = ::open(at(".bank.ck1.tonebank-d4E5f6").c_str(), O_RDWR | O_CLOEXEC);
        // LOCK_NB makes a lock that cannot be had fail the test at once instead of hanging it.
        ASSERT_EQ(::flock(inUse, LOCK_EX | LOCK_NB), 0);
        CliResult r = run(args);
        ::close(inUse);
        EXPECT_EQ(r.status, 0) << r.err;
        // The unlocked leftover is gone, the locked one is still there, and the command has left
        // no temporary of its own.
        expectOnly({".bank.ck1.tonebank-d4E5f6", "bank.ck1", "new.txt", "tone.wav"});
        // Clears the kept file so that the pass for the other command starts from the same state.
        fs::remove(at(".bank.ck1.tonebank-d4E5f6"));
    }
}

TEST_F(TextAndImportCli, ExportedRealSoundsImportBackToTheirWords) {
    for (const fs::path& bank : realBanks()) {
        SCOPED_TRACE(bank);
        // Words are always compared with this untouched copy, because copy.ck1 changes with each
        // import.
        const Bytes original = readFile(bank);
        writeFile(at("copy.ck1"), original);
        for (int k : {1, 3, 8, 12, 20, 30}) {
            SCOPED_TRACE(k);
            const std::vector<std::uint16_t> words = soundWords(original, k);
            // A sound of low tones only comes back silent, which import refuses to write.
            if (std::none_of(words.begin(), words.end(),
                             [](std::uint16_t w) { return w != 0 && w <= 4000; })) {
                continue;
            }
            ASSERT_EQ(run({"export", "copy.ck1", std::to_string(k), "-o", "s.wav"}).status, 0);
            CliResult r = run({"import", "copy.ck1", std::to_string(k), "s.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_THAT(r.out, HasSubstr("sound " + std::to_string(k) + ": "));
            // Reads the sound from the file just written, so the comparison covers the way through
            // WAV and the write into the bank.
            const std::vector<std::uint16_t> back = soundWords(readFile(at("copy.ck1")), k);
            // Silent words at the end are dropped (and low tones that came back silent); all
            // the others are in their places.
            ASSERT_LE(back.size(), words.size());
            // Only words that may come back silent can be missing at the end: zeros, and divisors
            // above 4000, which are tones below about 298 Hz.
            for (std::size_t w = back.size(); w < words.size(); ++w) {
                EXPECT_TRUE(words[w] == 0 || words[w] > 4000) << words[w];
            }
            for (std::size_t w = 0; w < back.size(); ++w) {
                SCOPED_TRACE(w);
                if (words[w] == 0) {
                    EXPECT_EQ(back[w], 0);
                } else if (words[w] <= 4000) {
                    // One percent of the divisor is about 17 cents, so 2712 may come back as
                    // anything from 2685 to 2739. Words above 4000 are not compared at all.
                    EXPECT_NEAR(back[w], words[w], words[w] * 0.01);
                }
            }
        }
    }
}

// Frames of a tone of `hz` (0 for silence) at `rateHz`, in both channels of a stereo recording.
void appendTone(std::vector<float>& stereo, double hz, double seconds, int rateHz, bool square) {
    // A part seldom fills a whole number of frames: 20 words at 44100 Hz are 6055.5 and become
    // 6056. The rounding is done for each part, so a boundary may lie slightly off its word.
    const auto frames = static_cast<long>(std::lround(seconds * rateHz));
    for (long i = 0; i < frames; ++i) {
        // `i` starts from 0 in each call, so every tone begins at phase zero whatever came before
        // it.
        const double s = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rateHz);
        const float v =
            hz == 0.0 ? 0.0f : static_cast<float>(0.4 * (square ? (s >= 0 ? 1 : -1) : s));
        stereo.push_back(v);
        // The right channel is the left at half the level, so the import gets a stereo recording
        // whose channels differ.
        stereo.push_back(0.5f * v);
    }
}

TEST_F(TextAndImportCli, RecordingsOfTonesAndSilencesBecomeTheirWords) {
    const int rateHz = 44100;
    // Whole words of each, so that every word is one tone or silence.
    const std::vector<std::pair<double, int>> parts = {{440.0, 20}, {0.0, 10}, {1000.0, 15},
                                                       {330.0, 25}, {0.0, 5},  {2500.0, 10}};
    for (bool square : {false, true}) {
        SCOPED_TRACE(square ? "square" : "sine");
        std::vector<float> stereo;
        std::vector<double> expected;  // Hz of each word, 0 for silence
        for (auto [hz, words] : parts) {
            appendTone(stereo, hz, words * kWordSeconds, rateHz, square);
            // One entry for each word, so that words[w] can be held against expected[w] directly.
            expected.insert(expected.end(), static_cast<std::size_t>(words), hz);
        }
        // 0.2 s is some 29 words of silence. The count of 85 below holds only if import drops
        // them.
        appendTone(stereo, 0.0, 0.2, rateHz, square);  // trailing silence, dropped
        writeWav(at("take.wav"), stereo, rateHz, 2);
        // The second pass must also make its bank from nothing, not change the one left by the
        // first.
        fs::remove(at("bank.ck1"));

        CliResult r = run({"import", "bank.ck1", "7", "take.wav", "--name", "WHISTLE"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The parts add up to 85 words, 10 + 5 of them silent. The lowest tone, 330 Hz, is E4,
        // which is where the range of notes starts.
        EXPECT_THAT(r.out, HasSubstr("sound 7: 85 words (0.58 s), 15 silent, notes E4 ("));
        const Bytes file = readFile(at("bank.ck1"));
        // Record 7 starts at byte 16 + 6 * 16 = 112 and its name 4 bytes later, so the seven
        // letters are bytes 116 to 122.
        EXPECT_EQ(std::string(file.begin() + 16 + 6 * 16 + 4, file.begin() + 16 + 6 * 16 + 11),
                  "WHISTLE");
        const std::vector<std::uint16_t> words = soundWords(file, 7);
        ASSERT_EQ(words.size(), expected.size());
        for (std::size_t w = 0; w < words.size(); ++w) {
            SCOPED_TRACE(w);
            // A word where a tone begins or ends in the middle of it may hold either.
            const bool edge = (w > 0 && expected[w - 1] != expected[w]) ||
                              (w + 1 < expected.size() && expected[w + 1] != expected[w]);
            // Both words at a boundary are skipped. Six parts have five boundaries, so 10 of the
            // 85 words go unchecked and 75 are compared.
            if (edge) continue;
            if (expected[w] == 0.0) {
                EXPECT_EQ(words[w], 0);
            } else {
                // For 440 Hz the divisor is 2711.8, and a word may be off by 27; for 2500 Hz it is
                // 477.3, and by less than 5.
                const double divisor = kTimerHz / expected[w];
                EXPECT_NEAR(words[w], divisor, divisor * 0.01);
            }
        }
    }
}

TEST_F(TextAndImportCli, ABankMadeAnewPassesCheckAndAnExistingOneKeepsItsOtherSounds) {
    std::vector<float> tone;
    for (int i = 0; i < 4800; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    writeWav(at("tone.wav"), tone, 48000, 1);
    writeText(at("one.txt"), "tonebank-text 1\nsound 5 \"ONE\" 0 0\nA4*3\n");
    ASSERT_EQ(run({"build", "one.txt", "-o", "built.ck1"}).status, 0);
    ASSERT_EQ(run({"import", "imported.ck1", "5", "tone.wav"}).status, 0);
    // A new bank can come from either command, and both must produce one in which check finds
    // nothing wrong.
    for (const char* made : {"built.ck1", "imported.ck1"}) {
        CliResult check = run({"check", made});
        EXPECT_EQ(check.status, 0) << made << "\n" << check.out;
    }

    // A bank as the editor saves one it made: 63 sounds that hold no byte.
    Bytes empty(kDataStartBytes, 0);
    // Every record points to byte 1024, where the data begin. A sound ends where the next one
    // starts, so none of them holds a byte.
    for (int k = 1; k <= 63; ++k) putWord(empty, 16 + 16 * static_cast<std::size_t>(k - 1), 1024);
    empty.insert(empty.end(), {13, 10});
    writeFile(at("empty.ck1"), empty);
    ASSERT_EQ(run({"import", "empty.ck1", "3", "tone.wav"}).status, 0);
    const Bytes after = readFile(at("empty.ck1"));
    // Sound 3 is left out because it now holds the tone, and 63 because no record follows it.
    // Sounds 1 and 2 lie before the new data and 4 and 62 after it, so both sides of the insertion
    // are looked at.
    for (int k : {1, 2, 4, 62}) {
        const std::size_t record = 16 + 16 * static_cast<std::size_t>(k - 1);
        // Equal offsets in a record and the next one mean a sound of length zero. The import must
        // move the later offsets together, or an empty sound would gain bytes.
        EXPECT_EQ(fileWordAt(after, record + 16), fileWordAt(after, record))
            << "sound " << k << " still holds nothing";
    }
    CliResult check = run({"check", "empty.ck1"});
    // Import leaves the other empty sounds as they are, so check still reports them: each lacks
    // its end word.
    EXPECT_EQ(check.status, 1);
    EXPECT_THAT(check.out, HasSubstr("sound 1, byte 1024: the sound holds nothing, not even its "
                                     "end word FF FF: the game plays on into the next sound"));
}

TEST_F(TextAndImportCli, AFileThatIsPlainlyNoBankIsReadByNoCommandAndWrittenOnlyWhenForced) {
    // Grows to at least 3000 bytes, more than the 1024 of header and table, so the file cannot be
    // refused merely for being too short.
    std::string notes;
    while (notes.size() < 3000) notes += "Shopping: eggs, flour, milk, a new speaker cable.\n";
    writeText(at("notes.txt"), notes);
    const Bytes original = readFile(at("notes.txt"));
    writeText(at("one.txt"), "tonebank-text 1\nsound 1 \"ONE\" 0 0\nA4\n");
    std::vector<float> tone;
    for (int i = 0; i < 4800; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    writeWav(at("tone.wav"), tone, 48000, 1);
    // Takes in commands that only read a bank as well as import and build, which would write over
    // the file.
    const std::vector<std::vector<std::string>> refused = {
        {"list", "notes.txt"},
        {"list", "--json", "notes.txt"},
        {"dump", "notes.txt"},
        {"export", "notes.txt", "1", "-o", "one.wav"},
        {"play", "notes.txt"},
        {"render", "notes.txt"},
        {"import", "notes.txt", "3", "tone.wav"},
        {"build", "one.txt", "-o", "notes.txt"},
        {"build", "one.txt", "--onto", "notes.txt"},
    };
    for (const auto& args : refused) {
        CliResult r = run(args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_THAT(r.err, HasSubstr("not a sound bank")) << ::testing::PrintToString(args);
        // A single newline means a single line of error, with no further complaints from reading
        // the text as a bank.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    }
    EXPECT_EQ(readFile(at("notes.txt")), original);
    // For check the same fact is a finding, so it goes to standard output and not to standard
    // error.
    CliResult check = run({"check", "notes.txt"});
    EXPECT_EQ(check.status, 1);
    EXPECT_THAT(check.out, HasSubstr("notes.txt: file, byte 0: not a bank: its header is neither "
                                     "a bank's nor zeros"));
    // The export has left no one.wav either, nor any write a temporary.
    expectOnly({"notes.txt", "one.txt", "tone.wav"});

    // With --force the build replaces the notes entirely, and the result must pass check as a bank
    // of its own.
    ASSERT_EQ(run({"build", "one.txt", "-o", "notes.txt", "--force"}).status, 0);
    EXPECT_EQ(run({"check", "notes.txt"}).status, 0);
    // An empty file is an empty bank, and is written into without a word.
    writeText(at("empty.ck1"), "");
    EXPECT_EQ(run({"import", "empty.ck1", "3", "tone.wav"}).status, 0);
}

TEST_F(TextAndImportCli, ImportRefusesWhatItCannotUse) {
    writeText(at("notes.txt"), "not a recording");
    writeWav(at("low.wav"), std::vector<float>(4000, 0.1f), 4000, 1);
    // One second of pure silence at a rate that import accepts, so only the missing pitch can be
    // the reason to refuse it.
    writeWav(at("quiet.wav"), std::vector<float>(48000, 0.0f), 48000, 1);
    std::vector<float> tone;
    for (int i = 0; i < 4800; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    writeWav(at("tone.wav"), tone, 48000, 1);
    // Kept to show at the end that the recording survives being named as the bank to write to.
    const Bytes wav = readFile(at("tone.wav"));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 1 is for files that cannot be used and 2 for bad arguments. The cases with 2 use
    // quiet.wav, which alone would give 1, so they show that arguments are judged first. The name
    // THIRTEEN_LONG is 13 characters, one over the limit.
    const std::vector<Case> cases = {
        {{"import", "bank.ck1", "1", "notes.txt"},
         1,
         "cannot read notes.txt: it is not a recording in a format libsndfile reads"},
        {{"import", "bank.ck1", "1", "missing.wav"},
         1,
         "cannot read missing.wav: No such file or directory\n"},
        {{"import", "bank.ck1", "1", "low.wav"}, 1, "8000 to 192000 Hz"},
        {{"import", "bank.ck1", "1", "quiet.wav"}, 1, "no word with a clear pitch"},
        {{"import", "tone.wav", "1", "tone.wav"}, 1, "the recording itself"},
        {{"import", "bank.ck1", "64", "quiet.wav"}, 2, ""},
        {{"import", "bank.ck1", "1", "quiet.wav", "--name", "THIRTEEN_LONG"}, 2, "longer than 12"},
        {{"import", "bank.ck1", "1", "quiet.wav", "--name", "€"}, 2, "CP437 lacks"},
    };
    for (const Case& c : cases) {
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        // An empty message is found in any text, so for sound 64 only the status counts.
        EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, Not(HasSubstr("System error"))) << "libsndfile's own words";
    }
    // Cases that name this bank must fail before creating it, so not even an empty file may
    // remain.
    EXPECT_FALSE(fs::exists(at("bank.ck1")));
    EXPECT_EQ(readFile(at("tone.wav")), wav);
}

}  // namespace
}  // namespace tonebank::testing
