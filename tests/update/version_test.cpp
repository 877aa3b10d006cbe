/*
 * Pins down the rules an update client follows before it asks for anything: which version strings
 * count as newer, which origins it accepts and how its platform is named. New takes an origin
 * string and either keeps it unchanged or leaves the client's origin empty, which turns checks,
 * download pages and downloads off. One test changes an environment variable for the whole
 * process, so it clears it before and after.
 */
#include <gtest/gtest.h>

#include "update/client.h"
#include "update/version.h"

namespace kubra::update {
namespace {

TEST(Versions, OnlyLaterReleasesAreNewer) {
    struct Case { const char* current; const char* candidate; bool newer; };
    // Fields compare as numbers: 1.10.0 follows 1.9.9 because 10 > 9, though as text it would sort
    // first. A malformed string on either side gives false, so 01.0.0 never leads to 2.0.0. Nine
    // digits in a field are accepted, ten are not.
    const Case cases[] = {
        {"1.9.9", "1.10.0", true},   {"0.2.3", "0.2.4", true},     {"0.2.3", "1.0.0", true},
        {"2.0.0", "2.0.0", false},   {"1.10.0", "1.9.9", false},   {"0.2.3", "0.2.2", false},
        {"999999999.0.0", "999999999.0.1", true},
        {"0.2.3", "01.0.0", false},  {"0.2.3", "1.0", false},      {"01.0.0", "2.0.0", false},
        {"0.2.3", "1.0.0.0", false}, {"0.2.3", "1.0.0-rc1", false}, {"0.2.3", "1000000000.0.0", false},
        {"0.2.3", "", false},        {"0.2.3", " 1.0.0", false},   {"0.2.3", "+1.0.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(newer(c.current, c.candidate), c.newer) << c.current << " → " << c.candidate;
}

TEST(Origins, OnlyAnHttpsHostWithAnOptionalPortTurnsUpdatesOn) {
    struct Case { const char* origin; bool kept; };
    // A path, even a lone slash, is refused; DownloadPage appends its own "/releases/". Port 99999
    // is above the 65535 limit.
    const Case cases[] = {
        {"https://updates.kubra.app", true}, {"https://127.0.0.1:8443", true}, {"https://[::1]:443", true},
        {"http://updates.kubra.app", false}, {"https://", false},               {"https://:443", false},
        {"https://user@updates.kubra.app", false}, {"https://updates.kubra.app/", false},
        {"https://updates.kubra.app/v1", false},   {"https://updates.kubra.app?x=1", false},
        {"https://updates.kubra.app#top", false},  {"HTTPS://updates.kubra.app", false},
        {"https://updates.kubra.app:", false},     {"https://updates.kubra.app:99999", false},
        {"https://up dates.kubra.app", false},     {"", false},
    };
    for (const auto& c : cases) {
        const Client client = New(c.origin);
        EXPECT_EQ(client.CanCheck(), c.kept) << c.origin;
        EXPECT_EQ(client.origin, c.kept ? std::string(c.origin) : std::string()) << c.origin;
    }
}

TEST(Origins, WithoutOneNothingIsAskedAndNoPageIsNamed) {
    const Client off = New("http://insecure.example");
    auto r = off.Check("0.2.3");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid service response");
    EXPECT_EQ(off.DownloadPage("0.2.4"), "");
    // The path does not exist either, yet the error expected is the one for the refused origin.
    auto d = off.downloadUpdate("/nonexistent", "0.2.3", "0.2.4");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "invalid service response");

    const Client on = New("https://updates.kubra.app");
    EXPECT_EQ(on.DownloadPage("0.2.4"), "https://updates.kubra.app/releases/0.2.4");
    // A valid origin is not enough: 0.2 lacks its third field, so no page is named.
    EXPECT_EQ(on.DownloadPage("0.2"), "");
}

TEST(Origins, TheEnvironmentReplacesTheBuildsOriginWhenSet) {
    ::unsetenv("KUBRA_UPDATE_ORIGIN");
    EXPECT_EQ(configuredOrigin("https://build.example"), "https://build.example");
    ::setenv("KUBRA_UPDATE_ORIGIN", "", 1);
    // Set but empty counts as unset.
    EXPECT_EQ(configuredOrigin("https://build.example"), "https://build.example");
    // A refused value switches updates off rather than falling back to the build's.
    ::setenv("KUBRA_UPDATE_ORIGIN", "http://elsewhere.example", 1);
    EXPECT_FALSE(New(configuredOrigin("https://build.example")).CanCheck());
    ::unsetenv("KUBRA_UPDATE_ORIGIN");
}

// On other processors the body is empty and the test passes.
TEST(Platform, NamesTheProcessorTheWayReleasesDo) {
#if defined(__x86_64__)
    EXPECT_EQ(Platform(), "linux-amd64");
#elif defined(__aarch64__)
    EXPECT_EQ(Platform(), "linux-arm64");
#endif
}

}  // namespace
}  // namespace kubra::update
