// A process to kill in the middle of a save: it opens and loads the bank in the directory it is
// given with the editor's own file code, puts one sample of value 0 in front of sound 1, writes
// one byte to standard output to say the save begins, saves through the real file operations,
// and exits 0 (1 with the reason on standard error when the save fails).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "console/text_screen.h"
#include "soundbank/bank_file.h"
#include "soundbank/file_ops.h"
#include "soundbank/loader.h"
#include "soundbank/save.h"

int main(int argc, char** argv) {
    using namespace tonebank::soundbank;
    if (argc != 2) {
        std::fputs("usage: save_victim DIRECTORY\n", stderr);
        return 2;
    }
    try {
        std::optional<BankFile> file = BankFile::open(argv[1]);
        tonebank::console::TextScreen listing;
        SoundBank bank = loadSoundBank(file->read(kMaxBankReadBytes), listing);

        Sound& first = bank.sound(1);
        first.sampleData.insert(first.sampleData.begin(), {0, 0});
        first.soundLength = static_cast<std::int16_t>(first.soundLength + 2);

        if (::write(STDOUT_FILENO, "s", 1) != 1) return 2;
        const std::string problem = saveBank(systemFileOps(), file, bank);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "save_victim: %s\n", error.what());
        return 2;
    }
}
