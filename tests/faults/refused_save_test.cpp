// Saves the system refuses, on the real screen: a folder or a bank that can't be written, a full
// disk, a folder that vanished while the editor ran. Each leaves the old file as it was and says
// why on row 25 until the next key; the run goes on and ends normally.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/directory_listing.h"
#include "tonebank_e2e.h"
#include "unprivileged.h"

namespace tonebank::faults {
namespace {

namespace fs = std::filesystem;
using e2e::Cell;
using e2e::LaunchOptions;
using testing::makeBankFile;
using testing::namesIn;

class RefusedSave;

struct RefusedSaveCase {
    const char* name;
    // Before the program starts: the files' permissions, how it is launched.
    std::function<void(RefusedSave&, LaunchOptions&)> before;
    // On the main screen, before the save key.
    std::function<void(RefusedSave&)> whileRunning;
    const char* message;
    // Where the old file is afterwards, or none when it went with its folder.
    std::function<std::optional<fs::path>(RefusedSave&)> oldFileAt;
    // The case needs files of another user than the program's: only when the tests run as root.
    bool needsAnotherUser = false;
};

void PrintTo(const RefusedSaveCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedSave : public e2e::TonebankE2eTest,
                    public ::testing::WithParamInterface<RefusedSaveCase> {
  public:
    using TonebankE2eTest::bankPath;
    using TonebankE2eTest::directory;

    // Where the folder was moved to, when a case moves it away.
    fs::path movedTo() const { return directory().string() + "-moved"; }

    void TearDown() override {
        std::error_code ec;
        fs::permissions(directory(), fs::perms::owner_all, fs::perm_options::add, ec);
        if (fs::exists(movedTo())) fs::rename(movedTo(), directory());
        fs::create_directories(directory());  // for the fixture to remove
    }

    const soundbank::Bytes oldBank =
        makeBankFile({{"FIRST", {0x0100, 0x0200, 0x0300}}, {"SECOND", {0x4000}}});
};

// The program sees a disk with `freeBytes` left. The library goes first, also in a sanitizer
// build, whose runtime would otherwise insist on being loaded first.
void onAFullDisk(LaunchOptions& options, int freeBytes) {
    options.environment["LD_PRELOAD"] = FULL_DISK_LIBRARY;
    options.environment["TONEBANK_DISK_FREE_BYTES"] = std::to_string(freeBytes);
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.environment["ASAN_OPTIONS"] =
        std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0";
}

const std::vector<RefusedSaveCase> kCases = {
    {"folder not writable",
     [](RefusedSave& t, LaunchOptions& options) {
         runUnprivileged(options, {t.directory(), t.bankPath()});
         fs::permissions(t.directory(), fs::perms(0555));
     },
     nullptr, "Not saved: the folder can't be written (SOUNDS.CK1 is unchanged)",
     [](RefusedSave& t) { return std::optional(t.bankPath()); }},
    {"bank not writable",
     [](RefusedSave& t, LaunchOptions& options) {
         runUnprivileged(options, {t.directory(), t.bankPath()});
         fs::permissions(t.bankPath(), fs::perms(0444));
     },
     nullptr, "Not saved: SOUNDS.CK1 is read-only",
     [](RefusedSave& t) { return std::optional(t.bankPath()); }},
    {"sticky folder, bank of another user",
     [](RefusedSave& t, LaunchOptions& options) {
         runUnprivileged(options, {});  // the folder and the bank stay this process's
         fs::permissions(t.directory(), fs::perms(01777));
         fs::permissions(t.bankPath(), fs::perms(0666));
     },
     nullptr, "Not saved: only the owner of SOUNDS.CK1 may replace it in this folder",
     [](RefusedSave& t) { return std::optional(t.bankPath()); }, true},
    {"disk full", [](RefusedSave&, LaunchOptions& options) { onAFullDisk(options, 0); }, nullptr,
     "Not saved: the disk is full (SOUNDS.CK1 is unchanged)",
     [](RefusedSave& t) { return std::optional(t.bankPath()); }},
    {"disk full after the first bytes",
     [](RefusedSave&, LaunchOptions& options) { onAFullDisk(options, 100); }, nullptr,
     "Not saved: the disk is full (SOUNDS.CK1 is unchanged)",
     [](RefusedSave& t) { return std::optional(t.bankPath()); }},
    {"folder removed", nullptr, [](RefusedSave& t) { fs::remove_all(t.directory()); },
     "Not saved: the folder holding SOUNDS.CK1 no longer exists",
     [](RefusedSave&) { return std::optional<fs::path>(); }},
};

std::string paddedRow(std::string_view text) {
    EXPECT_LE(text.size(), static_cast<std::size_t>(e2e::kColumns)) << "a message fits the row";
    std::string row(text);
    row.resize(e2e::kColumns, ' ');
    return row;
}

std::vector<Cell> row25(e2e::Session& session) {
    std::vector<Cell> cells;
    for (int column = 1; column <= e2e::kColumns; ++column) {
        cells.push_back(session.cellAt(25, column));
    }
    return cells;
}

TEST_P(RefusedSave, LeavesTheOldFileAndSaysWhyOnRow25UntilTheNextKey) {
    const RefusedSaveCase& c = GetParam();
    if (c.needsAnotherUser && !unprivilegedUser()) GTEST_SKIP() << "needs to run as root";
    writeBank(oldBank);
    LaunchOptions options = launchOptions();
    if (c.before) c.before(*this, options);
    start(options);
    ASSERT_TRUE(session().waitForIdle()) << "the title screen";
    session().sendText("x");
    ASSERT_TRUE(session().waitForIdle()) << "the main screen";
    for (const char* key : {"\t", "f"}) session().sendText(key);  // the first sound reversed
    ASSERT_TRUE(session().waitForIdle());
    if (c.whileRunning) c.whileRunning(*this);
    const std::vector<Cell> before = row25(session());

    session().sendText("s");
    ASSERT_TRUE(session().waitForIdle());
    EXPECT_EQ(session().text(25), paddedRow(c.message)) << session().dump();
    EXPECT_EQ(session().cellAt(25, 1), (Cell{U'N', 15, 4})) << "white on red";

    session().sendText("q");  // no command
    ASSERT_TRUE(session().waitForIdle());
    EXPECT_EQ(row25(session()), before) << "the next key puts row 25 back";
    session().sendEscape();
    EXPECT_EQ(session().waitForExit(), 0) << session().dump();
    expectTerminalRestored();

    if (auto oldFile = c.oldFileAt(*this)) {
        EXPECT_EQ(testing::readFile(*oldFile), oldBank) << "the old file is as it was";
        EXPECT_EQ(namesIn(oldFile->parent_path()), std::set<std::string>{"SOUNDS.CK1"})
            << "no file left beside it";
    } else {
        EXPECT_FALSE(fs::exists(directory())) << "a vanished folder is not made again";
    }
}

// A folder renamed while the editor runs takes the bank with it: the save replaces the file
// that start-up opened, in the folder's new place, and nothing is made under the old name.
class MovedFolderSave : public RefusedSave {};

TEST_F(MovedFolderSave, ReplacesTheBankInTheFoldersNewPlace) {
    writeBank(oldBank);
    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForIdle()) << "the main screen";
    for (const char* key : {"\t", "+"}) session().sendText(key);  // a sample appended
    ASSERT_TRUE(session().waitForIdle());
    fs::rename(directory(), movedTo());

    session().sendText("s");
    ASSERT_TRUE(session().waitForIdle());
    EXPECT_EQ(session().text(25), paddedRow("")) << "a save that works says nothing";
    session().sendEscape();
    EXPECT_EQ(session().waitForExit(), 0) << session().dump();

    EXPECT_FALSE(fs::exists(directory()));
    const soundbank::Bytes saved = testing::readFile(movedTo() / "SOUNDS.CK1");
    EXPECT_EQ(saved.size(), oldBank.size() + 2 + 2) << "one more sample, and the closing 13 10";
    EXPECT_EQ(namesIn(movedTo()), std::set<std::string>{"SOUNDS.CK1"});
}

// A folder that may be written but not read (mode 0311): the save is made, and the folder's
// flush, which needs it readable, is named as what could not be done.
class UnreadableFolderSave : public RefusedSave {};

TEST_F(UnreadableFolderSave, SavesAndSaysTheFolderCouldNotBeFlushed) {
    writeBank(oldBank);
    LaunchOptions options = launchOptions();
    runUnprivileged(options, {directory(), bankPath()});
    fs::permissions(directory(), fs::perms(0311));
    start(options);
    ASSERT_TRUE(session().waitForIdle()) << "the title screen";
    session().sendText("x");
    ASSERT_TRUE(session().waitForIdle()) << "the main screen";
    for (const char* key : {"\t", "+"}) session().sendText(key);  // a sample appended
    ASSERT_TRUE(session().waitForIdle());

    session().sendText("s");
    ASSERT_TRUE(session().waitForIdle());
    EXPECT_EQ(session().text(25),
              paddedRow("Saved, but flushing the folder failed: the folder can't be read"))
        << session().dump();
    session().sendEscape();
    EXPECT_EQ(session().waitForExit(), 0) << session().dump();

    fs::permissions(directory(), fs::perms(0755));
    EXPECT_EQ(testing::readFile(bankPath()).size(), oldBank.size() + 2 + 2) << "the save is made";
    EXPECT_EQ(namesIn(directory()), std::set<std::string>{"SOUNDS.CK1"});
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedSave, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusedSaveCase>& test) {
                             std::string name = test.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace tonebank::faults
