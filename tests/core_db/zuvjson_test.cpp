/*
 * Tests zuvjson::Parse. Input is capped at kMaxSize bytes; longer input is refused and a truncated
 * copy is logged. Generic values hold every number as a double, and malformed input fails.
 * Decoding into a typed record goes through its from_json, ignores extra members and keeps 64-bit
 * integers exact. Every failure checked here leaves the destination as it was.
 */
#include "core/zuvjson.h"

#include <gtest/gtest.h>

#include "core/textform.h"
#include "support/temp_root.h"

namespace {

class ZuvjsonTest : public ::testing::Test {
protected:
    testing_support::TempRoot root_;  // the size refusal writes the error log
};

// A JSON text of exactly `size` bytes: one string.
std::string JsonOfSize(size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

TEST_F(ZuvjsonTest, InputUpToTheLimitIsDecodedAndLargerRefused) {
    nlohmann::json value;
    // A string of exactly kMaxSize bytes, counting its two quotes, is accepted.
    ASSERT_TRUE(zuvjson::Parse(JsonOfSize(zuvjson::kMaxSize), value).ok());
    EXPECT_EQ(value.get_ref<const std::string&>().size(), zuvjson::kMaxSize - 2);

    nlohmann::json untouched = "before";
    std::string too_large = JsonOfSize(zuvjson::kMaxSize + 1);
    testing::internal::CaptureStdout();
    zuv::Error error = zuvjson::Parse(too_large, untouched);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error.Text(), "maximum limit exceeded");
    EXPECT_EQ(untouched, "before");
    // The log quotes only the first 256 bytes of the input, the opening quote and 255 'a's,
    // followed by "...]". The next check shows no longer run of the input appears.
    std::string logged = "Parse maximum limit exceeded:\"" + std::string(255, 'a') + "...]";
    EXPECT_NE(output.find(logged), std::string::npos) << output.substr(0, 400);
    EXPECT_EQ(output.find(std::string(256, 'a')), std::string::npos);
}

TEST_F(ZuvjsonTest, GenericValuesHoldNumbersAsDoubles) {
    nlohmann::json value;
    ASSERT_TRUE(
        zuvjson::Parse(R"({"a":3,"b":1700000000000,"c":[-1,0.5],"d":null,"e":"x"})", value).ok());
    // Even 3 and 42 come back as floats, which is why 1700000000000 prints in exponent form as
    // 1.7e+12.
    EXPECT_TRUE(value["a"].is_number_float());
    EXPECT_TRUE(value["c"][0].is_number_float());
    EXPECT_EQ(textform::Of(value), "map[a:3 b:1.7e+12 c:[-1 0.5] d:<nil> e:x]");
    ASSERT_TRUE(zuvjson::Parse("42", value).ok());
    EXPECT_TRUE(value.is_number_float());
}

TEST_F(ZuvjsonTest, MalformedInputIsAnErrorAndLeavesTheDestination) {
    // The cases are empty text, an unclosed object, a missing value, a trailing comma, garbage
    // after a complete value, and a truncated literal.
    for (std::string_view bad : {"", "{", "{\"a\":}", "[1,]", "{} x", "nul"}) {
        nlohmann::json value = "before";
        EXPECT_FALSE(zuvjson::Parse(bad, value).ok()) << bad;
        EXPECT_EQ(value, "before") << bad;
    }
}

struct Answer {
    std::string status;
    std::int64_t count = 0;
};

// Found by argument-dependent lookup on Answer. at throws for a missing member and get_to for a
// wrong type, and Parse must turn either into an error.
void from_json(const nlohmann::json& j, Answer& answer) {
    j.at("status").get_to(answer.status);
    j.at("count").get_to(answer.count);
}

TEST_F(ZuvjsonTest, TypedRecordsIgnoreUnknownMembersAndKeepWholeNumbers) {
    Answer answer;
    ASSERT_TRUE(
        zuvjson::Parse(R"({"status":"ok","count":9007199254740993,"extra":[1]})", answer).ok());
    EXPECT_EQ(answer.status, "ok");
    EXPECT_EQ(answer.count, 9007199254740993);  // not rounded through a double

    // The cases are a wrong type, a missing count, and an array instead of an object. kept keeps
    // "before" and 7 in each, so no partial result is written.
    for (std::string_view bad : {R"({"status":1,"count":2})", R"({"status":"x"})", "[]"}) {
        Answer kept{"before", 7};
        EXPECT_FALSE(zuvjson::Parse(bad, kept).ok()) << bad;
        EXPECT_EQ(kept.status, "before") << bad;
        EXPECT_EQ(kept.count, 7) << bad;
    }
}

}  // namespace
