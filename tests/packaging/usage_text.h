// Reads what a program's --help and its manual page name: options, commands and tagged items.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tonebank::testing {

// Every option a text names, "-x" or "--word", standing after a space, a bracket, a comma, a
// bar, a quote or an "=" (so "tonebank-cli" and "16-bit" name none).
std::set<std::string> optionsIn(const std::string& text);

// The options a --help declares, as against mentions in its prose: those in its "Usage:" line
// and those naming an entry of its option list (a line that begins, after its indent, with "-",
// up to the entry's description).
std::set<std::string> declaredOptionsIn(const std::string& help);

// The commands a --help lists under its "Commands:" heading: the first word of each entry, an
// entry being a line indented as the first one (a description that runs on is indented more).
std::vector<std::string> commandsIn(const std::string& help);

// The keys a --help lists under its "Keys...:" heading, each as its entry names it ("Page Up",
// "+ or =").
std::vector<std::string> keysIn(const std::string& help);

// `text` with each run of spaces made one, and none at the ends.
std::string collapsedSpaces(const std::string& text);

// A manual page source reduced to what the checks need: per section (.SH) and subsection (.SS),
// the tags of its .TP paragraphs with the escapes and font changes taken out.
class ManPage {
  public:
    static ManPage read(const std::filesystem::path& path);

    // The tags under `section`, in order; with `subsection`, only those in that subsection.
    std::vector<std::string> tags(const std::string& section,
                                  const std::string& subsection = "") const;
    // The subsections of `section`, by their first word, in order.
    std::vector<std::string> subsections(const std::string& section) const;
    // The options the tags of `section` (or of one subsection) name.
    std::set<std::string> taggedOptions(const std::string& section,
                                        const std::string& subsection = "") const;

  private:
    struct Tag {
        std::string section;
        std::string subsection;
        std::string text;
    };
    std::vector<Tag> tags_;
    std::map<std::string, std::vector<std::string>> subsections_;
};

// Standard output of a command line run by the shell, with no standard input.
std::string outputOf(const std::vector<std::string>& args);
std::string shellQuoted(const std::string& text);

}  // namespace tonebank::testing
