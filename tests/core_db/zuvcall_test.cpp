#include "core/zuvcall.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string text;
    std::u16string expected;  // with its terminating NUL; empty when refused
    std::string printed;
};

TEST(ZuvcallTest, UTF16FromString) {
    using namespace std::string_literals;
    const Case cases[] = {
        {"", u"\0"s, "<nil>\n"},
        {"abc", u"abc\0"s, "<nil>\n"},
        {"\xe2\x82\xac \xc3\xbc", u"\u20ac \u00fc\0"s, "<nil>\n"},
        {"\xf0\x9f\x98\x80", u"\xd83d\xde00\0"s, "<nil>\n"},  // U+1F600, a surrogate pair
        {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff\0"s, "<nil>\n"},  // U+10FFFF, the last one
        {"a\0b"s, u""s, "invalid argument\n"},
        {"\xc0\xaf", u""s, "invalid UTF-8 text\n"},          // overlong "/"
        {"\xed\xa0\x80", u""s, "invalid UTF-8 text\n"},      // a surrogate
        {"\xf4\x90\x80\x80", u""s, "invalid UTF-8 text\n"},  // above U+10FFFF
        {"\x80", u""s, "invalid UTF-8 text\n"},              // continuation without lead
        {"\xe2\x82", u""s, "invalid UTF-8 text\n"},          // cut short
        {"\xe2\x28\xa1", u""s, "invalid UTF-8 text\n"},      // bad continuation
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        std::u16string result = zuvcall::UTF16FromString(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.text;
        EXPECT_TRUE(result == c.expected) << c.text << " gave " << result.size() << " units";
    }
}

}  // namespace
