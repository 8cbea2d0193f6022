// The bank as text: a dump builds back to the same file for banks laid out as the game's own, to
// the same sounds for any other bank that loads; words in every form; errors by line and column.
#include "soundbank/text_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "soundbank/loader.h"
#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

using testing::loadBank;
using testing::makeBankFile;
using testing::putWord;

// The file that the dump of `file` builds, or nothing after a test failure.
Bytes rebuilt(const Bytes& file) {
    const std::string text = dumpBankText(file, loadBank(file));
    TextParse parse = parseBankText(text);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(parse.errors.empty()) << describe(parse.errors.front()) << "\n" << text;
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // the missing text is caught here before it is dereferenced.
    if (!parse.text) return {};
    ImageResult image = textImage(*parse.text);
    EXPECT_TRUE(image.image) << image.problem;
    return image.image ? image.image->bytes : Bytes{};
}

// One sound of a bank laid out as the game lays out its files.
struct LaidOutSound {
    // layOut copies the name without checking its length: a 13th byte would land in the next
    // sound's record.
    Bytes name;  // up to 12 bytes, NUL-padded
    Bytes data;  // file form, as it stands
    std::uint8_t attr1 = 0;
    std::uint8_t attr2 = 0;
};

// Appends the end word and stores each word low byte first: {2000}, which is 0x07D0, becomes D0 07
// FF FF. An 0xFFFF among the given words stays where it is, so a sound can hold an end word in its
// middle.
Bytes endedWords(std::vector<std::uint16_t> words) {
    Bytes data;
    words.push_back(0xFFFF);
    for (std::uint16_t w : words) {
        data.push_back(static_cast<std::uint8_t>(w & 0xFF));
        data.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return data;
}

// Adds no NUL; the zeros already in the record pad a short name, and a name of 12 characters fills
// the field with no NUL at all.
Bytes nameOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Header "SND\0" with the data's end, 63, 60; offsets rising from 1024 without gaps; then
// `trailer`. Sounds past the given ones are empty.
Bytes layOut(const std::vector<LaidOutSound>& sounds, const Bytes& trailer) {
    // The header and the table are zeros to be patched in place, while the sound data gather
    // separately and are appended once the offsets are known.
    Bytes file(kDataStart, 0);
    std::size_t at = kDataStart;
    Bytes data;
    for (int k = 0; k < kSoundCount; ++k) {
        const std::size_t record = kHeaderBytes + kEntryBytes * static_cast<std::size_t>(k);
        // The offset goes in before the size is added, so a record holds its own sound's start. In
        // gameLayouts' plain bank the three sounds take 12, 62 and 8 bytes, which gives offsets
        // 1024, 1036 and 1098; sounds 4 to 63 are empty and share 1106.
        putWord(file, record, static_cast<std::uint16_t>(at));
        if (k < static_cast<int>(sounds.size())) {
            const LaidOutSound& sound = sounds[static_cast<std::size_t>(k)];
            file[record + 2] = sound.attr1;
            file[record + 3] = sound.attr2;
            std::copy(sound.name.begin(), sound.name.end(), file.begin() + record + 4);
            data.insert(data.end(), sound.data.begin(), sound.data.end());
            at += sound.data.size();
        }
    }
    file[0] = 'S';
    file[1] = 'N';
    file[2] = 'D';
    // By now the running offset is the end of the last sound, 1106 for the plain bank. The trailer
    // is appended later and does not count in this field.
    putWord(file, 4, static_cast<std::uint16_t>(at));
    putWord(file, 6, 63);
    putWord(file, 8, 60);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

const Bytes kLineEnd = {13, 10};

// A whole bank file and the words that name it in a failure's trace.
struct LayoutCase {
    const char* what;
    Bytes file;
};

std::vector<LayoutCase> gameLayouts() {
    // Between them these cover a zero word in the middle of a sound and a sound of nothing but
    // zeros, a name that fills its field, and attributes at 0 and 255.
    const std::vector<LaidOutSound> plain = {
        {nameOf("WALK"), endedWords({0x1200, 0, 0x0048, 60, 16420}), 128, 8},
        {nameOf("TWELVECHARSX"), endedWords(std::vector<std::uint16_t>(30, 2000)), 255, 0},
        {nameOf("SILENT"), endedWords({0, 0, 0}), 0, 1},
    };
    std::vector<LayoutCase> cases = {
        {"ends with 13 10", layOut(plain, kLineEnd)},
        {"ends with its last sound, as the game's own bank", layOut(plain, {})},
        {"ends with other bytes", layOut(plain, Bytes(40, 'x'))},
        {"sound 63 holds data",
         [] {
             // Every record gets data here, so the last table entry does not just repeat the end
             // of the data as in the other cases: 62 sounds of 4 bytes put LAST at 1272, and its 6
             // bytes end at 1278.
             std::vector<LaidOutSound> all(kSoundCount, {nameOf("P"), endedWords({2000})});
             all.back() = {nameOf("LAST"), endedWords({100, 200}), 1, 1};
             return layOut(all, {});
         }()},
        {"names with tails, CP437, quotes and backslashes",
         layOut({{{'A', 'B', 0, 'C', 'D'}, endedWords({1})},
                 {{1, '"', '\\', 0xFF, 0x82, 200, ' ', '#', 'Z'}, endedWords({2})},
                 {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, endedWords({3})},
                 {{' ', ' '}, endedWords({4})},
                 {{'X', 254, 'Y'}, endedWords({5})}},
                kLineEnd)},
        {"data that is not a clean run of words",
         layOut({{nameOf("ODD"), {0x10, 0x20, 0xFF, 0xFF, 0x33}},
                 {nameOf("NOEND"), {0x10, 0x20, 0x30, 0x40}},
                 {nameOf("ONEBYTE"), {0x7F}},
                 {nameOf("EMPTY"), {}, 4, 5},
                 {nameOf("MIDEND"), endedWords({0xFFFF, 1000})},
                 {nameOf("ENDONLY"), endedWords({})}},
                kLineEnd)},
    };
    Bytes zeroHeader = layOut(plain, kLineEnd);
    // Only the 16 header bytes are cleared. The table after them stays valid, so the sounds still
    // load and the rebuilt file must get its zeros back from the text.
    std::fill(zeroHeader.begin(), zeroHeader.begin() + kHeaderBytes, 0);
    cases.push_back({"a header of zeros", zeroHeader});
    Bytes ownHeader = layOut(plain, kLineEnd);
    // Flipping bits guarantees a changed byte: 1106 is 0x0452, and 0x52 ^ 0x55 is 0x07, so the
    // field reads 0x0407, or 1031. A header worked out afresh from the sounds would not match, so
    // the text has to carry this one.
    ownHeader[4] ^= 0x55;  // a size field that is wrong
    ownHeader[12] = 7;
    cases.push_back({"a header with its own fields", ownHeader});
    return cases;
}

TEST(TextForm, BuildOfTheDumpOfABankLaidOutAsTheGamesIsThatFile) {
    for (const LayoutCase& c : gameLayouts()) {
        SCOPED_TRACE(c.what);
        // Comparing whole files covers the header, the offsets and the trailer as well as the
        // sounds.
        EXPECT_EQ(rebuilt(c.file), c.file);
    }
}

void expectByteExactRoundTrip(const std::filesystem::path& path) {
    const Bytes file = testing::readFile(path);
    // A file no longer than its header and table has no sound data to check. ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_GT(file.size(), static_cast<std::size_t>(kDataStart)) << path;
    EXPECT_EQ(rebuilt(file), file);
}

TEST(TextForm, TheDemoBankRoundTripsByteForByte) {
    expectByteExactRoundTrip(std::filesystem::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1");
}

// The game's own bank is not part of the repository; a machine that has it checks it too.
TEST(TextForm, TheGamesBankRoundTripsByteForByte) {
    const auto path = testing::gameBankPath();
    // GTEST_SKIP returns from the test, so the path is dereferenced only when there is one.
    if (!path) GTEST_SKIP() << "no game bank on this machine";
    expectByteExactRoundTrip(*path);
}

// Compares what the loader makes of two banks, sound by sound from number 1, and leaves out
// offsets, header and trailer, which may differ between a bank and its rebuilt form.
void expectSameSounds(const SoundBank& a, const SoundBank& b) {
    for (int k = 1; k <= kSoundCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(a.sound(k).sampleData, b.sound(k).sampleData);
        EXPECT_EQ(a.sound(k).entry.name, b.sound(k).entry.name);
        EXPECT_EQ(a.sound(k).entry.attr1, b.sound(k).entry.attr1);
        EXPECT_EQ(a.sound(k).entry.attr2, b.sound(k).entry.attr2);
    }
}

TEST(TextForm, OtherBanksBuildBackToTheSameSounds) {
    Bytes gap = makeBankFile({{"A", {1, 2, 3}}, {"B", {4}}});
    gap.insert(gap.begin() + kDataStart, 6, 0xEE);  // data begin after a gap
    for (int k = 0; k < kSoundCount; ++k) {
        // Each offset moves up by the 6 bytes put in before the data, so every sound keeps its
        // content: an entry of 1024 becomes 1030. Without this the sounds would start inside the
        // gap.
        const std::size_t at = kHeaderBytes + kEntryBytes * static_cast<std::size_t>(k);
        putWord(gap, at, static_cast<std::uint16_t>((gap[at] | (gap[at + 1] << 8)) + 6));
    }
    Bytes falling = makeBankFile({{"A", {1, 2, 3}}, {"B", {4, 5}}, {"C", {6}}});
    // 0x0300 is 768, which lies before the data at 1024, so sound 2 starts inside the table and
    // the offsets no longer rise.
    putWord(falling, kHeaderBytes + kEntryBytes, 0x0300);  // sound 1 negative, sound 2 long
    Bytes shortFile = makeBankFile({{"A", std::vector<std::uint16_t>(50, 7)}});
    // Leaves 30 bytes, or 15 of the 50 words, while the table still promises the full length.
    shortFile.resize(kDataStart + 30);

    for (const Bytes& file : {gap, falling, shortFile}) {
        const SoundBank bank = loadBank(file);
        TextParse parse = parseBankText(dumpBankText(file, bank));
        ASSERT_TRUE(parse.text);
        ImageResult image = textImage(*parse.text);
        ASSERT_TRUE(image.image) << image.problem;
        // The rebuilt image goes through the loader again, so the comparison covers the written
        // offsets and not just the parsed sounds.
        expectSameSounds(loadBank(image.image->bytes), bank);
    }
}

TEST(TextForm, DumpWritesOneWordALineWithItsFrequencyAndNote) {
    const Bytes file = layOut({{nameOf("BEEP"), endedWords({2760, 0, 2712}), 3, 4}}, kLineEnd);
    const std::string text = dumpBankText(file, loadBank(file));
    // The line break at the front of the pattern ties the match to the start of a line. The longer
    // pattern that follows also fixes the order of the lines and that nothing stands between them.
    EXPECT_NE(text.find("\ntonebank-text 1\n"), std::string::npos) << text;
    // Divisor 2760 gives about 432.3 Hz, 31 cents under A4. Divisor 2712 gives 439.96 Hz, a
    // fraction of a cent low, which rounds to zero and is written with a plus sign.
    EXPECT_NE(text.find("\nsound 1 \"BEEP\" 3 4  # 3 words, 0.02 s\n"
                        "2760  # 432.3 Hz  A4 -31c\n"
                        "off\n"
                        "2712  # 440.0 Hz  A4 +0c\n"),
              std::string::npos)
        << text;
    // A sound that holds no byte builds as it was only through its no-end.
    EXPECT_NE(text.find("\nsound 2 \"\" 0 0  # 0 words, 0.00 s\nno-end\n"), std::string::npos)
        << text;
}

TEST(TextForm, SoundsATextLeavesOutHoldTheirEndWordAndAreLeftOutOfItsDump) {
    TextParse parse = parseBankText("tonebank-text 1\nsound 2 \"S\" 0 0\nA4\n");
    ASSERT_TRUE(parse.text) << describe(parse.errors.front());
    ImageResult image = textImage(*parse.text);
    ASSERT_TRUE(image.image) << image.problem;
    const SoundBank built = loadBank(image.image->bytes);
    // The neighbours on both sides of the given sound and one far from it. Sound 63 is checked by
    // itself because no table entry follows it to mark its end.
    for (int k : {1, 3, 62}) {
        EXPECT_EQ(built.sound(k).sampleData, (Bytes{kEndByte, kEndByte})) << "sound " << k;
    }
    EXPECT_EQ(built.sound(63).sampleData, (Bytes{kEndByte, kEndByte})) << "sound 63";
    const std::string dump = dumpBankText(image.image->bytes, built);
    // The space after the number keeps sounds 10 to 19 from matching.
    EXPECT_EQ(dump.find("sound 1 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("sound 2 "), std::string::npos) << dump;
    EXPECT_EQ(dump.find("sound 3 "), std::string::npos) << dump;
}

TEST(TextForm, ANameIsWrittenAsTheEditorShowsItWithOnlyByte255Escaped) {
    // 254 is the square the editor shows; 255 shows blank, like a space, so it is written out.
    const Bytes file = layOut({{{'X', 254, 'Y', 255}, endedWords({1})}}, kLineEnd);
    const std::string text = dumpBankText(file, loadBank(file));
    EXPECT_NE(text.find("sound 1 \"X■Y\\xFF\""), std::string::npos) << text;
    // Shows that the square is read back as byte 254 and the escape as 255, not merely that both
    // are printed.
    EXPECT_EQ(rebuilt(file), file);
}

TEST(TextForm, ASoundOfTheLargestLengthBuildsAndOneWordMoreIsRefused) {
    const std::string start = "tonebank-text 1\nsound 1 \"S\" 0 0\n";
    // 16382 words take 32764 bytes and the end word 2 more, 32766 in all. One further word makes
    // 32768, past the limit of 32767.
    TextParse largest = parseBankText(start + "A4*16382\n");
    ASSERT_TRUE(largest.text) << describe(largest.errors.front());
    EXPECT_EQ(largest.text->bank.sound(1).sampleData.size(), 32766u) << "16382 words and FF FF";
    ImageResult image = textImage(*largest.text);
    ASSERT_TRUE(image.image) << image.problem;
    EXPECT_EQ(loadBank(image.image->bytes).sound(1).sampleData.size(), 32766u);

    // The error belongs to the word that crosses the limit: the first one takes columns 1 to 8, so
    // the second starts at column 10.
    TextParse over = parseBankText(start + "A4*16382 A4\n");
    EXPECT_FALSE(over.text);
    ASSERT_EQ(over.errors.size(), 1u);
    EXPECT_EQ(describe(over.errors.front()),
              "3:10: sound 1 would be over 32767 bytes (16382 words and its end)");
}

// The dump follows the order of the list, not that of the bank, so sound 3 comes before sound 1.
TEST(TextForm, DumpOfChosenSoundsHoldsThoseOnly) {
    const Bytes file = makeBankFile({{"A", {1}}, {"B", {2}}, {"C", {3}}});
    const std::string text = dumpBankText(file, loadBank(file), {3, 1});
    EXPECT_LT(text.find("sound 3 \"C\""), text.find("sound 1 \"A\""));
    EXPECT_EQ(text.find("sound 2"), std::string::npos);
}

// The sound 1 that `words` (one line of a text) builds, in file form.
std::vector<std::uint16_t> wordsOf(const std::string& words) {
    TextParse parse = parseBankText("tonebank-text 1\nsound 1 \"S\" 0 0\n" + words + "\n");
    EXPECT_TRUE(parse.errors.empty()) << words << ": " << describe(parse.errors.front());
    std::vector<std::uint16_t> out;
    if (!parse.text) return out;
    const Bytes& data = parse.text->bank.sound(1).sampleData;
    // Reads pairs, low byte first, and would drop an odd last byte. fileForm turns the bytes held
    // in memory back to those of a file, and the end word stays in the result.
    for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
        out.push_back(
            static_cast<std::uint16_t>(fileForm(data[at]) | (fileForm(data[at + 1]) << 8)));
    }
    return out;
}

TEST(TextForm, WordsAreDivisorsHexOffNotesAndFrequencies) {
    struct Case {
        const char* words;
        std::vector<std::uint16_t> divisors;  // the end word follows them
    };
    // A note becomes the nearest divisor: A4 at 440 Hz is 2711.8, so 2712. The octave number goes
    // with the letter and the accidental is applied after it, so Cb4 is the pitch of B3 (4832) and
    // B#3 that of C4 (4561). A # right after a note letter is a sharp, while after a number or a
    // finished note it starts a comment. In "65535 1" the first word equals the end word and must
    // not end the sound.
    const std::vector<Case> cases = {
        {"2712", {2712}},
        {"0x0A98 0XFFFE", {2712, 0xFFFE}},
        {"off OFF 0", {0, 0, 0}},
        {"A4 a4 C#5 Bb3 Cb4 B#3 D0", {2712, 2712, 2152, 5119, 4832, 4561, 65009}},
        {"440Hz 523.25hz 18.3Hz", {2712, 2280, 65201}},
        {"A4*3 off*2 0x10*1", {2712, 2712, 2712, 0, 0, 16}},
        {"65535 1", {65535, 1}},
        {"C#4 c#4 2712# a comment A4", {4305, 4305, 2712}},
        {"A4#comment", {2712}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> expected = c.divisors;
        expected.push_back(0xFFFF);
        EXPECT_EQ(wordsOf(c.words), expected) << c.words;
    }
}

TEST(TextForm, CommentsBlankLinesAndDirectivesAreRead) {
    TextParse parse = parseBankText(
        "# a bank\n\n  tonebank-text 1   # the format\n"
        "header 53 4E 44 00 00 00 3F 00 3C 00 00 00 00 00 00 01\n"
        "sound 2 \"A\\x01\\\"B\" 0x10 255 # name with escapes\n"
        "name-tail 41 42\n"
        "no-end\n"
        "C#4 # a sharp is part of its word\n"
        "tail-byte 7F\n"
        "trailer 01\ntrailer 02 03\n");
    ASSERT_TRUE(parse.text) << describe(parse.errors.front());
    const BankText& text = *parse.text;
    ASSERT_TRUE(text.header);
    // The last of the 16 header bytes, the one the text sets to 01.
    EXPECT_EQ((*text.header)[15], 1);
    // Trailer lines add up in the order they are given.
    EXPECT_EQ(text.trailer, (Bytes{1, 2, 3}));
    const Sound& sound = text.bank.sound(2);
    EXPECT_EQ(sound.entry.attr1, 16);
    EXPECT_EQ(sound.entry.attr2, 255);
    // The tail is placed after the name's NUL: four name bytes, a zero, then 41 42, and zeros up
    // to 12.
    const std::array<std::uint8_t, kNameBytes> name = {'A', 1, '"', 'B', 0, 'A', 'B'};
    EXPECT_EQ(sound.entry.name, name);
    const Bytes fileData = {0xD1, 0x10, 0x7F};  // C#4 is divisor 4305, then the tail byte
    Bytes memory = fileData;
    // fileForm serves in both directions: here it turns file bytes into those in memory, in
    // wordsOf the reverse.
    for (std::uint8_t& b : memory) b = fileForm(b);
    EXPECT_EQ(sound.sampleData, memory);
    // Two bytes for the word and one for the tail byte; no-end keeps the end word's two bytes out.
    EXPECT_EQ(sound.soundLength, 3);
    // The parse leaves such a sound in its default state; its end word appears only in the image
    // that textImage builds.
    EXPECT_EQ(text.bank.sound(1), Sound{}) << "a sound not mentioned is empty";
}

TEST(TextForm, ErrorsNameTheirLineAndColumn) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        // Counted from 1 in characters, not bytes: in the name with the euro sign, two letters of
        // two bytes each come before it, so it stands at column 12 where a byte count would give
        // 14.
        int column;
        // A part of the message is enough, as the check searches for it.
        const char* message;
    };
    const std::string start = "tonebank-text 1\nsound 1 \"S\" 0 0\n";
    // The bank limits in numbers: sounds of 16000 words take 32002 bytes with their ends. Two of
    // them and one of 300 words (602) reach 65630 from 1024, past the largest 16-bit offset before
    // another sound is counted. With 193 words (388) the three end at 65416, and the end words of
    // the other 60 sounds add 120 to make 65536, one too many; that error is put at the last sound
    // given.
    const std::vector<Case> cases = {
        {"unknown word", start + "100 xyz 200\n", 3, 5, "unknown word 'xyz'"},
        {"note without octave", start + "  C#\n", 3, 3, "bad note 'C#'"},
        {"note below the lowest tone", start + "A4 C0\n", 3, 4, "bad note 'C0': out of range"},
        {"frequency out of range", start + "10Hz\n", 3, 1, "out of range, the timer plays 18.2 Hz"},
        {"divisor out of range", start + "A4 65536\n", 3, 4,
         "'65536' is out of range: a divisor is 0 to 65535"},
        {"hex divisor out of range", start + "0x10000\n", 3, 1, "out of range"},
        {"repeat out of range", start + "A4*99999999999\n", 3, 4,
         "the repeat '99999999999' is out of range: 1 to 1000000000"},
        {"repeat of 0", start + "A4 A4*0\n", 3, 7, "a repeat of 0"},
        {"repeat that is no number", start + "A4*x\n", 3, 4, "bad repeat"},
        {"sound 64", "tonebank-text 1\nsound 64 \"X\" 0 0\n", 2, 7,
         "sound '64' is out of range: sounds are numbered 1 to 63"},
        {"sound that is no number", "tonebank-text 1\nsound x \"X\" 0 0\n", 2, 7, "no number"},
        {"sound 0", "tonebank-text 1\n\nsound 0 \"X\" 0 0\n", 3, 7, "numbered 1 to 63"},
        {"unterminated name", "tonebank-text 1\nsound 1 \"ABC 0 0\n", 2, 9, "unterminated name"},
        {"name not quoted", "tonebank-text 1\nsound 1 ABC 0 0\n", 2, 9, "in quotes"},
        {"name too long", "tonebank-text 1\nsound 1 \"ABCDEFGHIJKLM\" 0 0\n", 2, 22, "12 bytes"},
        {"character CP437 lacks, columns in characters", "tonebank-text 1\nsound 1 \"éé€\" 0 0\n",
         2, 12, "no CP437 code"},
        {"bad escape", "tonebank-text 1\nsound 1 \"A\\q\" 0 0\n", 2, 11, "bad escape"},
        {"attribute over 255", "tonebank-text 1\nsound 1 \"A\" 256 0\n", 2, 13,
         "attribute '256' is out of range: an attribute is 0 to 255"},
        {"attribute that is no number", "tonebank-text 1\nsound 1 \"A\" 0 x\n", 2, 15,
         "bad attribute 'x'"},
        {"a byte-order mark is no character", "\xEF\xBB\xBFtonebank-text 2\n", 1, 15, "version 1"},
        {"words before a sound", "tonebank-text 1\nA4\n", 2, 1, "before the first sound"},
        {"sound given twice", start + "sound 1 \"T\" 0 0\n", 3, 7, "already given at line 2"},
        {"no format line", "sound 1 \"S\" 0 0\n", 1, 1, "first line must be"},
        {"another version", "# comment\ntonebank-text 2\n", 2, 15, "version 1"},
        {"empty text", "# only a comment\n", 1, 1, "empty"},
        {"bad byte", "tonebank-text 1\ntrailer 0D 0A1\n", 2, 12, "bad byte"},
        {"one hex digit", "tonebank-text 1\ntrailer D\n", 2, 9, "bad byte 'D': two hex digits"},
        {"short header", "tonebank-text 1\nheader 00 01\n", 2, 1, "16 bytes"},
        {"tail past the name field",
         "tonebank-text 1\nsound 1 \"ABCDEFGHIJ\" 0 0\nname-tail 01 02\n", 3, 1, "over 12"},
        {"sound over 32767 bytes", start + "A4*16000 A4*384\n", 3, 10, "over 32767 bytes"},
        {"bank over its offsets",
         start + "A4*16000\nsound 2 \"T\" 0 0\nA4*16000\nsound 3 \"U\" 0 0\nA4*300\n", 7, 1,
         "the bank would hold over"},
        {"bank over its offsets by the end words alone",
         start + "A4*16000\nsound 2 \"T\" 0 0\nA4*16000\nsound 3 \"U\" 0 0\nA4*193\n"
                 "sound 4 \"V\" 0 0\n",
         8, 1, "with their end words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextParse parse = parseBankText(c.text);
        // One error is enough to withhold the whole text, so a partly read bank is not returned.
        EXPECT_FALSE(parse.text);
        // front() needs an entry. A failure here leaves the test, so the cases after it do not
        // run.
        ASSERT_FALSE(parse.errors.empty());
        const TextError& error = parse.errors.front();
        EXPECT_EQ(error.line, c.line) << describe(error);
        EXPECT_EQ(error.column, c.column) << describe(error);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << describe(error);
    }
}

TEST(TextForm, ASoundWithoutItsEndWordFitsWhereOneWithItWouldNot) {
    // The 59 sounds the text leaves out take their end words, 118 bytes.
    TextParse parse = parseBankText(
        "tonebank-text 1\nsound 1 \"S\" 0 0\nA4*16000\nsound 2 \"T\" 0 0\nA4*16000\n"
        "sound 3 \"U\" 0 0\nA4*193\nsound 4 \"V\" 0 0\nno-end\n");
    ASSERT_TRUE(parse.text) << describe(parse.errors.front());
    ImageResult image = textImage(*parse.text);
    ASSERT_TRUE(image.image) << image.problem;
    // The data end at 1024 + 32002 + 32002 + 388 + 0 + 118 = 65534, one below the largest offset,
    // and 2 more bytes follow them. With its end word sound 4 would bring the end to 65536.
    EXPECT_EQ(image.image->bytes.size(), static_cast<std::size_t>(kMaxFileOffset) - 1 + 2);
}

TEST(TextForm, AByteOrderMarkBeforeTheTextIsReadPast) {
    TextParse parse = parseBankText("\xEF\xBB\xBFtonebank-text 1\nsound 1 \"S\" 0 0\nA4\n");
    ASSERT_TRUE(parse.text) << describe(parse.errors.front());
    // Two bytes for the note and two for the end word: the mark adds nothing to the sound.
    EXPECT_EQ(parse.text->bank.sound(1).sampleData.size(), 4u);
}

TEST(TextForm, ErrorsStayShortAndFewHoweverLargeTheTextIs) {
    // 25 lines of one bad word of 100 000 characters each.
    std::string text = "tonebank-text 1\nsound 1 \"S\" 0 0\n";
    for (int i = 0; i < 25; ++i) text += std::string(100'000, 'z') + "\n";
    TextParse parse = parseBankText(text);
    // The list stops at 20 errors and the remaining 5 are only counted, so a caller can still tell
    // that there were more.
    ASSERT_EQ(parse.errors.size(), 20u);
    EXPECT_EQ(parse.unlistedErrors, 5u);
    for (const TextError& error : parse.errors) {
        EXPECT_LT(error.message.size(), 200u) << error.message.substr(0, 200);
        // A find result of 0 means the message begins with this text: the bad word is cut to 40
        // characters and an ellipsis. The failure output is cut too, as a message could otherwise
        // run to 100 000 characters.
        EXPECT_EQ(error.message.find("unknown word '" + std::string(40, 'z') + "…'"), 0u)
            << error.message.substr(0, 200);
    }
}

TEST(TextForm, EveryErrorInATextIsReported) {
    TextParse parse =
        parseBankText("tonebank-text 1\nsound 1 \"S\" 0 0\nxyz\nA4*0\nsound 99 \"\" 0 0\n");
    // A bad line does not stop the parser, and its errors come in the order of the text. The
    // repeat of 0 is placed at its number, column 4, and not at the start of the word.
    ASSERT_EQ(parse.errors.size(), 3u);
    EXPECT_EQ(describe(parse.errors[0]).substr(0, 4), "3:1:");
    EXPECT_EQ(describe(parse.errors[1]).substr(0, 4), "4:4:");
    EXPECT_EQ(describe(parse.errors[2]).substr(0, 4), "5:7:");
}

}  // namespace
}  // namespace tonebank::soundbank
