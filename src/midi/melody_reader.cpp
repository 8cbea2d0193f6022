// One voice of a MIDI file laid onto the word grid: its notes, pitch bends and bend range as they
// stand at each word's middle, timed by the file's tempo map.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "midi/melody.h"
#include "soundbank/tone_names.h"
#include "soundbank/word_timing.h"

namespace tonebank::midi {
namespace {

constexpr std::uint32_t kDefaultTempoMicroseconds = 500000;  // 120 beats a minute
constexpr double kDefaultBendRange = 2.0;

// Controllers that the pitch of a channel depends on.
constexpr std::uint8_t kDataEntry = 6;
constexpr std::uint8_t kDataEntryFine = 38;
constexpr std::uint8_t kNrpnFine = 98;
constexpr std::uint8_t kNrpn = 99;
constexpr std::uint8_t kRpnFine = 100;
constexpr std::uint8_t kRpn = 101;
constexpr std::uint8_t kResetControllers = 121;
// With both halves of the parameter number at this value no parameter is selected, so data entry
// changes nothing.
constexpr std::uint8_t kNullParameter = 127;

// A note-on with velocity 0 is a release in MIDI, so it is left out here and taken by isNoteEnd;
// the two tests can't both hold for one event.
bool isNoteStart(const Event& e) {
    return e.kind() == kNoteOn && e.data2 > 0;
}

bool isNoteEnd(const Event& e) {
    return e.kind() == kNoteOff || (e.kind() == kNoteOn && e.data2 == 0);
}

// Seconds from the start at each tick: the tempo changes of every track (a format 1 file keeps
// them in its first, but a change counts wherever it stands), or SMPTE time.
class TempoMap {
  public:
    explicit TempoMap(const File& file) : division_(file.division) {
        for (const Track& track : file.tracks) {
            for (const Event& e : track.events) {
                if (!e.isMeta(kMetaTempo)) continue;
                const auto& p = e.payload;
                // The tempo is a three-byte number, high byte first: 07 A1 20 gives 458752 + 41216
                // + 32 = 500000 microseconds to a quarter note.
                changes_.push_back(
                    {e.tick, static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2])});
            }
        }
        // Changes are gathered track by track, so they must be sorted before the unsigned tick
        // subtraction below. The sort is stable because of several changes at one tick the last in
        // the file has to win.
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const Change& a, const Change& b) { return a.tick < b.tick; });
        // The time at each change, so that a tick's time is one search away however many
        // changes a file holds.
        std::uint64_t from = 0;
        std::uint32_t tempo = kDefaultTempoMicroseconds;
        double microseconds = 0;
        for (Change& change : changes_) {
            // Ticks times microseconds per quarter: the sum is still to be divided by ticks per
            // quarter, which seconds() does at the end. With 480 ticks to a quarter, a first
            // change at tick 960 stores 960 x 500000 = 480000000, which comes out as 1 second.
            microseconds += static_cast<double>(change.tick - from) * tempo;
            change.microseconds = microseconds;
            from = change.tick;
            tempo = change.microsecondsPerQuarter;
        }
    }

    double seconds(std::uint64_t tick) const {
        // Zero ticks per quarter marks SMPTE time, where tempo changes have no effect: 25 frames
        // of 40 ticks make each tick 1 ms. A rate of 29 stands for 29.97 frames a second.
        if (division_.ticksPerQuarter == 0) {
            const double frames =
                division_.framesPerSecond == 29 ? 30000.0 / 1001.0 : division_.framesPerSecond;
            return static_cast<double>(tick) / (frames * division_.ticksPerFrame);
        }
        // The last change before `tick`; of several at one tick, the last in the file.
        const auto after =
            std::lower_bound(changes_.begin(), changes_.end(), tick,
                             [](const Change& change, std::uint64_t t) { return change.tick < t; });
        // Holds for ticks up to and including the first change; a change at the very tick asked
        // for has had no time to act yet.
        double microseconds = static_cast<double>(tick) * kDefaultTempoMicroseconds;
        if (after != changes_.begin()) {
            const Change& last = *(after - 1);
            microseconds = last.microseconds +
                           static_cast<double>(tick - last.tick) * last.microsecondsPerQuarter;
        }
        return microseconds / 1e6 / division_.ticksPerQuarter;
    }

  private:
    struct Change {
        std::uint64_t tick;
        std::uint32_t microsecondsPerQuarter;
        // Kept in the scaled unit of the constructor's sum, not yet divided by ticks per quarter.
        double microseconds = 0;  // from the start to this change
    };
    Division division_;
    std::vector<Change> changes_;
};

std::string trackName(const Track& track) {
    for (const Event& e : track.events) {
        if (e.isMeta(kMetaTrackName)) return {e.payload.begin(), e.payload.end()};
    }
    return "";
}

// Every voice that holds notes, in the order VoiceChoice describes.
std::vector<Voice> voicesWithNotes(const File& file) {
    std::vector<Voice> voices;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        // Starts afresh for each track, so one channel used in two tracks makes two voices.
        std::array<bool, 16> seen{};
        for (const Event& e : file.tracks[t].events) {
            if (!isNoteStart(e) || seen[e.channel()]) continue;
            seen[e.channel()] = true;
            voices.push_back({static_cast<int>(t) + 1, e.channel() + 1, trackName(file.tracks[t])});
        }
    }
    return voices;
}

std::string voiceList(const std::vector<Voice>& voices) {
    std::string text;
    for (const Voice& v : voices) {
        if (!text.empty()) text += ", ";
        text += fmt::format("track {} channel {}", v.track, v.channel);
    }
    return text;
}

// The voice `choice` picks, or nothing with `error` set.
std::optional<Voice> chosenVoice(const File& file, const std::vector<Voice>& voices,
                                 const VoiceChoice& choice, std::string& error) {
    // Numbers out of range are refused first, so that the later messages speak of tracks and
    // channels that can exist but hold no notes.
    const int tracks = static_cast<int>(file.tracks.size());
    if (choice.track && (*choice.track < 1 || *choice.track > tracks)) {
        error = fmt::format("there is no track {}: the file has {}", *choice.track,
                            tracks == 1 ? std::string("one") : fmt::format("{}", tracks));
        return std::nullopt;
    }
    if (choice.channel && (*choice.channel < 1 || *choice.channel > 16)) {
        error = fmt::format("there is no channel {}: channels are 1 to 16", *choice.channel);
        return std::nullopt;
    }
    // An unset track or channel matches any voice, so the first match in list order is also the
    // default.
    for (const Voice& v : voices) {
        if ((!choice.track || v.track == *choice.track) &&
            (!choice.channel || v.channel == *choice.channel)) {
            return v;
        }
    }
    if (voices.empty()) {
        error = "it holds no notes";
    } else {
        // At least one of track and channel is set here: with both unset the loop would have
        // returned the first voice. The text therefore has a subject.
        std::string where = choice.track ? fmt::format("track {}", *choice.track) : "";
        if (choice.channel) {
            where += fmt::format("{}channel {}", where.empty() ? "" : " ", *choice.channel);
        }
        error = fmt::format("{} holds no notes; {} {}", where,
                            voices.size() == 1 ? "the one voice with notes is" : "notes are in",
                            voiceList(voices));
    }
    return std::nullopt;
}

// What one channel plays as its events come: the notes held, the bend and its range.
class ChannelState {
  public:
    // Expects events of a single channel in time order; the channel itself is not looked at,
    // melodyWords filters by it.
    void apply(const Event& e) {
        if (isNoteStart(e)) {
            ++held_[e.data1];
        } else if (isNoteEnd(e)) {
            // An end without a start is passed over, so the count can't drop below zero and
            // swallow a later start.
            if (held_[e.data1] > 0) --held_[e.data1];
        } else if (e.kind() == kPitchBend) {
            // Two 7-bit halves, the low one first: 0 and 64 give 8192 - 8192 = 0, no bend; 127 and
            // 127 give 8191.
            bend_ = (e.data2 << 7 | e.data1) - 8192;
        } else if (e.kind() == kControlChange) {
            control(e.data1, e.data2);
        }
    }

    // The divisor of the highest note held, bent; 0 when no note is.
    std::uint16_t divisor(std::size_t& lowWords) const {
        for (int note = 127; note >= 0; --note) {
            if (held_[static_cast<std::size_t>(note)] == 0) continue;
            const std::uint16_t d =
                divisorOfPitch(note, bend_, rangeSemitones_ + rangeCents_ / 100.0);
            if (d != 0) return d;
            // The highest held note is too low to play. It is counted and replaced by the lowest
            // tone, since a 0 would turn the word into a rest; lower held notes are not tried.
            ++lowWords;
            return static_cast<std::uint16_t>(soundbank::kHighestToneDivisor);
        }
        return 0;
    }

  private:
    void control(std::uint8_t controller, std::uint8_t value) {
        switch (controller) {
            case kRpn:
                parameter_[0] = value;
                break;
            case kRpnFine:
                parameter_[1] = value;
                break;
            // A non-registered parameter leaves RPN 0 alone from here on.
            case kNrpn:
            case kNrpnFine:
                parameter_ = {kNullParameter, kNullParameter};
                break;
            case kDataEntry:
                // Taken when both halves of the parameter select RPN 0, so the selection has to
                // come before the data entry. A value of 2 here and 50 in the fine entry make a
                // range of 2.5 semitones.
                if (parameter_ == std::array<std::uint8_t, 2>{0, 0}) rangeSemitones_ = value;
                break;
            case kDataEntryFine:
                if (parameter_ == std::array<std::uint8_t, 2>{0, 0}) rangeCents_ = value;
                break;
            // Held notes and the bend range outlast a reset; the bend is centred and the parameter
            // deselected.
            case kResetControllers:
                bend_ = 0;
                parameter_ = {kNullParameter, kNullParameter};
                break;
            default:
                break;
        }
    }

    // Counts rather than flags: a note started twice sounds until it has ended twice.
    std::array<int, 128> held_{};
    int bend_ = 0;
    double rangeSemitones_ = kDefaultBendRange;
    double rangeCents_ = 0;
    std::array<std::uint8_t, 2> parameter_{kNullParameter, kNullParameter};
};

struct TimedEvent {
    double seconds;
    // Points into the caller's File, which must outlive the list.
    const Event* event;
};

// When the last note stops sounding: a note still held at the end stops at `endSeconds`.
double lastSounding(const std::vector<TimedEvent>& events, double endSeconds) {
    std::array<int, 128> held{};
    int holding = 0;
    double last = 0;
    for (const TimedEvent& timed : events) {
        const Event& e = *timed.event;
        if (isNoteStart(e)) {
            ++held[e.data1];
            ++holding;
        } else if (isNoteEnd(e) && held[e.data1] > 0) {
            --held[e.data1];
            // The time moves on when the last held note ends, so overlapping notes count as one
            // stretch. With no notes it stays 0.
            if (--holding == 0) last = timed.seconds;
        }
    }
    return holding > 0 ? endSeconds : last;
}

}  // namespace

std::uint16_t divisorOfPitch(int note, int bend, double rangeSemitones) {
    // Note 69 is A at 440 Hz. Bent by 4096 in a range of 2 it rises one semitone, to about 466.2
    // Hz.
    const double semitones = note - 69 + bend / 8192.0 * rangeSemitones;
    const double hz = 440.0 * std::pow(2.0, semitones / 12.0);
    const double divisor = std::round(soundbank::kTimerHz / hz);
    // A larger divisor is a lower tone. The test comes before the cast, while the value is still a
    // double and can't wrap in 16 bits.
    if (divisor > soundbank::kHighestToneDivisor) return 0;
    // At least 1, because 0 already means too low.
    return static_cast<std::uint16_t>(std::max(divisor, 1.0));
}

MelodyResult melodyWords(const File& file, const VoiceChoice& choice, std::size_t maxWords) {
    const std::vector<Voice> voices = voicesWithNotes(file);
    MelodyResult result;
    auto voice = chosenVoice(file, voices, choice, result.error);
    if (!voice) return result;

    const TempoMap tempo(file);
    const Track& track = file.tracks[static_cast<std::size_t>(voice->track - 1)];
    std::vector<TimedEvent> events;
    for (const Event& e : track.events) {
        if (e.isChannelMessage() && e.channel() == voice->channel - 1) {
            events.push_back({tempo.seconds(e.tick), &e});
        }
    }
    const double endSeconds = tempo.seconds(track.endTick);
    const double lastNoteEnd = lastSounding(events, endSeconds);
    auto wordsTo = [](double seconds) { return std::round(seconds / soundbank::kWordSeconds); };
    // Judged by the notes alone, so trailing silence can't cause this error. The comparison is
    // made in doubles, before any cast to a count.
    if (wordsTo(lastNoteEnd) > static_cast<double>(maxWords)) {
        result.error = fmt::format(
            "its notes last {:.1f} s, {:.0f} words; a sound holds {} "
            "({:.1f} s) at most",
            lastNoteEnd, wordsTo(lastNoteEnd), maxWords,
            static_cast<double>(maxWords) * soundbank::kWordSeconds);
        return result;
    }
    Melody melody;
    const auto endWords = static_cast<double>(wordsTo(endSeconds));
    std::size_t count = 0;
    if (endWords > static_cast<double>(maxWords)) {
        // The cut goes back to the end of the last note, not to maxWords: with room for 100 words,
        // notes ending at word 80 and a track ending at word 150, 80 words are kept and 70 counted
        // as cut. The check above keeps this count within maxWords.
        count = static_cast<std::size_t>(wordsTo(lastNoteEnd));
        // The cap keeps the double within what std::size_t can hold for a track end absurdly far
        // off.
        melody.silenceCutWords = static_cast<std::size_t>(std::min(endWords, 1e18)) - count;
    } else {
        count = static_cast<std::size_t>(endWords);
    }

    ChannelState state;
    std::size_t next = 0;
    melody.words.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double middle = (static_cast<double>(k) + 0.5) * soundbank::kWordSeconds;
        // One pass over both lists: `next` carries on from word to word, and the state with it, so
        // a held note fills the words that follow. An event exactly at the middle still counts for
        // this word. A note that starts and ends between two middles leaves no trace.
        for (; next < events.size() && events[next].seconds <= middle; ++next) {
            state.apply(*events[next].event);
        }
        melody.words.push_back(state.divisor(melody.lowWords));
    }
    melody.voice = *voice;
    for (const Voice& v : voices) {
        if (!(v == *voice)) melody.otherVoices.push_back(v);
    }
    result.melody = std::move(melody);
    return result;
}

}  // namespace tonebank::midi
