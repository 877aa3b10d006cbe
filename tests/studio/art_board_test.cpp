// Art boards: rounds of takes, grading and the winner, limits and errors.
#include "studio/art_board.h"

#include <fstream>

#include "render_fixture.h"
#include "studio/starter_models.h"

namespace kubra::studio::testing {
namespace {

// Builds one grade object as raw JSON. The evidence goes in unescaped, so a quote or backslash in
// it would break the request. The default evidence is acceptable, so callers normally vary just
// the three scores.
std::string grade(int a, int b, int c, const std::string& evidence = "view 0 reads well; the tail is lost in 4") {
    return R"({"intent":)" + std::to_string(a) + R"(,"readability":)" + std::to_string(b) + R"(,"craft":)" +
           std::to_string(c) + R"(,"evidence":")" + evidence + "\"}";
}
// Gives a "grades" member without surrounding braces, so it can be passed as the rest of act() and
// joined by "+" with further members such as focus or variants. The order matters: entry i grades
// row i, starting with A.
std::string grades(const std::vector<std::string>& g) {
    std::string out = R"("grades":[)";
    for (size_t i = 0; i < g.size(); ++i) out += (i ? "," : "") + g[i];
    return out + "]";
}

// Drives the direct_art tool as a client would, through JSON calls, and then compares the reply
// with the board held by the agent. The helpers paste raw JSON fragments together, so a test can
// leave out, repeat or distort a member freely.
class ArtBoardTest : public RenderTest {
protected:
    // An empty string stands for "no board yet", which act() takes as the sign to leave board_id
    // out.
    std::string boardID() const { return agent_->board() ? agent_->board()->Report.BoardID : ""; }
    // Sends the ID of the board as it is now, so a test sees the error it is after and not the one
    // for an outdated ID. Tests of that check go through call() directly. The rest must be members
    // without a leading comma.
    Value act(const std::string& action, const std::string& rest = "") {
        std::string body = R"("action":")" + action + "\"";
        if (!boardID().empty()) body += R"(,"board_id":")" + boardID() + "\"";
        if (!rest.empty()) body += "," + rest;
        return call("direct_art", args(body));
    }
    // Also works after a stop: the agent still holds the stopped board, so act() sends its ID
    // along with the new start.
    Value startBoard(const std::string& rest = "") {
        return act("start", R"("goal":"a harbour cat that reads at game size")" + (rest.empty() ? "" : "," + rest));
    }
    // Returns the looks in row order, so the first is row A. Nothing is checked for null here:
    // call it on a successful report, whose rows each have a recipe with a look.
    std::vector<std::string> looks(const Value& report) {
        std::vector<std::string> out;
        for (const Value& row : report.find("rows")->items()) out.push_back(row.find("recipe")->find("look")->text());
        return out;
    }
};

// Covers the defaults of a plain start: the rows, the directions, the light and the layout of the
// sheet.
TEST_F(ArtBoardTest, StartWithoutVariantsDrawsTheFourAutomaticRows) {
    start();
    Value r = startBoard();
    ASSERT_FALSE(isError(r)) << text(r);
    const Value& s = structured(r);
    EXPECT_EQ(looks(s), (std::vector<std::string>{"quarter", "toon sky", "dark fantasy", "anime"}));
    std::vector<std::string> labels, outlines;
    for (const Value& row : s.find("rows")->items()) {
        labels.push_back(row.find("label")->text());
        // Row A has no outline member at all. Recording it as "" keeps the list in step with the
        // labels.
        const Value* o = row.find("recipe")->find("outline");
        outlines.push_back(o ? o->text() : "");
        // A row with nothing to report leaves blocked and surface_delta out instead of sending
        // them empty, so absence is what is tested.
        EXPECT_FALSE(row.find("blocked")) << labels.back();
        EXPECT_FALSE(row.find("surface_delta"));
        EXPECT_EQ(row.find("changed_voxels")->asInt(), 0);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(outlines, (std::vector<std::string>{"", "tone", "brush", "solid"}));
    // 0 and 4 are opposite directions, so the default set meets the rule that a start with its own
    // directions is held to.
    EXPECT_EQ(*base::json::Encode(*s.find("directions")), "[0,2,4]");
    EXPECT_EQ(s.find("light")->text(), "day");
    EXPECT_EQ(s.find("round")->asInt(), 1);
    EXPECT_EQ(s.find("state")->text(), "review");
    EXPECT_EQ(s.find("board_id")->text().size(), 32u);
    EXPECT_FALSE(s.find("history"));

    // Every take from every direction, each framed by the base model.
    const auto views = drawn();
    // 4 rows times 3 directions.
    ASSERT_EQ(views.size(), 12u);
    for (const auto& v : views) EXPECT_TRUE(v.framed);
    // Index 3 is the first view of row B, which shows that drawing goes row by row. Going
    // direction by direction, it would be the first view of row D, "anime".
    EXPECT_EQ(views[3].view.Look, "toon sky");
    EXPECT_EQ(views[3].view.Outline, Outline::Tone);

    const auto imgs = images(r);
    ASSERT_EQ(imgs.size(), 1u);
    // One sheet holds everything: a column for each direction and a row for each take, in cells of
    // 484 by 302 pixels, so 1452 by 1208 here.
    EXPECT_EQ(imgs[0].Width, 484 * 3);
    EXPECT_EQ(imgs[0].Height, 302 * 4);
    // The label row of B / VIEW 2 is drawn; the cell behind the render is the dark grey.
    bool label = false;
    // Searches x 500 to 597 and y 311 to 323, inside the cell of the second row and second column.
    // One pixel in the label colour is enough, so the exact shape of the letters doesn't matter.
    for (int x = 484 + 16; x < 484 + 16 + 14 * 7; ++x)
        for (int y = 302 + 9; y < 302 + 22; ++y) label = label || imgs[0].at(x, y) == base::RGBA{255, 200, 127, 255};
    EXPECT_TRUE(label);
    EXPECT_EQ(imgs[0].at(484 + 2, 302 + 30), (base::RGBA{43, 48, 57, 255}));
    // Offset 482 is still inside the cell: x is 966 and the next column begins at 968.
    EXPECT_EQ(imgs[0].at(484 + 482, 302 + 30), (base::RGBA{23, 25, 28, 255}));
    // Leaves the sheet on disk to be looked at; no expectation reads it back.
    std::ofstream("/tmp/art-board.png", std::ios::binary) << decode64(r.find("content")->items()[0].find("data")->text());
}

// Checks refusals in two settings, first with no board and then with one under review. The brief
// and the cat's revision are taken at the start and must be the same at the end.
TEST_F(ArtBoardTest, BadStartsAndActionsChangeNoBoard) {
    start();
    const Brief brief = agent_->Current();
    const std::string revision = catRevision();
    struct Case {
        std::string action, rest, message;
    };
    const std::string goal = R"("goal":"a cat")";
    // These run without a board, so act() sends no ID. The direction cases each break one rule:
    // [0,2] lacks 4, the opposite of 0; [0,4,2,6,1] has it but holds five; [3] is a single view; 9
    // in [1,5,9] is out of range.
    const Case early[] = {
        {"resume", "", "比較は未開始です"},
        {"start", goal + R"(,"focus":"finish")", "focus は revise で variants と分けて指定してください"},
        {"start", R"("goal":"   ")", "制作の狙いを指定してください"},
        {"start", R"("goal":")" + std::string(3201, 'g') + "\"", "制作の狙いを指定してください"},
        {"start", goal + "," + grades({grade(5, 5, 5)}), "制作の狙いを指定してください"},
        {"start", goal + R"(,"directions":[0,2])", "2〜4 方向で先頭の反対側も指定してください"},
        {"start", goal + R"(,"directions":[0,4,2,6,1])", "2〜4 方向で先頭の反対側も指定してください"},
        {"start", goal + R"(,"directions":[3])", "2〜4 方向で先頭の反対側も指定してください"},
        {"start", goal + R"(,"directions":[1,5,9])", "directions must be distinct values from 0 to 7"},
        {"start", goal + R"(,"light":"noon")", "expected day, dusk or night"},
        {"start", goal + R"(,"variants":[{"look":"anime"}])", "比較用に 2 案以上指定してください"},
        {"start", goal + R"(,"variants":[{"look":"anime"},{"look":"gothic"},{"look":"cinematic"},{"look":"miniature"}])",
         "新案は 3 件までです"},
        {"start", goal + R"(,"variants":[{"look":"anime"},{"look":"plastic"}])",
         "expected quarter, toon sky, toon ink, anime, pixel flat, storybook, dark fantasy, gothic, realistic, "
         "cinematic, miniature or dark pixel"},
        {"stop", "", "比較中の条件は変更できません"},
        {"paint", "", "比較操作が不正です"},
    };
    // The request is cut to 80 characters in failure output because one goal alone has 3201.
    for (const auto& c : early) {
        Value r = act(c.action, c.rest);
        EXPECT_TRUE(isError(r)) << c.action << " " << c.rest.substr(0, 80);
        EXPECT_EQ(text(r), c.message) << c.action << " " << c.rest.substr(0, 80);
        EXPECT_EQ(agent_->board(), nullptr);
        EXPECT_TRUE(agent_->Current() == brief);
    }
    // More operations than a take may carry.
    std::string many = "[";
    // 1025 operations, one over the limit. They sit in the second variant, and the message counts
    // variants from 1, hence 案 2.
    for (int i = 0; i < 1025; ++i) many += std::string(i ? "," : "") + R"({"kind":"set","at":[0,0,0],"color":1})";
    Value r = act("start", goal + R"(,"variants":[{"look":"anime"},{"look":"anime","operations":)" + many + "]}]");
    EXPECT_EQ(text(r), "案 2 の操作は最大 1024 件です");

    // [2, 6] is a valid pair; afterwards the board refuses stale identifiers and changed conditions.
    ASSERT_FALSE(isError(startBoard(R"("directions":[2,6])")));
    // Kept so that later checks can compare the pointer itself: a refused action must leave this
    // very board in place, not store an equal one.
    const auto board = agent_->board();
    ASSERT_TRUE(board);
    // The default start made four rows, so a full set has four grades. In the finish case with
    // (5,5,3) the best take still has an item below 4. The revise cases pass grading with A as
    // winner, then fail on what comes next: no new take, or a focus on shadow while A's look is
    // "quarter", which has no toon shadow.
    const Case later[] = {
        {"stop", R"("light":"dusk")", "比較中の条件は変更できません"},
        {"revise", R"("directions":[])", "比較中の条件は変更できません"},
        {"finish", R"("preserve_shape":false)", "比較中の条件は変更できません"},
        {"finish", grades({grade(5, 5, 5)}), "全案の画像評価が必要です"},
        {"finish", grades({grade(5, 5, 5), grade(5, 5, 5), grade(5, 5, 5), grade(0, 5, 5)}),
         "各案に 1〜5 の評価と画像に基づく所見が必要です"},
        {"finish", grades({grade(5, 5, 5), grade(6, 5, 5), grade(5, 5, 5), grade(5, 5, 5)}),
         "各案に 1〜5 の評価と画像に基づく所見が必要です"},
        {"finish", grades({grade(5, 5, 5), grade(5, 5, 5), grade(5, 5, 5, "   "), grade(5, 5, 5)}),
         "各案に 1〜5 の評価と画像に基づく所見が必要です"},
        {"finish", grades({grade(5, 5, 5, std::string(2001, 'e')), grade(5, 5, 5), grade(5, 5, 5), grade(5, 5, 5)}),
         "各案に 1〜5 の評価と画像に基づく所見が必要です"},
        {"finish", grades({grade(5, 5, 3), grade(3, 3, 3), grade(2, 2, 2), grade(1, 1, 1)}),
         "採用には全項目 4 以上の案が必要です。修正または中止してください"},
        {"revise", grades({grade(4, 4, 4), grade(3, 3, 3), grade(2, 2, 2), grade(1, 1, 1)}),
         "修正は 4 ラウンドまで。新案が必要です"},
        {"revise", grades({grade(4, 4, 4), grade(3, 3, 3), grade(2, 2, 2), grade(1, 1, 1)}) +
                       R"(,"focus":"shadow")",
         "shadow は toon ink または toon sky 専用です"},
        {"revise", grades({grade(4, 4, 4), grade(3, 3, 3), grade(2, 2, 2), grade(1, 1, 1)}) + R"(,"focus":"light")",
         "focus は outline, finish, shadow のいずれかです"},
    };
    for (const auto& c : later) {
        Value r = act(c.action, c.rest);
        EXPECT_EQ(text(r), c.message) << c.action << " " << c.rest.substr(0, 80);
        EXPECT_EQ(agent_->board(), board);
    }
    // Uses call() because act() would fill in the right ID. The next request leaves the ID out
    // altogether, which is refused in the same way once a board exists, even for a start.
    Value stale = call("direct_art", args(R"("action":"stop","board_id":"0123456789abcdef0123456789abcdef")"));
    EXPECT_EQ(text(stale), "比較が更新されています。resume で再確認してください");
    Value fresh = call("direct_art", args(R"("action":"start","goal":"x")"));
    EXPECT_EQ(text(fresh), "比較が更新されています。resume で再確認してください");
    EXPECT_EQ(agent_->board(), board);

    EXPECT_TRUE(agent_->Current() == brief);
    EXPECT_EQ(catRevision(), revision);

    // Resume reports the board without replacing it, so the ID is still the one from the start,
    // after all the refusals above.
    Value resumed = act("resume");
    ASSERT_FALSE(isError(resumed)) << text(resumed);
    EXPECT_EQ(structured(resumed).find("board_id")->text(), board->Report.BoardID);
}

// Calls selectTake directly on hand-made boards, so the ranking is tested without drawing. The
// floor is a take's lowest score.
TEST(ArtBoardSelect, HighestFloorThenSumThenEarlierRowAndNeverABlockedRow) {
    auto g = [](int64_t a, int64_t b, int64_t c) { return artGrade{a, b, c, "seen in view 0"}; };
    struct Case {
        const char* name;
        std::vector<artGrade> grades;
        std::vector<bool> blocked;
        int winner;
    };
    // In "floor before sum", (3,5,5) adds up to 13 but its floor is 3, so (4,4,4) with sum 12 and
    // floor 4 wins. With (4,5,4) and (4,4,5) both floor and sum are equal, and row 0 is kept. When
    // no row can win the result is -1, a value and not an error.
    const Case cases[] = {
        {"higher sum wins at one floor", {g(4, 4, 4), g(4, 4, 5)}, {false, false}, 1},
        {"equal sums go to the earlier row", {g(4, 5, 4), g(4, 4, 5)}, {false, false}, 0},
        {"floor before sum", {g(3, 5, 5), g(4, 4, 4)}, {false, false}, 1},
        {"a blocked row never wins", {g(1, 1, 1), g(5, 5, 5)}, {false, true}, 0},
        {"every row blocked", {g(5, 5, 5), g(5, 5, 5)}, {true, true}, -1},
    };
    for (const auto& c : cases) {
        artBoard b;
        for (bool blocked : c.blocked) {
            artRow row;
            // Having a reason in the list is what blocks the row; there is no separate flag.
            if (blocked) row.Blocked.push_back("shape_changed");
            b.Report.Rows.push_back(row);
        }
        auto w = b.selectTake(c.grades);
        ASSERT_TRUE(w) << c.name;
        EXPECT_EQ(*w, c.winner) << c.name;
    }
    artBoard b;
    b.Report.Rows.resize(2);
    // Row 0 would win on its own, but the empty evidence of row 1 fails the whole selection.
    auto bad = b.selectTake({g(5, 5, 5), artGrade{5, 5, 5, ""}});
    ASSERT_FALSE(bad);  // blocked rows or not, every grade is checked
}

// Tests refineArt, which turns the winner and a focus into the new takes of a round where no
// variants are written out.
TEST(ArtBoardRefine, GeneratesOneSettingAlternativesOfTheWinner) {
    auto take = [](std::string look, std::string outline, std::optional<int64_t> ink, std::string finish,
                   std::optional<int64_t> shadow) {
        artTake t;
        t.Look = look;
        t.Outline = outline;
        t.Ink = ink;
        t.Finish = finish;
        t.ToonShadow = shadow;
        // Each winner carries one edit so that the loop below can tell whether the alternatives
        // inherit it.
        t.Operations = std::vector<editOperation>{editOperation{"", "erase", {0, 0, 0}, {}, {}}};
        return t;
    };
    struct Case {
        const char* name;
        artTake winner;
        const char* focus;
        std::vector<std::string> values;  // the changed setting of each take
    };
    // An alternative equal to the winner is left out. An empty finish counts as aa4. Shadow moves
    // 16 either way: unset gives 34 and 66, so it counts as 50, while 0 gives just 16 as the lower
    // value would be negative. Outlines are offered at ink 1, so "tone" is dropped for a winner
    // with unset ink but kept for one at ink 3, where it is a real change. "Toon Sky" shows that
    // capitals in the look are accepted.
    const Case cases[] = {
        {"finish leaves out aa4 when empty", take("quarter", "", {}, "", {}), "finish", {"raw", "cel"}},
        {"finish leaves out its own", take("quarter", "", {}, "cel", {}), "finish", {"raw", "aa4"}},
        {"shadow around the default", take("toon ink", "", {}, "", {}), "shadow", {"34", "66"}},
        {"shadow at the bottom", take("Toon Sky", "", {}, "", 0), "shadow", {"16"}},
        {"outline leaves out its own at ink 1", take("anime", "tone", {}, "", {}), "outline", {"solid", "brush"}},
        {"outline keeps its own at another ink", take("anime", "tone", 3, "", {}), "outline", {"tone", "solid", "brush"}},
    };
    for (const auto& c : cases) {
        auto r = refineArt(c.winner, c.focus);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        std::vector<std::string> got;
        for (const artTake& t : *r) {
            const std::string f = c.focus;
            // Reads back the one setting the focus varies, in the order the takes are generated.
            got.push_back(f == "finish" ? t.Finish : f == "shadow" ? std::to_string(*t.ToonShadow) : t.Outline);
            EXPECT_EQ(t.Operations->size(), 1u) << c.name;  // edits are kept
            EXPECT_EQ(t.Look, c.winner.Look) << c.name;
            if (f == "outline") EXPECT_EQ(t.Ink, 1) << c.name;
        }
        EXPECT_EQ(got, c.values) << c.name;
    }
    EXPECT_EQ(refineArt(take("quarter", "", {}, "", {}), "shadow").error().message(),
              "shadow は toon ink または toon sky 専用です");
    EXPECT_EQ(refineArt(take("quarter", "", {}, "", {}), "ink").error().message(),
              "focus は outline, finish, shadow のいずれかです");
}

// Follows one recolouring edit through two rounds, the selection and the proposal, to show that it
// is carried along and that the stored cat stays untouched.
TEST_F(ArtBoardTest, RoundsKeepTheWinnerAsRowAUntilTheSelectedEditsAreProposed) {
    start();
    const std::string revision = catRevision();
    const voxel::Document cat = harborCat();
    // Both names refer into cat, so cat must live as long as they are used.
    const auto& [pos, color] = *cat.Cells.begin();
    // Sets the first cell to the next palette index, wrapping at the end, so the index is valid
    // and the edit counts as one changed voxel.
    const std::string recolour = R"([{"kind":"set","at":[)" + std::to_string(pos.X) + "," + std::to_string(pos.Y) +
                                 "," + std::to_string(pos.Z) + R"(],"color":)" +
                                 std::to_string((color + 1) % int64_t(cat.Palette.size())) + "}]";
    Value r = startBoard(R"("directions":[1,5],"light":"night","variants":[{"look":"toon ink","toon_shadow":40,)"
                         R"("operations":)" + recolour + R"(},{"look":"anime","outline":"solid"}])");
    ASSERT_FALSE(isError(r)) << text(r);
    // The two variants follow a base row that the start adds itself as A, so the recoloured take
    // is row B.
    EXPECT_EQ(looks(structured(r)), (std::vector<std::string>{"quarter", "toon ink", "anime"}));
    const Value& rowB = structured(r).find("rows")->items()[1];
    EXPECT_EQ(rowB.find("changed_voxels")->asInt(), 1);
    EXPECT_TRUE(rowB.find("surface_delta"));
    EXPECT_FALSE(rowB.find("recipe")->find("operations"));  // never sent
    // With two directions, index 2 is row B's first view. Night is light 2.
    EXPECT_EQ(drawn()[2].view.Light, 2);

    // Round 2 keeps B as A and adds the shadow alternatives of the winner.
    r = act("revise", grades({grade(3, 3, 3), grade(4, 4, 4), grade(4, 4, 3)}) + R"(,"focus":"shadow")");
    ASSERT_FALSE(isError(r)) << text(r);
    const Value& s = structured(r);
    EXPECT_EQ(s.find("round")->asInt(), 2);
    EXPECT_EQ(looks(s), (std::vector<std::string>{"toon ink", "toon ink", "toon ink"}));
    EXPECT_EQ(s.find("rows")->items()[1].find("recipe")->find("toon_shadow")->asInt(), 24);
    EXPECT_EQ(s.find("rows")->items()[2].find("recipe")->find("toon_shadow")->asInt(), 56);
    // The generated takes keep the winner's edit, so they still differ from the cat by one voxel.
    EXPECT_EQ(s.find("rows")->items()[2].find("changed_voxels")->asInt(), 1);
    ASSERT_EQ(s.find("history")->items().size(), 1u);
    EXPECT_EQ(s.find("history")->items()[0].find("selected")->text(), "B");
    EXPECT_EQ(s.find("history")->items()[0].find("round")->asInt(), 1);

    // A proposal names the board only once it is selected.
    const std::string named = R"("operations":[],"selected_board":")" + boardID() + "\"";
    EXPECT_EQ(text(call("submit_proposal", args(named))), "選定済みの比較 ID と空の操作リストが必要です");

    const std::string sheetBefore = agent_->board()->Sheet;
    const size_t drawnBefore = drawn().size();
    // All three rows have floor 4 this time, and B wins on its sum of 13 against 12.
    r = act("finish", grades({grade(4, 4, 4), grade(5, 4, 4), grade(4, 4, 4)}));
    ASSERT_FALSE(isError(r)) << text(r);
    EXPECT_EQ(structured(r).find("state")->text(), "selected");
    EXPECT_EQ(structured(r).find("history")->items()[1].find("selected")->text(), "B");
    EXPECT_EQ(agent_->board()->Sheet, sheetBefore);
    EXPECT_EQ(drawn().size(), drawnBefore);  // finishing draws nothing
    // A selected board is final: it can be proposed but no longer stopped.
    EXPECT_EQ(text(act("stop")), "比較中の条件は変更できません");

    // Read again after the finish, because a stored action may give the board a new ID, as a stop
    // does.
    const std::string id = boardID();
    // The edits come from the selected take, so a proposal that names the board must not bring its
    // own, not even identical ones.
    EXPECT_EQ(text(call("submit_proposal",
                        args(R"("operations":)" + recolour + R"(,"selected_board":")" + id + "\""))),
              "選定済みの比較 ID と空の操作リストが必要です");
    Value p = call("submit_proposal", args(R"("operations":[],"selected_board":")" + id + "\""));
    ASSERT_FALSE(isError(p)) << text(p);
    EXPECT_EQ(structured(p).find("changed_voxels")->asInt(), 1);
    const Brief b = agent_->Current();
    EXPECT_EQ(b.Status, "proposed");
    // The new colour is in the preview alone. The revision checked next shows that proposing does
    // not write to the cat.
    EXPECT_EQ(*b.Preview->Cells.get(pos), (color + 1) % int64_t(cat.Palette.size()));
    EXPECT_EQ(catRevision(), revision);
}

// A board has at most four rounds, so three revisions succeed and the next one fails even though
// it brings a new take.
TEST_F(ArtBoardTest, RevisionStopsAfterTheFourthRound) {
    start();
    ASSERT_FALSE(isError(startBoard(R"("variants":[{"look":"anime"},{"look":"gothic"}])")));
    // The first round has three rows, the base and two variants. Later rounds have two, the winner
    // and one new take, so the number of grades has to change after round 2 begins. A wins each
    // time, which keeps "quarter" on top.
    const std::string three = grades({grade(4, 4, 4), grade(3, 3, 3), grade(3, 3, 3)});
    const std::string two = grades({grade(4, 4, 4), grade(3, 3, 3)});
    for (int round = 2; round <= 4; ++round) {
        Value r = act("revise", (round == 2 ? three : two) + R"(,"variants":[{"look":"cinematic"}])");
        ASSERT_FALSE(isError(r)) << text(r);
        EXPECT_EQ(structured(r).find("round")->asInt(), round);
        EXPECT_EQ(looks(structured(r)), (std::vector<std::string>{"quarter", "cinematic"}));
    }
    const auto board = agent_->board();
    EXPECT_EQ(text(act("revise", two + R"(,"variants":[{"look":"anime"}])")), "修正は 4 ラウンドまで。新案が必要です");
    EXPECT_EQ(agent_->board(), board);
    Value stopped = act("stop");
    ASSERT_FALSE(isError(stopped)) << text(stopped);
    EXPECT_EQ(structured(stopped).find("state")->text(), "stopped");
    // Stopping stores a board under a new ID, so a request still carrying the old one is outdated.
    EXPECT_NE(structured(stopped).find("board_id")->text(), board->Report.BoardID);
}

// Goes through the causes that block a row, changed shape, clipped view and empty view, and sets
// them apart from a wrongly sized picture, which fails the start as a whole.
TEST_F(ArtBoardTest, BlockedRowsNeverWin) {
    start();
    // Move one voxel to an empty cell: the count stays, the shape does not.
    const voxel::Document cat = harborCat();
    const auto& [pos, color] = *cat.Cells.begin();
    std::optional<voxel::Pos> empty;
    // Looks along one edge of the grid for a free cell. The assertion after it guards the
    // dereferences below.
    for (int64_t x = 0; x < 16 && !empty; ++x)
        if (!cat.Cells.contains(voxel::Pos{x, 15, 15})) empty = voxel::Pos{x, 15, 15};
    ASSERT_TRUE(empty);
    // Erases the voxel and sets it elsewhere in the same colour, so a check that compares just
    // counts or colours would miss the change.
    const std::string move = R"([{"kind":"erase","at":[)" + std::to_string(pos.X) + "," + std::to_string(pos.Y) + "," +
                             std::to_string(pos.Z) + R"(]},{"kind":"set","at":[)" + std::to_string(empty->X) +
                             ",15,15],\"color\":" + std::to_string(color) + "}]";
    // Has no effect yet, since this board looks from 0 and 4. It applies to the later board that
    // uses direction 2.
    clipDirection_ = 2;
    Value r = startBoard(R"("preserve_shape":true,"directions":[0,4],"variants":[{"look":"anime","operations":)" +
                         move + R"(},{"look":"gothic"}])");
    ASSERT_FALSE(isError(r)) << text(r);
    const Value& rows = *structured(r).find("rows");
    EXPECT_EQ(*base::json::Encode(*rows.items()[1].find("blocked")), R"(["shape_changed"])");
    EXPECT_FALSE(rows.items()[2].find("blocked"));
    EXPECT_TRUE(structured(r).find("preserve_shape")->asBool());

    // The perfect grade of the blocked row does not win: C does.
    r = act("revise", grades({grade(2, 2, 2), grade(5, 5, 5), grade(3, 3, 3)}) + R"(,"variants":[{"look":"anime"}])");
    ASSERT_FALSE(isError(r)) << text(r);
    EXPECT_EQ(structured(r).find("history")->items()[0].find("selected")->text(), "C");
    EXPECT_EQ(looks(structured(r)), (std::vector<std::string>{"gothic", "anime"}));

    // A view touching the image's edge blocks the row with its direction number.
    ASSERT_FALSE(isError(act("stop")));
    r = startBoard(R"("directions":[2,6])");
    ASSERT_FALSE(isError(r)) << text(r);
    // The clipped direction affects every take, the base row included, so perfect grades leave
    // nothing to choose and the finish is refused.
    for (const Value& row : structured(r).find("rows")->items())
        EXPECT_EQ(*base::json::Encode(*row.find("blocked")), R"(["view 2: empty or clipped"])");
    EXPECT_EQ(text(act("finish", grades({grade(5, 5, 5), grade(5, 5, 5), grade(5, 5, 5), grade(5, 5, 5)}))),
              "有効な案がありません。stop で中止してください");

    // So does a view with nothing drawn; a picture of another size fails the action.
    ASSERT_FALSE(isError(act("stop")));
    // -1 matches no direction and switches the clipping off, so the blank view 5 is the sole
    // reason in the message.
    clipDirection_ = -1;
    blankDirection_ = 5;
    r = startBoard(R"("directions":[1,5])");
    ASSERT_FALSE(isError(r)) << text(r);
    EXPECT_EQ(*base::json::Encode(*structured(r).find("rows")->items()[0].find("blocked")),
              R"(["view 5: empty or clipped"])");
    const auto board = agent_->board();
    // Direction 3 is not on the current board, so the revise below still fails for its blocked
    // rows. The start from [7,3], a valid opposite pair, is the one that meets the small picture.
    smallDirection_ = 3;
    EXPECT_EQ(text(act("revise", grades({grade(3, 3, 3), grade(3, 3, 3), grade(3, 3, 3), grade(3, 3, 3)}))),
              "有効な案がありません。stop で中止してください");
    ASSERT_FALSE(isError(act("stop")));
    EXPECT_EQ(text(startBoard(R"("directions":[7,3])")), "検品用の描画が不正です");
    // The failed start stored nothing: the agent still holds the board left by the stop, which is
    // a different object from the one saved before it.
    EXPECT_NE(agent_->board(), board);
    EXPECT_EQ(agent_->board()->Report.State, "stopped");
}

// Runs one start inside another to get a fixed order of events without relying on timing.
TEST_F(ArtBoardTest, ASecondActionStoredFirstWinsTheRace) {
    start();
    // While the outer start draws its first image, another start on the same (empty) board
    // completes; the outer one then finds the board changed and stores nothing.
    std::atomic<bool> once{false};
    std::string inner;
    onDraw_ = [&](int, auto) -> Result<void> {
        // Lets only the first draw start the inner board. The inner start draws too and comes back
        // through this callback; without the flag it would start yet another board each time.
        if (once.exchange(true)) return {};
        // No board exists at this point, so neither start sends an ID. Both pass the check on
        // entry, and the conflict can be found only when the outer one comes to store its result.
        Value r = startBoard(R"("variants":[{"look":"anime"},{"look":"gothic"}])");
        inner = isError(r) ? "" : structured(r).find("board_id")->text();
        return {};
    };
    Value outer = startBoard();
    EXPECT_EQ(text(outer), "依頼または比較が更新されました");
    ASSERT_FALSE(inner.empty());
    EXPECT_EQ(boardID(), inner);

    // Queueing a new brief drops the board.
    agent_->Discard();
    EXPECT_EQ(agent_->board(), nullptr);
}

}  // namespace
}  // namespace kubra::studio::testing
