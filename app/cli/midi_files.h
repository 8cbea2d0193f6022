// MIDI files for import and export: what those commands hand to the MIDI module and what they
// say of it.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sound_import.h"
#include "soundbank/sound_bank.h"

namespace tonebank::cli {

// Whether `path` names a MIDI file by its extension: .mid, .midi or .smf, in any letter case.
bool isMidiPath(const std::string& path);

// --track and --channel, the voice of a MIDI file to import.
struct MidiVoiceOptions {
    std::optional<int> track;
    std::optional<int> channel;
};
std::shared_ptr<MidiVoiceOptions> addMidiVoiceOptions(CLI::App& command);

// What import's help says of MIDI files.
extern const char* const kMidiImportHelp;

// Makes sound `number` of the bank `bankArgument` from the MIDI file at `path` and prints the
// summary; the exit status. A BANK plainly not a bank is refused unless `force`.
int importMidiSound(const CLI::App& command, const std::string& bankArgument, int number,
                    const std::string& path, const std::optional<SoundName>& name,
                    const MidiVoiceOptions& voice, bool force);

// What export's help says of MIDI files.
extern const char* const kMidiExportHelp;

// The pitch bend range, in semitones, that reaches every word of `bank`: each of its MIDI files
// uses the same.
int midiBendRange(const soundbank::SoundBank& bank);

// The MIDI file of sound `number` of `bank`.
soundbank::Bytes midiSoundBytes(const soundbank::SoundBank& bank, int number, int bendRange);

// Writes sound `number` of `bank` as the MIDI file `path`; false after printing why.
bool writeMidiSound(const CLI::App& command, const std::filesystem::path& path,
                    const soundbank::SoundBank& bank, int number, int bendRange);

}  // namespace tonebank::cli
