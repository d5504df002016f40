/*
 * Edits a point through three fields, one for each axis, and copies them to the caller's array on
 * OK. Each axis also has a button that fills its field from the bounding box of the current
 * selection, without touching the point itself. Field, centre and OK events share one handler,
 * which tells them apart by id. The array is kept by pointer, so it must hold three numbers and
 * outlive the dialog.
 */
#include "dialogs/edit/DlgPointCoordinate.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "dialogs/edit/editDialogParts.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_controls.h"

namespace {
const double kLimit = 20000;
}

DlgPointCoordinate::DlgPointCoordinate(projectData *project, wxWindow *parent, const wxString &title, double *point,
                                       engineInitData *engine)
    : DlgBase(parent, wxID_ANY, title, engine), m_project(project), m_point(point) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(2, 2, wxGBPosition(0, 1));
    static const char *const heads[3] = {"X", "Y", "Z"};
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Coordinates") + ":"), wxGBPosition(2, 1), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    const uint8_t option = inputControlOption(engine);
    const bool threeD = is3DEnabled(project, engine);
    for (int a = 0; a < 3; a++) {
        grid->Add(new wxStaticText(panel, wxID_ANY, heads[a]), wxGBPosition(1, 2 + a), wxDefaultSpan,
                  wxALIGN_CENTER_HORIZONTAL);
        // A null point is allowed: the fields then open at 0 and OK writes no coordinates, though
        // it still sets m_accepted.
        m_field[a] = makeFloatField(panel, point ? point[a] : 0.0, 4, option);
        grid->Add(m_field[a], wxGBPosition(2, 2 + a), wxDefaultSpan, wxEXPAND);
        m_centre[a] = new wxButton(panel, wxWindow::NewControlId(), translate("Centre"));
        grid->Add(m_centre[a], wxGBPosition(3, 2 + a), wxDefaultSpan, wxEXPAND);
        routeFocusLossToButton(this, m_field[a]);
    }
    // Z can be seen but not changed without 3-D editing. OK still reads its field and writes it
    // back with the others.
    if (!threeD) {
        m_field[2]->Disable();
        m_centre[2]->Disable();
    }
    grid->Add(new wxStaticLine(panel), wxGBPosition(4, 1), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(2, 2, wxGBPosition(5, 5));
    layoutEditDialog(this, panel, grid, wxOK | wxCANCEL);
    Centre();
    Bind(wxEVT_BUTTON, &DlgPointCoordinate::OnButton, this);
    Bind(wxEVT_TEXT_ENTER, &DlgPointCoordinate::OnButton, this);
}

void DlgPointCoordinate::OnButton(wxCommandEvent &event) {
    const int id = event.GetId();
    for (int a = 0; a < 3; a++) {
        if (id == m_field[a]->GetId()) {
            m_field[a]->GetValue(-kLimit, kLimit);
            return;
        }
        if (id == m_centre[a]->GetId()) {
            entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
            // Without a project or selection group there is no box to measure, so the field keeps
            // its number.
            if (!sel) return;
            double lo, hi;
            {
                // The lock covers the update of the box and the reading of its corners, so both
                // belong to the same state. It ends before SetValue(), which needs only the two
                // copied numbers.
                ruvoMutexLocker lock(m_project->entityMutex);
                sel->updateStatistics();
                // The top left corner holds the smallest X but the largest Y and Z, so the corners
                // are sorted into lowest and highest for each axis. A selection from X 10 to X 30
                // gives lo 10 and hi 30, and the field gets 20.
                const double mn[3] = {sel->cornerTopLeft.x, sel->cornerBottomRight.y, sel->cornerBottomRight.z};
                const double mx[3] = {sel->cornerBottomRight.x, sel->cornerTopLeft.y, sel->cornerTopLeft.z};
                lo = mn[a];
                hi = mx[a];
            }
            m_field[a]->SetValue((lo + hi) / 2);
            return;
        }
    }
    if (id == wxID_OK) {
        for (int a = 0; a < 3; a++) {
            const double v = m_field[a]->GetValue(-kLimit, kLimit);
            if (m_point) m_point[a] = v;
        }
        m_accepted = true;
        EndModal(wxID_OK);
    } else if (id == wxID_CANCEL) {
        EndModal(wxID_CANCEL);
    }
}
