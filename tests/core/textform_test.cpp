/*
 * Tests the text forms of values. Floats print their shortest round-trip digits and switch to
 * exponent form with a two-digit exponent when the decimal exponent is below -4 or at least 6
 * (0.0001 and 123456 stay plain; 1e-05 and 1.234567e+06 do not). JSON values and mixed argument
 * lists print as bracketed, space-separated forms.
 */
#include "core/textform.h"

#include <gtest/gtest.h>

namespace {

TEST(TextForm, FloatsUseShortestDigitsAndExponentRules) {
    const std::pair<double, const char*> cases[] = {
        {3, "3"},
        {600, "600"},
        {0.5, "0.5"},
        {1e6, "1e+06"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {123456, "123456"},
        {0.0001, "0.0001"},
        {1234567, "1.234567e+06"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {1715000000000.0, "1.715e+12"},
        {1e21, "1e+21"},
    };
    // Streaming the expected text into the failure message makes a failing case name itself.
    for (const auto& [value, text] : cases) EXPECT_EQ(textform::Float(value), text) << text;
}

TEST(TextForm, JsonValuesTakeTheirDefaultForms) {
    auto parsed = nlohmann::json::parse(
        R"({"s":"text","n":3,"f":0.5,"t":true,"z":null,"l":[1,"a",false],"m":{"b":2,"a":[1e6]}})");
    const std::pair<const char*, const char*> cases[] = {
        {"s", "text"},
        {"n", "3"},
        {"f", "0.5"},
        {"t", "true"},
        {"z", "<nil>"},
        {"l", "[1 a false]"},
        {"m", "map[a:[1e+06] b:2]"},
    };
    // null prints as "<nil>" and arrays as space-separated items in brackets. Objects print as
    // "map[...]" with keys sorted, so "b", written first, comes out after "a", and the nested 1e6
    // follows the float rule.
    for (const auto& [key, text] : cases) EXPECT_EQ(textform::Of(parsed[key]), text) << key;
}

TEST(TextForm, ListOfArgumentsOfMixedKinds) {
    std::vector<std::string> names{"a", "b"};
    EXPECT_EQ(textform::List("common"), "[common]");
    EXPECT_EQ(textform::List(), "[]");
    // Empty strings still take their place between the separators, so "", "x", "" gives "[ x ]".
    EXPECT_EQ(textform::List("", "x", ""), "[ x ]");
    // nullptr and an empty zuv::Error both print "<nil>", a vector prints as its own bracketed
    // list, and a non-empty error prints as its text.
    EXPECT_EQ(textform::List("port", 8080, true, nullptr, names, zuv::Error("boom"), zuv::Error()),
              "[port 8080 true <nil> [a b] boom <nil>]");
}

}  // namespace
