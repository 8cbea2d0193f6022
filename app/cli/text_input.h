// Reading a bank's text for the batch tool: the file or standard input in bounded memory, and its
// errors reported as TEXT:LINE:COLUMN.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "soundbank/text_form.h"

namespace tonebank::cli {

// A text for 63 sounds of the longest kind is a few megabytes; past this it is no bank text.
inline constexpr std::size_t kMaxTextBytes = 64 << 20;

// The whole text at `path` ("-" for standard input), or nothing after printing why on stderr.
// A file's text is held in one allocation of its size, never more than kMaxTextBytes.
std::optional<std::string> readText(const CLI::App& command, const std::string& path);

// How a text is named in messages: its path, or <stdin> for "-".
std::string shownTextName(const std::string& path);

// Prints each error of `parse` as "TEXT:LINE:COLUMN: message", then "and N more errors" when
// there were more than were listed.
void reportTextErrors(const std::string& path, const soundbank::TextParse& parse);

}  // namespace tonebank::cli
