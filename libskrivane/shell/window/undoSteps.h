// Undo and redo for the user and for hosts. Before every change that can be
// taken back, the code that makes it records a step: the whole project as a
// snapshot file, named for the menu. Undo saves the present state as a redo
// step and loads the last undo snapshot; redo does the reverse. The step
// lists live in the project; the switch, the busy flag and the last written
// snapshot in the view switcher. GUI thread only.
//
// Undo and redo load a snapshot only after it has been read and checked, and
// put the project back when the load fails: a step that cannot be restored
// leaves project and lists as they were. While a marking run walks the
// element tree, undo and redo are refused (the run would read freed
// elements). Afterwards nothing points into the replaced tree: selection,
// views, plug-in panel, linked-file table and the named commands' element
// are cleared or found again by uid.
#pragma once

#include <wx/string.h>

#include "model/value_slot.h"

class DrawCanvasSwitcher;

// Records a step before a change. clearRedo forgets the redo steps (every
// new change does); a run of edits of one control of one object (id not -1,
// the same id and pointer as the last step) is one step.
void addUndoStep(DrawCanvasSwitcher *switcher, const wxString &name, bool clearRedo, int id, const void *pointer);
// A change that may not happen after all (an import that fails or that the
// user stops) records its step here: as addUndoStep, but the redo steps
// stay until the change is settled. settlePendingUndoStep then forgets them
// when the change happened, or takes the step back when it did not, so
// that a change that never happened leaves undo and redo as they were.
// count is what addPendingUndoStep answered (the undo steps before it).
size_t addPendingUndoStep(DrawCanvasSwitcher *switcher, const wxString &name);
void settlePendingUndoStep(DrawCanvasSwitcher *switcher, size_t count, bool happened);
// Writes the present state as a redo step; 1 or the writer's code.
int addRedoStep(DrawCanvasSwitcher *switcher, const wxString &name);
// Undo (menu 5007): 1; 5 without a step, 12 while a run is active, 24 with
// undo switched off, else the code that stopped it (the project unchanged).
int removeUndoStep(DrawCanvasSwitcher *switcher);
// Redo (menu 5008): codes as removeUndoStep.
int removeRedoStep(DrawCanvasSwitcher *switcher);
// Forgets every redo step (their snapshots are deleted).
void clearRedoSteps(DrawCanvasSwitcher *switcher);
// Forgets every undo step and starts the lists afresh (main window built,
// project new or loaded); on the one switcher.
void resetUndoSteps();
// The snapshot written last; empty right after an undo or redo.
wxString getLastSnapshotPath();

// Named commands "CmdAddUNDOStep", "CmdRestartUNDO", "CmdGetUNDOStepNum" and
// "CmdGetREDOStepNum"; false for other numbers.
bool runUndoCommand(int number, valueSlot value, int *rc);
