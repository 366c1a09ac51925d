// Clean-up of outside text, checked byte by byte where HTTP would get in the way.
#include <gtest/gtest.h>

#include "text.h"

namespace korvane::web {
namespace {

TEST(Text, Utf8IsCheckedStrictly) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"\xc3\xa4", true},              // ä
        {"\xf0\x9f\x98\x80", true},      // an emoji, 4 bytes
        {"\xc0\xaf", false},             // overlong "/"
        {"\xe0\x80\xaf", false},         // overlong, 3 bytes
        {"\xed\xa0\x80", false},         // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", false},     // past U+10FFFF
        {"\xc3", false},                 // cut short
        {"\x80", false},                 // a continuation byte alone
        {"\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Text, NamesAreCutWithoutSplittingACharacter) {
    // 31 bytes, then a 4-byte character that does not fit, then one that would.
    const std::string name = std::string(31, 'a') + "\xf0\x9f\x98\x80" + "b";
    EXPECT_EQ(cleanName(name), std::string(31, 'a'));
    EXPECT_EQ(cleanName(std::string(40, 'a') + "\xff"), std::nullopt);  // checked past the cut too
    EXPECT_EQ(cleanName("a\x7f" "b\x01,c;"), "abc");
}

TEST(Text, IntegersArePlainDecimalInRange) {
    EXPECT_EQ(parseInteger("0", 0, 10), 0);
    EXPECT_EQ(parseInteger("007", 0, 10), 7);
    EXPECT_EQ(parseInteger("-5", -10, 10), -5);
    for (const char* bad : {"", "-0", "+1", " 1", "1 ", "0x1", "1.0", "11", "-1",
                            "99999999999999999999"})
        EXPECT_EQ(parseInteger(bad, 0, 10), std::nullopt) << bad;
}

}  // namespace
}  // namespace korvane::web
