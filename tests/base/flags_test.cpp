/*
 * Registers a bool, an integer, a float and a string flag on a FlagSet, parses argument lists, and
 * checks the values, leftover arguments, error text and usage listing. Values come back through
 * the pointers that registration returned, while printed text goes to a callback that appends to a
 * string. Parsing changes both, so tests build a new fixture for each argument list.
 */
#include "base/flags.h"

#include <gtest/gtest.h>

namespace kubra::base {
namespace {

struct Flags {
    FlagSet set{"kubra-editor"};
    std::string printed;
    bool* game;
    int64_t* tick;
    double* yaw;
    std::string* outline;
    Flags() {
        // The callback captures this, so a Flags has to stay where it was built: a copy's callback
        // would still append to the first object's printed.
        set.SetOutput([this](std::string_view s) { printed += s; });
        game = set.Bool("game", false, "Open the game preview");
        tick = set.Int("play-tick", 0, "Seek to a tick");
        yaw = set.Float("smoke-yaw", -2.19, "QA: orbit yaw in radians");
        outline = set.String("outline", "auto", "Outline style");
    }
};

TEST(Flags, ParsesEveryForm) {
    Flags f;
    // One dash or two mean the same, and a value follows either as the next argument or after "=".
    // A bare -game takes no value, so --play-tick is still read as a flag; 0x10 is read as
    // hexadecimal, giving 16.
    ASSERT_TRUE(f.set.Parse({"-game", "--play-tick", "0x10", "-smoke-yaw=1.5", "--outline=brush", "cat.kubra", "-game=false"}));
    EXPECT_TRUE(*f.game);
    EXPECT_EQ(*f.tick, 16);
    EXPECT_EQ(*f.yaw, 1.5);
    EXPECT_EQ(*f.outline, "brush");
    EXPECT_EQ(f.set.Args(), (std::vector<std::string>{"cat.kubra", "-game=false"}));  // parsing stops at the first argument
    EXPECT_EQ(f.set.Given(), (std::set<std::string>{"game", "play-tick", "smoke-yaw", "outline"}));

    Flags g;
    // The "--" ends the flags and is itself dropped, so -game becomes a plain argument and the
    // flag keeps its default.
    ASSERT_TRUE(g.set.Parse({"-play-tick", "0", "--", "-game"}));
    EXPECT_TRUE(g.set.WasGiven("play-tick"));  // given, though equal to the default
    EXPECT_FALSE(*g.game);
    EXPECT_EQ(g.set.Args(), std::vector<std::string>{"-game"});
}

TEST(Flags, RefusesBadFlagsWithUsage) {
    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        {{"-nope"}, "flag provided but not defined: -nope"},
        {{"-play-tick"}, "flag needs an argument: -play-tick"},
        {{"-play-tick", "ten"}, "invalid value \"ten\" for flag -play-tick: parse error"},
        {{"-play-tick=99999999999999999999"}, "invalid value \"99999999999999999999\" for flag -play-tick: value out of range"},
        {{"-smoke-yaw", "x"}, "invalid value \"x\" for flag -smoke-yaw: parse error"},
        {{"-game=maybe"}, "invalid boolean value \"maybe\" for -game: parse error"},
        {{"---game"}, "bad flag syntax: ---game"},
    };
    for (const auto& c : cases) {
        Flags f;
        auto r = f.set.Parse(c.args);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_TRUE(f.printed.starts_with(std::string(c.message) + "\nUsage of kubra-editor:\n")) << f.printed;
    }
}

TEST(Flags, HelpPrintsTheSortedListing) {
    Flags f;
    auto r = f.set.Parse({"-h"});
    ASSERT_FALSE(r);
    // Help comes back as an error too, so a caller needs IsHelp to tell it from a bad flag.
    EXPECT_TRUE(FlagSet::IsHelp(r.error()));
    // Defaults of false and 0 are left out of the listing, while "auto" and -2.19 are shown. Full
    // equality also proves that no error line precedes the usage text here.
    EXPECT_EQ(f.printed,
              "Usage of kubra-editor:\n"
              "  -game\n    \tOpen the game preview\n"
              "  -outline string\n    \tOutline style (default \"auto\")\n"
              "  -play-tick int\n    \tSeek to a tick\n"
              "  -smoke-yaw float\n    \tQA: orbit yaw in radians (default -2.19)\n");
}

}  // namespace
}  // namespace kubra::base
