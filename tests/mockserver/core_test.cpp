// The mock server's query parsing, signature check and answers file, in process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "answers.h"
#include "query.h"
#include "signing.h"

namespace {

namespace fs = std::filesystem;
using mockserver::QueryParams;

// Pairs come back in input order, duplicates kept; + becomes a space and %XX is decoded in either
// hex case, while a short or non-hex escape stays as written (%4, %zz). An empty segment between
// two & is dropped, and a name with no = gets an empty value.
TEST(MockQuery, ParsesInOrderAndDecodes) {
    struct Case {
        std::string query;
        QueryParams expected;
    };
    const Case cases[] = {
        {"sid=a+b&timestamp=1%2F2&x", {{"sid", "a b"}, {"timestamp", "1/2"}, {"x", ""}}},
        {"b=2&a=1&b=3", {{"b", "2"}, {"a", "1"}, {"b", "3"}}},
        {"a=1&&b=%4", {{"a", "1"}, {"b", "%4"}}},
        {"%zz=%41%4a", {{"%zz", "AJ"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(mockserver::ParseQuery(c.query), c.expected) << c.query;
    // Only the first ? splits path from query, so a later ? stays in the query; a path with no ?
    // yields an empty query.
    EXPECT_EQ(mockserver::QueryOf("/a/b?x=1?y"), "x=1?y");
    EXPECT_EQ(mockserver::QueryOf("/a/b"), "");
}

// A known HMAC-SHA256 test vector; the result must be lower-case hex.
TEST(MockSigning, HmacMatchesTheRfc4231Vector) {
    EXPECT_EQ(mockserver::HmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(MockSigning, AcceptsOnlyTheAgentsSignedTexts) {
    // The four identity names in the agent's order, sid first.
    const QueryParams agent{
        {"sid", "d 1"}, {"timestamp", "42"}, {"service", "s"}, {"subtype", "t"}};
    // The same identity with names in sorted order and one extra value x=9.
    const QueryParams forwarded{
        {"service", "s"}, {"sid", "d 1"}, {"subtype", "t"}, {"timestamp", "42"}, {"x", "9"}};
    const QueryParams no_subtype{{"sid", "d 1"}, {"timestamp", "42"}, {"service", "s"}};
    // Every case that should pass signs with key k; the other-key case differs only in the case of
    // the key.
    auto sign = [](std::string_view text) { return mockserver::HmacSha256Hex("k", text); };
    // Upper-cases the hex digits, to show that only lower-case hex is accepted.
    auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    struct Case {
        const char* what;
        const QueryParams& query;
        std::string body;
        std::string signature;
        bool accepted;
    };
    // For agent, the accepted text is p then the values of service, sid, subtype and timestamp
    // with nothing between them, whatever their order in the query: s, d 1, t, 42 give psd 1t42.
    // For forwarded, the extra value 9 follows. A real body must be appended; a body of null may
    // be appended or left out, and an empty body or {} goes with the identity alone. Missing
    // subtype or signature fails.
    const Case cases[] = {
        {"identity and body", agent, R"({"a":1})", sign(R"(ps d 1t42{"a":1})"), false},
        {"identity in its order", agent, R"({"a":1})", sign(R"(psd 1t42{"a":1})"), true},
        {"body left out", agent, R"({"a":1})", sign("psd 1t42"), false},
        {"GET body null, identity alone", agent, "null", sign("psd 1t42"), true},
        {"GET body null, signed", agent, "null", sign("psd 1t42null"), true},
        {"empty body", agent, "", sign("psd 1t42"), true},
        {"other key", agent, "null", mockserver::HmacSha256Hex("K", "psd 1t42"), false},
        {"upper-case hex", agent, "null", upper(sign("psd 1t42")), false},
        {"missing subtype", no_subtype, "null", sign("psd 1t42"), false},
        {"missing signature", agent, "null", "", false},
        {"forwarded, all values", forwarded, "null", sign("psd 1t429"), true},
        {"forwarded, empty object", forwarded, "{}", sign("psd 1t429"), true},
        {"forwarded, body", forwarded, R"({"b":2})", sign(R"(psd 1t429{"b":2})"), true},
        {"forwarded, body left out", forwarded, R"({"b":2})", sign("psd 1t429"), false},
    };
    for (const Case& c : cases) {
        // Key k and prefix p are the same in every case, so each result turns only on query, body
        // and signature.
        EXPECT_EQ(mockserver::SignatureAccepted("k", "p", c.query, c.body, c.signature), c.accepted)
            << c.what;
    }
}

class MockAnswers : public ::testing::Test {
protected:
    // Each test gets its own fresh directory, removed with all its contents when the fixture is
    // destroyed.
    MockAnswers() {
        std::string pattern = (fs::temp_directory_path() / "mockanswers.XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside the buffer it is given, which is why it gets
        // pattern.data() and not a copy.
        directory_ = ::mkdtemp(pattern.data());
    }
    ~MockAnswers() override { fs::remove_all(directory_); }

    // Replaces the file as a test would while the server runs: write a new file, rename over.
    void Write(const std::string& text) {
        fs::path temporary = directory_ / "answers.tmp";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // rename.
        std::ofstream(temporary) << text;
        fs::rename(temporary, file());
    }
    fs::path file() const { return directory_ / "answers.json"; }

    fs::path directory_;
};

// Each call takes the next entry of the path's list and the last entry then repeats. A JSON body
// is sent compact with its keys sorted ({"b":[1],"a":"x"} becomes {"a":"x","b":[1]}), a string
// body as the string itself.
TEST_F(MockAnswers, SequencesRepeatTheirLastEntry) {
    Write(
        R"({"/register": [{"status": 201, "body": {"b": [1], "a": "x"}}, {"status": 500, "body": "text"}],
              "/empty": [{}],
              "downloads": {"f.bin": [{"break_after": 7}, {"ignore_ranges": true, "status": 404}]}})");
    mockserver::AnswerBook book(file());
    // Refresh returns an empty string on success and an error message otherwise.
    ASSERT_EQ(book.Refresh(), "");

    auto answer = book.NextAnswer("/register");
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body, R"({"a":"x","b":[1]})");
    for (int i = 0; i < 2; ++i) {
        answer = book.NextAnswer("/register");
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body, "text");
    }
    // An empty entry means status 200 and an empty body; a path not in the file gets
    // kDefaultAnswer.
    answer = book.NextAnswer("/empty");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "");
    answer = book.NextAnswer("/unnamed");
    EXPECT_EQ(answer.status, mockserver::kDefaultAnswer.status);
    EXPECT_EQ(answer.body, mockserver::kDefaultAnswer.body);

    // Download plans step per file name the same way; here status 0 stands for no status given,
    // and a file not in the file gets a plan with every field unset.
    auto plan = book.NextDownload("f.bin");
    EXPECT_EQ(plan.break_after, 7u);
    EXPECT_EQ(plan.status, 0);
    for (int i = 0; i < 2; ++i) {
        plan = book.NextDownload("f.bin");
        EXPECT_EQ(plan.break_after, std::nullopt);
        EXPECT_TRUE(plan.ignore_ranges);
        EXPECT_EQ(plan.status, 404);
    }
    plan = book.NextDownload("other.bin");
    EXPECT_EQ(plan.status, 0);
    EXPECT_FALSE(plan.ignore_ranges);
    EXPECT_EQ(plan.break_after, std::nullopt);
}

// Refresh on an unchanged file keeps each position (201 then 202), a changed file starts over
// (301). A broken file yields a message and leaves the previous answers and positions in use, so
// /a goes on to 302, and it is read again on every Refresh until it parses.
TEST_F(MockAnswers, ChangedFileRestartsTheSequencesAndABrokenOneKeepsThePrevious) {
    Write(R"({"/a": [{"status": 201}, {"status": 202}]})");
    mockserver::AnswerBook book(file());
    ASSERT_EQ(book.Refresh(), "");
    EXPECT_EQ(book.NextAnswer("/a").status, 201);
    EXPECT_EQ(book.Refresh(), "");
    EXPECT_EQ(book.NextAnswer("/a").status, 202);

    Write(R"({"/a": [{"status": 301}, {"status": 302}]})");
    EXPECT_EQ(book.Refresh(), "");
    EXPECT_EQ(book.NextAnswer("/a").status, 301);

    Write(R"({"/a": [)");
    EXPECT_NE(book.Refresh(), "");
    EXPECT_EQ(book.NextAnswer("/a").status, 302);
    EXPECT_NE(book.Refresh(), "") << "a broken file is read again at the next request";

    Write(R"({"/a": [{"status": 401}]})");
    EXPECT_EQ(book.Refresh(), "");
    EXPECT_EQ(book.NextAnswer("/a").status, 401);
}

TEST_F(MockAnswers, RejectsMalformedFiles) {
    // Rejected in turn: a non-object top level, a path without a leading slash, an empty list, a
    // list given as an object, a non-object entry, status 99, status as a string, downloads not an
    // object, a negative break_after and a non-boolean ignore_ranges.
    const char* files[] = {
        "[]",
        R"({"register": [{}]})",
        R"({"/a": []})",
        R"({"/a": {"status": 200}})",
        R"({"/a": [1]})",
        R"({"/a": [{"status": 99}]})",
        R"({"/a": [{"status": "200"}]})",
        R"({"downloads": []})",
        R"({"downloads": {"f": [{"break_after": -1}]}})",
        R"({"downloads": {"f": [{"ignore_ranges": 1}]}})",
    };
    for (const char* text : files) {
        Write(text);
        EXPECT_NE(mockserver::AnswerBook(file()).Refresh(), "") << text;
    }
    // A missing file is an error, while Refresh on a book with an empty path succeeds.
    EXPECT_NE(mockserver::AnswerBook(directory_ / "missing.json").Refresh(), "");
    EXPECT_EQ(mockserver::AnswerBook("").Refresh(), "");
}

}  // namespace
