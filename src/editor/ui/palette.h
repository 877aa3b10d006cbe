#pragma once
#include "base/image.h"

namespace kubra::editor {

// The interface palette. Every colour is opaque.
inline constexpr base::RGBA uiCanvas{0x14, 0x15, 0x16, 255};         // window background
inline constexpr base::RGBA uiPanel{0x1c, 0x1d, 0x1e, 255};          // panel, rail and menu bodies
inline constexpr base::RGBA uiWell{0x16, 0x17, 0x18, 255};           // inside of text fields
inline constexpr base::RGBA uiControl{0x25, 0x26, 0x28, 255};        // standard face at rest
inline constexpr base::RGBA uiControlHover{0x30, 0x32, 0x35, 255};   // standard face hovered, washes
inline constexpr base::RGBA uiLine{0x35, 0x37, 0x3a, 255};           // frames, separators
inline constexpr base::RGBA uiText{0xed, 0xec, 0xea, 255};           // main text
inline constexpr base::RGBA uiTextSoft{0xb5, 0xb6, 0xb8, 255};       // secondary text
inline constexpr base::RGBA uiTextMuted{0x89, 0x8c, 0x90, 255};      // disabled labels, placeholders
inline constexpr base::RGBA uiMark{0xc3, 0xc0, 0xb8, 255};           // underline of a selected segment
inline constexpr base::RGBA uiSelected{0x2d, 0x30, 0x33, 255};       // selected segment face
inline constexpr base::RGBA uiSelectedHover{0x37, 0x3b, 0x3f, 255};  // selected face hovered
inline constexpr base::RGBA uiTextSelected{0xee, 0xed, 0xed, 255};   // label of a selected segment
inline constexpr base::RGBA uiEdge{0x59, 0x5c, 0x60, 255};           // popup menu border
inline constexpr base::RGBA uiPrimary{0xe8, 0xe3, 0xd9, 255};        // primary face at rest
inline constexpr base::RGBA uiPrimaryHover{0xf4, 0xef, 0xe6, 255};   // primary face hovered
inline constexpr base::RGBA uiInk{0x19, 0x19, 0x1a, 255};            // label on the primary face
inline constexpr base::RGBA uiGreen{0x8f, 0xd9, 0xba, 255};          // positive state
inline constexpr base::RGBA uiAmber{0xf2, 0xb1, 0x5e, 255};          // focus ring, warnings
inline constexpr base::RGBA uiRed{0xe7, 0x95, 0x89, 255};            // danger, errors
inline constexpr base::RGBA uiShade{0x10, 0x11, 0x12, 255};          // darkest surfaces, popup shadow
inline constexpr base::RGBA uiRaised{0x29, 0x2a, 0x2c, 255};         // raised plates
inline constexpr base::RGBA uiSunken{0x24, 0x25, 0x28, 255};         // stage background

}  // namespace kubra::editor
