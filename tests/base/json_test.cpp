/*
 * Checks the JSON reader and writer in both of their forms: text mapped onto C++ structs through
 * their jsonFields tables, and text held as a generic Value. Inner and Outer supply the struct
 * side, with members chosen to cover arrays, lists, optionals, maps and several number widths. The
 * read tests go through decode, which starts from a default Outer, and compare members or exact
 * error messages. The write tests compare whole output strings, so field order, key order and
 * number format are all part of what is fixed here.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kubra::base::json {
namespace {

struct Inner {
    int64_t N = 0;
    std::string S;
    // Without OmitEmpty a zero n is still written, while an empty s disappears: {1, ""} becomes
    // {"n":1}.
    static constexpr auto jsonFields() { return std::tuple{field("n", &Inner::N), field("s", &Inner::S, OmitEmpty)}; }
};

struct Outer {
    std::string Name;
    std::array<int64_t, 3> Triple{};
    std::vector<Inner> Items;
    // Three inputs give two states: an absent member or null leaves this unset, and [] sets it to
    // an empty list. Unset is written back as null.
    std::optional<std::vector<std::string>> Tags;
    std::optional<int64_t> Maybe;
    std::map<std::string, int64_t> ByName;
    std::map<int64_t, bool> ByNumber;
    uint8_t Byte = 0;
    double Real = 0;
    float Single = 0;
    bool Flag = false;
    // The order of this tuple is the order of the output, and its names appear in error messages,
    // so a change to either breaks expected strings below.
    static constexpr auto jsonFields() {
        return std::tuple{field("name", &Outer::Name),         field("triple", &Outer::Triple),
                          field("items", &Outer::Items),       field("tags", &Outer::Tags),
                          field("maybe", &Outer::Maybe, OmitEmpty), field("byName", &Outer::ByName, OmitEmpty),
                          field("byNumber", &Outer::ByNumber, OmitEmpty), field("byte", &Outer::Byte, OmitEmpty),
                          field("real", &Outer::Real, OmitEmpty), field("single", &Outer::Single, OmitEmpty),
                          field("flag", &Outer::Flag, OmitEmpty)};
    }
};

// Members that the text does not mention keep the defaults of a fresh Outer. On failure TRY
// returns the error, and the partly filled object is dropped.
Result<Outer> decode(std::string_view text, DecodeOptions opts = {}) {
    Outer o;
    TRY(DecodeOne(text, o, opts));
    return o;
}

TEST(JsonRead, MatchesMembersExactlyThenIgnoringCaseAndLaterDuplicateWins) {
    // Position decides, not the quality of the match: BYTE matches only when case is ignored, yet
    // it comes after byte and so 2 replaces 1.
    auto o = decode(R"({"NAME":"upper","name":"exact","Triple":[1,2,3],"byte":1,"BYTE":2})");
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(o->Name, "exact");  // both match; the later one wins
    EXPECT_EQ(o->Triple, (std::array<int64_t, 3>{1, 2, 3}));
    EXPECT_EQ(o->Byte, 2);
}

TEST(JsonRead, FixedArraysTakeWhatIsPresent) {
    struct Case { const char* text; std::array<int64_t, 3> want; };
    // Missing elements become zero, surplus ones are dropped without an error, and null leaves the
    // zeros in place.
    const Case cases[] = {
        {R"({"triple":[1,2]})", {1, 2, 0}},
        {R"({"triple":[1,2,3,4]})", {1, 2, 3}},
        {R"({"triple":[]})", {0, 0, 0}},
        {R"({"triple":null})", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto o = decode(c.text);
        ASSERT_TRUE(o) << c.text << ": " << o.error().message();
        EXPECT_EQ(o->Triple, c.want) << c.text;
    }
}

TEST(JsonRead, NullAndEmptyListsAreToldApart) {
    auto absent = decode(R"({})");
    auto null = decode(R"({"tags":null})");
    auto empty = decode(R"({"tags":[]})");
    ASSERT_TRUE(absent && null && empty);
    EXPECT_FALSE(absent->Tags.has_value());
    EXPECT_FALSE(null->Tags.has_value());
    ASSERT_TRUE(empty->Tags.has_value());
    EXPECT_TRUE(empty->Tags->empty());
}

TEST(JsonRead, RefusesBadInputWithAClearError) {
    struct Case { const char* name; std::string text; const char* message; };
    // Integer members accept plain digits only, so 1e2 is refused although its value is 100. The
    // message quotes the number as it was written. A nested path names the members but not the
    // list index, as in items.n. For 01, the 0 already forms a complete number, so the complaint
    // is about the 1 that follows it.
    const Case cases[] = {
        {"empty input", "", "unexpected end of JSON input"},
        {"truncated", R"({"name":"a")", "unexpected end of JSON input"},
        {"truncated string", R"({"name":"a)", "unexpected end of JSON input"},
        {"second value", R"({} {})", "expected one JSON value"},
        {"trailing garbage", R"({}x)", "expected one JSON value"},
        {"unknown member", R"({"extra":1})", "json: unknown field \"extra\""},
        {"fraction into integer", R"({"maybe":1.5})", "json: cannot unmarshal number 1.5 into field maybe of type int64"},
        {"exponent into integer", R"({"maybe":1e2})", "json: cannot unmarshal number 1e2 into field maybe of type int64"},
        {"too large for int64", R"({"maybe":9223372036854775808})",
         "json: cannot unmarshal number 9223372036854775808 into field maybe of type int64"},
        {"byte out of range", R"({"byte":256})", "json: cannot unmarshal number 256 into field byte of type uint8"},
        {"negative byte", R"({"byte":-1})", "json: cannot unmarshal number -1 into field byte of type uint8"},
        {"string into integer", R"({"maybe":"1"})", "json: cannot unmarshal string into field maybe of type int64"},
        {"nested path", R"({"items":[{"n":true}]})", "json: cannot unmarshal bool into field items.n of type int64"},
        {"trailing comma", R"({"name":"a",})", "invalid character '}' looking for beginning of object key string"},
        {"leading zero", R"({"maybe":01})", "invalid character '1' after object key:value pair"},
        {"bad literal", R"({"flag":tru})", "invalid character in literal true or false"},
        {"control in string", "{\"name\":\"a\nb\"}", "invalid character '\\x0a' in string literal"},
        {"huge real", R"({"real":1e400})", "json: cannot unmarshal number 1e400 into field real of type float64"},
        {"integer key not a number", R"({"byNumber":{"x":true}})",
         "json: cannot unmarshal number x into field byNumber of type int64"},
    };
    for (const auto& c : cases) {
        auto o = decode(c.text);
        ASSERT_FALSE(o) << c.name;
        EXPECT_EQ(o.error().message(), c.message) << c.name;
    }
}

TEST(JsonRead, SyntaxErrorsWinOverEarlierTypeErrors) {
    // The string given for maybe is a type error met first, but the text then breaks off after
    // "name":. The reader must hold the type error until the syntax of the whole text is known.
    auto o = decode(R"({"maybe":"x","name":)");
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().message(), "unexpected end of JSON input");
}

TEST(JsonRead, UnknownMembersMayBeAllowed) {
    // A skipped member still has to be read to its matching end, here through an object, a list
    // and another object.
    auto o = decode(R"({"name":"a","later":{"deep":[1,{"x":null}]}})", {.allowUnknownMembers = true});
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(o->Name, "a");
}

TEST(JsonRead, DeepNestingFailsInsteadOfExhaustingTheStack) {
    // Fails at 200000 levels where 900 pass, so the test fixes only that the cap lies between the
    // two.
    const std::string deepArrays = std::string(200000, '[') + std::string(200000, ']');
    auto v = Parse(deepArrays);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "json: exceeded max nesting depth");
    // The same depth inside a member that is only skipped.
    auto o = decode("{\"later\":" + deepArrays + "}", {.allowUnknownMembers = true});
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().message(), "json: exceeded max nesting depth");
    // Within the cap it reads.
    EXPECT_TRUE(Parse(std::string(900, '[') + std::string(900, ']')));
}

TEST(JsonRead, StringsDecodeEscapesAndRepairInvalidText) {
    Value v = *Parse(R"(["\u00e9\u3042\ud83d\ude00", "\ud800x", "a\/b\"\\\t"])");
    ASSERT_EQ(v.items().size(), 3u);
    EXPECT_EQ(v.items()[0].text(), "é" "あ" "\xF0\x9F\x98\x80");
    EXPECT_EQ(v.items()[1].text(), "\xEF\xBF\xBD" "x");  // a lone surrogate becomes U+FFFD
    EXPECT_EQ(v.items()[2].text(), "a/b\"\\\t");
    // The literal is split because b is a hexadecimal digit: written together, \xffb would be read
    // as a single escape.
    Value bad = *Parse("\"a\xff" "b\"");
    EXPECT_EQ(bad.text(), "a\xEF\xBF\xBD" "b");
}

TEST(JsonWrite, WritesDeclarationOrderSortedKeysAndOmitsEmpty) {
    Outer o;
    o.Name = "cat";
    o.Triple = {1, -2, 3};
    o.Items = {{1, ""}, {2, "x"}};
    o.ByName = {{"b", 2}, {"a", 1}};
    o.ByNumber = {{10, true}, {9, false}, {100, true}};
    // Map keys are sorted as text, so "10" and "100" precede "9" although the map itself holds 9
    // first. Tags has no OmitEmpty and appears as null; maybe, byte, real, single and flag are
    // empty and vanish.
    EXPECT_EQ(*Encode(o),
              R"({"name":"cat","triple":[1,-2,3],"items":[{"n":1},{"n":2,"s":"x"}],"tags":null,)"
              R"("byName":{"a":1,"b":2},"byNumber":{"10":true,"100":true,"9":false}})");
    Outer empty;
    EXPECT_EQ(*Encode(empty), R"({"name":"","triple":[0,0,0],"items":[],"tags":null})");
}

TEST(JsonWrite, EscapesMarkupSeparatorsAndInvalidText) {
    struct Case { std::string in; const char* out; };
    const Case cases[] = {
        {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
        {"line\nfeed\ttab\rret\x01", R"("line\nfeed\ttab\rret\u0001")"},
        {"\b\f", R"("\b\f")"},
        {"sep\u2028para\u2029", R"("sep\u2028para\u2029")"},
        {"bad\xff\xfe", R"("bad\ufffd\ufffd")"},
        {"日本語 é \x7f", "\"日本語 é \x7f\""},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendQuoted(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(JsonWrite, FormatsNumbersInShortestRoundTripForm) {
    struct Case { double v; bool f32; const char* out; };
    // Plain digits are used from 1e-6 up to below 1e21, and an exponent outside that range. The
    // f32 flag asks for the shortest text that restores a float: 0.1f widened to double is about
    // 0.10000000149, yet it must print as 0.1. Negative zero keeps its sign.
    const Case cases[] = {
        {240.0, false, "240"},      {0.1, false, "0.1"},        {0.1 + 0.2, false, "0.30000000000000004"},
        {1e-6, false, "0.000001"},  {1e-7, false, "1e-7"},      {1.5e-10, false, "1.5e-10"},
        {1e20, false, "100000000000000000000"},                 {1e21, false, "1e+21"},
        {-0.0, false, "-0"},        {-2.5, false, "-2.5"},      {5e-324, false, "5e-324"},
        {123456789012.0, false, "123456789012"},                {0.1f, true, "0.1"},
        {1.0f / 3.0f, true, "0.33333334"},                      {1e-7f, true, "1e-7"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(AppendNumber(out, c.v, c.f32));
        EXPECT_EQ(out, c.out) << c.v;
    }
    std::string out;
    // JSON has no form for NaN or infinity, so the writer reports failure.
    EXPECT_FALSE(AppendNumber(out, std::nan("")));
    EXPECT_FALSE(AppendNumber(out, INFINITY));
    Outer o;
    // Infinity is not empty, so OmitEmpty does not hide it, and the failure to write the number
    // must reach the caller of Encode.
    o.Real = INFINITY;
    EXPECT_FALSE(Encode(o));
}

TEST(JsonWrite, IndentsWithTwoSpacesAndKeepsEmptyContainersShort) {
    // The string x:,{ holds punctuation that would start new lines outside quotes, so the indenter
    // has to track when it is inside a string.
    Value v = *Parse(R"({"a":[],"b":{},"c":[1,{"d":"x:,{"}],"e":null})");
    EXPECT_EQ(Indent(*Encode(v), "  "),
              "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n      \"d\": \"x:,{\"\n    }\n  ],\n  \"e\": null\n}");
}

TEST(JsonValue, RoundTripsNumbersAndOrderUnchanged) {
    // The member z stays ahead of a, and -0.5e3 is not rewritten as -500, because a Value keeps
    // member order and the source text of its numbers.
    const std::string text = R"({"z":1,"a":12345678901234567890,"m":[true,false,null,-0.5e3,"s"]})";
    Value v = *Parse(text);
    EXPECT_EQ(*Encode(v), text);
    EXPECT_EQ(v.find("a")->text(), "12345678901234567890");
    EXPECT_FALSE(v.find("a")->asInt().has_value());  // beyond int64, kept as text
}

}  // namespace
}  // namespace kubra::base::json
