// Every file a command line names, given as something that is not a regular file: the run
// refuses it at once, says which file it is, ends with status 1 and writes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/editor_process.h"
#include "support/odd_files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kubra::testing::oddKind;

// Creates the missing folders above p first, since a stream does not. The temporary stream closes
// at the end of its statement, so the bytes are in the file when the call returns.
void writeFile(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, not as an error, which is why the scene
// below is checked for being non-empty before it is used.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What lies at a path, without following a link: the odd input must still be what it was.
mode_t typeAt(const fs::path& p) {
    struct stat st {};
    // Keeps the file type bits and drops the permissions. A path that is gone gives 0, which
    // equals no file type, so a vanished input differs from the type noted before the run.
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

constexpr const char* kModel =
    R"({"schema":"kubra/v1","size":[4,4,4],"palette":[[200,40,40]],"voxels":[{"at":[1,1,1],"color":0}]})";

TEST(OddInputs, EveryNamedFileThatIsNotARegularFileIsRefusedAtOnce) {
    const fs::path dir = kubra::testing::FreshDir("odd-inputs");
    // Valid files for the rows whose odd input is a companion, such as a plan beside its scene:
    // the odd file is then the one bad thing in the command.
    writeFile(dir / "good.kubra", kModel);
    const std::string scene = slurp(KUBRA_TEST_DATA "/scene/full.kubscene");
    ASSERT_FALSE(scene.empty());
    writeFile(dir / "good.kubscene", scene);

    // The inner lambda owns its copy of the name, because the table keeps it after this call has
    // returned. The kind is ignored: these readers give one message for all kinds.
    auto notRegular = [](std::string in) { return [in](oddKind) { return in + " is not a regular file"; }; };
    struct Reader {
        const char* name;
        std::string input;              // the odd file, below the test's folder
        std::vector<std::string> args;  // "@" stands for the input
        std::string fill;               // what a writer puts into the pipe: the bytes of a good input
        std::function<std::string(oddKind)> message;
        std::vector<std::string> outputs;  // what the run would write
    };
    // The row for this file names the folder ws and not the index, so it has no "@", and its
    // message carries the full path.
    const std::string workspaceIndex = (dir / "ws" / "workspace.json").string();
    const Reader readers[] = {
        {"scene on the command line", "in.kubscene", {"--scene-out", "out.kubscene", "@"}, scene,
         notRegular("in.kubscene"), {"out.kubscene"}},
        {"scene of a game ZIP", "in.kubscene", {"--game-zip", "out.zip", "@"}, scene, notRegular("in.kubscene"),
         {"out.zip"}},
        {"main model", "in.kubra", {"--smoke-png", "out.png", "@"}, kModel,
         [&](oddKind k) {
             // The path is resolved first, and a loop never resolves.
             if (k == oddKind::LinkLoop) return "lstat " + (dir / "in.kubra").string() + ": too many levels of symbolic links";
             return std::string("expected a regular project file");
         },
         {"out.png"}},
        {"motion source scene", "in.kubscene", {"motion", "--file", "@"}, scene, notRegular("in.kubscene"), {}},
        {"motion plan", "plan.json", {"motion", "--file", "good.kubscene", "--plan", "@"}, "{}",
         notRegular("plan.json"), {}},
        {"scene to audit", "in.kubscene", {"produce", "--audit", "@"}, scene, notRegular("in.kubscene"), {}},
        {"game ZIP to audit", "in.zip", {"produce", "--audit", "@"}, "PK", notRegular("in.zip"), {}},
        {"recipe", "recipe.json", {"produce", "--spec", "@", "--out", "made"}, "{}",
         [](oddKind k) {
             // The link to the device leads out of the recipe's folder.
             if (k == oddKind::Device) return std::string("レシピと同じディレクトリ配下の相対パスを使ってください");
             return std::string("recipe.json の種類またはサイズが不正です");
         },
         {"made"}},
        {"director's scene", "in.kubscene", {"direct", "--scene", "@"}, scene, notRegular("in.kubscene"), {}},
        {"site studio model", "in.kubra", {"site", "--file", "@"}, kModel, notRegular("in.kubra"), {}},
        {"posting manifest", "posting.json", {"submit-preview", "--file", "good.kubra", "--posting", "@"}, "{}",
         [](oddKind) { return std::string("invalid posting manifest"); }, {}},
        {"pose", "pose.kubra", {"--motion-png", "out.png", "--pose", "@", "good.kubra"}, kModel,
         [](oddKind) { return std::string("pose \"pose.kubra\": pose.kubra is not a regular file"); }, {"out.png"}},
        {"timing", "timing.json", {"--timing", "@", "--smoke-png", "out.png", "good.kubra"}, "{}",
         notRegular("timing.json"), {"out.png"}},
        {"game layer model", "layer.kubra", {"--game", "--smoke-png", "out.png", "good.kubra", "@"}, kModel,
         notRegular("layer.kubra"), {"out.png"}},
        {"workspace index", "ws/workspace.json", {"--workspace", "ws", "--smoke-png", "out.png"}, "{}",
         notRegular(workspaceIndex), {"out.png"}},
    };
    for (const auto& reader : readers) {
        for (const oddKind kind : kubra::testing::kOddKinds) {
            const std::string what = std::string(reader.name) + " given " + kubra::testing::oddKindName(kind);
            const fs::path input = dir / reader.input;
            fs::create_directories(input.parent_path());
            // Cut to the length that the check on the filled pipe uses as well; a shorter fill
            // such as "PK" goes in whole.
            kubra::testing::oddFile odd(input, kind, reader.fill.substr(0, 4096));
            // Taken once the odd file is in place and before the run, so replacing it with a
            // regular file would show in the comparison below.
            const mode_t type = typeAt(input);
            std::vector<std::string> args = reader.args;
            for (auto& a : args)
                if (a == "@") a = reader.input;
            // Opening a pipe that has no writer blocks, so a run that simply opened its input
            // would hang here; the limit turns that into a failure.
            const auto r = kubra::testing::runEditor(dir, args, {.stopAfter = std::chrono::seconds(20)});
            ASSERT_FALSE(r.stopped) << what << ": the run waited on its input";
            EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
            EXPECT_EQ(r.lastLine, reader.message(kind)) << what;
            // Nothing removes outputs between runs: a stray out.png also fails later rows that
            // list it, so the first failure is the one to read.
            for (const auto& out : reader.outputs) EXPECT_FALSE(fs::exists(dir / out)) << what << " wrote " << out;
            EXPECT_EQ(typeAt(input), type) << what << ": the input changed";
            // Refusing must come before reading: bytes taken from a pipe are gone, so what is left
            // has to equal what was put in.
            if (kind == oddKind::FilledFifo)
                EXPECT_EQ(odd.unread(), reader.fill.substr(0, 4096)) << what << ": the pipe was read";
        }
    }
    EXPECT_EQ(slurp(dir / "good.kubra"), kModel);
    EXPECT_EQ(slurp(dir / "good.kubscene"), scene);
}

}  // namespace
