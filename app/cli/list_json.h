// The bank's sounds as JSON, for programs: tonebank-cli list --json.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "soundbank/sound_bank.h"

namespace tonebank::cli {

// `text` (UTF-8) as a JSON string, quotes included: '"' and '\' escaped, and every control
// character (below 32, and 127) as \u00XX, so that any name makes a valid document.
std::string jsonString(std::string_view text);

// A sound's name as text: the name field up to its first NUL, without the spaces that pad it
// before that, each byte as the CP437 character the editor shows, in UTF-8.
std::string nameText(const soundbank::SoundEntry& entry);

// An array of the 63 sounds, one object to a line:
//   number, name (nameText), name_bytes (the 12 bytes of the name field in hex), attr1, attr2,
//   offset (where the directory says the data starts), length (bytes of data the sound holds),
//   samples (those played: up to the first FF FF among them), stored_samples, ms (as the editor
//   plays it), words (each stored sample as the file holds it: the tone divisor), stray_byte (the
//   byte an odd length leaves between the samples and the end word, or null), end (the last two
//   bytes as a word, normally 65535, or null when there are fewer).
// words, stray_byte and end together are the sound's data, in order.
void writeJsonListing(std::ostream& out, const soundbank::SoundBank& bank);

}  // namespace tonebank::cli
