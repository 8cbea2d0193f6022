/*
 * Turns sample words into timed speaker events in one pass, switching the speaker only when its
 * state changes, save for the closing switch-off.
 */
#include "playback/game_driver.h"

#include <cstdint>

namespace tonebank::playback {

namespace {

constexpr Clocks kWordClocks = 4 * kStepClocks;  // one rest period

}  // namespace

std::vector<SpeakerEvent> gameDriverEvents(const soundbank::Bytes& sampleData) {
    std::vector<SpeakerEvent> events;
    bool on = false;
    Clocks time = 0;
    // A lone last byte is ignored, and a rest's `continue` still advances the time.
    for (std::size_t at = 0; at + 1 < sampleData.size(); at += 2, time += kWordClocks) {
        const auto low = soundbank::fileForm(sampleData[at]);
        const auto high = soundbank::fileForm(sampleData[at + 1]);
        const auto word = static_cast<std::uint16_t>(high << 8 | low);
        if (word == 0xFFFF) break;
        if (word == 0) {
            if (on) events.push_back({time, EventKind::speakerOff, 0});
            on = false;
            continue;
        }
        if (!on) events.push_back({time, EventKind::speakerOn, 0});
        on = true;
        // A repeated word loads again: 5, 5, 0 gives loads at 0 and 8192, then switch-offs at
        // 16384 and 24576.
        events.push_back({time, EventKind::divisorLoaded, word});
    }
    // The end: the speaker falls silent when the next word would have begun.
    events.push_back({time, EventKind::speakerOff, 0});
    return events;
}

}  // namespace tonebank::playback
