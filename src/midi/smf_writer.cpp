// Writing a Standard MIDI File from tracks of events.
#include <algorithm>

#include "midi/smf.h"

namespace tonebank::midi {
namespace {

// Turns events with absolute ticks back into file bytes. writeFile emits the header, then has
// trackBytes build each track's whole body before writing its chunk, because the length comes
// first. Within a body, putDelta turns ticks into gaps and putQuantity encodes both gaps and
// payload lengths.
void putBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Groups are collected lowest first and written highest first: 480 splits into 0x60 and 3 and is
// written as 83 60. Zero still gives one byte. The value must fit in 28 bits, which is what four
// groups hold.
void putQuantity(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0 && count < 4);
    while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// A delta time holds 28 bits; a longer gap is carried by empty text events, which change nothing
// that plays. A file that was read never needs them: its deltas were each 28 bits.
void putDelta(Bytes& out, std::uint64_t& lastTick, std::uint64_t tick) {
    // Unsigned, so tick must not be below lastTick; trackBytes ensures that with std::max.
    std::uint64_t delta = tick - lastTick;
    while (delta > kMaxDeltaTicks) {
        putQuantity(out, kMaxDeltaTicks);
        out.insert(out.end(), {kMeta, kMetaText, 0});
        delta -= kMaxDeltaTicks;
    }
    putQuantity(out, static_cast<std::uint32_t>(delta));
    lastTick = tick;
}

Bytes trackBytes(const Track& track) {
    Bytes out;
    std::uint64_t lastTick = 0;
    std::uint8_t running = 0;
    for (const Event& event : track.events) {
        // An event earlier than the one before it is written at that one's time, with a delta of
        // 0.
        putDelta(out, lastTick, std::max(event.tick, lastTick));
        if (event.isChannelMessage()) {
            if (event.status != running) out.push_back(event.status);
            running = event.status;
            out.push_back(event.data1 & 0x7F);
            const std::uint8_t kind = event.kind();
            if (kind != kProgramChange && kind != 0xD0) out.push_back(event.data2 & 0x7F);
            continue;
        }
        // Running status does not carry across these events, so the next channel message writes
        // its status again.
        running = 0;
        out.push_back(event.status);
        if (event.status == kMeta) out.push_back(event.data1 & 0x7F);
        putQuantity(out, static_cast<std::uint32_t>(event.payload.size()));
        out.insert(out.end(), event.payload.begin(), event.payload.end());
    }
    putDelta(out, lastTick, std::max(track.endTick, lastTick));
    out.insert(out.end(), {kMeta, kMetaEndOfTrack, 0});
    return out;
}

}  // namespace

Bytes writeFile(const File& file) {
    Bytes out = {'M', 'T', 'h', 'd'};
    putBigEndian(out, 6, 4);
    putBigEndian(out, static_cast<std::uint32_t>(file.format), 2);
    putBigEndian(out, static_cast<std::uint32_t>(file.tracks.size()), 2);
    const Division& division = file.division;
    if (division.ticksPerQuarter > 0) {
        putBigEndian(out, static_cast<std::uint32_t>(division.ticksPerQuarter), 2);
    } else {
        // The reverse of the reader's sum: 25 frames per second become 256 - 25 = 0xE7, whose top
        // bit marks the division as SMPTE.
        out.push_back(static_cast<std::uint8_t>(256 - division.framesPerSecond));
        out.push_back(static_cast<std::uint8_t>(division.ticksPerFrame));
    }
    for (const Track& track : file.tracks) {
        const Bytes data = trackBytes(track);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        putBigEndian(out, static_cast<std::uint32_t>(data.size()), 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

}  // namespace tonebank::midi
