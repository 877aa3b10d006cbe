#include "editor/motion/motion_presets.h"

namespace kubra::editor {

animation::Clip presetClip(const animation::Library& lib, std::string_view kind, int64_t role) {
    const animation::Preset preset = animation::PresetOf(kind);
    animation::Clip c;
    c.ID = lib.NextID();
    c.Kind = std::string(kind);
    c.Ticks = preset.Ticks;
    c.Loop = preset.Loop;
    c.Power = 100;
    c.Role = preset.Channel == "action" ? role : 0;
    if (c.Kind == "flicker") c.Hue = 1;
    if (c.Kind == "breath") c.Emit = "mouth";
    if (c.Kind == "ward") c.Emit = "hand";
    // An effect placed on the y axis would be refused by validation, so only a role's own
    // clips take its facing.
    if (c.Role != 0) {
        const std::string facing = lib.Facing(c.Role);
        c.Reverse = facing.starts_with("-");
        c.Axis = facing.ends_with("y") ? "y" : "";
    }
    c.Name = lib.UniqueName(c.Role, preset.Label);
    return c;
}

}  // namespace kubra::editor
