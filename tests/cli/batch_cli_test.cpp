// tonebank-cli list, check and export, run as a separate process on fixture banks.
#include <sndfile.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/bank_fixture.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the tool as a child process in a temporary folder and checks its exit status, messages and
// files. SetUp writes a bank with a steady tone, a sound whose name can't be used as a file name
// as it stands, and a sound with neither name nor samples. Status 2 stands for a command line that
// makes no sense, 1 for work that failed and 0 for success; many tests compare the wording as
// well, so a changed message shows up here. Exported audio is read back with readWav and measured
// by length, zero crossings and loudness, not compared with stored samples.
constexpr double kWordSeconds = 8192.0 / 1193180.0;

struct Wav {
    int rateHz = 0;
    int channels = 0;
    std::vector<float> samples;
};

Wav readWav(const fs::path& path) {
    // libsndfile expects the format field to be zero when it opens an ordinary file for reading,
    // hence the braces. It fills in the rate, channels and frame count itself.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // An exception makes the running test fail at this point, where an empty Wav would only lead
    // to confusing failures in the measurements that follow.
    if (!file) throw std::runtime_error("cannot read " + path.string());
    Wav wav{info.samplerate, info.channels,
            std::vector<float>(static_cast<std::size_t>(info.frames))};
    sf_readf_float(file, wav.samples.data(), info.frames);
    sf_close(file);
    return wav;
}

// Upward zero crossings in [from, to): a tone of 1193180 / d Hz crosses that often per second.
int crossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int n = 0;
    // Starts one past `from` because each sample is compared with the one before it, and stops at
    // the end of the recording if `to` lies beyond it. A sample of exactly 0 counts as already up,
    // so a crossing that lands on 0 is counted once.
    for (std::size_t i = from + 1; i < to && i < s.size(); ++i) n += s[i - 1] < 0 && s[i] >= 0;
    return n;
}

class BatchCli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<FixtureSound> sounds(3);
        // 1161 Hz for about a second. Divisor 0x0404 has no byte 00 or FF, which the editor's
        // playback turns into FF and 00; both players reload it every word, which makes 8 upward
        // crossings a word.
        sounds[0] = {"TONE", std::vector<std::uint16_t>(146, 0x0404), 7, 8};
        // The slash, the dots and the control byte each need replacing in a file name, and the
        // slash would otherwise lead into another folder. The two zero samples are silence within
        // the sound.
        sounds[1] = {"A/B..\x01", {2000, 0, 0, 2000}};
        // An empty name leaves the slot number alone as the file name, 03.wav.
        sounds[2] = {"", {}};
        bank_ = work_.path() / "bank.ck1";
        writeFile(bank_, makeBankFile(sounds));
    }

    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }

    TempDir work_;
    TempDir tmp_;
    fs::path bank_;
};

TEST_F(BatchCli, UsageErrorsExit2WithAMessageOnStderr) {
    // Each line breaks one rule: a missing or unknown command, too few or too many arguments,
    // options that exclude each other, a number out of range or a malformed list. A dash is
    // refused where the bank would have to be written back (build --onto and import), and two
    // sounds can't go into one .wav file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"list"},
        {"render", "a", "b"},
        {"build", "a.txt"},
        {"build", "a.txt", "-o", "x.ck1", "--onto", "y.ck1"},
        {"build", "a.txt", "--onto", "y.ck1", "--renumber", "3"},
        {"build", "a.txt", "--onto", "y.ck1", "--renumber", "3:64"},
        {"build", "a.txt", "--onto", "-"},
        {"import", "-", "1", "a.wav"},
        {"export", "bank.ck1"},
        {"export", "bank.ck1", "1", "2", "-o", "x.wav"},
        {"export", "bank.ck1", "64", "-o", "out"},
        {"export", "bank.ck1", "-o", "out", "--rate", "12"},
        {"export", "bank.ck1", "-o", "out", "--as", "radio"},
        {"export", "bank.ck1", "-o", "out", "--rate"},
        {"export", "bank.ck1", "0", "-o", "out"},
        {"export", "bank.ck1", "5-3", "-o", "out"},
        {"export", "bank.ck1", "1,,2", "-o", "out"},
        {"export", "bank.ck1", "1-", "-o", "out"},
        {"export", "bank.ck1", "1-64", "-o", "out"},
        {"export", "bank.ck1", "two", "-o", "out"},
    };
    for (const auto& args : cases) {
        CliResult r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(args);
    }
    // Arguments are checked before anything is made, so not even the output folder may be there.
    EXPECT_FALSE(fs::exists(work_.path() / "out"));
}

TEST_F(BatchCli, UsageErrorsSayWhatIsWrongInTheToolsOwnWords) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Near misses get a suggestion, and numbers out of range are told apart from words that are no
    // number. The last case shows that a long argument is cut to 40 characters and an ellipsis, so
    // that it can't flood the terminal.
    const std::vector<Case> cases = {
        {{"lst", "bank.ck1"}, "tonebank-cli: unknown command 'lst'; did you mean 'list'?"},
        {{"exprot", "bank.ck1"}, "did you mean 'export'?"},
        {{"list", "--jsn", "bank.ck1"}, "unexpected argument '--jsn'; did you mean '--json'?"},
        {{"import", "bank.ck1", "64", "x.wav"}, "sound 64 is out of range: sounds are 1 to 63"},
        {{"export", "bank.ck1", "-o", "out", "--rate", "7000"},
         "--rate: 7000 is out of range: 8000 to 192000"},
        {{"export", "bank.ck1", "-o", "out", "--rate", "fast"},
         "--rate: 'fast' is not a number from 8000 to 192000"},
        {{"export", "bank.ck1", "-o", "out", "--as", "radio"},
         "'radio' is neither game nor editor"},
        {{"import", "bank.ck1", "1", "x.wav", "--offset", "-5"},
         "--offset: -5 is out of range: 0 to 600000"},
        // The empty value would otherwise take the next argument as its own.
        {{"export", "bank.ck1", "--rate=", "-o", "out"},
         "tonebank-cli export: --rate= gives an empty value"},
        {{"export", "bank.ck1", "1", "-o", ""}, "--output: an empty name names no file"},
        {{"build", "x.txt", "-o", ""}, "--output: an empty name names no file"},
        {{std::string(1000, 'q')}, "unknown command '" + std::string(40, 'q') + "…'"},
    };
    for (const Case& c : cases) {
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, Not(HasSubstr("Value "))) << "CLI11's own words";
        // A bound on the whole message: the 1000-character command would break it if it were
        // echoed in full.
        EXPECT_LT(r.err.size(), 200u);
    }
    EXPECT_FALSE(fs::exists(work_.path() / "out"));
}

TEST_F(BatchCli, ListShowsEverySoundWithItsAttributesAndDuration) {
    CliResult r = run({"list", "bank.ck1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The duration counts one word more than the 146 samples, the end word: 147 * 8192 / 1193180 s
    // is 1009.3 ms.
    EXPECT_THAT(r.out, HasSubstr(" 1  TONE              7      8      146    "));
    EXPECT_THAT(r.out, HasSubstr("1009.3"));  // 147 words of 8192 clocks
    CliResult json = run({"list", "--json", "bank.ck1"});
    ASSERT_EQ(json.status, 0);
    // Byte 01 of the name comes out as the glyph that the PC's character set shows for it, not as
    // a JSON escape.
    EXPECT_THAT(json.out, HasSubstr("\"name\": \"A/B..☺\""));
    // Empty slots are listed too: the fixture gives three sounds, but the numbers run up to 63.
    EXPECT_THAT(json.out, HasSubstr("\"number\": 63"));
}

TEST_F(BatchCli, CheckPassesAGoodBankAndReportsADamagedOne) {
    EXPECT_EQ(run({"check", "bank.ck1"}).status, 0);
    Bytes file = readFile(bank_);
    // A sound's length is the distance from its start to the next sound's start. Byte 32 holds the
    // start of sound 2, after the 16-byte header and the 16-byte entry of sound 1, so the value
    // 1027 leaves sound 1 with 3 bytes.
    putWord(file, 16 + 16, static_cast<std::uint16_t>(1024 + 3));  // sound 1 becomes odd
    writeFile(bank_, file);
    CliResult r = run({"check", "bank.ck1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("sound 1, byte 1024: odd length 3"));
    EXPECT_EQ(run({"check", "missing.ck1"}).status, 1);
}

// A sample FF FF stops every reader of the sound: check says where and what is lost, and list
// counts the samples that are played, with the stored count beside them.
TEST_F(BatchCli, AnFfFfInsideASoundIsReportedAndListCountsWhatIsPlayed) {
    std::vector<std::uint16_t> words(10, 0x0404);
    // Index 3 is sample 4, at byte 1024 + 3 * 2 = 1030. Six of the ten samples come after it.
    words[3] = 0xFFFF;
    writeFile(bank_, makeBankFile({{"CUT", words}, {"WHOLE", {1, 2}}}));
    CliResult check = run({"check", "bank.ck1"});
    EXPECT_EQ(check.status, 1);
    EXPECT_THAT(check.out, HasSubstr("sound 1, byte 1030: sample 4 of 10 is FF FF, where every "
                                     "reader stops the sound: the 6 samples after it are never "
                                     "played\n"));
    EXPECT_THAT(check.out, Not(HasSubstr("sound 2")));

    CliResult list = run({"list", "bank.ck1"});
    ASSERT_EQ(list.status, 0) << list.err;
    // Three samples and the end word are played: 4 words.
    EXPECT_THAT(list.out, HasSubstr(" 1  CUT               0      0        3      27.5  of 10 "
                                    "stored: FF FF at sample 4\n"));
    // A sound without FF FF inside gets no note at the end of its line, hence the line end in the
    // expected text. Its two samples and the end word make 3 words, 20.6 ms.
    EXPECT_THAT(list.out, HasSubstr(" 2  WHOLE             0      0        2      20.6\n"));
    CliResult json = run({"list", "--json", "bank.ck1"});
    EXPECT_THAT(json.out, HasSubstr("\"samples\": 3, \"stored_samples\": 10,"));
}

TEST_F(BatchCli, ExportWritesOneWavPerSoundWithSafeNames) {
    CliResult r = run({"export", "bank.ck1", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(work_.path() / "out" / "01-TONE.wav"));
    // Five characters are replaced, the slash, both dots and the control byte among them, one
    // underscore for each: A/B.. and byte 01 become A_B___.
    EXPECT_TRUE(fs::exists(work_.path() / "out" / "02-A_B___.wav")) << "no path from a name";
    EXPECT_TRUE(fs::exists(work_.path() / "out" / "03.wav"));
    EXPECT_TRUE(fs::exists(work_.path() / "out" / "63.wav"));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(work_.path() / "out")) {
        files += entry.path().extension() == ".wav";
    }
    // Sounds without samples get a file as well, so the count is that of the slots and not of the
    // sounds that can be heard.
    EXPECT_EQ(files, 63) << "nothing else, no partial files";
}

TEST_F(BatchCli, ExportAsTheGameAndAsTheEditorPlayTheToneForItsWords) {
    struct Case {
        std::vector<std::string> as;  // no option: the default, which is the game
        double words;
    };
    // The game plays the 146 words; the editor also plays the end word and lets its rest run
    // out: two more periods of 8192 clocks. Before them a lead-in of 16 frames, after them the
    // filters' 100 ms tail.
    const Case cases[] = {{{"--as", "game"}, 146}, {{"--as", "editor"}, 148}, {{}, 146}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.as.empty() ? "default" : c.as[1]);
        // An output name that ends in .wav is taken as the file for the one chosen sound. The rate
        // is given so that the sample positions used below are fixed.
        std::vector<std::string> args = {"export",   "bank.ck1", "1",    "-o",
                                         "tone.wav", "--rate",   "44100"};
        args.insert(args.end(), c.as.begin(), c.as.end());
        ASSERT_EQ(run(args).status, 0);
        Wav wav = readWav(work_.path() / "tone.wav");
        EXPECT_EQ(wav.rateHz, 44100);
        EXPECT_EQ(wav.channels, 1);
        const double seconds = static_cast<double>(wav.samples.size()) / 44100.0;
        // One word lasts 8192 / 1193180 s, or 6.87 ms. The game's file should therefore last about
        // 1.1027 s and the editor's about 1.1165 s. The 2 ms allowed are less than a third of a
        // word, so a single word too many or too few is noticed.
        EXPECT_NEAR(seconds, 16.0 / 44100.0 + c.words * kWordSeconds + 0.1, 0.002);
        // Half a second in the middle of the tone: 72.8 words.
        EXPECT_NEAR(crossings(wav.samples, 11025, 33075), 0.5 / kWordSeconds * 8, 2);
    }
}

double rmsOf(const std::vector<float>& s) {
    // Summed in double, because adding tens of thousands of small squares in float would lose
    // precision. The recording must not be empty, which the caller asserts first.
    double sum = 0.0;
    for (float v : s) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// Every rate the tool accepts gives the same sound: no filter running away at a low rate, about
// the same loudness, the silent words before the first tone kept, and a file that starts and
// ends at rest.
TEST_F(BatchCli, ExportAtAnyRateIsTheSameSoundFromRestToRest) {
    // Four silent words, then tones from 400 Hz to 3 kHz.
    std::vector<std::uint16_t> words(4, 0);
    // The divisors fall from 3000 to 660 in steps of 60, which gives rising tones from about 398
    // Hz to 1808 Hz. All of them lie below half of the lowest rate tried, 8000 Hz.
    for (int k = 0; k < 40; ++k) words.push_back(static_cast<std::uint16_t>(3000 - 60 * k));
    writeFile(work_.path() / "sweep.ck1", makeBankFile({{"SWEEP", words}}));
    // One step of a 16-bit sample, the measure for how near to rest the first and last samples
    // must be.
    constexpr float kLsb = 1.0f / 32768.0f;
    for (const char* as : {"game", "editor"}) {
        double reference = 0.0;
        // 48000 has to stay first: its loudness is the reference for the other rates, and until it
        // is set the ratio below would divide by zero.
        for (int rate : {48000, 22050, 11025, 8000}) {
            SCOPED_TRACE(::testing::Message() << "--as " << as << " at " << rate << " Hz");
            ASSERT_EQ(run({"export", "sweep.ck1", "1", "-o", "s.wav", "--rate",
                           std::to_string(rate), "--as", as})
                          .status,
                      0);
            const Wav wav = readWav(work_.path() / "s.wav");
            ASSERT_FALSE(wav.samples.empty());
            const auto [low, high] = std::minmax_element(wav.samples.begin(), wav.samples.end());
            EXPECT_LT(std::max(-*low, *high), 0.8f) << "clear of full scale";
            EXPECT_LE(std::fabs(wav.samples.front()), 2 * kLsb);
            EXPECT_LE(std::fabs(wav.samples.back()), 2 * kLsb);
            const double rms = rmsOf(wav.samples);
            if (rate == 48000) reference = rms;
            // 3 dB either way allows a factor of about 1.4. At 48000 the recording is compared
            // with itself and gives 0.
            EXPECT_NEAR(20.0 * std::log10(rms / reference), 0.0, 3.0);
            if (std::string(as) == "game") {
                // Nothing sounds before word 4, which starts 4 rest periods after word 0.
                const auto loud = std::find_if(wav.samples.begin(), wav.samples.end(),
                                               [](float v) { return std::fabs(v) > 0.01f; });
                const double start = 4.0 * kWordSeconds * rate;
                // The allowance has a part in time, 2 ms, and a fixed part of 20 frames, because
                // the 16-frame lead-in does not shrink with the rate. At 8000 Hz the start is
                // expected at frame 220, give or take 36. If nothing is loud, `loud` is the end
                // and the check fails.
                EXPECT_NEAR(static_cast<double>(loud - wav.samples.begin()), start,
                            0.002 * rate + 20);
            }
        }
    }
}

TEST_F(BatchCli, OptionsTakeTheirValueAfterASpaceOrAnEqualsSign) {
    ASSERT_EQ(
        run({"export", "bank.ck1", "1", "--output=tone.wav", "--rate=22050", "--as=editor"}).status,
        0);
    EXPECT_EQ(readWav(work_.path() / "tone.wav").rateHz, 22050);
    // Options may come before the bank and between it and the sound numbers. The second export
    // also writes over the tone.wav that the first one left.
    ASSERT_EQ(run({"export", "--rate", "8000", "bank.ck1", "-o", "tone.wav", "1"}).status, 0);
    EXPECT_EQ(readWav(work_.path() / "tone.wav").rateHz, 8000);
}

TEST_F(BatchCli, SoundNumbersTakeListsAndRangesOverSeveralArguments) {
    CliResult r = run({"export", "bank.ck1", "2-3,63", "1", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Files are written in the order the numbers were given, not sorted: sound 1 comes last
    // because its argument does.
    EXPECT_EQ(r.out, "out/02-A_B___.wav\nout/03.wav\nout/63.wav\nout/01-TONE.wav\n");
    CliResult bad = run({"export", "bank.ck1", "1-70", "-o", "out"});
    EXPECT_THAT(bad.err, HasSubstr("sound 70 is out of range: sounds are 1 to 63"));
}

TEST_F(BatchCli, ABankIsFoundAsTheEditorFindsIt) {
    fs::create_directory(work_.path() / "ep2");
    // The copy has a lower-case name, so finding it through the folder or as Sounds.Ck1 needs a
    // search that ignores case on a file system that does not.
    fs::copy_file(bank_, work_.path() / "ep2" / "sounds.ck1");
    const std::vector<std::string> found[] = {
        {"list", "BANK.CK1"},  // another letter case in the folder
        {"list", "ep2"},       // a folder: its SOUNDS.CK1, in any case
        {"list", "ep2/"},
        {"list", "./ep2/Sounds.Ck1"},
    };
    for (const auto& args : found) {
        CliResult r = run(args);
        EXPECT_EQ(r.status, 0) << args[1] << ": " << r.err;
        EXPECT_THAT(r.out, HasSubstr(" 1  TONE ")) << args[1];
    }
    struct Failure {
        std::string bank;
        std::string message;
    };
    // Each failure names the part of the path that is at fault: the file, a missing folder, a file
    // used as a folder, or something that is neither.
    const Failure failures[] = {
        {"other.ck1", "cannot open other.ck1"},
        {"nowhere/bank.ck1", "there is no folder nowhere"},
        {"bank.ck1/x", "bank.ck1 is not a folder"},
        {"/dev/null", "/dev/null is neither a bank file nor a folder"},
    };
    for (const auto& f : failures) {
        CliResult r = run({"check", f.bank});
        EXPECT_EQ(r.status, 1) << f.bank;
        EXPECT_THAT(r.err, HasSubstr(f.message));
    }
}

// A control byte other than the line ends, which a terminal would act on.
bool hasControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // The cast matters where char is signed: the bytes of a UTF-8 glyph, 0x80 and above, would
        // be negative, count as less than 0x20 and be reported as control bytes. A tab does count
        // as one.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n') || b == 0x7F;
    });
}

TEST_F(BatchCli, NamesAndFileNamesReachTheTerminalAsGlyphsNeverAsControlCodes) {
    // A name that would set the terminal's title, in a bank whose file name clears the screen.
    const std::string evilFile = "evil\x1b[2J.ck1";
    writeFile(work_.path() / evilFile, makeBankFile({{"\x1b]0;pwned\x07", {0x0404}}}));
    struct Case {
        std::vector<std::string> args;
        std::string shown;  // on standard output or standard error
    };
    // The cases bring the bytes in through sound names, bank names, folders, options, output names
    // and text files, since each is echoed by a different message. ESC should show as a left arrow
    // and BEL as a bullet, while in the exported file's own name they become underscores.
    const std::vector<Case> cases = {
        {{"list", evilFile}, " 1  \u2190]0;pwned\u2022   "},
        {{"check", evilFile}, "evil\u2190[2J.ck1: "},
        {{"check", "gone\x1b]0;x\x07.ck1"}, "gone\u2190]0;x\u2022.ck1"},
        {{"check", "nowhere\x07/bank.ck1"}, "there is no folder nowhere\u2022"},
        {{"list", "--colour\x1b[31m", "bank.ck1"}, "\u2190[31m"},
        {{"export", evilFile, "1", "-o", "out\x1b[0m"}, "out\u2190[0m/01-__0_pwned_.wav"},
        {{"build", "text\x1b[2J", "-o", "new.ck1"}, "cannot open text\u2190[2J"},
        {{"import", "bank.ck1", "1", "rec\x07.wav"}, "cannot read rec\u2022.wav"},
        {{"import", "bank.ck1", "1", "rec.wav", "--name", "\x1b[5m"}, "the name '\u2190[5m'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        CliResult r = run(c.args);
        EXPECT_FALSE(hasControlBytes(r.out)) << r.out;
        EXPECT_FALSE(hasControlBytes(r.err)) << r.err;
        EXPECT_THAT(r.out + r.err, HasSubstr(c.shown));
    }
}

TEST_F(BatchCli, AFifoAsTheBankIsRefusedByEveryCommandWithoutWaiting) {
    // Opening a FIFO to read waits until someone opens it to write, and nobody does here. A
    // command that opened the bank before looking at its type would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((work_.path() / "pipe.ck1").c_str(), 0600), 0);
    // The same trap behind a folder name: the type must be checked on the file found inside, not
    // only on the path that was given.
    fs::create_directory(work_.path() / "folder");
    ASSERT_EQ(::mkfifo((work_.path() / "folder" / "SOUNDS.CK1").c_str(), 0600), 0);
    // Good inputs for the commands that read one before the bank.
    ASSERT_EQ(run({"export", "bank.ck1", "1", "-o", "tone.wav"}).status, 0);
    CliResult text = run({"dump", "bank.ck1"});
    ASSERT_EQ(text.status, 0);
    writeFile(work_.path() / "text", Bytes(text.out.begin(), text.out.end()));
    for (const std::string bank : {"pipe.ck1", "folder"}) {
        const std::vector<std::vector<std::string>> commands = {
            {"list", bank},
            {"check", bank},
            {"export", bank, "-o", "out"},
            {"dump", bank},
            {"render", bank},
            {"import", bank, "1", "tone.wav"},
            {"build", "text", "-o", bank},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " " + bank);
            CliResult r = run(args);
            // Status 1 and not 2: the command line is in order, only the bank can't be used. Two
            // wordings are accepted for the refusal.
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_THAT(r.err, ::testing::AnyOf(HasSubstr("is neither a bank file nor a folder"),
                                                HasSubstr("it is not a regular file")));
        }
    }
    EXPECT_FALSE(fs::exists(work_.path() / "out"));
    // A build that writes a new file and renames it over the old one would replace the FIFO
    // without opening it, so the type is checked again afterwards.
    EXPECT_TRUE(fs::is_fifo(work_.path() / "pipe.ck1")) << "never replaced by a file";
    EXPECT_TRUE(fs::is_fifo(work_.path() / "folder" / "SOUNDS.CK1"));
}

TEST_F(BatchCli, CheckOnAFileLargerThanAnyBankSaysHowLargeItIs) {
    const fs::path huge = work_.path() / "huge.ck1";
    fs::copy_file(bank_, huge);
    // Growing the file fills it with zeros up to 16 MiB, 16777216 bytes, and usually takes up no
    // disk space for them.
    fs::resize_file(huge, 16u << 20);
    CliResult r = run({"check", "huge.ck1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("huge.ck1: file, byte 4194304: the file is 16777216 bytes, larger "
                                 "than any bank can be"));
    // Everything past the fixture's own size counts as extra, so the expected number is worked out
    // from bank_ and need not change when the fixture does.
    const std::size_t end = readFile(bank_).size();
    EXPECT_THAT(r.out, HasSubstr(std::to_string((16u << 20) - end) + " bytes of data after"));
}

TEST_F(BatchCli, ExportWritesNothingThroughALinkPlantedInItsFolder) {
    // Links under every name a temporary beside tone.wav could have had as NAME.part-PID, for
    // the process ids the next programs will get, aimed at a file of someone else's.
    const fs::path victim = tmp_.path() / "victim";
    writeFile(victim, {'v'});
    // Linux gives the last process id handed out here, and the next ones normally follow it. Where
    // the file can't be read, pid stays 0 and the links get the numbers 1 to 400.
    std::ifstream lastPid("/proc/sys/kernel/ns_last_pid");
    long pid = 0;
    lastPid >> pid;
    std::set<std::string> planted;
    // 400 numbers leave room for other processes that start between this point and the export.
    for (long p = pid + 1; p <= pid + 400; ++p) {
        const std::string name = "tone.wav.part-" + std::to_string(p);
        fs::create_symlink(victim, work_.path() / name);
        planted.insert(name);
    }

    CliResult r = run({"export", "bank.ck1", "1", "-o", "tone.wav"});
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(readFile(victim), Bytes{'v'}) << "the export wrote through a link";
    EXPECT_FALSE(fs::is_symlink(work_.path() / "tone.wav"));
    // With no --rate the export uses 48000 Hz. Reading the file also shows that a whole recording
    // was written there.
    EXPECT_EQ(readWav(work_.path() / "tone.wav").rateHz, 48000);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(work_.path())) {
        left.insert(entry.path().filename().string());
    }
    planted.insert({"bank.ck1", "tone.wav"});
    // The whole folder is compared, so this fails on a leftover temporary of whatever name and
    // also if one of the planted links was removed.
    EXPECT_EQ(left, planted) << "no temporary left beside it";
}

TEST_F(BatchCli, ASingleOutputFileThatIsNotARegularFileIsNeverWrittenOver) {
    ASSERT_EQ(::mkfifo((work_.path() / "fifo.wav").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((work_.path() / "fifo.ck1").c_str(), 0644), 0);
    // The target does not exist. Writing through the link would create elsewhere.wav, which the
    // check further down would find.
    fs::create_symlink(work_.path() / "elsewhere.wav", work_.path() / "link.wav");
    std::ofstream(work_.path() / "one.txt") << "tonebank-text 1\nsound 1 \"A\" 0 0\nA4\n";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"export", "bank.ck1", "1", "-o", "fifo.wav"}, "fifo.wav is a FIFO, not a regular file"},
        {{"export", "bank.ck1", "1", "-o", "link.wav"},
         "link.wav is a symbolic link, not a regular file"},
        {{"build", "one.txt", "-o", "fifo.ck1"}, "fifo.ck1 is neither a bank file nor a folder"},
    };
    for (const Case& c : cases) {
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
    }
    EXPECT_TRUE(fs::is_fifo(work_.path() / "fifo.wav"));
    EXPECT_TRUE(fs::is_fifo(work_.path() / "fifo.ck1"));
    // is_symlink looks at the link itself, so it holds although the target is missing. A file
    // renamed over the link would make it false.
    EXPECT_TRUE(fs::is_symlink(work_.path() / "link.wav"));
    EXPECT_FALSE(fs::exists(work_.path() / "elsewhere.wav"));
    // A folder is still made and filled as before.
    EXPECT_EQ(run({"export", "bank.ck1", "1", "-o", "folder"}).status, 0);
    EXPECT_TRUE(fs::exists(work_.path() / "folder/01-TONE.wav"));
}

TEST_F(BatchCli, EveryCommandHasItsOwnHelp) {
    for (const char* command : {"list", "check", "export", "render"}) {
        // Three ways to ask for the same help. It goes to standard output with status 0, unlike a
        // usage error, so standard error must stay empty.
        for (const auto& args :
             {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "-h"},
              std::vector<std::string>{"help", command}}) {
            CliResult r = run(args);
            EXPECT_EQ(r.status, 0) << command;
            EXPECT_THAT(r.out, ::testing::StartsWith(std::string("Usage: tonebank-cli ") + command +
                                                     " BANK"));
            EXPECT_THAT(r.out, HasSubstr("the bank file, or a folder holding SOUNDS.CK1"));
            EXPECT_EQ(r.err, "");
        }
    }
    CliResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::StartsWith("tonebank-cli "));
}

TEST_F(BatchCli, OutputThatCannotBeWrittenIsAFailureThatSaysSo) {
    // Writing to this device fails with "No space left on device" although opening it works.
    // Systems without it skip the test.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::vector<std::vector<std::string>> cases = {
        {"list", "bank.ck1"},
        {"list", "--json", "bank.ck1"},
        {"check", "bank.ck1"},
        {"dump", "bank.ck1"},
        {"render", "bank.ck1"},
        {"export", "bank.ck1", "1", "-o", "out"},
        {"--help"},
        {"dump", "--help"},
        {"--version"},
    };
    // Buffered output may fail only when it is flushed at the end, so a command that ignores that
    // last step would report success. Short outputs such as --version are in the list because they
    // fit into the buffer whole.
    for (const auto& args : cases) {
        CliResult r = runCliInto(work_.path(), tmp_.path(), args, "/dev/full");
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_THAT(r.err, HasSubstr("cannot write to standard output: No space left on device"))
            << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace tonebank::testing
