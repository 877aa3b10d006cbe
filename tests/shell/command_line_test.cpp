/*
 * Runs the launch parser on argument lists and checks what it returns and prints, without creating
 * a window or a studio. A small helper turns one call into a value holding the parser's result,
 * either options or an exit, and the text it printed. Two tables feed it: one of refused lists and
 * help with their exit status and message, one of accepted lists with a check on the resulting
 * options. A last test pins parts of the usage text.
 */
#include "editor/shell/command_line.h"

#include <gtest/gtest.h>

namespace kubra::editor {
namespace {

// The result holds one alternative at a time, so tests check which one it is before calling
// std::get, which throws on the wrong one.
struct Outcome {
    std::variant<launchOptions, launchExit> result;
    std::string printed;
};

// Printed pieces are appended, so the usage text is complete even if the parser hands it over in
// several calls. The lambda refers to the local o, which is fine because parseLaunch is done with
// it before o is returned.
Outcome launch(std::vector<std::string> args) {
    Outcome o;
    o.result = parseLaunch(args, [&](std::string_view s) { o.printed += s; });
    return o;
}

TEST(CommandLine, ChecksEveryCombinationBeforeAnyWindow) {
    // Status 2 goes with an empty message and printed usage, status 1 with a message that names
    // the broken rule, and status 0 with the help request.
    struct Case { std::vector<std::string> args; int status; const char* message; };
    // Several rows sit just past a limit: 101 for a toon value up to 100, 0 for a pose-fps from 1,
    // and eight poses, which with Main make nine against a limit of 8. Others use a good value in
    // the wrong company, such as 4 directions without a game zip.
    const Case cases[] = {
        {{"-ink", "9"}, 2, ""},
        {{"-ink=-1"}, 2, ""},
        {{"-ink", "x"}, 2, ""},
        {{"-nope"}, 2, ""},
        {{"-outline", "wavy"}, 1, "expected auto, solid, brush, voxel or tone"},
        {{"-toon-mix", "-1"}, 1, "toon parameters must be 0..100"},
        {{"-toon-shadow", "101"}, 1, "toon parameters must be 0..100"},
        {{"-pose-fps", "0"}, 1, "pose-fps must be 1..60"},
        {{"-smoke-view", "edit", "-sheet-png", "x.png", "cat.kubra"}, 1, "game PNG exports require the game or motion view"},
        {{"-actions-zip", "a.zip", "-play-tick", "0", "s.kubscene"}, 1,
         "--actions-zip exports every action and cannot be combined with a single animation selection"},
        {{"-game-zip", "g.zip", "-animation-zip", "a.zip", "s.kubscene"}, 1,
         "--game-zip exports the entire scene and cannot be combined with another animation export"},
        {{"-directions", "4"}, 1, "--game-role and --directions require --game-zip, a positive role and 1, 4 or 8 views"},
        {{"-game-zip", "g.zip", "-game-role", "1", "-directions", "3", "s.kubscene"}, 1,
         "--game-role and --directions require --game-zip, a positive role and 1, 4 or 8 views"},
        {{"-play-id", "2", "cat.kubra"}, 1, "animation options require a .kubscene and the motion, diorama or game view"},
        {{"-play-tick", "-1", "s.kubscene"}, 1, "animation options require a .kubscene and the motion, diorama or game view"},
        {{"-play-id", "0", "-smoke-view", "edit", "s.kubscene"}, 1,
         "animation options require a .kubscene and the motion, diorama or game view"},
        {{"-pose", "p.kubra", "s.kubscene"}, 1, "open a .kubscene on its own"},
        {{"s.kubscene", "b.kubra"}, 1, "open a .kubscene on its own"},
        {{"-motion-png", "m.png", "cat.kubra"}, 1, "--motion-png needs at least one --pose"},
        {{"-sheet-png", "s.png", "-pose", "1", "-pose", "2", "-pose", "3", "-pose", "4", "-pose", "5", "-pose", "6",
          "-pose", "7", "-pose", "8", "cat.kubra"}, 1, "--sheet-png supports at most 8 poses including Main"},
        {{"-pose", "p.kubra", "cat.kubra"}, 1, "--pose needs a main model and --game, --motion-png or --sheet-png"},
        {{"-game", "-pose", "p.kubra"}, 1, "--pose needs a main model and --game, --motion-png or --sheet-png"},
        {{"-finish", "gloss"}, 1, "expected raw, cel or aa4"},
        {{"-light", "noon"}, 1, "expected day, dusk or night"},
        {{"-smoke-view", "game", "-cpu-preview"}, 1, "game preview requires the GPU renderer"},
        {{"a.kubra", "b.kubra"}, 2, ""},
        {{"-game", "a", "b", "c", "d", "e"}, 2, ""},
        {{"-h"}, 0, ""},
    };
    for (const auto& c : cases) {
        const Outcome o = launch(c.args);
        // Ends the whole test at the first list that is wrongly accepted, since std::get below
        // would throw. Reading args[0] needs at least one argument in each row, which this table
        // keeps to.
        ASSERT_TRUE(std::holds_alternative<launchExit>(o.result)) << c.args[0] << ": accepted";
        const auto& e = std::get<launchExit>(o.result);
        EXPECT_EQ(e.status, c.status) << c.args[0];
        EXPECT_EQ(e.message, c.message) << c.args[0];
        // Usage is looked for with statuses 2 and 0; for status 1 the printed text is not checked.
        if (c.status == 2 || c.status == 0)
            EXPECT_NE(o.printed.find("Usage: kubra-editor [--game]"), std::string::npos) << c.args[0];
    }
}

TEST(CommandLine, AcceptsWhatTheRulesAllow) {
    // The check is a function because the rows look at different fields.
    struct Case { std::vector<std::string> args; std::function<void(const launchOptions&)> check; };
    const Case cases[] = {
        {{"-ink", "0", "-outline", "BRUSH", "-finish", "cel", "-light", "Night"},
         [](const launchOptions& o) {
             EXPECT_EQ(o.ink, 0);
             // Positions count from 0 in the lists the error messages give: brush is 2 in auto,
             // solid, brush; cel is 1 in raw, cel, aa4; night is 2 in day, dusk, night. The
             // capitals in BRUSH and Night do not matter.
             EXPECT_EQ(o.outlineIndex, 2);
             EXPECT_EQ(o.finishIndex, 1);
             EXPECT_EQ(o.lightIndex, 2);
             EXPECT_FALSE(o.batchRun);
         }},
        {{}, [](const launchOptions& o) { EXPECT_EQ(o.ink, -1) << "ink stays unset until given"; }},
        {{"-play-id", "0", "Scene.KUBSCENE"},
         [](const launchOptions& o) {
             EXPECT_TRUE(o.sceneMode) << "the extension is compared without regard to case";
             // An id of 0 still counts as an animation option: what matters is that the flag was
             // given, not that its value differs from zero.
             EXPECT_TRUE(o.animationOptions);
             EXPECT_TRUE(o.wasGiven("play-id"));
         }},
        {{"dir.kubscene/model"}, [](const launchOptions& o) { EXPECT_FALSE(o.sceneMode); }},
        {{"-pose", "p.kubra", "-scene-out", "s.kubscene", "cat.kubra"},
         [](const launchOptions& o) {
             // No -game flag is present, yet the pose is accepted and the game is wanted: writing
             // a scene is reason enough.
             EXPECT_EQ(o.poses, std::vector<std::string>{"p.kubra"});
             EXPECT_TRUE(o.batchRun);
             EXPECT_TRUE(o.gameWanted);
         }},
        {{"-smoke-view", "motion", "-smoke-png", "x.png"},
         [](const launchOptions& o) {
             EXPECT_TRUE(o.game) << "the motion view opens the game preview";
             EXPECT_TRUE(o.batchRun);
         }},
        {{"-pose", "a", "-pose", "b", "-game", "m.kubra", "bg.kubra", "actor.kubra"},
         [](const launchOptions& o) {
             // A repeated -pose adds to the list in command line order instead of replacing the
             // earlier value.
             EXPECT_EQ(o.poses, (std::vector<std::string>{"a", "b"}));
             // -game takes no value, so m.kubra stays a positional argument along with the
             // background and the actor.
             EXPECT_EQ(o.args.size(), 3u);
         }},
        {{"Site"}, [](const launchOptions& o) { EXPECT_EQ(o.args, std::vector<std::string>{"Site"}); }},
        {{"-smoke-yaw", "1.25", "-smoke-zoom=2"},
         [](const launchOptions& o) {
             // Exact comparison works because 1.25 and 2.0 have exact binary forms. The two flags
             // also cover both spellings, with a space and with an equals sign.
             EXPECT_EQ(o.smokeYaw, 1.25);
             EXPECT_EQ(o.smokeZoom, 2.0);
             EXPECT_FALSE(o.wasGiven("smoke-look"));
         }},
    };
    for (const auto& c : cases) {
        const Outcome o = launch(c.args);
        // The message below reads launchExit, which is there just when this assertion fails. gtest
        // evaluates the streamed part in that case alone, so std::get does not throw for accepted
        // lists. An empty argument list is allowed here, hence the guard on args[0].
        ASSERT_TRUE(std::holds_alternative<launchOptions>(o.result))
            << (c.args.empty() ? "" : c.args[0]) << ": " << std::get<launchExit>(o.result).message << o.printed;
        c.check(std::get<launchOptions>(o.result));
    }
}

TEST(CommandLine, UsageListsEveryFlagByName) {
    const Outcome o = launch({"-help"});
    const std::string& u = o.printed;
    EXPECT_TRUE(u.starts_with("Usage: kubra-editor [--game] [project.json [background.json [actor.json ...]] | scene.kubscene]\n"
                              "       kubra-editor motion --help   (plan, validate and save a motion library without opening a window)\n"
                              "       kubra-editor produce --help  (batch build and audit game assets without opening a window)\n"));
    // The two leading spaces and the type after the name make the search hit the flag's own entry
    // rather than a mention inside another description.
    const size_t actions = u.find("  -actions-zip string"), workspace = u.find("  -workspace string");
    ASSERT_NE(actions, std::string::npos);
    // npos is the largest size_t, so without this check a missing workspace entry would let the
    // order comparison with -update-now pass.
    ASSERT_NE(workspace, std::string::npos);
    // Two pairs, one near each end of the alphabet, sample the sorted order of the flags.
    EXPECT_LT(actions, u.find("  -cpu-preview"));
    EXPECT_LT(u.find("  -update-now"), workspace);
    // Pins the order of the looks as well as their names, so adding or moving one means updating
    // this text.
    EXPECT_NE(u.find("Initial GPU look: Neutral, Studio, Diorama, Anime, Highland, Storybook, Pixel Flat, Quarter, "
                     "Toon Sky, Toon Ink, Dark Fantasy, Gothic, Realistic, Cinematic, Miniature, Dark Pixel"),
              std::string::npos);
    EXPECT_NE(u.find("(default \"1440x900\")"), std::string::npos);
}

}  // namespace
}  // namespace kubra::editor
