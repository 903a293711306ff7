// Scene parameters: what a command line's KEY=VALUE becomes, and the typed getters.
#include "engine/params.hpp"

#include <gtest/gtest.h>

#include "engine/flat_json.hpp"

namespace rk::engine {
namespace {

TEST(Params, KeyValueTextBecomesAFlagANumberOrAText) {
    struct Case {
        const char* given;
        const char* key;
        ParamValue value;
    };
    // Only the exact words true and false become flags, and only text that is a finite number from
    // end to end becomes a number: 7x, inf and True stay text. The split is at the first equals
    // sign, so a=b=c gives the key a and the text b=c.
    const Case cases[] = {
        {"difficultyLevel=0.08", "difficultyLevel", 0.08},
        {"score=7", "score", 7},
        {"n=-1e3", "n", -1000},
        {"on=true", "on", true},
        {"on=false", "on", false},
        {"on=True", "on", "True"},
        {"join=abc123", "join", "abc123"},
        {"join=", "join", ""},
        {"n=7x", "n", "7x"},
        {"n=inf", "n", "inf"},
        {"n=nan", "n", "nan"},
        {"a=b=c", "a", "b=c"},
    };
    for (const Case& c : cases) {
        Params p;
        // Stops the test here on failure, so that the lookup below is not dereferenced without a
        // value.
        ASSERT_TRUE(p.setFromText(c.given)) << c.given;
        ASSERT_EQ(p.size(), 1u) << c.given;
        EXPECT_EQ(*p.find(c.key), c.value) << c.given;
    }
    // No equals sign, an empty key, and nothing at all.
    for (const char* bad : {"difficultyLevel", "=0.08", ""}) {
        Params p{{"kept", 1}};
        EXPECT_FALSE(p.setFromText(bad)) << bad;
        EXPECT_EQ(p, (Params{{"kept", 1}})) << bad << ": nothing set, nothing lost";
    }
}

TEST(Params, GettersGiveAValueOnlyOfTheirKindElseTheFallback) {
    Params p{{"level", 0.1}, {"who", "1player"}, {"forfeit", true}};
    p.set("level", 0.13);  // a later value replaces the earlier
    EXPECT_EQ(p.number("level"), 0.13);
    // The leading 1 is not read as a number: a text value gives no number.
    EXPECT_EQ(p.number("who"), std::nullopt);
    EXPECT_EQ(p.number("missing", 5), 5);
    EXPECT_EQ(p.text("who"), "1player");
    EXPECT_EQ(p.text("level", "none"), "none");
    EXPECT_EQ(p.flag("forfeit"), true);
    EXPECT_EQ(p.flag("level", false), false);
    // Shown in key order, not in the order given.
    EXPECT_EQ(p.shown(), R"({forfeit: true, level: 0.13, who: "1player"})");
}

TEST(Params, WholeNumbersInRangeOnly) {
    struct Case {
        ParamValue value;
        std::optional<std::uint64_t> whole;
    };
    // The limit is 2 to the power 53, 9007199254740992, and is itself allowed. Doubles above it
    // are 2 apart, so 9007199254740994 is the nearest one that must be refused.
    const Case cases[] = {
        {7, 7},
        {7.0, 7},
        {0, 0},
        {9007199254740992.0, 9007199254740992u},
        {9007199254740994.0, std::nullopt},
        {7.5, std::nullopt},
        {-1, std::nullopt},
        {1e300, std::nullopt},
        {"7", std::nullopt},
        {true, std::nullopt},
    };
    for (const Case& c : cases) {
        const Params p{{"n", c.value}};
        EXPECT_EQ(p.wholeNumber("n", std::uint64_t{1} << 53), c.whole) << c.value.shown();
    }
    EXPECT_EQ(Params().wholeNumber("n", 10), std::nullopt);
}

TEST(FlatJson, WrittenWithWholeNumbersAndNestedKeysAndReadBack) {
    struct Case {
        Params values;
        const char* text;
    };
    // A dot in a key means nesting: data.rematch and data.who share one object under data. Keys
    // come out sorted, whatever order they were given in.
    const Case cases[] = {
        {{}, "{}"},
        {{{"t", "ping"}, {"n", 3}}, R"({"n":3,"t":"ping"})"},
        {{{"v", 2.5}, {"big", 1e20}, {"neg", -4}}, R"({"big":1e+20,"neg":-4,"v":2.5})"},
        {{{"t", "event"}, {"data.rematch", 1}, {"data.who", "guest"}},
         R"({"data":{"rematch":1,"who":"guest"},"t":"event"})"},
        {{{"a", true}, {"a.b", false}}, R"({"a":true,"a.b":false})"},  // no object to put b in: kept whole
        {{{"text", "say \"hi\"\n"}}, R"({"text":"say \"hi\"\n"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flatJsonText(c.values), c.text) << c.values.shown();
        // The same text must read back to equal values, so the writer and the reader have to
        // change together.
        EXPECT_EQ(readFlatJson(c.text), c.values) << c.text;
    }
}

TEST(FlatJson, ReadingLeavesOutArraysAndNullsAndRefusesWhatIsNoObject) {
    // Only c.d.e and f remain: the array and the null are dropped without failing the rest.
    EXPECT_EQ(readFlatJson(R"({"a":[1,2],"b":null,"c":{"d":{"e":1}},"f":"x"})"), (Params{{"c.d.e", 1}, {"f", "x"}}));
    for (const char* bad : {"not json", "[1]", "7", "\"text\"", "", R"({"a":)"})
        EXPECT_EQ(readFlatJson(bad), std::nullopt) << bad;
    // Forty objects, each inside the last, with every brace closed: the text is well formed, so
    // depth alone is the reason to refuse it.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += R"({"a":)";
    deep += "1" + std::string(40, '}');
    EXPECT_EQ(readFlatJson(deep), std::nullopt) << "nested beyond the limit";
}

}  // namespace
}  // namespace rk::engine
