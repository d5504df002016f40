/*
 * Hosts one 3-D canvas inside a panel that fills the frame and hands the camera calls on to it.
 * The frame starts hidden and empty, and the setters, getters and refreshes take effect once
 * createView() has succeeded. When createView() returns, panel and canvas pointer are either both
 * set or both null, so the forwarders test the canvas pointer alone. Later camera changes go
 * straight to the canvas and are not written back to the settings here.
 */
#include "canvas/ProjectionWin.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "canvas/DrawCanvas3D.h"
#include "model/projectData.h"
#include "model/shellViews.h"
#include "model/shellIds.h"
#include "dialogs/windowPlacement.h"

ProjectionWin::ProjectionWin()
    : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, kStyleWithBorder) {}

ProjectionWin::~ProjectionWin() = default;

bool ProjectionWin::createView(projectData *project) {
    if (!project) return false;
    // A second call replaces the view (and its GL context) instead of
    // stacking another panel beside the first.
    if (m_panel) {
        // Destroying the panel destroys the canvas inside it as well, so both pointers have to be
        // cleared together.
        m_panel->Destroy();
        m_panel = nullptr;
        m_projectorView = nullptr;
    }
    // SetSizer() deletes the sizer of an earlier call, so rebuilding the view does not pile up
    // sizers.
    SetSizer(new wxBoxSizer(wxHORIZONTAL));
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    GetSizer()->Add(m_panel, 1, wxEXPAND);
    m_panel->SetSizer(new wxBoxSizer(wxHORIZONTAL));

    const machineSettings &m = project->machine;
    // The GL canvas needs a window on the screen before its context can be current.
    int x = m.projectorX, y = m.projectorY, w = m.projectorWidth, h = m.projectorHeight;
    // The fit works on local copies, so the stored projector rectangle stays as it was.
    fitWindowToDisplay(this, &x, &y, &w, &h);
    SetSize(x, y, w, h);
    Show();

    m_projectorView = new DrawCanvas3D(project, m_panel, shellViews().viewSwitcher(), VIEW_TOP, nullptr, 1,
                                       wxTAB_TRAVERSAL | wxNO_BORDER, 0, nullptr, nullptr);
    // The frame is already on the screen at this point, so a failure has to hide it again as well
    // as drop the panel.
    if (!m_projectorView->isGLActive()) {
        m_panel->Destroy();
        m_panel = nullptr;
        m_projectorView = nullptr;
        Hide();
        return false;
    }
    m_panel->GetSizer()->Add(m_projectorView, 1, wxEXPAND);

    // The settings hold scaled values: an offset of 1500 pans by 1.5.
    m_projectorView->setPanX(m.projectionOffsetX / 1000.0);
    m_projectorView->setPanY(m.projectionOffsetY / 1000.0);
    // A stored zoom of 100000 means 1.0. Zero or less leaves the zoom the canvas started with.
    if (m.projectionZoom > 0) m_projectorView->setZoom(m.projectionZoom / 100000.0);
    m_projectorView->setRotationX(m.projectionSpatialX / 1000.0);
    m_projectorView->setRotationY(m.projectionSpatialY / 1000.0);
    m_projectorView->setRotationZ(m.projectionRotation / 1000.0);
    // Bit 0x2 set means a frame without border.
    setDraggingBorder(!(m.projectionFlags & 0x2));
    Layout();
    return true;
}

void ProjectionWin::refreshView(bool update) {
    if (m_projectorView) m_projectorView->refreshView(update);
}

void ProjectionWin::zoomBy(double factor) {
    if (m_projectorView) m_projectorView->zoomBy(factor);
}

void ProjectionWin::setZoom(double zoom) {
    if (m_projectorView) m_projectorView->setZoom(zoom);
}
double ProjectionWin::getZoom() const { return m_projectorView ? m_projectorView->getZoom() : 0.0; }

void ProjectionWin::setOffsetX(double offset) {
    if (m_projectorView) m_projectorView->setPanX(offset);
}
double ProjectionWin::getOffsetX() const { return m_projectorView ? m_projectorView->getPanX() : 0.0; }

void ProjectionWin::setOffsetY(double offset) {
    if (m_projectorView) m_projectorView->setPanY(offset);
}
double ProjectionWin::getOffsetY() const { return m_projectorView ? m_projectorView->getPanY() : 0.0; }

void ProjectionWin::setCorrectionX(double angle) {
    if (m_projectorView) m_projectorView->setRotationX(angle);
}
double ProjectionWin::getCorrectionX() const { return m_projectorView ? m_projectorView->getRotationX() : 0.0; }

void ProjectionWin::setCorrectionY(double angle) {
    if (m_projectorView) m_projectorView->setRotationY(angle);
}
double ProjectionWin::getCorrectionY() const { return m_projectorView ? m_projectorView->getRotationY() : 0.0; }

void ProjectionWin::setRotation(double angle) {
    if (m_projectorView) m_projectorView->setRotationZ(angle);
}
double ProjectionWin::getRotation() const { return m_projectorView ? m_projectorView->getRotationZ() : 0.0; }

void ProjectionWin::setDraggingBorder(bool withBorder) {
    // This replaces the whole style, so both constants have to carry wxSTAY_ON_TOP themselves.
    SetWindowStyleFlag(withBorder ? kStyleWithBorder : kStyleWithoutBorder);
}
