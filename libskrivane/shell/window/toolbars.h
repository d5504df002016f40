// The two toolbars of the main window: the frame's main toolbar (project,
// view and mark tools, one tool per element plug-in) and the vertical edit
// toolbar that floats at the right edge over the element-tree pane.
#pragma once

#include <wx/arrstr.h>

#include <vector>

class wxFrame;
class wxToolBarToolBase;
struct engineInitData;
struct projectData;

// Builds both toolbars on frame (buildMainUi does, with bit 0x2 of "InitShowUI").
void buildToolbars(wxFrame *frame, engineInitData *init, projectData *project, const wxArrayString &hiddenElements);
// Fills the edit toolbar.
void buildEditToolbar();
// Keeps the floating edit toolbar at the right edge of the window.
void layoutEditToolbar(engineInitData *init);
// layoutEditToolbar and a repaint of the edit toolbar.
void refreshEditToolbar(engineInitData *init);
// The toolbar tools that stand for element plug-ins, in order.
const std::vector<wxToolBarToolBase *> &pluginTools();
// Enables the element plug-in tools: primary kinds with the editing right,
// attached kinds (hatch, post-processing, input) only while something is
// selected to attach them to.
void enablePluginTools(bool mayEdit, bool haveSelection);
// Forgets the kept tools (the toolbars were destroyed).
void forgetToolbarTools();
