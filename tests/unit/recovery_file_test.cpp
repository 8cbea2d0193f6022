/*
 * Checks where recovery files go, how they are named, how they are written and which old ones are
 * removed. The folder and name functions are tested as plain values; writeRecoveryFile runs
 * against the real file system, in temporary folders. Time is passed in as an argument, so a test
 * can repeat a second or go back a year without touching the clock. Each write both adds a file
 * and prunes older ones of the same bank, so the pruning tests write in a loop and then look at
 * what is left in the folder.
 */
#include "soundbank/recovery_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/bank_fixture.h"
#include "support/directory_listing.h"

namespace tonebank::soundbank {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;

constexpr std::time_t kChristmas = 1798124400;  // 2026-12-24 15:00:00 UTC

// Uses lstat so that a link is judged itself, not its target. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits, so a stray special bit also fails a
// comparison with 0600 or 0700. If lstat fails, the zeroed struct gives mode 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// An unset, empty or relative state home all fall back to the home folder. A relative home is no
// use either: the result would depend on the working directory, so there is no folder at all.
TEST(RecoveryFile, FolderIsXdgStateHomesElseTheHomesLocalState) {
    struct Case {
        const char* stateHome;
        const char* home;
        std::optional<fs::path> want;
    };
    const Case cases[] = {
        {"/state", "/home/u", fs::path("/state/tonebank")},
        {nullptr, "/home/u", fs::path("/home/u/.local/state/tonebank")},
        {"", "/home/u", fs::path("/home/u/.local/state/tonebank")},
        {"relative/state", "/home/u", fs::path("/home/u/.local/state/tonebank")},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "relative", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recoveryFolder(c.stateHome, c.home), c.want)
            << (c.stateHome ? c.stateHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
    }
}

// A name is the bank's file name, its parent folder's name with the space turned into an
// underscore, a hash and the UTC time. The prefix is all of that up to the time, and is the same
// for every recovery of one bank.
TEST(RecoveryFile, NamesTellTheBankItsFolderAndTheTimeAndKeepBanksOfOneNameApart) {
    const std::string name = recoveryFileName("/games/episode 1/SOUNDS.CK1", kChristmas);
    const std::string prefix = recoveryFilePrefix("/games/episode 1/SOUNDS.CK1");
    EXPECT_TRUE(name.starts_with("SOUNDS.CK1-episode_1-")) << name;
    EXPECT_EQ(name, prefix + "20261224T150000Z");
    // The 9 is the eight digits plus the dash that closes the prefix.
    EXPECT_EQ(prefix.size(), std::string("SOUNDS.CK1-episode_1-").size() + 9) << "8 hex digits";
    // Both banks are SOUNDS.CK1 in "episode 1", so only the hash, which depends on the whole path,
    // can tell them apart.
    EXPECT_NE(recoveryFilePrefix("/games/a/episode 1/SOUNDS.CK1"), prefix)
        << "the same names in another place";
    EXPECT_EQ(recoveryFilePrefix("/games/./episode 1/SOUNDS.CK1"), prefix) << "the same file";
    // Fixed-width times make text order the same as time order: "...T150000Z" sorts before
    // "...T150001Z".
    EXPECT_LT(name, recoveryFileName("/games/episode 1/SOUNDS.CK1", kChristmas + 1));
}

TEST(RecoveryFile, WritesTheImageAsANewPrivateFileInAFolderItMakesPrivate) {
    TempDir home;
    const fs::path folder = home.path() / "state" / "tonebank";
    // The zero byte and the 13, 10 pair would show a write that stops at a terminator or
    // translates line ends.
    const Bytes image = {'S', 'N', 'D', 0, 1, 2, 3, 13, 10};
    const mode_t oldMask = ::umask(0);  // whatever the umask allows, the file is the user's
    RecoveryResult result =
        writeRecoveryFile(systemFileOps(), folder, "/games/SOUNDS.CK1", image, kChristmas);
    ::umask(oldMask);
    // The mask belongs to the whole process and a failed ASSERT leaves the function at once, so it
    // has to be restored before this check, or later tests would run with mask 0.
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.file, folder / recoveryFileName("/games/SOUNDS.CK1", kChristmas));
    EXPECT_EQ(readFile(result.file), image);
    EXPECT_EQ(modeOf(result.file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // Folders made on the way must be private too. With the mask at 0, a plain create_directories
    // would leave this one at 0777.
    EXPECT_EQ(modeOf(home.path() / "state"), 0700u);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{result.file.filename().string()})
        << "no temporary file is left";
}

TEST(RecoveryFile, ANameTakenAlreadyIsNeverReplacedNorFollowed) {
    TempDir home;
    const fs::path folder = home.path();
    const std::string name = recoveryFileName("/games/SOUNDS.CK1", kChristmas);
    // The same second once more, and a link planted under the next name.
    testing::writeFile(folder / name, {1});
    const fs::path victim = home.path() / "victim";
    testing::writeFile(victim, {2});
    // The link leads to an existing file, so a write that followed it would change the victim's
    // bytes. The name counts as taken because the link itself is there, which moves the new file
    // on to "-3".
    fs::create_symlink(victim, folder / (name + "-2"));

    RecoveryResult result =
        writeRecoveryFile(systemFileOps(), folder, "/games/SOUNDS.CK1", Bytes{7, 7}, kChristmas);
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.file, folder / (name + "-3"));
    EXPECT_EQ(readFile(folder / name), Bytes{1});
    EXPECT_EQ(readFile(victim), Bytes{2});
    EXPECT_TRUE(fs::is_symlink(folder / (name + "-2")));
    EXPECT_EQ(readFile(result.file), (Bytes{7, 7}));
}

TEST(RecoveryFile, KeepsTheNewestTwentyOfTheBankAndLeavesOtherFilesAlone) {
    TempDir home;
    const fs::path folder = home.path();
    const fs::path bank = "/games/SOUNDS.CK1";
    // Older than each run below, so it would be among the first to go if files were pruned by age
    // without regard to their bank.
    const std::string other = recoveryFileName("/elsewhere/SOUNDS.CK1", kChristmas - 100);
    testing::writeFile(folder / other, {0});
    testing::writeFile(folder / "notes.txt", {0});
    // The recovery of a recovery file opened and edited in turn: named after that file.
    const std::string ofARecovery =
        recoveryFileName(folder / recoveryFileName(bank, kChristmas - 200), kChristmas - 200);
    // This name begins with the bank's own prefix, as it is built from one of the bank's recovery
    // file names. Matching the prefix alone would count it and, being the oldest, remove it; what
    // follows the prefix must be nothing but a time and perhaps a number.
    testing::writeFile(folder / ofARecovery, {0});
    std::vector<std::string> written;
    for (int run = 0; run < kKeptRecoveryFiles + 3; ++run) {
        RecoveryResult result =
            writeRecoveryFile(systemFileOps(), folder, bank, Bytes{1}, kChristmas + run * 60);
        ASSERT_EQ(result.problem, "") << "run " << run;
        written.push_back(result.file.filename().string());
    }
    // With twenty kept, 23 runs a minute apart leave those of 15:03 to 15:22; the first three are
    // gone.
    std::vector<std::string> want(written.end() - kKeptRecoveryFiles, written.end());
    want.push_back(other);
    want.push_back("notes.txt");
    want.push_back(ofARecovery);
    // A std::set iterates in sorted order, so the expected names are sorted to compare equal.
    std::sort(want.begin(), want.end());
    const std::set<std::string> names = namesIn(folder);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), want);
}

// The names of the bank's recovery files in `folder`.
std::set<std::string> recoveryNames(const fs::path& folder, const fs::path& bank) {
    std::set<std::string> names;
    for (const std::string& name : namesIn(folder)) {
        // The prefix alone is enough here, as the tests that call this never put a recovery of a
        // recovery file in the folder.
        if (name.starts_with(recoveryFilePrefix(bank))) names.insert(name);
    }
    return names;
}

TEST(RecoveryFile, TheFileJustWrittenStaysWhenOlderRunsCarryLaterTimes) {
    TempDir home;
    const fs::path bank = "/games/SOUNDS.CK1";
    // Runs made while the clock was a year ahead.
    for (int run = 0; run < kKeptRecoveryFiles + 5; ++run) {
        ASSERT_EQ(writeRecoveryFile(systemFileOps(), home.path(), bank, Bytes{1},
                                    kChristmas + 365 * 86400 + run)
                      .problem,
                  "");
    }
    // By its time this is the oldest of 26 files, so pruning purely by time would delete what was
    // just written. It must stay, along with 19 of the later-dated ones.
    RecoveryResult now =
        writeRecoveryFile(systemFileOps(), home.path(), bank, Bytes{2}, kChristmas);
    ASSERT_EQ(now.problem, "");
    EXPECT_EQ(readFile(now.file), Bytes{2});
    EXPECT_EQ(recoveryNames(home.path(), bank).size(),
              static_cast<std::size_t>(kKeptRecoveryFiles));
}

TEST(RecoveryFile, RunsWithinOneSecondAreKeptInTheOrderTheyWereWritten) {
    TempDir home;
    const fs::path bank = "/games/SOUNDS.CK1";
    const std::string name = recoveryFileName(bank, kChristmas);
    for (int run = 0; run < kKeptRecoveryFiles + 2; ++run) {
        ASSERT_EQ(
            writeRecoveryFile(systemFileOps(), home.path(), bank, Bytes{1}, kChristmas).problem,
            "");
    }
    // The first two of the second go: "-10" is younger than "-2", whatever their names' order.
    const std::set<std::string> names = recoveryNames(home.path(), bank);
    // The 22 runs are named with no number, then "-2" up to "-22". Once the plain name has been
    // pruned it is free again, yet a later run must not take it: the number goes on from the
    // highest, or the newest file would pass for the oldest.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kKeptRecoveryFiles));
    EXPECT_FALSE(names.contains(name));
    EXPECT_FALSE(names.contains(name + "-2"));
    EXPECT_TRUE(names.contains(name + "-3"));
    EXPECT_TRUE(names.contains(name + "-10"));
    EXPECT_TRUE(names.contains(name + "-22"));
}

// Each case writes one file, changes it in its own way, then adds twenty newer ones, which makes
// it the first in line for removal.
TEST(RecoveryFile, AFileSavedIntoSinceItWasWrittenIsTheUsersAndNeverRemoved) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> done;
        bool kept;
    };
    // A mode change leaves the contents and modification time alone, so it doesn't count as a
    // save. Removing the read-only file still works, since deletion depends on the folder's
    // permissions.
    const Case cases[] = {
        {"left as written", [](const fs::path&) {}, false},
        {"its mode changed",
         [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read); }, false},
        {"written over in place",
         [](const fs::path& file) {
             // Writing in place keeps the same inode while the rename below brings a new one, so
             // comparing inodes alone would miss this case.
             testing::writeFile(file, {9, 9});
         },
         true},
        // As the editor saves: a new file renamed over it.
        {"replaced by a save",
         [](const fs::path& file) {
             const fs::path saved = file.parent_path() / ".saved";
             testing::writeFile(saved, {9, 9});
             fs::rename(saved, file);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const fs::path bank = "/games/SOUNDS.CK1";
        RecoveryResult oldest =
            writeRecoveryFile(systemFileOps(), home.path(), bank, Bytes{1}, kChristmas);
        ASSERT_EQ(oldest.problem, "");
        c.done(oldest.file);
        for (int run = 1; run <= kKeptRecoveryFiles; ++run) {
            ASSERT_EQ(
                writeRecoveryFile(systemFileOps(), home.path(), bank, Bytes{1}, kChristmas + run)
                    .problem,
                "");
        }
        EXPECT_EQ(fs::exists(oldest.file), c.kept);
        // A file the user saved into doesn't use up one of the twenty places: with it the folder
        // holds 21 names, without it 20.
        const std::size_t others = recoveryNames(home.path(), bank).size() - (c.kept ? 1 : 0);
        EXPECT_EQ(others, static_cast<std::size_t>(kKeptRecoveryFiles));
    }
}

TEST(RecoveryFile, AFolderOthersCanWriteOrThatIsNotTheUsersIsPassedOverForAPrivateOne) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false when this user can't make it so
        const char* why;
    };
    const Case cases[] = {
        {"writable by its group", [](const fs::path& f) { return ::chmod(f.c_str(), 0770) == 0; },
         "others can write to it"},
        {"writable by anyone", [](const fs::path& f) { return ::chmod(f.c_str(), 0777) == 0; },
         "others can write to it"},
        {"another user's",
         [](const fs::path& f) {
             // Giving a folder away takes root, so the effective user is checked before chown is
             // tried.
             return ::geteuid() == 0 && ::chown(f.c_str(), 65534, 65534) == 0;
         },
         "it belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        TempDir spare;
        // A folder inside the temporary one is altered, so the TempDir itself keeps its owner and
        // mode.
        const fs::path folder = home.path() / "tonebank";
        fs::create_directory(folder);
        if (!c.make(folder)) {
            ADD_FAILURE() << "can't be set up by this user";
            // Goes on instead of asserting, so the remaining cases still run.
            continue;
        }
        RecoveryResult result = writeRecoveryFile(systemFileOps(), folder, "/games/SOUNDS.CK1",
                                                  Bytes{5}, kChristmas, spare.path());
        // Passing a folder over is not a failure: problem stays empty, and passedOver carries the
        // reason separately.
        ASSERT_EQ(result.problem, "");
        EXPECT_EQ(result.passedOver, folder.string() + " was not used, as " + c.why);
        EXPECT_TRUE(namesIn(folder).empty());
        EXPECT_EQ(readFile(result.file), Bytes{5});
        const fs::path own = result.file.parent_path();
        // The file doesn't go straight into the spare folder but into a new one made beneath it
        // with mode 0700, which is private whatever the spare folder's own mode.
        EXPECT_EQ(own.parent_path(), spare.path());
        EXPECT_TRUE(own.filename().string().starts_with("tonebank-")) << own;
        EXPECT_EQ(modeOf(own), 0700u);
        EXPECT_EQ(modeOf(result.file), 0600u);
    }
    // The user's own private folder is used as it is.
    TempDir home;
    RecoveryResult result =
        writeRecoveryFile(systemFileOps(), home.path(), "/games/SOUNDS.CK1", Bytes{5}, kChristmas);
    EXPECT_EQ(result.passedOver, "");
    EXPECT_EQ(result.file.parent_path(), home.path());
}

TEST(RecoveryFile, AFolderThatCantBeMadeSaysWhichAndWhy) {
    TempDir home;
    const fs::path blocker = home.path() / "state";
    testing::writeFile(blocker, {0});  // a file where the folder would go
    RecoveryResult result = writeRecoveryFile(systemFileOps(), blocker / "tonebank",
                                              "/games/SOUNDS.CK1", Bytes{1}, kChristmas);
    // On failure the file is empty and problem holds the reason. The message names the whole
    // folder asked for, not the file that stands in its way.
    EXPECT_TRUE(result.file.empty());
    EXPECT_EQ(result.problem,
              "the folder " + (blocker / "tonebank").string() + " can't be made: not a directory");
}

}  // namespace
}  // namespace tonebank::soundbank
