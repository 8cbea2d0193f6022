// Fuzzes the bank's text form. Any bytes the loader takes as a bank: the build of its dump loads to
// the same sounds, names and attributes, and gives the very file back when the file is laid out as
// the game's own are. The same bytes read as a text: the reader never crashes, and a text it
// takes builds a bank whose dump reads back to the same bank.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/fatal_error.h"
#include "console/text_screen.h"
#include "fuzz_checks.h"
#include "soundbank/bank_image.h"
#include "soundbank/loader.h"
#include "soundbank/text_form.h"

using namespace tonebank;
using fuzzing::check;
using soundbank::Bytes;
using soundbank::SoundBank;

namespace {

std::optional<SoundBank> load(const Bytes& file) {
    console::TextScreen listing;
    try {
        return soundbank::loadSoundBank(file, listing);
    } catch (const FatalError&) {
        return std::nullopt;
    }
}

void checkSameSounds(const SoundBank& a, const SoundBank& b) {
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        check(a.sound(k).sampleData == b.sound(k).sampleData);
        check(a.sound(k).entry.attr1 == b.sound(k).entry.attr1);
        check(a.sound(k).entry.attr2 == b.sound(k).entry.attr2);
        check(a.sound(k).entry.name == b.sound(k).entry.name);
    }
}

// Offsets rising without gaps from 1024, each sound read from its own, all within the file.
bool laidOutAsTheGames(const Bytes& file, const SoundBank& bank) {
    std::size_t at = soundbank::kDataStart;
    if (file.size() < at) return false;
    for (const auto& sound : bank.sounds) {
        if (static_cast<std::uint16_t>(sound.entry.offset) != at) return false;
        at += sound.sampleData.size();
    }
    return at <= file.size();
}

// The file that the text of `file` (loaded as `bank`) builds, or nothing when the bank is too
// large for the file's fields. (Such a bank is not dumped: from a small input the loader can make
// megabytes of words, whose text would take the fuzzer's time for nothing; the text's own limits
// have their tests.)
std::optional<Bytes> rebuilt(const Bytes& file, const SoundBank& bank) {
    if (!soundbank::bankImage(bank).image) return std::nullopt;
    const soundbank::TextParse parse =
        soundbank::parseBankText(soundbank::dumpBankText(file, bank));
    check(parse.text.has_value());
    const soundbank::ImageResult image = soundbank::textImage(*parse.text);
    check(image.image.has_value());
    return image.image->bytes;
}

// The data that sounds 1 to 62 would load with, from their records: the difference of each
// sound's offset and the next one's, read as signed, when it is positive.
long recordedDataBytes(const Bytes& file) {
    auto offset = [&](int k) {
        const std::size_t at = soundbank::kHeaderBytes + soundbank::kEntryBytes * (k - 1);
        const auto low = at < file.size() ? file[at] : 0;
        const auto high = at + 1 < file.size() ? file[at + 1] : 0;
        return static_cast<std::uint16_t>(low | (high << 8));
    };
    long total = 0;
    for (int k = 1; k < soundbank::kSoundCount; ++k) {
        total += std::max<long>(0, static_cast<std::int16_t>(offset(k + 1) - offset(k)));
    }
    return total;
}

void fuzzBank(const Bytes& file) {
    // A bank past the file's limits is refused by the save before it has any text; loading its
    // megabytes of words (which the loader's own target does) would only slow this one down.
    if (recordedDataBytes(file) > soundbank::kMaxFileOffset - soundbank::kDataStart) return;
    const auto bank = load(file);
    if (!bank) return;
    const auto built = rebuilt(file, *bank);
    if (!built) return;
    const auto reloaded = load(*built);
    check(reloaded.has_value());
    checkSameSounds(*bank, *reloaded);
    if (laidOutAsTheGames(file, *bank)) check(*built == file);
}

void fuzzText(std::string_view text) {
    const soundbank::TextParse parse = soundbank::parseBankText(text);
    check(parse.text.has_value() == parse.errors.empty());
    if (!parse.text) return;
    const soundbank::ImageResult image = soundbank::textImage(*parse.text);
    if (!image.image) return;
    const auto bank = load(image.image->bytes);
    check(bank.has_value());
    const auto again = rebuilt(image.image->bytes, *bank);
    check(again.has_value() && *again == image.image->bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzBank(Bytes(data, data + size));
    fuzzText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
