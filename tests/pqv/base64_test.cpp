/*
 * Checks the base64 codec both ways. Valid text decodes to the expected bytes and encodes back to
 * the same text. Malformed text is refused with the offset of the byte at which decoding failed.
 */
#include "pqv/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Test, DecodesStandardTextAndEncodesItBack) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},        {"Zg==", "f"},        {"Zm8=", "fo"},
        {"Zm9v", "foo"}, {"Zm9vYg==", "foob"}, {"AP/+", std::string("\0\xff\xfe", 3)},
    };
    for (const Case& c : cases) {
        auto bytes = pqv::base64::Decode(c.text);
        ASSERT_TRUE(bytes.ok()) << c.text << ": " << bytes.error().Text();
        EXPECT_EQ(*bytes, c.bytes) << c.text;
        EXPECT_EQ(pqv::base64::Encode(c.bytes), c.text);
    }
    // Line breaks between quanta are skipped when decoding. A space is not skipped: "Zm9v Yg=="
    // below fails at byte 4.
    EXPECT_EQ(pqv::base64::Decode("Zm9v\r\nYg==\n").value_or("?"), "foob");
}

// The offset names the first byte that cannot stand where it is. For example, "Zg==Zg==" fails at
// 2, the padding that more data follows.
TEST(Base64Test, RefusesMalformedTextNamingTheOffendingByte) {
    struct Case {
        const char* text;
        int offset;
    } cases[] = {
        {"Zm9", 3},  {"Zm9vY", 5},     {"Z===", 1}, {"Zg=a", 3}, {"Zg==Zg==", 2},
        {"Zm-v", 2}, {"Zm9v Yg==", 4}, {"Zm_v", 2}, {"=Zg=", 0},
    };
    for (const Case& c : cases) {
        auto bytes = pqv::base64::Decode(c.text);
        ASSERT_FALSE(bytes.ok()) << c.text;
        EXPECT_EQ(bytes.error().Text(),
                  "illegal base64 data at input byte " + std::to_string(c.offset))
            << c.text;
    }
}

}  // namespace
