// Fuzzes the loader and the check on the same bytes, all in memory: any bytes either load or end
// with the first-offset error, exactly when the check reports that offset; a bank that loads
// saves and reloads to the same bank; and a file the check passes keeps every sound, name and
// attribute byte for byte through a load and a save.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/fatal_error.h"
#include "console/text_screen.h"
#include "fuzz_checks.h"
#include "soundbank/bank_image.h"
#include "soundbank/check.h"
#include "soundbank/loader.h"

using namespace tonebank;
using fuzzing::check;
using soundbank::Bytes;

namespace {

// What survives a save: every sound's data, attributes and name.
void checkSameContent(const soundbank::SoundBank& a, const soundbank::SoundBank& b) {
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        check(a.sound(k).sampleData == b.sound(k).sampleData);
        check(a.sound(k).entry.attr1 == b.sound(k).entry.attr1);
        check(a.sound(k).entry.attr2 == b.sound(k).entry.attr2);
        check(a.sound(k).entry.name == b.sound(k).entry.name);
    }
}

// Every problem names a sound (or the file) and a place inside the file; says whether one of them
// is the first offset the editor refuses.
bool checkProblems(const std::vector<soundbank::Problem>& problems, const Bytes& file) {
    bool refused = false;
    for (const auto& p : problems) {
        check(p.sound >= 0 && p.sound <= soundbank::kSoundCount);
        check(p.offset >= 0 && p.offset <= static_cast<long>(file.size()));
        check(!p.text.empty());
        refused |= p.text.find(kBadRecordNumber) != std::string::npos;
    }
    return refused;
}

// The file passed the check: the save writes its header (but the size field), records and data
// back as they were, moved to follow the directory, and only 13 10 after them.
void checkKeptWhole(const Bytes& file, const soundbank::BankImage& image) {
    const Bytes& saved = image.bytes;
    check(std::equal(saved.begin(), saved.begin() + 4, file.begin()));
    check(std::equal(saved.begin() + 6, saved.begin() + soundbank::kHeaderBytes, file.begin() + 6));
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        const long record = soundbank::kHeaderBytes + soundbank::kEntryBytes * (k - 1);
        check(std::equal(saved.begin() + record + 2, saved.begin() + record + 16,
                         file.begin() + record + 2));
    }
    const long first = soundbank::filePosition(soundbank::readEntry(file, 1).offset);
    const bool lineEnd = file.size() >= 2 && file.end()[-2] == 13 && file.end()[-1] == 10;
    const auto dataEnd = file.end() - (lineEnd ? 2 : 0);
    check(saved.size() ==
          soundbank::kDataStart + static_cast<std::size_t>(dataEnd - file.begin() - first) + 2);
    check(std::equal(saved.begin() + soundbank::kDataStart, saved.end() - 2, file.begin() + first));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes file(data, data + size);
    const auto problems = soundbank::checkBankFile(file);
    const bool refused = checkProblems(problems, file);

    console::TextScreen listing;
    soundbank::SoundBank bank;
    try {
        bank = soundbank::loadSoundBank(file, listing);
    } catch (const FatalError& error) {
        check(error.message() == kBadRecordNumber);
        // A file too short for its directory is one problem, whatever its records say.
        check(refused || size < static_cast<std::size_t>(soundbank::kDataStart));
        return 0;
    }
    check(!refused);
    for (int k = 1; k < soundbank::kSoundCount; ++k) {
        const auto& sound = bank.sound(k);
        // A sound holds its recorded length when that is positive, nothing otherwise.
        auto expected = sound.soundLength > 0 ? static_cast<std::size_t>(sound.soundLength) : 0;
        check(sound.sampleData.size() == expected);
    }

    auto saved = soundbank::bankImage(bank);
    // A bank the check passes is one the editor can save.
    check(saved.image || !problems.empty());
    if (!saved.image) return 0;  // too large for the file's 16-bit fields: refused, not written
    if (problems.empty()) {
        checkKeptWhole(file, *saved.image);
        check(soundbank::checkBankFile(saved.image->bytes).empty());
    }

    soundbank::SoundBank reloaded = soundbank::loadSoundBank(saved.image->bytes, listing);
    checkSameContent(bank, reloaded);
    auto again = soundbank::bankImage(reloaded);
    check(again.image && again.image->bytes == saved.image->bytes);
    return 0;
}
