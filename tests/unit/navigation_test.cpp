// Navigation through the key table: the selection, the sample cursor, the focus and the scale,
// with the windows each key asks to redraw.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "console/key.h"
#include "editor/editor.h"
#include "playback/model/speaker.h"
#include "screen/window.h"
#include "support/sound_bytes.h"

namespace tonebank::editor {
namespace {

using console::extendedKey;
using console::KeyText;
using console::ordinaryKey;
using screen::kSoundList;
using screen::kVisualisation;

// An extended key is text of more than one character whose second character is the scan code. That
// second character typed by itself is a different, ordinary key.
const KeyText kUp = extendedKey(console::scan::kUp);
const KeyText kDown = extendedKey(console::scan::kDown);
const KeyText kLeft = extendedKey(console::scan::kLeft);
const KeyText kRight = extendedKey(console::scan::kRight);
const KeyText kTab = ordinaryKey(console::kTab);

// Where the editor stands: what navigation changes.
struct Position {
    // The defaults are the start most cases need, so a case spells out only the leading fields it
    // changes: {2} is the visualisation focused with the rest untouched. Focus 1 is the sound list
    // and 2 the visualisation. Sounds, the list's top row and the cursor count from 1, but
    // graphTop is the number of samples scrolled off to the left and starts at 0.
    std::int16_t focus = 1;
    std::int16_t selectedSound = 1;
    std::int16_t listTop = 1;
    std::int16_t cursorSample = 1;
    std::int16_t graphTop = 0;
    std::int32_t scale = 1200;

    friend bool operator==(const Position&, const Position&) = default;
};

// Lets a failed comparison print the fields by name instead of raw bytes. It has to be in the
// namespace of Position for the test library to find it.
std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "focus " << p.focus << " sound " << p.selectedSound << " list top " << p.listTop
               << " cursor " << p.cursorSample << " graph top " << p.graphTop << " scale "
               << p.scale;
}

// The redraw requests of the two windows, kept apart from Position because a key can ask for a
// redraw without moving anything, as a scale key does at its limit.
struct Flags {
    int list = 0;
    int graph = 0;
    friend bool operator==(const Flags&, const Flags&) = default;
};

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "redraw list " << f.list << " graph " << f.graph;
}

// `bytes` bytes of sample data: the samples 1000, 1001, ... and the terminator at the end.
soundbank::Bytes soundOfLength(int bytes) {
    // The terminator alone takes two bytes, so a shorter sound has no data at all.
    if (bytes < 2) return {};
    std::vector<int> values;
    // Makes enough two-byte samples to fill all but the last two bytes, rounding up. For 122 bytes
    // that is 60 samples. For 7 bytes it is three samples, six bytes, which the resize below cuts
    // to five, so the third sample loses its second byte and the terminator begins at an odd
    // place.
    for (int k = 0; 2 * k + 2 < bytes; ++k) values.push_back(1000 + k);
    soundbank::Bytes data = testing::soundBytes(values, false);
    data.resize(static_cast<std::size_t>(bytes - 2), 3);
    data.insert(data.end(), {soundbank::kEndByte, soundbank::kEndByte});
    return data;
}

// A fresh editor driven by a scripted host. The order of the members matters: the console is built
// on the host, and the editor on the console and the speaker, so each must be declared before what
// uses it.
struct Session {
    console::ScriptedHost host;
    console::Console console{host};
    playback::Speaker speaker;
    Editor editor{console, speaker, std::filesystem::path{}};

    // Every sound holds `bytes` bytes of data, so any selection has the same length.
    explicit Session(int bytes = 22) {
        editor.state() = EditorState{};
        editor.windows() = screen::initialWindows();
        for (soundbank::Sound& sound : editor.bank().sounds) {
            sound.sampleData = soundOfLength(bytes);
            // The stored length is set together with the data so that the two agree, as the
            // cursor's right-hand limit depends on the length of the sound.
            sound.soundLength = static_cast<std::int16_t>(bytes);
        }
    }

    // Writes the fields directly, with no limits applied, so the caller must give a position that
    // fits the sound. Redraw flags and the current word are left alone.
    void placeAt(const Position& p) {
        EditorState& s = editor.state();
        s.focus = p.focus;
        s.selectedSound = p.selectedSound;
        s.cursorSample = p.cursorSample;
        s.scale = p.scale;
        editor.windows()[kSoundList].scrollTop = p.listTop;
        editor.windows()[kVisualisation].scrollTop = p.graphTop;
    }

    Position position() const {
        const EditorState& s = editor.state();
        return {s.focus,
                s.selectedSound,
                editor.windows()[kSoundList].scrollTop,
                s.cursorSample,
                editor.windows()[kVisualisation].scrollTop,
                s.scale};
    }

    Flags flags() const {
        return {editor.windows()[kSoundList].redraw, editor.windows()[kVisualisation].redraw};
    }

    // Each key as one pass: the refresh at the end of the previous pass has cleared the flags.
    void press(const std::vector<KeyText>& keys) {
        for (const KeyText& key : keys) {
            // Clearing before each key, not after, leaves the flags of the last key standing for
            // flags() to read. Without it a redraw asked for by an earlier key would hide that the
            // last one asked for nothing.
            editor.windows()[kSoundList].redraw = 0;
            editor.windows()[kVisualisation].redraw = 0;
            editor.dispatchKey(key);
        }
    }

    // Everything a key could change, for the keys that must change nothing.
    auto everything() const {
        // The tuple holds copies, the whole bank included. Were it made of references, a
        // comparison after the key would set the changed state against itself and always pass.
        const EditorState& s = editor.state();
        return std::tuple(position(), flags(), s.currentWord, s.currentValue, s.clipboard,
                          s.dateLabel, editor.bank());
    }
};

std::vector<KeyText> times(int count, const KeyText& key) {
    return std::vector<KeyText>(static_cast<std::size_t>(count), key);
}

// The flags belong to the last key alone, so a long run that ends against a limit expects none
// even though its earlier keys did redraw.
struct NavigationCase {
    const char* what;
    int bytes;  // length of every sound's data
    Position start;
    std::vector<KeyText> keys;
    Position end;
    Flags flags;  // set by the last key
};

TEST(Navigation, KeysMoveSelectionCursorFocusAndScaleWithinTheirLimits) {
    // The limits behind the numbers: 63 sounds in a view of 14 rows, so the highest top row is 50;
    // 50 columns of samples, so a cursor on sample 60 needs a graph top of 10; scales from 1200 to
    // 66000 in steps of 1200. A new selection puts the cursor back to 1 and the graph top to 0.
    // The runs of 70 and 60 keys overshoot on purpose: 62 moves cross the list, 59 the samples and
    // 54 the scales.
    const NavigationCase cases[] = {
        // The sound list.
        {"Up on the first sound", 22, {1, 1, 1}, {kUp}, {1, 1, 1}, {0, 0}},
        {"Down on the last sound", 22, {1, 63, 50}, {kDown}, {1, 63, 50}, {0, 0}},
        {"Down inside the list", 22, {1, 5, 1, 7, 3}, {kDown}, {1, 6, 1, 1, 0}, {1, 1}},
        {"Down past the last row scrolls", 22, {1, 14, 1, 9, 4}, {kDown}, {1, 15, 2, 1, 0}, {1, 1}},
        {"Up inside the list", 22, {1, 15, 2, 4, 2}, {kUp}, {1, 14, 2, 1, 0}, {1, 1}},
        {"Up past the first row scrolls back", 22, {1, 2, 2}, {kUp}, {1, 1, 1}, {1, 1}},
        {"Down to the end scrolls to 50", 22, {1, 1, 1}, times(70, kDown), {1, 63, 50}, {0, 0}},
        {"Up to the start scrolls to 1", 22, {1, 63, 50}, times(70, kUp), {1, 1, 1}, {0, 0}},
        {"scale stays with a new selection",
         22,
         {1, 3, 1, 1, 0, 6000},
         {kDown},
         {1, 4, 1, 1, 0, 6000},
         {1, 1}},

        // The sample cursor, in a sound of 60 samples unless said otherwise.
        {"Right inside the view", 122, {2, 1, 1, 5, 0}, {kRight}, {2, 1, 1, 6, 0}, {0, 1}},
        {"Right past column 50 scrolls", 122, {2, 1, 1, 50, 0}, {kRight}, {2, 1, 1, 51, 1}, {0, 1}},
        {"Left back to sample 1 scrolls back",
         122,
         {2, 1, 1, 2, 1},
         {kLeft},
         {2, 1, 1, 1, 0},
         {0, 1}},
        {"Left inside the view", 122, {2, 1, 1, 30, 10}, {kLeft}, {2, 1, 1, 29, 10}, {0, 1}},
        {"Left on sample 1", 122, {2, 1, 1, 1, 0}, {kLeft}, {2, 1, 1, 1, 0}, {0, 0}},
        {"Right on the last sample", 122, {2, 1, 1, 60, 10}, {kRight}, {2, 1, 1, 60, 10}, {0, 0}},
        {"Right to the end", 122, {2, 1, 1, 1, 0}, times(70, kRight), {2, 1, 1, 60, 10}, {0, 0}},
        {"Left to the start", 122, {2, 1, 1, 60, 10}, times(70, kLeft), {2, 1, 1, 1, 0}, {0, 0}},
        {"Right with only the terminator", 2, {2, 1, 1, 1, 0}, {kRight}, {2, 1, 1, 1, 0}, {0, 0}},
        {"Right with no data", 0, {2, 1, 1, 1, 0}, {kRight}, {2, 1, 1, 1, 0}, {0, 0}},
        // Seven bytes: 2.5 samples by the exact half, so the cursor reaches sample 3.
        {"Right in an odd-length sound", 7, {2, 1, 1, 2, 0}, {kRight}, {2, 1, 1, 3, 0}, {0, 1}},
        {"Right at the end of an odd-length sound",
         7,
         {2, 1, 1, 3, 0},
         {kRight},
         {2, 1, 1, 3, 0},
         {0, 0}},

        // The focus.
        {"Tab to the visualisation", 22, {1, 4, 1, 3, 0}, {kTab}, {2, 4, 1, 3, 0}, {1, 1}},
        {"Tab twice", 22, {1, 4, 1, 3, 0}, {kTab, kTab}, {1, 4, 1, 3, 0}, {1, 1}},

        // The scale, which redraws the graph even at its limits.
        {"z", 22, {2}, {"z"}, {2, 1, 1, 1, 0, 2400}, {0, 1}},
        {"Z from 54 x 1200 still steps",
         22,
         {2, 1, 1, 1, 0, 64800},
         {"Z"},
         {2, 1, 1, 1, 0, 66000},
         {0, 1}},
        {"z up to the largest scale", 22, {2}, times(60, "z"), {2, 1, 1, 1, 0, 66000}, {0, 1}},
        {"x", 22, {2, 1, 1, 1, 0, 3600}, {"x"}, {2, 1, 1, 1, 0, 2400}, {0, 1}},
        {"X at the smallest scale", 22, {2}, {"X"}, {2}, {0, 1}},
        {"x down from the largest scale", 22, {2, 1, 1, 1, 0, 66000}, times(60, "x"), {2}, {0, 1}},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each case, so no selection, scroll or scale carries over from the one
        // before.
        Session session(c.bytes);
        session.placeAt(c.start);
        session.press(c.keys);
        EXPECT_EQ(session.position(), c.end);
        EXPECT_EQ(session.flags(), c.flags);
    }
}

// Tries each key in its own session, once for every focus where it must do nothing, and compares
// the complete state before and after.
TEST(Navigation, KeysOfTheOtherPanelAndUnknownKeysChangeNothing) {
    const std::vector<KeyText> visualisationOnly = {extendedKey(console::scan::kPageUp),
                                                    extendedKey(console::scan::kPageDown),
                                                    kLeft,
                                                    kRight,
                                                    "z",
                                                    "Z",
                                                    "x",
                                                    "X",
                                                    "c",
                                                    "C",
                                                    "v",
                                                    "V",
                                                    extendedKey(console::scan::kInsert),
                                                    "+",
                                                    "=",
                                                    "-",
                                                    "i",
                                                    "I",
                                                    "f",
                                                    "F",
                                                    "0"};
    const std::vector<KeyText> unknown = {
        ordinaryKey(console::kEscape), extendedKey(console::scan::kHome),
        extendedKey(console::scan::kEnd), extendedKey(console::scan::kDelete),
        extendedKey(console::scan::kF1), extendedKey(console::scan::kF12),
        // The second characters of extended keys, typed as ordinary ones.
        "H", "P", "K", "M", "Q", "R",
        // A lone NUL, and keys near those in the table.
        KeyText(1, '\0'), "a", "1", "y", "*"};

    struct Group {
        const char* what;
        std::int16_t focus;
        // A reference, so the key lists must outlive the groups; both are locals declared above
        // them.
        const std::vector<KeyText>& keys;
    };
    const Group groups[] = {
        {"visualisation keys in the sound list", 1, visualisationOnly},
        {"unknown keys in the sound list", 1, unknown},
        {"unknown keys in the visualisation", 2, unknown},
    };
    for (const Group& g : groups) {
        for (const KeyText& key : g.keys) {
            // Printing the key through the test library makes a NUL or a control character
            // readable in the trace.
            SCOPED_TRACE(::testing::Message()
                         << g.what << ": key " << ::testing::PrintToString(key));
            Session session(122);
            // Every value is away from its limits, so a key that wrongly moved something would
            // have room to do so. At a limit the move would be blocked and the test would pass for
            // the wrong reason.
            session.placeAt({g.focus, 20, 10, 30, 5, 4800});
            // Values that differ from one another and from zero, so a copy, paste or edit would
            // show. The current value agrees with the current word, low byte first: 3 + 4 x 256 =
            // 1027.
            session.editor.state().clipboard = {1, 2};
            session.editor.state().currentWord = {3, 4};
            session.editor.state().currentValue = 1027;
            // The key below goes straight to dispatchKey, past the clearing in press, so the flags
            // are cleared here. A flag already set would hide a redraw the key asked for.
            session.editor.windows()[kSoundList].redraw = 0;
            session.editor.windows()[kVisualisation].redraw = 0;
            const auto before = session.everything();
            session.editor.dispatchKey(key);
            // Compared as a plain truth value, because EXPECT_EQ would print both snapshots, with
            // the bank in each, on a failure.
            EXPECT_TRUE(session.everything() == before);
        }
    }
}

}  // namespace
}  // namespace tonebank::editor
