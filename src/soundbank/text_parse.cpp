// Reading a bank's text: line by line, each word and directive checked where it stands, so that
// every error can name its line and column.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "console/cp437.h"
#include "console/shown_text.h"
#include "console/utf8.h"
#include "soundbank/loader.h"
#include "soundbank/text_form.h"
#include "soundbank/tone_names.h"

namespace tonebank::soundbank {
namespace {

// The most data all 63 sounds may hold: the last offset must fit 16 bits.
constexpr long kMaxDataBytes = kMaxFileOffset - kDataStart;
// Errors listed one by one; past these they are only counted, so that a text of nothing but
// errors gives a screenful rather than a flood.
constexpr std::size_t kListedErrors = 20;
// A UTF-8 byte-order mark, which some editors put at the start of a text they save.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A sound's repeat beyond this could only overflow it.
constexpr unsigned long kMaxRepeat = 1'000'000'000;

constexpr std::string_view kWordHelp =
    "a word is a divisor (2712, 0x0A98), off, a note (A4, C#5, Bb3) or a frequency (440Hz), "
    "optionally with *N";

struct Token {
    std::string_view text;
    std::size_t at = 0;  // byte offset in the line
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<unsigned long> parseUnsigned(std::string_view text, int base, unsigned long limit) {
    if (text.empty()) return std::nullopt;
    unsigned long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || value > limit) {
        return std::nullopt;
    }
    return value;
}

// Whether `text` is written as a number, in decimal or after 0x in hex, whatever its size.
bool isNumberShaped(std::string_view text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                   : std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// The token as a message quotes it: clipped, so that a huge one gives a line of text.
std::string quoted(std::string_view text) {
    return "'" + console::clippedText(text) + "'";
}

// A number in decimal or, after 0x, in hex.
std::optional<unsigned long> parseNumber(std::string_view text, unsigned long limit) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseUnsigned(text.substr(2), 16, limit);
    }
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        return parseUnsigned(text, 10, limit);
    }
    return std::nullopt;
}

std::optional<double> parseDecimalFraction(std::string_view text) {
    if (text.empty() || std::count(text.begin(), text.end(), '.') > 1 ||
        !std::all_of(text.begin(), text.end(), [](char c) {
            return c == '.' || std::isdigit(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A word's value, or why it is not one.
struct WordValue {
    std::optional<std::uint16_t> divisor;
    std::string problem;
};

WordValue parseWordValue(std::string_view text) {
    if (equalsIgnoringCase(text, "off")) return {0, {}};
    if (auto number = parseNumber(text, 0xFFFF)) return {static_cast<std::uint16_t>(*number), {}};
    if (isNumberShaped(text)) {
        return {std::nullopt,
                fmt::format("{} is out of range: a divisor is 0 to 65535", quoted(text))};
    }
    if (text.size() > 2 && equalsIgnoringCase(text.substr(text.size() - 2), "hz")) {
        auto hz = parseDecimalFraction(text.substr(0, text.size() - 2));
        if (!hz) return {std::nullopt, fmt::format("bad frequency {}", quoted(text))};
        if (auto divisor = divisorOfHz(*hz)) return {divisor, {}};
        return {std::nullopt,
                fmt::format(
                    "bad frequency {}: out of range, the timer plays {:.1f} Hz to {:.0f} Hz",
                    quoted(text), divisorHz(kHighestToneDivisor), divisorHz(kLowestToneDivisor))};
    }
    // A note: a letter A to G, perhaps '#' or 'b', then the octave's digits.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    std::size_t digits = (text.size() > 1 && (text[1] == '#' || text[1] == 'b')) ? 2 : 1;
    const bool noteShaped =
        letter >= 'A' && letter <= 'G' &&
        std::all_of(text.begin() + static_cast<long>(std::min(digits, text.size())), text.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (noteShaped) {
        if (digits == text.size()) {
            return {std::nullopt, fmt::format("bad note {}: a note needs its octave, as in {}4",
                                              quoted(text), text)};
        }
        auto hz = noteHz(text);
        auto divisor = hz ? divisorOfHz(*hz) : std::nullopt;
        if (divisor) return {divisor, {}};
        return {std::nullopt,
                fmt::format("bad note {}: out of range, the timer plays D0 to beyond C10",
                            quoted(text))};
    }
    return {std::nullopt, fmt::format("unknown word {}: {}", quoted(text), kWordHelp)};
}

// The state of one sound while its text is read.
struct SoundText {
    int line = 0;  // where its `sound` line is; 0 while not given
    Bytes words;   // in file form
    bool noEnd = false;
    std::optional<std::uint8_t> tailByte;
    bool full = false;  // reported as too long once; later words are not counted
    Bytes name;
    std::optional<Bytes> nameTail;
    std::uint8_t attr1 = 0;
    std::uint8_t attr2 = 0;
};

class Parser {
  public:
    TextParse run(std::string_view text);

  private:
    void parseLine();
    std::optional<Token> nextToken(std::size_t& at);
    std::vector<Token> someTokens(std::size_t& at, std::size_t most);
    void formatLine(const std::vector<Token>& tokens);
    void soundLine(const std::vector<Token>& tokens);
    void wordsFrom(const Token& first, std::size_t& at);
    void addWords(const Token& token, std::uint16_t divisor, unsigned long count);
    std::optional<Bytes> hexBytes(std::size_t& at);
    std::optional<Bytes> quotedName(const Token& token);
    SoundText* currentSound(const Token& token);
    long dataBytes() const;
    void error(std::size_t at, std::string message);
    TextParse result();

    std::string_view line_;
    int lineNumber_ = 0;
    bool lineBroken_ = false;  // an unterminated name: the rest of the line is not read
    bool sawFormat_ = false;
    bool notText_ = false;
    bool sawSound_ = false;
    int current_ = 0;              // the sound being read, 0 before the first
    bool orphanReported_ = false;  // since the last sound line
    std::array<SoundText, kSoundCount> sounds_;
    std::optional<std::array<std::uint8_t, kHeaderBytes>> header_;
    int headerLine_ = 0;
    std::optional<Bytes> trailer_;
    bool trailerFull_ = false;
    std::vector<TextError> errors_;
    std::size_t unlistedErrors_ = 0;
};

void Parser::error(std::size_t at, std::string message) {
    if (errors_.size() >= kListedErrors) {
        ++unlistedErrors_;
        return;
    }
    // Columns count characters: every byte that does not continue a UTF-8 sequence.
    const auto before = line_.substr(0, std::min(at, line_.size()));
    const auto column = std::count_if(before.begin(), before.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    errors_.push_back({lineNumber_, static_cast<int>(column) + 1, std::move(message)});
}

TextParse Parser::run(std::string_view text) {
    // Not a character of the text: columns on the first line count from after it.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::size_t start = 0;
    while (start <= text.size() && !notText_) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        line_ = text.substr(start, end - start);
        ++lineNumber_;
        parseLine();
        start = end + 1;
    }
    if (!sawFormat_ && !notText_) {
        line_ = {};
        lineNumber_ = 1;
        error(0, fmt::format("the text is empty: its first line must be '{} {}'", kTextFormatName,
                             kTextFormatVersion));
    }
    return result();
}

// Whether the '#' at `at` is the sharp of a note that begins at `start` ("C#5"), not a comment.
bool isSharp(std::string_view line, std::size_t start, std::size_t at) {
    if (at != start + 1) return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[start])));
    return letter >= 'A' && letter <= 'G';
}

// The line's next word from byte `at` on, with `at` moved past it. Words are split at blanks; a
// '#' begins a comment wherever it stands, except as the sharp of a note, and a quoted name is
// one word whatever it holds. Nothing at the line's end, and nothing after an unterminated name,
// which is an error that breaks the line. One word at a time, so that a line of millions of
// words takes no more memory than its words' bytes.
std::optional<Token> Parser::nextToken(std::size_t& at) {
    const std::string_view line = line_;
    while (at < line.size() && isBlank(line[at])) ++at;
    if (lineBroken_ || at >= line.size() || line[at] == '#') {
        at = line.size();
        return std::nullopt;
    }
    const std::size_t start = at;
    if (line[at] == '"') {
        ++at;
        while (at < line.size() && line[at] != '"') at += (line[at] == '\\') ? 2 : 1;
        if (at >= line.size()) {
            error(start, "unterminated name: it needs its closing '\"'");
            lineBroken_ = true;
            at = line.size();
            return std::nullopt;
        }
        ++at;
    } else {
        while (at < line.size() && !isBlank(line[at]) &&
               !(line[at] == '#' && !isSharp(line, start, at))) {
            ++at;
        }
    }
    return Token{line.substr(start, at - start), start};
}

// Up to `most` of the line's words from `at` on.
std::vector<Token> Parser::someTokens(std::size_t& at, std::size_t most) {
    std::vector<Token> tokens;
    while (tokens.size() < most) {
        auto token = nextToken(at);
        if (!token) break;
        tokens.push_back(*token);
    }
    return tokens;
}

void Parser::parseLine() {
    lineBroken_ = false;
    std::size_t at = 0;
    if (!sawFormat_) {
        // The format line has two words; a third is enough to say it has too many.
        const std::vector<Token> tokens = someTokens(at, 3);
        if (lineBroken_ || tokens.empty()) return;
        return formatLine(tokens);
    }
    const std::optional<Token> first = nextToken(at);
    if (!first) return;

    const std::string_view keyword = first->text;
    // Texts pasted one after another (a dump of a few sounds after a bank's text) each bring
    // their format line; one of another version can't be read with the rest.
    if (keyword == kTextFormatName) {
        const std::optional<Token> version = nextToken(at);
        if (lineBroken_) return;
        if (version && version->text == std::to_string(kTextFormatVersion) && !nextToken(at)) {
            return;
        }
        return error(version ? version->at : first->at + first->text.size(),
                     fmt::format("this program reads version {} of the text ('{} {}')",
                                 kTextFormatVersion, kTextFormatName, kTextFormatVersion));
    }
    if (keyword == "sound") {
        // Five words, and a sixth to say that the line goes on past them.
        std::vector<Token> tokens = {*first};
        for (const Token& token : someTokens(at, 5)) tokens.push_back(token);
        if (lineBroken_) return;
        return soundLine(tokens);
    }
    if (keyword == "header") {
        if (header_) {
            return error(first->at,
                         fmt::format("the header is already given at line {}", headerLine_));
        }
        auto bytes = hexBytes(at);
        if (!bytes) return;
        if (bytes->size() != kHeaderBytes) {
            return error(first->at,
                         fmt::format("a header is {} bytes, not {}", kHeaderBytes, bytes->size()));
        }
        header_.emplace();
        std::copy(bytes->begin(), bytes->end(), header_->begin());
        headerLine_ = lineNumber_;
        return;
    }
    if (keyword == "trailer") {
        auto bytes = hexBytes(at);
        if (!bytes || trailerFull_) return;
        if (!trailer_) trailer_.emplace();
        // More than a bank file is ever read: a build of it could not be read back.
        if (trailer_->size() + bytes->size() > kMaxBankReadBytes) {
            trailerFull_ = true;
            return error(first->at, fmt::format("the trailer is over {} bytes, more than a bank "
                                                "file is read",
                                                kMaxBankReadBytes));
        }
        trailer_->insert(trailer_->end(), bytes->begin(), bytes->end());
        return;
    }
    if (keyword == "name-tail") {
        SoundText* sound = currentSound(*first);
        auto bytes = hexBytes(at);
        if (!sound || !bytes) return;
        if (sound->nameTail) return error(first->at, "the name's tail is already given");
        if (sound->name.size() + 1 + bytes->size() > kNameBytes) {
            return error(first->at,
                         fmt::format("the name and its tail are {} bytes with the NUL between "
                                     "them, over {}",
                                     sound->name.size() + 1 + bytes->size(), kNameBytes));
        }
        sound->nameTail = std::move(*bytes);
        return;
    }
    if (keyword == "no-end") {
        SoundText* sound = currentSound(*first);
        if (!sound) return;
        if (auto next = nextToken(at)) return error(next->at, "no-end takes nothing after it");
        sound->noEnd = true;
        return;
    }
    if (keyword == "tail-byte") {
        SoundText* sound = currentSound(*first);
        auto bytes = hexBytes(at);
        if (!sound || !bytes) return;
        if (bytes->size() != 1 || sound->tailByte) {
            return error(first->at, "a sound has one tail byte at most");
        }
        sound->tailByte = bytes->front();
        return;
    }
    wordsFrom(*first, at);
}

void Parser::formatLine(const std::vector<Token>& tokens) {
    sawFormat_ = true;
    if (tokens[0].text != kTextFormatName) {
        notText_ = true;
        return error(tokens[0].at, fmt::format("not a bank text: its first line must be '{} {}'",
                                               kTextFormatName, kTextFormatVersion));
    }
    if (tokens.size() != 2 || tokens[1].text != std::to_string(kTextFormatVersion)) {
        notText_ = true;
        const std::size_t at =
            tokens.size() > 1 ? tokens[1].at : tokens[0].at + tokens[0].text.size();
        return error(at, fmt::format("this program reads version {} of the text ('{} {}')",
                                     kTextFormatVersion, kTextFormatName, kTextFormatVersion));
    }
}

void Parser::soundLine(const std::vector<Token>& tokens) {
    current_ = 0;  // until this line proves good, words after it belong to no sound
    sawSound_ = true;
    orphanReported_ = false;
    if (tokens.size() < 2) {
        return error(tokens[0].at + tokens[0].text.size(),
                     "a sound begins: sound N \"NAME\" ATTR1 ATTR2");
    }
    auto number = parseUnsigned(tokens[1].text, 10, kSoundCount);
    if (!number || *number < 1) {
        const bool digits = std::all_of(tokens[1].text.begin(), tokens[1].text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
        return error(tokens[1].at, fmt::format("sound {} is {}: sounds are numbered 1 to {}",
                                               quoted(tokens[1].text),
                                               digits ? "out of range" : "no number", kSoundCount));
    }
    SoundText& sound = sounds_[*number - 1];
    if (sound.line != 0) {
        return error(tokens[1].at,
                     fmt::format("sound {} is already given at line {}", *number, sound.line));
    }
    if (tokens.size() < 5) {
        const Token& last = tokens.back();
        return error(last.at + last.text.size(),
                     "a sound begins: sound N \"NAME\" ATTR1 ATTR2 (the attributes 0 to 255)");
    }
    if (tokens.size() > 5) return error(tokens[5].at, "a sound's line ends after its attributes");
    auto name = quotedName(tokens[2]);
    auto attr1 = parseNumber(tokens[3].text, 255);
    auto attr2 = parseNumber(tokens[4].text, 255);
    for (int i : {3, 4}) {
        if (auto value = parseNumber(tokens[i].text, 255); value) continue;
        error(
            tokens[i].at,
            isNumberShaped(tokens[i].text)
                ? fmt::format("attribute {} is out of range: an attribute is 0 to 255",
                              quoted(tokens[i].text))
                : fmt::format("bad attribute {}: a number from 0 to 255", quoted(tokens[i].text)));
    }
    sound.line = lineNumber_;
    current_ = static_cast<int>(*number);
    if (!name || !attr1 || !attr2) return;
    sound.name = std::move(*name);
    sound.attr1 = static_cast<std::uint8_t>(*attr1);
    sound.attr2 = static_cast<std::uint8_t>(*attr2);
}

// The bytes of the sounds read so far, as a build would write them.
long Parser::dataBytes() const {
    long total = 0;
    for (const SoundText& sound : sounds_) {
        if (sound.line == 0) continue;
        total += static_cast<long>(sound.words.size()) + (sound.noEnd ? 0 : 2) +
                 (sound.tailByte ? 1 : 0);
    }
    return total;
}

SoundText* Parser::currentSound(const Token& token) {
    if (current_ == 0) {
        // Said once for the lines that follow a wrong sound line: they all share its cause.
        if (!orphanReported_) {
            error(token.at, sawSound_ ? "this belongs to no sound: the sound line above is wrong"
                                      : "this comes before the first sound line");
        }
        orphanReported_ = true;
        return nullptr;
    }
    return &sounds_[current_ - 1];
}

void Parser::wordsFrom(const Token& first, std::size_t& at) {
    if (!currentSound(first)) return;
    for (std::optional<Token> next = first; next; next = nextToken(at)) {
        const Token& token = *next;
        std::string_view text = token.text;
        unsigned long count = 1;
        const std::size_t star = text.find('*');
        if (star != std::string_view::npos) {
            const std::string_view repeat = text.substr(star + 1);
            auto parsed = parseUnsigned(repeat, 10, kMaxRepeat);
            if (!parsed) {
                error(token.at + star + 1,
                      isNumberShaped(repeat) && repeat.find_first_of("xX") == std::string::npos
                          ? fmt::format("the repeat {} is out of range: 1 to {}", quoted(repeat),
                                        kMaxRepeat)
                          : fmt::format("bad repeat {}: a count of 1 or more, as in A4*4",
                                        quoted("*" + std::string(repeat))));
                continue;
            }
            if (*parsed == 0) {
                error(token.at + star + 1, "a repeat of 0: a count of 1 or more, as in A4*4");
                continue;
            }
            count = *parsed;
            text = text.substr(0, star);
        }
        if (text.empty()) {
            error(token.at, "a repeat needs its word before the '*', as in A4*4");
            continue;
        }
        WordValue value = parseWordValue(text);
        if (!value.divisor) {
            error(token.at, value.problem);
            continue;
        }
        addWords(token, *value.divisor, count);
    }
}

void Parser::addWords(const Token& token, std::uint16_t divisor, unsigned long count) {
    SoundText& sound = sounds_[current_ - 1];
    if (sound.full) return;
    const long words = static_cast<long>(sound.words.size()) / 2;
    const long maxWords = (kMaxSoundBytes - (sound.noEnd ? 0 : 2)) / 2;
    if (static_cast<long>(count) > maxWords - words) {
        sound.full = true;
        return error(token.at, fmt::format("sound {} would be over {} bytes ({} words and its end)",
                                           current_, kMaxSoundBytes, maxWords));
    }
    if (dataBytes() + 2 * static_cast<long>(count) > kMaxDataBytes) {
        sound.full = true;
        return error(token.at, fmt::format("the bank would hold over {} bytes of sound data, the "
                                           "most its 16-bit offsets can reach",
                                           kMaxDataBytes));
    }
    for (unsigned long i = 0; i < count; ++i) {
        sound.words.push_back(static_cast<std::uint8_t>(divisor & 0xFF));
        sound.words.push_back(static_cast<std::uint8_t>(divisor >> 8));
    }
}

// The rest of the line's words as bytes, two hex digits each.
std::optional<Bytes> Parser::hexBytes(std::size_t& at) {
    Bytes bytes;
    bool good = true;
    while (auto token = nextToken(at)) {
        auto value = token->text.size() == 2 ? parseUnsigned(token->text, 16, 255) : std::nullopt;
        if (!value) {
            error(token->at,
                  fmt::format("bad byte {}: two hex digits, as in 0D", quoted(token->text)));
            good = false;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    return good && !lineBroken_ ? std::optional<Bytes>(std::move(bytes)) : std::nullopt;
}

// A quoted name in CP437: each character as the editor shows it, or \xNN, \" and \\.
std::optional<Bytes> Parser::quotedName(const Token& token) {
    const std::string_view text = token.text;
    if (text.empty() || text[0] != '"') {
        error(token.at, "a sound's name is written in quotes, as in \"JUMP\"");
        return std::nullopt;
    }
    Bytes name;
    std::size_t at = 1;
    const std::size_t end = text.size() - 1;  // the closing quote
    while (at < end) {
        const std::size_t start = at;
        if (text[at] == '\\') {
            const char kind = at + 1 < end ? text[at + 1] : '\0';
            if (kind == '"' || kind == '\\') {
                name.push_back(static_cast<std::uint8_t>(kind));
                at += 2;
            } else if (auto value = kind == 'x' && at + 4 <= end
                                        ? parseUnsigned(text.substr(at + 2, 2), 16, 255)
                                        : std::nullopt) {
                name.push_back(static_cast<std::uint8_t>(*value));
                at += 4;
            } else {
                error(token.at + start,
                      "bad escape in a name: \\xNN (two hex digits), \\\" or \\\\");
                return std::nullopt;
            }
        } else {
            auto ch = console::decodeUtf8(text, at);
            auto code = ch ? console::unicodeToCp437(*ch) : std::nullopt;
            if (!ch) {
                error(token.at + start, "the name is not valid UTF-8 here");
                return std::nullopt;
            }
            if (!code) {
                error(token.at + start,
                      "this character has no CP437 code: write its byte as \\xNN");
                return std::nullopt;
            }
            name.push_back(*code);
        }
        if (name.size() > kNameBytes) {
            error(token.at + start, fmt::format("a name holds {} bytes at most", kNameBytes));
            return std::nullopt;
        }
    }
    return name;
}

TextParse Parser::result() {
    TextParse parse;
    // The words were checked against the bank's limit as they came; the end words a sound gets
    // when no `no-end` follows can still carry it over, and so can those of the sounds the text
    // leaves out, which a new bank gives theirs.
    const auto leftOut = std::count_if(sounds_.begin(), sounds_.end(),
                                       [](const SoundText& sound) { return sound.line == 0; });
    if (errors_.empty() && dataBytes() + 2 * leftOut > kMaxDataBytes) {
        const auto last = std::max_element(
            sounds_.begin(), sounds_.end(),
            [](const SoundText& a, const SoundText& b) { return a.line < b.line; });
        line_ = {};
        lineNumber_ = last->line;
        error(0, fmt::format("with their end words the sounds hold over {} bytes, the most the "
                             "bank's 16-bit offsets can reach",
                             kMaxDataBytes));
    }
    if (!errors_.empty()) {
        parse.errors = std::move(errors_);
        parse.unlistedErrors = unlistedErrors_;
        return parse;
    }
    BankText text;
    text.header = header_;
    text.trailer = trailer_;
    for (int k = 1; k <= kSoundCount; ++k) {
        const SoundText& source = sounds_[k - 1];
        if (source.line == 0) continue;
        text.given[k - 1] = true;
        Sound& sound = text.bank.sound(k);
        sound.entry.attr1 = source.attr1;
        sound.entry.attr2 = source.attr2;
        std::copy(source.name.begin(), source.name.end(), sound.entry.name.begin());
        if (source.nameTail) {
            std::copy(source.nameTail->begin(), source.nameTail->end(),
                      sound.entry.name.begin() + static_cast<long>(source.name.size()) + 1);
        }
        Bytes data = source.words;
        if (!source.noEnd) data.insert(data.end(), {kEndByte, kEndByte});
        if (source.tailByte) data.push_back(*source.tailByte);
        for (std::uint8_t& b : data) b = fileForm(b);
        sound.soundLength = static_cast<std::int16_t>(data.size());
        sound.sampleData = std::move(data);
    }
    parse.text = std::move(text);
    return parse;
}

}  // namespace

std::string describe(const TextError& error) {
    return fmt::format("{}:{}: {}", error.line, error.column, error.message);
}

TextParse parseBankText(std::string_view text) {
    return Parser().run(text);
}

}  // namespace tonebank::soundbank
