// The harness's own waits and teardown, tried on a small program that echoes keys in hex.
#include "session.h"

#include <signal.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace tonebank::e2e {
namespace {

LaunchOptions keyEcho() {
    LaunchOptions options;
    options.program = KEY_ECHO_BINARY;
    options.directory = "/";
    return options;
}

TEST(Session, WaitForIdleReturnsOnlyAfterTheProgramHasAnsweredEveryKey) {
    Session session(keyEcho());
    ASSERT_TRUE(session.waitForIdle());
    EXPECT_EQ(session.text(1, 1, 5), "ready");

    // The echo fills row 2 with two hex digits and a space for each byte, so "a" (0x61) takes
    // columns 1 to 3.
    session.sendText("a");
    ASSERT_TRUE(session.waitForIdle());
    EXPECT_EQ(session.text(2, 1, 3), "61 ") << session.dump();

    // No wait separates these keys, so one waitForIdle has to cover them all. Up arrives as the
    // three bytes 1b 5b 41; with the earlier 61 that makes six bytes, 6 x 3 = 18 columns.
    session.sendText("bc");
    session.sendKey(VTERM_KEY_UP);
    ASSERT_TRUE(session.waitForIdle());
    EXPECT_EQ(session.text(2, 1, 18), "61 62 63 1b 5b 41 ");

    session.sendText("q");
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(Session, AWaitThatCannotSucceedFailsWithTheScreenAsSoonAsTheProgramEnds) {
    Session session(keyEcho());
    ASSERT_TRUE(session.waitForIdle());
    session.sendText("q");
    auto result = session.waitForText(1, 1, "never shown");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("ended with status 0"), std::string::npos);
    EXPECT_NE(std::string(result.message()).find(" 1|ready"), std::string::npos);
}

TEST(Session, EndingTheSessionKillsAProgramThatStillRuns) {
    pid_t pid = 0;
    {
        Session session(keyEcho());
        ASSERT_TRUE(session.waitForIdle());
        pid = session.process().pid();
    }
    // Signal 0 delivers nothing and only looks the process up. ESRCH means it has been reaped as
    // well as killed, since a zombie would still be found.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace tonebank::e2e
