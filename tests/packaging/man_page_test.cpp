// The manual pages against the programs' own --help: every option and command the programs
// name is documented, and the pages document none they do not have.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "usage_text.h"

namespace tonebank::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::UnorderedElementsAreArray;

const std::filesystem::path kManDir = TONEBANK_MAN_DIR;

std::set<std::string> minus(std::set<std::string> from, const std::set<std::string>& taken) {
    for (const auto& item : taken) from.erase(item);
    return from;
}

TEST(OptionReading, FindsOptionsWhereverTheyStand) {
    EXPECT_EQ(optionsIn("Usage: x [--json] BANK -o DIR|FILE.wav\n  -h, --help  this help\n"
                        "  --rate=HZ (--as game|editor) \"--keys\""),
              (std::set<std::string>{"--json", "-o", "-h", "--help", "--rate", "--as", "--keys"}));
    EXPECT_THAT(optionsIn("tonebank-cli writes 16-bit files, 1 - 2, e-mail"), IsEmpty());
}

TEST(OptionReading, DeclaredOnesStandInTheUsageOrBeginAnEntry) {
    const std::string help =
        "Usage: tool import BANK [--name NAME]\n\nA sound exported with 'export --as game'.\n"
        "Options:\n  -h, --help            this help\n  -o, --output BANK     the bank, not -x\n";
    EXPECT_EQ(declaredOptionsIn(help),
              (std::set<std::string>{"--name", "-h", "--help", "-o", "--output"}));
}

TEST(CommandReading, TakesTheFirstWordOfEachEntryUnderTheHeading) {
    const std::string help =
        "Usage: tool COMMAND\n\nCommands:\n"
        "  list BANK [--json]   the sounds\n"
        "  export BANK -o DIR\n"
        "                       sounds as WAV files, which runs on\n"
        "  check                problems\n"
        "\nOptions:\n  --version\n";
    EXPECT_THAT(commandsIn(help), ElementsAreArray({"list", "export", "check"}));
    EXPECT_THAT(commandsIn("Usage: x\n\nSUBCOMMANDS:\n  dump   text\n  build  bank\n"),
                ElementsAreArray({"dump", "build"}));
}

TEST(KeyReading, TakesEachEntryUpToItsDescription) {
    const std::string help =
        "Usage: x\n\nKeys (letters in either case):\n  Page Up     +256\n  + or =      append\n"
        "  -           delete\n              the last sample\n\nMore text\n";
    EXPECT_THAT(keysIn(help), ElementsAreArray({"Page Up", "+ or =", "-"}));
}

// A short alias (-h) may be left out of a terse --help; a long option may not.
std::set<std::string> longOnes(const std::set<std::string>& options) {
    std::set<std::string> found;
    for (const auto& option : options) {
        if (option.starts_with("--")) found.insert(option);
    }
    return found;
}

TEST(ManPages, TheEditorsOptionsAreTheOnesItsHelpNames) {
    ManPage page = ManPage::read(kManDir / "tonebank.1");
    const std::set<std::string> named = declaredOptionsIn(outputOf({TONEBANK_BINARY, "--help"}));
    EXPECT_THAT(named, IsSubsetOf(page.taggedOptions("OPTIONS")));
    EXPECT_THAT(longOnes(page.taggedOptions("OPTIONS")), IsSubsetOf(named));
}

// The keys the editor's --help lists from its key table, each a paragraph under KEYS.
TEST(ManPages, TheEditorsKeysAreTheOnesItsHelpLists) {
    ManPage page = ManPage::read(kManDir / "tonebank.1");
    std::vector<std::string> keys = keysIn(outputOf({TONEBANK_BINARY, "--help"}));
    ASSERT_THAT(keys, Not(IsEmpty()));
    std::vector<std::string> documented;
    for (const std::string& tag : page.tags("KEYS")) documented.push_back(collapsedSpaces(tag));
    EXPECT_THAT(documented, UnorderedElementsAreArray(keys));
}

TEST(ManPages, TheBatchToolsCommandsAreTheOnesItsHelpLists) {
    ManPage page = ManPage::read(kManDir / "tonebank-cli.1");
    std::vector<std::string> commands = commandsIn(outputOf({TONEBANK_CLI_PATH, "--help"}));
    ASSERT_THAT(commands, Not(IsEmpty()));
    EXPECT_THAT(page.subsections("COMMANDS"), UnorderedElementsAreArray(commands));
}

// Options every command has (--help) are under OPTIONS, each command's own under its name and
// nowhere else, so an option a command loses cannot stay in its part of the page.
TEST(ManPages, EachCommandsOptionsAreTheOnesItsHelpNames) {
    ManPage page = ManPage::read(kManDir / "tonebank-cli.1");
    const std::set<std::string> shared = page.taggedOptions("OPTIONS");
    const std::string help = outputOf({TONEBANK_CLI_PATH, "--help"});
    std::set<std::string> documented = shared;
    for (const std::string& command : commandsIn(help)) {
        SCOPED_TRACE(command);
        std::set<std::string> own = page.taggedOptions("COMMANDS", command);
        std::set<std::string> named =
            declaredOptionsIn(outputOf({TONEBANK_CLI_PATH, command, "--help"}));
        EXPECT_EQ(minus(named, shared), own);
        documented.merge(own);
    }
    // What the tool's own --help names, its commands' usages included.
    EXPECT_THAT(declaredOptionsIn(help), IsSubsetOf(documented));
}

TEST(ManPages, RenderWithoutWarnings) {
    for (const char* name : {"tonebank.1", "tonebank-cli.1"}) {
        SCOPED_TRACE(name);
        // -ww: every warning; -z: no output but the diagnostics, which go to stdout here.
        EXPECT_EQ(
            outputOf({"sh", "-c", "groff -man -ww -z \"$0\" 2>&1", (kManDir / name).string()}), "");
    }
}

}  // namespace
}  // namespace tonebank::testing
