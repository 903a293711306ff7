// Reading outside JSON with bounded nesting, whole numbers without overflow, and
// outside text made safe for a console line.
#include "engine/json_text.hpp"

#include <gtest/gtest.h>

using namespace rk::engine;

// Passes fixed texts through parseJson, wholeNumber and consoleText and compares each result with
// the value beside it in a table. The three tests share no state and run in any order. The first
// pins which fault parseJson reports, the second which JSON numbers count as whole and in range,
// the third what is escaped or cut before text reaches a console.
TEST(JsonText, NestingBeyondTheLimitIsRefusedBeforeAnythingIsBuilt) {
    const std::string deepList = std::string(200000, '[') + std::string(200000, ']');
    struct Case {
        std::string text;
        int maxDepth;
        JsonFault fault;
    };
    // A list or an object each uses one level. {"a":[1]} needs two, so a limit of 1 refuses it and
    // 2 admits it, while a bare 5 needs none and passes at 0.
    const std::vector<Case> cases = {
        {R"({"a":1})", 1, JsonFault::None},
        {R"({"a":[1]})", 1, JsonFault::TooDeep},
        {R"({"a":[1]})", 2, JsonFault::None},
        {"5", 0, JsonFault::None},
        {"[]", 0, JsonFault::TooDeep},
        {deepList, kJsonMaxDepth, JsonFault::TooDeep},
        {"{\"a\":", kJsonMaxDepth, JsonFault::NotJson},
        {"1e400", kJsonMaxDepth, JsonFault::NotJson},
        {"", kJsonMaxDepth, JsonFault::NotJson},
    };
    for (const auto& c : cases) {
        // Starts at NotJson, so the None cases fail unless parseJson clears the fault on success.
        JsonFault fault = JsonFault::NotJson;
        const auto v = parseJson(c.text, c.maxDepth, &fault);
        EXPECT_EQ(fault, c.fault) << c.text.substr(0, 20);
        EXPECT_EQ(v.has_value(), c.fault == JsonFault::None) << c.text.substr(0, 20);
    }
}

TEST(JsonText, WholeNumbersInRangeOnly) {
    // 2^53 is 9007199254740992, and the limit itself is accepted while one more is not.
    const std::uint64_t top = std::uint64_t{1} << 53;
    const std::vector<std::pair<const char*, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"12", 12},
        {"12.0", 12},
        {"1.2e1", 12},
        {"9007199254740992", top},
        {"9007199254740993", std::nullopt},
        {"9007199254740994.0", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"1e19", std::nullopt},
        {"1e308", std::nullopt},
        {"-1", std::nullopt},
        {"-0.0", 0},
        {"4.5", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(wholeNumber(Json::parse(text), top), expected) << text;
    // This text is 2^64, one above UINT64_MAX. UINT64_MAX turned into a double rounds up to the
    // same 2^64, so a comparison made in doubles would let it through.
    EXPECT_EQ(wholeNumber(Json::parse("1.8446744073709552e19"), UINT64_MAX), std::nullopt);
    EXPECT_EQ(wholeNumber(Json::parse("18446744073709551615"), UINT64_MAX), UINT64_MAX);
}

TEST(JsonText, ConsoleTextEscapesControlsAndCutsLongValues) {
    // The literals split after \x9b because a hex escape would otherwise swallow the digits of
    // 31m.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"two\nlines\r\tand\x1b[2J", "two\\nlines\\r\\tand\\x1b[2J"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f", "\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // whole UTF-8 passes
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},  // the one-byte CSI, as UTF-8
        {"\x9b"
         "31m",
         "\\x9b31m"},                         // and as a stray byte
        {"\xe2\x82", "\\xe2\\x82"},           // a cut sequence
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(consoleText(in), out) << out;
    // The limit of 100 covers the kept text alone. The note comes on top and gives the full input
    // size, 1 << 20.
    const std::string cut = consoleText(std::string(1 << 20, 'v'), 100);
    EXPECT_EQ(cut, std::string(100, 'v') + "... (1048576 bytes)");
}
