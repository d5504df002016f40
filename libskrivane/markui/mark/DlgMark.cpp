// The full mark dialog: construction, pages, control rules and the Progress
// page (commands and corrections are in DlgMarkCommands.cpp).
#include "markui/mark/DlgMark.h"
#include "dialogs/motion/motionNotebookPage.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include "dialogs/DlgBase.h"
#include <wx/artprov.h>
#include "drvx/drvx_matrix.h"
#include "marking/dataProcessing.h"
#include "marking/links/factoryLinks.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_margin.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "skrivane.h"

namespace {
// Notebook page bits of the project's hidden-page mask.
constexpr int PAGE_PILOT = 0x1, PAGE_MANUAL = 0x2, PAGE_GEOMETRY = 0x4, PAGE_MOTION = 0x8, PAGE_PARTS = 0x10,
              PAGE_PROGRESS = 0x20, PAGE_FEEDBACK = 0x40;

// Builds the full mark dialog, decides which controls can be used and shows progress and
// positions. The constructor lays out buttons, options and notebook pages and then registers the
// dialog with the engine. The mark and pilot loops run on threads of their own and share m_loops
// with the GUI thread, so syncOptions copies the control values there and updateControls ends by
// refreshing them. Pages can be hidden and then leave their control pointers null, which later
// code has to test. On destruction the motion page is released first, then the engine is stopped
// and both threads are joined.
wxStaticText *label(wxWindow *parent, const wxString &text) { return new wxStaticText(parent, wxID_ANY, text); }
}  // namespace

// The order of the steps counts. Pages are built before Fit, so that the dialog's size covers
// them, and the engine gets the dialog only when its controls exist. A pilotKind above 0 asks for
// the pilot laser as soon as the dialog is set up.
DlgMark::DlgMark(projectData *project, wxWindow *parent, entityBase *selection, bool autoStart, engineInitData *init,
                 bool markSelected, int pilotKind, int pilotCount)
    : DlgMarkBase(project, parent, selection, autoStart, init, translate("Mark")) {
    wxBusyCursor busy;
    // Stored before any page is built because several places depend on it: the end of this
    // constructor sends the pilot command, triggerAutoStart holds back, and updateControls takes
    // the outline kind from it instead of from the project.
    m_loops.pilotRequestKind = pilotKind;
    m_loops.pilotRequestCount = pilotCount;
    m_loops.pilotPen = getPilotPenIndex(project);
    m_loops.afterLoop = [this] {
        // The correction waits for the camera: the GUI thread does it.
        CallAfter([this] { applyFiducialCorrection(); });
    };
    const machineSettings &machine = project->machine;
    const uint32_t showUI = init ? init->showUI : 0;
    // The lean form leaves out fast repeat, mark selected, the automatic correction and both
    // write-back controls. Their pointers stay null, so each use elsewhere needs its test.
    const bool lean = init && (init->intFlags & 0x1);
    // The values 2 and 3 both preset repeated marking and the external trigger. With 3 the user
    // can still change them; with 2 updateControls sets them again and locks them.
    const int custom = init ? init->customOperation : 0;
    m_3d = is3DEnabled(project, init);

    auto *outer = new wxBoxSizer(wxVERTICAL);
    auto *panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    outer->Add(panel, 1, wxEXPAND);
    addButtonSizer(this, outer, wxCANCEL);
    auto *grid = new wxGridBagSizer(4, 4);

    // Row 0: pilot, start (or the HERMES information button) and stop.
    const bool automatic = hermesSocket && hermesSocket->getPrevState() != 0;
    // Under automatic control the information button takes the place of Start and is kept in the
    // same member. Only its id differs, which is why updateControls compares the id before it
    // applies the rules for starting.
    if (automatic) {
        m_markStart = new wxBitmapButton(panel, MARKDLG_ID_HERMES_INFO, markDialogBitmap("dlgmark_hermes", "wxART_INFORMATION"));
        ruvoMessageBox(dataProcessingPtr, true,
                       translate("Machine is under automatic control, please ensure no working piece is located inside!"),
                       translate("Warning"), wxOK | wxICON_WARNING, this);
    } else {
        m_markStart = new wxBitmapButton(panel, MARKDLG_ID_START_MARKING, markDialogBitmap("dlgmark_mark", "wxART_GO_FORWARD"));
    }
    m_markStart->SetName("m_markStart");
    m_markStart->SetToolTip("[ F3 ]");
    m_markStop = new wxBitmapButton(panel, wxID_ANY, markDialogBitmap("dlgmark_stop", "wxART_CROSS_MARK"));
    m_markStop->SetName("m_markStop");
    m_markStop->SetToolTip("[ Esc ]");
    // The Stop button doubles as the dialog's busy sign: disabled means idle. manualControlsUsable
    // and updateControls read its state, so enabling it for another reason would lock other
    // controls.
    m_markStop->Disable();
    const bool pilotHidden = pageHidden(0x1000000, PAGE_PILOT);
    // The grid has six columns. Two buttons take three columns each when the pilot page is hidden,
    // otherwise three buttons take two each.
    if (pilotHidden) {
        grid->Add(m_markStart, wxGBPosition(0, 0), wxGBSpan(1, 3), wxEXPAND);
        grid->Add(m_markStop, wxGBPosition(0, 3), wxGBSpan(1, 3), wxEXPAND);
    } else {
        m_pilotLaser = new wxBitmapButton(panel, wxID_ANY, markDialogBitmap("dlgmark_pilot", "wxART_TIP"));
        m_pilotLaser->SetName("m_pilotLaser");
        m_pilotLaser->SetToolTip("[ F1 ]");
        grid->Add(m_pilotLaser, wxGBPosition(0, 0), wxGBSpan(1, 2), wxEXPAND);
        grid->Add(m_markStart, wxGBPosition(0, 2), wxGBSpan(1, 2), wxEXPAND);
        grid->Add(m_markStop, wxGBPosition(0, 4), wxGBSpan(1, 2), wxEXPAND);
    }

    // The options.
    int row = 1;
    m_markRepeatedly = new wxCheckBox(panel, wxID_ANY, translate("Mark repeatedly"));
    m_markRepeatedly->SetName("m_markRepeatedly");
    m_markRepeatedly->SetValue((machine.flags & 0x4) || custom == 2 || custom == 3);
    grid->Add(m_markRepeatedly, wxGBPosition(row, 0), wxGBSpan(1, 3));
    // Rows are counted on with ++row, so a missing row leaves no gap. In full form the trigger is
    // in row 3, the notebook in 5 and the message line in 6; in lean form they are in 2, 4 and 5.
    if (!lean) {
        m_fastRepeat = new wxCheckBox(panel, wxID_ANY, translate("Fast repeat"));
        m_fastRepeat->SetName("m_fastRepeat");
        m_fastRepeat->SetValue(machine.flags & 0x20);
        grid->Add(m_fastRepeat, wxGBPosition(row, 3), wxGBSpan(1, 3));
        m_markSelected = new wxCheckBox(panel, wxID_ANY, translate("Mark selected elements"));
        m_markSelected->SetName("m_markSelected");
        m_markSelected->SetValue((machine.flags & 0x8) || markSelected);
        grid->Add(m_markSelected, wxGBPosition(++row, 0), wxGBSpan(1, 6));
    }
    m_waitTrigger = new wxCheckBox(panel, wxID_ANY, translate("Wait for external trigger"));
    m_waitTrigger->SetName("m_waitTrigger");
    m_waitTrigger->SetValue((machine.flags & 0x80) || custom == 2 || custom == 3);
    grid->Add(m_waitTrigger, wxGBPosition(++row, 0), wxGBSpan(1, 6));
    m_suppressMotf = new wxCheckBox(panel, wxID_ANY, translate("Suppress MOTF"));
    m_suppressMotf->SetName("m_suppressMotf");
    grid->Add(m_suppressMotf, wxGBPosition(++row, 0), wxGBSpan(1, 6));

    m_notebook = new DlgBaseRootBook(this, panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "m_notebook");
    grid->Add(m_notebook, wxGBPosition(++row, 0), wxGBSpan(1, 6), wxEXPAND);
    grid->AddGrowableRow(row);
    m_messageLine = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 32),
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxTE_CENTRE | wxBORDER_NONE);
    m_messageLine->SetName("m_messageLine");
    m_messageLine->SetBackgroundColour(panel->GetBackgroundColour());
    grid->Add(m_messageLine, wxGBPosition(++row, 0), wxGBSpan(1, 6), wxEXPAND);
    for (int c = 0; c < 6; ++c) grid->AddGrowableCol(c);
    panel->SetSizer(grid);

    // The order of these calls is the order of the tabs, and a hidden page moves those after it
    // one index down.
    if (!pilotHidden) buildPilotPage();
    if (!pageHidden(0x100000, PAGE_MANUAL)) buildManualPage();
    if (!pageHidden(0x800000, PAGE_GEOMETRY)) buildGeometryPage();
    if (!pageHidden(0x400000, PAGE_MOTION)) {
        m_motionPage = new motionNotebookPage(project, init, this, false, m_notebook);
        m_notebook->AddPage(m_motionPage, translate("Motion"));
    }
    if (!pageHidden(0x200000, PAGE_PARTS)) buildPartsPage();
    if (!pageHidden(0x10000, PAGE_PROGRESS)) buildProgressPage();
    // This page has no bit in the caller's showUI mask; only the project's own mask can hide it.
    if (!(project->settings.markDialogTabs & PAGE_FEEDBACK)) buildFeedbackPage();
    (void)showUI;

    SetSizer(outer);
    Layout();
    outer->Fit(this);
    SetSize(GetSize().x + 2, GetSize().y);
    placeOnScreen();

    // Centre of the union of the open heads' working areas.
    double left = 1e9, right = -1e9, top = -1e9, bottom = 1e9;
    for (int h = 0; h < 9; ++h) {
        if (!project->cardState[h]) continue;
        const projectSettings &s = project->settings;
        // Limits an edge to one million units either side, so that a wild field setting cannot
        // drag the centre further away. The sums are formed in double before they are limited.
        auto clampUm = [](double v) { return std::max(-1000000.0, std::min(1000000.0, v)); };
        left = std::min(left, clampUm(s.fieldOffsetX[h]));
        right = std::max(right, clampUm(double(s.fieldOffsetX[h]) + s.fieldSizeX[h]));
        // Y grows upwards: the offset is the upper edge and the size is subtracted. An offset of
        // 50000 with a size of 100000 reaches down to -50000.
        top = std::max(top, clampUm(s.fieldOffsetY[h]));
        bottom = std::min(bottom, clampUm(double(s.fieldOffsetY[h]) - s.fieldSizeY[h]));
    }
    // With no open head the start values remain, left at 1e9 and right at -1e9, and the centre is
    // not touched.
    if (left <= right) {
        // Dividing by 2000 halves the sum and turns micrometres into millimetres. Two heads that
        // together cover 0 to 200000 in X have their centre at 100 mm.
        m_rotationCentre[0] = (left + right) / 2000.0;
        m_rotationCentre[1] = (top + bottom) / 2000.0;
    }

    applyFiducialCorrection();
    // The engine pointer may be null; the dialog then opens without it, and updateControls keeps
    // Start disabled.
    if (dataProcessing *engine = dataProcessingPtr) {
        engine->startLasers(true);
        engine->setMarkDialog(this);
        engine->checkIOSelectChange();
        engine->updateOperatingTimes();
    }
    updateReadyState();
    enablePilotButtons();
    setProgressValues(0, 0, wxString());
    // The stored number is an index into the pages built this time. If pages are hidden it can be
    // too high, such as 5 with only four pages, and the selection is then left as it is.
    if (m_notebook->GetPageCount() > machine.markDialogPage) m_notebook->SetSelection(machine.markDialogPage);
    // The request is sent as the pilot button's own command. With the pilot page hidden there is
    // no such button and nothing is sent.
    if (m_loops.pilotRequestKind > 0 && m_pilotLaser) sendCommand(m_pilotLaser->GetId(), nullptr);
    setHermesReady();
    if (!getMarkDlgErrorMessage().empty()) showErrorMessage();

    // Command events travel from a control up through its parents, so one binding on the dialog
    // also serves the controls on the notebook pages.
    Bind(wxEVT_CHECKBOX, &DlgMark::onButtonEvent, this);
    Bind(wxEVT_RADIOBUTTON, &DlgMark::onButtonEvent, this);
    Bind(wxEVT_COMBOBOX, &DlgMark::onButtonEvent, this);
    Bind(wxEVT_TEXT_ENTER, &DlgMark::onButtonEvent, this);
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &) { syncOptions(); });
    Bind(wxEVT_CHAR_HOOK, &DlgMark::OnCharHook, this);
    Bind(wxEVT_SHOW, &DlgMark::OnShow, this);
    // Leaving a manual field has the same effect as pressing Enter in it. Skip lets the control
    // finish its own handling of the focus change. The pointers are null when the manual page is
    // hidden.
    for (wxTextCtrl *field : {static_cast<wxTextCtrl *>(m_manualStepField), static_cast<wxTextCtrl *>(m_manualXField),
                              static_cast<wxTextCtrl *>(m_manualYField), static_cast<wxTextCtrl *>(m_manualZField)})
        if (field)
            field->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent &e) {
                e.Skip();
                wxCommandEvent c(wxEVT_TEXT_ENTER, field->GetId());
                OnButtonClick(c);
            });
    syncOptions();
}

DlgMark::~DlgMark() {
    writeLog(3, "DlgMark delete");
    // The page's move thread calls this dialog: it ends first, and the page,
    // which goes later with the notebook, calls it no more.
    if (motionNotebookPage *page = m_motionPage.exchange(nullptr)) page->releaseOwner();
    if (dataProcessing *engine = dataProcessingPtr) engine->stop(11);
    // The running flags are polled first and the threads joined afterwards, because a cleared flag
    // does not yet mean that the thread has returned. A std::thread destroyed while still joinable
    // would end the program.
    while (m_loops.markThreadRunning || m_loops.pilotRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (m_pilotThread.joinable()) m_pilotThread.join();
    if (m_markThread.joinable()) m_markThread.join();
    {
        // The matrix is released and its pointer cleared under one lock, so that code which takes
        // outMtxLock finds either a usable matrix or null. The correction therefore lasts no
        // longer than the dialog.
        std::lock_guard<std::mutex> lock(outMtxLock);
        if (g_outMtx) {
            drvx_matrix_release(g_outMtx);
            g_outMtx = nullptr;
        }
    }
    if (markingHost.refreshViews) markingHost.refreshViews();
    // Standby comes last, when both loops have been joined and can no longer use the lasers. The
    // engine pointer is read afresh here.
    if (dataProcessing *engine = dataProcessingPtr) engine->standbyLasers(true);
}

// Either source is enough to hide a page: the caller's showUI mask or the project's mask. The
// pilot page, for example, goes with 0x1000000 in the first or 0x1 in the second. Without init
// data only the project decides.
bool DlgMark::pageHidden(uint32_t showUiBit, int maskBit) const {
    return (m_initData && (m_initData->showUI & showUiBit)) || (m_project->settings.markDialogTabs & maskBit);
}

wxScrolledWindow *DlgMark::newPage() {
    return new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
}

// FitInside sets the scrollable area to what the sizer needs, and the minimum size makes the
// notebook ask for room to show the page whole. Both need the sizer in place, so it is set first.
void DlgMark::addPage(wxScrolledWindow *page, wxSizer *sizer, const wxString &title) {
    page->SetSizer(sizer);
    ruvoKeepOffBorder(page);
    page->SetScrollRate(5, 5);
    page->GetSizer()->FitInside(page);
    page->SetMinSize(page->GetSizer()->GetMinSize());
    m_notebook->AddPage(page, title);
    page->Layout();
}

void DlgMark::buildPilotPage() {
    wxScrolledWindow *page = newPage();
    auto *g = new wxGridBagSizer(4, 4);
    g->Add(label(page, translate("Mode") + ":"), wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    const wxString modes[] = {translate("Off"), translate("Manual"), translate("Auto")};
    m_pilotModeCombo = new wxComboBox(page, wxID_ANY, modes[0], wxDefaultPosition, wxDefaultSize, 3, modes,
                                      wxCB_READONLY, wxDefaultValidator, "m_pilotModeCombo");
    const int mode = m_project->machine.pilotLaserMode;
    // A stored mode outside 0 to 2 is taken as Off: 2 selects Auto, while 5 selects entry 0.
    m_pilotModeCombo->SetSelection(mode >= 0 && mode <= 2 ? mode : 0);
    g->Add(m_pilotModeCombo, wxGBPosition(0, 1));
    // wxRB_GROUP starts a new group, and the next two buttons join it because they lack the style.
    // Another radio button created in between would join as well.
    m_pilotTotalOutlineRB = new wxRadioButton(page, wxID_ANY, translate("Use total projects outline"), wxDefaultPosition,
                                              wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "m_pilotTotalOutlineRB");
    m_pilotIndivOutlineRB = new wxRadioButton(page, wxID_ANY, translate("Use individual element outlines"),
                                              wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                              "m_pilotIndivOutlineRB");
    m_pilotRealShapeRB = new wxRadioButton(page, wxID_ANY, translate("Use real element shapes"), wxDefaultPosition,
                                           wxDefaultSize, 0, wxDefaultValidator, "m_pilotRealShapeRB");
    g->Add(m_pilotTotalOutlineRB, wxGBPosition(1, 0), wxGBSpan(1, 2));
    g->Add(m_pilotIndivOutlineRB, wxGBPosition(2, 0), wxGBSpan(1, 2));
    g->Add(m_pilotRealShapeRB, wxGBPosition(3, 0), wxGBSpan(1, 2));
    m_pilotToggle = new wxBitmapButton(page, wxID_ANY, markDialogBitmap("dlgmark_pilot", "wxART_TIP"));
    m_pilotToggle->SetName("m_pilotToggle");
    g->Add(m_pilotToggle, wxGBPosition(0, 3), wxGBSpan(4, 1), wxALIGN_RIGHT);
    // Column 2 holds no control of its own; it takes the spare width and so pushes the pilot
    // button to the right edge.
    g->AddGrowableCol(2);
    addPage(page, g, translate("Pilot laser"));
}

void DlgMark::buildManualPage() {
    wxScrolledWindow *page = newPage();
    auto *g = new wxGridBagSizer(4, 4);
    wxArrayString heads;
    // All nine heads are listed, even those without a card, so that the list index is also the
    // head number used for cardState.
    for (int h = 0; h < 9; ++h) heads.Add(getHeadName(m_project->settings, h));
    m_manualHeadCombo = new wxComboBox(page, wxID_ANY, heads[0], wxDefaultPosition, wxSize(150, -1), heads,
                                       wxCB_READONLY, wxDefaultValidator, "m_manualHeadCombo");
    const int stored = m_project->machine.markDialogManualHead;
    // The range is tested before cardState is indexed. A stored head that is out of range or has
    // no card is replaced by head 0. That one may lack a card too, which manualControlsUsable
    // checks again.
    m_manualHead = stored < 9 && m_project->cardState[stored] ? stored : 0;
    m_manualHeadCombo->SetSelection(m_manualHead);
    g->Add(m_manualHeadCombo, wxGBPosition(0, 0), wxGBSpan(1, 3));
    auto arrow = [&](const char *name, const char *art, int r, int c) {
        auto *b = new wxBitmapButton(page, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_BUTTON));
        b->SetName(name);
        g->Add(b, wxGBPosition(r, c));
        return b;
    };
    m_manualYUp = arrow("m_manualYUp", wxART_GO_UP, 1, 1);
    m_manualZOut = arrow("m_manualZOut", wxART_GO_UP, 1, 3);
    m_manualXLeft = arrow("m_manualXLeft", wxART_GO_BACK, 2, 0);
    m_manualXRight = arrow("m_manualXRight", wxART_GO_FORWARD, 2, 2);
    m_manualYDown = arrow("m_manualYDown", wxART_GO_DOWN, 3, 1);
    m_manualZIn = arrow("m_manualZIn", wxART_GO_DOWN, 3, 3);
    // wxTE_PROCESS_ENTER is needed here and on the three axis fields: without it wxWidgets sends
    // no wxEVT_TEXT_ENTER, the event the constructor binds.
    m_manualStepField = new ruvoFloatCtrl(page, wxID_ANY, 0.5, 3, wxDefaultPosition, wxSize(70, -1), wxTE_PROCESS_ENTER,
                                          0, "m_manualStepField");
    g->Add(m_manualStepField, wxGBPosition(2, 1));
    const char *names[3] = {"m_manualXField", "m_manualYField", "m_manualZField"};
    // Pointers to the members let one loop create and store the three fields. Index i also gives
    // the row, so X, Y and Z stand in rows 1, 2 and 3.
    ruvoFloatCtrl **fields[3] = {&m_manualXField, &m_manualYField, &m_manualZField};
    const char *captions[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        m_manualCaptions[i] = label(page, captions[i]);
        g->Add(m_manualCaptions[i], wxGBPosition(1 + i, 4), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        *fields[i] = new ruvoFloatCtrl(page, wxID_ANY, 0.0, 3, wxDefaultPosition, wxSize(90, -1), wxTE_PROCESS_ENTER, 0,
                                       names[i]);
        g->Add(*fields[i], wxGBPosition(1 + i, 5));
    }
    // The unit is kept as the fourth caption, so that setStopEnabled greys it together with the
    // axis letters.
    m_manualCaptions[3] = label(page, "mm");
    g->Add(m_manualCaptions[3], wxGBPosition(2, 6), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    m_manualPilot = new wxBitmapButton(page, wxID_ANY, markDialogBitmap("dlgmark_pilot", "wxART_TIP"));
    m_manualPilot->SetName("m_manualPilot");
    g->Add(m_manualPilot, wxGBPosition(0, 5));
    m_manualJump = new wxButton(page, wxID_ANY, translate("Jump"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "m_manualJump");
    m_manualRef = new wxButton(page, wxID_ANY, translate("Ref"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "m_manualRef");
    g->Add(m_manualJump, wxGBPosition(4, 5));
    g->Add(m_manualRef, wxGBPosition(4, 4));
    if (!m_3d) {
        m_manualZOut->Disable();
        m_manualZIn->Disable();
        m_manualZField->Disable();
        m_manualCaptions[2]->Disable();
    }
    addPage(page, g, translate("Manual"));
}

void DlgMark::buildGeometryPage() {
    wxScrolledWindow *page = newPage();
    auto *g = new wxGridBagSizer(4, 4);
    const bool lean = m_initData && (m_initData->intFlags & 0x1);
    // Creates a button in column c of the top row. Columns 4 and 7 are left free and separate
    // shifting, rotating and the automatic correction.
    auto button = [&](const char *name, const char *art, const char *tip, int c) {
        auto *b = new wxBitmapButton(page, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_BUTTON));
        b->SetName(name);
        if (tip) b->SetToolTip(tip);
        g->Add(b, wxGBPosition(0, c));
        return b;
    };
    m_shiftLeft = button("m_shiftLeft", wxART_GO_BACK, "[ Shift left ]", 0);
    m_shiftRight = button("m_shiftRight", wxART_GO_FORWARD, "[ Shift right ]", 1);
    m_shiftUp = button("m_shiftUp", wxART_GO_UP, "[ Shift up ]", 2);
    m_shiftDown = button("m_shiftDown", wxART_GO_DOWN, "[ Shift down ]", 3);
    m_rotateMinus = button("m_rotateMinus", wxART_UNDO, nullptr, 5);
    m_rotatePlus = button("m_rotatePlus", wxART_REDO, nullptr, 6);
    if (!lean) {
        m_autoPosCorr = new wxButton(page, wxID_ANY, translate("Auto"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "m_autoPosCorr");
        g->Add(m_autoPosCorr, wxGBPosition(0, 8));
    }
    const machineSettings &machine = m_project->machine;
    // The project keeps the step in thousandths and the field shows millimetres, so 250 appears as
    // 0.25. A stored 0 or negative step would move nothing or the wrong way and is shown as 0.1.
    // The rotation step is handled alike.
    m_shiftStep = new ruvoFloatCtrl(page, wxID_ANY, machine.markDialogShiftStep > 0 ? machine.markDialogShiftStep / 1000.0 : 0.1,
                                    3, wxDefaultPosition, wxSize(70, -1), 0, 0, "m_shiftStep");
    m_rotateStep = new ruvoFloatCtrl(page, wxID_ANY,
                                     machine.markDialogRotateStep > 0 ? machine.markDialogRotateStep / 1000.0 : 0.1, 3,
                                     wxDefaultPosition, wxSize(70, -1), 0, 0, "m_rotateStep");
    g->Add(m_shiftStep, wxGBPosition(1, 0), wxGBSpan(1, 4), wxEXPAND);
    g->Add(m_rotateStep, wxGBPosition(1, 5), wxGBSpan(1, 2), wxEXPAND);
    m_geometryReset = new wxButton(page, wxID_ANY, translate("Reset"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "m_geometryReset");
    g->Add(m_geometryReset, wxGBPosition(1, 8));
    if (!lean) {
        m_writeBackSelected = new wxCheckBox(page, wxID_ANY, translate("Write back to selected elements"),
                                             wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                             "m_writeBackSelected");
        m_writeBack = new wxButton(page, wxID_ANY, translate("Write back"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "m_writeBack");
        g->Add(m_writeBackSelected, wxGBPosition(2, 0), wxGBSpan(1, 7));
        g->Add(m_writeBack, wxGBPosition(2, 8));
    }
    for (int c = 0; c <= 6; ++c) g->AddGrowableCol(c);
    addPage(page, g, translate("Geometry"));
}

void DlgMark::buildPartsPage() {
    wxScrolledWindow *page = newPage();
    auto *g = new wxGridBagSizer(4, 4);
    m_partsCounterText = new wxStaticText(page, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize,
                                          wxALIGN_CENTRE_HORIZONTAL, "m_partsCounterText");
    wxFont big = m_partsCounterText->GetFont();
    big.SetPointSize(18);
    big.SetWeight(wxFONTWEIGHT_BOLD);
    m_partsCounterText->SetFont(big);
    g->Add(m_partsCounterText, wxGBPosition(0, 0), wxGBSpan(1, 4), wxEXPAND);
    m_partsTargetLabel = label(page, translate("To produce") + ":");
    g->Add(m_partsTargetLabel, wxGBPosition(1, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    // The value starts from the project's limit and is held between 0 and 100000. syncOptions
    // passes it on to the mark loop as the parts limit.
    m_partsTarget = new ruvoSpinCtrl(page, wxID_ANY, m_project->settings.partsCounterLimit, 0, 100000, wxDefaultPosition,
                                     wxDefaultSize, wxSP_ARROW_KEYS, 0, "m_partsTarget");
    g->Add(m_partsTarget, wxGBPosition(1, 1));
    m_resetPartsCounter = new wxButton(page, wxID_ANY, translate("Reset"), wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, "m_resetPartsCounter");
    m_resetPartsCounter->SetToolTip("[ F12 ]");
    g->Add(m_resetPartsCounter, wxGBPosition(1, 2));
    g->Add(label(page, translate("Serial numbers") + ":"), wxGBPosition(2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    m_serialIncrement = new wxButton(page, wxID_ANY, translate("Increment"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "m_serialIncrement");
    m_serialIncrement->SetToolTip("[ Alt + ]");
    m_serialDecrement = new wxButton(page, wxID_ANY, translate("Decrement"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "m_serialDecrement");
    m_serialDecrement->SetToolTip("[ Alt - ]");
    m_serialReset = new wxButton(page, wxID_ANY, translate("Reset"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "m_serialReset");
    m_serialReset->SetToolTip("[ F11 ]");
    g->Add(m_serialIncrement, wxGBPosition(2, 1));
    g->Add(m_serialDecrement, wxGBPosition(2, 2));
    g->Add(m_serialReset, wxGBPosition(2, 3));
    addPage(page, g, translate("Parts"));
}

void DlgMark::buildProgressPage() {
    wxScrolledWindow *page = newPage();
    // Kept as the sign that the page exists: setProgressValues returns before it touches any label
    // when this is null.
    m_progressPage = page;
    auto *g = new wxGridBagSizer(4, 4);
    g->Add(label(page, translate("Slice Processing Progress")), wxGBPosition(0, 0), wxGBSpan(1, 3));
    m_progressGauge = new wxGauge(page, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH,
                                  wxDefaultValidator, "m_progressGauge");
    g->Add(m_progressGauge, wxGBPosition(1, 0), wxGBSpan(1, 3), wxEXPAND);
    const char *titles[4] = {"Slice", "Elapsed time", "Estimated time", "Remaining time"};
    const char *names[4] = {"m_sliceValue", "m_elapsed", "m_estimated", "m_remaining"};
    wxStaticText **values[4] = {&m_sliceValue, &m_elapsed, &m_estimated, &m_remaining};
    for (int i = 0; i < 4; ++i) {
        g->Add(label(page, translate(titles[i]) + ":"), wxGBPosition(2 + i, 0), wxGBSpan(1, 2));
        *values[i] = new wxStaticText(page, wxID_ANY, "---", wxDefaultPosition, wxDefaultSize, 0, names[i]);
        g->Add(*values[i], wxGBPosition(2 + i, 2), wxDefaultSpan, wxEXPAND);
    }
    m_overrideHalt = new wxBitmapButton(page, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_BUTTON));
    m_overrideHalt->SetName("m_overrideHalt");
    m_overrideHalt->SetToolTip(translate("Override external halt"));
    m_pauseSlices = new wxBitmapButton(page, wxID_ANY, wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_BUTTON));
    m_pauseSlices->SetName("m_pauseSlices");
    m_pauseSlices->SetToolTip(translate("Pause / resume"));
    // The trailing spaces make the label wider than its three dashes, so that room for a longer
    // status is measured into the page.
    m_pauseStatus = new wxStaticText(page, wxID_ANY, "---                    ", wxDefaultPosition, wxDefaultSize, 0,
                                     "m_pauseStatus");
    g->Add(m_overrideHalt, wxGBPosition(6, 0));
    g->Add(m_pauseSlices, wxGBPosition(6, 1));
    g->Add(m_pauseStatus, wxGBPosition(6, 2), wxDefaultSpan, wxEXPAND);
    g->AddGrowableCol(0, 1);
    g->AddGrowableCol(1, 9);
    g->AddGrowableCol(2, 10);
    addPage(page, g, translate("Progress"));
}

void DlgMark::buildFeedbackPage() {
    wxScrolledWindow *page = newPage();
    auto *g = new wxGridBagSizer(4, 4);
    int row = 0;
    for (int h = 0; h < 9; ++h) {
        // Only heads in use get a row, and rows are numbered without gaps. The label pointers of
        // the other heads stay null, which refreshFeedback tests.
        if (!isHeadInUse(m_project, h)) continue;
        g->Add(label(page, " " + getHeadName(m_project->settings, h) + ":"), wxGBPosition(row, 0));
        for (int k = 0; k < 3; ++k) {
            m_positionLabels[h][k] = label(page, "---");
            // Values go into columns 1, 3 and 5 and the texts between them into 2, 4 and 6, which
            // reads as x, y and z joined by crosses and closed by the unit.
            g->Add(m_positionLabels[h][k], wxGBPosition(row, 1 + 2 * k));
            g->Add(label(page, k < 2 ? " x " : " mm"), wxGBPosition(row, 2 + 2 * k));
        }
        ++row;
    }
    addPage(page, g, translate("Feedback"));
}

int DlgMark::ShowModal() {
    // The automatic start has to be sent first, because the base call returns only when the dialog
    // has closed.
    triggerAutoStart();
    return wxDialog::ShowModal();
}

void DlgMark::triggerAutoStart() {
    // A pilot request given to the constructor takes precedence over the automatic start, and bit
    // 0x400 of the project's settings flags turns it off altogether.
    if (m_autoStart && m_loops.pilotRequestKind == 0 && m_loops.pilotRequestCount == 0 &&
        !(m_project->settings.settingsFlags & 0x400))
        sendCommand(MARKDLG_ID_START_MARKING, nullptr);
}

// Controls are found by the names given at their creation, including those on notebook pages, as
// the search descends through child windows. Renaming a control breaks callers that look it up.
wxWindow *DlgMark::findControl(const char *name) { return FindWindow(wxString::FromAscii(name)); }

// The loops read these values, never the controls.
void DlgMark::syncOptions() {
    markLoopOptions &o = m_loops.options;
    o.markRepeatedly = m_markRepeatedly && m_markRepeatedly->GetValue();
    // A box that is ticked but greyed out does not count, so fast repeat ends as soon as
    // updateControls finds it impossible, while the tick itself is kept.
    o.fastRepeat = m_fastRepeat && m_fastRepeat->IsEnabled() && m_fastRepeat->GetValue();
    o.markSelected = m_markSelected && m_markSelected->GetValue();
    o.waitTrigger = m_waitTrigger && m_waitTrigger->GetValue();
    o.suppressMotf = m_suppressMotf && m_suppressMotf->GetValue();
    // Without the parts page no limit can be entered, and the largest allowed one stands in. The
    // pilot mode falls back in the same way, to the project's setting.
    o.partsLimit = m_partsTarget ? m_partsTarget->GetValue() : MARK_PARTS_LIMIT_MAX;
    o.pilotMode = m_pilotModeCombo ? m_pilotModeCombo->GetSelection() : m_project->machine.pilotLaserMode;
}

void DlgMark::enablePilotButtons() {
    const bool output = hasPilotLaserOutput(m_project->settings);
    // Mode 0 is Off, so the buttons need a higher mode as well as a pilot output. The mode list
    // below depends on the output alone; otherwise the user could not leave Off again.
    const bool on = output && m_pilotModeCombo && m_pilotModeCombo->GetSelection() > 0;
    for (wxWindow *b : {static_cast<wxWindow *>(m_pilotLaser), static_cast<wxWindow *>(m_manualPilot),
                        static_cast<wxWindow *>(m_pilotToggle)})
        if (b) b->Enable(on);
    if (m_pilotModeCombo) m_pilotModeCombo->Enable(output);
}

bool DlgMark::manualControlsUsable() const {
    // The range test must stay in front, since m_manualHead is then used as an index into
    // cardState.
    return m_manualHead >= 0 && m_manualHead < 9 && m_project->cardState[m_manualHead] && m_markStop &&
           !m_markStop->IsEnabled();
}

void DlgMark::updateControls() {
    dataProcessing *engine = dataProcessingPtr;
    const int custom = m_initData ? m_initData->customOperation : 0;
    const bool marking = m_loops.markThreadRunning;
    // Not the opposite of marking: that one follows the mark thread alone, this one the Stop
    // button. The serial number buttons wait for idle, the shift and rotate buttons only for the
    // mark thread.
    const bool idle = m_markStop && !m_markStop->IsEnabled();
    refreshFeedback();
    if (m_partsTarget) {
        const bool target = m_project->settings.partsCounterLimit != 0;
        m_partsTarget->Enable(target);
        m_partsTargetLabel->Enable(target);
        // The mark thread counts the parts meanwhile.
        m_partsCounterText->SetLabel(
            wxString::Format("%d", __atomic_load_n(&m_project->machine.partsCounter, __ATOMIC_RELAXED)));
        for (wxButton *b : {m_serialIncrement, m_serialDecrement, m_serialReset}) b->Enable(idle);
    }
    if (m_fastRepeat)
        m_fastRepeat->Enable(m_markRepeatedly->GetValue() && engine && engine->canFastRepeat());
    if (m_markStart && m_markStart->GetId() == MARKDLG_ID_START_MARKING)
        m_markStart->Enable(engine && m_readyToMark && m_loops.markingEnabled);
    m_markRepeatedly->Enable(engine && custom != 2);
    // Both options are forced on at every update in this operation, so a change made elsewhere
    // does not last.
    if (custom == 2) {
        m_markRepeatedly->SetValue(true);
        m_waitTrigger->SetValue(true);
        m_waitTrigger->Disable();
    }
    entityGroup *selection = m_project->selectionGroup;
    const bool anySelected = selection && !selection->children.empty();
    if (m_markSelected) m_markSelected->Enable(anySelected && engine);
    bool hasMatrix;
    {
        // The lock covers just the test for null. The pointer must not be used after this block,
        // as another holder of the lock may release the matrix.
        std::lock_guard<std::mutex> lock(outMtxLock);
        hasMatrix = g_outMtx != nullptr;
    }
    // The two controls exclude each other: the box can be changed only while there is no matrix,
    // and the button works only with a matrix and an unticked box.
    if (m_writeBackSelected) m_writeBackSelected->Enable(anySelected && engine && !hasMatrix);
    if (m_writeBack) m_writeBack->Enable(!m_writeBackSelected->GetValue() && hasMatrix);
    if (m_geometryReset) m_geometryReset->Enable(hasMatrix);
    for (wxWindow *b : {static_cast<wxWindow *>(m_shiftLeft), static_cast<wxWindow *>(m_shiftRight),
                        static_cast<wxWindow *>(m_shiftUp), static_cast<wxWindow *>(m_shiftDown),
                        static_cast<wxWindow *>(m_rotateMinus), static_cast<wxWindow *>(m_rotatePlus)})
        if (b) b->Enable(!marking);
    if (m_autoPosCorr) m_autoPosCorr->Enable(!marking && m_project->fiducial != nullptr);
    if (m_pilotModeCombo) {
        const bool output = hasPilotLaserOutput(m_project->settings);
        const bool radios = m_pilotModeCombo->GetSelection() > 0 && engine && output;
        for (wxRadioButton *r : {m_pilotTotalOutlineRB, m_pilotIndivOutlineRB, m_pilotRealShapeRB}) r->Enable(radios);
        int kind = m_project->machine.pilotOutlineKind;
        // A request counts from 1, the project's kind from 0. Request 3 becomes kind 2 and selects
        // the real shapes; request 1 becomes 0, the total outline, which is also taken for unknown
        // kinds.
        if (m_loops.pilotRequestKind > 0) kind = m_loops.pilotRequestKind - 1;
        (kind == 2 ? m_pilotRealShapeRB : kind == 1 ? m_pilotIndivOutlineRB : m_pilotTotalOutlineRB)->SetValue(true);
    }
    // Comes after the rules above, because it reads values they may have forced and whether fast
    // repeat is enabled.
    syncOptions();
    if (motionNotebookPage *page = m_motionPage) page->updateAxisControls(-1, -1);
}

void DlgMark::setAxisPosition(double position, int controller, int axis) {
    // The pointer is read once into a local, so the test and the call use the same value even if
    // the destructor swaps the member for null in between.
    if (motionNotebookPage *page = m_motionPage) page->setAxisPosition(position, controller, axis);
}

bool DlgMark::motionMoveRunning() const {
    motionNotebookPage *page = m_motionPage;
    return page && page->isMoveRunning();
}

void DlgMark::setProgressValues(int total, int current, const wxString &text) {
    // Called even without a page, so that the display's own state follows the run; the last
    // argument tells it that the page is hidden. The result says which parts changed, and only
    // those are written to the controls.
    const markProgressDisplay::view v = m_progress.apply(total, current, text, m_progressPage == nullptr);
    if (!m_progressPage) return;
    // A negative percentage means there is nothing new to report to the callback.
    if (v.percentEvent >= 0) callResultCallback(SKRV_EVENT_PROGRESS, 1, v.percentEvent, 0, 0, 0.0, nullptr);
    if (v.changed) {
        m_sliceValue->SetLabel(v.slice);
        m_elapsed->SetLabel(v.elapsed);
        m_estimated->SetLabel(v.estimated);
        m_remaining->SetLabel(v.remaining);
        m_pauseStatus->SetLabel(v.pauseStatus);
        m_pauseSlices->Enable(v.buttonsEnabled);
        m_overrideHalt->Enable(v.buttonsEnabled);
    }
    if (v.clearPaused) m_paused = false;
    if (v.gaugeChanged) {
        // The range is kept at 1 or more, so a run with no slices still gives a valid gauge. It is
        // set before the value, which is cut to it: a value of 7 with a range of 5 shows 5.
        m_progressGauge->SetRange(std::max(1, v.gaugeRange));
        m_progressGauge->SetValue(std::min(v.gaugeValue, std::max(1, v.gaugeRange)));
    }
}

void DlgMark::refreshFeedback() {
    bool changed = false;
    for (int h = 0; h < 9; ++h) {
        // Bit 0x2 marks a position as already shown, and the head is skipped until that bit is
        // cleared. Testing the first label is enough, as the three are created together.
        if ((m_positions[h].flags & 0x2) || !m_positionLabels[h][0]) continue;
        m_positionLabels[h][0]->SetLabel(wxString::Format("%.03f", m_positions[h].x));
        m_positionLabels[h][1]->SetLabel(wxString::Format("%.03f", m_positions[h].y));
        m_positionLabels[h][2]->SetLabel(wxString::Format("%.03f", m_positions[h].z));
        m_positions[h].flags |= 0x2;
        changed = true;
    }
    // Laid out once after all heads, since new numbers can change the width of the labels; nothing
    // is done if no position changed.
    if (changed && m_notebook) m_notebook->Layout();
}

void DlgMark::startPilotLaser() {
    if (m_loops.pilotRunning) return;
    // A finished thread stays joinable until it is joined, and assigning a new one over it would
    // end the program. The flag is already down here, so the wait is short.
    if (m_pilotThread.joinable()) m_pilotThread.join();
    m_loops.pilotRunning = true;  // from now, so that no second start slips in
    try {
        m_pilotThread = std::thread([this] { m_loops.pilotLoop(); });
    } catch (...) {
        // No thread could be started, so no loop will clear the flag. Left set, it would refuse
        // later starts and keep the destructor waiting forever.
        m_loops.pilotRunning = false;
    }
}

void DlgMark::endLoops() {
    DlgMarkBase::endLoops();
    if (m_pilotThread.joinable()) m_pilotThread.join();
}

bool DlgMark::stopPilotLaser() {
    if (!m_loops.pilotRunning) return false;
    if (dataProcessing *engine = dataProcessingPtr) engine->stop(21);
    // Waits at most 30 times 10 ms, about 300 ms, so that the GUI does not hang. True means that
    // the pilot was running when asked, not that it has ended; the thread is joined later.
    for (int i = 0; i < 30 && m_loops.pilotRunning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

void DlgMark::setStopEnabled(bool on) {
    DlgMarkBase::setStopEnabled(on);
    // Without the manual page, or when the chosen head has no card, the manual controls are left
    // as they are. The combo box stands for the whole page, so the other pointers need no test.
    if (!m_manualHeadCombo || !m_project->cardState[m_manualHead]) return;
    const bool idle = !on;
    // Ref needs more than an idle dialog: the chosen head must also carry bit 0x200 in its
    // multihead flags.
    m_manualRef->Enable(idle && (m_project->settings.multiheadFlags[m_manualHead] & 0x200));
    for (wxWindow *w : {static_cast<wxWindow *>(m_manualXLeft), static_cast<wxWindow *>(m_manualXRight),
                        static_cast<wxWindow *>(m_manualYUp), static_cast<wxWindow *>(m_manualYDown),
                        static_cast<wxWindow *>(m_manualZOut), static_cast<wxWindow *>(m_manualZIn),
                        static_cast<wxWindow *>(m_manualXField), static_cast<wxWindow *>(m_manualYField),
                        static_cast<wxWindow *>(m_manualZField), static_cast<wxWindow *>(m_manualStepField),
                        static_cast<wxWindow *>(m_manualJump)})
        w->Enable(idle);
    for (wxStaticText *t : m_manualCaptions) t->Enable(idle);
}
