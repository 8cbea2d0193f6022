#include "soundbank/check.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

using testing::makeBankFile;
using testing::putWord;

Bytes savedStyleBank() {
    Bytes file = makeBankFile({{"A", {1, 2}}, {"B", {3}}});
    file.push_back(13);
    file.push_back(10);
    return file;
}

TEST(CheckBankFile, AWellFormedBankHasNoProblems) {
    EXPECT_TRUE(checkBankFile(makeBankFile({{"A", {1, 2}}, {"B", {3}}})).empty());
    EXPECT_TRUE(checkBankFile(savedStyleBank()).empty()) << "the 13 10 after a save is expected";
}

TEST(CheckBankFile, EachKindOfDamageIsReportedWithItsSoundAndOffset) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        int sound;
        long offset;
        const char* text;  // a piece of the message
    };
    const Case cases[] = {
        {"no signature", [](Bytes& f) { f[0] = 'X'; }, 0, 0, "SND"},
        {"wrong size field", [](Bytes& f) { putWord(f, 4, 1234); }, 0, 4, "size field"},
        {"odd length", [](Bytes& f) { putWord(f, 32, 1024 + 5); }, 1, 1024, "odd length"},
        {"negative length", [](Bytes& f) { putWord(f, 32, 1000); }, 1, 16, "negative length -24"},
        {"missing end word", [](Bytes& f) { f[1024 + 4] = 0; }, 1, 1028, "FF FF"},
        {"offset past the end", [](Bytes& f) { putWord(f, 16 + 16 * 62, 60000); }, 63, 16 + 16 * 62,
         "outside the file"},
        {"data after the last sound", [](Bytes& f) { f.push_back(7); }, 0, -1, "after the last"},
    };
    for (const Case& c : cases) {
        Bytes file = makeBankFile({{"A", {1, 2}}, {"B", {3}}});
        long end = static_cast<long>(file.size());
        c.damage(file);
        auto problems = checkBankFile(file);
        bool found = false;
        for (const auto& p : problems) {
            long offset = c.offset < 0 ? end : c.offset;
            if (p.sound == c.sound && p.offset == offset &&
                p.text.find(c.text) != std::string::npos) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.name << ": "
                           << (problems.empty() ? "no problem" : problems[0].text);
    }
}

TEST(CheckBankFile, ATruncatedDirectoryIsOneProblem) {
    auto problems = checkBankFile(Bytes(100, 0));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].offset, 100);
}

}  // namespace
}  // namespace tonebank::soundbank
