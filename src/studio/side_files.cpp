/*
 * Stores small settings beside the assets: an art preset word per asset, and one shared views.json
 * with recent assets, looks and sets. Reads are size-limited and treat an absent file as nothing
 * chosen yet. RememberView and RememberSet load the whole preferences, change their entries and
 * write everything back under one mutex. ValidSetName stands apart and judges a stage file name by
 * its text alone.
 */
#include "studio/side_files.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/files.h"
#include "base/text.h"
#include "studio/workspace.h"

namespace kubra::studio {

namespace {

bool knownPreset(std::string_view w) { return w == "character" || w == "character3d" || w == "field"; }

// Gives -1 when one of the n characters is not a digit. The caller guarantees that at + n lies
// within s; ValidSetName does so with its exact length test.
int digits(std::string_view s, size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

bool ValidSetName(std::string_view name) {
    // stage-20250102-150405.000.kubscene
    static constexpr std::string_view head = "stage-", tail = ".kubscene";
    // The sum is 6 + 8 + 1 + 6 + 1 + 3 + 9 = 34 characters, which keeps the fixed offsets below
    // inside the name.
    if (name.size() != head.size() + 8 + 1 + 6 + 1 + 3 + tail.size()) return false;
    if (!name.starts_with(head) || !name.ends_with(tail)) return false;
    const size_t d = head.size();
    if (name[d + 8] != '-' || name[d + 15] != '.') return false;
    const int year = digits(name, d, 4), month = digits(name, d + 4, 2), day = digits(name, d + 6, 2);
    const int hour = digits(name, d + 9, 2), minute = digits(name, d + 11, 2), second = digits(name, d + 13, 2);
    const int millis = digits(name, d + 16, 3);
    // A non-digit arrives here as -1 and fails with the out-of-range values. The month must pass
    // before it indexes the table of days.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millis < 0)
        return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 20000229 passes, 19000229 does not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int inMonth = days[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= inMonth;
}

Result<std::string> Workspace::ArtPreset(std::string_view id) const {
    const Asset a = TRY(Info(id));
    auto bytes = base::ReadRegularFileLimited(artPresetPath(a.ID), 32);
    if (!bytes) {
        // An empty word means that no preset is stored, which keeps that case apart from a failed
        // read.
        if (bytes.error().is(base::ErrorKind::NotExist)) return std::string();
        return bytes.error();
    }
    const std::string word(base::TrimSpace(*bytes));
    if (!knownPreset(word)) return Error("invalid stored art preset");
    return word;
}

Result<void> Workspace::SetArtPreset(std::string_view id, std::string_view word) {
    const Asset a = TRY(Info(id));
    if (!knownPreset(word)) return Error("unknown art preset");
    const std::string folder = Root() + "/art-settings";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::sysError("mkdir", folder, ec.value());
    ::chmod(folder.c_str(), 0700);
    return base::ReplaceFileVia(artPresetPath(a.ID), std::string(word) + "\n", "preset-*");
}

Result<ViewPreferences> Workspace::ViewPrefs() const {
    const std::string path = Root() + "/views.json";
    auto bytes = base::ReadRegularFileLimited(path, kMaxViewBytes + 1);
    if (!bytes) {
        if (bytes.error().is(base::ErrorKind::NotExist)) return ViewPreferences{};
        return bytes.error();
    }
    if (bytes->size() > kMaxViewBytes) return Error("view preferences too large");
    ViewPreferences prefs;
    // Members the struct does not know are accepted instead of failing the load; they are not
    // carried into a later write.
    TRY(base::json::DecodeOne(*bytes, prefs, {.allowUnknownMembers = true}));
    return prefs;
}

Result<void> Workspace::writeViews(const ViewPreferences& prefs) {
    const std::string line = TRY(base::json::Encode(prefs));
    return base::ReplaceFileVia(Root() + "/views.json", line + "\n", "views-*.kubra-tmp-");
}

Result<void> Workspace::RememberView(std::string_view id, std::string_view look) {
    // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before
    // it.
    if (look.size() > kMaxLookBytes || look.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return Error("invalid look");
    // The lock spans load, change and write. Held around the write alone, two callers could start
    // from the same file and one change would be lost.
    std::lock_guard hold(mu);
    const Asset a = TRY(Info(id));
    ViewPreferences prefs = TRY(ViewPrefs());
    // An asset of another scope can still have its look stored, but it does not move the recent
    // asset or the last project.
    if (a.Scope == "project") {
        prefs.Recent[a.Project] = a.ID;
        prefs.LastProject = a.Project;
    }
    // An empty look leaves the one stored earlier in place.
    if (!look.empty()) prefs.Looks[a.ID] = std::string(look);
    return writeViews(prefs);
}

Result<void> Workspace::RememberSet(std::string_view project, std::string_view file) {
    std::lock_guard hold(mu);
    const auto projects = Projects();
    const bool listed = std::find(projects.begin(), projects.end(), project) != projects.end();
    // Only a bare file name is kept, not a path. The suffix is taken from the last dot, so
    // "a.kubscene.bak" fails; the stage's date pattern is not required here.
    const bool local = !file.empty() && file.find('/') == std::string_view::npos && file != "." && file != "..";
    const size_t dot = file.rfind('.');
    const bool scene = dot != std::string_view::npos && file.substr(dot) == ".kubscene";
    if (!listed || !local || !scene) return Error("invalid project set");
    ViewPreferences prefs = TRY(ViewPrefs());
    prefs.Sets[std::string(project)] = std::string(file);
    return writeViews(prefs);
}

}  // namespace kubra::studio
