// tonebank-cli diff: what differs between two banks or bank texts, sound by sound, in notes and
// divisors, for people or as JSON.
#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <string>

#include "arguments.h"
#include "bank_input.h"
#include "bank_source.h"
#include "command.h"
#include "list_json.h"
#include "soundbank/bank_diff.h"
#include "soundbank/text_form.h"

namespace tonebank::cli {
namespace {

using soundbank::AlignedWord;

// diff's own statuses, as diff and cmp have them.
constexpr int kAlike = 0;
// The same number as kFailure, which is why errors in this subcommand must return kTrouble: a
// script would take a 1 for banks that differ.
constexpr int kDiffer = 1;
constexpr int kTrouble = 2;

// The exit statuses promised at the end are kAlike, kDiffer and kTrouble; text and constants have
// to change together.
constexpr const char* kDescription =
    "Compares two banks, or bank texts (as dump writes them), and prints only the sounds that\n"
    "differ, each with its number and name: a rename, changed attributes or name tail, a lost\n"
    "or gained end word, then the words that changed as dump writes them (divisor, Hz and\n"
    "note) in hunks with their sample positions, as a unified diff has them; words inserted or\n"
    "removed in the middle are found by aligning the two sounds. A different header or\n"
    "different bytes after the last sound are said, and so is a bank that holds the same\n"
    "sounds laid out otherwise. Exit status 0 when the banks are alike, 1 when they differ,\n"
    "2 on any error (standard output that can't be written included).";

// Filled by the parser through references that setUp binds; the initial values stand when an
// option isn't given.
struct Options {
    std::string a;
    std::string b;
    bool json = false;
    // Counted in words on each side of a change. The help text in setUp repeats the default.
    long context = 3;
};

// Two upper-case digits a byte, with the separator before each byte but the first: 0A and 98 with
// a space between give "0A 98".
std::string hexList(const std::uint8_t* bytes, std::size_t count, std::string_view between) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += fmt::format("{}{:02X}", i == 0 ? "" : between, bytes[i]);
    }
    return out;
}

// For the text report, where an empty container needs a visible word in its place, or the line
// would end in a bare arrow.
template <typename Container>
std::string hexText(const Container& bytes, std::string_view none = "(nothing)") {
    return bytes.empty() ? std::string(none) : hexList(bytes.data(), bytes.size(), " ");
}

// The bytes as a JSON string, quotes included, in lower case and unseparated: 0A 98 gives "0a98".
// An empty container gives an empty string, not null.
template <typename Container>
std::string hexJson(const Container& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return "\"" + out + "\"";
}

// For the text report; the quotes are put on as they are, with no JSON escaping. The JSON writer
// passes names through jsonString instead.
std::string quotedName(const soundbank::SoundEntry& entry) {
    return "\"" + nameText(entry) + "\"";
}

// The name field's bytes after its NUL, without the zeros that end it.
soundbank::Bytes nameTail(const soundbank::SoundEntry& entry) {
    auto nul = std::find(entry.name.begin(), entry.name.end(), 0);
    // With no NUL in the field the tail is empty, and stepping past the end is avoided. Otherwise
    // the bytes 41 00 07 00 00 give first 07 00 00, and the loop below cuts that to 07.
    soundbank::Bytes tail(nul == entry.name.end() ? nul : nul + 1, entry.name.end());
    while (!tail.empty() && tail.back() == 0) tail.pop_back();
    return tail;
}

// Leaves out the counts that are zero: 2 changed, 0 inserted and 1 removed give "2 changed, 1
// removed". The separator depends on what has been written so far, so the first count shown never
// has a comma before it.
std::string countsText(const soundbank::SoundDiff& sound) {
    std::string out;
    const auto add = [&out](long n, const char* what) {
        if (n == 0) return;
        out += fmt::format("{}{} {}", out.empty() ? "" : ", ", n, what);
    };
    add(sound.changed, "changed");
    add(sound.inserted, "inserted");
    add(sound.removed, "removed");
    return out;
}

// Sample 0 means that the word has no place on this side, as for an added or removed word. Five
// blanks then keep the columns in line, where 12 would be three blanks and the number.
std::string position(long sample) {
    return sample == 0 ? std::string(5, ' ') : fmt::format("{:>5}", sample);
}

void writeSoundText(std::ostream& out, const soundbank::SoundDiff& sound) {
    // A sound with neither name nor words in the first bank is headed by its name in the second,
    // since the old name would show as empty quotes. In other cases the old name heads it, and a
    // rename gets its own line below.
    const bool emptyBefore = nameText(sound.oldEntry).empty() && sound.oldWords.words.empty();
    out << fmt::format("sound {} {}\n", sound.number,
                       quotedName(emptyBefore ? sound.newEntry : sound.oldEntry));
    if (sound.renamed) {
        out << fmt::format("  renamed {} -> {}\n", quotedName(sound.oldEntry),
                           quotedName(sound.newEntry));
    }
    if (sound.attributesChanged) {
        out << fmt::format("  attributes {} {} -> {} {}\n", sound.oldEntry.attr1,
                           sound.oldEntry.attr2, sound.newEntry.attr1, sound.newEntry.attr2);
    }
    if (sound.nameTailChanged) {
        out << fmt::format("  name tail {} -> {}\n", hexText(nameTail(sound.oldEntry), "(none)"),
                           hexText(nameTail(sound.newEntry), "(none)"));
    }
    if (sound.endChanged) {
        const auto end = [](bool ended) { return ended ? "FF FF" : "none (no-end)"; };
        out << fmt::format("  end word {} -> {}\n", end(sound.oldWords.ended),
                           end(sound.newWords.ended));
    }
    // The byte is optional on both sides, and a byte of zero is still a byte: it prints as 00,
    // while an absent one prints as (none).
    if (sound.tailByteChanged) {
        const auto tail = [](const std::optional<std::uint8_t>& b) {
            return b ? fmt::format("{:02X}", *b) : std::string("(none)");
        };
        out << fmt::format("  tail byte {} -> {}\n", tail(sound.oldWords.tailByte),
                           tail(sound.newWords.tailByte));
    }
    // A sound can be listed for its name, attributes or ending alone; with no hunks there are no
    // sample counts to give.
    if (sound.hunks.empty()) return;
    out << fmt::format("  samples {} -> {}: {}\n", sound.oldWords.words.size(),
                       sound.newWords.words.size(), countsText(sound));
    for (const soundbank::WordHunk& hunk : sound.hunks) {
        // Start and count for the old side, then for the new, in the manner of a unified diff: "@@
        // -5,7 +5,8 @@" covers 7 old words and 8 new ones.
        out << fmt::format("  @@ -{},{} +{},{} @@\n", hunk.oldStart, hunk.oldCount, hunk.newStart,
                           hunk.newCount);
        for (const AlignedWord& line : hunk.lines) {
            // Words that are neither removed nor added are the alike ones shown as context, and
            // get a blank mark.
            const char mark = line.kind == AlignedWord::Kind::removed ? '-'
                              : line.kind == AlignedWord::Kind::added ? '+'
                                                                      : ' ';
            out << fmt::format("  {} {} {}  {}\n", mark, position(line.oldSample),
                               position(line.newSample), soundbank::wordText(line.word));
        }
    }
}

void writeText(std::ostream& out, const Options& options, const soundbank::BankDiff& diff) {
    // Alike banks print nothing, as with diff. The layout is tested separately, so that banks
    // counted as alike but laid out otherwise still get the headings and a sentence saying so.
    if (diff.alike() && !diff.layoutOnly) return;
    out << "--- " << shownInput(options.a) << "\n+++ " << shownInput(options.b) << "\n";
    if (diff.layoutOnly) {
        out << "the same sounds, names and attributes, laid out otherwise: their data lie at "
               "other offsets\n";
    }
    if (diff.headerDiffers) {
        out << fmt::format("header {} -> {}\n", hexText(diff.oldHeader), hexText(diff.newHeader));
    }
    // Both trailers are optional and are read here without a test, so trailerDiffers may be set
    // only when both hold a value.
    if (diff.trailerDiffers) {
        out << fmt::format("after the last sound {} -> {}\n", hexText(*diff.oldTrailer),
                           hexText(*diff.newTrailer));
    }
    for (const auto& sound : diff.sounds) writeSoundText(out, sound);
}

// One side of a sound as a JSON object. The doubled braces are fmt's escape for single ones.
// name_bytes holds the whole name field, so bytes after the NUL that the name doesn't show are
// kept, and a missing tail byte becomes null rather than 0.
std::string sideJson(const soundbank::SoundEntry& entry, const soundbank::SoundWords& words) {
    return fmt::format(
        "{{\"name\": {}, \"name_bytes\": {}, \"attr1\": {}, \"attr2\": {}, \"samples\": {}, "
        "\"end\": {}, \"tail_byte\": {}}}",
        jsonString(nameText(entry)), hexJson(entry.name), entry.attr1, entry.attr2,
        words.words.size(), words.ended ? "true" : "false",
        words.tailByte ? std::to_string(*words.tailByte) : std::string("null"));
}

// The JSON counterpart of position: 0 stands for no sample on that side and becomes null, so
// programs need not know that convention.
std::string sampleJson(long sample) {
    return sample == 0 ? std::string("null") : std::to_string(sample);
}

// Builds the object from the inside out: the lines of each hunk, then the hunks, then the sound
// around them. The a and b sides are written in full even when just one flag is true. The op
// values are the same three marks as in the text report.
std::string soundJson(const soundbank::SoundDiff& sound) {
    std::string hunks;
    for (const soundbank::WordHunk& hunk : sound.hunks) {
        std::string lines;
        for (const AlignedWord& line : hunk.lines) {
            const char* op = line.kind == AlignedWord::Kind::removed ? "-"
                             : line.kind == AlignedWord::Kind::added ? "+"
                                                                     : " ";
            lines += fmt::format("{}{{\"op\": \"{}\", \"a\": {}, \"b\": {}, \"word\": {}}}",
                                 lines.empty() ? "" : ", ", op, sampleJson(line.oldSample),
                                 sampleJson(line.newSample), line.word);
        }
        hunks += fmt::format(
            "{}{{\"a_start\": {}, \"a_count\": {}, \"b_start\": {}, \"b_count\": {}, "
            "\"lines\": [{}]}}",
            hunks.empty() ? "" : ", ", hunk.oldStart, hunk.oldCount, hunk.newStart, hunk.newCount,
            lines);
    }
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    return fmt::format(
        "{{\"number\": {}, \"a\": {}, \"b\": {}, \"renamed\": {}, \"attributes_changed\": {}, "
        "\"name_tail_changed\": {}, \"end_changed\": {}, \"tail_byte_changed\": {}, "
        "\"changed\": {}, \"inserted\": {}, \"removed\": {}, \"hunks\": [{}]}}",
        sound.number, sideJson(sound.oldEntry, sound.oldWords),
        sideJson(sound.newEntry, sound.newWords), flag(sound.renamed),
        flag(sound.attributesChanged), flag(sound.nameTailChanged), flag(sound.endChanged),
        flag(sound.tailByteChanged), sound.changed, sound.inserted, sound.removed, hunks);
}

void writeJson(std::ostream& out, const Options& options, const soundbank::BankDiff& diff) {
    // Gives null when the two sides are the same, so a reader can test the field itself. Its
    // arguments are evaluated before the flag is looked at, which is why the trailers below are
    // tested before they are dereferenced.
    const auto pair = [](bool differs, const std::string& a, const std::string& b) {
        return differs ? fmt::format("{{\"a\": {}, \"b\": {}}}", a, b) : std::string("null");
    };
    out << fmt::format(
        "{{\"a\": {}, \"b\": {}, \"alike\": {}, \"layout_only\": {},\n \"header\": {},\n "
        "\"trailer\": {},\n \"sounds\": [",
        jsonString(shownInput(options.a)), jsonString(shownInput(options.b)),
        diff.alike() ? "true" : "false", diff.layoutOnly ? "true" : "false",
        pair(diff.headerDiffers, hexJson(diff.oldHeader), hexJson(diff.newHeader)),
        pair(diff.trailerDiffers, diff.oldTrailer ? hexJson(*diff.oldTrailer) : "",
             diff.newTrailer ? hexJson(*diff.newTrailer) : ""));
    // One sound to a line, with the comma written before every sound but the first, as JSON allows
    // none after the last.
    for (std::size_t i = 0; i < diff.sounds.size(); ++i) {
        out << (i == 0 ? "\n  " : ",\n  ") << soundJson(diff.sounds[i]);
    }
    out << (diff.sounds.empty() ? "]}\n" : "\n ]}\n");
}

int diff(const CLI::App& command, const Options& options) {
    // Standard input can be read through just once, so it can't supply both banks. The status is
    // kTrouble whatever usageError returns.
    if (isStandardStream(options.a) && isStandardStream(options.b)) {
        usageError(command, "only one of A and B can be standard input");
        return kTrouble;
    }
    // A is loaded before B, so when A fails, B isn't read at all.
    auto a = loadBankOrText(command, options.a, "nothing compared");
    if (!a) return kTrouble;
    auto b = loadBankOrText(command, options.b, "nothing compared");
    if (!b) return kTrouble;
    const soundbank::BankDiff found =
        soundbank::diffBanks(a->file, a->bank, b->file, b->bank, options.context);
    if (options.json) {
        writeJson(std::cout, options, found);
    } else {
        writeText(std::cout, options, found);
    }
    // The status comes from alike() and is the same for text and JSON. A difference in layout
    // doesn't affect it unless alike() counts it.
    return found.alike() ? kAlike : kDiffer;
}

RunFunction setUp(CLI::App& command) {
    // Parsing happens after setUp returns and writes through references into this object, so the
    // returned function must be kept until then. It shares the ownership; `command` is held by
    // reference and has to outlive it.
    auto options = std::make_shared<Options>();
    command.description(kDescription);
    command
        .add_option("A", options->a,
                    "the first bank: a bank file, a folder holding\nSOUNDS.CK1 or a bank's text; "
                    "- for standard input")
        ->required();
    command.add_option("B", options->b, "the second bank, the same way")->required();
    command.add_flag("--json", options->json,
                     "the same for programs: one JSON object with the\nheader, the trailing "
                     "bytes and each sound that differs\nwith its hunks (the README gives every "
                     "field)");
    command
        .add_option("--context", options->context,
                    "alike words shown around each change (default 3)")
        ->type_name("N")
        ->check(numberFrom(0, 100000));
    // The range keeps a negative count from reaching diffBanks.
    return [&command, options] { return diff(command, *options); };
}

// The last field replaces the default status for output that can't be written, which is 1 and
// would here mean that the banks differ.
[[maybe_unused]] const bool kRegistered = registerCommand(
    {"diff", "the sounds that differ between two banks or texts, in notes (exit 1 if any)", setUp,
     kTrouble});

}  // namespace
}  // namespace tonebank::cli
