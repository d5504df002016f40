#include "canvas/ProjectionWin.h"

#include "model/projectData.h"
#include "model/resource_bundle.h"

ProjectionWin::ProjectionWin()
    : wxFrame(nullptr, wxID_ANY, translate("Projection"), wxDefaultPosition, wxDefaultSize,
              wxFRAME_NO_TASKBAR | wxBORDER_NONE) {
    SetBackgroundColour(*wxBLACK);
}

bool ProjectionWin::createView(projectData *p) {
    if (!p) return false;
    project = p;
    const machineSettings &m = p->machine;
    SetSize(m.projectorX, m.projectorY, m.projectorWidth, m.projectorHeight);
    Show();
    return true;
}

void ProjectionWin::refreshView(bool update) {
    Refresh(false);
    if (update) Update();
}
