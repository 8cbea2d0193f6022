// Reading a bank file, or a bank's text, for the batch tool, with errors a user can act on; "-"
// names standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "soundbank/bank_lock.h"
#include "soundbank/sound_bank.h"

namespace tonebank::cli {

// The argument that stands for standard input (or, after -o, standard output).
inline constexpr std::string_view kStandardStream = "-";

// `path` as messages name it: "<stdin>" for standard input, else the path as glyphs.
std::string shownInput(const std::string& path);

// The bytes of the file at `path` (standard input for "-"), at most `limit` of them, or nothing
// after printing why on stderr; anything but a regular file is refused without waiting on it.
// `fileBytes`, when given, gets the whole input's size. `notRegular` ends the refusal's line.
std::optional<soundbank::Bytes> readInputFile(
    const std::string& path, std::size_t limit, std::uint64_t* fileBytes = nullptr,
    std::string_view notRegular = "is neither a bank file nor a folder");

// The bytes of the bank file at `path`, as many as a bank can hold (kMaxBankReadBytes), as
// readInputFile reads them.
std::optional<soundbank::Bytes> readBankFile(const std::string& path,
                                             std::uint64_t* fileBytes = nullptr);

// The bank in `path` as the editor loads it, or nothing after printing why on stderr.
std::optional<soundbank::SoundBank> loadBank(const std::string& path);

// The bank that `bytes`, read from `path`, hold, or nothing after printing why on stderr: a file
// that is plainly not a bank (see notABankReason) is refused unless `evenIfNotABank`.
std::optional<soundbank::SoundBank> loadBankBytes(const soundbank::Bytes& bytes,
                                                  const std::string& path,
                                                  bool evenIfNotABank = false);

// True when `bytes`, read from `path`, may be a bank; otherwise false after one line on stderr
// saying why it is not one.
bool refuseIfNotABank(const soundbank::Bytes& bytes, const std::string& path);

// Why a command that writes a bank must leave the file that holds `current` alone: it is plainly
// not a bank, and `force` was not given. Nothing when the write may go ahead (no file yet, a
// bank, or forced).
std::optional<std::string> writeOverProblem(const std::optional<soundbank::Bytes>& current,
                                            bool force);

// What a command that writes `bank` says on stderr when it has to wait for another one writing
// it: "COMMAND: waiting for another command (tonebank-cli, process 1234) to finish writing BANK".
soundbank::WaitNotice waitNotice(const std::string& commandPath, const std::string& bank);

// How long one word plays, in milliseconds: one rest, 8192 timer input clocks.
inline constexpr double kWordMs = 8192.0 * 1000.0 / 1193180.0;

// Number of words a sound plays: up to and including its first end word, or all its words.
long playedWords(const soundbank::Bytes& sampleData);

// The words a sound plays, as the file holds them (divisors, 0 for the speaker off): those before
// its first FF FF, or all its whole words.
std::vector<std::uint16_t> playedDivisors(const soundbank::Bytes& sampleData);

}  // namespace tonebank::cli
