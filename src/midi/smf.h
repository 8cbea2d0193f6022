// Standard MIDI Files in memory: the tracks' timed events, read strictly from a file's bytes and
// written back as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonebank::midi {

using Bytes = std::vector<std::uint8_t>;

// Status bytes of the events a track holds.
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;
inline constexpr std::uint8_t kControlChange = 0xB0;
inline constexpr std::uint8_t kProgramChange = 0xC0;
inline constexpr std::uint8_t kPitchBend = 0xE0;
inline constexpr std::uint8_t kSysEx = 0xF0;
inline constexpr std::uint8_t kSysExEscape = 0xF7;
inline constexpr std::uint8_t kMeta = 0xFF;

// Meta event types.
inline constexpr std::uint8_t kMetaText = 0x01;
inline constexpr std::uint8_t kMetaTrackName = 0x03;
inline constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMetaTempo = 0x51;

// A delta time is a variable-length quantity of at most four bytes: 28 bits.
inline constexpr std::uint32_t kMaxDeltaTicks = 0x0FFFFFFF;

// The largest file the reader takes: far beyond any melody, and it keeps the events of the most
// crowded file within a few hundred megabytes.
inline constexpr std::size_t kMaxFileBytes = 4 << 20;

// One event of a track, at its time in ticks from the track's start.
struct Event {
    std::uint64_t tick = 0;
    // 0x80-0xEF a channel message (channel in the low nibble), kSysEx or kSysExEscape, kMeta.
    std::uint8_t status = 0;
    // A channel message's data bytes (data2 unused by program change and channel pressure), or a
    // meta event's type in data1.
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    Bytes payload;  // a meta or system exclusive event's bytes

    bool isChannelMessage() const { return status >= 0x80 && status < kSysEx; }
    int channel() const { return status & 0x0F; }
    std::uint8_t kind() const { return status & 0xF0; }
    bool isMeta(std::uint8_t type) const { return status == kMeta && data1 == type; }

    friend bool operator==(const Event&, const Event&) = default;
};

struct Track {
    std::vector<Event> events;  // in file order, End of Track left out
    std::uint64_t endTick = 0;  // where its End of Track stands

    friend bool operator==(const Track&, const Track&) = default;
};

// The header's division: ticks per quarter note, or SMPTE frames per second and ticks per frame.
struct Division {
    int ticksPerQuarter = 0;  // 0 when the division is SMPTE
    int framesPerSecond = 0;  // 24, 25, 29 (29.97 drop-frame) or 30
    int ticksPerFrame = 0;

    friend bool operator==(const Division&, const Division&) = default;
};

struct File {
    int format = 0;  // 0 (one track) or 1 (tracks played together)
    Division division;
    std::vector<Track> tracks;

    friend bool operator==(const File&, const File&) = default;
};

struct ReadResult {
    std::optional<File> file;
    std::string error;  // why not, in words a user can act on, when there is no file
};

// The file that `bytes` hold. Strict: the header and every track must be whole and well-formed
// (data bytes below 0x80, running status only after a channel message, every track closed by End
// of Track with nothing after it); chunks of other kinds are skipped. Formats 0 and 1 only.
ReadResult readFile(std::span<const std::uint8_t> bytes);

// The bytes of `file`: the header, then each track with its End of Track at endTick (which must
// not come before its last event), channel messages in running status where it applies.
Bytes writeFile(const File& file);

}  // namespace tonebank::midi
