/*
 * Checks the removal of a registered file and folder: one test sets the path and reads it back,
 * the other lets a cleanup run delete real entries. The settings outlast the call that makes them,
 * so both tests end with the path null.
 */
#include "base/signal_cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bank_fixture.h"

namespace tonebank {
namespace {

TEST(SignalCleanup, HoldsACopyOfThePathUntilCleared) {
    std::string path = "/tmp/bank.tmp";
    setSignalCleanupPath(path.c_str());
    path[1] = 'X';  // the caller's string may change or go away
    ASSERT_NE(signalCleanupPath(), nullptr);
    EXPECT_STREQ(signalCleanupPath(), "/tmp/bank.tmp");

    setSignalCleanupPath(nullptr);
    EXPECT_EQ(signalCleanupPath(), nullptr);

    // A path that fits goes in first, so the null below shows that the overlong call dropped it.
    setSignalCleanupPath("/tmp/old.tmp");
    setSignalCleanupPath(std::string(5000, 'a').c_str());  // too long to hold
    EXPECT_EQ(signalCleanupPath(), nullptr) << "a stale path must not be unlinked instead";
}

TEST(SignalCleanup, RemovesTheFileAndTheFolderWithWhatIsInIt) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    const fs::path file = dir.path() / "bank.tmp";
    const fs::path folder = dir.path() / "scratch";
    // An empty subfolder means the run has a nested directory to remove, besides plain files.
    fs::create_directories(folder / "empty");
    for (int k = 0; k < 300; ++k) {  // more entries than one read of the folder returns
        testing::writeFile(folder / ("file-with-a-long-name-" + std::to_string(k)), {1});
    }
    testing::writeFile(file, {1});
    // Lies beside both targets, so a run that cleared their parent would be noticed.
    testing::writeFile(dir.path() / "kept", {1});
    setSignalCleanupPath(file.c_str());
    setSignalCleanupFolder(folder.c_str());

    // Called directly, with no signal raised, so the test carries on to its checks.
    runSignalCleanup();
    setSignalCleanupPath(nullptr);
    setSignalCleanupFolder(nullptr);

    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(dir.path() / "kept"));
}

}  // namespace
}  // namespace tonebank
