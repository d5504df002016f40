// The pen parameter wizard's test matrix: built through the exported
// key/value interface as a host would script it, marked by a thread of its
// own while the user's project is set aside, and the project put back.
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>

#include <cmath>

#include "markui/pens/DlgPenParamWizard.h"
#include "markui/pens/penWizardRanges.h"
#include "marking/dataProcessing.h"
#include "marking/markingServices.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"
#include "model/shellMarkingRuns.h"
#include "model/shellViews.h"
#include "skrivane.h"

namespace {

void deletePenList(penList *list) {
    if (!list) return;
    while (!list->empty()) {
        releasePen(list->back());
        list->pop_back();
    }
    delete list;
}

// Integer micrometres (or millidegrees, or pen units) of a value.
int nearestInt(double value) { return int(roundHalfAway(value, 0)); }

// The pen key of a kind and the value it takes; null for kinds without one.
const char *penKeyOf(int kind) {
    switch (kind) {
        case WIZARD_PARAM_FREQUENCY: return "Frequency";
        case WIZARD_PARAM_POWER: return "Power";
        case WIZARD_PARAM_SPEED: return "MSpeed";
        case WIZARD_PARAM_PULSE_LENGTH: return "PLengthN";
        case WIZARD_PARAM_JUMP_DELAY: return "JDelay";
        case WIZARD_PARAM_MARK_DELAY: return "MDelay";
        case WIZARD_PARAM_LASER_ON_DELAY: return "LOnDelay";
        case WIZARD_PARAM_LASER_OFF_DELAY: return "LOffDelay";
        default: return nullptr;
    }
}

}  // namespace

void DlgPenParamWizard::generateMatrix(bool asProject) {
    // 1. The area shrinks around its centre, never grows.
    const int32_t newWidth = nearestInt(m_areaWidthCtrl->GetValue(10, m_area[2] / 1000.0) * 1000);
    m_area[0] += (m_area[2] - newWidth) / 2;
    m_area[2] = newWidth;
    const int32_t newHeight = nearestInt(m_areaHeightCtrl->GetValue(10, m_area[3] / 1000.0) * 1000);
    m_area[1] -= (m_area[3] - newHeight) / 2;
    m_area[3] = newHeight;

    // 2. The devices, for a test run.
    if (!asProject && !dataProcessingPtr && shellViews().hasViewSwitcher()) {
        const bool progress = init && (init->showUI & 0x80);
        shellMarkingRuns().openDevices(0, wxString(), -1, progress, nullptr);
    }

    // 3. The values of the first row and column and the steps.
    const int kinds[2] = {getParamKind(m_axisChoice[0]->GetSelection()),
                          getParamKind(m_axisChoice[1]->GetSelection())};
    for (int axis = 0; axis < 2; ++axis) {
        const wizardRange r = wizardRangeOf(kinds[axis], m_project, m_head, m_pen);
        double first = m_axisFrom[axis]->GetValue(r.lo, r.hi);
        if (kinds[axis] == WIZARD_PARAM_REPEAT) first = std::trunc(first);
        const double last = m_axisTo[axis]->GetValue(r.lo, r.hi);
        m_start[axis] = first;
        const unsigned n = axis == 0 ? m_rows : m_cols;
        m_step[axis] = (last - first) / double(n - 1);
        if (m_step[axis] <= 0) m_step[axis] = 0.001;
    }

    // 5. The project: set aside (test) or emptied (as project).
    int status = RUVO_OK;
    projectData *p = m_project;
    {
        // The tree's lock as well: the camera thread reads the elements and,
        // for their statistics, the pens under it alone.
        ruvoMutexLocker lock(p->dataMutex);
        ruvoMutexLocker tree(p->entityMutex);
        for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
            penList *fresh = new (std::nothrow) penList();
            if (!fresh) {
                status = RUVO_ERROR_NO_MEMORY;
                continue;
            }
            if (asProject)
                deletePenList(p->penLists[h]);
            else
                m_savedPenLists[h] = p->penLists[h];
            p->penLists[h] = fresh;
        }
        if (asProject) {
            if (p->selectionGroup) p->selectionGroup->removeAllChildren(false);
            if (p->rootGroup) p->rootGroup->removeAllChildren(true);
        } else {
            entityGroup *root = new (std::nothrow) entityGroup(init, p, nullptr, false);
            if (!root) {
                status = RUVO_ERROR_NO_MEMORY;
            } else {
                m_savedRootGroup = p->rootGroup;
                p->rootGroup = root;
                if (p->selectionGroup) p->selectionGroup->removeAllChildren(false);
            }
        }

        // 6. Every list starts with the wizard's pen as its default pen.
        m_pen.flags |= PEN_FLAG_DEFAULT;
        for (penList *list : p->penLists)
            if (list)
                if (penData *copy = clonePen(m_pen)) list->push_back(copy);
    }

    // 7. Nothing to mark into: the run ends before it starts.
    if (status != RUVO_OK || (!asProject && !dataProcessingPtr)) {
        wxCommandEvent done(wxEVT_BUTTON, WIZARD_CMD_RUN_DONE);
        AddPendingEvent(done);
        return;
    }

    // 8.-9. The cells.
    int distance = m_pen.spotSize / 10;
    int angle = 45000;
    int count = 0;
    for (uint32_t i = 0; i < m_rows; ++i) {
        for (uint32_t j = 0; j < m_cols; ++j) {
            const double a = m_start[0] + i * m_step[0], b = m_start[1] + j * m_step[1];
            const int z = (kinds[0] == WIZARD_PARAM_Z_OFFSET ? nearestInt(a * 1000) : 0) +
                          (kinds[1] == WIZARD_PARAM_Z_OFFSET ? nearestInt(b * 1000) : 0);
            const wizardCellGeometry g = wizardCell(m_area, m_rows, m_cols, i, j);
            unsigned shape = 0;
            int result;
            if (i == 0 && j == 0)
                result = skrv_create_element(&shape, "PriCircle", 0, "X", g.centreX, "Y", g.centreY, "Z", z, "Radius",
                                             g.radius, "Resolution", 22, NULL);
            else if (i == 0 && j == 3)
                result = skrv_create_element(&shape, "PriTriangle", 0, "X", g.left, "Y", g.bottom, "Z", z, "X",
                                             g.right, "Y", g.bottom, "Z", z, "X", g.centreX, "Y", g.top, "Z", z, NULL);
            else
                result = skrv_create_element(&shape, "PriRectangle", 0, "X", g.left, "Y", g.top, "Z", z, "X", g.right,
                                             "Y", g.bottom, "Z", z, NULL);
            if (result != RUVO_OK) continue;

            int pen = 0;
            skrv_create_pen(m_head, &pen, &count, "Colour", int(wizardCellColour(m_rows, m_cols, i, j)), NULL);
            wxString label;
            if (kinds[0] == WIZARD_PARAM_Z_OFFSET && kinds[1] == WIZARD_PARAM_Z_OFFSET) {
                label = wxString::Format("%g ", roundHalfAway(a + b, 2)) + translate("mm");
            } else if (kinds[0] == WIZARD_PARAM_HATCH_DISTANCE && kinds[1] == WIZARD_PARAM_HATCH_DISTANCE) {
                label = wxString::Format("%gmm", roundHalfAway(a + b, 2));
                distance = int((a + b) * 1000);
            } else {
                const double values[2] = {a, b};
                for (int axis = 0; axis < 2; ++axis) {
                    const double v = values[axis];
                    if (axis == 1) label += " ";
                    label += wizardLabelPart(kinds[axis], v);
                    if (const char *key = penKeyOf(kinds[axis])) {
                        const int value = kinds[axis] == WIZARD_PARAM_FREQUENCY ? nearestInt(v) : nearestInt(v * 1000);
                        skrv_modify_pen(m_head, pen, &count, key, value, NULL);
                    } else if (kinds[axis] == WIZARD_PARAM_REPEAT) {
                        skrv_exec_cmds(&count, "CmdSelEnt", int(shape), "CmdSetLoopRepeat", nearestInt(v), NULL);
                    } else if (kinds[axis] == WIZARD_PARAM_HATCH_DISTANCE) {
                        distance = int(v * 1000);
                    }
                }
            }
            m_matrixButtons[i][j]->SetToolTip(label);
            skrv_exec_cmds(&count, "CmdSelEnt", int(shape), "CmdSetPen", pen, NULL);
            if (m_hatchAngleCheck->IsEnabled() && m_hatchAngleCheck->GetValue())
                angle = nearestInt(m_hatchAngleCtrl->GetValue(-360, 360) * 1000);
            if (m_hatchDistanceCheck->IsEnabled() && m_hatchDistanceCheck->GetValue())
                distance = nearestInt(m_hatchDistanceCtrl->GetValue(0.001, 2000) * 1000);
            unsigned hatch = 0;
            skrv_create_element(&hatch, "AddHatch", shape, "Angle", angle, "Distance", distance, "Style", "fwdbwd",
                                "CompensationMode", 1, NULL);
            skrv_exec_cmds(&count, "CmdSelEnt", int(hatch), "CmdSetPen", pen, NULL);
        }
    }
    skrv_exec_cmds(&count, "CmdRedraw", 0, NULL);  // 4 until the views redraw by name

    // 11. The run, in a thread of its own; the marker is set first so that
    // a run that ends at once is not mistaken for one still going.
    if (asProject) return;
    GridData *data = new GridData(m_project, this);
    ruvoThread *marker = reinterpret_cast<ruvoThread *>(data);
    m_markThread.store(marker);
    ruvoThread *thread = ruvo_thread_create(penWizardMarkThread, data);
    if (!thread) {
        delete data;
        m_markThread.store(nullptr);
        wxCommandEvent done(wxEVT_BUTTON, WIZARD_CMD_RUN_DONE);
        AddPendingEvent(done);
        return;
    }
    m_threadHandle = thread;
    m_markThread.compare_exchange_strong(marker, thread);
    ruvo_thread_sleep(10);
}

int penWizardMarkThread(void *arg) {
    GridData *data = static_cast<GridData *>(arg);
    if (!data) return 0;
    dataProcessing *engine = dataProcessingPtr;
    const int result = engine ? engine->generateControlData(data->project->rootGroup, data->project, nullptr, true, -1,
                                                            false, false, false, true, -1, false, false)
                              : RUVO_ERROR_NO_DEVICE;
    if (markingHost.reportMachineState) markingHost.reportMachineState(0);
    // Cleared before the result is posted, so that the handler of an
    // interlock may end the dialog.
    DlgPenParamWizard *wizard = data->wizard;
    wizard->m_markThread.store(nullptr);
    wxCommandEvent done(wxEVT_BUTTON, result == RUVO_ERROR_INTERLOCK ? WIZARD_CMD_RUN_INTERLOCK : WIZARD_CMD_RUN_DONE);
    wizard->AddPendingEvent(done);
    delete data;
    return 0;
}

void DlgPenParamWizard::restoreProject(entityGroup *savedRoot, penList **savedLists) {
    projectData *p = m_project;
    if (!p) return;
    ruvoMutexLocker lock(p->dataMutex);
    ruvoMutexLocker tree(p->entityMutex);  // see generateMatrix
    // A list that could not be set aside was never replaced.
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        if (!savedLists[h]) continue;
        deletePenList(p->penLists[h]);
        p->penLists[h] = savedLists[h];
        savedLists[h] = nullptr;
    }
    if (!savedRoot) return;
    if (p->rootGroup) {
        if (p->selectionGroup) p->selectionGroup->removeAllChildren(false);
        p->rootGroup->removeAllChildren(true);
        delete p->rootGroup;
    }
    p->rootGroup = savedRoot;
}
