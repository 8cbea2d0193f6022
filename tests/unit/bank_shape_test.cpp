// Telling a file that is plainly no bank from a bank, however damaged: both the header and the
// directory must be wrong.
#include "soundbank/bank_shape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

using testing::makeBankFile;
using testing::putWord;

// Byte k is line[k % 50], as the line is 50 characters long, so a given size always yields the
// same bytes and the offsets read from the text can be worked out by hand.
Bytes textFile(std::size_t size) {
    const std::string line = "Shopping: eggs, flour, milk, a new speaker cable.\n";
    Bytes file;
    while (file.size() < size)
        file.push_back(static_cast<std::uint8_t>(line[file.size() % line.size()]));
    return file;
}

// Works on its own copy, so the caller's bank stays intact, and leaves the directory as it was.
// The file must have at least kHeaderBytes bytes.
Bytes oddlyHeaded(Bytes file) {
    for (int i = 0; i < kHeaderBytes; ++i) file[i] = 0xAB;
    return file;
}

TEST(BankShape, OnlyAFileWhoseHeaderAndDirectoryAreBothWrongIsNoBank) {
    struct Case {
        const char* what;
        Bytes file;
        bool bank;
    };
    const Bytes good = makeBankFile({{"A", {1, 2}}, {"B", {3}}});
    Bytes zeroHeadedGarbage = textFile(3000);
    std::fill(zeroHeadedGarbage.begin(), zeroHeadedGarbage.begin() + kHeaderBytes, 0);
    Bytes signedGarbage = textFile(3000);
    // Copies four bytes, the zero that ends the string literal included, because the signature
    // takes it in.
    std::copy_n("SND", 4, signedGarbage.begin());
    Bytes falling = oddlyHeaded(good);
    // The record of sound n begins at byte 16 * n, so this is sound 11's, at byte 176. 1030 is
    // where sound 2 begins, after sound 1's two samples and end word: 1024 + 6.
    putWord(falling, 16 + 16 * 10, 1030);  // sound 11 begins before sound 10
    Bytes pastTheEnd = oddlyHeaded(good);
    // Sound 63's record, at byte 1008, the last in the directory.
    putWord(pastTheEnd, 16 + 16 * 62, 60000);
    // The bad directories are paired with an odd header, since a good or zero header alone is
    // enough to count as a bank; the zero-headed and signed texts show that. The odd header over a
    // sound directory shows the converse.
    const std::vector<Case> cases = {
        {"an empty file, which loads as an empty bank", {}, true},
        {"sixteen zero bytes and nothing else", Bytes(16, 0), true},
        {"a bank", good, true},
        {"a bank cut short inside its directory", Bytes(good.begin(), good.begin() + 600), true},
        {"a bank with another header", oddlyHeaded(good), true},
        {"a text with a zero header", zeroHeadedGarbage, true},
        {"a text with the game's signature", signedGarbage, true},
        {"a text", textFile(3000), false},
        {"a text of a few bytes", textFile(10), false},
        {"an odd header and offsets that fall", falling, false},
        {"an odd header and an offset past the end", pastTheEnd, false},
    };
    for (const Case& c : cases) {
        // A reason means the file is no bank, so the expected answer is the absence of one.
        EXPECT_EQ(!notABankReason(c.file).has_value(), c.bank) << c.what;
    }
}

TEST(BankShape, TheReasonSaysWhatIsWrongWithTheDirectory) {
    // Sound 1's record begins with the text's bytes 16 and 17, "fl": offset 0x6C66.
    auto reason = notABankReason(textFile(3000));
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason,
              "its header is neither a bank's nor zeros, and sound 1's offset 27750 lies past the "
              "end of the file (3000 bytes)");
}

TEST(BankShape, TheGamesBankAndTheDemoBankAreBanks) {
    std::vector<std::filesystem::path> banks = {std::filesystem::path(TONEBANK_SOURCE_DIR) /
                                                "demo/SOUNDS.CK1"};
    // The game's bank is checked where gameBankPath() finds one; otherwise the demo bank is tested
    // alone.
    if (auto game = testing::gameBankPath()) banks.push_back(*game);
    for (const auto& bank : banks) {
        EXPECT_FALSE(notABankReason(testing::readFile(bank))) << bank;
    }
}

}  // namespace
}  // namespace tonebank::soundbank
