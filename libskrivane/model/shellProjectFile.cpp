#include "model/shellProjectFile.h"

#include <atomic>

// The link that stands in while the shell has registered none: no project
// file, nothing unsaved, nothing shown.
projectFileLink::~projectFileLink() = default;

void projectFileLink::markProjectChanged() {}
void projectFileLink::markProjectSaved() {}
bool projectFileLink::projectHasUnsavedChanges(const projectData *) const { return false; }
wxString projectFileLink::projectFileName() const { return wxString(); }
wxString projectFileLink::projectDirectory() const { return wxString(); }
void projectFileLink::setProjectFile(const wxString &, const wxString &) {}
void projectFileLink::showProjectLoadError(const wxString &, int, wxWindow *) {}

namespace {
projectFileLink noProjectFileLink;
// Read from every thread (marking runs, relayed commands), set at load and unload.
std::atomic<projectFileLink *> registeredProjectFileLink{nullptr};
}  // namespace

projectFileLink &shellProjectFile() {
    projectFileLink *link = registeredProjectFileLink.load(std::memory_order_acquire);
    return link ? *link : noProjectFileLink;
}

void setProjectFileLink(projectFileLink *link) { registeredProjectFileLink.store(link, std::memory_order_release); }
