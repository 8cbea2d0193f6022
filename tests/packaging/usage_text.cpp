/*
 * Runs programs through the shell and reduces their --help and manual page sources to plain sets
 * and lists that tests can compare. Help text is read line by line: commandsIn and keysIn share
 * entriesUnder, which finds a heading and collects the entries below it, while declaredOptionsIn
 * picks lines and leaves the matching to optionsIn. ManPage::read makes one pass over a roff
 * source and files each tag under its section and subsection; the queries then filter those tags.
 * Options from both sources go through optionsIn, so they compare as equal strings.
 */
#include "usage_text.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tonebank::testing {
namespace {

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::size_t indentOf(const std::string& line) {
    // npos for a line that is empty or all spaces, which callers must test before using it as an
    // index.
    return line.find_first_not_of(' ');
}

// A roff line as it reads: "\-" a hyphen, "\e" a backslash, font changes and quotes gone.
std::string plainRoff(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') continue;
        // A backslash that ends the line has nothing to escape and is kept as it stands.
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        char next = line[++i];
        if (next == '-') {
            out += '-';
        } else if (next == 'e') {
            out += '\\';
        } else if (next == 'f' && i + 1 < line.size()) {
            // Skips the one letter that names the font, so "\fB--json\fR" reads as "--json".
            ++i;  // \fB, \fI, \fR, \fP
        } else if (next == '&') {
            // a zero-width break: nothing
        } else {
            out += '\\';
            out += next;
        }
    }
    return out;
}

// A macro line's name (".TP" gives "TP") and the rest of it; an empty name for a text line.
std::pair<std::string, std::string> macroOf(const std::string& line) {
    if (line.empty() || line[0] != '.') return {"", line};
    std::size_t end = line.find(' ');
    if (end == std::string::npos) return {line.substr(1), ""};
    // The name starts after the dot, hence end - 1: ".SH OPTIONS" has its space at 3 and gives
    // "SH" and "OPTIONS".
    return {line.substr(1, end - 1), line.substr(end + 1)};
}

}  // namespace

std::set<std::string> optionsIn(const std::string& text) {
    // The first group takes the character before the option, since this regex syntax has no
    // lookbehind; the second is the option alone. A letter must follow the hyphens, so "-1" is
    // none, and "--rate=HZ" ends before its "=".
    static const std::regex option(R"((^|[\s\[\](,|"=])(--?[A-Za-z][A-Za-z0-9-]*))");
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        found.insert((*it)[2]);
    }
    return found;
}

std::set<std::string> declaredOptionsIn(const std::string& help) {
    std::set<std::string> found;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::size_t indent = indentOf(line);
        if (line.starts_with("Usage:")) {
            found.merge(optionsIn(line));
        } else if (indent != std::string::npos && indent > 0 && line[indent] == '-') {
            // The search for the two spaces starts at the indent, or it would find the indent
            // itself. "  -o, --output BANK     the bank, not -x" is cut after BANK, so -x is not
            // taken as declared.
            found.merge(optionsIn(line.substr(0, line.find("  ", indent))));
        }
    }
    return found;
}

// The entries of the list under the first heading `heading` matches (in lower case): each line
// indented as the first one, up to where its description begins after two spaces. A line
// indented more continues an entry; a blank line or one not indented ends the list.
std::vector<std::string> entriesUnder(const std::string& help, const std::regex& heading) {
    std::vector<std::string> entries;
    std::istringstream lines(help);
    std::string line;
    bool inside = false;
    std::size_t entryIndent = std::string::npos;
    while (std::getline(lines, line)) {
        if (!inside) {
            // regex_match needs the whole line to fit, so a sentence that merely mentions commands
            // does not open the list.
            inside = std::regex_match(lowered(line), heading);
            continue;
        }
        std::size_t indent = indentOf(line);
        if (indent == std::string::npos) {
            // Blank lines between the heading and the first entry are passed over; only after an
            // entry do they end the list.
            if (entryIndent != std::string::npos) break;
            continue;
        }
        if (indent == 0) break;
        if (entryIndent == std::string::npos) entryIndent = indent;
        if (indent == entryIndent) {
            // Without two spaces find gives npos, and npos - indent is still larger than any line,
            // so substr takes the rest of it.
            entries.push_back(line.substr(indent, line.find("  ", indent) - indent));
        }
    }
    return entries;
}

std::vector<std::string> commandsIn(const std::string& help) {
    static const std::regex heading(R"(^\s*(sub)?commands:?\s*$)");
    std::vector<std::string> commands;
    for (const std::string& entry : entriesUnder(help, heading)) {
        commands.push_back(entry.substr(0, entry.find(' ')));
    }
    return commands;
}

std::vector<std::string> keysIn(const std::string& help) {
    // [^:]* lets words stand between "keys" and the colon, as in "Keys (letters in either case):".
    // The pattern is in lower case because entriesUnder lowers each line before matching.
    static const std::regex heading(R"(^\s*keys\b[^:]*:\s*$)");
    return entriesUnder(help, heading);
}

std::string collapsedSpaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A space is dropped at the start or after another one, so at most one is left at the end
        // for the pop_back below.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

ManPage ManPage::read(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    ManPage page;
    std::string section, subsection, line;
    bool tagNext = false;
    while (std::getline(in, line)) {
        auto [macro, rest] = macroOf(line);
        if (macro == "SH") {
            section = plainRoff(rest);
            // The subsection must be cleared here, or tags of the new section would be filed under
            // the last subsection of the one before.
            subsection.clear();
        } else if (macro == "SS") {
            std::string name = plainRoff(rest);
            // Only the first word is kept, so a heading such as "export BANK" can be looked up by
            // the command's name.
            subsection = name.substr(0, name.find(' '));
            page.subsections_[section].push_back(subsection);
        } else if (macro == "TP") {
            tagNext = true;
        } else if (tagNext) {
            // The tag is the line after .TP, either plain text or a font macro such as ".B
            // --json"; `rest` holds its text in both cases.
            page.tags_.push_back({section, subsection, plainRoff(rest)});
            tagNext = false;
        }
    }
    return page;
}

std::vector<std::string> ManPage::tags(const std::string& section,
                                       const std::string& subsection) const {
    std::vector<std::string> found;
    for (const Tag& tag : tags_) {
        // An empty `subsection` takes the tags of the whole section, those inside its subsections
        // included.
        if (tag.section == section && (subsection.empty() || tag.subsection == subsection)) {
            found.push_back(tag.text);
        }
    }
    return found;
}

std::vector<std::string> ManPage::subsections(const std::string& section) const {
    auto it = subsections_.find(section);
    return it == subsections_.end() ? std::vector<std::string>{} : it->second;
}

std::set<std::string> ManPage::taggedOptions(const std::string& section,
                                             const std::string& subsection) const {
    std::set<std::string> found;
    for (const std::string& tag : tags(section, subsection)) found.merge(optionsIn(tag));
    return found;
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string outputOf(const std::vector<std::string>& args) {
    std::string command;
    for (const auto& arg : args) command += shellQuoted(arg) + " ";
    command += "</dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::string out;
    std::array<char, 4096> buffer{};
    // The output is read to its end before pclose waits, so a program that writes more than the
    // pipe holds cannot block forever.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    int status = ::pclose(pipe);
    // A program ended by a signal or with a non-zero status throws, so callers never compare the
    // partial output of a failed run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    return out;
}

}  // namespace tonebank::testing
