#include "bank_source.h"

#include <fmt/format.h>

#include <filesystem>
#include <iostream>

#include "arguments.h"
#include "bank_input.h"
#include "console/shown_text.h"
#include "soundbank/loader.h"
#include "text_input.h"

namespace tonebank::cli {
namespace {

// The input's bytes, or nothing after saying that they are too many for a text.
std::optional<soundbank::Bytes> readTextBytes(const CLI::App& command, const std::string& path) {
    auto bytes = readInputFile(path, kMaxTextBytes + 1);
    if (bytes && bytes->size() > kMaxTextBytes) {
        std::cerr << fmt::format("{}: {} is too large for a bank's text (over {} MB)\n",
                                 commandPath(command), shownInput(path), kMaxTextBytes >> 20);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<soundbank::BankText> parseTextArgument(const CLI::App& command,
                                                     const std::string& path, std::string_view text,
                                                     std::string_view consequence) {
    // A hand-written text may lack its last line end; a text cut short by a full disk or a
    // killed writer lacks it too, and a build of it would quietly lose the rest.
    if (!text.empty() && text.back() != '\n') {
        std::cerr << fmt::format("{}: {} ends inside a line: it may have been cut off\n",
                                 commandPath(command), console::shownText(shownTextName(path)));
    }
    soundbank::TextParse parse = soundbank::parseBankText(text);
    reportTextErrors(path, parse);
    if (!parse.text) {
        std::cerr << fmt::format("{}: {}\n", commandPath(command), consequence);
        return std::nullopt;
    }
    return std::move(parse.text);
}

bool looksLikeBankText(const soundbank::Bytes& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        const std::size_t first = line.find_first_not_of(" \t\r\v\f");
        if (first != std::string_view::npos && line[first] != '#') {
            return line.substr(first).starts_with(soundbank::kTextFormatName);
        }
        at = end + 1;
    }
    return false;
}

std::optional<BankSource> readBankOrText(const CLI::App& command, const std::string& argument,
                                         std::string_view consequence) {
    auto path = bankToRead(command, argument);
    if (!path) return std::nullopt;
    auto bytes = readTextBytes(command, path->string());
    if (!bytes) return std::nullopt;
    BankSource source;
    if (looksLikeBankText(*bytes)) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // Named as typed, as build names its text, unless a folder led to the file.
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(argument, ec);
        auto parsed =
            parseTextArgument(command, folder ? path->string() : argument, text, consequence);
        if (!parsed) return std::nullopt;
        soundbank::ImageResult image = soundbank::textImage(*parsed);
        if (!image.image) {
            std::cerr << fmt::format("{}: {}: {}; {}\n", commandPath(command),
                                     shownInput(path->string()), image.problem, consequence);
            return std::nullopt;
        }
        source.file = std::move(image.image->bytes);
        source.fromText = true;
    } else {
        source.file = std::move(*bytes);
        if (source.file.size() > soundbank::kMaxBankReadBytes) {
            source.file.resize(soundbank::kMaxBankReadBytes);
        }
        // Neither a bank's text nor a bank: there are no sounds in it to show.
        if (!refuseIfNotABank(source.file, argument)) return std::nullopt;
    }
    return source;
}

std::optional<BankSource> loadBankOrText(const CLI::App& command, const std::string& argument,
                                         std::string_view consequence) {
    auto source = readBankOrText(command, argument, consequence);
    if (!source) return std::nullopt;
    auto bank = loadBankBytes(source->file, argument);
    if (!bank) return std::nullopt;
    source->bank = std::move(*bank);
    return source;
}

}  // namespace tonebank::cli
