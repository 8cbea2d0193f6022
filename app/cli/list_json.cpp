/*
 * Turns a loaded bank into a JSON array, putting the data bytes back into the form the file holds
 * before printing them as words. writeJsonListing goes through the sounds by number and soundJson
 * builds the object for each. A name passes through nameText first and jsonString second, so what
 * gets escaped is already UTF-8.
 */
#include "list_json.h"

#include <fmt/format.h>

#include <cstdint>

#include "bank_input.h"
#include "console/cp437.h"
#include "console/utf8.h"

namespace tonebank::cli {
namespace {

// Two bytes of the data in memory form, as the word the file holds.
unsigned fileWord(const soundbank::Bytes& data, std::size_t lowIndex) {
    // The low byte comes first: file bytes 34 12 (hex) give 52 + 256 * 18 = 4660. The caller makes
    // sure that lowIndex + 1 is still inside the data.
    return soundbank::fileForm(data[lowIndex]) + 256u * soundbank::fileForm(data[lowIndex + 1]);
}

std::string soundJson(int number, const soundbank::Sound& sound) {
    const soundbank::Bytes& data = sound.sampleData;
    const long stored = soundbank::wholeSamples(data);
    std::string words;
    for (long k = 1; k <= stored; ++k) {
        if (k > 1) words += ", ";
        words += std::to_string(fileWord(data, soundbank::sampleIndex(k)));
    }
    std::string strayByte = "null";
    // Seven bytes, for example, are two samples, one stray byte and the end word.
    if (data.size() % 2 == 1) {
        strayByte = std::to_string(soundbank::fileForm(data[soundbank::sampleIndex(stored + 1)]));
    }
    // Counted from the end of the data, so a stray byte doesn't shift it. The size test also keeps
    // the unsigned subtraction from wrapping.
    const std::string end =
        data.size() >= 2 ? std::to_string(fileWord(data, data.size() - 2)) : std::string("null");
    std::string nameBytes;
    for (std::uint8_t b : sound.entry.name) nameBytes += fmt::format("{:02x}", b);
    const double ms = static_cast<double>(playedWords(data)) * kWordMs;
    return fmt::format(
        "{{\"number\": {}, \"name\": {}, \"name_bytes\": \"{}\", \"attr1\": {}, \"attr2\": {}, "
        "\"offset\": {}, \"length\": {}, \"samples\": {}, \"stored_samples\": {}, \"ms\": {:.1f}, "
        "\"words\": [{}], \"stray_byte\": {}, \"end\": {}}}",
        number, jsonString(nameText(sound.entry)), nameBytes, sound.entry.attr1, sound.entry.attr2,
        soundbank::filePosition(sound.entry.offset), data.size(), soundbank::playedSamples(data),
        stored, ms, words, strayByte, end);
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // In a signed char the bytes of a multi-byte UTF-8 character are negative, would pass the
        // test for below 32 and be escaped one by one.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 32 || b == 127) {
            out += fmt::format("\\u{:04x}", b);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string nameText(const soundbank::SoundEntry& entry) {
    // The NUL is looked for first and the padding cut after that: 'AB', two spaces and a NUL give
    // length 4, then 2. A name of spaces alone gives an empty text.
    std::size_t length = 0;
    while (length < entry.name.size() && entry.name[length] != 0) ++length;
    while (length > 0 && entry.name[length - 1] == soundbank::kSpace) --length;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        console::appendUtf8(text, console::kCp437ToUnicode[entry.name[i]]);
    }
    return text;
}

void writeJsonListing(std::ostream& out, const soundbank::SoundBank& bank) {
    out << "[\n";
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        out << "  " << soundJson(k, bank.sound(k)) << (k < soundbank::kSoundCount ? ",\n" : "\n");
    }
    out << "]\n";
}

}  // namespace tonebank::cli
