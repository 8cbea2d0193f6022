#include "base/signal_cleanup.h"

#include <gtest/gtest.h>

#include <string>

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

    setSignalCleanupPath("/tmp/old.tmp");
    setSignalCleanupPath(std::string(5000, 'a').c_str());  // too long to hold
    EXPECT_EQ(signalCleanupPath(), nullptr) << "a stale path must not be unlinked instead";
}

}  // namespace
}  // namespace tonebank
