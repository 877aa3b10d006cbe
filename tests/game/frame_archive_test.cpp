// Frame archives and game packs written by the editor from the command line, read back by
// our ZIP reader, Python's zipfile, ffprobe and the game pack checker.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/png.h"
#include "base/zip.h"
#include "frame_fixture.h"
#include "gamepack/check.h"
#include "support/editor_process.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::readFile;
using kubra::testing::runEditor;

// Runs a shell command and returns what it prints to standard output. The exit status is dropped,
// so a caller has to judge by the text, and has to add 2>&1 to see errors in it. The loop ends at
// the first read that gives no bytes.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "popen failed";
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

struct archiveEntry {
    std::string name;
    int method = -1;  // 0 stored, 8 deflated, as Python's zipfile reads them
    std::string data;
};

// The entries in order with their methods (from Python's zipfile, which also checks every
// CRC) and their bytes (from our reader).
std::vector<archiveEntry> readArchive(const fs::path& p) {
    std::vector<archiveEntry> out;
    auto zip = base::zip::Reader::Open(readFile(p), {.total = 1ull << 32, .entries = 100000});
    EXPECT_TRUE(zip) << p << ": " << (zip ? "" : zip.error().message());
    // A failure to open is recorded as a failed expectation and the caller gets an empty list.
    if (!zip) return out;
    for (const auto& n : zip->Names()) out.push_back({n, -1, *zip->Read(n, 1 << 28)});
    const fs::path script = p.parent_path() / "methods.py";
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before Python starts.
    std::ofstream(script) << "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "for i in z.infolist(): print(i.compress_type)\n";
    std::istringstream methods(run("python3 " + script.string() + " " + p.string() + " 2>&1"));
    // Python prints one number per entry in the archive's order, and the numbers are matched to
    // our reader's entries by position.
    for (auto& e : out) methods >> e.method;
    return out;
}

// Keeps the order in which the object lists its members, so a comparison with a list of names
// checks their order as well.
std::vector<std::string> keysOf(const base::json::Value& v) {
    std::vector<std::string> k;
    for (const auto& [name, _] : v.members()) k.push_back(name);
    return k;
}

// Looks through the folder and everything below it for names with the prefix of unfinished
// archives. Tests call it after a run to see that neither success nor refusal leaves one behind.
bool draftLeft(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().starts_with(".kubra-frames-")) return true;
    return false;
}

// Gives each test a fresh folder with a small scene and an empty workspace, then runs the editor
// there as a separate process. The two roles from the fixture are kept because the expected names
// and keys are built from them.
struct FrameRun : ::testing::Test {
    void SetUp() override {
        dir = kubra::testing::FreshDir("frame-run");
        auto scene = testing::smallFrameScene();
        ASSERT_TRUE(scene) << scene.error().message();
        first = scene->first;
        second = scene->second;
        ASSERT_TRUE(writeNewScene((dir / "small.kubscene").string(), scene->archive));
        fs::create_directories(dir / "ws");
    }
    // A failed test keeps its folder to look into, as does any when pictures are kept.
    void TearDown() override {
        if (!HasFailure() && !std::getenv("KUBRA_KEEP_PICTURES")) fs::remove_all(dir);
    }
    kubra::testing::EditorResult editor(std::vector<std::string> args, const std::string& scene = "small.kubscene") {
        // The workspace option goes in front and the scene comes last, so a test names just the
        // options it is about. Output names such as t.zip are relative and end up in the test's
        // folder.
        args.insert(args.begin(), "--workspace=" + (dir / "ws").string());
        args.push_back(scene);
        return runEditor(dir, args);
    }
    std::string role(int64_t r) const { return std::to_string(r); }
    fs::path dir;
    int64_t first = 0, second = 0;
};

// Every frame: a 480 × 270 PNG of colour type 6 that ffprobe reads as RGBA.
void expectFrames(const std::vector<archiveEntry>& entries, size_t from, const fs::path& dir, bool alone) {
    for (size_t i = from; i < entries.size(); ++i) {
        const auto& e = entries[i];
        EXPECT_EQ(e.method, 0) << e.name << " is not stored";
        ASSERT_GT(e.data.size(), 26u);
        // In a PNG the signature takes 8 bytes, the header chunk's length and type 8 more, width
        // and height another 8 and the bit depth 1. That puts the colour type at offset 25, and 6
        // stands for colour with alpha. The size check above it keeps the index in range.
        EXPECT_EQ(e.data[25], 6) << e.name << ": not RGBA";
        auto img = base::DecodePNG(e.data);
        ASSERT_TRUE(img) << e.name;
        ASSERT_EQ(img->Width, 480);
        ASSERT_EQ(img->Height, 270);
        // An actor drawn alone does not reach the first or the last row, so a pixel there that is
        // not clear comes from the stage.
        if (alone) {
            bool clear = true;
            for (int x = 0; x < 480; ++x) clear = clear && !img->at(x, 0).A && !img->at(x, 269).A;
            EXPECT_TRUE(clear) << e.name << ": the stage shows behind an actor drawn alone";
        }
    }
    const fs::path png = dir / "probe.png";
    // Only the last entry goes to ffprobe, as a second opinion beside our own decoder. The list
    // must not be empty here. The temporary stream is closed before the command runs.
    std::ofstream(png, std::ios::binary) << entries.back().data;
    EXPECT_EQ(run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt -of csv=p=0 " +
                  png.string()),
              "480,270,rgba\n");
}

TEST_F(FrameRun, TimelineOfAnActorMotionIsItsFramesAlone) {
    const auto r = editor({"--animation-zip", "t.zip", "--play-id", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto entries = readArchive(dir / "t.zip");
    // The manifest and three frames. JSON is deflated, while PNG data is compressed already and is
    // stored as it is.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "timeline.json");
    EXPECT_EQ(entries[0].method, 8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[size_t(i) + 1].name, "frames/000" + std::to_string(i) + ".png");
    expectFrames(entries, 1, dir, true);

    const std::string& text = entries[0].data;
    // The raw text is compared because parsing would hide the layout: an indent of two spaces,
    // this order of keys and a single newline at the end.
    EXPECT_TRUE(text.starts_with("{\n  \"schema\": \"kubra-frames/v1\",\n  \"name\": \"構え\",")) << text;
    EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("\n\n"));
    auto m = base::json::Parse(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(keysOf(*m), (std::vector<std::string>{"schema", "name", "width", "height", "rate", "frames", "loop",
                                                    "isolated", "actors", "clips", "events"}));
    EXPECT_EQ(m->find("frames")->asInt(), 3);
    EXPECT_TRUE(m->find("loop")->asBool());
    EXPECT_TRUE(m->find("isolated")->asBool());
    EXPECT_EQ(keysOf(*m->find("actors")), std::vector<std::string>{role(first)});
    ASSERT_EQ(m->find("events")->items().size(), 1u);
    // The event of a lone motion has a clip and a start and nothing else, so no source or target
    // key may appear.
    EXPECT_EQ(keysOf(m->find("events")->items()[0]), (std::vector<std::string>{"clip", "start"}));
    EXPECT_FALSE(draftLeft(dir));

    // The same scene gives the same bytes.
    ASSERT_EQ(editor({"--animation-zip", "again.zip", "--play-id", "1"}).status, 0);
    // Equal bytes mean that nothing which differs between two runs, such as the time of day, may
    // get into the archive.
    EXPECT_EQ(readFile(dir / "again.zip"), readFile(dir / "t.zip"));
}

TEST_F(FrameRun, TimelineOfASequenceListsItsEventsClipsAndActors) {
    // Starting at tick 1 must not shorten the export: the archive still has three frames, numbered
    // from 0000 to 0002.
    const auto r = editor({"--animation-zip", "s.zip", "--play-id", "4", "--play-tick", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto entries = readArchive(dir / "s.zip");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.back().name, "frames/0002.png");
    // The stage is part of a sequence's picture, so the check for clear rows is switched off.
    expectFrames(entries, 1, dir, false);
    auto m = base::json::Parse(entries[0].data);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->find("name")->text(), "掛け合い");
    EXPECT_FALSE(m->find("isolated")->asBool());
    std::vector<std::string> roles = {role(first), role(second)};
    // The keys are sorted as text, not as numbers, so the expected roles are sorted the same way.
    // As text, 10 comes before 9.
    std::sort(roles.begin(), roles.end());
    EXPECT_EQ(keysOf(*m->find("actors")), roles);
    const auto& clips = m->find("clips")->items();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].find("id")->asInt(), 1);
    EXPECT_EQ(clips[1].find("id")->asInt(), 2);
    const auto& events = m->find("events")->items();
    ASSERT_EQ(events.size(), 2u);
    // The second event runs between two actors, so it names the first as its source and the second
    // as its target.
    EXPECT_EQ(events[1].find("source")->asInt(), first);
    EXPECT_EQ(events[1].find("target")->asInt(), second);
    EXPECT_FALSE(draftLeft(dir));
}

TEST_F(FrameRun, ActionsArchiveHasAFolderPerActorMotion) {
    const auto r = editor({"--actions-zip", "a.zip"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto entries = readArchive(dir / "a.zip");
    // Roles are padded to two digits and clip IDs to six, so a role of 7 would give
    // actors/07/000001-idle/. Frames are numbered from 0 within each folder, three for the idle
    // motion and four for the attack.
    const std::string idle = fmt::format("actors/{:02d}/000001-idle/", first);
    const std::string attack = fmt::format("actors/{:02d}/000007-attack/", second);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"actions.json", idle + "0000.png", idle + "0001.png", idle + "0002.png",
                                               attack + "0000.png", attack + "0001.png", attack + "0002.png",
                                               attack + "0003.png"}));
    EXPECT_EQ(entries[0].method, 8);
    expectFrames(entries, 1, dir, true);

    const std::string& text = entries[0].data;
    // The angle brackets and the ampersand must be written as escapes. This is looked for in the
    // raw text, as the parser would turn the escapes back into the characters.
    EXPECT_NE(text.find("\"一撃 \\u003c\\u0026\\u003e\""), std::string::npos) << text;
    auto m = base::json::Parse(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(keysOf(*m), (std::vector<std::string>{"schema", "width", "height", "rate", "actors", "actions"}));
    EXPECT_EQ(m->find("schema")->text(), "kubra-actions/v1");
    const auto& actions = m->find("actions")->items();
    ASSERT_EQ(actions.size(), 2u);
    // The clip's own keys, then the folder; cues only where the motion has some.
    EXPECT_EQ(keysOf(actions[0]).back(), "folder");
    // The manifest names the folder without the slash at its end, which the expected value drops.
    EXPECT_EQ(actions[0].find("folder")->text(), idle.substr(0, idle.size() - 1));
    EXPECT_EQ(keysOf(actions[1]).back(), "cues");
    EXPECT_FALSE(actions[1].find("cues")->items().empty());
    EXPECT_FALSE(draftLeft(dir));

    ASSERT_EQ(editor({"--actions-zip", "again.zip"}).status, 0);
    EXPECT_EQ(readFile(dir / "again.zip"), readFile(dir / "a.zip"));
}

// The track's frame for a tick: the last frame that starts at or before it.
const gamepack::Frame* frameAt(const gamepack::Track& t, int64_t tick) {
    // Keeps the last match in list order, so the frames must be sorted by tick. The result is null
    // if no frame has started by then.
    const gamepack::Frame* at = nullptr;
    for (const auto& f : t.Frames)
        if (f.Tick <= tick) at = &f;
    return at;
}

TEST_F(FrameRun, GamePackOfTheWholeSceneHoldsEveryActorMotionAndSequence) {
    const auto r = editor({"--game-zip", "g.zip"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto entries = readArchive(dir / "g.zip");
    // At least one atlas page and the manifest, which comes last. The loop over the pages relies
    // on this, as it stops one short of the end.
    ASSERT_GE(entries.size(), 2u);
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        EXPECT_TRUE(entries[i].name.starts_with("atlas/")) << entries[i].name;
        EXPECT_EQ(entries[i].method, 0) << entries[i].name;
    }
    EXPECT_EQ(entries.back().name, "game.json");
    EXPECT_EQ(entries.back().method, 8);
    EXPECT_EQ(entries.back().data.find('\n'), std::string::npos) << "game.json is not compact";

    auto review = gamepack::OpenReview(readFile(dir / "g.zip"));
    ASSERT_TRUE(review) << review.error().message();
    const gamepack::Manifest& m = review->Manifest();
    ASSERT_EQ(m.Tracks.size(), 3u);
    // Actor motions come first and the sequence after them, although its ID 4 is lower than the
    // attack's 7.
    EXPECT_EQ(m.Tracks[0].ID, 1);
    EXPECT_EQ(m.Tracks[1].ID, 7);
    EXPECT_EQ(m.Tracks[2].ID, 4);
    EXPECT_EQ(m.Tracks[2].Kind, "sequence");
    // The lengths of the three tracks in the same order: idle 3, attack 4 and the sequence 3,
    // which makes 10.
    EXPECT_EQ(m.Metrics.Ticks, 3 + 4 + 3);
    EXPECT_EQ(m.Actors.size(), 3u) << "every actor of the set";
    for (const auto& f : m.Tracks[2].Frames) {
        // A sequence shows the whole stage, so its pivot is the fixed centre of 480 × 270 and its
        // frames carry no sockets or boxes.
        EXPECT_EQ(f.Pivot, (gamepack::Pixel{240, 135}));
        EXPECT_TRUE(f.Sockets.empty());
        EXPECT_FALSE(f.Hurt || f.Ground || f.Hit);
    }
    // The attack's hit window covers ticks 1 and 2, not its end tick 3.
    const gamepack::Track& attack = m.Tracks[1];
    // Walks the ticks rather than the frames, as a frame may stand for several ticks. The body and
    // ground boxes have to be there at each of the four ticks, the hit box just at two of them.
    for (int64_t tick = 0; tick < 4; ++tick) {
        const gamepack::Frame* f = frameAt(attack, tick);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(bool(f->Hit), tick == 1 || tick == 2) << "tick " << tick;
        EXPECT_TRUE(f->Hurt && f->Ground);
        EXPECT_EQ(f->Sockets.size() >= 7, true);
    }
    // Pivots are kept to three decimals, so rounding one again must leave it alone. A value of
    // 240.1234 would become 240.123 and fail.
    for (const auto& t : m.Tracks)
        for (const auto& f : t.Frames)
            for (double v : f.Pivot) EXPECT_EQ(v, std::round(v * 1000) / 1000);
    EXPECT_FALSE(draftLeft(dir));

    ASSERT_EQ(editor({"--game-zip", "again.zip"}).status, 0);
    EXPECT_EQ(readFile(dir / "again.zip"), readFile(dir / "g.zip"));
}

TEST_F(FrameRun, GamePackOfOneActorInDirectionsTakesFreshTrackIDs) {
    struct Case {
        int directions;
        std::vector<int64_t> ids;
    };
    // The first direction keeps the motion's own ID 1 and the others take the lowest free ones. 2,
    // 4 and 7 are used by the scene's other clips and its sequence, so four directions give 1, 3,
    // 5, 6 and eight carry on from 8 to 11.
    const Case cases[] = {{4, {1, 3, 5, 6}}, {8, {1, 3, 5, 6, 8, 9, 10, 11}}};
    for (const auto& c : cases) {
        const std::string out = "d" + std::to_string(c.directions) + ".zip";
        const auto r = editor({"--game-zip", out, "--game-role", role(first), "--directions", std::to_string(c.directions)});
        ASSERT_EQ(r.status, 0) << r.err;
        auto review = gamepack::OpenReview(readFile(dir / out));
        ASSERT_TRUE(review) << review.error().message();
        const auto& tracks = review->Manifest().Tracks;
        ASSERT_EQ(tracks.size(), c.ids.size());
        for (size_t j = 0; j < tracks.size(); ++j) {
            EXPECT_EQ(tracks[j].ID, c.ids[j]);
            // The IDs differ, yet all tracks point back to motion 1 and to the same role, and
            // their direction counts up from 0.
            EXPECT_EQ(tracks[j].Motion, 1);
            EXPECT_EQ(tracks[j].Directions, c.directions);
            EXPECT_EQ(tracks[j].Direction, int64_t(j));
            EXPECT_EQ(tracks[j].Role, first);
        }
        // A turned actor is another picture.
        EXPECT_NE(tracks[0].Frames[0].Sprite, tracks[1].Frames[0].Sprite);
        // The motion is 3 ticks long and is rendered once per direction, which gives 12 ticks for
        // four directions and 24 for eight.
        EXPECT_EQ(review->Manifest().Metrics.Ticks, 3 * c.directions);
    }
    EXPECT_FALSE(draftLeft(dir));
}

TEST_F(FrameRun, RefusedExportsWriteNothing) {
    {
        auto scene = testing::smallFrameScene();
        ASSERT_TRUE(scene);
        auto effects = scene->archive;
        // A reference into the copied archive, so the edits below reach the file that is written.
        // One clip remains and no sequence, and the first case expects the editor to find no model
        // action in it.
        auto& lib = *effects.manifest.Animation;
        lib.Clips = std::vector<animation::Clip>{lib.Clips->at(1)};
        lib.Sequences.reset();
        ASSERT_TRUE(writeNewScene((dir / "effects.kubscene").string(), effects));
        auto bare = scene->archive;
        // Without a library the scene also gets the v1 schema name and layers without roles. The
        // assertion on the write shows that the result is still accepted as a scene, so the
        // refusal comes from the export.
        bare.manifest.Animation.reset();
        bare.manifest.Schema = "kubra-scene/v1";
        for (auto& l : bare.manifest.Layers) l.Role = 0;
        auto written = writeNewScene((dir / "bare.kubscene").string(), bare);
        ASSERT_TRUE(written) << written.error().message();
    }
    std::ofstream(dir / "exists.zip") << "keep";
    struct Case {
        std::vector<std::string> args;
        std::string scene;
        std::string message;
    };
    // Apart from the two cases with exists.zip, the output is x.zip throughout. A single check at
    // the end then shows that none of these runs created it.
    const Case cases[] = {
        {{"--actions-zip", "x.zip"}, "effects.kubscene", "scene has no model actions"},
        {{"--game-zip", "x.zip"}, "bare.kubscene", "scene has no motion library"},
        {{"--game-zip", "x.zip", "--game-role", "99"}, "small.kubscene", "指定されたモデルは演者ではありません"},
        {{"--animation-zip", "exists.zip", "--play-id", "1"}, "small.kubscene", "create exists.zip: file exists"},
        {{"--game-zip", "exists.zip"}, "small.kubscene", "create exists.zip: file exists"},
        {{"--game-zip", "x.zip", "--play-id", "1"}, "small.kubscene",
         "--game-zip exports the entire scene and cannot be combined with another animation export"},
    };
    for (const auto& c : cases) {
        const auto r = editor(c.args, c.scene);
        EXPECT_EQ(r.status, 1) << c.message;
        // The message is compared with the end of the last line, so the editor may put something
        // in front of it.
        EXPECT_TRUE(r.lastLine.ends_with(c.message)) << c.message << " / " << r.lastLine;
    }
    const auto missing = editor({"--animation-zip", "nope/t.zip", "--play-id", "1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.lastLine.ends_with("no such file or directory")) << missing.lastLine;
    // The folder that does not exist has to appear in the message; which file in it is named is
    // left open.
    EXPECT_NE(missing.lastLine.find("nope/"), std::string::npos) << missing.lastLine;

    EXPECT_FALSE(fs::exists(dir / "x.zip"));
    // A refused export must leave the file that was in its way as it was, not emptied or replaced.
    EXPECT_EQ(readFile(dir / "exists.zip"), "keep");
    EXPECT_FALSE(draftLeft(dir));
}

}  // namespace
}  // namespace kubra::editor
