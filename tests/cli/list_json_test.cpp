// tonebank-cli list --json, read back with a JSON parser as a program would read it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/bank_fixture.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ListJson : public ::testing::Test {
  protected:
    // The document `list --json` prints for `bank`; a document that does not parse fails here.
    json listOf(const Bytes& bank) {
        writeFile(work_.path() / "bank.ck1", bank);
        return listOf(work_.path() / "bank.ck1");
    }
    json listOf(const fs::path& bank) {
        CliResult r = runCli(work_.path(), tmp_.path(), {"list", "--json", bank.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        json document = json::parse(r.out);  // throws on anything but valid JSON in UTF-8
        EXPECT_TRUE(document.is_array());
        EXPECT_EQ(document.size(), 63u);
        return document;
    }

    TempDir work_;
    TempDir tmp_;
};

std::string hexOf(const std::uint8_t* bytes, std::size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// The bytes of a sound's data as the file holds them, from what the listing gives.
Bytes dataOf(const json& sound) {
    Bytes data;
    for (unsigned word : sound["words"]) {
        data.push_back(static_cast<std::uint8_t>(word & 0xFF));
        data.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    if (!sound["stray_byte"].is_null()) data.push_back(sound["stray_byte"].get<std::uint8_t>());
    if (!sound["end"].is_null()) {
        const unsigned end = sound["end"];
        data.push_back(static_cast<std::uint8_t>(end & 0xFF));
        data.push_back(static_cast<std::uint8_t>(end >> 8));
    }
    return data;
}

TEST_F(ListJson, NamesAreTextWithoutTheirPaddingBesideTheirBytes) {
    struct Case {
        std::string field;  // the name field's bytes (NUL-padded to 12)
        std::string text;   // as the listing gives it
        std::string hex;
    };
    const Case cases[] = {
        {"WLDWALKSND", "WLDWALKSND", "574c4457414c4b534e440000"},
        {"QU\"OTE\\BS", "QU\"OTE\\BS", "5155224f54455c4253000000"},
        {"\x01\x7f\x82\xdb", "☺⌂é█", "017f82db0000000000000000"},
        {std::string("AB\0CD", 5), "AB", "414200434400000000000000"},  // bytes after the NUL
        {"PADDED   ", "PADDED", "504144444544202020000000"},
        {"TWELVECHARS!", "TWELVECHARS!", "5457454c5645434841525321"},
        {" \n\t", " ◙○", "200a09000000000000000000"},
        {"", "", "000000000000000000000000"},
    };
    std::vector<FixtureSound> sounds;
    for (const Case& c : cases) sounds.push_back({c.field, {}});
    const json list = listOf(makeBankFile(sounds));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].hex);
        EXPECT_EQ(list[i]["number"], i + 1);
        EXPECT_EQ(list[i]["name"], cases[i].text);
        EXPECT_EQ(list[i]["name_bytes"], cases[i].hex);
    }
}

TEST_F(ListJson, OffsetsPast32KAreGivenAsThePositionsTheyAre) {
    // 16000 words put sound 2 at 33026 and sound 3 at 41028, past what a signed 16-bit offset
    // holds.
    const json list = listOf(makeBankFile({{"LONG", std::vector<std::uint16_t>(16000, 2712)},
                                           {"PAST", std::vector<std::uint16_t>(4000, 2712)},
                                           {"FAR", {1000}}}));
    EXPECT_EQ(list[1]["offset"], 1024 + 32002);
    EXPECT_EQ(list[2]["offset"], 1024 + 32002 + 8002);
    for (const json& sound : list) EXPECT_GT(sound["offset"].get<long>(), 0) << sound["number"];
}

TEST_F(ListJson, EachSoundGivesItsAttributesOffsetLengthAndWordsAsTheFileHoldsThem) {
    Bytes bank = makeBankFile({{"ODD", {0x0102, 0x0304}, 7, 200}, {"TONES", {2712, 0, 65534}, 3}});
    // Sound 2 starts a byte early, which leaves sound 1 an odd length: 02 01 04 03 FF.
    putWord(bank, 16 + 16, 1024 + 5);
    const json list = listOf(bank);

    EXPECT_EQ(list[0]["attr1"], 7);
    EXPECT_EQ(list[0]["attr2"], 200);
    EXPECT_EQ(list[0]["offset"], 1024);
    EXPECT_EQ(list[0]["length"], 5);
    EXPECT_EQ(list[0]["samples"], 1);
    EXPECT_EQ(list[0]["stored_samples"], 1);
    EXPECT_EQ(list[0]["words"], json::array({0x0102}));
    EXPECT_EQ(list[0]["stray_byte"], 4);
    EXPECT_EQ(list[0]["end"], 0xFF03);

    EXPECT_EQ(list[1]["offset"], 1029);
    EXPECT_EQ(list[1]["length"], 9);  // from FF, the last byte of sound 1's end word
    EXPECT_EQ(list[1]["words"], json::array({0x98FF, 0x000A, 0xFE00}));
    EXPECT_EQ(list[1]["stray_byte"], 0xFF);
    EXPECT_EQ(list[1]["end"], 0xFFFF);

    const json& empty = list[62];
    EXPECT_EQ(empty["length"], 2);
    EXPECT_EQ(empty["words"], json::array());
    EXPECT_TRUE(empty["stray_byte"].is_null());
    EXPECT_EQ(empty["end"], 0xFFFF);
}

// Offsets and lengths point at the bytes that words, stray_byte and end give, name for name.
void expectTheFilesOwnBytes(const json& list, const Bytes& file) {
    for (int k = 1; k <= 63; ++k) {
        SCOPED_TRACE(k);
        const json& sound = list[k - 1];
        const std::size_t record = 16 * static_cast<std::size_t>(k);
        EXPECT_EQ(sound["offset"], file[record] + 256 * file[record + 1]);
        EXPECT_EQ(sound["name_bytes"], hexOf(&file[record + 4], 12));
        const std::size_t offset = sound["offset"];
        const std::size_t length = sound["length"];
        ASSERT_LE(offset + length, file.size());
        EXPECT_EQ(dataOf(sound), Bytes(file.begin() + offset, file.begin() + offset + length));
    }
}

TEST_F(ListJson, TheDemoBankAndTheGamesBankListTheirFilesBytes) {
    const fs::path demo = fs::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1";
    expectTheFilesOwnBytes(listOf(demo), readFile(demo));
    // The game's own bank is not part of the repository; a machine that has it checks it too.
    const char* setting = std::getenv("TONEBANK_GAME_BANK");
    const fs::path game = setting ? setting : "/work/shared/data/SOUNDS.CK1";
    if (!fs::exists(game)) GTEST_SKIP() << "no game bank at " << game;
    const json list = listOf(game);
    expectTheFilesOwnBytes(list, readFile(game));
    EXPECT_EQ(list[0]["name"], "WLDWALKSND");
}

TEST_F(ListJson, AnyBankTheEditorLoadsIsAValidDocument) {
    std::mt19937 random(12);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Bytes bank(1024 + static_cast<std::size_t>(random() % 3000));
        for (auto& b : bank) b = static_cast<std::uint8_t>(byte(random));
        // A first offset the editor loads, and a header of zeros (the editor's own kind) so that
        // random offsets still make a bank rather than plainly none; every other field as it
        // falls.
        putWord(bank, 16, static_cast<std::uint16_t>(random() % 32767));
        std::fill(bank.begin(), bank.begin() + 16, 0);
        const json list = listOf(bank);
        for (const json& sound : list) {
            EXPECT_TRUE(sound["name"].is_string());
            EXPECT_EQ(sound["name_bytes"].get<std::string>().size(), 24u);
            EXPECT_EQ(dataOf(sound).size(), sound["length"]);
        }
    }
}

}  // namespace
}  // namespace tonebank::testing
