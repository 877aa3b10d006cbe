#pragma once
// A panel with every control kind in every state, Japanese and Latin labels, fields and
// primitives: the picture the interface kit is checked against.
#include "editor/ui/frame.h"
#include "editor/ui/palette.h"

namespace kubra::editor::testing {

inline constexpr int kPanelW = 640, kPanelH = 420;

inline void drawPanel(uiFrame& f, engine::TextField& typed, engine::TextField& empty, engine::TextField& notes) {
    fill(f, MakeRect(0, 0, kPanelW, kPanelH), uiPanel);
    // Faces in every state are drawn directly; the widgets below run in both passes.
    static engine::Image none;
    engine::Image& dst = f.dst ? *f.dst : none;
    const char* labels[6] = {"保存", "書き出す", "Model", "Edit", "キャンセル", "削除"};
    struct State { double amount; bool pressed; bool enabled; };
    const State states[5] = {{0, false, true}, {0.5, false, true}, {1, false, true}, {1, true, true}, {0, false, false}};
    for (int s = 0; s < 5; ++s)
        for (int k = 0; k < 6; ++k) {
            const int x = 12 + k * 102, y = 12 + s * 40;
            drawControlFace(dst, {x, y}, {x + 94, y + 32}, labels[k], states[s].enabled, uint8_t(k),
                            states[s].pressed, false, states[s].amount);
        }
    // Tall and short faces, fitting, chevrons.
    int y = 216;
    drawControlFace(dst, {12, y}, {172, y + 40}, "プロジェクトを開く", true, controlPrimary, false, false, 0);
    drawControlFace(dst, {180, y}, {260, y + 22}, "Export PNG frames", true, controlStandard, false, false, 0);
    drawControlFace(dst, {268, y}, {340, y + 30}, "とても長いラベルの名前", true, controlStandard, false, false, 0);
    drawControlFace(dst, {348, y}, {378, y + 30}, "<", true, controlStandard, false, false, 0);
    drawControlFace(dst, {384, y}, {414, y + 30}, ">", true, controlQuiet, false, false, 1);
    drawControlFace(dst, {420, y}, {454, y + 30}, ">", true, controlStandard, false, false, 0);
    drawControlFace(dst, {460, y}, {469, y + 30}, "x", true, controlStandard, false, false, 0);  // too narrow
    button(f, MakeRect(476, y, 628, y + 30), "Button  with   spaces", controlSelected, true, nullptr);
    // Fields: with text, empty with placeholder, disabled with text, multi-line.
    y = 266;
    input(f, MakeRect(12, y, 212, y + 42), typed, "名前を入力", true);
    input(f, MakeRect(220, y, 420, y + 42), empty, "名前を入力", true);
    input(f, MakeRect(428, y, 628, y + 42), typed, "無効なフィールド", false);
    input(f, MakeRect(12, y + 50, 300, y + 130), notes, "Notes", true);
    // Labels, names and primitives.
    text(f, 312, y + 50, 150, 20, "ラベル Label 12px", 12, uiTextSoft);
    text(f, 312, y + 72, 150, 20, "見出し Heading", 18, uiText);
    text(f, 312, y + 94, 100, 20, "This label is far too long to fit", 14, uiText);
    name(f, 312, y + 116, 120, 20, "character_sheet_final_v12.kubra", uiText);
    frame(f, MakeRect(470, y + 50, 628, y + 130), uiEdge);
    round(f, MakeRect(480, y + 60, 540, y + 90), 8, uiRaised);
    dot(f, 570, y + 75, uiGreen, 6.5);
    dot(f, 600, y + 75, uiAmber, 3);
    fill(f, MakeRect(480, y + 100, 618, y + 102), uiRed);
}

}  // namespace kubra::editor::testing
