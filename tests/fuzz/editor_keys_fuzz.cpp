// Fuzzes the editor with key sequences on a headless console, checking its invariants after
// every key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "console/console.h"
#include "editor/editor.h"
#include "fuzz_checks.h"
#include "playback/model/speaker.h"
#include "screen/window.h"

using namespace tonebank;
using fuzzing::check;

namespace {

// The keys the editor knows, and a few it ignores. Saving and whole-sound playback are left out:
// they touch the disk and the clock, not the invariants checked here.
const console::KeyText kKeys[] = {
    console::extendedKey(console::scan::kUp),
    console::extendedKey(console::scan::kDown),
    console::extendedKey(console::scan::kLeft),
    console::extendedKey(console::scan::kRight),
    console::extendedKey(console::scan::kPageUp),
    console::extendedKey(console::scan::kPageDown),
    console::extendedKey(console::scan::kInsert),
    console::extendedKey(console::scan::kHome),
    console::extendedKey(console::scan::kEnd),
    console::extendedKey(console::scan::kDelete),
    "\t",
    "z",
    "x",
    "c",
    "v",
    "+",
    "-",
    "i",
    "f",
    "0",
    "1",
    "5",
    "&",
    "h",
    "e",
    ".",
    console::ordinaryKey(console::kEnter),
    console::ordinaryKey(console::kEscape),
    console::ordinaryKey(console::kBackspace),
    " ",
};
// Adding or removing a key changes the remainder that picks it, so inputs kept from earlier runs
// then play different keys.
constexpr std::size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

soundbank::SoundBank fixtureBank(const std::uint8_t* data, std::size_t size) {
    soundbank::SoundBank bank;
    // Sounds of many shapes: empty, terminator only, short, long, and one from the input itself.
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        auto& sound = bank.sound(k);
        // Sound 2 gets 74 - 2 = 72 samples; sound 4 wraps round, 148 % 130 - 2 = 16, which makes
        // 34 bytes with the FF FF word.
        int samples = (k * 37) % 130 - 2;
        if (samples >= 0) {
            for (int i = 0; i < samples; ++i) {
                sound.sampleData.push_back(static_cast<std::uint8_t>(i * k));
                sound.sampleData.push_back(static_cast<std::uint8_t>(i + k));
            }
            sound.sampleData.push_back(255);
            sound.sampleData.push_back(255);
        }
        sound.soundLength = static_cast<std::int16_t>(sound.sampleData.size());
    }
    // Sound 1 loses its generated samples to at most 64 raw input bytes. No FF FF is appended, so
    // it may be empty, unterminated or of odd length.
    auto& custom = bank.sound(1);
    custom.sampleData.assign(data, data + std::min<std::size_t>(size, 64));
    custom.soundLength = static_cast<std::int16_t>(custom.sampleData.size());
    return bank;
}

void checkInvariants(const editor::Editor& e) {
    const auto& s = e.state();
    const auto& list = e.windows()[screen::kSoundList];
    const auto& vis = e.windows()[screen::kVisualisation];
    check(s.scale % 1200 == 0 && s.scale >= 1200 && s.scale <= 55 * 1200);
    // This has to hold before the selected number is used below to fetch a sound from the bank.
    check(s.selectedSound >= 1 && s.selectedSound <= 63);
    check(list.scrollTop >= 1 && list.scrollTop <= 50);
    // The list's scrollTop is itself the first visible sound, while the visualisation's counts
    // from 0, so its first visible sample is scrollTop + 1.
    check(s.selectedSound >= list.scrollTop && s.selectedSound <= list.scrollTop + list.height - 2);
    const auto& sound = e.bank().sound(s.selectedSound);
    long length = static_cast<long>(sound.sampleData.size());
    check(sound.soundLength == length);
    // The last word is out of the cursor's reach, but an odd byte at the end moves the limit up by
    // one: 34 bytes allow 1 to 16, 35 allow 1 to 17. An empty sound still has its cursor at 1.
    check(s.cursorSample >= 1 && s.cursorSample <= std::max(1L, length / 2 - 1 + (length % 2)));
    check(vis.scrollTop >= 0 && vis.scrollTop + 1 <= s.cursorSample &&
          s.cursorSample <= vis.scrollTop + vis.width - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::deque<console::KeyText> keys;
    // Each byte is one key, whatever its value: with 30 keys, byte 35 gives entry 5, Page Down.
    // The same bytes also fill sound 1.
    for (std::size_t i = 0; i < size; ++i) keys.push_back(kKeys[data[i] % kKeyCount]);
    console::ScriptedHost host(keys);
    console::Console console(host);
    playback::Speaker speaker;
    editor::Editor e(console, speaker, std::filesystem::temp_directory_path());
    // The bank and windows are put in place directly, before the first pass, so no bank file is
    // needed.
    e.bank() = fixtureBank(data, size);
    e.windows() = screen::initialWindows();
    try {
        // A pass may take further keys itself while an input field is open, so the invariants are
        // checked after each completed pass, and not after one that the end of the script cuts
        // short.
        while (host.pending() > 0) {
            console::KeyText key = console.nextKey();
            e.runPass(key);
            checkInvariants(e);
        }
    } catch (const console::ScriptedHost::ScriptEnded&) {
        // The input field was still open when the keys ran out.
    }
    return 0;
}
