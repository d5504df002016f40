// The compact mark dialog (see DlgMarkSimple.h).
#include "markui/mark/DlgMarkSimple.h"

#include <wx/bmpbuttn.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"

// Builds a small window with a stop button above a message text, and turns command ids into the
// start, stop and close of one marking thread. Buttons and automatic start alike go through
// OnButtonClick, which runs the loop in m_loops on that thread; ids it doesn't handle go to the
// base class. The handler and the thread share m_loops: stopRequested asks the loop to end,
// markThreadRunning tells whether closing must wait.
DlgMarkSimple::DlgMarkSimple(projectData *project, wxWindow *parent, entityBase *selection, bool autoStart,
                             engineInitData *init, bool markSelectedOnly)
    : DlgMarkBase(project, parent, selection, autoStart, init, translate("Mark")), m_markSelectedOnly(markSelectedOnly) {
    auto *outer = new wxBoxSizer(wxVERTICAL);
    auto *panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    outer->Add(panel, 1, wxEXPAND);
    auto *grid = new wxGridBagSizer(4, 4);
    m_markStop = new wxBitmapButton(panel, wxID_ANY, markDialogBitmap("dlgmark_stop", "wxART_CROSS_MARK"));
    m_markStop->SetToolTip("[ Esc ]");
    m_markStop->Disable();
    grid->Add(m_markStop, wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER);
    grid->Add(new wxStaticLine(panel), wxGBPosition(1, 0), wxDefaultSpan, wxEXPAND);
    m_messageLine = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, 50),
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxTE_CENTRE | wxBORDER_NONE);
    m_messageLine->SetBackgroundColour(panel->GetBackgroundColour());
    grid->Add(m_messageLine, wxGBPosition(2, 0), wxDefaultSpan, wxEXPAND);
    grid->AddGrowableCol(0);
    panel->SetSizer(grid);
    // Hidden before Layout and Fit, so the dialog is sized without the message text.
    if (dataProcessingPtr && dataProcessingPtr->canFastRepeat()) m_messageLine->Hide();
    SetSizer(outer);
    Layout();
    outer->Fit(this);
    placeOnScreen();
    Bind(wxEVT_SHOW, &DlgMarkSimple::OnShow, this);
    finishConstruction();
}

DlgMarkSimple::~DlgMarkSimple() {
    // A continuous loop would start its next pass and the wait below would
    // never end.
    m_loops.stopRequested = true;
    if (dataProcessing *engine = dataProcessingPtr) engine->stop(5);
    writeLog(3, "DlgMarkSimple delete");
    // The thread's lambda holds this and uses m_loops, so it must have ended before the members
    // are destroyed.
    waitForMarkThread(-1);
}

int DlgMarkSimple::ShowModal() {
    // Requested first, because the modal call below returns only when the dialog closes.
    triggerAutoStart();
    return wxDialog::ShowModal();
}

void DlgMarkSimple::triggerAutoStart() {
    // Bit 0x400 in the project settings suppresses the start even when m_autoStart is set.
    if (m_autoStart && !(m_project->settings.settingsFlags & 0x400)) sendCommand(MARKDLG_ID_START_MARKING, nullptr);
}

void DlgMarkSimple::OnButtonClick(wxCommandEvent &event) {
    const int id = event.GetId();
    dataProcessing *engine = dataProcessingPtr;
    if (m_markStop && id == m_markStop->GetId()) {
        writeLog(1, "DlgMarkSimple menu m_markStop");
        m_loops.stopRequested = true;
        if (engine) engine->stopFromSource("DlgMarkSimple", __LINE__);
        // With no loop running there is nothing left to stop, so in an auto-start dialog the stop
        // button closes the window.
        if (m_autoStart && !m_loops.markThreadRunning) sendCommand(wxID_CANCEL, nullptr);
    } else if (id == MARKDLG_ID_START_MARKING) {
        std::lock_guard<std::mutex> lock(m_runMutex);
        writeLog(1, "DlgMarkBase menu m_markStart");
        if (m_loops.markThreadRunning && engine) engine->stop(7);
        const bool selectedOnly = m_markSelectedOnly;
        startMarkThread([this, selectedOnly] { m_loops.simpleLoop(selectedOnly); });
    } else if (id == wxID_CANCEL) {
        writeLog(1, "DlgMarkBase menu wxID_CANCEL");
        if (m_loops.markThreadRunning) {
            if (engine) engine->stopFromSource("DlgMarkSimple", __LINE__);
            // The early return leaves the position unsaved and the dialog open; the cancel sent
            // again repeats this check until markThreadRunning is false.
            sendCommand(wxID_CANCEL, nullptr);  // closes once the loop has ended
            return;
        }
        // Clears one bit, so flags 0x7 become 0x3; only customOperation 2 keeps it, and a null
        // m_initData clears it too.
        if (!(m_initData && m_initData->customOperation == 2)) m_project->machine.flags &= ~0x4;
        const wxPoint at = GetPosition();
        m_project->machine.markDialogX = at.x;
        m_project->machine.markDialogY = at.y;
        waitForMarkThread(1000);
        // EndModal is valid only for a dialog shown modally.
        if (IsModal()) EndModal(wxID_CANCEL);
    } else if (id == MARKDLG_ID_MARKSTOP_DISABLE) {
        writeLog(1, "DlgMarkBase menu MARKDLG_ID_MARKSTOP_DISABLE");
        setStopEnabled(false);
    } else {
        DlgMarkBase::OnButtonClick(event);
    }
    updateControls();
}
