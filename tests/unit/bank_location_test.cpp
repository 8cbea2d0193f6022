// Where a bank named on a command line lives, for the editor and the batch tool alike.
#include "soundbank/bank_location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::TempDir;

// gtest builds a new fixture for each test, so each starts from fresh folders. ep1 holds its bank
// under a lower-case name and ep2 has no SOUNDS.CK1 in any case, which lets the folder arguments
// below tell the two outcomes apart.
class BankLocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "ep1");
        fs::create_directories(dir_.path() / "ep2");
        testing::writeFile(dir_.path() / "ep1" / "sounds.ck1", {});
        testing::writeFile(dir_.path() / "ep2" / "SOUNDS.CK2", {});
    }

    // A trailing slash in the argument survives the join; the error case for ep3/ counts on that.
    fs::path at(const std::string& relative) const { return dir_.path() / relative; }

    TempDir dir_;
};

TEST_F(BankLocationTest, NamesTheFileTheArgumentMeans) {
    struct Case {
        std::string argument;
        std::string folder;
        std::string fileName;
        std::string file;  // what file() finds now
    };
    // fileName keeps the argument's spelling, or is SOUNDS.CK1 for a folder, while file() gives
    // the spelling on disk where one matches: ep1 yields the name SOUNDS.CK1 but the file
    // ep1/sounds.ck1. With no match, file() is the folder joined with fileName.
    const Case cases[] = {
        {"ep1", "ep1", "SOUNDS.CK1", "ep1/sounds.ck1"},  // a folder: its bank in any case
        {"ep2", "ep2", "SOUNDS.CK1", "ep2/SOUNDS.CK1"},  // none there: the file to create
        {"ep2/SOUNDS.CK2", "ep2", "SOUNDS.CK2", "ep2/SOUNDS.CK2"},  // any name
        {"ep2/sounds.ck2", "ep2", "sounds.ck2", "ep2/SOUNDS.CK2"},  // another letter case
        {"ep2/new.ck2", "ep2", "new.ck2", "ep2/new.ck2"},           // created when opened
    };
    for (const Case& c : cases) {
        std::string error;
        auto location = locateBank(at(c.argument), error);
        ASSERT_TRUE(location) << c.argument << ": " << error;
        EXPECT_EQ(location->folder, at(c.folder)) << c.argument;
        EXPECT_EQ(location->fileName, c.fileName) << c.argument;
        EXPECT_EQ(location->file(), at(c.file)) << c.argument;
    }
}

// A bare name has no parent part, so the folder must come back as a dot rather than as an empty
// path.
TEST(BankLocation, AFileNameAloneLivesInTheCurrentFolder) {
    std::string error;
    auto location = locateBank("no-such-bank.ck1", error);
    ASSERT_TRUE(location) << error;
    EXPECT_EQ(location->folder, fs::path("."));
    EXPECT_EQ(location->fileName, "no-such-bank.ck1");
}

TEST_F(BankLocationTest, AMissingFolderOrSomethingElseIsAnError) {
    struct Case {
        fs::path argument;
        std::string error;
    };
    // The message repeats a missing folder as it was given, slash included. In ep1/sounds.ck1/x
    // the parent exists but is a file, so it gets its own wording.
    const Case cases[] = {
        {at("ep3/sounds.ck3"), "there is no folder " + at("ep3").string()},
        {at("ep3/"), "there is no folder " + at("ep3/").string()},
        {at("ep1/sounds.ck1/x"), at("ep1/sounds.ck1").string() + " is not a folder"},
        {"/dev/null", "/dev/null is neither a bank file nor a folder"},
        {"", "the bank's path is empty"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(locateBank(c.argument, error)) << c.argument;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.argument;
    }
}

}  // namespace
}  // namespace tonebank::soundbank
