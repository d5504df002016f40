#include "model/shellUndoSteps.h"

#include <atomic>

// The link that stands in while the shell has registered none: no step is
// recorded, a pending step counts nothing.
undoStepsLink::~undoStepsLink() = default;

void undoStepsLink::addUndoStep(const wxString &, bool, int, const void *) {}
size_t undoStepsLink::addPendingUndoStep(const wxString &) { return 0; }
void undoStepsLink::settlePendingUndoStep(size_t, bool) {}

namespace {
undoStepsLink noUndoStepsLink;
// Read from every thread (marking runs, relayed commands), set at load and unload.
std::atomic<undoStepsLink *> registeredUndoStepsLink{nullptr};
}  // namespace

undoStepsLink &shellUndoSteps() {
    undoStepsLink *link = registeredUndoStepsLink.load(std::memory_order_acquire);
    return link ? *link : noUndoStepsLink;
}

void setUndoStepsLink(undoStepsLink *link) { registeredUndoStepsLink.store(link, std::memory_order_release); }
