#include "bank_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/fatal_error.h"
#include "console/shown_text.h"
#include "console/text_screen.h"
#include "soundbank/loader.h"

namespace tonebank::cli {

std::optional<soundbank::Bytes> readBankFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "tonebank-cli: cannot open " << console::shownText(path) << ": "
                  << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    soundbank::Bytes bytes;
    bytes.resize(soundbank::kMaxBankReadBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        std::cerr << "tonebank-cli: cannot read " << console::shownText(path) << "\n";
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::optional<soundbank::SoundBank> loadBank(const std::string& path) {
    auto bytes = readBankFile(path);
    if (!bytes) return std::nullopt;
    return loadBankBytes(*bytes, path);
}

std::optional<soundbank::SoundBank> loadBankBytes(const soundbank::Bytes& bytes,
                                                  const std::string& path) {
    console::TextScreen listing;  // the load listing is not shown here
    try {
        return soundbank::loadSoundBank(bytes, listing);
    } catch (const FatalError& error) {
        std::cerr << "tonebank-cli: " << console::shownText(path) << ": " << error.message()
                  << " (the first sound's offset is out of range)\n";
        return std::nullopt;
    }
}

long playedWords(const soundbank::Bytes& data) {
    long words = 0;
    for (std::size_t at = 0; at < data.size(); at += 2) {
        ++words;
        if (at + 1 < data.size() && data[at] == soundbank::kEndByte &&
            data[at + 1] == soundbank::kEndByte) {
            break;
        }
    }
    return words;
}

}  // namespace tonebank::cli
