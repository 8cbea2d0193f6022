/*
 * Lays out sound banks in memory, moves bytes to and from files, and gives tests a temporary
 * directory to work in. makeBankFile encodes the sound data first, because the header and the
 * entries need offsets known only then, and puts the finished header area in front. Its result can
 * go straight to loadBank or through writeFile to disk.
 */
#include "support/bank_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "console/text_screen.h"
#include "soundbank/loader.h"
#include "support/sound_bytes.h"

namespace tonebank::testing {

Bytes makeBankFile(const std::vector<FixtureSound>& sounds) {
    Bytes data;
    std::vector<std::uint16_t> offsets;
    for (int k = 0; k < soundbank::kSoundCount; ++k) {
        // Taken before the sound is appended, so it is where this sound begins, counted from the
        // start of the file. Offsets are 16 bits wide: a fixture must end below 65536, or the cast
        // drops the high bits.
        offsets.push_back(static_cast<std::uint16_t>(soundbank::kDataStart + data.size()));
        const bool given = k < static_cast<int>(sounds.size());
        const Bytes sound = soundBytes(given ? sounds[k].words : std::vector<std::uint16_t>{});
        data.insert(data.end(), sound.begin(), sound.end());
    }
    Bytes file(soundbank::kDataStart, 0);
    file[0] = 'S';
    file[1] = 'N';
    file[2] = 'D';
    putWord(file, 4, static_cast<std::uint16_t>(soundbank::kDataStart + data.size()));
    putWord(file, 6, 63);
    putWord(file, 8, 60);
    for (int k = 0; k < soundbank::kSoundCount; ++k) {
        // An entry takes 16 bytes: two of offset, two attributes and twelve of name. Entry 0 is at
        // 16 and entry 1 at 32.
        std::size_t at = 16 + 16 * static_cast<std::size_t>(k);
        putWord(file, at, offsets[k]);
        if (k < static_cast<int>(sounds.size())) {
            file[at + 2] = sounds[k].attr1;
            file[at + 3] = sounds[k].attr2;
            // A longer name is cut at 12 bytes; a shorter one keeps the zeros the file was filled
            // with.
            for (std::size_t i = 0; i < sounds[k].name.size() && i < 12; ++i) {
                file[at + 4 + i] = static_cast<std::uint8_t>(sounds[k].name[i]);
            }
        }
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check covers both opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

soundbank::SoundBank loadBank(const Bytes& file) {
    console::TextScreen listing;
    return soundbank::loadSoundBank(file, listing);
}

Bytes readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty Bytes, with no exception.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tonebank-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so it needs the string's own buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away the owner's rights, without which the contents could not be
    // removed. Both calls report through `ec` because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::optional<std::filesystem::path> gameBankPath() {
    const char* setting = std::getenv("TONEBANK_GAME_BANK");
    std::filesystem::path path = setting ? setting : "/work/shared/data/SOUNDS.CK1";
    std::error_code ec;
    // A variable that names a missing file gives nothing; the default path is not tried in its
    // place.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

}  // namespace tonebank::testing
