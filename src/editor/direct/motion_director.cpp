/*
 * Runs the rounds of a three-take comparison behind a single tool and remembers the open board
 * between calls. server wraps call, which takes the lock, works on a copy of the board and hands
 * start and revise to round; round builds the takes, audits them and has their pictures made. The
 * copy replaces current_ only once all of that has succeeded. A board begins with start, may go
 * through revise, and closes with finish or stop; every round gets a new ID, which revise, finish
 * and stop must quote.
 */
#include "editor/direct/motion_director.h"

#include <openssl/rand.h>

#include <algorithm>

#include "base/text.h"
#include "editor/direct/choreography.h"
#include "editor/produce/scene_audit.h"
#include "gamepack/export_file.h"

namespace kubra::editor {

using base::Error;
using base::Result;
using json::Value;

namespace {

// The limits quoted in this text are enforced elsewhere, the rounds by kMaxRounds and the score of
// 4 by a literal in call, so a change to one needs the other.
constexpr std::string_view kDescription =
    "Call catalog first, then start with a target and gameplay goal. Inspect image rows A, B, C and the optional "
    "synced silent video (60 fps; shorter takes hold last frame). Review all three, then revise from the best "
    "minimum score (sum breaks ties, A kept on ties). Max 4 rounds. Finish needs all winner scores >=4. Edits "
    "affect all sequences sharing edited clips. Save only to a new scene named at launch. Stop discards board.";

// The role of every actor layer to the size of its model.
animation::Roles sceneRoles(const sceneArchive& scene) {
    animation::Roles roles;
    const auto& layers = scene.manifest.Layers;
    // Stops at the shorter of the two lists; of two actor layers with the same role, the later one
    // gives the size.
    for (size_t i = 0; i < layers.size() && i < scene.layers.size(); ++i)
        if (!layers[i].Stage) roles[layers[i].Role] = scene.layers[i].Size;
    return roles;
}

// The input schema, with the descriptions of the bend's members put in where the bend
// appears (the library's bend record carries them apart from its fields).
Value inputSchema() {
    Value schema = kubra::studio::schema::of<directInput>();
    // Returns a pointer into the schema itself, so setting a description edits it in place. A name
    // missing on the way gives null, and the field then goes without its description.
    auto member = [](Value& v, std::initializer_list<std::string_view> path) -> Value* {
        Value* at = &v;
        for (auto name : path) {
            Value* next = nullptr;
            for (auto& [key, value] : at->members())
                if (key == name) next = &value;
            if (!next) return nullptr;
            at = next;
        }
        return at;
    };
    if (Value* bend = member(schema, {"properties", "ideas", "items", "properties", "edits", "items", "properties",
                                      "bend", "properties"}))
        for (const auto& t : animation::BendDescriptions())
            if (Value* field = member(*bend, {t.Name})) field->set("description", Value::string(std::string(t.Description)));
    return schema;
}

// Gets the value by encoding the record as text and parsing it back. If either step fails the
// client receives an empty object, not an error.
Value resultValue(const directResult& r) {
    auto text = json::Encode(r);
    if (!text) return Value::object();
    auto v = json::Parse(*text);
    return v ? *v : Value::object();
}

}  // namespace

std::string_view directDescription() { return kDescription; }

Error cancelledError() { return Error(std::string(kCancelled)); }

std::string newBoardID() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    unsigned char bytes[17];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no safe board without the system's randomness
    std::string id;
    for (int i = 0; i < 26; ++i) {
        const int bit = i * 5;
        // Takes five bits from a 16-bit window over two bytes, highest first. For i = 1, bit is 5
        // and the shift 6, which gives the last three bits of byte 0 and the first two of byte 1.
        // The final character starts at bit 125 and reads bytes 15 and 16, so all 17 bytes are
        // needed.
        const unsigned v = (unsigned(bytes[bit / 8]) << 8 | (bit / 8 + 1 < 17 ? bytes[bit / 8 + 1] : 0)) >> (11 - bit % 8);
        id += alphabet[v & 31];
    }
    return id;
}

// library_ copies from scene_, not from the moved-from parameter, so scene_ must stay declared
// before it. A scene without animation gets an empty library.
motionDirector::motionDirector(sceneArchive scene, std::string out, renderFunc render, videoEncoder encode)
    : scene_(std::move(scene)),
      library_(std::make_shared<const animation::Library>(
          scene_.manifest.Animation ? *scene_.manifest.Animation : animation::Library{})),
      out_(std::move(out)),
      render_(std::move(render)),
      encode_(std::move(encode)) {}

directResult motionDirector::current() const {
    // call holds the same mutex while it renders, so this waits for a running call to end. Code
    // that runs inside call must not use it, or it would lock mu_ twice.
    std::lock_guard lock(mu_);
    return current_;
}

std::unique_ptr<kubra::studio::McpServer> motionDirector::server() {
    kubra::studio::Tool tool = kubra::studio::stoppableTool<directInput>(
        "direct_motion", std::string(kDescription),
        [this](const directInput& in, std::stop_token stop) -> kubra::studio::ToolResult {
            auto r = call(stop, in);
            if (!r) return kubra::studio::toolError(r.error().message());
            kubra::studio::ToolResult out;
            const auto& [pictures, result] = *r;
            if (pictures) {
                out.Content.push_back(kubra::studio::imageContent(pictures->png));
                if (!pictures->mp4.empty()) {
                    Value resource = Value::object({
                        {"uri", Value::string("kubra://direct/" + result.board + ".mp4")},
                        {"mimeType", Value::string("video/mp4")},
                        {"blob", Value::string(kubra::studio::base64(pictures->mp4))},
                    });
                    out.Content.push_back(
                        Value::object({{"type", Value::string("resource")}, {"resource", std::move(resource)}}));
                }
            }
            out.Structured = resultValue(result);
            return out;
        });
    tool.InputSchema = inputSchema();
    tool.OutputSchema = Value::object({{"type", Value::string("object")}});
    return std::make_unique<kubra::studio::McpServer>(std::vector<kubra::studio::Tool>{std::move(tool)},
                                               kubra::studio::serverIdentity{"kubra-direct", "0.1.0"});
}

std::vector<int64_t> motionDirector::affectedSequences(const takeInfo& take) const {
    std::vector<int64_t> changed;
    for (const auto& c : take.clips) {
        // Compares with the library loaded at launch, not with the previous round, so edits
        // carried over into a later take A still count. A clip the library does not know counts as
        // changed too.
        const animation::Clip* was = library_->Clip(c.ID);
        if (!was || !sameClip(*was, c)) changed.push_back(c.ID);
    }
    std::vector<int64_t> out;
    for (const auto& seq : library_->SequenceList()) {
        if (!seq.Events) continue;
        const bool plays = std::any_of(seq.Events->begin(), seq.Events->end(), [&](const animation::Event& e) {
            return std::find(changed.begin(), changed.end(), e.Clip) != changed.end();
        });
        if (plays) out.push_back(seq.ID);
    }
    return out;
}

// Works on its own copies of the board and of take A, so any error simply drops the half-built
// round. pictures is filled last, after the final stop check.
Result<directResult> motionDirector::round(std::stop_token stop, const directInput& in, directResult work, takeInfo a,
                                           std::optional<takePreview>& pictures) {
    std::vector<takeIdea> ideas = in.ideas;
    if (!in.focus.empty()) {
        if (in.focus != "choreography" || !ideas.empty()) return Error("focus は choreography のみで、ideas と併用できません");
        auto made = choreography(a);
        ideas.assign(made.begin(), made.end());
    }
    const animation::Roles roles = sceneRoles(scene_);
    auto takes = compareTakes(ideas, work.target, roles, a);
    if (!takes) return takes.error();
    work.video = in.video;
    work.round += 1;
    work.board = newBoardID();
    work.takes = std::move(*takes);
    for (size_t i = 0; i < work.takes.size(); ++i) {
        if (stop.stop_requested()) return cancelledError();
        takeInfo& take = work.takes[i];
        take.affected_sequences = affectedSequences(take);
        if (i == 0 && work.round > 1) continue;  // A keeps what was found when it was made
        // The audit sees the whole scene with just this take's library swapped in; scene_ stays as
        // loaded.
        sceneArchive copy = scene_;
        copy.manifest.Animation = *take.book;
        auto found = audit(copy);
        if (!found) return found.error();
        take.issues = found->Issues;
    }
    auto made = preview(stop, in.video, work);
    if (!made) return made.error();
    if (stop.stop_requested()) return cancelledError();
    pictures = std::move(*made);
    return work;
}

Result<std::pair<std::optional<takePreview>, directResult>> motionDirector::call(std::stop_token stop,
                                                                                 const directInput& in) {
    std::lock_guard lock(mu_);
    directResult work = current_;
    if (stop.stop_requested()) return cancelledError();
    if (in.save && in.action != "finish") return Error("保存は finish のみです");
    std::optional<takePreview> pictures;
    // Answers with or without an open board, and shows the library as loaded, not the edited
    // takes.
    if (in.action == "catalog") {
        directResult r;
        r.catalog = *library_;
        r.board = current_.board;
        return std::pair{pictures, std::move(r)};
    }
    if (in.action == "start") {
        if (!current_.board.empty() || base::TrimSpace(in.goal).empty())
            return Error("進行中の比較を終了し、ゲーム上の目的を指定してください");
        work = directResult{};
        work.goal = in.goal;
        work.target = in.target;
        auto a = describeTake(library_, in.target, "原案");
        if (!a) return a.error();
        auto next = round(stop, in, std::move(work), std::move(*a), pictures);
        if (!next) return next.error();
        current_ = *next;
        return std::pair{std::move(pictures), std::move(*next)};
    }
    // The empty check matters on its own: with no board open, an empty in.board would otherwise
    // match.
    if (current_.board.empty() || in.board != current_.board) return Error("比較 ID が古いか未指定です");
    if (in.action == "stop") {
        current_ = directResult{};
        return std::pair{pictures, directResult{}};
    }
    if (in.action != "revise" && in.action != "finish") return Error("操作が不正です");

    auto choice = chooseTake(current_.takes, in.reviews);
    if (!choice) return choice.error();
    // Without video only the sampled ticks are on show, so a review citing another tick is
    // refused.
    if (!current_.video)
        for (size_t i = 0; i < 3; ++i) {
            const auto& samples = current_.takes[i].samples;
            if (std::find(samples.begin(), samples.end(), in.reviews[i].tick) == samples.end())
                return Error("画像にある時刻を引用してください");
        }
    const std::string letter(1, char('A' + choice->winner));
    work.winner = letter;
    takeDecision decision;
    // Take A is left out: it is the base that B and C were derived from.
    for (size_t i = 1; i < 3; ++i) decision.ideas.push_back({current_.takes[i].intent, current_.takes[i].edits});
    decision.board = current_.board;
    decision.winner = letter;
    decision.reviews = in.reviews;
    work.history.push_back(std::move(decision));
    // Refers into current_, so current_ may be replaced only after the last use of winner; round
    // takes its own copy.
    const takeInfo& winner = current_.takes[choice->winner];

    if (in.action == "finish") {
        // A single 3 among the winner's scores is enough to refuse; the board stays open for
        // revise or stop.
        if (choice->minimum < 4) return Error("最低評価が4未満です。改善または停止してください");
        if (in.save) {
            if (out_.empty()) return Error("起動時に --out が必要です");
            sceneArchive copy = scene_;
            copy.manifest.Animation = *winner.book;
            copy.manifest.Resume.reset();
            // Encoding comes before the export is begun, and the board is cleared only after the
            // write. A failure in either returns with the board still open, so finish can be
            // called again.
            auto bytes = copy.encode();
            if (!bytes) return bytes.error();
            if (auto w = gamepack::writeNewExport(out_, [&](gamepack::exportFile& f) { return f.Write(*bytes); }); !w)
                return w.error();
            work.saved = true;
        }
        current_ = directResult{};
        return std::pair{pictures, std::move(work)};
    }
    // start makes round 1 and three revisions bring it to 4. A fourth is refused here, while
    // finish and stop still work.
    if (work.round >= kMaxRounds) return Error("比較は4回までです。採用条件を満たさなければ stop してください");
    auto next = round(stop, in, std::move(work), winner, pictures);
    if (!next) return next.error();
    current_ = *next;
    return std::pair{std::move(pictures), std::move(*next)};
}

}  // namespace kubra::editor
