/*
 * Drives an Editor through its key dispatch and looks at what each key leaves behind: the sound's
 * bytes, its length, the cursor, the clipboard and the redraw flags. A key script becomes single
 * keys, and for each one the cursor sample is fetched before the key is dispatched, as in the main
 * loop. Insert opens a field that reads further keys from the recording host, so a test has to
 * push those keys before it presses Insert. The fixture sets a sound's bytes and its length
 * together, because the editor keeps both and the commands must not let them drift apart.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "playback/model/speaker.h"
#include "screen/window.h"
#include "support/key_script.h"
#include "support/sound_bytes.h"

namespace tonebank::editor {
namespace {

using soundbank::Bytes;
using testing::keyScript;
using testing::RecordingHost;
using testing::soundBytes;

// Names parameterised cases after their `name` field.
constexpr auto kByName = [](const auto& param) { return std::string(param.param.name); };

// `count` samples counting up from 1, with the end word.
Bytes countingSamples(int count) {
    // n samples make 2 * n + 2 bytes: 8 give 18 and 7 give 16, the two sizes on either side of the
    // delete limit.
    std::vector<int> values;
    for (int v = 1; v <= count; ++v) values.push_back(v);
    return soundBytes(values);
}

// An editor on sound 1 with the visualisation focused and both redraw flags clear.
class EditingCommand : public ::testing::Test {
  protected:
    // The flags are cleared after the windows are assigned, since the assignment brings in flags
    // of its own. The focus matters too: with the list focused the value commands do nothing.
    EditingCommand() {
        editor.windows() = screen::initialWindows();
        clearFlags();
        editor.state().focus = kVisualisationFocus;
    }

    void clearFlags() {
        editor.windows()[screen::kSoundList].redraw = 0;
        editor.windows()[screen::kVisualisation].redraw = 0;
    }

    void setSound(int number, Bytes data) {
        auto& sound = editor.bank().sound(number);
        // The length is taken before the move, which may leave data empty. It counts the end word
        // and is a signed 16-bit number, so a test can pass at most 32767 bytes.
        sound.soundLength = static_cast<std::int16_t>(data.size());
        sound.sampleData = std::move(data);
    }
    void setSound(Bytes data) { setSound(1, std::move(data)); }

    // Refers to the live bytes, so a test that compares before and after needs a copy of its own.
    const Bytes& data(int number = 1) const { return editor.bank().sound(number).sampleData; }
    int soundLength(int number = 1) const { return editor.bank().sound(number).soundLength; }
    // Samples count from 1 and are stored low byte first, so sample 2 is bytes 2 and 3. It reads
    // sound 1 without a bounds check: the sound must hold at least 2 * k bytes.
    int sampleAt(int k) const { return data()[2 * k - 1] * 256 + data()[2 * k - 2]; }
    bool visualisationFlagged() const {
        return editor.windows()[screen::kVisualisation].redraw == 1;
    }
    bool listFlagged() const { return editor.windows()[screen::kSoundList].redraw == 1; }

    // One key as the main loop hands it over: the cursor sample is fetched first.
    void pressKey(const console::KeyText& key) {
        editor.fetchCursorSample();
        editor.dispatchKey(key);
    }
    // Keys from a script, one pass each.
    void press(std::string_view script) {
        for (const auto& key : keyScript(script)) pressKey(key);
    }

    // The order of these members matters: they are built from top to bottom, the console takes the
    // host, and the editor takes the console and the speaker.
    RecordingHost host;
    console::Console console{host};
    playback::Speaker speaker;
    Editor editor{console, speaker, std::filesystem::temp_directory_path()};
};

struct ValueCase {
    const char* key;  // key script of one key
    int before;
    int after;
};

// gtest prints this in a failure message in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << c.key << " on " << c.before;
}

class ValueCommand : public EditingCommand, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueCommand, WritesTheCursorSampleLowByteFirstAndRedraws) {
    const ValueCase& c = GetParam();
    // The samples on either side act as guards: a write to the wrong offset, or one of the wrong
    // width, changes 0x1111 or 0x2222.
    setSound(soundBytes({0x1111, c.before, 0x2222}));
    editor.state().cursorSample = 2;

    press(c.key);

    EXPECT_EQ(sampleAt(2), c.after);
    EXPECT_EQ(sampleAt(1), 0x1111);
    EXPECT_EQ(sampleAt(3), 0x2222);
    EXPECT_EQ(data().size(), 8u);
    EXPECT_EQ(soundLength(), 8);
    EXPECT_EQ(editor.state().cursorSample, 2);
    EXPECT_TRUE(visualisationFlagged());
    EXPECT_FALSE(listFlagged());
}

// Up and Down step by 16, PgUp and PgDn by 256, and both ends clamp instead of wrapping: 65520 +
// 16 would be 65536, so it stops at 65535, and 15 - 16 stops at 0. The value pairs sit on either
// side of each limit.
INSTANTIATE_TEST_SUITE_P(
    Steps, ValueCommand,
    ::testing::Values(ValueCase{"<Up>", 100, 116}, ValueCase{"<Up>", 65519, 65535},
                      ValueCase{"<Up>", 65520, 65535}, ValueCase{"<Up>", 65535, 65535},
                      ValueCase{"<PgUp>", 0, 256}, ValueCase{"<PgUp>", 65279, 65535},
                      ValueCase{"<PgUp>", 65280, 65535}, ValueCase{"<Down>", 100, 84},
                      ValueCase{"<Down>", 16, 0}, ValueCase{"<Down>", 15, 0},
                      ValueCase{"<Down>", 0, 0}, ValueCase{"<PgDn>", 1000, 744},
                      ValueCase{"<PgDn>", 256, 0}, ValueCase{"<PgDn>", 255, 0}));

// Inverting gives 65535 less the value: 18 * 256 + 52 is 4660, and 65535 - 4660 = 60875, which is
// 237 * 256 + 203. Each byte is inverted by itself, with no carry between them.
INSTANTIATE_TEST_SUITE_P(InvertAndClear, ValueCommand,
                         ::testing::Values(ValueCase{"i", 0, 65535}, ValueCase{"I", 65535, 0},
                                           ValueCase{"i", 18 * 256 + 52, 237 * 256 + 203},
                                           ValueCase{"0", 0xABCD, 0}, ValueCase{"0", 65535, 0}));

struct EmptyCursorCase {
    const char* name;
    Bytes data;
    int cursor;
};

std::ostream& operator<<(std::ostream& out, const EmptyCursorCase& c) {
    return out << c.name;
}

class NoSampleUnderTheCursor : public EditingCommand,
                               public ::testing::WithParamInterface<EmptyCursorCase> {};

TEST_P(NoSampleUnderTheCursor, WritingCommandsLeaveTheBytesAloneButRedraw) {
    const EmptyCursorCase& c = GetParam();
    // A value unlike the bytes in the cases below, so a paste that did write would show.
    editor.state().clipboard = {7, 7};
    for (const char* key : {"<Up>", "<PgUp>", "<Down>", "<PgDn>", "i", "v", "0", "<Ins>"}) {
        // Set again for each key, so a key that wrongly changes the bytes does not spoil the
        // checks of the keys after it.
        setSound(c.data);
        editor.state().cursorSample = static_cast<std::int16_t>(c.cursor);
        clearFlags();
        host.pushScript("5<Enter>");  // the value field, for Insert

        press(key);

        EXPECT_EQ(data(), c.data) << key;
        EXPECT_EQ(soundLength(), static_cast<int>(c.data.size())) << key;
        EXPECT_TRUE(visualisationFlagged()) << key;
        // Insert opens its field even with no sample to store into, and takes the 5 and Enter. For
        // the other keys that text would stay queued and be read by the Insert at the end of the
        // list.
        if (std::string_view(key) != "<Ins>") {
            // The field was not opened: drop its keys.
            while (!console.pollKey().empty()) {
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, NoSampleUnderTheCursor,
    ::testing::Values(EmptyCursorCase{"NoBytes", {}, 1},
                      EmptyCursorCase{"EndWordOnly", {255, 255}, 1},
                      EmptyCursorCase{"OneStrayByte", {9}, 1},
                      // An odd string: sample 2 would take a byte of the end word.
                      EmptyCursorCase{"OddStringPastItsSamples", {1, 2, 3, 255, 255}, 2}),
    kByName);

// The clipboard starts as two zero bytes and not as an empty state, so an early paste clears the
// sample under the cursor.
TEST_F(EditingCommand, PasteBeforeAnyCopyWritesZero) {
    setSound(soundBytes({500, 600}));
    editor.state().cursorSample = 2;
    press("v");
    EXPECT_EQ(sampleAt(2), 0);
    EXPECT_EQ(sampleAt(1), 500);
    EXPECT_TRUE(visualisationFlagged());
}

// The clipboard belongs to the editor and not to a sound, so it outlives the change of selection.
// Copy asks for a redraw although it changes no bytes.
TEST_F(EditingCommand, CopyInOneSoundPastesUnchangedInAnother) {
    setSound(1, soundBytes({1, 0x12FE}));
    setSound(2, soundBytes({3, 4, 5}));
    editor.state().cursorSample = 2;
    press("c");
    EXPECT_EQ(data(1), soundBytes({1, 0x12FE}));
    EXPECT_TRUE(visualisationFlagged());

    editor.state().selectedSound = 2;
    editor.state().cursorSample = 3;
    press("V");
    EXPECT_EQ(data(2), soundBytes({3, 4, 0x12FE}));
}

struct CopyCase {
    const char* name;
    Bytes data;
    int cursor;
    std::array<std::uint8_t, 2> clipboard;  // afterwards, from {2, 1} before
};

std::ostream& operator<<(std::ostream& out, const CopyCase& c) {
    return out << c.name;
}

class CopyUnderTheCursor : public EditingCommand, public ::testing::WithParamInterface<CopyCase> {};

// Copy takes the two bytes the panel shows under the cursor, the end word's included; only a
// cursor on no byte at all keeps the clipboard.
TEST_P(CopyUnderTheCursor, TakesTheBytesThePanelShows) {
    const CopyCase& c = GetParam();
    setSound(1, soundBytes({0x0102}));
    setSound(2, c.data);
    // Loads the clipboard with 2, 1, the low byte first of 0x0102, so that a second copy that
    // takes nothing can be told from one that takes zeros.
    press("c");
    editor.state().selectedSound = 2;
    editor.state().cursorSample = static_cast<std::int16_t>(c.cursor);
    clearFlags();
    press("c");
    EXPECT_EQ(editor.state().clipboard, c.clipboard);
    EXPECT_EQ(data(2), c.data);
    EXPECT_TRUE(visualisationFlagged());
}

// Where the string has one byte left under the cursor, the second is filled with 32: {9} gives 9,
// 32. In the odd string, sample 2 pairs the stray 3 with the first byte of the end word. With no
// bytes at all the earlier 2, 1 stays.
INSTANTIATE_TEST_SUITE_P(
    Sounds, CopyUnderTheCursor,
    ::testing::Values(CopyCase{"EndWordOnly", {255, 255}, 1, {255, 255}},
                      CopyCase{"NoBytes", {}, 1, {2, 1}}, CopyCase{"OneStrayByte", {9}, 1, {9, 32}},
                      CopyCase{"OddStringPastItsSamples", {1, 2, 3, 255, 255}, 2, {3, 255}},
                      CopyCase{"ASample", {0x34, 0x12, 255, 255}, 1, {0x34, 0x12}}),
    kByName);

TEST_F(EditingCommand, ValueCommandsDoNothingWhileTheListHasTheFocus) {
    setSound(soundBytes({100}));
    editor.state().focus = kSoundListFocus;
    // With the visualisation focused, these keys would change the value, the length or the order
    // of the samples.
    press("i0v+-f<PgUp><PgDn><Ins>");
    EXPECT_EQ(data(), soundBytes({100}));
    EXPECT_FALSE(visualisationFlagged());
    EXPECT_TRUE(host.waits().empty());  // Insert opened no field
}

struct TypedCase {
    const char* keys;  // typed into the field; the field must end with these keys
    int stored;        // value of the cursor sample afterwards
    bool flagged;
};

std::ostream& operator<<(std::ostream& out, const TypedCase& c) {
    return out << '"' << c.keys << '"';
}

class TypedValue : public EditingCommand, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValue, StoresANumberInRangeAndReopensOtherwise) {
    const TypedCase& c = GetParam();
    setSound(soundBytes({1234, 4321}));
    // Pushed before Insert is pressed, because that one key press does not return until the field
    // is closed.
    host.pushScript(c.keys);

    press("<Ins>");

    // No key may be left over: a field that closed too early would leave the rest of the script
    // unread.
    EXPECT_EQ(host.pending(), 0u);
    EXPECT_EQ(sampleAt(1), c.stored);
    EXPECT_EQ(sampleAt(2), 4321);
    EXPECT_EQ(visualisationFlagged(), c.flagged);
}

// An empty field counts as 0. The range is tested before rounding: -.4 is refused although it
// would round to 0, while -0 is accepted. A refused entry can be edited on: 65536 less its last
// digit is 6553, and 1e400, too large for a double, becomes 1e4 after two backspaces. Up and Down
// keep the text as well, so 12 and then 3 make 123.
INSTANTIATE_TEST_SUITE_P(
    Field, TypedValue,
    ::testing::Values(TypedCase{"<Enter>", 0, true}, TypedCase{"65535<Enter>", 65535, true},
                      TypedCase{"0<Enter>", 0, true}, TypedCase{"&HFF<Enter>", 255, true},
                      TypedCase{"-0<Enter>", 0, true}, TypedCase{"1e4<Enter>", 10000, true},
                      // Halves go to the even neighbour.
                      TypedCase{"2.5<Enter>", 2, true}, TypedCase{"3.5<Enter>", 4, true},
                      TypedCase{"0.5<Enter>", 0, true}, TypedCase{"7.501<Enter>", 8, true},
                      // A refused number reopens the field with its text.
                      TypedCase{"65536<Enter><BS><Enter>", 6553, true},
                      TypedCase{"-1<Enter><Home><Del><Enter>", 1, true},
                      TypedCase{"-.4<Enter><Esc>", 1234, false},
                      TypedCase{"1e400<Enter><BS><BS><Enter>", 10000, true},
                      // Up and Down reopen it too, storing nothing.
                      TypedCase{"12<Up>3<Enter>", 123, true},
                      TypedCase{"12<Down>3<Enter>", 123, true},
                      TypedCase{"12<Up><Esc>", 1234, false},
                      // Escape abandons the entry.
                      TypedCase{"77<Esc>", 1234, false}, TypedCase{"<Esc>", 1234, false}));

TEST_F(EditingCommand, TheFieldOpensOverTheCursorValueInTheBottomEdge) {
    setSound(soundBytes({1}));
    host.pushScript("<Enter>");
    press("<Ins>");
    // A single wait means the field read one key, Enter, and closed.
    ASSERT_EQ(host.waits().size(), 1u);
    EXPECT_EQ(host.waits().front().row(), 22);
    EXPECT_EQ(host.waits().front().column(), 67);
}

TEST_F(EditingCommand, EscapeLeavesTheTypedTextOnTheScreen) {
    setSound(soundBytes({1}));
    host.pushScript("77<Esc>");
    press("<Ins>");
    const console::TextScreen& screen = console.screen();
    // rowText is indexed from 0 while the screen's columns count from 1, so index 66 is column 67,
    // where the field begins.
    EXPECT_EQ(screen.rowText(22).substr(66, 5), "77   ");
    EXPECT_EQ(screen.cell(22, 67).fg, 7);
    EXPECT_EQ(screen.cell(22, 67).bg, 5);
    EXPECT_FALSE(screen.cursor().visible);
    // No redraw is requested, and that is why the abandoned text stays visible.
    EXPECT_FALSE(visualisationFlagged());
}

struct LengthCase {
    const char* name;
    const char* key;
    Bytes before;
    Bytes after;
};

std::ostream& operator<<(std::ostream& out, const LengthCase& c) {
    return out << c.name;
}

class LengthCommand : public EditingCommand, public ::testing::WithParamInterface<LengthCase> {};

// The length is compared with the size of the expected bytes, so a command that reshapes the
// string but forgets soundLength fails here.
TEST_P(LengthCommand, ReshapesTheStringAndKeepsSoundLengthWithIt) {
    const LengthCase& c = GetParam();
    setSound(c.before);
    press(c.key);
    EXPECT_EQ(data(), c.after);
    EXPECT_EQ(soundLength(), static_cast<int>(c.after.size()));
    EXPECT_TRUE(visualisationFlagged());
}

// Append puts a zero sample after the last whole one, ahead of any stray byte and the end word: 1
// 2 3 FF FF becomes 1 2 0 0 3 FF FF. A string too short to hold a sample is replaced by one zero
// sample and an end word, so a lone 9 is lost. Delete takes out the last whole sample and keeps
// the tail, which lets 17 bytes drop to 15. Reverse swaps whole samples, never the two bytes
// inside one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LengthCommand,
    ::testing::Values(
        LengthCase{"AppendTo10Bytes", "+", soundBytes({1, 2, 3, 4}), soundBytes({1, 2, 3, 4, 0})},
        LengthCase{"AppendWithEquals", "=", soundBytes({5}), soundBytes({5, 0})},
        LengthCase{"AppendToEndWordOnly", "+", {255, 255}, {0, 0, 255, 255}},
        LengthCase{"AppendToNoBytes", "+", {}, {0, 0, 255, 255}},
        LengthCase{"AppendToOneStrayByte", "+", {9}, {0, 0, 255, 255}},
        LengthCase{
            "AppendToOddStringKeepsItsTail", "+", {1, 2, 3, 255, 255}, {1, 2, 0, 0, 3, 255, 255}},
        LengthCase{"DeleteFrom18Bytes", "-", countingSamples(8), countingSamples(7)},
        LengthCase{"DeleteFromOdd17Bytes",
                   "-",
                   {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 9, 255, 255},
                   {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 9, 255, 255}},
        LengthCase{"ReverseOneSample", "f", soundBytes({42}), soundBytes({42})},
        LengthCase{"ReverseThree", "F", soundBytes({1, 2, 3}), soundBytes({3, 2, 1})},
        LengthCase{"ReverseKeepsEachSamplesByteOrder", "f", soundBytes({0x0102, 0x0304}),
                   soundBytes({0x0304, 0x0102})},
        LengthCase{"ReverseEndWordOnly", "f", {255, 255}, {255, 255}},
        LengthCase{"ReverseNoBytes", "f", {}, {}},
        LengthCase{"ReverseOddStringKeepsItsTail",
                   "f",
                   {1, 2, 3, 4, 9, 255, 255},
                   {3, 4, 1, 2, 9, 255, 255}}),
    kByName);

TEST_F(EditingCommand, AppendGivesASoundLoadedWithANegativeLengthOneSample) {
    // The length has to be set afresh from the new bytes: adding 2 to the old one would give -298
    // where 4 is right.
    editor.bank().sound(1).soundLength = -300;  // loaded empty
    press("+");
    EXPECT_EQ(data(), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(soundLength(), 4);
}

TEST_F(EditingCommand, AppendLeavesTheCursorWhereItIs) {
    setSound(soundBytes({1, 2}));
    editor.state().cursorSample = 2;
    press("+");
    EXPECT_EQ(editor.state().cursorSample, 2);
}

struct GrowthCase {
    const char* name;
    int selected;
    // Includes the end word, so the sound has selectedBytes / 2 - 1 samples before the append.
    long selectedBytes;  // even, end word included
    long otherBytes;     // spread over the other sounds
    bool grows;
};

std::ostream& operator<<(std::ostream& out, const GrowthCase& c) {
    return out << c.name;
}

class AppendLimit : public EditingCommand, public ::testing::WithParamInterface<GrowthCase> {};

// Fills the bank so that the selected sound has `selectedBytes` and sounds 2 to 62 (or 1 to 62
// without the selected one) hold `otherBytes` between them.
TEST_P(AppendLimit, StopsWhereTheFileCouldNoLongerHoldTheBank) {
    const GrowthCase& c = GetParam();
    std::vector<int> others;
    // Sound 63 is filled only when it is the selected one; otherwise it stays as the editor starts
    // it.
    for (int k = 1; k <= 62; ++k)
        if (k != c.selected) others.push_back(k);
    long left = c.otherBytes;
    for (int k : others) {
        // A share of 30000 keeps each length inside a signed 16-bit number: 63509 bytes are spread
        // as 30000, 30000 and 3509, and the sounds after those get none. The filler has no end
        // word, as only the sizes matter here.
        long share = std::min<long>(left, 30000);
        setSound(k, Bytes(static_cast<std::size_t>(share), 0x11));
        left -= share;
    }
    // Confirms that the other sounds took the whole amount; otherwise the total would fall short
    // of the limit being tested.
    ASSERT_EQ(left, 0);
    Bytes selected(static_cast<std::size_t>(c.selectedBytes - 2), 0x22);
    selected.push_back(255);
    selected.push_back(255);
    setSound(c.selected, selected);
    editor.state().selectedSound = static_cast<std::int16_t>(c.selected);

    press("+");

    long expected = c.grows ? c.selectedBytes + 2 : c.selectedBytes;
    EXPECT_EQ(static_cast<long>(data(c.selected).size()), expected);
    EXPECT_EQ(soundLength(c.selected), expected);
    // A refused append must not even ask for a redraw.
    EXPECT_EQ(visualisationFlagged(), c.grows);
}

// Two limits apply. A sound may reach 32766 bytes, since 32768 would overflow its signed length.
// The bank's data may end at 65535 at most: 1024 + 63509 + 1002 is exactly that, and one byte more
// among the other sounds makes 65536, so the append is refused. Sound 63 obeys both.
INSTANTIATE_TEST_SUITE_P(
    Limits, AppendLimit,
    ::testing::Values(GrowthCase{"SoundReaches32766", 1, 32764, 0, true},
                      GrowthCase{"SoundWouldPass32766", 1, 32766, 0, false},
                      GrowthCase{"DataEndReaches65535", 5, 1000, 65535 - 1024 - 1002, true},
                      GrowthCase{"DataEndWouldPass65535", 5, 1000, 65535 - 1024 - 1001, false},
                      GrowthCase{"Sound63ReachesTheEnd", 63, 1000, 65535 - 1024 - 1002, true},
                      GrowthCase{"Sound63WouldPassTheEnd", 63, 1000, 65535 - 1024 - 1001, false},
                      GrowthCase{"Sound63StillStopsAt32766", 63, 32766, 0, false}),
    kByName);

TEST_F(EditingCommand, DeleteStopsAt16Bytes) {
    setSound(countingSamples(8));
    press("-");
    EXPECT_EQ(data(), countingSamples(7));
    EXPECT_EQ(soundLength(), 16);
    // The first delete set the flag; without this the check below could not tell that the second
    // one did nothing.
    clearFlags();
    press("-");
    EXPECT_EQ(data(), countingSamples(7));
    EXPECT_EQ(soundLength(), 16);
    EXPECT_FALSE(visualisationFlagged());
}

struct CursorCase {
    int cursorBefore;
    int cursorAfter;
};

class DeleteMovesTheCursor : public EditingCommand,
                             public ::testing::WithParamInterface<CursorCase> {};

TEST_P(DeleteMovesTheCursor, OnlyWhenItStoodOnTheRemovedSample) {
    // With ten samples, a cursor on 10 loses its sample and moves to 9, the new last one. A cursor
    // on 9 or 1 still has its sample and stays.
    setSound(countingSamples(10));
    editor.state().cursorSample = static_cast<std::int16_t>(GetParam().cursorBefore);
    press("-");
    EXPECT_EQ(editor.state().cursorSample, GetParam().cursorAfter);
    EXPECT_EQ(editor.windows()[screen::kVisualisation].scrollTop, 0);
}

INSTANTIATE_TEST_SUITE_P(Cursor, DeleteMovesTheCursor,
                         ::testing::Values(CursorCase{10, 9}, CursorCase{9, 9}, CursorCase{1, 1}));

TEST_F(EditingCommand, DeleteScrollsBackWhenTheCursorWouldLeaveTheViewOnTheLeft) {
    setSound(countingSamples(60));
    // The leftmost sample in view is scrollTop + 1, so sample 60 stands at the left edge. Once the
    // cursor drops to 59 it would be just outside, and scrollTop has to become 58.
    editor.windows()[screen::kVisualisation].scrollTop = 59;
    editor.state().cursorSample = 60;
    press("-");
    EXPECT_EQ(editor.state().cursorSample, 59);
    EXPECT_EQ(editor.windows()[screen::kVisualisation].scrollTop, 58);
}

TEST_F(EditingCommand, ReversingTwiceGivesTheSoundBack) {
    // The second sound has a stray 9 between its three samples and the end word; it must stay in
    // place both times for the sound to come back.
    for (Bytes sound : {countingSamples(7), Bytes{1, 2, 3, 4, 5, 6, 9, 255, 255}}) {
        setSound(sound);
        press("ff");
        EXPECT_EQ(data(), sound);
    }
}

TEST_F(EditingCommand, ReverseLeavesTheCursorAndLength) {
    setSound(soundBytes({1, 2, 3}));
    editor.state().cursorSample = 3;
    press("f");
    // The cursor keeps its position and not its sample: it still stands on sample 3, which now
    // holds 1.
    EXPECT_EQ(editor.state().cursorSample, 3);
    EXPECT_EQ(soundLength(), 8);
}

}  // namespace
}  // namespace tonebank::editor
