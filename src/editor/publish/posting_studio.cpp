#include "editor/publish/posting_studio.h"

#include <SDL.h>

#include "editor/shell/studio.h"
#include "posting/commands.h"
#include "posting/studio.h"

namespace kubra::editor {

void openPostingStudio(studio& s) {
    auto started = posting::StartStudio(s.model.doc.get(), posting::accountOrigin(), s.model.path);
    if (!started) {
        s.bench.status = "管理画面を起動できません";
        return;
    }
    if (SDL_OpenURL(started->URL.c_str()) != 0) {
        started->Stop();
        s.bench.status = "ブラウザが開けません";
        return;
    }
    s.bench.status = "現在のモデルの作品管理画面をブラウザで開きました";
}

}  // namespace kubra::editor
