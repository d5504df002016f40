#include "model/shellProjectFile.h"

#include "model/shellLinkSlot.h"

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

projectFileLink &shellProjectFile() { return shellLinkSlot<projectFileLink>::current(); }

void setProjectFileLink(projectFileLink *link) { shellLinkSlot<projectFileLink>::set(link); }
