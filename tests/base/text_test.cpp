/*
 * Checks quoting, hashing, hex, random bytes and error passing against fixed expectations. half
 * and quarter are small fallible functions, so the error test can see one error passed up as it is
 * and another wrapped on the way.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "base/error.h"
#include "base/result.h"

namespace kubra::base {
namespace {

TEST(Quote, EscapesLikeADoubleQuotedLiteral) {
    struct Case { std::string in; const char* out; };
    const Case cases[] = {
        {"paint", "\"paint\""},         {"", "\"\""},                 {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\t\r", "\"\\n\\t\\r\""},    {"\x01\x7f", "\"\\x01\\x7f\""}, {"\xff", "\"\\xff\""},
        {"猫 café", "\"猫 café\""},     {"\u00a0\u2028", "\"\\u00a0\\u2028\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.out) << c.in;
}

TEST(Digest, Sha256AndHex) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The explicit length matters: built from the literal alone, the string would stop at the
    // leading zero byte and be empty.
    EXPECT_EQ(HexLower(std::string("\x00\xff\x10", 3)), "00ff10");
    auto a = RandomBytes(16), b = RandomBytes(16);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 16u);
    EXPECT_NE(*a, *b);
}

Result<int> half(int v) {
    if (v % 2) return Error("odd", ErrorKind::Unsafe);
    return v / 2;
}
// TRY hands back the first half's error as it is, while the second is wrapped: 3 fails at once
// with "odd", 6 becomes 3 and then fails as "quarter: odd".
Result<int> quarter(int v) {
    const int h = TRY(half(v));
    auto q = half(h);
    if (!q) return wrap(q.error(), "quarter");
    return *q;
}

TEST(Errors, WrapKeepsTheCauseAndItsKind) {
    EXPECT_EQ(*quarter(8), 2);
    auto odd = quarter(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message(), "odd");
    auto wrapped = quarter(6);
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().message(), "quarter: odd");
    EXPECT_TRUE(wrapped.error().is(ErrorKind::Unsafe));
    EXPECT_FALSE(wrapped.error().is(ErrorKind::Exists));
    EXPECT_EQ(sysError("open", "/x", ENOENT).message(), "open /x: no such file or directory");
}

}  // namespace
}  // namespace kubra::base
