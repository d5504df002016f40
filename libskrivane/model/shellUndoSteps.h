// The undo steps of the main window as the rooms below the shell record
// them before a change. The shell keeps the steps (window/undoSteps), so it
// registers the link when the engine is loaded and clears it when it is
// unloaded. While none is registered a link that records nothing answers:
// canvases made without a main window call it safely, as does a dialog
// opened after the exit.
#pragma once

#include <wx/string.h>

#include <cstddef>

class undoStepsLink {
  public:
    virtual ~undoStepsLink();

    // Records an undo step before a change (see the shell's undo steps).
    virtual void addUndoStep(const wxString &name, bool clearRedo, int id, const void *pointer);
    // The step of a change that may fail or be stopped, kept with the redo
    // steps until it is settled (a change that did not happen leaves undo
    // and redo as they were); settle takes what add answered.
    virtual size_t addPendingUndoStep(const wxString &name);
    virtual void settlePendingUndoStep(size_t count, bool happened);
};

// The registered link, or the one that records nothing.
undoStepsLink &shellUndoSteps();
// Registers link (null clears).
void setUndoStepsLink(undoStepsLink *link);
