#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/first_wait_work.h"

namespace tonebank::console {
namespace {

TEST(Console, WaitKeyGivesAnExtendedKeyAsNulThenItsScanCode) {
    ScriptedHost host({extendedKey(scan::kLeft), ordinaryKey('a')});
    Console console(host);
    EXPECT_EQ(console.waitKey(), KeyText(1, '\0'));
    EXPECT_EQ(console.waitKey(), KeyText(1, static_cast<char>(scan::kLeft)));
    EXPECT_EQ(console.waitKey(), "a");
    EXPECT_EQ(host.pending(), 0u);
}

struct Reader {
    const char* name;
    std::function<KeyText(Console&)> read;
};
void PrintTo(const Reader& reader, std::ostream* os) {
    *os << reader.name;
}

class ConsoleAfterWaitKey : public ::testing::TestWithParam<Reader> {};

// The scan code waitKey keeps back belongs to the key it read: once whole key texts have been
// read, it must not turn up at a later waitKey.
TEST_P(ConsoleAfterWaitKey, AWholeKeyReadDropsTheKeptScanCode) {
    ScriptedHost host({extendedKey(scan::kUp), ordinaryKey('x'), ordinaryKey('y')});
    Console console(host);
    ASSERT_EQ(console.waitKey(), KeyText(1, '\0'));
    EXPECT_EQ(GetParam().read(console), "x");
    EXPECT_EQ(console.waitKey(), "y");
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ConsoleAfterWaitKey,
    ::testing::Values(Reader{"PollKey", [](Console& c) { return c.pollKey(); }},
                      Reader{"NextKey", [](Console& c) { return c.nextKey(); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Console, DiscardTypedKeysEmptiesTheKeyboardAndTheKeptScanCode) {
    ScriptedHost host({extendedKey(scan::kDown), ordinaryKey('a'), ordinaryKey('b')});
    Console console(host);
    console.waitKey();
    console.discardTypedKeys();
    EXPECT_EQ(host.pending(), 0u);
    host.push(ordinaryKey('c'));
    EXPECT_EQ(console.waitKey(), "c");
}

// The work that start-up leaves for later (the audio device) must neither hold back the first
// screen nor run again, and a poll for typed keys (made between the words of a sound) is not
// the wait it belongs to.
TEST(FirstWaitWork, RunsOnceAtTheFirstWaitAfterTheScreenIsShownAndNeverOnAPoll) {
    ScriptedHost keys({ordinaryKey('a'), ordinaryKey('b'), ordinaryKey('c')});
    std::vector<int> presentsBeforeWork;
    FirstWaitWork host(keys, [&] { presentsBeforeWork.push_back(keys.presentCount()); });
    Console console(host);
    EXPECT_EQ(console.pollKey(), "a");
    EXPECT_TRUE(presentsBeforeWork.empty());
    EXPECT_EQ(console.nextKey(), "b");
    EXPECT_EQ(presentsBeforeWork, std::vector<int>{1});
    EXPECT_EQ(console.waitKey(), "c");
    EXPECT_EQ(presentsBeforeWork, std::vector<int>{1});
    EXPECT_EQ(keys.presentCount(), 2);
}

}  // namespace
}  // namespace tonebank::console
