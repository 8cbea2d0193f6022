// The bash completion of tonebank-cli, run in bash as the shell runs it, against the tool's
// own --help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bank_fixture.h"
#include "usage_text.h"

namespace tonebank::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// What the completion offers for the command line `words` (the last one being completed),
// run in `directory`.
std::vector<std::string> completions(const std::vector<std::string>& words,
                                     const std::filesystem::path& directory = ".") {
    // The script fills in the variables bash sets before it calls a completion function, then
    // calls the function itself. COMP_WORDS[0] is the tool's path, so the last of `words` has the
    // index words.size(): four words give COMP_CWORD=4.
    std::string script = "source " + shellQuoted(TONEBANK_COMPLETION) + " && COMP_WORDS=(" +
                         shellQuoted(TONEBANK_CLI_PATH);
    for (const auto& word : words) script += " " + shellQuoted(word);
    script += ") && COMP_CWORD=" + std::to_string(words.size()) +
              " && _tonebank_cli && printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The directory and the script reach sh as $0 and $1, so neither is quoted a second time
    // inside the -c text. --norc keeps a user's own bash settings out. A completion that returns a
    // failure ends the && chain, and outputOf throws instead of giving an empty list.
    std::istringstream out(
        outputOf({"sh", "-c", "cd \"$0\" && exec bash --norc -c \"$1\"", directory, script}));
    std::vector<std::string> offered;
    for (std::string line; std::getline(out, line);) {
        // printf prints one blank line even for an empty COMPREPLY, so blank lines are dropped and
        // no offers give an empty vector.
        if (!line.empty()) offered.push_back(line);
    }
    return offered;
}

TEST(Completion, OffersTheCommandsTheToolLists) {
    std::vector<std::string> commands = commandsIn(outputOf({TONEBANK_CLI_PATH, "--help"}));
    EXPECT_THAT(completions({""}), UnorderedElementsAreArray(commands));
    EXPECT_THAT(completions({"help", ""}), UnorderedElementsAreArray(commands));
    EXPECT_THAT(completions({"exp"}), ElementsAre("export"));
}

// The tool's own options, not those its commands' usages name in its --help.
TEST(Completion, OffersTheToolsOwnOptionsBeforeACommand) {
    const std::string help = outputOf({TONEBANK_CLI_PATH, "--help"});
    // Cut at the heading, since the command entries below it may name options of their own.
    std::set<std::string> own = declaredOptionsIn(help.substr(0, help.find("Commands:")));
    ASSERT_TRUE(own.contains("--version"));
    EXPECT_THAT(completions({"-"}), UnorderedElementsAreArray(own));
}

TEST(Completion, OffersEachCommandsOptions) {
    for (const std::string& command : commandsIn(outputOf({TONEBANK_CLI_PATH, "--help"}))) {
        SCOPED_TRACE(command);
        std::set<std::string> options =
            declaredOptionsIn(outputOf({TONEBANK_CLI_PATH, command, "--help"}));
        EXPECT_THAT(completions({command, "-"}), UnorderedElementsAreArray(options));
        // After other arguments too.
        EXPECT_THAT(completions({command, "SOUNDS.CK1", "-"}), UnorderedElementsAreArray(options));
    }
}

TEST(Completion, OffersFileNamesForBanksAndOutputs) {
    TempDir dir;
    writeFile(dir.path() / "SOUNDS.CK1", {});
    writeFile(dir.path() / "my bank.ck1", {});
    std::filesystem::create_directory(dir.path() / "out");
    EXPECT_THAT(completions({"list", "S"}, dir.path()), ElementsAre("SOUNDS.CK1"));
    // Each element of COMPREPLY is printed on its own line, so a name split at its space would
    // show here as two offers.
    EXPECT_THAT(completions({"check", "my"}, dir.path()), ElementsAre("my bank.ck1"));
    EXPECT_THAT(completions({"export", "SOUNDS.CK1", "-o", "o"}, dir.path()), ElementsAre("out"));
}

TEST(Completion, OffersTheWaysToExport) {
    EXPECT_THAT(completions({"export", "SOUNDS.CK1", "--as", ""}), ElementsAre("game", "editor"));
    // Bash breaks words at "=" by default, so "--as=e" on the command line reaches the completion
    // as these three words.
    EXPECT_THAT(completions({"export", "SOUNDS.CK1", "--as", "=", "e"}), ElementsAre("editor"));
}

}  // namespace
}  // namespace tonebank::testing
