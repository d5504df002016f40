#include "model/shellUndoSteps.h"

#include "model/shellLinkSlot.h"

// The link that stands in while the shell has registered none: no step is
// recorded, a pending step counts nothing.
undoStepsLink::~undoStepsLink() = default;

void undoStepsLink::addUndoStep(const wxString &, bool, int, const void *) {}
size_t undoStepsLink::addPendingUndoStep(const wxString &) { return 0; }
void undoStepsLink::settlePendingUndoStep(size_t, bool) {}

undoStepsLink &shellUndoSteps() { return shellLinkSlot<undoStepsLink>::current(); }

void setUndoStepsLink(undoStepsLink *link) { shellLinkSlot<undoStepsLink>::set(link); }
