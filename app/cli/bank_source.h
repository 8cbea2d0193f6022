// A TEXT argument, or one that may be a bank or its text: the text read and its errors reported
// as build reports them, or the bank loaded; "-" is standard input.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "soundbank/sound_bank.h"
#include "soundbank/text_form.h"

namespace tonebank::cli {

// What `text`, read from `path`, describes, after a warning when it ends inside a line. Otherwise
// its errors on stderr as reportTextErrors gives them, then "COMMAND: `consequence`" ("nothing
// written"), and nothing.
std::optional<soundbank::BankText> parseTextArgument(const CLI::App& command,
                                                     const std::string& path, std::string_view text,
                                                     std::string_view consequence);

// Whether `bytes` begin as a bank's text: the format's name opens the first line that is
// neither blank nor a comment. A bank file's header never does.
bool looksLikeBankText(const soundbank::Bytes& bytes);

struct BankSource {
    soundbank::Bytes file;  // the bank file's bytes, or those the text builds
    soundbank::SoundBank bank;
    bool fromText = false;
};

// The bytes of the bank that `argument` names (a bank file, a folder holding SOUNDS.CK1 or "-"),
// or of the one its text builds, as build would write it; `bank` is left empty. Nothing after
// printing why on stderr; a text's errors end with `consequence` as parseTextArgument's do.
std::optional<BankSource> readBankOrText(const CLI::App& command, const std::string& argument,
                                         std::string_view consequence);

// The bank that `argument` names (a bank file, a folder holding SOUNDS.CK1 or "-"), or the one
// its text builds, as build would write it. Nothing after printing why on stderr; a text's
// errors end with `consequence` as parseTextArgument's do.
std::optional<BankSource> loadBankOrText(const CLI::App& command, const std::string& argument,
                                         std::string_view consequence);

}  // namespace tonebank::cli
