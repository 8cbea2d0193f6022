// Reading a Standard MIDI File strictly: every malformation is one message naming where it is.
#include <fmt/format.h>

#include <cstring>

#include "midi/smf.h"

namespace tonebank::midi {
namespace {

// Parses a MIDI file in one forward pass. readFile checks the size, the opening magic, the header
// length, division, format and track count, then walks the chunks. Each MTrk chunk goes to a
// TrackReader that sees only that chunk's bytes, while other chunks are stepped over by their
// length. The first failure at any level fills an error text and ends the whole read, so the
// caller gets either a complete File or a message, not a partial result.
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kHeaderBytes = 6;

// Most significant byte first: 01 E0 gives 1 << 8 | 0xE0 = 480. Callers pass two or four bytes;
// more than four would shift the leading ones out of the 32-bit value.
std::uint32_t bigEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::uint8_t b : bytes) value = value << 8 | b;
    return value;
}

// Data bytes a channel message of this kind carries.
int dataBytes(std::uint8_t kind) {
    return kind == kProgramChange || kind == 0xD0 ? 1 : 2;
}

// Reads one track chunk's bytes; the error says what is wrong, counting from the file's start.
class TrackReader {
  public:
    // Keeps a view of the caller's bytes, not a copy, so they must outlive the reader. at_ only
    // moves forward, so one reader serves one read().
    TrackReader(std::span<const std::uint8_t> data, std::size_t fileOffset, int number)
        : data_(data), fileOffset_(fileOffset), number_(number) {}

    // Each turn of the loop takes a delta time, a status (written or running) and the event's
    // body. Only End of Track returns a track; falling out of the loop is a failure, so an empty
    // chunk fails too.
    std::optional<Track> read(std::string& error) {
        Track track;
        std::uint8_t running = 0;  // the status a data byte continues, 0 for none
        std::uint64_t tick = 0;
        while (at_ < data_.size()) {
            const std::size_t eventStart = at_;
            std::uint32_t delta = 0;
            if (!readQuantity(delta, "delta time", error)) return std::nullopt;
            // Deltas add up to a time from the track's start. The sum cannot overflow: each is
            // below 2^28 and takes at least one byte of a file of at most 2^22.
            tick += delta;
            // The delta may have used up the chunk's last byte, so this comes before data_[at_] is
            // read.
            if (at_ == data_.size()) return fail(error, "ends after a delta time, in no event");
            Event event;
            event.tick = tick;
            std::uint8_t status = data_[at_];
            if (status < 0x80) {
                if (running == 0) {
                    return fail(
                        error,
                        fmt::format("has data byte 0x{:02X} with no status before it", status));
                }
                // at_ stays put, because this byte is already the message's first data byte. After
                // 90 3C 64, the bytes 00 3E 64 are a delta of 0 and another 0x90 message with data
                // 3E and 64.
                status = running;
            } else {
                ++at_;
            }
            event.status = status;
            if (status < kSysEx) {
                running = status;
                if (!readChannelData(event, error)) return std::nullopt;
            } else if (status == kSysEx || status == kSysExEscape) {
                running = 0;
                // The bytes after the length are kept as they stand, including a closing 0xF7 if
                // there is one.
                if (!readPayload(event, "system exclusive event", error)) return std::nullopt;
            } else if (status == kMeta) {
                running = 0;
                if (at_ == data_.size()) return fail(error, "ends in a meta event's type");
                event.data1 = data_[at_++];
                if (event.data1 >= 0x80) {
                    return fail(error, fmt::format("has meta event type 0x{:02X} (above 0x7F)",
                                                   event.data1));
                }
                if (!readPayload(event, "meta event", error)) return std::nullopt;
                if (event.data1 == kMetaEndOfTrack) {
                    if (!event.payload.empty()) {
                        return failAt(error, eventStart, "has an End of Track with data");
                    }
                    // End of Track must use up the chunk exactly. at_ is now the first byte past
                    // it, so the message points at the surplus, not at the event.
                    if (at_ != data_.size()) {
                        return failAt(error, at_,
                                      fmt::format("goes on {} bytes after its End of Track",
                                                  data_.size() - at_));
                    }
                    // The delta before End of Track counts, so trailing silence is kept: a last
                    // event at tick 480 and a delta of 960 give an endTick of 1440.
                    track.endTick = tick;
                    return track;
                }
                if (event.data1 == kMetaTempo && event.payload.size() != 3) {
                    return failAt(
                        error, eventStart,
                        fmt::format("has a tempo of {} bytes (not 3)", event.payload.size()));
                }
            } else {
                // What reaches this branch is 0xF1 to 0xF6 and 0xF8 to 0xFE, the system common and
                // real-time messages.
                return failAt(error, eventStart,
                              fmt::format("has status byte 0x{:02X}, which no file holds", status));
            }
            track.events.push_back(std::move(event));
        }
        return fail(error, "ends without End of Track (a cut-off file?)");
    }

  private:
    // Returns nullopt so that read() can fail in one statement; the bool helpers want only the
    // message. `at` counts within the chunk's data: 5 in a track whose data begins at byte 22 is
    // reported as byte 27.
    std::nullopt_t failAt(std::string& error, std::size_t at, const std::string& what) const {
        error = fmt::format("track {} {} (at byte {})", number_, what, fileOffset_ + at);
        return std::nullopt;
    }
    std::nullopt_t fail(std::string& error, const std::string& what) const {
        return failAt(error, at_, what);
    }

    // Seven bits a byte, highest group first, with the top bit set on all but the last: 83 60
    // gives 3 << 7 | 0x60 = 480. A fourth byte that still has its top bit set is refused, so the
    // value stays within 28 bits.
    bool readQuantity(std::uint32_t& value, const char* what, std::string& error) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_ == data_.size()) {
                fail(error, fmt::format("ends in a {} (a cut-off file?)", what));
                return false;
            }
            const std::uint8_t b = data_[at_++];
            value = value << 7 | (b & 0x7F);
            if (b < 0x80) return true;
        }
        fail(error, fmt::format("has a {} longer than 4 bytes", what));
        return false;
    }

    bool readChannelData(Event& event, std::string& error) {
        const int count = dataBytes(event.kind());
        for (int i = 0; i < count; ++i) {
            if (at_ == data_.size()) {
                fail(error, "ends in a channel message (a cut-off file?)");
                return false;
            }
            const std::uint8_t b = data_[at_];
            if (b >= 0x80) {
                fail(error, fmt::format("has status byte 0x{:02X} where a data byte belongs", b));
                return false;
            }
            // Moves on only once the byte is accepted, so the error above names the position of
            // the offending byte itself.
            ++at_;
            (i == 0 ? event.data1 : event.data2) = b;
        }
        return true;
    }

    bool readPayload(Event& event, const char* what, std::string& error) {
        std::uint32_t length = 0;
        if (!readQuantity(length, "length", error)) return false;
        // Compared with what is left, before anything is copied, so a false length neither reads
        // past the chunk nor allocates memory for bytes that are not there.
        if (length > data_.size() - at_) {
            fail(error, fmt::format("has a {} of {} bytes with only {} left in the track", what,
                                    length, data_.size() - at_));
            return false;
        }
        event.payload.assign(data_.begin() + static_cast<std::ptrdiff_t>(at_),
                             data_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t fileOffset_;
    int number_;
    // The next unread byte, at most data_.size(); the subtractions from data_.size() rely on that.
    std::size_t at_ = 0;
};

std::optional<Division> divisionOf(std::uint16_t word, std::string& error) {
    Division division;
    // The top bit picks the form. When set, the high byte is the frame rate negated in two's
    // complement and the low byte the ticks per frame: 0xE728 gives 256 - 231 = 25 frames of 40
    // ticks. When clear, the whole word is ticks per quarter note, 1 to 32767.
    if (word & 0x8000) {
        const int frames = 256 - (word >> 8);
        if (frames != 24 && frames != 25 && frames != 29 && frames != 30) {
            error = fmt::format(
                "the header's SMPTE division has {} frames per second "
                "(24, 25, 29 or 30)",
                frames);
            return std::nullopt;
        }
        division.framesPerSecond = frames;
        division.ticksPerFrame = word & 0xFF;
        if (division.ticksPerFrame == 0) {
            error = "the header's SMPTE division has 0 ticks per frame";
            return std::nullopt;
        }
    } else {
        division.ticksPerQuarter = word;
        if (word == 0) {
            error = "the header's division is 0 ticks per quarter note";
            return std::nullopt;
        }
    }
    return division;
}

ReadResult failure(std::string error) {
    return {std::nullopt, std::move(error)};
}

}  // namespace

ReadResult readFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxFileBytes) {
        return failure(
            fmt::format("it is {} bytes; a MIDI file of a melody is far smaller "
                        "(at most {})",
                        bytes.size(), kMaxFileBytes));
    }
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
        return failure("it is not a Standard MIDI File (it does not begin with MThd)");
    }
    // The fixed fields read below end at byte 14, so that many must be present.
    if (bytes.size() < kChunkHeaderBytes + kHeaderBytes) {
        return failure("its header is cut off");
    }
    const std::uint32_t headerLength = bigEndian(bytes.subspan(4, 4));
    if (headerLength < kHeaderBytes || headerLength > bytes.size() - kChunkHeaderBytes) {
        return failure(
            fmt::format("its header says {} bytes (6 or more, within the file)", headerLength));
    }
    File file;
    file.format = static_cast<int>(bigEndian(bytes.subspan(8, 2)));
    const auto trackCount = bigEndian(bytes.subspan(10, 2));
    std::string error;
    auto division = divisionOf(static_cast<std::uint16_t>(bigEndian(bytes.subspan(12, 2))), error);
    if (!division) return failure(error);
    file.division = *division;
    if (file.format == 2) {
        return failure("it is of format 2 (separate sequences); import takes formats 0 and 1");
    }
    if (file.format > 2) return failure(fmt::format("its header gives format {}", file.format));
    if (trackCount == 0) return failure("its header gives no track");
    if (file.format == 0 && trackCount != 1) {
        return failure(fmt::format("it is of format 0 but its header gives {} tracks", trackCount));
    }

    // Uses the length the header states, not 6, so the extra bytes of a longer header are skipped.
    std::size_t at = kChunkHeaderBytes + headerLength;
    // Counts tracks, not chunks, so a skipped chunk does not use up a place. Once the promised
    // number is read the loop ends, and bytes after that are not looked at.
    while (file.tracks.size() < trackCount) {
        if (bytes.size() - at < kChunkHeaderBytes) {
            return failure(
                fmt::format("it ends after {} of the {} tracks its header gives "
                            "(a cut-off file?)",
                            file.tracks.size(), trackCount));
        }
        const std::uint32_t length = bigEndian(bytes.subspan(at + 4, 4));
        const std::size_t dataAt = at + kChunkHeaderBytes;
        const bool isTrack = std::memcmp(bytes.data() + at, "MTrk", 4) == 0;
        // Holds for skipped chunks too, and keeps `at` from passing the end of the file, which the
        // subtraction at the top of the loop needs.
        if (length > bytes.size() - dataAt) {
            return failure(fmt::format(
                "{} at byte {} says {} bytes, but only {} follow "
                "(a cut-off file?)",
                isTrack ? fmt::format("track {}", file.tracks.size() + 1) : std::string("a chunk"),
                at, length, bytes.size() - dataAt));
        }
        if (isTrack) {
            const int number = static_cast<int>(file.tracks.size()) + 1;
            // The subspan confines the reader to this chunk: an event running over its end is an
            // error even when the file goes on.
            auto track = TrackReader(bytes.subspan(dataAt, length), dataAt, number).read(error);
            if (!track) return failure(error);
            file.tracks.push_back(std::move(*track));
        }
        at = dataAt + length;
    }
    return {std::move(file), ""};
}

}  // namespace tonebank::midi
