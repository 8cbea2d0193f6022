/*
 * Checks the names given to keys, and that the README and the printed key list agree with the
 * editor's own tables. keyName() names one key and keyNames() a whole binding. readmeKeyNames()
 * reads the README's table into a set, which must equal the set built from loopKeys() and
 * keyTable(). The last test splits keyList() into lines and matches them with the same two tables,
 * loop keys first.
 */
#include "editor/key_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/key.h"

namespace tonebank::editor {
namespace {

using ::testing::SizeIs;

TEST(KeyName, NamesKeysAsTheirKeycapsDo) {
    struct Case {
        console::KeyText key;
        const char* name;
    };
    using console::extendedKey;
    namespace scan = console::scan;
    // A key without a keycap name falls back to its number: 0xE9 becomes "code 233" and scan code
    // 90 "extended 90". F1 to F10 have consecutive scan codes, so kF1 + 9 is F10.
    const Case cases[] = {
        {console::ordinaryKey(console::kEnter), "Enter"},
        {console::ordinaryKey(console::kEscape), "Escape"},
        {console::ordinaryKey(console::kBackspace), "Backspace"},
        {console::ordinaryKey(console::kTab), "Tab"},
        {" ", "Space"},
        {"z", "z"},
        {"Z", "Z"},
        {"=", "="},
        {"~", "~"},
        {console::ordinaryKey(3), "code 3"},      // Ctrl-C
        {console::ordinaryKey(127), "code 127"},  // not printable
        {console::ordinaryKey(0xE9), "code 233"},
        {extendedKey(scan::kUp), "Up"},
        {extendedKey(scan::kPageUp), "Page Up"},
        {extendedKey(scan::kPageDown), "Page Down"},
        {extendedKey(scan::kInsert), "Insert"},
        {extendedKey(scan::kDelete), "Delete"},
        {extendedKey(scan::kF1), "F1"},
        {extendedKey(scan::kF1 + 9), "F10"},
        {extendedKey(scan::kF11), "F11"},
        {extendedKey(scan::kF12), "F12"},
        {extendedKey(90), "extended 90"},
        {"", "unknown key"},
    };
    for (const Case& c : cases) EXPECT_EQ(console::keyName(c.key), c.name);
}

TEST(KeyNames, NameALetterOnceAndOtherPairsBothWays) {
    struct Case {
        KeyBinding binding;
        const char* names;
    };
    // A binding with one key leaves its other slot empty. That slot must be skipped, because
    // keyName() of an empty key is "unknown key" and would otherwise show up after an "or".
    const Case cases[] = {
        {{{"z", "Z"}, nullptr, nullptr, {}}, "z"},
        {{{"+", "="}, nullptr, nullptr, {}}, "+ or ="},
        {{{"-"}, nullptr, nullptr, {}}, "-"},
        {{{"\t"}, nullptr, nullptr, {}}, "Tab"},
        {{{console::extendedKeyText(console::scan::kPageDown)}, nullptr, nullptr, {}}, "Page Down"},
    };
    for (const Case& c : cases) EXPECT_EQ(keyNames(c.binding), c.names);
}

// The names of the keys in the first column of the README's key table: "Up / Down" is two,
// "+ or = / -" three.
std::set<std::string> readmeKeyNames() {
    // If the file can't be opened, both read loops end at once and the set stays empty, which the
    // caller's size check reports.
    std::ifstream readme(std::filesystem::path(TONEBANK_SOURCE_DIR) / "README.md");
    std::string line;
    while (std::getline(readme, line) && line != "## Keys") {
    }
    std::set<std::string> names;
    bool inTable = false;
    while (std::getline(readme, line)) {
        if (line.starts_with("#")) break;
        // This test has to come before the next one: the separator doesn't start with "| " and
        // would be taken for the end of the table.
        if (line.starts_with("|---")) continue;  // under the header
        if (!line.starts_with("| ")) {
            // Text between the heading and the table is passed over; after the table, the first
            // other line ends the search.
            if (inTable) break;
            continue;
        }
        const bool header = !inTable;
        inTable = true;
        if (header) continue;
        // Cuts out the first cell. In "| Up / Down | Move |" the search from 1 finds " |" at 11,
        // so 11 - 2 = 9 characters are taken from 2: "Up / Down".
        std::string cell = line.substr(2, line.find(" |", 1) - 2);
        // Turns both separators into one, so "+ or = / -" becomes "+ / = / -". Each pass removes
        // one " or ", so the loop ends.
        for (std::size_t at; (at = cell.find(" or ")) != std::string::npos;) {
            cell.replace(at, 4, " / ");
        }
        for (std::size_t from = 0;;) {
            const std::size_t to = cell.find(" / ", from);
            // For the last name to is npos, and the huge count makes substr() take the rest of the
            // cell.
            names.insert(cell.substr(from, to - from));
            if (to == std::string::npos) break;
            from = to + 3;
        }
    }
    return names;
}

// A letter as the README names it, in lower case (letters work in either case).
std::string readmeName(std::string_view key) {
    std::string name = console::keyName(key);
    // Just one-character names are lowered, so that "Z" and "z" fall together in the set while
    // "Up" keeps its capital.
    if (name.size() == 1)
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

// The README, --help (which prints keyList) and the key table can never disagree: the README has a
// row for every key the editor acts on and none for a key it ignores.
TEST(KeyTable, TheReadmeNamesEveryKeyTheEditorActsOnAndNoOther) {
    const std::set<std::string> documented = readmeKeyNames();
    // Stops here when the table is missing or nearly empty, instead of reporting a long difference
    // between the sets.
    ASSERT_THAT(documented, SizeIs(::testing::Gt(10u))) << "the README's key table was not found";
    std::set<std::string> bound;
    for (const LoopKey& key : loopKeys()) bound.insert(readmeName(key.key));
    for (const KeyBinding& binding : keyTable()) {
        SCOPED_TRACE(keyNames(binding));
        EXPECT_FALSE(binding.description.empty());
        for (std::string_view key : binding.keys) {
            if (!key.empty()) bound.insert(readmeName(key));
        }
    }
    EXPECT_EQ(documented, bound);
}

TEST(KeyList, OneLinePerKeyWithTheDescriptionsInAColumn) {
    std::istringstream list(keyList());
    std::vector<std::string> lines;
    for (std::string line; std::getline(list, line);) lines.push_back(line);
    // ASSERT, because the lines are paired with the expected entries by index below and lines[0]
    // must exist.
    ASSERT_EQ(lines.size(), loopKeys().size() + keyTable().size());

    std::vector<std::pair<std::string, std::string_view>> expected;
    for (const LoopKey& key : loopKeys())
        expected.emplace_back(console::keyName(key.key), key.description);
    for (const KeyBinding& b : keyTable()) expected.emplace_back(keyNames(b), b.description);
    // The first line sets the column for the rest: if it were "  Up   Move", 11 characters with a
    // description of 4, the column would be 7.
    const std::size_t column = lines[0].size() - expected[0].second.size();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        // The space after the name keeps "F1" from matching a line that begins with "F10".
        EXPECT_TRUE(lines[k].starts_with("  " + expected[k].first + " "));
        EXPECT_EQ(lines[k].substr(column), expected[k].second);
    }
}

}  // namespace
}  // namespace tonebank::editor
