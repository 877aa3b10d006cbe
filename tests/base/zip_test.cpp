#include "base/zip.h"

#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

namespace kubra::base::zip {
namespace {

// Hand-made archives, for names and sizes that a well-behaved writer never produces.
struct RawEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    std::optional<uint32_t> declaredSize;  // what the headers claim, when it is a lie
};

void put16(std::string& out, uint16_t v) {
    out += char(v & 0xff);
    out += char(v >> 8);
}
void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

std::string rawDeflate(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string rawZip(const std::vector<RawEntry>& entries) {
    std::string out, central;
    for (const auto& e : entries) {
        const std::string body = e.deflate ? rawDeflate(e.data) : e.data;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        const uint32_t size = e.declaredSize.value_or(uint32_t(e.data.size()));
        const uint32_t offset = uint32_t(out.size());
        auto header = [&](std::string& h, bool isCentral) {
            put32(h, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral) put16(h, 20);
            put16(h, 20);
            put16(h, 0);
            put16(h, e.deflate ? 8 : 0);
            put16(h, 0);
            put16(h, 0);
            put32(h, crc);
            put32(h, uint32_t(body.size()));
            put32(h, size);
            put16(h, uint16_t(e.name.size()));
            put16(h, 0);
            if (isCentral) {
                put16(h, 0);
                put16(h, 0);
                put16(h, 0);
                put32(h, 0);
                put32(h, offset);
            }
            h += e.name;
        };
        header(out, false);
        out += body;
        header(central, true);
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(entries.size()));
    put16(out, uint16_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

TEST(Zip, RoundTripKeepsOrderContentAndBytes) {
    Writer w;
    ASSERT_TRUE(w.Add("animation.json", R"({"schema":"x"})"));
    ASSERT_TRUE(w.Add("poses/000012-02.json", std::string(5000, 'a'), Method::Deflate));
    ASSERT_TRUE(w.Add("図/名前.txt", "stored", Method::Store));
    ASSERT_TRUE(w.Add("empty", ""));
    const std::string bytes = *w.Finish();
    EXPECT_EQ(*w.Finish(), bytes) << "the same entries give the same bytes";
    EXPECT_LT(bytes.size(), 1000u) << "the long entry is deflated";

    auto r = Reader::Open(bytes);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Names(), (std::vector<std::string>{"animation.json", "poses/000012-02.json", "図/名前.txt", "empty"}));
    Writer again;
    for (const auto& name : r->Names()) {
        auto data = r->Read(name, 1 << 20);
        ASSERT_TRUE(data) << name;
        ASSERT_TRUE(again.Add(name, *data, name == "図/名前.txt" ? Method::Store : Method::Deflate));
    }
    EXPECT_EQ(*r->Read("poses/000012-02.json", 1 << 20), std::string(5000, 'a'));
    EXPECT_EQ(*again.Finish(), bytes);

    auto empty = Reader::Open(*Writer().Finish());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Count(), 0u);
}

TEST(Zip, WriterRefusesUnsafeAndDuplicateNames) {
    for (const char* name : {"../x", "a/../b", "..", "/abs", "a\\b", ""}) {
        Writer w;
        auto r = w.Add(name, "x");
        ASSERT_FALSE(r) << name;
        EXPECT_TRUE(r.error().is(ErrorKind::Unsafe)) << name;
    }
    Writer w;
    ASSERT_TRUE(w.Add("a", "1"));
    auto r = w.Add("a", "2");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "duplicate zip entry \"a\"");
    EXPECT_EQ(w.Count(), 1u);
    EXPECT_TRUE(w.Add("a..b/c..", "dots inside a name are fine"));
}

TEST(Zip, ReaderRefusesUnsafeNames) {
    struct Case {
        std::vector<RawEntry> entries;
        const char* message;
    };
    const Case cases[] = {
        {{{"../evil", "x"}}, "unsafe zip entry name \"../evil\": parent folder"},
        {{{"ok", "x"}, {"poses/../../evil", "x"}}, "unsafe zip entry name \"poses/../../evil\": parent folder"},
        {{{"/etc/passwd", "x"}}, "unsafe zip entry name \"/etc/passwd\": absolute path"},
        {{{"poses\\a.json", "x"}}, "unsafe zip entry name \"poses\\\\a.json\": backslash"},
        {{{"animation.json", "a"}, {"animation.json", "b"}}, "zip archive has duplicate entry names"},
    };
    for (const auto& c : cases) {
        auto r = Reader::Open(rawZip(c.entries));
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_TRUE(r.error().is(ErrorKind::Unsafe));
    }
}

TEST(Zip, EntriesAreFoundByTheirExactNames) {
    auto r = Reader::Open(rawZip({{"./animation.json", "a"}, {"poses/x.json", "b"}}));
    ASSERT_TRUE(r) << r.error().message();
    for (const char* name : {"animation.json", "/animation.json", "ANIMATION.JSON", "poses//x.json", "poses/x.json/"}) {
        auto got = r->Read(name, 100);
        ASSERT_FALSE(got) << name;
        EXPECT_TRUE(got.error().is(ErrorKind::NotExist)) << name;
    }
    EXPECT_EQ(*r->Read("./animation.json", 100), "a");
    EXPECT_EQ(*r->Read("poses/x.json", 100), "b");
}

TEST(Zip, CapsApplyToTheInflatedStream) {
    const std::string big(4 << 20, '\0');  // deflates to a few kilobytes
    // An entry larger than its cap.
    auto r = Reader::Open(rawZip({{"a", big, true}}));
    ASSERT_TRUE(r);
    auto got = r->Read("a", 1 << 20);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorKind::TooLarge));
    // Headers that claim a small size do not let more through.
    r = Reader::Open(rawZip({{"a", big, true, 10}}));
    if (r) {
        got = r->Read("a", 1 << 20);
        ASSERT_FALSE(got);
    }
    // Nor do headers that claim a size under the cap for a stream over it.
    r = Reader::Open(rawZip({{"a", big, true, 100}}));
    if (r) EXPECT_FALSE(r->Read("a", 1000));
    // The whole archive has a cap over all reads.
    r = Reader::Open(rawZip({{"a", big, true}, {"b", big, true}}), Limits{.total = 6 << 20});
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->Read("a", 8 << 20));
    got = r->Read("b", 8 << 20);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorKind::Unsafe));
    EXPECT_EQ(got.error().message(), "zip archive inflates to more than 6291456 bytes");
    // Too many entries.
    std::vector<RawEntry> many(20, RawEntry{"", "x"});
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "e" + std::to_string(i);
    EXPECT_FALSE(Reader::Open(rawZip(many), Limits{.entries = 19}));
    EXPECT_TRUE(Reader::Open(rawZip(many), Limits{.entries = 20}));
}

TEST(Zip, BrokenArchivesFail) {
    Writer w;
    ASSERT_TRUE(w.Add("a", std::string(1000, 'x')));
    const std::string good = *w.Finish();
    EXPECT_FALSE(Reader::Open(""));
    EXPECT_FALSE(Reader::Open("not a zip at all, really"));
    EXPECT_FALSE(Reader::Open(good.substr(0, good.size() - 10)));
    // A flipped byte inside the deflated data fails on read (or on open).
    std::string bad = rawZip({{"a", std::string(1000, 'x') + "tail", true}});
    bad[40] = char(bad[40] ^ 0x55);
    auto r = Reader::Open(bad);
    if (r) EXPECT_FALSE(r->Read("a", 1 << 20));
    // A stored entry whose checksum does not match.
    std::string crc = rawZip({{"a", "hello"}});
    crc[14] = char(crc[14] ^ 1);
    r = Reader::Open(crc);
    if (r) EXPECT_FALSE(r->Read("a", 100));
}

}  // namespace
}  // namespace kubra::base::zip
