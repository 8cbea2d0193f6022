// What every kind of import shares: the typed name in CP437, the summary line, and the bank
// written with the new sound.
#pragma once

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "soundbank/sound_bank.h"

namespace tonebank::cli {

using SoundName = std::array<std::uint8_t, soundbank::kNameBytes>;

// The most words a sound holds before its end word.
inline constexpr std::size_t kMaxImportWords = (soundbank::kMaxSoundBytes - 2) / 2;

// A name typed in UTF-8 as the editor would show it in CP437, or nothing with `error` set.
std::optional<SoundName> cp437Name(const std::string& text, std::string& error);

// "sound 7: 85 words (0.58 s), 15 silent, notes E4 (330.0 Hz) to D#7 (2501.4 Hz)", no newline.
std::string importSummary(int number, const std::vector<std::uint16_t>& words);

// Makes `words` sound `number` of the bank that `bankArgument` names (renamed to `name` when
// given), as build writes a bank; `source` is the file they came from ("the recording" its
// `kind`), which must not be the bank itself; a file plainly not a bank is refused unless `force`.
// False after printing why, with the bank as it was.
bool writeImportedSound(const CLI::App& command, const std::string& bankArgument,
                        const std::string& source, const std::string& kind, int number,
                        const std::vector<std::uint16_t>& words,
                        const std::optional<SoundName>& name, bool force);

}  // namespace tonebank::cli
