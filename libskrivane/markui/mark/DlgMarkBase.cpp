// The mark dialog base and its command protocol (see DlgMarkBase.h).
#include "markui/mark/DlgMarkBase.h"

#include <wx/bmpbuttn.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "marking/links/factoryLinks.h"
#include "markui/mark/markProgress.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "model/shellMainWindow.h"
#include "model/shellViews.h"
#include "dialogs/windowPlacement.h"
#include "skrivane.h"

namespace {

// The line link reports a board announcement through the previous
// machine's state callback; it is not a state.
constexpr int HERMES_BOARD_FORECAST = 11;

int g_markDlgCloseId = 26;
// The dialog a silent mark shows out of sight: it must not take the focus.
const DlgMarkBase *g_hiddenMarkDialog = nullptr;
std::atomic<bool> g_markDlgDeleted{true};
std::mutex errorMessageLock;
wxString g_markDlgErrorMessage;

// The dialog the line link's callbacks reach. The link calls them from its
// own thread, possibly after the dialog has unregistered; the lock makes the
// destructor wait for a call in progress, and a later call finds no dialog.
// A signal the hand-over sends inside a callback is reported back at once in
// the same thread, so the lock is taken again there.
std::recursive_mutex hermesDialogLock;
DlgMarkBase *hermesDialog = nullptr;

void hermesPrevCallback(int state, int value, void *) {
    if (state == HERMES_BOARD_FORECAST) return;  // an announcement, not a state
    std::lock_guard<std::recursive_mutex> lock(hermesDialogLock);
    if (hermesDialog) hermesDialog->setHermesPrevState(handoverPrevState(state), value != 0);
}

void hermesNextCallback(int state, int value, void *) {
    if (state == HERMES_BOARD_FORECAST) return;
    std::lock_guard<std::recursive_mutex> lock(hermesDialogLock);
    if (hermesDialog) hermesDialog->setHermesNextState(handoverNextState(state), value != 0);
}

void reportState(int state) {
    if (markingHost.reportMachineState) markingHost.reportMachineState(state);
}

}  // namespace

int getMarkDlgCloseId() { return g_markDlgCloseId; }
void setMarkDlgCloseId(int id) { g_markDlgCloseId = id; }
bool isMarkDlgDeleted() { return g_markDlgDeleted; }

void setMarkDlgErrorMessage(const wxString &text) {
    std::lock_guard<std::mutex> lock(errorMessageLock);
    g_markDlgErrorMessage = text;
    g_markDlgErrorMessage.Shrink();
}

wxString getMarkDlgErrorMessage() {
    std::lock_guard<std::mutex> lock(errorMessageLock);
    return wxString(g_markDlgErrorMessage.wc_str());  // a copy of its own
}

DlgMarkBase::DlgMarkBase(projectData *project, wxWindow *parent, entityBase *selection, bool autoStart,
                         engineInitData *init, const wxString &title)
    : DlgBase(parent, wxID_ANY, title, init, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_project(project),
      m_initData(init),
      m_autoStart(autoStart),
      m_selection(selection),
      m_loops(project, init, autoStart) {
    if (parent) SetFont(parent->GetFont());
    g_markDlgDeleted = false;
    g_markDlgCloseId = 26;
    machineSettings &machine = project->machine;

    // The loops reach the dialog only through queued commands.
    m_loops.sendCommand = [this](int id, void *client) { sendCommand(id, client); };
    m_loops.busy = [this](bool on) {
        if (m_busyCallback) m_busyCallback(m_busyCallbackData, on ? 1 : 0);
    };
    m_loops.hermesMarkingDone = [this] { hermesMarkingDone(); };

    hermesHandover::lineLink link;
    link.prevState = [] { return hermesSocket ? handoverPrevState(hermesSocket->getPrevState()) : 0; };
    link.nextState = [] { return hermesSocket ? handoverNextState(hermesSocket->getNextState()) : 0; };
    link.prevMachineReady = [] {
        if (hermesSocket) hermesSocket->setPrevMachineReady();
    };
    link.prevRevokeMachineReady = [] {
        if (hermesSocket) hermesSocket->setPrevRevokeMachineReady();
    };
    link.prevStartTransport = [] {
        if (hermesSocket) hermesSocket->setPrevStartTransport();
    };
    link.prevStopTransport = [] {
        if (hermesSocket) hermesSocket->setPrevStopTransport();
    };
    link.nextBoardAvailable = [] {
        if (hermesSocket) hermesSocket->setNextBoardAvailable();
    };
    link.nextTransportFinished = [] {
        if (hermesSocket) hermesSocket->setNextTransportFinished();
    };
    hermesHandover::machine m;
    const int controller = machine.conveyorOutput;
    const int axis = machine.conveyorAxis;
    m.moveConveyor = [controller, axis](double mm) {
        dataProcessing *engine = dataProcessingPtr;
        return engine ? engine->moveAxis(controller, axis, mm, 1000.0, true, true, -1, false) : RUVO_ERROR_NO_DEVICE;
    };
    m.stopConveyor = [] {
        if (dataProcessing *engine = dataProcessingPtr) engine->stop(9);
    };
    m.engineRunning = [] { return dataProcessingPtr && dataProcessingPtr->isRunning(); };
    m.automaticAndReady = [this] {
        dataProcessing *engine = dataProcessingPtr;
        return (m_project->machine.factoryLinkFlags & FACTORY_LINK_HERMES) && engine && m_readyToMark &&
               engine->checkInterlock(false) != RUVO_ERROR_INTERLOCK;
    };
    m.isMarking = [this] { return m_loops.markThreadRunning.load(); };
    m.sendCommand = [this](int id) {
        // "No marking" holds from the moment the hand-over decides it, not
        // from when the queued command is handled: the mark loop that has
        // just ended the run reads the flag to decide whether to enable
        // marking again, and would otherwise queue its enabling behind this.
        if (id == MARKDLG_ID_DISABLE_MARKING) m_loops.markingEnabled = false;
        sendCommand(id, nullptr);
    };
    m.setErrorMessage = setMarkDlgErrorMessage;
    m.configuredDistanceMm = machine.transportFinishedDistance / 1000.0 * (machine.conveyorDirection ? -1 : 1);
    m_hermes.reset(new hermesHandover(link, m));

    m_hermes->open();
    {
        std::lock_guard<std::recursive_mutex> lock(hermesDialogLock);
        hermesDialog = this;
    }
    if (hermesSocket) {
        hermesSocket->setPrevStateCallback(hermesPrevCallback, this);
        hermesSocket->setNextStateCallback(hermesNextCallback, this);
    }
    m_loops.markingEnabled = true;
    Bind(wxEVT_CLOSE_WINDOW, &DlgMarkBase::OnClose, this);
    Bind(wxEVT_BUTTON, &DlgMarkBase::onButtonEvent, this);
    callResultCallback(SKRV_EVENT_PARTS, 1, machine.partsCounter, 0, 0, 0.0, nullptr);
}

DlgMarkBase::~DlgMarkBase() {
    g_markDlgDeleted = true;
    reportState(LINK_STATE_IDLE);
    if (hermesSocket) {
        hermesSocket->setPrevStateCallback(nullptr, nullptr);
        hermesSocket->setNextStateCallback(nullptr, nullptr);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(hermesDialogLock);
        if (hermesDialog == this) hermesDialog = nullptr;
    }
    m_hermes->close();  // stops a transport, RevokeMachineReady
    if (dataProcessing *engine = dataProcessingPtr) engine->setMarkDialog(nullptr);
    if (m_markThread.joinable()) m_markThread.join();
    delete m_slicingProgress;
    m_slicingProgress = nullptr;
    callResultCallback(SKRV_EVENT_RUN_ENDED, 1, 0, 0, 0, 0.0, nullptr);
    setMarkDlgErrorMessage(wxString());
    // Commands still queued go with the window; their objects go here.
    std::lock_guard<std::mutex> lock(m_clientLock);
    for (wxObject *client : m_pendingClients) delete client;
    m_pendingClients.clear();
}

void DlgMarkBase::placeOnScreen() {
    int32_t x = m_project ? m_project->machine.markDialogX : 0, y = m_project ? m_project->machine.markDialogY : 0;
    placeDialog(this, &x, &y);
}

void DlgMarkBase::finishConstruction(bool announceReady) {
    if (dataProcessing *engine = dataProcessingPtr) {
        engine->setMarkDialog(this);
        engine->updateOperatingTimes();
    }
    updateReadyState();
    if (announceReady) setHermesReady();
    if (!getMarkDlgErrorMessage().empty()) showErrorMessage();
}

int DlgMarkBase::showModalHidden() {
    triggerAutoStart();
    SetSize(0, 0);
    Lower();
    g_hiddenMarkDialog = this;
    const int result = wxDialog::ShowModal();
    g_hiddenMarkDialog = nullptr;
    return result;
}

wxObject *DlgMarkBase::takeClient(wxCommandEvent &event) {
    wxObject *client = event.GetEventObject();
    std::lock_guard<std::mutex> lock(m_clientLock);
    return m_pendingClients.erase(client) ? client : nullptr;
}

void DlgMarkBase::sendCommand(int id, void *client) {
    if (client) {
        std::lock_guard<std::mutex> lock(m_clientLock);
        m_pendingClients.insert(static_cast<wxObject *>(client));
    }
    auto *event = new wxCommandEvent(wxEVT_BUTTON, id);
    event->SetEventObject(static_cast<wxObject *>(client));
    GetEventHandler()->QueueEvent(event);
}

void DlgMarkBase::setStopEnabled(bool on) {
    if (m_markStop) m_markStop->Enable(on);
    if (!on) {
        delete m_slicingProgress;
        m_slicingProgress = nullptr;
    }
}

void DlgMarkBase::motionMoveEnded(bool pilotWasOn) {
    // The pilot loop is the dialog's: it starts it in its own thread.
    if (pilotWasOn)
        CallAfter([this] { startPilotLaser(); });
    else
        sendCommand(MARKDLG_ID_MARKSTOP_DISABLE, nullptr);
}

void DlgMarkBase::startVideo(wxWindow *from) {
    if (DrawCanvas *canvas = shellViews().drawCanvas()) canvas->startVideo(from);
}

void DlgMarkBase::haltMark(bool on) {
    if (dataProcessing *engine = dataProcessingPtr) engine->halt(on, -2, false, nullptr, translate("Halt by user"));
}

void DlgMarkBase::startMarkThread(const std::function<void()> &loop) {
    m_loops.stopRequested = false;
    if (m_loops.markThreadRunning) {
        if (dataProcessing *engine = dataProcessingPtr) engine->stop(10);
        return;
    }
    if (m_markThread.joinable()) m_markThread.join();  // the last loop has ended
    m_loops.markThreadRunning = true;
    try {
        m_markThread = std::thread(loop);
    } catch (...) {
        m_loops.markThreadRunning = false;
    }
}

void DlgMarkBase::endLoops() {
    m_loops.stopRequested = true;
    if (dataProcessing *engine = dataProcessingPtr) engine->stop(5);
    if (m_markThread.joinable()) m_markThread.join();
}

void DlgMarkBase::waitForMarkThread(int limit) {
    for (int i = 0; (limit < 0 || i < limit) && m_loops.markThreadRunning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

void DlgMarkBase::stopMarking() {
    m_loops.stopRequested = true;
    if (m_markStop) sendCommand(m_markStop->GetId(), nullptr);
}

void DlgMarkBase::setBusyCallback(markBusyCallback callback, void *userData) {
    m_busyCallback = callback;
    m_busyCallbackData = userData;
}

wxString DlgMarkBase::getMessageText() const { return m_messageLine ? m_messageLine->GetValue() : wxString(); }

void DlgMarkBase::showErrorMessage() {
    if (!m_messageLine) return;
    m_messageLine->SetForegroundColour(*wxRED);
    m_messageLine->SetValue(getMarkDlgErrorMessage());
    m_messageLine->Refresh();
}

void DlgMarkBase::updateReadyState() {
    dataProcessing *engine = dataProcessingPtr;
    m_readyToMark = engine && engine->isReadyToMark();
    if (m_messageLine) {
        m_messageLine->SetForegroundColour(m_readyToMark ? *wxBLACK : *wxRED);
        m_messageLine->SetValue(engine ? translate(engine->getStatusText()) : wxString());
        Layout();
        m_messageLine->Refresh();
    }
    updateControls();
    m_loops.markingEnabled = true;
}

void DlgMarkBase::takeKeyboard() {
    if (!IsShown() || g_hiddenMarkDialog == this) return;
    Raise();
    wxWindow *home = keyboardHome();
    if (home && home->IsEnabled() && home->IsShownOnScreen())
        home->SetFocus();
    else
        SetFocus();
}

void DlgMarkBase::OnShow(wxShowEvent &event) {
    event.Skip();
    // A group whose layers are out of date is sliced before anything is
    // marked; its progress window stands in front of this dialog meanwhile.
    if (m_project->rootGroup) m_project->rootGroup->rebuildIfPending();
    // The keys typed next (F3 starts, Esc closes) belong to this dialog. A
    // window manager gives a new dialog the focus; on a display without one
    // (a machine's kiosk screen) nothing does, and the keys went to the main
    // window behind it. Raising asks the window manager, or takes the focus
    // where there is none. The slicing's progress window disables this
    // dialog while it stands; once it went, the keys typed reached none of
    // the dialog's controls (the toolkit still named the pilot-mode box as
    // focused), so F3 and Esc did nothing. So the dialog is raised after the
    // slicing and the keyboard given to the start button, once now and once
    // more when the windows that went have settled.
    if (event.IsShown() && g_hiddenMarkDialog != this) {
        takeKeyboard();
        CallAfter([this] { takeKeyboard(); });
    }
    const uint32_t flags = m_project->settings.settingsFlags;
    if (event.IsShown() && !m_autoStart && (flags & 0x400) && (flags & 0x800) && m_project->rootGroup &&
        !m_project->rootGroup->children.empty()) {
        wxCommandEvent start(wxEVT_BUTTON, MARKDLG_ID_START_MARKING);
        OnButtonClick(start);
    }
    if (!(m_initData && (m_initData->intFlags & 0x1)) && markingHost.refreshViews) markingHost.refreshViews();
}

void DlgMarkBase::OnClose(wxCloseEvent &event) {
    if (m_hermes->closeAllowed()) {
        writeLog(4, "Sending wxID_CANCEL from OnClose()");
        sendCommand(wxID_CANCEL, nullptr);
    } else if (event.CanVeto()) {
        event.Veto();
    }
}

void DlgMarkBase::OnButtonClick(wxCommandEvent &event) {
    dataProcessing *engine = dataProcessingPtr;
    switch (event.GetId()) {
        case MARKDLG_ID_PROCERROR: {
            const wxString status = engine ? engine->getStatusText() : wxString();
            writeLog(1, "DlgMarkBase menu MARKDLG_ID_PROCERROR %s",
                     static_cast<const char *>(wxString(status.Left(250)).ToAscii()));
            if (!(m_project->machine.flags & 0x1000))
                ruvoMessageBox(engine, true, status, translate("Error"), wxOK | wxICON_ERROR, this);
            break;
        }
        case MARKDLG_ID_MARKSTOP_ENABLE:
            writeLog(1, "DlgMarkBase menu MARKDLG_ID_MARKSTOP_ENABLE");
            setStopEnabled(true);
            break;
        case MARKDLG_ID_PROGRESS_VALUES:
            delete takeClient(event);
            break;
        case MARKDLG_ID_ENABLE_MARKING:
        case MARKDLG_ID_INTERLOCK:
            writeLog(1, "DlgMarkBase menu MARKDLG_ID_ENABLE_MARKING");
            updateReadyState();
            break;
        case MARKDLG_ID_SET_ERRORMSG:
            writeLog(1, "DlgMarkBase menu MARKDLG_ID_SET_ERRORMSG");
            showErrorMessage();
            break;
        case MARKDLG_ID_DISABLE_MARKING:
            writeLog(1, "DlgMarkBase menu MARKDLG_ID_DISABLE_MARKING");
            m_loops.markingEnabled = false;
            updateControls();
            break;
        case MARKDLG_ID_SLICING_PROGRESS:
            if (!m_slicingProgress)
                m_slicingProgress =
                    new wxProgressDialog(translate("Slice 3D Mesh"), translate("Slicing 3D Mesh to 2D Layers"), 100,
                                         shellMainWindow().mainWindow(), wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
            m_slicingProgress->Pulse(wxString());
            break;
        case MARKDLG_ID_SLICING_DONE:
            delete m_slicingProgress;
            m_slicingProgress = nullptr;
            break;
        case MARKDLG_ID_CLEAR_ERRORMSG:
            writeLog(1, "DlgMarkBase menu MARKDLG_ID_CLEAR_ERRORMSG");
            if (m_messageLine) {
                m_messageLine->SetForegroundColour(*wxBLACK);
                m_messageLine->SetValue(wxString());
            }
            break;
        default:
            break;  // an id no handler knows is ignored
    }
}

void DlgMarkBase::setHermesReady() {
    reportState(LINK_STATE_READY);
    m_hermes->setReady();
}

void DlgMarkBase::setHermesPrevState(int state, bool failed) { m_hermes->setPrevState(state, failed); }
void DlgMarkBase::setHermesNextState(int state, bool failed) { m_hermes->setNextState(state, failed); }
void DlgMarkBase::hermesMarkingDone() { m_hermes->markingDone(); }

// The engine's entries for the open mark dialog.
void installMarkDialogServices() {
    markingHost.markDialogCommand = [](DlgMarkBase *d, int id, void *client) { d->sendCommand(id, client); };
    markingHost.markDialogAxisPosition = [](DlgMarkBase *d, double position, int controller, int axis) {
        d->setAxisPosition(position, controller, axis);
    };
    markingHost.markDialogIsMarking = [](DlgMarkBase *d) { return d->isMarking(); };
    markingHost.markDialogIsPilotRunning = [](DlgMarkBase *d) { return d->isPilotRunning(); };
    markingHost.setMarkDialogErrorMessage = setMarkDlgErrorMessage;
    markingHost.markDialogProgressText = [](DlgMarkBase *d, const wxString &text) {
        d->sendCommand(MARKDLG_ID_PROGRESS_VALUES, new DlgMarkProgressValues(-1, -1, text));
    };
    markingHost.hermesMarkingDone = [](DlgMarkBase *d) { d->hermesMarkingDone(); };
}
