/*
 * Keeps a role's clips in step with a motion set that is stored separately and numbers its clips
 * itself. A BankLink remembers which set clip belongs to which local clip, with digests from the
 * last exchange, so later changes can be traced to one side or the other. BankForSave produces the
 * set and its link, RefreshBank brings a changed set back in, and CompleteBank adds only what a
 * role lacks. All three compare content by digest.
 */
#include "animation/library.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "base/digest.h"

namespace kubra::animation {

// A null profile and an empty one give the same digest, so a role without a profile equals one
// whose profile is blank.
std::string ProfileDigest(const Profile* profile) {
    static const Profile empty;
    // A profile always encodes: its points come from reads or edits that keep them finite,
    // and a failed encoding digests as the empty text.
    auto bytes = json::Encode(profile ? *profile : empty);
    return base::Sha256Hex(bytes ? *bytes : std::string());
}

// ID and Role are cleared because they differ between a library and its set. Pose models count
// through their revisions, in order, so a changed pose changes the digest.
std::string ClipDigest(const Clip& clip) {
    Clip bare = clip;
    bare.ID = 0;
    bare.Role = 0;
    bare.Models.clear();
    auto bytes = json::Encode(bare);
    std::string text = bytes ? std::move(*bytes) : std::string();
    text += '\n';
    for (const auto& m : clip.Models)
        if (m) text += m->Revision();
    return base::Sha256Hex(text);
}

// Effects are left out of the set, and link.Revision is left for the caller to fill.
std::pair<Library, BankLink> Library::BankForSave(int64_t role, const BankLink* previous) const {
    Library set = Extract(role, false);
    BankLink link;
    link.Profile = ProfileDigest(set.ProfileOf(1));
    std::set<int64_t> taken;
    std::unordered_map<int64_t, const ClipLink*> byLocal;
    if (previous)
        for (const auto& item : previous->Items) {
            // Every source ID of the previous link is reserved up front, even for clips since
            // removed, so a new clip cannot take over another clip's identity.
            taken.insert(item.Source);
            byLocal.emplace(item.Local, &item);
        }
    if (set.Clips)
        for (auto& c : *set.Clips) {
            const int64_t b = c.ID;
            auto it = byLocal.find(b);
            // If source 3 was linked to local 7, local 7 is saved as 3 again. A new local clip
            // numbered 3 finds that taken and gets the lowest free ID. A clip whose kind changed
            // counts as new.
            if (it != byLocal.end() && it->second->Kind == c.Kind) {
                c.ID = it->second->Source;
            } else if (taken.contains(b)) {
                int64_t id = 1;
                while (taken.contains(id)) ++id;
                c.ID = id;
            }
            taken.insert(c.ID);
            link.Items.push_back({c.ID, b, c.Kind, ClipDigest(c)});
        }
    return {std::move(set), std::move(link)};
}

// Works on a copy, so a conflict returns an error and leaves this library as it was.
Result<std::pair<Library, BankLink>> Library::RefreshBank(int64_t role, const BankLink* previous, const Library& set,
                                                          const std::string& revision) const {
    Library copy = Clone();
    BankLink none;
    none.Profile = ProfileDigest(nullptr);
    const BankLink& last = previous ? *previous : none;

    std::unordered_map<int64_t, const animation::Clip*> bySource;
    for (const auto& c : set.ClipList()) bySource.emplace(c.ID, &c);
    BankLink link;
    link.Revision = revision;
    const std::string p = ProfileDigest(set.ProfileOf(1));
    link.Profile = p;

    if (p != last.Profile) {
        const std::string q = ProfileDigest(copy.ProfileOf(role));
        // The set's profile changed since the last exchange. It may replace the local one only if
        // that is unchanged or already equal to the new one.
        if (q != last.Profile && q != p) return Error("接続点・判定を両方で編集しています");
        const Profile* theirs = set.ProfileOf(1);
        copy.SetProfile(role, theirs ? *theirs : Profile{});
    }

    // A clip of the set keeps its role only when it has one; role-less effects stay role-less.
    auto owner = [&](const animation::Clip& c) { return c.Role != 0 ? role : int64_t(0); };

    std::set<const animation::Clip*> linked;
    for (const auto& item : last.Items) {
        auto found = bySource.find(item.Source);
        // A clip gone from the set loses its link, but the local clip stays.
        if (found == bySource.end()) continue;
        const animation::Clip& s = *found->second;
        linked.insert(&s);
        const std::string d = ClipDigest(s);
        // When the set's clip is unchanged this block is skipped, so local edits survive.
        if (d != item.Digest) {
            animation::Clip* local = copy.Clip(item.Local);
            if (!local || local->Role != owner(s) || s.Kind != item.Kind)
                return Error(fmt::format("「{}」の対応が変わりました", s.Name));
            const std::string l = ClipDigest(*local);
            if (l != item.Digest && l != d) return Error(fmt::format("「{}」を両方で編集しています", local->Name));
            animation::Clip replaced = s.Clone();
            // The local ID is kept so that events naming this clip still find it.
            replaced.ID = item.Local;
            replaced.Role = owner(s);
            *local = std::move(replaced);
        }
        ClipLink kept = item;
        // The set's current digest becomes the base for the next refresh.
        kept.Digest = d;
        link.Items.push_back(std::move(kept));
    }

    for (const auto& s : set.ClipList()) {
        if (linked.contains(&s)) continue;
        animation::Clip added = s.Clone();
        added.Role = owner(s);
        added.ID = copy.NextID();
        // A clip new to the set is not renamed or merged here: a clip of the same name and role is
        // a conflict.
        for (const auto& c : copy.ClipList())
            if (c.Role == added.Role && c.ID != 0 && c.Name == added.Name)
                return Error(fmt::format("同名の動作「{}」がセットにあります", added.Name));
        link.Items.push_back({s.ID, added.ID, added.Kind, ClipDigest(s)});
        if (!copy.Clips) copy.Clips.emplace();
        copy.Clips->push_back(std::move(added));
    }

    std::stable_sort(link.Items.begin(), link.Items.end(),
                     [](const ClipLink& a, const ClipLink& b) { return a.Source < b.Source; });
    return std::pair{std::move(copy), std::move(link)};
}

// Every comparison runs before Merge, so an error leaves the library untouched.
Result<void> Library::CompleteBank(const Library& set, int64_t role) {
    const Profile* theirs = set.ProfileOf(1);
    if (theirs && Profiles.contains(role) && ProfileDigest(ProfileOf(role)) != ProfileDigest(theirs))
        return Error(fmt::format("モデル {} の接続点・判定が動作集と異なります", role));
    Library collected;
    collected.Profiles = set.Profiles;
    for (const auto& s : set.ClipList()) {
        const int64_t owner = s.Role != 0 ? role : 0;
        const animation::Clip* same = nullptr;
        for (const auto& c : ClipList())
            if (c.Role == owner && c.Name == s.Name) {
                same = &c;
                break;
            }
        if (!same) {
            if (!collected.Clips) collected.Clips.emplace();
            // The clone keeps the set's own role, because Merge does the mapping to the target
            // role.
            collected.Clips->push_back(s.Clone());
        } else if (ClipDigest(*same) != ClipDigest(s)) {
            return Error(fmt::format("「{}」と同名で内容が異なる動作があります", s.Name));
        }
    }
    Merge(collected, role);
    return {};
}

}  // namespace kubra::animation
