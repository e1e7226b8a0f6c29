/*
 * Checks the signing helpers against fixed answers: the lower-case hex HMAC-SHA256 of
 * GenerateWithKey, how Equal compares two signature strings, the text IdentityText signs and the
 * query IdentityQuery sends for a sys::SystemData and a millisecond timestamp, QueryEscape's form
 * encoding, and NowMillis against the system clock.
 */
#include "signature/signature.h"

#include <gtest/gtest.h>

#include <chrono>

#include "signature/server_request.h"

namespace {

struct HmacCase {
    std::string text;
    std::string key;
    std::string expected;  // computed with `openssl dgst -sha256 -hmac` and Python's hmac
};

TEST(SignatureTest, GenerateWithKeyMatchesKnownHmacSha256) {
    const HmacCase cases[] = {
        {"", "key", "5d5d139563c95b5967b9bd9a8c9b233a9dedb45072794cd232dc1b74832607d0"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {"what do ya want for nothing?", "Jefe",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signature::GenerateWithKey(c.text, c.key), c.expected) << "key " << c.key;
    }
}

TEST(SignatureTest, EqualOnlyForIdenticalTexts) {
    const std::string good = signature::GenerateWithKey("text", "key");
    std::string last_changed = good;
    // Flips the last character between '0' and '1', so the copy differs from the signature in
    // exactly one position whatever that character was.
    last_changed.back() = last_changed.back() == '0' ? '1' : '0';
    std::string upper = good;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(upper, good);  // the signature holds letters, so upper-case differs

    // A separate string with the same contents must compare equal; the cases after it differ by
    // one character, by case only, by length (a 63-character prefix of the 64-digit signature) and
    // by being empty.
    EXPECT_TRUE(signature::Equal(good, std::string(good)));
    EXPECT_FALSE(signature::Equal(good, last_changed));
    EXPECT_FALSE(signature::Equal(good, upper));
    EXPECT_FALSE(signature::Equal(good, good.substr(0, 63)));
    EXPECT_FALSE(signature::Equal(good, ""));
}

sys::SystemData Identity(const std::string& sid) {
    sys::SystemData data;
    data.ProjectId = "p1";
    data.ServiceType = "s1";
    data.Sid = sid;
    data.LXNData.Subtype = "t1";
    return data;
}

TEST(ServerRequestTest, IdentityTextAndQuery) {
    // The identity text joins ProjectId, ServiceType, Sid, Subtype and the timestamp with no
    // separators: p1 + s1 + d1 + t1 + 42.
    EXPECT_EQ(signature::IdentityText(Identity("d1"), 42), "p1s1d1t142");
    EXPECT_EQ(signature::IdentityQuery(Identity("d1"), 42),
              "sid=d1&timestamp=42&service=s1&subtype=t1");
}

TEST(ServerRequestTest, SidIsSignedAsItIsAndEscapedInTheQuery) {
    sys::SystemData data = Identity("d 1&x");
    EXPECT_EQ(signature::IdentityText(data, 1700000000123), "p1s1d 1&xt11700000000123");
    // Only the query escapes the Sid: the space becomes '+' and '&' becomes %26, so the Sid cannot
    // start a new parameter.
    EXPECT_EQ(signature::IdentityQuery(data, 1700000000123),
              "sid=d+1%26x&timestamp=1700000000123&service=s1&subtype=t1");
}

TEST(ServerRequestTest, QueryEscape) {
    // Unreserved letters, digits and -_.~ pass through and a space becomes '+'. Every other byte
    // becomes '%' and two upper-case hex digits, including each byte of a multi-byte character and
    // a NUL that the explicit length keeps.
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-_.~", "AZaz09-_.~"},       {"a b", "a+b"},
        {"+%/=?&", "%2B%25%2F%3D%3F%26"},   {"\xc3\xbc", "%C3%BC"},
        {std::string("\0\n", 2), "%00%0A"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(signature::QueryEscape(text), expected);
    }
}

TEST(ServerRequestTest, NowMillisCountsMillisecondsSinceTheEpoch) {
    auto millis = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    // NowMillis is read between two reads of the system clock, so it must fall within them.
    auto before = millis();
    auto now = signature::NowMillis();
    auto after = millis();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}  // namespace
