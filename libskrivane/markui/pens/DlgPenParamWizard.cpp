// The pen parameter wizard's dialog, its states and its test run (see
// DlgPenParamWizard.h).
#include "markui/pens/DlgPenParamWizard.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "markui/pens/penWizardRanges.h"
#include "marking/dataProcessing.h"
#include "marking/markingServices.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/error_text.h"
#include "model/machineSettings.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"
#include "model/shellProjectFile.h"
#include "skrivane.h"

// While this is null, showResultMenu opens the popup. Once set, it is called for each clicked cell
// and must return one of the WIZARD_MENU ids.
int (*DlgPenParamWizard::resultMenuAnswer)() = nullptr;

namespace {

// A result keeps its start value until useParameters writes it, and getResults hands it out
// unchanged. The signed kinds need a mark far outside their range, because -1 can be a real Z
// offset or delay.
constexpr double NOT_CHOSEN = -1.0;
constexpr double NOT_CHOSEN_SIGNED = -100000.0;

// The three 25 x 25 cell icons: a filled circle, a filled square, a triangle.
wxBitmap cellIcon(int shape) {
    wxImage image(25, 25);
    // SetAlpha needs the alpha channel that this call creates.
    image.InitAlpha();
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            image.SetRGB(x, y, 0xA0, 0x1B, 0x2A);
            bool inside;
            const double dx = x - 12, dy = y - 12;
            // Distances are taken from the centre pixel 12 of 0 to 24. The circle has a radius of
            // about 10.5: dx 10, dy 3 gives 109 and is inside, while dx 10, dy 4 gives 116 and is
            // outside. The triangle is one pixel wide at y = 2 and grows to x 2 to 22 at y = 22.
            if (shape == 0)
                inside = dx * dx + dy * dy <= 110;
            else if (shape == 1)
                inside = x >= 2 && x <= 22 && y >= 2 && y <= 22;
            else
                inside = y >= 2 && y <= 22 && std::fabs(dx) <= (y - 2) / 2.0;
            image.SetAlpha(x, y, inside ? 255 : 0);
        }
    return wxBitmap(image);
}

// Draws the substitute for a main window icon that did not load: a green wedge for marking, a red
// square for stopping.
wxBitmap buttonIcon(bool mark) {
    wxImage image(24, 24);
    image.InitAlpha();
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            image.SetRGB(x, y, mark ? 0 : 0xC0, mark ? 0x90 : 0x10, 0x10);
            const bool inside = mark ? (x >= 5 && x <= 19 && std::abs(y - 12) <= (x - 5) / 2 + 1)
                                     : (x >= 5 && x <= 18 && y >= 5 && y <= 18);
            image.SetAlpha(x, y, inside ? 255 : 0);
        }
    return wxBitmap(image);
}

}  // namespace

// The entries take every id, so OnCommand has to tell the sources apart itself. Plain text changes
// are not listed: a typed value counts once Enter is pressed or, through OnKillFocus, when the
// field is left.
wxBEGIN_EVENT_TABLE(DlgPenParamWizard, DlgBase) EVT_BUTTON(wxID_ANY, DlgPenParamWizard::OnCommand)
    EVT_MENU(wxID_ANY, DlgPenParamWizard::OnCommand) EVT_COMBOBOX(wxID_ANY, DlgPenParamWizard::OnCommand)
        EVT_CHECKBOX(wxID_ANY, DlgPenParamWizard::OnCommand) EVT_TEXT_ENTER(wxID_ANY, DlgPenParamWizard::OnCommand)
            wxEND_EVENT_TABLE()

DlgPenParamWizard::DlgPenParamWizard(wxWindow *parent, projectData *project, int head, const penData *pen,
                                     bool frequency, bool power, bool speed, bool pulseLength, bool delays,
                                     engineInitData *init)
    : DlgBase(parent, wxID_ANY, translate("Parameter wizard"), init, wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_markThread(nullptr),
      m_project(project),
      m_head(head < 0 || head >= SKRV_HEAD_COUNT ? 0 : head),
      m_resultFrequency(NOT_CHOSEN),
      m_resultPower(NOT_CHOSEN),
      m_resultSpeed(NOT_CHOSEN),
      m_resultPulseLength(NOT_CHOSEN),
      m_resultZOffset(NOT_CHOSEN_SIGNED),
      m_resultJumpDelay(NOT_CHOSEN_SIGNED),
      m_resultMarkDelay(NOT_CHOSEN_SIGNED),
      m_resultLaserOnDelay(NOT_CHOSEN_SIGNED),
      m_resultLaserOffDelay(NOT_CHOSEN_SIGNED),
      m_resultHatchDistance(NOT_CHOSEN),
      m_resultRepeat(-1),
      m_selRow(0),
      m_selCol(0),
      m_savedRootGroup(nullptr),
      m_rows(10),
      m_cols(10),
      m_paramCount(0),
      m_threadHandle(nullptr) {
    // A step of 0 means that no matrix belongs to the current settings, and updateControls keeps
    // the cells disabled for as long as that holds.
    m_start[0] = m_start[1] = -1;
    m_step[0] = m_step[1] = 0;
    std::memset(&m_pen, 0, sizeof m_pen);
    // The wizard works on its own copy of the pen. Without a pen the zeroed structure above stands
    // in, so the range functions have something to read.
    if (pen) m_pen = *pen;
    // The destructor passes these to restoreProject even when no matrix was built, so they must
    // not hold garbage.
    std::fill(std::begin(m_savedPenLists), std::end(m_savedPenLists), nullptr);
    std::fill(std::begin(m_paramKinds), std::end(m_paramKinds), 0);

    // The matrix area: the head's field (left edge, top edge with y up).
    const projectSettings *s = project ? &project->settings : nullptr;
    // Sizes are in micrometres, so a head without a usable field size gets 100 mm each way.
    const int32_t width = s && s->fieldSizeX[m_head] > 0 ? s->fieldSizeX[m_head] : 100000;
    const int32_t height = s && s->fieldSizeY[m_head] > 0 ? s->fieldSizeY[m_head] : 100000;
    // The stored offset counts only together with a stored size. Otherwise the field is centred on
    // the origin: a width of 100000 gives a left edge of -50000.
    const int32_t left = s && s->fieldSizeX[m_head] > 0 ? s->fieldOffsetX[m_head] : -width / 2;
    const int32_t bottom = s && s->fieldSizeY[m_head] > 0 ? s->fieldOffsetY[m_head] : -height / 2;
    m_area[0] = left;
    // With y pointing up, the top edge is the bottom plus the height: -50000 + 100000 = 50000.
    m_area[1] = bottom + height;
    m_area[2] = width;
    m_area[3] = height;

    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    auto label = [&](const wxString &text) { return new wxStaticText(panel, wxID_ANY, text); };
    // Each number field reports both Enter and loss of focus, so a value is checked even if the
    // user just clicks elsewhere.
    auto floatCtrl = [&](double value) {
        auto *c = new ruvoFloatCtrl(panel, wxID_ANY, value, 3, wxDefaultPosition, wxSize(80, -1), wxTE_PROCESS_ENTER);
        c->Bind(wxEVT_KILL_FOCUS, &DlgPenParamWizard::OnKillFocus, this);
        return c;
    };
    for (int axis = 0; axis < 2; ++axis) {
        m_axisChoice[axis] = new wxComboBox(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                            nullptr, wxCB_READONLY);
        // Runs once per axis with the same flags. The second call writes the same kinds into
        // m_paramKinds again, which is why one table serves both boxes.
        fillParameterChoice(m_axisChoice[axis], frequency, power, speed, pulseLength, delays);
        m_axisFrom[axis] = floatCtrl(0);
        m_axisTo[axis] = floatCtrl(0);
        m_axisUnit[axis] = label(wxString());
        grid->Add(m_axisChoice[axis], wxGBPosition(axis, 0));
        grid->Add(m_axisFrom[axis], wxGBPosition(axis, 1), wxGBSpan(1, 4), wxEXPAND);
        grid->Add(label(".."), wxGBPosition(axis, 5), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_axisTo[axis], wxGBPosition(axis, 6), wxGBSpan(1, 4), wxEXPAND);
        grid->Add(m_axisUnit[axis], wxGBPosition(axis, 10), wxGBSpan(1, 2), wxALIGN_CENTER_VERTICAL);
    }
    const machineSettings *m = project ? &project->machine : nullptr;
    // A remembered kind that is not offered this time falls back to the first entry. Both
    // selections must be made before updateControls below, which reads them to fill in the ranges.
    m_axisChoice[0]->SetSelection(findParamIndex(m ? m->penWizardParam1 : 0));
    m_axisChoice[1]->SetSelection(findParamIndex(m ? m->penWizardParam2 : 0));

    m_hatchDistanceCheck = new wxCheckBox(panel, wxID_ANY, translate("Hatch distance") + ":");
    m_hatchDistanceCtrl = floatCtrl(0.5);
    m_hatchDistanceUnit = label(translate("mm"));
    grid->Add(m_hatchDistanceCheck, wxGBPosition(2, 0));
    grid->Add(m_hatchDistanceCtrl, wxGBPosition(2, 1), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(m_hatchDistanceUnit, wxGBPosition(2, 5));
    m_hatchAngleCheck = new wxCheckBox(panel, wxID_ANY, translate("Hatch angle") + ":");
    m_hatchAngleCtrl = floatCtrl(45.0);
    m_hatchAngleUnit = label(translate("deg"));
    grid->Add(m_hatchAngleCheck, wxGBPosition(3, 0));
    grid->Add(m_hatchAngleCtrl, wxGBPosition(3, 1), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(m_hatchAngleUnit, wxGBPosition(3, 5));

    grid->Add(label(translate("Matrix size") + ":"), wxGBPosition(4, 0));
    m_matrixSizeChoice =
        new wxComboBox(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    for (int n = 4; n <= 10; ++n) m_matrixSizeChoice->Append(wxString::Format("%d x %d", n, n));
    // The stored value is a list index, not a cell count: index 2 stands for 6 x 6. Anything above
    // 6 is past the list and becomes 4 x 4.
    const int sizeIndex = m && m->penWizardMatrixSize <= 6 ? m->penWizardMatrixSize : 0;
    m_matrixSizeChoice->SetSelection(sizeIndex);
    grid->Add(m_matrixSizeChoice, wxGBPosition(4, 1), wxGBSpan(1, 10));

    grid->Add(label(translate("Matrix dimensions") + ":"), wxGBPosition(5, 0));
    m_areaWidthCtrl = floatCtrl(m_area[2] / 1000.0);
    m_areaHeightCtrl = floatCtrl(m_area[3] / 1000.0);
    grid->Add(m_areaWidthCtrl, wxGBPosition(5, 1), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(label("x"), wxGBPosition(5, 5), wxDefaultSpan, wxALIGN_CENTER);
    grid->Add(m_areaHeightCtrl, wxGBPosition(5, 6), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(label("mm"), wxGBPosition(5, 10), wxGBSpan(1, 2));

    grid->Add(label(translate("Mark matrix") + ":"), wxGBPosition(6, 0));
    const wxBitmap circle = cellIcon(0), square = cellIcon(1), triangle = cellIcon(2);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            // Column 3 exists even in the smallest matrix, 4 x 4, so the triangle stays visible at
            // every size. Circle and triangle mark the corner and the direction of the first row.
            const wxBitmap &icon = i == 0 && j == 0 ? circle : i == 0 && j == 3 ? triangle : square;
            // All 100 buttons are created once. Changing the matrix size just shows or hides them,
            // so their ids stay valid for OnCommand.
            m_matrixButtons[i][j] = new wxBitmapButton(panel, wxID_ANY, icon);
            grid->Add(m_matrixButtons[i][j], wxGBPosition(6 + i, 1 + j));
        }
    // The icon is loaded once to test it and once more to use it; the drawn one takes over if the
    // first load gives no valid bitmap.
    m_markButton = new wxBitmapButton(panel, wxID_ANY,
                                      shellMainWindow().loadIcon("dlgmark_mark", nullptr).IsOk()
                                          ? shellMainWindow().loadIcon("dlgmark_mark", nullptr)
                                          : buttonIcon(true));
    m_stopButton = new wxBitmapButton(panel, wxID_ANY,
                                      shellMainWindow().loadIcon("dlgmark_stop", nullptr).IsOk()
                                          ? shellMainWindow().loadIcon("dlgmark_stop", nullptr)
                                          : buttonIcon(false));
    m_stopButton->Enable(false);
    m_asProjectButton = new wxButton(panel, wxID_ANY, translate("As project"));
    grid->Add(m_markButton, wxGBPosition(6, 11), wxGBSpan(4, 1), wxALIGN_RIGHT);
    grid->Add(m_stopButton, wxGBPosition(10, 11), wxGBSpan(4, 1), wxALIGN_RIGHT);
    grid->Add(m_asProjectButton, wxGBPosition(14, 11), wxDefaultSpan, wxALIGN_RIGHT | wxEXPAND);
    grid->Add(new wxStaticLine(panel), wxGBPosition(16, 0), wxGBSpan(1, 12), wxEXPAND);
    panel->SetSizer(grid);

    m_topSizer = new wxBoxSizer(wxVERTICAL);
    m_topSizer->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, m_topSizer, wxCANCEL);
    // The button comes from addButtonSizer and is looked up by its id. It may be null, so later
    // uses test it.
    m_cancelButton = FindWindow(wxID_CANCEL);
    SetSizer(m_topSizer);

    // Fills both axes with their default ranges and hides the surplus cells. It has to come before
    // Fit, which sizes the dialog to what is shown.
    updateControls(true, true);
    m_topSizer->Fit(this);
    CentreOnParent();
}

// The thread is joined first because it works with the project that restoreProject then puts back.
// After a normal end runFinished has already cleared the handle and the saved pointers.
DlgPenParamWizard::~DlgPenParamWizard() {
    // The dialog cannot end while a run is on, so the thread is done here.
    if (m_threadHandle) {
        ruvo_thread_join(m_threadHandle, nullptr);
        ruvo_thread_release(m_threadHandle);
    }
    restoreProject(m_savedRootGroup, m_savedPenLists);
}

// Calls the wxEvtHandler version directly. That one queues a copy of the event, so the test run's
// thread can post its commands here and OnCommand handles them later in the GUI thread.
void DlgPenParamWizard::AddPendingEvent(const wxEvent &event) { wxEvtHandler::AddPendingEvent(event); }

// Each pointer may be null if the caller does not need that value.
void DlgPenParamWizard::getResults(double *frequency, double *power, double *speed, double *pulseLength,
                                   int *repeat, double *zOffset, double *jumpDelay, double *markDelay,
                                   double *laserOnDelay, double *laserOffDelay, double *hatchDistance) const {
    if (frequency) *frequency = m_resultFrequency;
    if (power) *power = m_resultPower;
    if (speed) *speed = m_resultSpeed;
    if (pulseLength) *pulseLength = m_resultPulseLength;
    if (repeat) *repeat = m_resultRepeat;
    if (zOffset) *zOffset = m_resultZOffset;
    if (jumpDelay) *jumpDelay = m_resultJumpDelay;
    if (markDelay) *markDelay = m_resultMarkDelay;
    if (laserOnDelay) *laserOnDelay = m_resultLaserOnDelay;
    if (laserOffDelay) *laserOffDelay = m_resultLaserOffDelay;
    if (hatchDistance) *hatchDistance = m_resultHatchDistance;
}

void DlgPenParamWizard::fillParameterChoice(wxComboBox *choice, bool frequency, bool power, bool speed,
                                            bool pulseLength, bool delays) {
    const std::vector<int> kinds = offeredWizardKinds(frequency, power, speed, pulseLength, delays,
                                                      is3DEnabled(m_project, init), m_pen);
    // m_paramKinds has room for 11 kinds. Entry i of the box and m_paramKinds[i] must stay the
    // same kind, because getParamKind and findParamIndex translate between them by position.
    m_paramCount = int(std::min<size_t>(kinds.size(), 11));
    for (int i = 0; i < m_paramCount; ++i) {
        m_paramKinds[i] = kinds[size_t(i)];
        choice->Append(translate(wizardKindEntry(kinds[size_t(i)])));
    }
}

// An index outside the list, such as the -1 of a box without a selection, gives the first kind.
// With nothing offered that is the 0 set in the constructor.
int DlgPenParamWizard::getParamKind(int index) const {
    return index >= 0 && index < m_paramCount ? m_paramKinds[index] : m_paramKinds[0];
}

int DlgPenParamWizard::findParamIndex(int kind) const {
    for (int i = 0; i < m_paramCount; ++i)
        if (m_paramKinds[i] == kind) return i;
    return 0;
}

// Reads the box as it stands now, not as it stood when the matrix was built.
int DlgPenParamWizard::axisKind(int axis) const { return getParamKind(m_axisChoice[axis]->GetSelection()); }

// Brings the controls in line with the state. An axis passed as changed has its limits overwritten
// with the defaults of its kind, so callers pass true just when the user picked another kind.
// Cells can be disabled here but never enabled; runFinished does that.
void DlgPenParamWizard::updateControls(bool axis1Changed, bool axis2Changed) {
    if (m_step[0] <= 0 || m_step[1] <= 0)
        for (auto &row : m_matrixButtons)
            for (wxBitmapButton *b : row) b->Enable(false);
    const int sel = m_matrixSizeChoice->GetSelection();
    // The list starts at 4 x 4, so index 3 gives 7 rows and 7 columns. No selection counts as
    // index 0.
    m_rows = m_cols = uint32_t((sel < 0 ? 0 : sel) + 4);
    for (uint32_t i = 0; i < 10; ++i)
        for (uint32_t j = 0; j < 10; ++j) m_matrixButtons[i][j]->Show(i < m_rows && j < m_cols);
    bool cleared = false;
    const bool changed[2] = {axis1Changed, axis2Changed};
    for (int axis = 0; axis < 2; ++axis) {
        if (!changed[axis]) continue;
        const int kind = axisKind(axis);
        m_axisUnit[axis]->SetLabel(wizardKindUnit(kind));
        const wizardRange range = wizardRangeOf(kind, m_project, m_head, m_pen);
        m_axisFrom[axis]->SetValue(range.first);
        m_axisTo[axis]->SetValue(range.last);
        // The hatch distance cannot be fixed and stepped at once, so choosing it for an axis
        // clears the fixed value's box.
        if (kind == WIZARD_PARAM_HATCH_DISTANCE) {
            m_hatchDistanceCheck->SetValue(false);
            cleared = true;
        }
    }
    m_hatchDistanceCheck->Enable(!cleared);
    m_hatchDistanceCtrl->Enable(m_hatchDistanceCheck->GetValue());
    m_hatchDistanceUnit->Enable(m_hatchDistanceCheck->GetValue());
    m_hatchAngleCtrl->Enable(m_hatchAngleCheck->GetValue());
    m_hatchAngleUnit->Enable(m_hatchAngleCheck->GetValue());
    Layout();
}

// Keeps the lower limit of an axis from passing the upper one after either was edited. Both are
// read with the limits of the chosen kind, and equal values are accepted.
void DlgPenParamWizard::checkRange(int axis, bool firstChanged) {
    const int kind = axisKind(axis);
    const wizardRange r = wizardRangeOf(kind, m_project, m_head, m_pen);
    const double first = m_axisFrom[axis]->GetValue(r.lo, r.hi);
    const double last = m_axisTo[axis]->GetValue(r.lo, r.hi);
    if (first <= last) return;
    // The field just edited gives way and the other one stays. With a gap of 1, typing 50 as the
    // start of a range that ends at 40 changes the start to 39.
    const double e = wizardRangeGap(axis, kind);
    if (firstChanged)
        m_axisFrom[axis]->SetValue(last - e);
    else
        m_axisTo[axis]->SetValue(first + e);
}

// Proposes new limits for both axes from the clicked cell, or wider ones from the last matrix, and
// writes them into the fields. Nothing is marked until the user starts the next run.
void DlgPenParamWizard::refineOrGoBack(bool refine) {
    // Rows belong to axis 0 and columns to axis 1, here as well as in useParameters.
    const int index[2] = {m_selRow, m_selCol};
    for (int axis = 0; axis < 2; ++axis) {
        const int kind = axisKind(axis);
        const wizardRange r = wizardRangeOf(kind, m_project, m_head, m_pen);
        double first, last;
        if (refine)
            refineWizardRange(kind, r, m_start[axis], m_step[axis], index[axis], &first, &last);
        else
            goBackWizardRange(kind, r, m_start[axis], m_step[axis], m_axisTo[axis]->GetValue(r.lo, r.hi), &first,
                              &last);
        m_axisFrom[axis]->SetValue(first);
        m_axisTo[axis]->SetValue(last);
    }
    // The cells no longer match the fields. One step at 0 is enough for the updateControls call at
    // the end of OnCommand to disable them all.
    m_step[0] = 0;
}

void DlgPenParamWizard::useParameters() {
    // Cells step linearly from the start value: start 10, step 5 and row 3 give 25.
    const double values[2] = {m_start[0] + m_selRow * m_step[0], m_start[1] + m_selCol * m_step[1]};
    const int kinds[2] = {axisKind(0), axisKind(1)};
    // Two axes of the same additive kind, as coarse and fine steps, make one value together.
    // Handled one by one, the column's value would overwrite the row's.
    if (kinds[0] == WIZARD_PARAM_Z_OFFSET && kinds[1] == WIZARD_PARAM_Z_OFFSET) {
        m_resultZOffset = values[0] + values[1];
    } else if (kinds[0] == WIZARD_PARAM_HATCH_DISTANCE && kinds[1] == WIZARD_PARAM_HATCH_DISTANCE) {
        m_resultHatchDistance = values[0] + values[1];
    } else {
        for (int axis = 0; axis < 2; ++axis) {
            const double v = values[axis];
            switch (kinds[axis]) {
                case WIZARD_PARAM_FREQUENCY: m_resultFrequency = v; break;
                case WIZARD_PARAM_POWER: m_resultPower = v; break;
                case WIZARD_PARAM_SPEED: m_resultSpeed = v; break;
                case WIZARD_PARAM_PULSE_LENGTH: m_resultPulseLength = v; break;
                // The repeat count is an integer, while the matrix may step it in fractions.
                case WIZARD_PARAM_REPEAT: m_resultRepeat = int32_t(roundHalfAway(v, 0)); break;
                case WIZARD_PARAM_Z_OFFSET: m_resultZOffset = v; break;
                case WIZARD_PARAM_JUMP_DELAY: m_resultJumpDelay = v; break;
                case WIZARD_PARAM_MARK_DELAY: m_resultMarkDelay = v; break;
                case WIZARD_PARAM_LASER_ON_DELAY: m_resultLaserOnDelay = v; break;
                case WIZARD_PARAM_LASER_OFF_DELAY: m_resultLaserOffDelay = v; break;
                case WIZARD_PARAM_HATCH_DISTANCE: m_resultHatchDistance = v; break;
                default: break;
            }
        }
    }
    if (m_project) {
        machineSettings &m = m_project->machine;
        // Without the max, a selection of -1 would be stored as 255.
        m.penWizardMatrixSize = uint8_t(std::max(0, m_matrixSizeChoice->GetSelection()));
        m.penWizardParam1 = uint8_t(kinds[0]);
        m.penWizardParam2 = uint8_t(kinds[1]);
        saveMachineSettings(init, &m);  // a failed save is not reported
    }
    // The dialog has to outlive a run in progress. The results and the remembered settings are
    // already stored at this point.
    if (m_markThread.load()) return;
    // EndModal may be called just for a dialog shown modally; otherwise the code 2 is left as the
    // return code. It differs from wxID_CANCEL, so the two outcomes can be told apart.
    if (IsModal())
        EndModal(2);
    else
        SetReturnCode(2);
}

void DlgPenParamWizard::showResultMenu() {
    // The answer is queued instead of handled here, so OnCommand finishes the click on the cell
    // before it sees the menu event.
    if (resultMenuAnswer) {
        wxCommandEvent chosen(wxEVT_MENU, resultMenuAnswer());
        AddPendingEvent(chosen);
        return;
    }
    wxMenu menu;
    menu.Append(WIZARD_MENU_REFINE, translate("Refine this result"));
    menu.Append(WIZARD_MENU_GO_BACK, translate("Go back from this result"));
    menu.Append(WIZARD_MENU_USE, translate("Use parameters for pen"));
    PopupMenu(&menu);
}

// Ends a test run in the GUI thread. The order matters: join the thread, close the engine after an
// interlock, put the user's project back, and only then refresh the views or show a message.
void DlgPenParamWizard::runFinished(bool interlock) {
    if (m_threadHandle) {
        ruvo_thread_join(m_threadHandle, nullptr);
        ruvo_thread_release(m_threadHandle);
        m_threadHandle = nullptr;
    }
    if (interlock) {
        if (dataProcessing *engine = dataProcessingPtr) {
            engine->closeDevices(nullptr, true, false);
            delete engine;
            // Compared again after the delete, so a pointer that has meanwhile been changed is
            // left alone.
            if (dataProcessingPtr == engine) dataProcessingPtr = nullptr;
        }
    }
    restoreProject(m_savedRootGroup, m_savedPenLists);
    // Cleared so that the destructor does not put the same lists back a second time.
    m_savedRootGroup = nullptr;
    std::fill(std::begin(m_savedPenLists), std::end(m_savedPenLists), nullptr);
    if (markingHost.refreshViews) markingHost.refreshViews();
    if (interlock) {
        // After an interlock the engine is gone, so the dialog closes as cancelled instead of
        // enabling its controls for another run.
        showErrorBox(RUVO_ERROR_INTERLOCK, nullptr, nullptr, this, wxString());
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            SetReturnCode(wxID_CANCEL);
        return;
    }
    m_stopButton->Enable(false);
    m_markButton->Enable(true);
    if (m_cancelButton) m_cancelButton->Enable(true);
    m_asProjectButton->Enable(true);
    // Now the cells stand for marked results and may be clicked.
    for (uint32_t i = 0; i < m_rows; ++i)
        for (uint32_t j = 0; j < m_cols; ++j) m_matrixButtons[i][j]->Enable(true);
}

// Turns leaving a field into the same command as pressing Enter in it, with the field's own id, so
// OnCommand needs one path for both.
void DlgPenParamWizard::OnKillFocus(wxFocusEvent &event) {
    // Focus leaves the fields also while the dialog is taken down.
    if (IsBeingDeleted()) {
        event.Skip();
        return;
    }
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    command.SetEventObject(event.GetEventObject());
    OnCommand(command);
    // Skip lets the control do its own focus handling too.
    event.Skip();
}

void DlgPenParamWizard::OnCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    const bool running = m_markThread.load() != nullptr;
    // The controls have ids that wxWidgets generated, which are negative, so they cannot collide
    // with the small menu and thread command ids.
    auto is = [id](wxWindow *w) { return w && w->GetId() == id; };
    auto end = [this](int code) {
        if (IsModal())
            EndModal(code);
        else
            SetReturnCode(code);
    };
    if (id == wxID_CANCEL) {
        // Cancel is ignored during a run, because the test matrix is in the project's place and
        // the thread still uses it.
        if (!running) end(wxID_CANCEL);
        return;
    }
    if (id == WIZARD_CMD_RUN_INTERLOCK) {
        runFinished(true);
        return;
    }
    if (is(m_markButton)) {
        for (wxWindow *w : {static_cast<wxWindow *>(m_axisChoice[0]), static_cast<wxWindow *>(m_axisChoice[1]),
                            static_cast<wxWindow *>(m_areaWidthCtrl), static_cast<wxWindow *>(m_areaHeightCtrl),
                            static_cast<wxWindow *>(m_markButton), m_cancelButton})
            if (w) w->Enable(false);
        // A second project must not be built while the test project is out.
        m_asProjectButton->Enable(false);
        m_stopButton->Enable(true);
        // Test mode: the run goes on after this call returns, and its end comes back as one of the
        // two WIZARD_CMD ids.
        generateMatrix(false);
    } else if (is(m_asProjectButton)) {
        if (running) return;
        if (ruvoMessageBox(dataProcessingPtr, true,
                           translate("Really create a new project?\nThis will delete all the existing data!"),
                           translate("Question"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
        // Here the matrix replaces the project for good, hence the question above. The dialog ends
        // as cancelled because no pen values were chosen.
        generateMatrix(true);
        shellProjectFile().markProjectChanged();
        end(wxID_CANCEL);
        return;
    } else if (id == WIZARD_CMD_RUN_DONE) {
        runFinished(false);
    } else if (is(m_stopButton)) {
        // This just asks the engine to stop. The controls change back when the run's own command
        // reaches runFinished.
        if (dataProcessing *engine = dataProcessingPtr) engine->stop(23);
    } else if (is(m_areaWidthCtrl)) {
        // The matrix is given in millimetres, from 10 up to the size of the head's field.
        m_areaWidthCtrl->SetValue(m_areaWidthCtrl->GetValue(10, m_area[2] / 1000.0));
    } else if (is(m_areaHeightCtrl)) {
        m_areaHeightCtrl->SetValue(m_areaHeightCtrl->GetValue(10, m_area[3] / 1000.0));
    } else if (is(m_axisFrom[0]) || is(m_axisTo[0])) {
        checkRange(0, is(m_axisFrom[0]));
    } else if (is(m_axisFrom[1]) || is(m_axisTo[1])) {
        checkRange(1, is(m_axisFrom[1]));
    } else if (is(m_axisChoice[0])) {
        // This call already refreshes everything, so the general one at the end is skipped.
        updateControls(true, false);
        return;
    } else if (is(m_axisChoice[1])) {
        updateControls(false, true);
        return;
    } else if (id == WIZARD_MENU_REFINE || id == WIZARD_MENU_GO_BACK) {
        refineOrGoBack(id == WIZARD_MENU_REFINE);
    } else if (id == WIZARD_MENU_USE) {
        useParameters();
    } else if (is(m_matrixSizeChoice)) {
        updateControls(false, false);
        // Another size shows or hides cells, so the dialog has to be fitted again.
        m_topSizer->Fit(this);
        return;
    } else {
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                if (is(m_matrixButtons[i][j])) {
                    // The cell must be stored before the menu opens, since refining and taking
                    // over both read it.
                    m_selRow = i;
                    m_selCol = j;
                    showResultMenu();
                }
    }
    // Refreshes the enabled states without touching the limits the user has typed.
    updateControls(false, false);
}
