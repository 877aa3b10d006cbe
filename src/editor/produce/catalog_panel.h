#pragma once
// The "production" popup: the results of one output folder, the selected result's audit
// summary and alert, and the opening of a verified copy of its scene.
#include <string>
#include <vector>

namespace kubra::editor {

struct studio;
struct uiFrame;
struct productionCatalog;
struct mainModel;
struct orbitViewport;

// Shows the popup when the catalog has rows, verifying the selected row again.
void openCatalog(studio& s);
// A single dropped folder, given by its full path, replaces the catalog; false when the drop
// is not one.
bool dropCatalog(studio& s, const std::vector<std::string>& files);
// Starts loading the selected row's scene when it may be opened.
void openProducedScene(productionCatalog& c, mainModel& model, const orbitViewport* orbit, std::string& status);
// Takes a finished scene load, never waiting.
void pollCatalog(studio& s);
// Up, Down and Enter on the popup; true when a key was taken.
bool navigate(productionCatalog& c, mainModel& model, const orbitViewport* orbit, std::string& status);
// The popup's input of this frame: drops, keys, then finished loads; true when handled.
bool updateProduction(studio& s);
// Draws the popup and binds its actions.
void productionMenu(studio& s, uiFrame& f);

}  // namespace kubra::editor
