// The pure pieces of the HTTP client: address order, query rebuilding, body text, certificate
// names and file digests.
#include <gtest/gtest.h>

#include <fstream>

#include "support/certificates.h"
#include "support/temp_root.h"
#include "zuvhttp/address_order.h"
#include "zuvhttp/dns_names.h"
#include "zuvhttp/hash.h"
#include "zuvhttp/url.h"
#include "zuvhttp/zuvhttp.h"

namespace {

using Ips = std::vector<std::string>;

// The preferred address moves to the front and the others keep their relative order; an absent or
// empty preferred address leaves the list unchanged, and an empty list stays empty.
TEST(SortIps, PreferredAddressMovesToTheFront) {
    const struct {
        Ips ips;
        std::string preferred;
        Ips expected;
    } cases[] = {
        {{"A", "B", "C"}, "B", {"B", "A", "C"}}, {{"A", "B", "C"}, "C", {"C", "A", "B"}},
        {{"A", "B", "C"}, "A", {"A", "B", "C"}}, {{"A", "B", "C"}, "D", {"A", "B", "C"}},
        {{"A", "B", "C"}, "", {"A", "B", "C"}},  {{}, "B", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zuvhttp::sortIps(c.ips, c.preferred), c.expected) << c.preferred;
    }
}

TEST(SortedQuery, DecodesSortsByNameAndEncodesAgain) {
    // Traced rows: "%41%7e" decodes to "A~" and stays unescaped when encoded again; "+"
    // round-trips as "+"; a bare "flag" gets an empty value and sorts after "c="; the empty pair
    // between "&&" disappears.
    const std::pair<const char*, const char*> cases[] = {
        {"b=2&a=1", "a=1&b=2"},
        {"a=2&b=1&a=1", "a=2&a=1&b=1"},  // values of one name keep their order
        {"x=a+b&y=%2Fz", "x=a+b&y=%2Fz"},
        {"k=%41%7e", "k=A~"},
        {"flag&&c=", "c=&flag="},
        {"bad=%zz&ok=1", "ok=1"},  // a pair that does not decode is dropped
        {"", ""},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(zuvhttp::SortedQuery(raw), expected) << raw;
}

TEST(JsonBody, CompactWithMembersSortedAndNullForNoData) {
    // A null JSON value becomes the text "null", which is also the body the agent sends for GET
    // requests.
    EXPECT_EQ(zuvhttp::JsonBody(nlohmann::json()), "null");
    nlohmann::json data = {{"b", 1}, {"a", {{"d", true}, {"c", "x y"}}}};
    EXPECT_EQ(zuvhttp::JsonBody(data), R"({"a":{"c":"x y","d":true},"b":1})");
    // The invalid byte 0xff becomes U+FFFD, whose UTF-8 encoding is EF BF BD.
    EXPECT_EQ(zuvhttp::JsonBody(nlohmann::json{{"bad", "\xff"}}), "{\"bad\":\"\xEF\xBF\xBD\"}");
}

// Only DNS alternative names count, in certificate order and with the IP entry skipped; only the
// first PEM block is read, so a leading certificate without names gives an empty list.
TEST(GetDNSNames, NamesOfTheFirstCertificateInOrder) {
    testing_support::TempRoot dir;
    ASSERT_TRUE(
        testing_support::MakeCertificate(dir.path(), "named", "DNS:b.test,IP:10.1.2.3,DNS:a.test"));
    ASSERT_TRUE(testing_support::MakeCertificate(dir.path(), "plain", ""));
    std::string named = testing_support::ReadAll(dir.path() / "named.pem");
    std::string plain = testing_support::ReadAll(dir.path() / "plain.pem");
    std::string key = testing_support::ReadAll(dir.path() / "named.key");
    const struct {
        const char* what;
        std::string pem;
        std::vector<std::string> expected;
    } cases[] = {
        {"names", named, {"b.test", "a.test"}},
        {"first certificate only", named + plain, {"b.test", "a.test"}},
        {"no alternative names", plain + named, {}},
        {"no PEM block", "not a certificate", {}},
        {"a key, not a certificate", key, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(zuvutils::GetDNSNames(c.pem), c.expected) << c.what;
}

TEST(Hash, Sha256OfTheFileOrEmpty) {
    testing_support::TempRoot root;
    std::ofstream(root.path() / "abc.txt") << "abc";
    std::filesystem::create_directories(root.path() / "drive_c" / "data");
    std::ofstream(root.path() / "drive_c" / "data" / "big.txt") << std::string(5000, 'x');
    EXPECT_EQ(zuvutils::Hash::Get((root.path() / "abc.txt").string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A Windows path, and more than one read.
    EXPECT_EQ(zuvutils::Hash::Get("C:\\data\\big.txt"),
              "c59d3c0480cc2d71d8f646e735e92da65450311eec46e81a5db8c7e6e8a92054");
    // A file that cannot be opened gives an empty string, not an error.
    EXPECT_EQ(zuvutils::Hash::Get((root.path() / "missing").string()), "");
}

}  // namespace
