// Marking control of the view switcher: opening the devices, the run forms
// (the mark dialogs, shown modally or hidden), silent runs in worker
// threads, stop and halt from any thread, ending the runs and closing the
// marking engine, and the finished query of the exported interface.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>

#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "drvx/drvx_geom_array.h"
#include "markui/info/DlgLaser.h"
#include "markui/info/DlgScannerInfo.h"
#include "marking/dataProcessing.h"
#include "marking/pilotOutline.h"
#include "markui/mark/DlgMark.h"
#include "markui/mark/DlgMarkSimple.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/engine_paths.h"
#include "model/error_text.h"
#include "model/files/drvxProject.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "shell/interface/pendingCommands.h"
#include "model/result_callback.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "shell/window/undoSteps.h"
#include "skrivane.h"

namespace {

// Worker threads that run on the marking engine. Whoever deletes the engine
// stops and joins them first, so that no run outlives its engine object.
struct runThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
std::mutex runLock;
std::vector<runThread> runs;

// Joins the runs that have ended; with all, stops and joins every run.
void reapRuns(bool all) {
    std::vector<runThread> ending;
    {
        std::lock_guard<std::mutex> lock(runLock);
        for (auto it = runs.begin(); it != runs.end();) {
            if (all || it->done->load()) {
                ending.push_back(std::move(*it));
                it = runs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (runThread &r : ending)
        if (r.thread.joinable()) {
            if (r.thread.get_id() == std::this_thread::get_id())
                r.thread.detach();  // the run itself asked; it ends on its own
            else
                r.thread.join();
        }
}

// Starts fn in a worker thread; false when no thread could be made.
bool startRun(std::function<void()> fn, std::shared_ptr<std::atomic<bool>> done = nullptr) {
    reapRuns(false);
    if (!done) done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::lock_guard<std::mutex> lock(runLock);
        runs.reserve(runs.size() + 1);  // a started thread must always find its place
        runs.push_back({std::thread([fn, done] {
                            fn();
                            done->store(true);
                        }),
                        done});
        return true;
    } catch (...) {
        return false;
    }
}

bool anyRunActive() {
    std::lock_guard<std::mutex> lock(runLock);
    for (const runThread &r : runs)
        if (!r.done->load()) return true;
    return false;
}

// A run the exit never reached (the host ended without it) is waited for
// when the library goes, never left to end the process.
struct runsAtUnload {
    ~runsAtUnload() { ::endMarkingRuns(); }
} gatherRunsAtUnload;

std::atomic<bool> silentPilotRunning{false};
// Silent marks asked for and not yet ended: the run reads as running until
// the last of them has told the host its result. They run one after the
// other, in the order asked for: runs of one engine never overlap.
std::atomic<int> silentMarksPending{0};
std::mutex silentMarkOrder;
// Runs hosts have asked for whose mark command has not yet returned
// (DrawCanvasSwitcher::askRun).
std::atomic<int> hostRunsAsked{0};
struct askedRun {
    askedRun() { ++hostRunsAsked; }
    ~askedRun() { --hostRunsAsked; }
    askedRun(const askedRun &) = delete;
    askedRun &operator=(const askedRun &) = delete;
};
// One mark command at a time: a second one that arrives while the first
// still runs (its nested event processing) is refused.
bool markCallActive = false;

int runOnEngine(entityBase *element, projectData *project, int pilotPen) {
    dataProcessing *engine = dataProcessingPtr;
    if (!engine || !element) return RUVO_ERROR_NO_DEVICE;
    return engine->generateControlData(element, project, nullptr, true, pilotPen, false, false, false, true, -1, false,
                                       false);
}

// A closed rectangle from the total outline of the project.
entityBase *totalOutlineElement(PilotVectorData &pilot, projectData *project) {
    double lo[2] = {1000000.0, -1000000.0}, hi[2] = {-1000000.0, 1000000.0};
    pilot.getTotalOutline(lo, hi, project->rootGroup, 0, 0);
    if (lo[0] > hi[0]) return nullptr;  // nothing in the project
    auto *e = new (std::nothrow) entityPrimary(nullptr, project, nullptr);
    if (!e) return nullptr;
    e->geometry = drvx_geom_realloc(nullptr, 5);
    if (!e->geometry) {
        delete e;
        return nullptr;
    }
    const double xs[5] = {lo[0], hi[0], hi[0], lo[0], lo[0]};
    const double ys[5] = {lo[1], lo[1], hi[1], hi[1], lo[1]};
    for (int i = 0; i < 5; ++i) e->geometry[i] = drvx_point{xs[i], ys[i], 0.0, i == 4 ? DRVX_POINT_LAST : 0u};
    e->pointCount = 5;
    e->updateOutput(true, false, false);
    return e;
}

// One pilot-laser outline run of the project; 1 or the run's result. A stop
// counted after stops (the count when the run was asked for) ends it: building
// the outline of a big project takes a while, and an exit that came meanwhile
// must not wait for the whole pass.
int runPilotOutline(projectData *project, engineInitData *init, int pilotMode, int pilotLoops, uint64_t stops) {
    dataProcessing *engine = dataProcessingPtr;
    if (!engine || pilotLoops < 0 || pilotMode <= 0) return RUVO_OK;
    engine->startLasers(false);
    project->rootGroup->rebuildIfPending();
    PilotVectorData pilot(init, project);
    entityBase *element = nullptr;
    if (pilotMode == 3)
        element = pilot.addRealShapes(nullptr, project->rootGroup, 0, 0, 6);
    else if (pilotMode == 2)
        element = pilot.addElementOutlines(nullptr, project->rootGroup, 0, 0, 6);
    else
        element = totalOutlineElement(pilot, project);
    int rc = RUVO_OK;
    if (element) {
        element->record.repeatMarks = static_cast<uint16_t>(pilotLoops);
        engine->countStopsFrom(stops);
        rc = runOnEngine(element, project, getPilotPenIndex(project));
        delete element;
    }
    engine->ensurePilotOff(true);
    engine->standbyLasers(false);
    return rc;
}

}  // namespace

wxWindow *DrawCanvasSwitcher::openDevices(int mode, const wxString &writeDataPath, int headMask, bool showProgress,
                                          unsigned *result) {
    unsigned ignored = 0;
    unsigned *out = result ? result : &ignored;
    *out = RUVO_OK;
    if (dataProcessingPtr) return nullptr;
    auto *engine = new (std::nothrow) dataProcessing(project, this, this->engine);
    if (!engine) {
        *out = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
    const wxString message = translate(mode ? "Accessing scanner controller device" : "Opening devices") + "...";
    wxWindow *progress = nullptr;
    if (showProgress) {
        auto *dialog = new wxProgressDialog(translate("Mark"), message, 100, this, wxPD_CAN_ABORT | wxPD_SMOOTH);
        dialog->Move(dialog->GetPosition().x, 200);
        dialog->Pulse();
        progress = dialog;
    }
    // The engine publishes itself as the marking engine while it opens.
    if (!engine->openDevices(&progress, mode, message, writeDataPath, correctionFilePath,
                             static_cast<uint32_t>(headMask), this->engine)) {
        if (dataProcessingPtr == engine) dataProcessingPtr = nullptr;
        delete engine;
        *out = RUVO_ERROR_NO_DEVICE;
    }
    if (auto *dialog = dynamic_cast<wxProgressDialog *>(progress)) dialog->Pulse();
    if (!mode && progress) {
        progress->Destroy();
        progress = nullptr;
    }
    return progress;
}

int DrawCanvasSwitcher::openDevicesWithProgress() {
    unsigned result = RUVO_OK;
    openDevices(0, wxString(), -1, engine && (engine->showUI & SHOWUI_MESSAGE_BOXES), &result);
    setCommandResult(static_cast<int>(result));
    return static_cast<int>(result);
}

bool DrawCanvasSwitcher::ensureDevicesForRun(bool withEvent, int *result) {
    *result = RUVO_OK;
    if (!dataProcessingPtr) {
        unsigned opened = RUVO_OK;
        openDevices(0, wxString(), -1, engine && (engine->showUI & SHOWUI_MESSAGE_BOXES), &opened);
        *result = static_cast<int>(opened);
    }
    if (dataProcessingPtr) return true;
    markingDone = true;
    if (withEvent) callResultCallback(SKRV_EVENT_RUN_ENDED, RUVO_ERROR_NO_DEVICE, 0, 0, 0, 0.0, nullptr);
    if (*result == RUVO_OK) *result = RUVO_ERROR_NO_DEVICE;
    return false;
}

// The mark dialog for one mark command: the compact one for a plain
// auto-start, the full one otherwise (always for a pilot request); again for
// each project the inputs select while it is open.
int DrawCanvasSwitcher::runMarkDialog(bool autoStart, bool silent, bool selectedOnly, int mode, int loops) {
    if (!project->selectionGroup) project->selectionGroup = new entityGroup(nullptr, project, nullptr, false);
    for (;;) {
        DlgMarkBase *dialog;
        if (autoStart && mode <= 0)
            dialog = new DlgMarkSimple(project, nullptr, project->selectionGroup, true, engine, selectedOnly);
        else
            dialog = new DlgMark(project, nullptr, project->selectionGroup, autoStart, engine, selectedOnly,
                                 mode > 0 ? mode : 0, mode > 0 ? loops : 0);
        if (engine) dialog->setBusyCallback(engine->busyCallback, engine->busyCallbackData);
        {
            ruvoMutexLocker lock(markDialogMutex);
            openMarkDialog = dialog;
        }
        if (silent)
            dialog->showModalHidden();
        else
            dialog->ShowModal();
        DrawCanvasSwitcher *self = switcherPtr;
        if (self == this) {
            ruvoMutexLocker lock(markDialogMutex);
            openMarkDialog = nullptr;
        }
        if (!isMarkDlgDeleted()) delete dialog;
        // The exit may have come while the dialog was open.
        if (self != this) return RUVO_OK;
        if (getMarkDlgCloseId() != MARKDLG_ID_CLOSE_BY_IOSELECT || loadInputSelectedProject() != RUVO_OK) break;
    }
    return RUVO_OK;
}

int DrawCanvasSwitcher::startMarking(bool autoStart, bool silent, bool selectedOnly, int mode, int loops) {
    int result = RUVO_OK;
    if (ensureDevicesForRun(true, &result)) {
        result = prepareProjectRun();
        if (result == RUVO_OK) {
            // What a run changes (counters, serial numbers) can be taken back.
            addUndoStep(this, translate("Mark"), true, -1, nullptr);
            result = runMarkDialog(autoStart, silent, selectedOnly, mode, loops);
            // The exit may have come while the run went on.
            if (switcherPtr != this) return result;
        } else if (dataProcessing *e = dataProcessingPtr) {
            // A host that asked for this run must not wait for it for ever.
            e->setInterlockPending();
        }
    }
    if (result != RUVO_ERROR_INVALID_INPUT && dataProcessingPtr &&
        dataProcessingPtr->checkInterlock(false) == RUVO_ERROR_INTERLOCK) {
        closeMarkingEngineNow();
        showErrorBox(RUVO_ERROR_INTERLOCK, nullptr, nullptr, this, wxString());
        result = RUVO_ERROR_INTERLOCK;
    }
    if (engine && engine->customOperation == 1) postMenuCommand(this, ID_MAINWIN_EXIT);
    return result;
}

int DrawCanvasSwitcher::loadInputSelectedProject() {
    dataProcessing *e = dataProcessingPtr;
    if (!(project->settings.settingsFlags & 0x400) || !e || e->getSelectedProject() < 0) return RUVO_OK;
    const int n = e->getSelectedProject();
    const wxString folder = readTextField(project->settings.ioSelectFolder, sizeof project->settings.ioSelectFolder);
    const wxString path = joinPath(folder, wxString::Format("%d.skrvp", n));
    // The file is read into a group of its own first: a file that cannot be
    // read leaves the project as it was, and nothing is marked.
    std::unique_ptr<entityGroup> staged(new entityGroup(engine, project, nullptr, false));
    drvxProject loader(engine);
    const int rc = loader.loadProject(path, project, staged.get(), false, true, true, true, false, false);
    if (rc != RUVO_OK) {
        showProjectLoadError(path, rc, this);
        return rc;
    }
    entityGroup *root = project->rootGroup;
    {
        ruvoMutexLocker lock(project->entityMutex);
        root->removeAllChildren(true);
        std::vector<entityBase *> loaded(staged->children.begin(), staged->children.end());
        staged->forgetChildren();
        for (entityBase *element : loaded) root->addChild(element, nullptr, true, false);
    }
    refreshViews(true, false);
    writeLog(3, "IO-Selection: project %d", n);
    return RUVO_OK;
}

int DrawCanvasSwitcher::prepareProjectRun() {
    const int loaded = loadInputSelectedProject();
    if (loaded != RUVO_OK) return loaded;
    entityGroup *root = project->rootGroup;
    if (root->isRebuildPending()) {
        const wxString text = translate("Project is not ready for marking") + ":\r\n" + "- " +
                              translate("Slice Group not valid and has to be (re)sliced") + "\r\n\r\n" +
                              translate("Do you really want to continue and start marking?");
        if (ruvoMessageBox(dataProcessingPtr, true, text, translate("Warning"), wxYES_NO | wxICON_EXCLAMATION,
                           mainWindowPtr) != wxYES)
            return RUVO_ERROR_INVALID_INPUT;
    }
    return RUVO_OK;
}

int DrawCanvasSwitcher::startSilentPilot(int mode, int loops) {
    if (silentPilotRunning.exchange(true)) {
        writeLog(1, "Cancelled due pilotLoopDCSrunning");
        return RUVO_ERROR_BUSY;
    }
    int result = RUVO_OK;
    if (!ensureDevicesForRun(true, &result)) {
        silentPilotRunning = false;
        if (engine && engine->customOperation == 1) postMenuCommand(this, ID_MAINWIN_EXIT);
        return RUVO_ERROR_NO_DEVICE;
    }
    projectData *p = project;
    engineInitData *init = engine;
    DrawCanvasSwitcher *self = this;
    const uint64_t stops = dataProcessingPtr ? dataProcessingPtr->stopCount() : 0;
    const bool started = startRun([=] {
        runPilotOutline(p, init, mode, loops, stops);
        dataProcessing *e = dataProcessingPtr;
        const bool interlock = e && e->checkInterlock(false) == RUVO_ERROR_INTERLOCK;
        silentPilotRunning = false;
        // The engine goes in the GUI thread, which first joins this run.
        if (interlock && wxTheApp)
            wxTheApp->CallAfter([self] {
                if (switcherPtr == self) self->closeMarkingEngineNow();
            });
    });
    if (!started) {
        silentPilotRunning = false;
        callResultCallback(SKRV_EVENT_RUN_ENDED, RUVO_ERROR_NO_MEMORY, 0, 0, 0, 0.0, nullptr);
    }
    if (engine && engine->customOperation == 1) postMenuCommand(this, ID_MAINWIN_EXIT);
    return RUVO_OK;
}

int DrawCanvasSwitcher::startSilentMark() {
    int result = RUVO_OK;
    // No dialog tells the user: the host that asked hears of it.
    if (!ensureDevicesForRun(true, &result)) return RUVO_ERROR_NO_DEVICE;
    projectData *p = project;
    // A stop that comes while this run waits for the one before ends it
    // too: the host saw it as running.
    const uint64_t stops = dataProcessingPtr ? dataProcessingPtr->stopCount() : 0;
    ++silentMarksPending;
    const bool started = startRun([p, stops] {
        {
            std::lock_guard<std::mutex> order(silentMarkOrder);
            if (dataProcessing *e = dataProcessingPtr) e->countStopsFrom(stops);
            const int rc = runOnEngine(p->rootGroup, p, -1);
            // A run that ended before its end (an interlock, an error not yet
            // acknowledged) announced nothing and left the engine reading as
            // running: the host would wait for it for ever.
            dataProcessing *e = dataProcessingPtr;
            if (e && !e->isInterlockPending()) {
                e->setInterlockPending();
                callResultCallback(SKRV_EVENT_RUN_RESULT, rc, 0, 0, 0, 0.0, nullptr);
            }
        }
        --silentMarksPending;
    });
    if (!started) {
        --silentMarksPending;
        if (dataProcessing *e = dataProcessingPtr) e->setInterlockPending();
        callResultCallback(SKRV_EVENT_RUN_ENDED, RUVO_ERROR_NO_MEMORY, 0, 0, 0, 0.0, nullptr);
    }
    return RUVO_OK;
}

void DrawCanvasSwitcher::stopMarking() {
    ruvoMutexLocker lock(markDialogMutex);
    if (auto *dialog = dynamic_cast<DlgMarkBase *>(openMarkDialog)) {
        dialog->stopMarking();
        dialog->sendCommand(wxID_CANCEL, nullptr);
    }
    if (dataProcessing *e = dataProcessingPtr) e->stopFromSource("DrawCanvasSwitcher", __LINE__);
}

void DrawCanvasSwitcher::haltMarking(bool on) {
    ruvoMutexLocker lock(markDialogMutex);
    if (auto *dialog = dynamic_cast<DlgMarkBase *>(openMarkDialog))
        dialog->haltMark(on);
    else if (dataProcessing *e = dataProcessingPtr)
        e->halt(on, -2, false, nullptr, translate("Halt by user"));
}

std::shared_ptr<void> DrawCanvasSwitcher::askRun() { return std::make_shared<askedRun>(); }

void DrawCanvasSwitcher::postMarkCommand(int commandId, std::shared_ptr<void> asked) {
    DrawCanvasSwitcher *self = this;
    // Dropped unrun (the loop ended first), the closure lets go of the ask.
    const bool posted = postToEngineThread([self, commandId, asked] {
        if (switcherPtr != self) return;
        wxCommandEvent event(wxEVT_MENU, commandId);
        event.SetEventObject(self);
        self->GetEventHandler()->ProcessEvent(event);
    });
    if (!posted) postMenuCommand(this, commandId);
}

int DrawCanvasSwitcher::isMarkingFinished() {
    ruvoMutexLocker lock(markDialogMutex);
    // Asked for and not yet started (the devices may still be opening for
    // it), or not yet told why it could not start.
    if (hostRunsAsked > 0) return 0;
    dataProcessing *e = dataProcessingPtr;
    if (!e || markingDone) return 255;
    if (silentMarksPending > 0) return 0;
    // An engine that is still opening its devices has run nothing yet.
    if (!e->devicesOpen()) return 255;
    if (!silentPilotRunning && e->isInterlockPending() && !openMarkDialog) return 1;
    // The full dialog stays open after its run: once the engine is idle the
    // run counts as finished.
    if (auto *dialog = dynamic_cast<DlgMarkBase *>(openMarkDialog))
        if (dialog->staysOpenAfterRun() && !dialog->isMarking() && !dialog->isPilotRunning() && !e->isRunning())
            return 1;
    ruvoMutexLocker state(markStateMutex);
    return 0;
}

void endMarkingRuns() {
    if (dataProcessing *e = dataProcessingPtr) e->stopFromSource("DrawCanvasSwitcher", __LINE__);
    // A manual axis move of the canvas's Motion tab runs in the engine too:
    // every way of closing the engine (exit, a new or loaded project, the
    // firmware tool) stops it and waits for its thread.
    if (switcherPtr && switcherPtr->getDrawCanvas()) switcherPtr->getDrawCanvas()->finishMotionMove(true);
    reapRuns(true);
    silentPilotRunning = false;
}

void closeMarkingEngine() {
    // Runs on the engine end before it goes.
    endMarkingRuns();
    if (dataProcessingPtr) dataProcessingPtr->closeDevices(nullptr, true, false);
    delete dataProcessingPtr;
    dataProcessingPtr = nullptr;
}

void DrawCanvasSwitcher::endMarkingRuns() {
    // A mark dialog's loops end before the engine they use goes.
    if (auto *dialog = dynamic_cast<DlgMarkBase *>(openMarkDialog)) dialog->endLoops();
    ::endMarkingRuns();
}

void DrawCanvasSwitcher::closeMarkingEngineNow() {
    endMarkingRuns();
    dataProcessing *e = dataProcessingPtr;
    if (!e) return;
    e->closeDevices(nullptr, true, false);
    delete e;
    if (dataProcessingPtr == e) dataProcessingPtr = nullptr;
}

bool DrawCanvasSwitcher::beginMarkCommand() {
    if (markCallActive) {
        writeLog(1, "Cancelled due markCallActive");
        setCommandResult(RUVO_ERROR_BUSY);
        return false;
    }
    markCallActive = true;
    return true;
}

void DrawCanvasSwitcher::endMarkCommand() { markCallActive = false; }

bool isMarkingRunActive() { return anyRunActive() || (dataProcessingPtr && dataProcessingPtr->isRunning()); }

bool startMarkingRunThread(std::function<void()> fn) { return startRun(std::move(fn)); }

int DrawCanvasSwitcher::toggleLaser() {
    if (!dataProcessingPtr) {
        unsigned opened = RUVO_OK;
        openDevices(false, wxString(), -1, engine && (engine->showUI & SHOWUI_MESSAGE_BOXES), &opened);
        if (!dataProcessingPtr) return RUVO_ERROR_NO_DEVICE;
    }
    // A mark dialog left open ends first: one dialog drives the engine. One
    // whose modal loop still runs belongs to the command that opened it,
    // which deletes it when its loop returns.
    if (auto *left = dynamic_cast<DlgMarkBase *>(openMarkDialog)) {
        if (left->IsModal()) return RUVO_ERROR_BUSY;
        left->endLoops();
        {
            ruvoMutexLocker lock(markDialogMutex);
            openMarkDialog = nullptr;
        }
        delete left;
    }
    auto *dialog = new DlgLaser(project, this, engine);
    {
        ruvoMutexLocker lock(markDialogMutex);
        openMarkDialog = dialog;
    }
    dialog->ShowModal();
    DrawCanvasSwitcher *self = switcherPtr;
    if (self == this) {
        ruvoMutexLocker lock(markDialogMutex);
        openMarkDialog = nullptr;
    }
    if (!isMarkDlgDeleted()) delete dialog;
    return RUVO_OK;
}

bool DrawCanvasSwitcher::runMarkingCommand(int id) {
    switch (id) {
        case ID_MAINWIN_PROC_OPEN_DEVS:
            writeLog(1, "Menu ID_MAINWIN_PROC_OPEN_DEVS");
            openDevicesWithProgress();
            return true;
        case ID_MAINWIN_PROC_CLOSE_DEVS:
            writeLog(1, "Menu ID_MAINWIN_PROC_CLOSE_DEVS");
            closeMarkingEngineNow();
            setCommandResult(RUVO_OK);
            return true;
        case ID_MAINWIN_PROC_SCANNER_STATE:
            writeLog(1, "Menu ID_MAINWIN_PROC_SCANNER_STATE");
            setCommandResult(toggleScannerInfo(project, engine, [] {
                return switcherPtr ? switcherPtr->openDevicesWithProgress() : RUVO_ERROR_NO_DEVICE;
            }));
            return true;
        case ID_MAINWIN_PROC_TOGGLE_LASER:
            writeLog(1, "Menu ID_MAINWIN_PROC_TOGGLE_LASER");
            setCommandResult(toggleLaser());
            return true;
        // The right to mark is checked before (commandRights.h).
        case ID_MAINWIN_PROC_MARKSTART:
        case ID_MAINWIN_PROC_MARKONCE:
        case ID_MAINWIN_PROC_MARKSILENT:
        case ID_MAINWIN_PROC_MARKSILENT_NONMODAL:
        case ID_MAINWIN_PROC_MARKONCE_SELECTED:
        case ID_MAINWIN_PROC_MARK_PILOT:
        case ID_MAINWIN_PROC_MARK_PILOT_SILENT:
            break;
        default:
            return false;
    }
    writeLog(1, "Menu %s", static_cast<const char *>(menuCommandName(id).utf8_str()));
    if (!beginMarkCommand()) return true;
    if (id == ID_MAINWIN_PROC_MARKONCE_SELECTED) {
        const int result = startMarking(true, false, true, 0, 0);
        // The engine may have ended while the run kept the event loop turning:
        // this switcher is gone, the next engine's mark commands must not be
        // refused.
        if (switcherPtr != this) {
            markCallActive = false;
            return true;
        }
        setCommandResult(result);
    } else if (id == ID_MAINWIN_PROC_MARKSILENT_NONMODAL || id == ID_MAINWIN_PROC_MARK_PILOT_SILENT) {
        // The run goes on in its thread: the command's result is whether it
        // started (a second silent pilot is refused with 12).
        int result = RUVO_OK;
        ensureDevicesForRun(true, &result);
        if (result == RUVO_OK)
            result =
                id == ID_MAINWIN_PROC_MARKSILENT_NONMODAL ? startSilentMark() : startSilentPilot(pilotMode, pilotLoops);
        setCommandResult(result);
    } else if (openDevicesWithProgress() == RUVO_OK) {
        // The opening's result reaches a waiting host before the run ends.
        switch (id) {
            case ID_MAINWIN_PROC_MARKSTART:
                startMarking(false, false, false, 0, 0);
                break;
            case ID_MAINWIN_PROC_MARKONCE:
                startMarking(true, false, false, 0, 0);
                break;
            case ID_MAINWIN_PROC_MARKSILENT:
                startMarking(true, true, false, 0, 0);
                break;
            case ID_MAINWIN_PROC_MARK_PILOT:
                startMarking(true, false, false, pilotMode, pilotLoops);
                break;
            default:
                break;
        }
        if (switcherPtr != this) {
            markCallActive = false;
            return true;
        }
    }
    endMarkCommand();
    return true;
}
