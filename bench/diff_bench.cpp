// diff between the game's bank and a heavily edited copy of it, and between the bank and itself:
// the alignment of every sound's words and the hunks, on memory images.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "bench_banks.h"
#include "soundbank/bank_diff.h"
#include "soundbank/bank_image.h"

namespace {

using namespace tonebank;

using bench::gameBank;
using bench::load;
using bench::readBank;

// Every sound edited: a word in ten changed, a run of words inserted and another removed in the
// middle, every name changed. Seeded, so each run measures the same edits.
soundbank::SoundBank heavilyEdited(soundbank::SoundBank bank) {
    std::mt19937 random(20);
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        soundbank::Sound& sound = bank.sound(k);
        std::vector<std::uint16_t> words = soundbank::soundWords(sound).words;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (random() % 10 == 0) words[i] = static_cast<std::uint16_t>(500 + random() % 8000);
        }
        const std::size_t middle = words.size() / 2;
        std::vector<std::uint16_t> run(1 + random() % 20);
        for (auto& w : run) w = static_cast<std::uint16_t>(500 + random() % 8000);
        words.insert(words.begin() + static_cast<long>(middle), run.begin(), run.end());
        const std::size_t cut = std::min<std::size_t>(words.size() / 4, 8);
        words.erase(words.begin() + static_cast<long>(words.size() / 4),
                    words.begin() + static_cast<long>(words.size() / 4 + cut));
        sound.sampleData = soundbank::sampleDataOf(words);
        sound.soundLength = static_cast<std::int16_t>(sound.sampleData.size());
        sound.entry.name[0] = static_cast<std::uint8_t>('A' + k % 26);
    }
    return bank;
}

void diffGameBank(benchmark::State& state, bool edited) {
    const soundbank::Bytes file = readBank(gameBank());
    if (file.empty()) {
        state.SkipWithError("the game's bank is not on this machine");
        return;
    }
    const soundbank::SoundBank bank = load(file);
    soundbank::SoundBank other = edited ? heavilyEdited(bank) : bank;
    const soundbank::ImageResult image = soundbank::bankImage(other);
    const soundbank::Bytes otherFile = edited ? image.image->bytes : file;
    other = load(otherFile);
    std::size_t sounds = 0;
    for (auto _ : state) {
        const soundbank::BankDiff diff = soundbank::diffBanks(file, bank, otherFile, other);
        sounds = diff.sounds.size();
        benchmark::DoNotOptimize(sounds);
    }
    state.counters["sounds_differing"] = static_cast<double>(sounds);
}

void BM_DiffGameBankAgainstItself(benchmark::State& state) {
    diffGameBank(state, false);
}
BENCHMARK(BM_DiffGameBankAgainstItself)->Unit(benchmark::kMicrosecond);

void BM_DiffGameBankAgainstAHeavilyEditedCopy(benchmark::State& state) {
    diffGameBank(state, true);
}
BENCHMARK(BM_DiffGameBankAgainstAHeavilyEditedCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
