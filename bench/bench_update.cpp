// Checking a downloaded bundle and unpacking a release archive, each against the bare work
// it cannot avoid: hashing the same bytes in memory, and inflating the same archive into
// memory. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "base/digest.h"
#include "base/zip.h"
#include "update/bundle.h"
#include "update/client.h"

namespace {

namespace fs = std::filesystem;
using namespace kubra;

// Both sides of each ratio work on this many bytes. It must stay a multiple of 16: payload()
// writes whole 8-byte words, and the bundle cuts sixteenths.
constexpr size_t kBytes = 64u << 20;

// Bytes that deflate about as well as a program does.
const std::string& payload() {
    static const std::string bytes = [] {
        std::string s(kBytes, '\0');
        // The fixed seed gives the same bytes in every run, so timings can be compared between
        // runs.
        std::mt19937_64 rng(7);
        for (size_t i = 0; i < s.size(); i += 8) {
            const uint64_t v = rng();
            // About one word in four stays fully random; the others keep only the low half of each
            // byte, which leaves 16 possible values. A word ending in 0x12 has 0x12 & 3 = 2, so it
            // is masked and ends in 0x02. On average that is about 5 bits of information a byte.
            const uint64_t kept = (v & 3) == 0 ? v : v & 0x0f0f0f0f0f0f0f0full;
            std::memcpy(&s[i], &kept, 8);
        }
        return s;
    }();
    return bytes;
}

const fs::path& scratch() {
    // The process id keeps two runs at the same time apart. Nothing is created here: writeFile and
    // BM_Unpack make the folders they need, and main removes the whole tree.
    static const fs::path dir = fs::temp_directory_path() / ("bench-update-" + std::to_string(::getpid()));
    return dir;
}

// A throwaway Ed25519 key pair, made afresh for each object, so the bundle can be signed without
// any stored key. The 32 and 64 byte buffers below are the fixed sizes of an Ed25519 public key
// and signature.
struct signer {
    // Must start as null: EVP_PKEY_keygen allocates the key only then.
    EVP_PKEY* key = nullptr;
    signer() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    std::string publicKey() const {
        std::string out(32, '\0');
        size_t len = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len);
        return out;
    }
    std::string sign(std::string_view m) const {
        std::string sig(64, '\0');
        size_t len = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // No digest is named because Ed25519 hashes the message itself; for the same reason the
        // signature is made in one call, without update steps.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(m.data()), m.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

void writeFile(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // caller sets its permissions or reads it.
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// A 64 MiB bundle: the program (an ELF header over the payload's first half) and eight
// resource files.
struct benchBundle {
    fs::path path;
    update::Trust trust;
};
const benchBundle& bundle() {
    // Built on the first call and kept for the process, since the benchmark library may enter
    // BM_VerifyBundle several times. The program takes 32 MiB and the eight resources 4 MiB each,
    // so verification covers as many bytes as BM_Sha256InMemory hashes.
    static const benchBundle b = [] {
        signer s;
        const fs::path root = scratch() / "Kubra Editor.app";
        fs::remove_all(root);
        std::map<std::string, std::string> files;
        std::string program = payload().substr(0, kBytes / 2);
        const unsigned char head[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
        std::memcpy(program.data(), head, sizeof head);
        program[16] = 3;  // a shared object
        program[17] = 0;
#if defined(__x86_64__)
        // Offset 18 of an ELF header holds the machine type, low byte first, so it follows the
        // architecture this benchmark is built for.
        program[18] = 62;
#else
        program[18] = static_cast<char>(183);
#endif
        program[19] = 0;
        files["Contents/MacOS/kubra-editor"] = program;
        for (int i = 0; i < 8; ++i)
            files["Contents/Resources/r" + std::to_string(i)] = payload().substr(kBytes / 2 + size_t(i) * (kBytes / 16), kBytes / 16);
        std::string list;
        for (const auto& [p, bytes] : files) {
            writeFile(root / p, bytes);
            // The same suffix test picks the mode on disk and the mode in the manifest below;
            // change both together.
            fs::permissions(root / p, fs::perms(p.ends_with("kubra-editor") ? 0755 : 0644));
            list += std::string(list.empty() ? "" : ",") + "{\"path\":\"" + p + "\",\"mode\":\"" +
                    (p.ends_with("kubra-editor") ? "0755" : "0644") + "\",\"size\":" + std::to_string(bytes.size()) +
                    ",\"sha256\":\"" + base::Sha256Hex(bytes) + "\"}";
        }
        // The identifier and version are repeated elsewhere: "bench" in the trust returned below,
        // "1.0.0" in the call in BM_VerifyBundle.
        const std::string manifest =
            "{\"schema\":\"kubra-bundle/v1\",\"identifier\":\"bench\",\"executable\":\"kubra-editor\",\"version\":\"1.0.0\","
            "\"files\":[" + list + "]}";
        writeFile(root / "Contents/bundle.json", manifest);
        // The signature covers the exact bytes written to bundle.json, so any edit to the manifest
        // text has to come before this step.
        writeFile(root / "Contents/bundle.sig", s.sign(manifest));
        return benchBundle{root, {s.publicKey(), "bench"}};
    }();
    return b;
}

// Written by ratioReporter and read by main after the run; zero means that the benchmark did not
// report. All four benchmarks use milliseconds, and a different unit on one of them would distort
// its ratio.
double verifyTime = 0, hashTime = 0, unpackTime = 0, inflateTime = 0;

void BM_VerifyBundle(benchmark::State& state) {
    // Fetched before the loop, so building and signing the bundle is not timed.
    const auto& b = bundle();
    for (auto _ : state) {
        auto r = update::verifyBundle(b.path.string(), "1.0.0", b.trust);
        if (!r) state.SkipWithError(r.error().message().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_VerifyBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256InMemory(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(base::Sha256Hex(payload()));
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_Sha256InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The release archive of a 64 MiB bundle, deflated.
const std::string& archivePath() {
    // Eight entries of 8 MiB, together the whole payload. Both BM_Unpack and BM_InflateToMemory
    // read this one file.
    static const std::string path = [] {
        base::zip::Writer w(6);
        for (int i = 0; i < 8; ++i)
            (void)w.Add("Kubra Editor.app/Contents/Resources/r" + std::to_string(i),
                        payload().substr(size_t(i) * (kBytes / 8), kBytes / 8));
        const std::string p = (scratch() / "release.zip").string();
        writeFile(p, *w.Finish());
        return p;
    }();
    return path;
}

void BM_Unpack(benchmark::State& state) {
    const std::string& archive = archivePath();
    int round = 0;
    for (auto _ : state) {
        // Every round unpacks into an empty folder of its own. The numbering restarts whenever the
        // function is entered again, which works because each folder is removed, untimed, at the
        // end of its round.
        const fs::path into = scratch() / ("into-" + std::to_string(round++));
        fs::create_directories(into);
        auto r = update::unpack(archive, into.string());
        if (!r) state.SkipWithError(r.error().message().c_str());
        state.PauseTiming();
        fs::remove_all(into);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InflateToMemory(benchmark::State& state) {
    const std::string& archive = archivePath();
    std::string buffer(1 << 17, '\0');
    for (auto _ : state) {
        int err = 0;
        // Opened anew in each round, so reading the archive's directory counts here too.
        zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
        std::string all;
        // Reserved at full size, so growing the string adds no copying to the baseline.
        all.reserve(kBytes);
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
            // zip_fread returns 0 at the end of an entry and a negative value on an error; both
            // end the loop.
            for (zip_int64_t n; (n = zip_fread(f, buffer.data(), buffer.size())) > 0;) all.append(buffer.data(), size_t(n));
            zip_fclose(f);
        }
        // Closes the archive without writing anything back.
        zip_discard(za);
        benchmark::DoNotOptimize(all.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_InflateToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's mean time per iteration for the ratios.
class ratioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            const double t = r.GetAdjustedRealTime();
            const std::string name = r.benchmark_name();
            // Matched by prefix because the library appends suffixes such as "/real_time" to the
            // name. A later run with the same prefix replaces the earlier time, so new benchmarks
            // need names that do not begin with one of these.
            if (name.starts_with("BM_VerifyBundle")) verifyTime = t;
            if (name.starts_with("BM_Sha256InMemory")) hashTime = t;
            if (name.starts_with("BM_Unpack")) unpackTime = t;
            if (name.starts_with("BM_InflateToMemory")) inflateTime = t;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The check on the divisor covers runs where a filter left out the in-memory benchmark.
    if (hashTime > 0) std::printf("verifyBundle / SHA-256 in memory: %.2fx (goal <= 1.3x)\n", verifyTime / hashTime);
    if (inflateTime > 0) std::printf("unpack / inflate to memory: %.2fx (goal <= 1.5x)\n", unpackTime / inflateTime);
    fs::remove_all(scratch());
    return 0;
}
