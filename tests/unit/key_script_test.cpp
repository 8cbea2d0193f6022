/*
 * Parses key scripts, strings of plain characters and <Name> or <Name*count> keys, and compares
 * the result with a list of keys or an error text. typed(), repeated() and the + operator build
 * long scripts and expectations from short pieces. Good scripts are compared key by key; bad ones
 * must yield no value and an error that names the fault and ends in its position.
 */
#include "console/key_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonebank::console {
namespace {

using Keys = std::vector<KeyText>;

// Makes one key per byte, so it suits ASCII only: é is two bytes in UTF-8 and would become two
// keys.
Keys typed(std::string_view text) {
    Keys keys;
    for (char c : text) keys.push_back(ordinaryKey(static_cast<unsigned char>(c)));
    return keys;
}

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ParseKeyScript, ReadsPlainCharactersAndNamedKeys) {
    struct Case {
        std::string script;
        Keys keys;
    };
    const Keys right{extendedKey(scan::kRight)};
    // Names match in any mix of case. After <lt> the text goes on as plain characters, so
    // "<lt>Up>" types the four characters <Up> and not the Up key.
    const Case cases[] = {
        {"", {}},
        {"s1 >", typed("s1 >")},
        {"<Enter><esc><TAB><bKsP><Space>",
         {ordinaryKey(13), ordinaryKey(27), ordinaryKey(9), ordinaryKey(8), ordinaryKey(32)}},
        {"<Up><Down><Left><Right><PgUp><PgDn><Home><End><Ins><Del>",
         {extendedKey(72), extendedKey(80), extendedKey(75), extendedKey(77), extendedKey(73),
          extendedKey(81), extendedKey(71), extendedKey(79), extendedKey(82), extendedKey(83)}},
        {"<F1><f10><F11><F12>",
         {extendedKey(59), extendedKey(68), extendedKey(133), extendedKey(134)}},
        {"<lt>Up>", typed("<Up>")},
        {"t<Right*3>9", typed("t") + right + right + right + typed("9")},
        {"<LT*2>", typed("<<")},
        {"<Down*100000>", Keys(100000, extendedKey(scan::kDown))},
        {"\u00E9\u00A3\u2592", {ordinaryKey(130), ordinaryKey(156), ordinaryKey(177)}},
        {"<1><130><255><bs>", {ordinaryKey(1), ordinaryKey(130), ordinaryKey(255), ordinaryKey(8)}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto keys = parseKeyScript(c.script, &error);
        // ASSERT, because the next check dereferences keys.
        ASSERT_TRUE(keys) << c.script << ": " << error;
        EXPECT_EQ(*keys, c.keys) << c.script;
    }
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(ParseKeyScript, SaysWhatIsWrongAndWhere) {
    struct Case {
        std::string script;
        std::string what;
        int position;  // in characters, from 1
    };
    // A bad key is reported at its opening '<', even when the fault is in the count. Positions
    // count characters, not bytes: two é take four bytes, yet <Nope> is at 3. For the limit on all
    // keys, ten pieces of 13 characters put the x at 131; in the last row 1 + 9 * 11 = 100
    // characters come before the tenth <Up*100000>, which would bring the total to 1000001.
    const Case cases[] = {
        {"ab<", "without a closing '>'", 3},
        {"<Up <Down>", "without a closing '>'", 1},
        {"x<Foo>", "unknown key <Foo>", 2},
        {"<F13>", "unknown key <F13>", 1},
        {"<0>", "unknown key <0>", 1},
        {"a<256>", "unknown key <256>", 2},
        {"<>", "key name missing", 1},
        {"<*2>", "key name missing", 1},
        {"<Right*0>", "repeat count '0'", 1},
        {"<Right*>", "repeat count ''", 1},
        {"<Right*2x>", "repeat count '2x'", 1},
        {"<Right*-1>", "repeat count '-1'", 1},
        {"<Right*100001>", "repeat count '100001'", 1},
        {"\u00E9\u00E9<Nope>", "unknown key <Nope>", 3},
        {"a\nb", "control character 10", 2},
        {"\u2603", "is not in CP437", 1},
        {"ok\xFF", "invalid UTF-8", 3},
        {"<Up>\xC3", "invalid UTF-8", 5},
        {"\xC0\xAF", "invalid UTF-8", 1},  // an overlong '/'
        // A million keys in all are the most a script may type: a short script must not be
        // able to take all the memory.
        {repeated("<Down*100000>", 10) + "x", "more than 1000000 keys", 131},
        {"x" + repeated("<Up*100000>", 10), "more than 1000000 keys", 101},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseKeyScript(c.script, &error)) << c.script;
        EXPECT_THAT(error, ::testing::HasSubstr(c.what)) << c.script;
        EXPECT_THAT(error, ::testing::EndsWith("at position " + std::to_string(c.position)))
            << c.script;
    }
}

TEST(ParseKeyScript, AFaultWithoutAnErrorTextStillFails) {
    // The error pointer is optional; the empty result alone must report the fault.
    EXPECT_FALSE(parseKeyScript("<Nope>", nullptr));
}

}  // namespace
}  // namespace tonebank::console
