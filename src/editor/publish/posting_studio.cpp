/*
 * Starts a posting studio on the current model and sends the browser to its URL, leaving the
 * outcome in the status text.
 */
#include "editor/publish/posting_studio.h"

#include <SDL.h>

#include "editor/desk/main_model.h"
#include "posting/commands.h"
#include "posting/studio.h"

namespace kubra::editor {

void openPostingStudio(const mainModel& model, std::string& status) {
    auto started = posting::StartStudio(model.doc.get(), posting::accountOrigin(), model.path);
    if (!started) {
        status = "管理画面を起動できません";
        return;
    }
    // SDL_OpenURL returns 0 on success; otherwise the studio just started is stopped again.
    if (SDL_OpenURL(started->URL.c_str()) != 0) {
        started->Stop();
        status = "ブラウザが開けません";
        return;
    }
    status = "現在のモデルの作品管理画面をブラウザで開きました";
}

}  // namespace kubra::editor
