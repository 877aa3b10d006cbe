// The streaming ZIP writer, read back by the two readers that matter: libzip (our own reader)
// and Python's zipfile, which checks ZIP64 records strictly.
#include "base/zip_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/zip.h"
#include "support/scratch_dir.h"

namespace kubra::base::zip {
namespace {

namespace fs = std::filesystem;

// Keeps the whole archive in memory and reports success for each write, so tests can compare
// archives as strings and check the writer's offset against the real length.
class StringSink : public Sink {
public:
    std::string bytes;
    Result<void> Write(std::string_view b) override {
        bytes.append(b);
        return {};
    }
};

// A file sink that leaves every all-zero block of the file as a hole, so that archives of
// several GiB of mostly zero data cost little disk.
class SparseSink : public Sink {
public:
    // The descriptor is borrowed: the caller closes it, and must call finish() first, because no
    // destructor writes what is still in the block.
    explicit SparseSink(int fd) : fd_(fd) {}
    Result<void> Write(std::string_view b) override {
        while (!b.empty()) {
            const size_t n = std::min(b.size(), block_.size() - used_);
            std::memcpy(block_.data() + used_, b.data(), n);
            used_ += n;
            b.remove_prefix(n);
            // Flushing as soon as the block is full keeps used_ below the block size between
            // rounds, so the next round has room and the loop moves forward.
            if (used_ == block_.size()) flush();
        }
        return {};
    }
    // Writes the partial block and gives the file its whole length.
    void finish() {
        if (used_) {
            if (::pwrite(fd_, block_.data(), used_, off_t(at_)) != ssize_t(used_)) ADD_FAILURE() << "pwrite";
            at_ += used_;
            used_ = 0;
        }
        // A skipped zero block does not lengthen the file. If the last full block was a hole and
        // nothing followed it, only this call gives the file its right size.
        if (::ftruncate(fd_, off_t(at_)) != 0) ADD_FAILURE() << "ftruncate";
    }

private:
    // Expects a full block. at_ moves on even when the block is skipped, so the next pwrite lands
    // behind the hole at its true offset.
    void flush() {
        static const std::array<char, 1 << 16> zeros{};
        const bool zero = std::memcmp(block_.data(), zeros.data(), block_.size()) == 0;
        if (!zero && ::pwrite(fd_, block_.data(), block_.size(), off_t(at_)) != ssize_t(block_.size()))
            ADD_FAILURE() << "pwrite";
        at_ += block_.size();
        used_ = 0;
    }
    int fd_;
    std::array<char, 1 << 16> block_{};
    // Bytes waiting in block_; the rest of the block is left over from earlier rounds and must not
    // be written.
    size_t used_ = 0;
    // File offset where block_[0] belongs. It is a multiple of 65536 until finish() adds the
    // partial block.
    uint64_t at_ = 0;
};

// Returns what the command printed. A failing exit adds a line to the text, so a caller that
// compares the output exactly also notices the failure and shows it in the test message.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "popen failed";
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int rc = ::pclose(p);
    if (rc != 0) out += "\nexit status " + std::to_string(rc);
    return out;
}

// Python's zipfile over the archive: the script gets the path as sys.argv[1] and `z`.
std::string python(const fs::path& archive, const std::string& script) {
    const fs::path file = archive.parent_path() / "check.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 is started on it.
    std::ofstream(file) << "import sys, zipfile, zlib\nz = zipfile.ZipFile(sys.argv[1])\n" << script;
    // Standard error is joined to the output, so a Python traceback shows up in the failed
    // comparison.
    return run("python3 " + file.string() + " " + archive.string() + " 2>&1");
}

void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Looks for the value in little-endian order, as ZIP stores it: 0x06064b50 is searched as the
// bytes 50 4b 06 06. The search covers names and entry data as well as records.
bool contains32(const std::string& bytes, uint32_t sig) {
    const char s[4] = {char(sig & 0xff), char((sig >> 8) & 0xff), char((sig >> 16) & 0xff), char(sig >> 24)};
    return bytes.find(std::string_view(s, 4)) != std::string::npos;
}

struct Item {
    std::string name;
    std::string data;
    Method method;
};

// Entries that differ in method, size, compressibility and name encoding, with an empty one for
// each method. The content is computed without any outside randomness, so two calls give equal
// items and the byte comparison between two archives is meaningful.
std::vector<Item> mixedItems() {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "frame " + std::to_string(i % 97) + "\n";
    std::string noise(300000, '\0');
    uint32_t x = 7;
    // A linear congruential generator whose unsigned overflow wraps by definition. The top byte is
    // taken: from 7 the first state is 3429651764, which gives 0xcc. The result hardly shrinks
    // under deflate, unlike the repeating lines in big.
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    return {
        {"timeline.json", "{\n  \"schema\": \"kubra-frames/v1\"\n}\n", Method::Deflate},
        {"frames/0000.png", noise, Method::Store},
        {"frames/0001.png", "", Method::Store},
        {"empty.txt", "", Method::Deflate},
        {"長い/名前.txt", big, Method::Deflate},
        {"noise.bin", noise, Method::Deflate},
    };
}

std::string writeItems(const std::vector<Item>& items) {
    StringSink sink;
    StreamWriter w(sink, 1);
    for (const auto& it : items) EXPECT_TRUE(w.Add(it.name, it.data, it.method)) << it.name;
    EXPECT_TRUE(w.Close());
    // Checked after Close, so the offset has to count the directory at the end as well as the
    // entries.
    EXPECT_EQ(w.Offset(), sink.bytes.size());
    return sink.bytes;
}

TEST(StreamWriter, EntriesReadBackInOrderByBothReaders) {
    const auto items = mixedItems();
    const std::string bytes = writeItems(items);

    auto r = Reader::Open(bytes);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->Count(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(r->Names()[i], items[i].name);
        auto data = r->Read(items[i].name, 1 << 24);
        ASSERT_TRUE(data) << data.error().message();
        EXPECT_EQ(*data, items[i].data) << items[i].name;
    }

    const fs::path dir = kubra::testing::FreshDir("zip-stream");
    writeFile(dir / "a.zip", bytes);
    std::ostringstream expect;
    // One line per entry in the form the script prints: name, method number (0 stored, 8
    // deflated), size and CRC. The values come from the source items and not from the archive, so
    // an empty deflated entry must read "empty.txt 8 0 0".
    for (const auto& it : items)
        expect << it.name << ' ' << (it.method == Method::Store ? 0 : 8) << ' ' << it.data.size() << ' '
               << uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(it.data.data()), it.data.size())) << '\n';
    expect << "ok\n";
    EXPECT_EQ(python(dir / "a.zip",
                     "for i in z.infolist():\n"
                     "    print(i.filename, i.compress_type, len(z.read(i)), i.CRC)\n"
                     "print('ok' if z.testzip() is None else 'bad')\n"),
              expect.str());
}

TEST(StreamWriter, SameEntriesGiveSameClassicBytes) {
    const auto items = mixedItems();
    const std::string a = writeItems(items), b = writeItems(items);
    EXPECT_EQ(a, b);
    // A small archive has no ZIP64 record at all.
    EXPECT_FALSE(contains32(a, 0x06064b50));
    EXPECT_FALSE(contains32(a, 0x07064b50));
    // No time stamp: the local header's time and date are zero.
    EXPECT_EQ(a.substr(10, 4), std::string(4, '\0'));
}

TEST(StreamWriter, RefusesBadNamesAndUseAfterClose) {
    StringSink sink;
    StreamWriter w(sink);
    ASSERT_TRUE(w.Add("a.txt", "x"));
    // In turn a duplicate, a parent folder, an absolute path, a backslash and an empty name. The
    // refusals must leave the writer usable and the output clear of them: Close still succeeds
    // below and the archive lists a.txt alone.
    for (const char* bad : {"a.txt", "../up.txt", "/abs.txt", "back\\slash", ""}) EXPECT_FALSE(w.Add(bad, "y")) << bad;
    // Data without an open entry is refused. This second writer shares the sink, so any stray
    // bytes from it would land in the archive that is read back below.
    EXPECT_FALSE(StreamWriter(sink).Write("no entry"));
    ASSERT_TRUE(w.Close());
    EXPECT_FALSE(w.Add("b.txt", "z"));
    EXPECT_FALSE(w.Close());
    auto r = Reader::Open(sink.bytes);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Names(), std::vector<std::string>{"a.txt"});
}

// A sink that fails from its nth write on.
class FailingSink : public Sink {
public:
    explicit FailingSink(int n) : left_(n) {}
    Result<void> Write(std::string_view) override {
        // The counter keeps falling after the first failure, so later writes fail too. With 2, the
        // first two writes pass and the third is refused.
        if (left_-- <= 0) return Error("disk full");
        return {};
    }

private:
    int left_;
};

// Add succeeds for a.txt although its descriptor is still unwritten; that third write happens at
// the start of the next Add, which therefore reports the error. Close must report it as well, so a
// caller that checks Close alone still learns of it.
TEST(StreamWriter, FirstSinkErrorBreaksTheArchive) {
    FailingSink sink(2);
    StreamWriter w(sink);
    ASSERT_TRUE(w.Add("a.txt", "abc", Method::Store));  // header and data
    auto r = w.Add("b.txt", "def");
    ASSERT_FALSE(r);  // a.txt's descriptor
    EXPECT_EQ(r.error().message(), "disk full");
    auto c = w.Close();
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message(), "disk full");
}

// With a block of 16 bytes the pieces bring the total to 14, 52 and 53 bytes. The file may grow by
// whole blocks until Flush writes the remainder, here 5 bytes after 48.
TEST(FileSink, WritesWholeBlocksAndKeepsTheBytes) {
    const fs::path dir = kubra::testing::FreshDir("zip-stream");
    const int fd = ::open((dir / "s.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    std::string expect;
    {
        // The inner scope ends the sink's life before the descriptor is closed.
        FileSink sink(fd, "", 16);
        for (const std::string piece : {"abc", "defghijklmn", "opqrstuvwxyz0123456789ABCDEFGHIJKLMNOP", "Q", ""}) {
            ASSERT_TRUE(sink.Write(piece));
            expect += piece;
            struct stat st {};
            ::fstat(fd, &st);
            EXPECT_EQ(st.st_size % 16, 0) << "a partial block reached the file";
        }
        ASSERT_TRUE(sink.Flush());
    }
    ::close(fd);
    std::ifstream in(dir / "s.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expect);
}

// The classic end record counts entries in 16 bits, up to 65535. 70000 cut to 16 bits would read
// as 4464, so the count has to come from the ZIP64 record.
TEST(StreamWriter, SeventyThousandEntriesUseZip64Counts) {
    const fs::path dir = kubra::testing::FreshDir("zip-stream");
    const int fd = ::open((dir / "many.zip").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    constexpr int kEntries = 70000;
    {
        FileSink sink(fd);
        StreamWriter w(sink);
        for (int i = 0; i < kEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frames/%05d.png", i);
            // Each entry holds its own index as text, so reading one shows whether the directory
            // led to the right entry. Odd entries are stored and even ones deflated.
            ASSERT_TRUE(w.Add(name, std::to_string(i), i % 2 ? Method::Store : Method::Deflate));
        }
        ASSERT_TRUE(w.Close());
        ASSERT_TRUE(sink.Flush());
    }
    ::close(fd);

    std::ifstream in(dir / "many.zip", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The tail is enough: the ZIP64 end record, its locator and the classic end record take 56, 20
    // and 22 bytes, 98 together. A match there cannot come from an early entry.
    EXPECT_TRUE(contains32(bytes.substr(bytes.size() - 200), 0x06064b50));
    auto r = Reader::Open(bytes, {.entries = 100000});
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->Count(), size_t(kEntries));
    EXPECT_EQ(r->Names().back(), "frames/69999.png");
    // Index 65536 is the first that does not fit in 16 bits.
    EXPECT_EQ(*r->Read("frames/65536.png", 100), "65536");
    EXPECT_EQ(*r->Read("frames/00001.png", 100), "1");

    EXPECT_EQ(python(dir / "many.zip",
                     "n = z.namelist()\n"
                     "print(len(n), n[0], n[-1], z.read('frames/69999.png').decode(), z.read('frames/65535.png').decode())\n"
                     "print('ok' if z.testzip() is None else 'bad')\n"),
              "70000 frames/00000.png frames/69999.png 69999 65535\nok\n");
    fs::remove_all(dir);
}

// One stored entry of more than 4 GiB, then a small one that therefore starts past 4 GiB:
// sizes and offset both need the ZIP64 records.
TEST(StreamWriter, StoredEntryPastFourGiBIntoASparseFile) {
    const fs::path dir = kubra::testing::FreshDir("zip-stream");
    const fs::path path = dir / "big.zip";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // 4294979641 bytes, above the 4294967295 that a 32-bit size field can hold.
    constexpr uint64_t kSize = (uint64_t(4) << 30) + 12345;
    const std::string head = "HEAD-of-the-big-entry", tail = "the-end";
    {
        SparseSink sink(fd);
        StreamWriter w(sink);
        ASSERT_TRUE(w.Add("before.txt", "before"));
        // The big entry goes through Create and Write because Add wants the whole data at once.
        // before.txt ahead of it gives it an offset other than zero.
        ASSERT_TRUE(w.Create("big.bin", Method::Store, true));
        // Mostly zeros, with a head and a tail that the readers must find in place.
        std::string chunk(4 << 20, '\0');
        uint64_t written = 0;
        ASSERT_TRUE(w.Write(head));
        written += head.size();
        while (written < kSize - tail.size()) {
            // The minimum stops the zeros exactly where the tail must begin. After the 21-byte
            // head that means 1024 full chunks and a last one of 12317 bytes.
            const size_t n = size_t(std::min<uint64_t>(chunk.size(), kSize - tail.size() - written));
            ASSERT_TRUE(w.Write(std::string_view(chunk.data(), n)));
            written += n;
        }
        ASSERT_TRUE(w.Write(tail));
        ASSERT_TRUE(w.Add("after.txt", "after the big one"));
        ASSERT_TRUE(w.Close());
        // Must follow Close, which still writes the directory through the sink, and come before
        // the descriptor is closed.
        sink.finish();
    }
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_GT(uint64_t(st.st_size), kSize);
    // st_size counts the holes but st_blocks counts allocated 512-byte units, so this holds only
    // on a file system that supports sparse files.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(64) << 20) << "the zero blocks were not left as holes";

    // libzip: the entry's size, its last bytes, and the entry behind it.
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(za, nullptr) << "libzip error " << err;
    ASSERT_EQ(zip_get_num_entries(za, 0), 3);
    zip_stat_t zs;
    ASSERT_EQ(zip_stat(za, "big.bin", 0, &zs), 0);
    EXPECT_EQ(zs.size, kSize);
    EXPECT_EQ(zs.comp_size, kSize);
    zip_file_t* f = zip_fopen(za, "big.bin", 0);
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    ASSERT_EQ(zip_fread(f, buf, head.size()), zip_int64_t(head.size()));
    EXPECT_EQ(std::string(buf, head.size()), head);
    // Seeking works because the entry is stored, and it spares reading 4 GiB to reach the tail.
    ASSERT_EQ(zip_fseek(f, -zip_int64_t(tail.size()), SEEK_END), 0);
    ASSERT_EQ(zip_fread(f, buf, tail.size()), zip_int64_t(tail.size()));
    EXPECT_EQ(std::string(buf, tail.size()), tail);
    zip_fclose(f);
    f = zip_fopen(za, "after.txt", 0);
    ASSERT_NE(f, nullptr);
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    // A failed read returns -1; raising it to 0 gives an empty string and a plain mismatch instead
    // of a huge length.
    EXPECT_EQ(std::string(buf, size_t(std::max<zip_int64_t>(n, 0))), "after the big one");
    zip_fclose(f);
    zip_discard(za);

    // Python: the sizes and offsets from the ZIP64 extras, the small entries read and checked.
    EXPECT_EQ(python(path,
                     "b = z.getinfo('big.bin')\n"
                     "a = z.getinfo('after.txt')\n"
                     "print(b.file_size, b.compress_size, a.header_offset > 2**32)\n"
                     "print(z.read('before.txt').decode(), z.read('after.txt').decode())\n"
                     "with z.open('big.bin') as f: print(f.read(21).decode())\n"),
              std::to_string(kSize) + " " + std::to_string(kSize) + " True\nbefore after the big one\n" + head + "\n");
    // A failed ASSERT returns before this point, so the archive then stays on disk for a look.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kubra::base::zip
