/*
 * Checks that api::AccessLine turns any request into exactly one newline-terminated line: control
 * bytes, quotes and backslashes in the method and path come out escaped, while UTF-8 text passes
 * through unchanged.
 */
#include "api/access_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(AccessLineTest, KeepsOneLineWhateverThePathHolds) {
    struct Case {
        std::string method;
        std::string path;
        std::string tail;  // how the line ends
    };
    // The method column is padded to eight characters after escaping, so "G\x1bT" becomes the six
    // visible characters G\x1bT plus two spaces. 1500 microseconds prints as 1.500ms.
    const std::vector<Case> cases = {
        {"GET", "/app?x=1", "| GET     \"/app?x=1\"\n"},
        {"POST", "/a\nb\r\tc", "| POST    \"/a\\nb\\r\\tc\"\n"},
        {"GET", "/q\"uote\\", "| GET     \"/q\\\"uote\\\\\"\n"},
        {"GET", std::string("/nul\0esc\x1b", 9), "| GET     \"/nul\\x00esc\\x1b\"\n"},
        {"GET", "/中文", "| GET     \"/中文\"\n"},
        {"G\x1bT", "/", "| G\\x1bT  \"/\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string line =
            api::AccessLine({std::chrono::system_clock::now(), 404, std::chrono::microseconds(1500),
                             "127.0.0.1", c.method, c.path});
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        ASSERT_GE(line.size(), c.tail.size());
        EXPECT_EQ(line.substr(line.size() - c.tail.size()), c.tail);
        EXPECT_NE(line.find("| 404 |"), std::string::npos) << line;
        EXPECT_NE(line.find("1.500ms |       127.0.0.1 |"), std::string::npos) << line;
    }
}

}  // namespace
