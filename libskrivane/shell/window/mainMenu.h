// The menu bar of the engine's own frame: the menus "Project", "Edit",
// "Process" and "Help", with hidden items left out and every command routed
// to the view switcher (also the hidden ones, so hosts can still post them).
#pragma once

class MainWin;
class wxMenuItem;
struct engineInitData;
struct projectData;

// Builds the bar, installs it on win and connects the command ids.
void buildMainMenuBar(MainWin *win, engineInitData *init, projectData *project);
// Disables the 27 commands that need a selection or an undo step.
void disableEditCommands();
// The key of a menu item is in the hidden-menu set.
bool isMenuKeyHidden(int key);

// The "Start Video" and "Freeze Video" check items, null when hidden or not built.
extern wxMenuItem *startVideoItem;
extern wxMenuItem *freezeVideoItem;
