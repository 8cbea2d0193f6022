// A sound's words as a MIDI file: one held note per run of a word, bent to its exact pitch.
#include <algorithm>
#include <cmath>

#include "midi/melody.h"
#include "soundbank/tone_names.h"

namespace tonebank::midi {
namespace {

constexpr std::uint8_t kChannel = 0;
constexpr std::uint8_t kSquareLead = 80;  // General MIDI program 81, "Lead 1 (square)"
constexpr std::uint8_t kVelocity = 100;
constexpr std::uint8_t kReleaseVelocity = 64;
constexpr int kBendCentre = 8192;
// A bend may stray this far from the exact pitch to give back the very divisor.
constexpr double kMostCentsOff = 0.9;

// The fractional MIDI note that divisor `d` plays.
double pitchOfDivisor(std::uint16_t d) {
    return 69.0 + 12.0 * std::log2(soundbank::kTimerHz / d / 440.0);
}

Event channelEvent(std::uint64_t tick, std::uint8_t kind, int data1, int data2) {
    Event e;
    e.tick = tick;
    e.status = static_cast<std::uint8_t>(kind | kChannel);
    e.data1 = static_cast<std::uint8_t>(data1);
    e.data2 = static_cast<std::uint8_t>(data2);
    return e;
}

Event metaEvent(std::uint8_t type, Bytes payload) {
    Event e;
    e.status = kMeta;
    e.data1 = type;
    e.payload = std::move(payload);
    return e;
}

Event bendEvent(std::uint64_t tick, int bend) {
    const int value = bend + kBendCentre;
    return channelEvent(tick, kPitchBend, value & 0x7F, value >> 7);
}

struct NotePitch {
    int note;
    int bend;
};

// The nearest note to divisor `d` and the bend to its pitch: the one that gives back `d` itself
// where one within kMostCentsOff does, else the nearest.
NotePitch notePitch(std::uint16_t d, int rangeSemitones) {
    const double pitch = pitchOfDivisor(d);
    const int note = std::clamp(static_cast<int>(std::lround(pitch)), 0, 127);
    const double stepsPerSemitone = 8192.0 / rangeSemitones;
    const double ideal = (pitch - note) * stepsPerSemitone;
    const int nearest = std::clamp(static_cast<int>(std::lround(ideal)), -8192, 8191);
    const int reach = static_cast<int>(kMostCentsOff / 100.0 * stepsPerSemitone);
    for (int away = 0; away <= reach; ++away) {
        for (int bend : {nearest - away, nearest + away}) {
            if (bend < -8192 || bend > 8191) continue;
            if (std::abs(bend - ideal) > kMostCentsOff / 100.0 * stepsPerSemitone) continue;
            if (divisorOfPitch(note, bend, rangeSemitones) == d) return {note, bend};
        }
    }
    return {note, nearest};
}

}  // namespace

int bendRangeFor(std::span<const std::uint16_t> words) {
    std::uint16_t highest = 0;  // the smallest divisor
    for (std::uint16_t w : words) {
        if (w != 0 && (highest == 0 || w < highest)) highest = w;
    }
    const double above = highest == 0 ? 0.0 : pitchOfDivisor(highest) - 127.0;
    for (int range : kBendRanges) {
        if (above <= range * 8191.0 / 8192.0) return range;
    }
    return std::end(kBendRanges)[-1];
}

File melodyFile(std::span<const std::uint16_t> words, int bendRangeSemitones,
                const std::string& name) {
    Track track;
    auto& events = track.events;
    events.push_back(metaEvent(kMetaTrackName, Bytes(name.begin(), name.end())));
    const std::string meaning = kRestMeaning;
    events.push_back(metaEvent(kMetaText, Bytes(meaning.begin(), meaning.end())));
    events.push_back(metaEvent(kMetaTempo, {static_cast<std::uint8_t>(kTempoMicroseconds >> 16),
                                            static_cast<std::uint8_t>(kTempoMicroseconds >> 8),
                                            static_cast<std::uint8_t>(kTempoMicroseconds)}));
    // RPN 0, the bend range: parameter 0 0, data entry in semitones and cents, then no parameter
    // so that a stray data entry changes nothing.
    for (auto [controller, value] :
         {std::pair{101, 0}, {100, 0}, {6, bendRangeSemitones}, {38, 0}, {101, 127}, {100, 127}}) {
        events.push_back(channelEvent(0, kControlChange, controller, value));
    }
    events.push_back(channelEvent(0, kProgramChange, kSquareLead, 0));

    std::optional<int> bend;
    for (std::size_t k = 0; k < words.size();) {
        std::size_t end = k + 1;
        while (end < words.size() && words[end] == words[k]) ++end;
        if (words[k] != 0) {
            const auto from = static_cast<std::uint64_t>(k) * kTicksPerWord;
            const auto to = static_cast<std::uint64_t>(end) * kTicksPerWord;
            const NotePitch pitch = notePitch(words[k], bendRangeSemitones);
            if (bend != pitch.bend) events.push_back(bendEvent(from, pitch.bend));
            bend = pitch.bend;
            events.push_back(channelEvent(from, kNoteOn, pitch.note, kVelocity));
            events.push_back(channelEvent(to, kNoteOff, pitch.note, kReleaseVelocity));
        }
        k = end;
    }
    track.endTick = static_cast<std::uint64_t>(words.size()) * kTicksPerWord;

    File file;
    file.format = 0;
    file.division.ticksPerQuarter = kTicksPerQuarter;
    file.tracks.push_back(std::move(track));
    return file;
}

}  // namespace tonebank::midi
