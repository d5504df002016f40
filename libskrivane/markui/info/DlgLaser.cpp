// The laser toggle dialog (see DlgLaser.h).
#include "markui/info/DlgLaser.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "marking/dataProcessing.h"
#include "markui/pens/DlgPenSettings.h"
#include "model/debug_log.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "dialogs/penComboBox.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "dialogs/windowPlacement.h"

DlgLaser::DlgLaser(projectData *project, wxWindow *parent, engineInitData *init)
    : DlgMarkBase(project, parent, nullptr, false, init, translate("Toggle Laser")) {
    // A negative index, for no default pen, becomes pen 0.
    m_laserPen = std::max(0, getDefaultPenIndex(project));
    auto *outer = new wxBoxSizer(wxVERTICAL);
    auto *panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    // A margin keeps the labels off the window's border.
    outer->Add(panel, 1, wxEXPAND | wxALL, 8);
    auto *grid = new wxGridBagSizer(4, 4);

    m_laserOn = new wxBitmapButton(panel, wxID_ANY, markDialogBitmap("dlgmark_mark", "wxART_GO_FORWARD"));
    grid->Add(m_laserOn, wxGBPosition(0, 0), wxGBSpan(1, 3), wxALIGN_RIGHT);
    m_markStop = new wxBitmapButton(panel, wxID_ANY, markDialogBitmap("dlgmark_stop", "wxART_CROSS_MARK"));
    m_markStop->SetToolTip("[ Esc ]");
    grid->Add(m_markStop, wxGBPosition(0, 3), wxGBSpan(1, 3), wxALIGN_RIGHT);

    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Head")), wxGBPosition(1, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    wxArrayString heads;
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) heads.Add(getHeadName(project->settings, h));
    m_headChoice = new wxComboBox(panel, wxID_ANY, heads[0], wxDefaultPosition, wxDefaultSize, heads, wxCB_READONLY);
    m_headChoice->SetSelection(0);
    // Kept because lockHeadChoice must know whether the box may be enabled again: with a single
    // open head it stays disabled after the laser goes off too.
    m_headChoiceEnabled = project->openHeadCount > 1;
    m_headChoice->Enable(m_headChoiceEnabled);
    grid->Add(m_headChoice, wxGBPosition(1, 1), wxGBSpan(1, 4), wxEXPAND);

    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Pen")), wxGBPosition(2, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    m_penChoice = new drvxPenComboBox(panel, 0, wxCB_READONLY, project, wxDefaultSize);
    if (m_laserPen < static_cast<int>(m_penChoice->GetCount())) m_penChoice->SetSelection(m_laserPen);
    grid->Add(m_penChoice, wxGBPosition(2, 1), wxGBSpan(1, 4), wxEXPAND);
    m_penEdit = new wxButton(panel, wxID_ANY, translate("Edit"));
    grid->Add(m_penEdit, wxGBPosition(2, 5));

    grid->Add(new wxStaticLine(panel), wxGBPosition(3, 0), wxGBSpan(1, 6), wxEXPAND);
    m_messageLine = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 48),
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxTE_CENTRE | wxBORDER_NONE);
    m_messageLine->SetBackgroundColour(panel->GetBackgroundColour());
    grid->Add(m_messageLine, wxGBPosition(4, 0), wxGBSpan(1, 6), wxEXPAND);
    panel->SetSizer(grid);
    addButtonSizer(this, outer, wxCANCEL);
    SetSizer(outer);

    // Only the dialog's own buttons and the engine's ready report come here;
    // Cancel goes on to the standard handling, which ends the modal loop.
    DlgMarkBase *base = this;
    // Unbind finds a binding only by the same method and the same handler object. The handler is
    // inherited, so it is unbound and bound again through the base pointer. The loop then binds it
    // for four ids instead of a general one.
    Unbind(wxEVT_BUTTON, &DlgLaser::onButtonEvent, base);
    for (int id : {m_laserOn->GetId(), m_markStop->GetId(), m_penEdit->GetId(), int(MARKDLG_ID_ENABLE_MARKING)})
        Bind(wxEVT_BUTTON, &DlgLaser::onButtonEvent, base, id);

    updateControls();
    Layout();
    outer->Fit(this);
    // Copied before placeDialog, which gets pointers to the stored position and can change it. The
    // queued second placement starts again from these values.
    const int32_t rememberedX = project->machine.laserDialogPosition[0];
    const int32_t rememberedY = project->machine.laserDialogPosition[1];
    placeDialog(this, &project->machine.laserDialogPosition[0], &project->machine.laserDialogPosition[1]);
    // Shown, the drop-downs know the width of their longest texts only then:
    // the window refits and is placed again as it was asked, whole on the
    // screen and over the main window.
    CallAfter([this, rememberedX, rememberedY] {
        // Best sizes are cached, so both boxes must forget theirs before SetSizeHints measures the
        // window anew.
        m_headChoice->InvalidateBestSize();
        m_penChoice->InvalidateBestSize();
        GetSizer()->SetSizeHints(this);
        m_project->machine.laserDialogPosition[0] = rememberedX;
        m_project->machine.laserDialogPosition[1] = rememberedY;
        placeDialog(this, &m_project->machine.laserDialogPosition[0], &m_project->machine.laserDialogPosition[1]);
    });
    finishConstruction(false);
}

// Sends the off request on each way the dialog ends, even when the laser is already off. The
// controls still exist here, since child windows go with the base class, so laserOff may read and
// enable the head choice.
DlgLaser::~DlgLaser() {
    laserOff();
    const wxPoint at = GetPosition();
    m_project->machine.laserDialogPosition[0] = at.x;
    m_project->machine.laserDialogPosition[1] = at.y;
    saveMachineSettings(m_initData, &m_project->machine);
}

void DlgLaser::laserOn() {
    // GetSelection gives -1 without a selection, which becomes pen 0, and likewise head 0 below.
    // Both values are kept for the later off request, whatever the boxes show by then.
    m_laserPen = std::max(0, m_penChoice->GetSelection());
    m_laserHead = std::max(0, m_headChoice->GetSelection());
    writeLog(1, "DlgLaser laser on, head %d pen %d", m_laserHead, m_laserPen);
    if (dataProcessing *engine = dataProcessingPtr) engine->setLaser(true, m_laserHead, m_laserPen);
    // A failed request still leaves the off button to press.
    m_isLaserOn = true;
    lockHeadChoice(true);
}

void DlgLaser::laserOff() {
    // While the laser is on, the request goes to the head it was switched on at; otherwise to the
    // head now chosen, so that an off request can be sent at any time.
    const int head = m_isLaserOn ? m_laserHead : std::max(0, m_headChoice->GetSelection());
    dataProcessing *engine = dataProcessingPtr;
    const int result = engine ? engine->setLaser(false, head, m_laserPen) : RUVO_ERROR_NO_DEVICE;
    writeLog(1, "DlgLaser laser off, head %d: %d", head, result);
    // Without an engine or after a failed request m_isLaserOn stays true. The stop button then
    // stays enabled for another try and the head choice stays locked.
    if (result == RUVO_OK) {
        m_isLaserOn = false;
        lockHeadChoice(false);
    }
}

void DlgLaser::lockHeadChoice(bool locked) { m_headChoice->Enable(m_headChoiceEnabled && !locked); }

void DlgLaser::updateControls() {
    if (!m_penChoice) return;  // the base asks before the controls exist
    m_markStop->Enable(m_isLaserOn);
    // The pen in use stays in sight while it is locked: the box's own
    // disabling would empty it.
    if (m_penChoice->GetCount() == 0) m_penChoice->Enable(true);
    // The qualified call goes straight to wxBitmapComboBox and so passes over the Enable of
    // drvxPenComboBox, which would empty the box.
    m_penChoice->wxBitmapComboBox::Enable(!m_isLaserOn);
    if (m_laserPen < static_cast<int>(m_penChoice->GetCount())) m_penChoice->SetSelection(m_laserPen);
    m_penEdit->Enable(!m_isLaserOn && isPrivilegeAllowed(PRIVILEGE_EDIT_PEN_SETTINGS));
    // Switching on needs an engine, its ready state and enabled marking. The stop button above
    // depends on m_isLaserOn alone, so the laser can be switched off while the engine is not
    // ready.
    m_laserOn->Enable(dataProcessingPtr && m_readyToMark && m_loops.markingEnabled);
}

// Gets the events of the ids bound in the constructor. Each handled one ends in updateControls,
// which brings the enabled states in line with m_isLaserOn.
void DlgLaser::OnButtonClick(wxCommandEvent &event) {
    const int id = event.GetId();
    if (id == m_penEdit->GetId()) {
        writeLog(1, "DlgLaser menu Edit");
        const int pen = std::max(0, m_penChoice->GetSelection());
        const int head = std::max(0, m_headChoice->GetSelection());
        // An edit that reports false leaves the controls as they are.
        if (!editPenSettingsModal(this, m_project, pen, head, m_initData)) return;
    } else if (id == m_laserOn->GetId()) {
        // The same button switches both ways: pressed while the laser is on, it acts like the stop
        // button.
        if (m_isLaserOn)
            laserOff();
        else
            laserOn();
    } else if (id == m_markStop->GetId()) {
        laserOff();
    } else {
        // The engine's ready report comes this way; once the base has handled it, updateControls
        // reads m_readyToMark afresh.
        DlgMarkBase::OnButtonClick(event);
    }
    updateControls();
}
