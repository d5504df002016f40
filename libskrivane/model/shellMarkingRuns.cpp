#include "model/shellMarkingRuns.h"

#include <atomic>

// The link that stands in while the shell has registered none: no devices
// open, no run is made or active, nothing to close.
markingRunsLink::~markingRunsLink() = default;

wxWindow *markingRunsLink::openDevices(int, const wxString &, int, bool, unsigned *) { return nullptr; }
bool markingRunsLink::isMarkDialogOpen() const { return false; }
bool markingRunsLink::isMarkingRunActive() const { return false; }
bool markingRunsLink::startMarkingRunThread(std::function<void()>) { return false; }
void markingRunsLink::endMarkingRuns() {}
void markingRunsLink::closeMarkingEngine() {}

namespace {
markingRunsLink noMarkingRunsLink;
// Read from every thread (marking runs, relayed commands), set at load and unload.
std::atomic<markingRunsLink *> registeredMarkingRunsLink{nullptr};
}  // namespace

markingRunsLink &shellMarkingRuns() {
    markingRunsLink *link = registeredMarkingRunsLink.load(std::memory_order_acquire);
    return link ? *link : noMarkingRunsLink;
}

void setMarkingRunsLink(markingRunsLink *link) { registeredMarkingRunsLink.store(link, std::memory_order_release); }
