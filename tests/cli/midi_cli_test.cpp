// tonebank-cli export and import of MIDI files, run as a separate process: every real sound out
// to a file and back within 1 % of each divisor, the voice a file gives named, and files and
// options it cannot use refused with the bank left as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/bank_fixture.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The words sound `k` of the bank file `file` plays, as the file holds them.
std::vector<std::uint16_t> playedWords(const Bytes& file, int k) {
    // Sound data is held as byte pairs, low byte first, so 2712 (0x0A98) comes from 0x98 then 0x0A
    // once fileForm has turned each byte back to the file's form.
    const soundbank::SoundBank bank = loadBank(file);
    const soundbank::Bytes& data = bank.sound(k).sampleData;
    std::vector<std::uint16_t> words;
    // Testing at + 1 against the size skips an odd last byte, and an empty sound gives no words
    // without the unsigned wrap that size() - 1 would have.
    for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
        const auto word = static_cast<std::uint16_t>(soundbank::fileForm(data[at + 1]) << 8 |
                                                     soundbank::fileForm(data[at]));
        // 0xFFFF ends the sound and is not returned; a 0 is a rest and is kept, so rests at the
        // end still count in the length.
        if (word == 0xFFFF) break;
        words.push_back(word);
    }
    return words;
}

// A Standard MIDI File of one track to a quarter of 960 ticks at 659106 us (10 ticks a word).
Bytes midiFile(int format, std::vector<Bytes> tracks) {
    // The header gives the format, the track count and the division, 0x03C0 = 960 ticks a quarter.
    // The tempo is not part of it: without kTempoTrack among the tracks, MIDI's default of 500000
    // us a quarter holds.
    Bytes out = {'M',  'T',
                 'h',  'd',
                 0,    0,
                 0,    6,
                 0,    static_cast<std::uint8_t>(format),
                 0,    static_cast<std::uint8_t>(tracks.size()),
                 0x03, 0xC0};
    for (const Bytes& events : tracks) {
        // The chunk length has four bytes, of which only the low two are filled in, so a track
        // must stay under 65536 bytes. The events must bring their own end-of-track event, FF 2F
        // 00.
        const Bytes head = {'M',
                            'T',
                            'r',
                            'k',
                            0,
                            0,
                            static_cast<std::uint8_t>(events.size() >> 8),
                            static_cast<std::uint8_t>(events.size())};
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), events.begin(), events.end());
    }
    return out;
}

// Sets 0x0A0EA2 = 659106 us a quarter, so 10 ticks last 659106 * 10 / 960 = 6866 us, the length of
// one word (8192 / 1193180 s). It holds no notes, so a song that starts with it has its first
// voice in track 2.
const Bytes kTempoTrack = {0x00, 0xFF, 0x51, 0x03, 0x0A, 0x0E, 0xA2, 0x00, 0xFF, 0x2F, 0x00};

class MidiCli : public ::testing::Test {
  protected:
    // Relative names in the arguments mean files in work_, the same ones that at() names for the
    // test itself.
    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }
    fs::path at(const std::string& name) const { return work_.path() / name; }

    static std::vector<fs::path> realBanks() {
        std::vector<fs::path> banks = {fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1"};
        // The game's own bank joins in only where gameBankPath finds one; the demo bank is tested
        // everywhere.
        if (auto game = gameBankPath()) banks.push_back(*game);
        return banks;
    }

    TempDir work_;
    TempDir tmp_;
};

// The file export writes for sound `k` into `folder`: "07-NAME.mid", or "07.mid" unnamed.
fs::path exportedFile(const fs::path& folder, int k) {
    const std::string number = (k < 10 ? "0" : "") + std::to_string(k);
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The number must be followed by ".mid" or "-", so no longer number or other file can
        // match. With no match the path returned is empty, which the caller has to check.
        if (name == number + ".mid" || name.starts_with(number + "-")) return entry.path();
    }
    return {};
}

TEST_F(MidiCli, EveryRealSoundGoesOutAsAMidiFileAndComesBackWithinOnePercent) {
    for (const fs::path& bank : realBanks()) {
        SCOPED_TRACE(bank);
        const Bytes original = readFile(bank);
        // Imports write into the bank, so they work on a copy and the real file stays as it is.
        writeFile(at("copy.ck1"), original);
        // Files left from the bank before could carry the same number under another name, and
        // exportedFile takes the first match it meets.
        fs::remove_all(at("mid"));
        CliResult out = run({"export", "copy.ck1", "--format", "midi", "-o", "mid"});
        ASSERT_EQ(out.status, 0) << out.err;
        int sounds = 0;
        for (int k = 1; k <= soundbank::kSoundCount; ++k) {
            SCOPED_TRACE(k);
            // Taken from the original bytes, not from the copy, which the imports change as the
            // loop goes on.
            const std::vector<std::uint16_t> words = playedWords(original, k);
            const fs::path file = exportedFile(at("mid"), k);
            ASSERT_FALSE(file.empty());
            CliResult in = run({"import", "copy.ck1", std::to_string(k), file.string()});
            // Also true for a sound with no words at all. Such sounds export to a file without
            // notes, and import has to refuse it rather than empty the sound.
            if (std::all_of(words.begin(), words.end(), [](auto w) { return w == 0; })) {
                EXPECT_EQ(in.status, 1);
                EXPECT_THAT(in.err, HasSubstr("holds no notes; nothing written"));
                continue;
            }
            ASSERT_EQ(in.status, 0) << in.err;
            EXPECT_THAT(in.out, HasSubstr("from track 1"));
            ++sounds;
            const std::vector<std::uint16_t> back = playedWords(readFile(at("copy.ck1")), k);
            // Must stop the test on a mismatch, since the loop below indexes both lists by the
            // same w.
            ASSERT_EQ(back.size(), words.size()) << "silent words at the end kept";
            for (std::size_t w = 0; w < words.size(); ++w) {
                SCOPED_TRACE(w);
                if (words[w] == 0) {
                    EXPECT_EQ(back[w], 0);
                } else {
                    // The words are promoted to int before the subtraction, so the difference can
                    // be negative without wrapping. A divisor of 1000 may be off by 10, one below
                    // 100 not at all. Semitones lie about 6 % apart, so note numbers alone would
                    // not come this close for a divisor between two notes.
                    EXPECT_LE(std::abs(back[w] - words[w]), words[w] * 0.01);
                }
            }
        }
        // Keeps the test from passing on a bank where nearly every sound took the silent branch.
        EXPECT_GT(sounds, 10);
    }
}

TEST_F(MidiCli, AnExportedFileSaysWhatItsRestsMeanAndTakesOneSound) {
    writeFile(at("bank.ck1"), makeBankFile({{"BEEP", {2712, 2712, 0, 1356, 0, 0}}}));
    // No --format is given: the extension alone has to choose MIDI, in capitals too.
    ASSERT_EQ(run({"export", "bank.ck1", "1", "-o", "beep.MID"}).status, 0);
    const Bytes file = readFile(at("beep.MID"));
    // Built from a range, so the zero bytes of the file do not end the string and the searches
    // reach all of it.
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.substr(0, 4), "MThd");
    EXPECT_THAT(text, HasSubstr("the speaker off, as the game plays them"));
    EXPECT_THAT(text, HasSubstr("BEEP"));

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case is a mistake in the command line itself, hence status 2 for all of them, while
    // bank.ck1 is there and readable.
    const std::vector<Case> cases = {
        {{"export", "bank.ck1", "1", "2", "-o", "two.mid"}, "exactly one sound"},
        {{"export", "bank.ck1", "1", "-o", "ed.mid", "--as", "editor"}, "as the game does"},
        {{"export", "bank.ck1", "1", "-o", "r.mid", "--rate", "8000"}, "takes no --rate"},
        {{"export", "bank.ck1", "1", "-o", "w.mid", "--format", "wav"}, "not a .mid file"},
        {{"export", "bank.ck1", "1", "-o", "x", "--format", "mp3"}, "--format"},
    };
    for (const Case& c : cases) {
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
    }
    EXPECT_FALSE(fs::exists(at("two.mid")) || fs::exists(at("ed.mid")) || fs::exists(at("x")));
}

TEST_F(MidiCli, ImportTakesTheFirstVoiceWithNotesAndSaysWhichAndWhatElseThereIs) {
    // Track 2 "Lead" holds notes on channels 3 and 1, track 3 on channel 2.
    const Bytes file = midiFile(
        1, {kTempoTrack,
            {0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a',  'd',  0x00, 0x92, 69,   100,  0x00, 0x90,
             57,   100,  30,   0x82, 69,  0,   0x00, 0x80, 57,   0,    0x00, 0xFF, 0x2F, 0x00},
            {0x00, 0x91, 81, 100, 20, 0x81, 81, 0, 0x00, 0xFF, 0x2F, 0x00}});
    writeFile(at("song.mid"), file);
    struct Case {
        std::vector<std::string> options;
        std::vector<std::uint16_t> words;
        const char* says;
    };
    // Notes 69, 57 and 81 are 440, 220 and 880 Hz, so divisors 2712, 5424 and 1356; 30 ticks make
    // three words and 20 make two. With no options channel 3 is expected before channel 1, as its
    // note-on stands first in the track though both start at tick 0.
    const std::vector<Case> cases = {
        {{},
         {2712, 2712, 2712},
         "from track 2 'Lead', channel 3; notes also in track 2 channel 1, track 3 channel 2"},
        {{"--channel", "1"}, {5424, 5424, 5424}, "from track 2 'Lead', channel 1; notes also in"},
        {{"--track", "3"}, {1356, 1356}, "from track 3, channel 2; notes also in"},
    };
    for (const Case& c : cases) {
        // No bank is written beforehand, so the first import has to make bank.ck1; the later cases
        // replace sound 4 in that same file.
        std::vector<std::string> args = {"import", "bank.ck1", "4", "song.mid", "--name", "SONG"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CliResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.says));
        EXPECT_EQ(playedWords(readFile(at("bank.ck1")), 4), c.words);
        // Byte 68 is the first letter of sound 4's name: 16 bytes of header, three entries of 16,
        // then 4 bytes into its own entry.
        EXPECT_EQ(readFile(at("bank.ck1"))[16 + 3 * 16 + 4], 'S');
    }
}

TEST_F(MidiCli, ImportRefusesFilesAndOptionsItCannotUseAndWritesNothing) {
    const Bytes good =
        midiFile(0, {{0x00, 0x90, 69, 100, 20, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00}});
    writeFile(at("good.mid"), good);
    // Loses the end-of-track event while the chunk still claims 12 bytes and only 9 follow. The
    // chunk starts at byte 14, after the 14 bytes of the file header, which is the place the
    // message names.
    writeFile(at("cut.mid"), Bytes(good.begin(), good.end() - 3));
    writeFile(at("text.mid"), {'h', 'e', 'l', 'l', 'o'});
    // With no tempo event a tick is 500000 / 960 = 521 us, so this note of one tick is over long
    // before the middle of the first word at about 3433 us.
    writeFile(at("short.mid"),
              midiFile(0, {{0x00, 0x90, 69, 100, 1, 0x80, 69, 0, 20, 0xFF, 0x2F, 0x00}}));
    fs::create_directory(at("folder.mid"));
    const Bytes bank = makeBankFile({{"KEEP", {1000, 2000}}});
    writeFile(at("bank.ck1"), bank);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 1 is for a file that cannot be used, or a track it does not have; status 2 is for
    // options wrong in themselves, such as channel 17 or a name of 13 characters. Neither none.mid
    // nor take.wav exists, and the second must still be refused for its --track.
    const std::vector<Case> cases = {
        {{"import", "bank.ck1", "1", "cut.mid"}, 1, "cut.mid: track 1 at byte 14 says"},
        {{"import", "bank.ck1", "1", "text.mid"}, 1, "not a Standard MIDI File"},
        {{"import", "bank.ck1", "1", "short.mid"}, 1, "cover no word's middle"},
        {{"import", "bank.ck1", "1", "none.mid"}, 1, "cannot read none.mid"},
        {{"import", "bank.ck1", "1", "folder.mid"}, 1, "not a regular file"},
        {{"import", "bank.ck1", "1", "good.mid", "--track", "2"}, 1, "there is no track 2"},
        {{"import", "bank.ck1", "1", "good.mid", "--channel", "17"}, 2, "--channel"},
        {{"import", "bank.ck1", "1", "good.mid", "--name", "THIRTEEN_LONG"}, 2, "longer than 12"},
        {{"import", "bank.ck1", "1", "take.wav", "--track", "1"}, 2, "a voice of a MIDI file"},
    };
    for (const Case& c : cases) {
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
    }
    // Compared once after all the cases, byte for byte, so a write by any of them shows.
    EXPECT_EQ(readFile(at("bank.ck1")), bank);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The six are the four .mid files, folder.mid and bank.ck1.
    EXPECT_EQ(names.size(), 6u) << "no temporary left: " << ::testing::PrintToString(names);
}

}  // namespace
}  // namespace tonebank::testing
