#include "model/shellMarkingRuns.h"

#include "model/shellLinkSlot.h"

// The link that stands in while the shell has registered none: no devices
// open, no run is made or active, nothing to close.
markingRunsLink::~markingRunsLink() = default;

wxWindow *markingRunsLink::openDevices(int, const wxString &, int, bool, unsigned *) { return nullptr; }
bool markingRunsLink::isMarkDialogOpen() const { return false; }
bool markingRunsLink::isMarkingRunActive() const { return false; }
bool markingRunsLink::startMarkingRunThread(std::function<void()>) { return false; }
void markingRunsLink::endMarkingRuns() {}
void markingRunsLink::closeMarkingEngine() {}

markingRunsLink &shellMarkingRuns() { return shellLinkSlot<markingRunsLink>::current(); }

void setMarkingRunsLink(markingRunsLink *link) { shellLinkSlot<markingRunsLink>::set(link); }
