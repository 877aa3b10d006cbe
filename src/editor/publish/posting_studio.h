#pragma once
// The window's way into publishing: the site studio for Main, opened in the browser.
#include <string>

namespace kubra::editor {

struct mainModel;

// Starts a site studio on a copy of Main and opens its page in the default browser. The
// studio runs until its own timer closes it; each call starts a new one with a new address.
void openPostingStudio(const mainModel& model, std::string& status);

}  // namespace kubra::editor
