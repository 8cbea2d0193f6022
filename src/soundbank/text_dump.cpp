// Writing a bank as text: one word per line with its frequency and nearest note, and a directive
// for everything else the file holds that a build needs to give the same file back.
#include <fmt/format.h>

#include <algorithm>

#include "console/cp437.h"
#include "console/utf8.h"
#include "soundbank/text_form.h"
#include "soundbank/tone_names.h"

namespace tonebank::soundbank {
namespace {

constexpr std::string_view kPreface =
    "# A sound bank as text: 'tonebank-cli build' makes the bank from it again.\n"
    "# sound N \"NAME\" ATTR1 ATTR2 begins a sound; its words follow, any number to a line:\n"
    "# a divisor (2712 or 0x0A98), off (speaker off), a note (A4, C#5, Bb3) or a frequency\n"
    "# (440Hz), each with *N to repeat it. Every sound gets its end word FF FF.\n";

// Words a second: one per four timer steps of 2048 input clocks.
constexpr double kWordsPerSecond = kTimerHz / 8192.0;

const std::array<std::uint8_t, 2> kStandardTrailer = {13, 10};

std::string hexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += fmt::format(" {:02X}", bytes[i]);
    return out;
}

// The name as the editor shows it, up to its first NUL. A quote and a backslash are escaped, and
// 255 (shown blank, like a space) is written as \xFF so that it can't be mistaken for one.
std::string quotedName(const SoundEntry& entry, std::size_t length) {
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = entry.name[i];
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == 255) {
            out += "\\xFF";
        } else {
            console::appendUtf8(out, console::kCp437ToUnicode[b]);
        }
    }
    return out + "\"";
}

// A sound that a build gives when the text leaves it out: its end word, no name, no attributes.
// A sound that holds no byte at all is written, with its no-end, so that it builds as it was.
bool isEmpty(const Sound& sound) {
    return sound.sampleData == Bytes{kEndByte, kEndByte} && sound.entry.attr1 == 0 &&
           sound.entry.attr2 == 0 &&
           std::all_of(sound.entry.name.begin(), sound.entry.name.end(),
                       [](std::uint8_t b) { return b == 0; });
}

void writeSound(std::string& out, int number, const Sound& sound) {
    Bytes data(sound.sampleData.size());
    std::transform(sound.sampleData.begin(), sound.sampleData.end(), data.begin(), fileForm);
    const bool ended = data.size() >= 2 && data.size() % 2 == 0 && data.end()[-1] == kEndByte &&
                       data.end()[-2] == kEndByte;
    const std::size_t words = ended ? data.size() / 2 - 1 : data.size() / 2;

    const auto& name = sound.entry.name;
    const auto nul =
        static_cast<std::size_t>(std::find(name.begin(), name.end(), 0) - name.begin());
    out += fmt::format("\nsound {} {} {} {}  # {} word{}, {:.2f} s\n", number,
                       quotedName(sound.entry, nul), sound.entry.attr1, sound.entry.attr2, words,
                       words == 1 ? "" : "s", static_cast<double>(words) / kWordsPerSecond);
    if (nul + 1 < name.size() &&
        std::any_of(name.begin() + nul + 1, name.end(), [](std::uint8_t b) { return b != 0; })) {
        out += "name-tail" + hexBytes(name.data() + nul + 1, name.size() - nul - 1) + "\n";
    }
    if (!ended) out += "no-end\n";
    for (std::size_t w = 0; w < words; ++w) {
        out += wordText(static_cast<std::uint16_t>(data[2 * w] | (data[2 * w + 1] << 8)));
        out += '\n';
    }
    if (data.size() % 2 == 1) out += fmt::format("tail-byte {:02X}\n", data.back());
}

void writeFileDirectives(std::string& out, const Bytes& file, const SoundBank& bank) {
    SoundBank standard = bank;
    standard.header = {};
    const ImageResult image = bankImage(standard);
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kHeaderBytes), header.begin());
    if (!image.image || !std::equal(header.begin(), header.end(), image.image->bytes.begin())) {
        out += "header" + hexBytes(header.data(), header.size()) + "  # the file's own\n";
    }

    const auto end = gameLayoutEnd(file, bank);
    if (!end) return;
    const std::size_t trailing = file.size() - *end;
    if (trailing == kStandardTrailer.size() &&
        std::equal(kStandardTrailer.begin(), kStandardTrailer.end(), file.begin() + *end)) {
        return;
    }
    if (trailing == 0) out += "trailer  # nothing after the last sound, not even 13 10\n";
    constexpr std::size_t kPerLine = 16;
    for (std::size_t at = *end; at < file.size(); at += kPerLine) {
        out += "trailer" + hexBytes(file.data() + at, std::min(kPerLine, file.size() - at)) + "\n";
    }
}

}  // namespace

std::string wordText(std::uint16_t word) {
    if (word == 0) return "off";
    if (word == 0xFFFF) return fmt::format("{:<6}# FF FF: the game stops here", word);
    const double hz = divisorHz(word);
    const NearestNote note = nearestNote(hz);
    return fmt::format("{:<6}# {:.1f} Hz  {} {:+d}c", word, hz, note.name, note.cents);
}

std::optional<std::size_t> gameLayoutEnd(const Bytes& file, const SoundBank& bank) {
    if (file.size() < static_cast<std::size_t>(kDataStart)) return std::nullopt;
    std::size_t at = kDataStart;
    for (const Sound& sound : bank.sounds) {
        if (static_cast<std::uint16_t>(sound.entry.offset) != at) return std::nullopt;
        at += sound.sampleData.size();
    }
    if (at > file.size()) return std::nullopt;
    return at;
}

std::string dumpBankText(const Bytes& file, const SoundBank& bank,
                         const std::vector<int>& numbers) {
    std::string out(kPreface);
    out += fmt::format("{} {}\n", kTextFormatName, kTextFormatVersion);
    if (numbers.empty()) {
        writeFileDirectives(out, file, bank);
        for (int k = 1; k <= kSoundCount; ++k) {
            if (!isEmpty(bank.sound(k))) writeSound(out, k, bank.sound(k));
        }
    } else {
        for (int k : numbers) writeSound(out, k, bank.sound(k));
    }
    return out;
}

}  // namespace tonebank::soundbank
