// MIDI files: the strict reader on files written byte by byte, a voice laid onto the word grid,
// and sounds written as MIDI files read back to their words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi/melody.h"
#include "midi/smf.h"

namespace tonebank::midi {
namespace {

using ::testing::HasSubstr;

// Divisors of notes, worked out by hand as round(1193180 / Hz).
constexpr std::uint16_t kA4 = 2712;       // 440 Hz
constexpr std::uint16_t kA5 = 1356;       // 880 Hz
constexpr std::uint16_t kASharp4 = 2560;  // 466.16 Hz: A4 bent up a semitone
constexpr std::uint16_t kDSharp5 = 1918;  // 622.25 Hz: A4 bent up six semitones
constexpr std::uint16_t kE4 = 3620;       // 329.63 Hz
constexpr std::uint16_t kG4 = 3044;       // 392.00 Hz

// A file's bytes, put together by hand. Ticks below are at 960 a quarter and a tempo of
// 659106 us a quarter, 10 ticks to a word, unless a case says otherwise.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    // The parts are joined in order with nothing put between or checked, so a case can leave out a
    // byte or slip in a stray one anywhere.
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds the 14-byte MThd chunk, whose numbers are big-endian. The format and the track count go
// into the low byte alone, so both must stay below 256. The division keeps its low 16 bits: 960 is
// 0x03C0, written 0x03 0xC0, and 0xE728 gives a first byte of 0xE7, which is -25 and marks SMPTE
// time.
Bytes header(int format, int tracks, int division = 960) {
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            static_cast<std::uint8_t>(format),
            0,
            static_cast<std::uint8_t>(tracks),
            static_cast<std::uint8_t>(division >> 8),
            static_cast<std::uint8_t>(division)};
}

// Puts the MTrk tag and the length before the event bytes. Only the low two of the four length
// bytes are filled, so the events may take up to 65535 bytes. No End of Track is added: each
// caller supplies it, which lets a case leave it out or put events after it.
Bytes track(const Bytes& events) {
    const auto n = events.size();
    return cat({{'M', 'T', 'r', 'k', 0, 0, static_cast<std::uint8_t>(n >> 8),
                 static_cast<std::uint8_t>(n)},
                events});
}

// End of Track after `delta` ticks (delta below 128).
Bytes endAfter(std::uint8_t delta) {
    // The delta goes out as a single byte. From 128 up its top bit would be set, and a reader
    // would take the next byte as more of the delta time.
    return {delta, 0xFF, 0x2F, 0x00};
}

// The three tempo bytes are one big-endian number: 0x0A0EA2 = 659106. At 960 ticks a quarter a
// tick lasts about 686.6 us, so ten ticks make a word of about 6.87 ms.
const Bytes kWordTempo = {0x00, 0xFF, 0x51, 0x03, 0x0A, 0x0E, 0xA2};  // 659106 us at tick 0

// One file with either the words it must give or the refusal it must meet. An empty error means
// that the file reads and that the words are compared; otherwise the words are ignored.
struct GridCase {
    const char* name;
    Bytes file;
    VoiceChoice choice;
    std::vector<std::uint16_t> words;  // expected, when it reads
    std::string error;                 // expected part of the message, when it does not
};

// The expected words follow from the middle of each word. At ten ticks a word, word k, counted
// from 0, covers ticks 10k to 10k + 10 and takes the note held at tick 10k + 5. The choice in a
// case gives the track first and then the channel, both counted from 1, so status 0x91 is channel
// 2.
std::vector<GridCase> gridCases() {
    // With End of Track ten ticks later this lasts 80 ticks, or eight words. The middles 5, 15 and
    // 25 fall in A4, 35 and 45 in the rest, 55 and 65 in A5, and 75 in the closing silence.
    const Bytes melody = cat({kWordTempo,
                              {0x00, 0x90, 69, 100},  // A4 on at 0
                              {30, 0x80, 69, 64},     // off at 30: three words
                              {20, 0x90, 81, 100},    // A5 on at 50
                              {20, 0x80, 81, 64}});   // off at 70
    // Numbers behind the less plain cases: a bend of 0x00 0x60 is 0x60 x 128 = 12288, which is
    // 4096 above the centre 8192, or half the range: 1 semitone of 2, 6 of 12. Tempo 0x050751 =
    // 329553 us halves the length of a tick, so 40 ticks hold two words. In SMPTE time 69 ticks
    // are 69 ms: the tenth word has its middle near 65.2 ms, inside the note, and an eleventh
    // would have it near 72.1 ms, past the end.
    return {
        {"format 0: notes, a rest between and silence kept to End of Track",
         cat({header(0, 1), track(cat({melody, endAfter(10)}))}),
         {},
         {kA4, kA4, kA4, 0, 0, kA5, kA5, 0},
         ""},
        {"format 1: the tempo in its own track, the notes in the next",
         cat({header(1, 2), track(cat({kWordTempo, endAfter(0)})),
              track(cat({{0x00, 0x90, 69, 100}, {20, 0x80, 69, 0}, endAfter(10)}))}),
         {},
         {kA4, kA4, 0},
         ""},
        {"two tempos: from tick 30 a word is 20 ticks",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0x00, 0x90, 69, 100},
                                       {30, 0x80, 69, 0},
                                       {0x00, 0xFF, 0x51, 0x03, 0x05, 0x07, 0x51},  // 329553 us
                                       {0x00, 0x90, 81, 100},
                                       {40, 0x80, 81, 0},
                                       endAfter(0)}))}),
         {},
         {kA4, kA4, kA4, kA5, kA5},
         ""},
        {"two tempos at one tick: the later one holds",
         cat({header(0, 1), track(cat({{0x00, 0xFF, 0x51, 0x03, 0x05, 0x07, 0x51},
                                       kWordTempo,
                                       {0x00, 0x90, 69, 100},
                                       {20, 0x80, 69, 0},
                                       endAfter(0)}))}),
         {},
         {kA4, kA4},
         ""},
        {"a pitch bend in the default range of 2 semitones",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0x00, 0xE0, 0x00, 0x60},  // +4096: one semitone
                                       {0x00, 0x90, 69, 100},
                                       {20, 0x80, 69, 0},
                                       endAfter(0)}))}),
         {},
         {kASharp4, kASharp4},
         ""},
        {"a pitch bend in a range of 12 semitones set by RPN 0, and a bend back mid-note",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0x00, 0xB0, 101, 0},
                                       {0x00, 0xB0, 100, 0},
                                       {0x00, 0xB0, 6, 12},
                                       {0x00, 0xE0, 0x00, 0x60},
                                       {0x00, 0x90, 69, 100},
                                       {20, 0xE0, 0x00, 0x40},
                                       {20, 0x80, 69, 0},
                                       endAfter(0)}))}),
         {},
         {kDSharp5, kDSharp5, kA4, kA4},
         ""},
        {"running status, a note-on of velocity 0 ending a note",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0x00, 0x90, 69, 100},
                                       {20, 69, 0},
                                       {0, 81, 100},
                                       {10, 81, 0},
                                       endAfter(0)}))}),
         {},
         {kA4, kA4, kA5},
         ""},
        {"a chord: the highest note held wins",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0x00, 0x90, 60, 100},
                                       {0, 64, 100},
                                       {0, 67, 100},
                                       {20, 67, 0},
                                       {20, 64, 0},
                                       {0, 60, 0},
                                       endAfter(0)}))}),
         {},
         {kG4, kG4, kE4, kE4},
         ""},
        {"SMPTE time: 25 frames of 40 ticks, a tick a millisecond",
         cat({header(0, 1, 0xE728),
              track(cat({{0x00, 0x90, 69, 100}, {69, 0x80, 69, 0}, endAfter(0)}))}),
         {},
         std::vector<std::uint16_t>(10, kA4),
         ""},
        {"a huge delta time before the last note: more than a sound holds",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 69, 100},
                                       {10, 0x80, 69, 0},
                                       endAfter(0)}))}),
         {},
         {},
         "a sound holds"},
        {"a huge delta time before End of Track: the silence after the notes is cut",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0x00, 0x90, 69, 100},
                                       {20, 0x80, 69, 0},
                                       {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}}))}),
         {},
         {kA4, kA4},
         ""},
        {"channels: the one asked for",
         cat({header(0, 1), track(cat({kWordTempo,
                                       {0x00, 0x90, 69, 100},
                                       {0x00, 0x91, 81, 100},
                                       {20, 0x80, 69, 0},
                                       {0, 0x81, 81, 0},
                                       endAfter(0)}))}),
         {std::nullopt, 2},
         {kA5, kA5},
         ""},
        {"a channel that holds no notes",
         cat({header(0, 1),
              track(cat({kWordTempo, {0x00, 0x90, 69, 100}, {20, 0x80, 69, 0}, endAfter(0)}))}),
         {std::nullopt, 3},
         {},
         "channel 3 holds no notes; the one voice with notes is track 1 channel 1"},
        {"a track that is not there",
         cat({header(0, 1), track(cat({kWordTempo, endAfter(0)}))}),
         {4, std::nullopt},
         {},
         "there is no track 4: the file has one"},
        {"a file without notes",
         cat({header(0, 1), track(cat({kWordTempo, endAfter(10)}))}),
         {},
         {},
         "holds no notes"},
    };
}

TEST(MidiGrid, EachWordTakesWhatSoundsAtItsMiddle) {
    for (const GridCase& c : gridCases()) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readFile(c.file);
        // The cases that expect an error must pass the reader too: their refusals come from laying
        // a voice onto the grid, not from parsing.
        ASSERT_TRUE(read.file) << read.error;
        // The last argument is the most words a melody may have. The longest delta time,
        // 0x0FFFFFFF ticks, is about 26.8 million words at ten ticks each, far over 16383. Before
        // a note that is an error, while before End of Track it is only silence, which can be cut.
        const MelodyResult result = melodyWords(*read.file, c.choice, 16383);
        if (!c.error.empty()) {
            EXPECT_FALSE(result.melody);
            // Only part of the message is compared, so the wording around it may change without
            // breaking the case.
            EXPECT_THAT(result.error, HasSubstr(c.error));
            continue;
        }
        ASSERT_TRUE(result.melody) << result.error;
        EXPECT_EQ(result.melody->words, c.words);
    }
}

// Track 1 holds nothing but the tempo, which still times the notes of the other tracks. In track 2
// both channels start at the same tick, and channel 3 (status 0x92) stands first in the file, so
// it is taken ahead of channel 2 although its number is higher.
TEST(MidiGrid, TheFirstVoiceWithNotesIsTakenAndTheOthersNamed) {
    const Bytes file = cat({header(1, 3), track(cat({kWordTempo, endAfter(0)})),
                            track(cat({{0x00, 0xFF, 0x03, 4, 'L', 'e', 'a', 'd'},
                                       {0x00, 0x92, 81, 100},
                                       {0x00, 0x91, 69, 100},
                                       {10, 0x82, 81, 0},
                                       {0, 0x81, 69, 0},
                                       endAfter(0)})),
                            track(cat({{0x00, 0x90, 60, 100}, {10, 0x80, 60, 0}, endAfter(0)}))});
    const ReadResult read = readFile(file);
    ASSERT_TRUE(read.file) << read.error;
    const MelodyResult result = melodyWords(*read.file, {}, 100);
    ASSERT_TRUE(result.melody) << result.error;
    EXPECT_EQ(result.melody->voice, (Voice{2, 3, "Lead"}));
    // The voices left over are listed by track, each with its track's name. Track 3 has no name
    // event, so its name is empty.
    EXPECT_EQ(result.melody->otherVoices, (std::vector<Voice>{{2, 2, "Lead"}, {3, 1, ""}}));
    EXPECT_EQ(result.melody->words, std::vector<std::uint16_t>{kA5});
}

// A file the reader must refuse and a part of the message that tells this fault from the others.
struct BadFile {
    const char* name;
    Bytes file;
    std::string error;
};

TEST(MidiReader, RefusesMalformedFilesSayingWhere) {
    // The smallest complete file, from which the cut-off cases are taken. Ten bytes stop inside
    // the 14-byte header. Dropping the last five removes End of Track and the velocity of the
    // note-off, so the track's length promises more than is left.
    const Bytes good =
        cat({header(0, 1),
             track(cat({kWordTempo, {0x00, 0x90, 69, 100}, {20, 0x80, 69, 0}, endAfter(0)}))});
    // Each case breaks one rule, and the numbers in the messages follow from its bytes: 69 is
    // 0x45, a length byte of 0x40 is 64, and length bytes 0, 0, 1, 0 are 256. The byte position 14
    // is where the first track begins, right after the header. A meta event cancels running
    // status, so a data byte after the tempo has no status to go with.
    const std::vector<BadFile> cases = {
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "does not begin with MThd"},
        {"cut off in the header", Bytes(good.begin(), good.begin() + 10), "header is cut off"},
        {"cut off in the track", Bytes(good.begin(), good.end() - 5), "a cut-off file?"},
        {"a track with no End of Track", cat({header(0, 1), track({0x00, 0x90, 69, 100})}),
         "ends without End of Track"},
        {"fewer tracks than the header gives", cat({header(1, 2), track(endAfter(0))}),
         "ends after 1 of the 2 tracks"},
        {"format 2", cat({header(2, 1), track(endAfter(0))}), "format 2"},
        {"format 0 with two tracks", cat({header(0, 2), track(endAfter(0)), track(endAfter(0))}),
         "format 0 but its header gives 2 tracks"},
        {"a data byte with no status before it", cat({header(0, 1), track({0x00, 69, 100})}),
         "data byte 0x45 with no status"},
        {"running status after a meta event",
         cat({header(0, 1), track(cat({kWordTempo, {0x00, 69, 100}, endAfter(0)}))}),
         "no status before it"},
        {"a status byte where a data byte belongs",
         cat({header(0, 1), track(cat({{0x00, 0x90, 69, 0x90}, endAfter(0)}))}),
         "status byte 0x90 where a data byte belongs"},
        {"a delta time of five bytes",
         cat({header(0, 1), track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00})}),
         "delta time longer than 4 bytes"},
        {"a meta event longer than its track",
         cat({header(0, 1), track({0x00, 0xFF, 0x03, 0x40, 'x', 0x00, 0xFF, 0x2F, 0x00})}),
         "meta event of 64 bytes"},
        {"events after End of Track",
         cat({header(0, 1), track(cat({endAfter(0), {0x00, 0x90, 69, 100}}))}),
         "goes on 4 bytes after its End of Track"},
        {"a tempo of two bytes",
         cat({header(0, 1), track(cat({{0x00, 0xFF, 0x51, 0x02, 0x0A, 0x0E}, endAfter(0)}))}),
         "tempo of 2 bytes"},
        {"a real-time byte in a track",
         cat({header(0, 1), track(cat({{0x00, 0xF8}, endAfter(0)}))}), "status byte 0xF8"},
        {"a chunk length beyond the file",
         cat({header(0, 1), {'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0xFF, 0x2F, 0x00}}),
         "track 1 at byte 14 says 256 bytes, but only 4 follow"},
        {"a division of 0 ticks", cat({header(0, 1, 0), track(endAfter(0))}), "0 ticks"},
    };
    // If the whole file were refused as well, the cut-off cases would prove nothing about the
    // cutting.
    ASSERT_TRUE(readFile(good).file);
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readFile(c.file);
        EXPECT_FALSE(read.file);
        EXPECT_THAT(read.error, HasSubstr(c.error));
    }
}

// A chunk with an unknown tag is passed over by its length, here two bytes. It must not count as
// the one track the header promises, nor shift the start of the real track behind it.
TEST(MidiReader, SkipsChunksOfOtherKinds) {
    const Bytes file = cat({header(0, 1),
                            {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2},
                            track(cat({{0x00, 0x90, 69, 100}, {10, 0x80, 69, 0}, endAfter(0)}))});
    const ReadResult read = readFile(file);
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(read.file->tracks.size(), 1u);
    EXPECT_EQ(read.file->tracks[0].endTick, 10u);
}

// Compares a whole file after writing and reading, so a field lost or changed on either side
// shows. Ticks in the events are absolute and the file stores differences, so the events must be
// in tick order.
TEST(MidiWriter, WhatItWritesReadsBackToTheSameEvents) {
    File file;
    file.format = 1;
    file.division.ticksPerQuarter = 480;
    Track first;
    first.events.push_back({0, kMeta, kMetaTrackName, 0, {'a', 'b'}});
    first.events.push_back({0, kSysEx, 0, 0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}});
    first.events.push_back({5, 0x93, 60, 90, {}});
    first.events.push_back({5, 0x93, 64, 90, {}});  // running status
    first.events.push_back({7, 0xC3, 12, 0, {}});   // one data byte
    // The previous event is at tick 7, so the delta is 0x0FFFFFFF, the largest that four bytes of
    // seven bits can hold. One tick more would need a fifth byte, which the reader refuses.
    first.events.push_back({0x0FFFFFFF + 7ull, 0x83, 60, 0, {}});
    first.endTick = 0x0FFFFFFF + 9ull;
    Track second;
    // A track without events still has a length: its three ticks live only in the delta time of
    // End of Track.
    second.endTick = 3;
    file.tracks = {first, second};
    file.division.ticksPerQuarter = 480;
    const ReadResult read = readFile(writeFile(file));
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(*read.file, file);

    File smpte = file;
    // The same events under SMPTE time, 29 frames of 80 ticks. The frame rate is stored as a
    // negative byte, so this checks that the sign survives both ways.
    smpte.division = {0, 29, 80};
    const ReadResult readSmpte = readFile(writeFile(smpte));
    ASSERT_TRUE(readSmpte.file) << readSmpte.error;
    EXPECT_EQ(readSmpte.file->division, smpte.division);
}

TEST(MidiMelody, TheBendRangeIsTheNarrowestThatReachesEveryWord) {
    struct Case {
        std::vector<std::uint16_t> words;
        int range;
    };
    // One range serves the whole melody, so the highest tone, which has the smallest divisor,
    // decides it. A divisor of 30 is about 39773 Hz, 20 semitones above note 127: too far for 12,
    // so 24 is taken although the other word, 120, needs no bend up. A divisor of 1 lies about 79
    // semitones above and takes 96. Empty or silent words get the least range, 2.
    const std::vector<Case> cases = {
        {{}, 2},         {{0, 0}, 2}, {{kA4, 95}, 2},  // 12560 Hz, a few cents above note 127
        {{kA4, 60}, 12},                               // 19886 Hz, 8 semitones above note 127
        {{120, 30}, 24}, {{1}, 96},                    // 1.19 MHz
    };
    for (const Case& c : cases) EXPECT_EQ(bendRangeFor(c.words), c.range);
}

// The file of `words` read back to words.
std::vector<std::uint16_t> throughMidi(const std::vector<std::uint16_t>& words, int range) {
    const ReadResult read = readFile(writeFile(melodyFile(words, range, "S")));
    EXPECT_TRUE(read.file) << read.error;
    // A function that returns a value cannot use ASSERT, so it leaves by hand before the missing
    // file is read from.
    if (!read.file) return {};
    // The limit is one above the number of words, so a word too many can come back and show up in
    // the caller's comparison.
    const MelodyResult result = melodyWords(*read.file, {}, words.size() + 1);
    EXPECT_TRUE(result.melody) << result.error;
    return result.melody ? result.melody->words : std::vector<std::uint16_t>{};
}

TEST(MidiMelody, EveryDivisorComesBackWithinOnePercentAndExactlyWhereABendStepAllows) {
    // Each range from the highest divisor it reaches: note 127 bent up the whole range.
    for (auto [range, highest] : {std::pair{2, 85}, {12, 48}, {96, 1}}) {
        SCOPED_TRACE(range);
        std::vector<std::uint16_t> words;
        // Covers each divisor up to 65534. The next one, 65535, is 0xFFFF, the word that ends a
        // sound's data, so it cannot stand for a tone.
        for (std::uint32_t d = highest; d <= 65534; ++d) {
            words.push_back(static_cast<std::uint16_t>(d));
        }
        const std::vector<std::uint16_t> back = throughMidi(words, range);
        ASSERT_EQ(back.size(), words.size());
        // A divisor d spans 1731 / d cents; where that is wider than a bend step (range x 100 /
        // 8192 cents), some bend lands on it.
        const double exactBelow = 1731.0 * 8192.0 / (100.0 * range);
        // The bounds work out to about 70902 for range 2, which is above every divisor here, so
        // all must come back exactly; about 11817 for range 12; and about 1477 for range 96.
        // Mismatches are counted and checked once, so a fault that hits thousands of divisors
        // gives one failure.
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const double d = words[k];
            // Holds for every divisor, including those too large for an exact return. The division
            // is sound because the lowest divisor is 1, and the sign of the error does not matter.
            ASSERT_LE(std::abs(back[k] - d) / d, 0.01) << d;
            if (d < exactBelow && back[k] != words[k]) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The three runs A4, A5 and G4 must make three notes. A5 and G4 touch without a rest, so a change
// of divisor alone has to start a new note, while the repeats inside a run must not.
TEST(MidiMelody, RepeatsAreOneNoteRestsAreGapsAndTrailingSilenceIsKept) {
    const std::vector<std::uint16_t> words = {0, kA4, kA4, kA4, 0, kA5, kG4, kG4, 0, 0, 0};
    const File file = melodyFile(words, 2, "TUNE");
    ASSERT_EQ(file.tracks.size(), 1u);
    int notes = 0;
    for (const Event& e : file.tracks[0].events) notes += e.kind() == kNoteOn;
    EXPECT_EQ(notes, 3);
    // The last three words are silent and have no event of their own, so End of Track must stand
    // at the full eleven words or they would be lost on reading.
    EXPECT_EQ(file.tracks[0].endTick, words.size() * kTicksPerWord);
    EXPECT_EQ(throughMidi(words, 2), words);
}

}  // namespace
}  // namespace tonebank::midi
