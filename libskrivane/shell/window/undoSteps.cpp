#include "shell/window/undoSteps.h"

#include <wx/menu.h>
#include <wx/wupdlock.h>

#include <string>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "marking/dataProcessing.h"
#include "marking/elementPluginHostCreate.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/error_text.h"
#include "model/files/undoSnapshots.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "shell/interface/namedCommands.h"
#include "model/result_callback.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"

namespace {

// The identity of the last recorded step: a run of edits of one control.
int lastStepId = -1;
const void *lastStepObject = nullptr;

// Log lines carry the name in ASCII, every other character as "_".
std::string asciiName(const wxString &name) {
    std::string out;
    for (wxUniChar c : name) out += c.IsAscii() && c.GetValue() >= 0x20 ? char(c.GetValue()) : '_';
    return out;
}

// Events 31 and 32: the name as UTF-8, at most 200 bytes, never cut inside
// a character.
void reportStep(int event, const wxString &name) {
    if (!hasResultCallback()) return;
    std::string text(name.utf8_str());
    if (text.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    callResultCallback(event, 1, int(text.size()), 0, 0, 0.0, &text[0]);
}

void setCommandLabel(int id, const char *action, const char *accelerator, const wxString &stepName) {
    wxMenuBar *bar = shellLayout.menuBar;
    if (!bar || !bar->FindItem(id)) return;
    wxString label = translate(action);
    if (!stepName.empty()) label += " " + stepName;
    bar->SetLabel(id, label + accelerator);
}

void showUndoLabel(const wxString &stepName) { setCommandLabel(ID_MAINWIN_UNDO, "Undo", "\tCtrl-Z", stepName); }
void showRedoLabel(const wxString &stepName) { setCommandLabel(ID_MAINWIN_REDO, "Redo", "\tCtrl-Y", stepName); }

projectData *projectOf(DrawCanvasSwitcher *switcher) { return switcher ? switcher->getProject() : nullptr; }

// Base path and lists exist from the first reset on.
bool ensureLists(projectData *p) {
    if (!p) return false;
    if (!p->undoBasePath) p->undoBasePath = new wxString(undoSnapshotBasePath());
    if (!p->undoStepNames) p->undoStepNames = new std::vector<wxString>();
    if (!p->redoStepNames) p->redoStepNames = new std::vector<wxString>();
    return true;
}

// A base path whose folder went away gets a new private folder.
const wxString &basePath(projectData *p) {
    const wxString folder = undoSnapshotFolder();
    if (p->undoBasePath->empty() || folder.empty() || !p->undoBasePath->StartsWith(folder + "/"))
        *p->undoBasePath = undoSnapshotBasePath();
    return *p->undoBasePath;
}

void removeFile(const wxString &path) {
    if (!path.empty()) wxRemoveFile(path);
}

bool runWalksTree() { return dataProcessingPtr && dataProcessingPtr->isRunning(); }

// Everything outside the tree that may hold one of its elements lets go
// before the tree is replaced.
void releaseViews(DrawCanvasSwitcher *switcher) {
    clearPluginPanelElement();
    if (DrawCanvas *canvas = switcher->getDrawCanvas()) {
        canvas->clearSelection();
        canvas->deleteAllElements();
    }
    for (DrawCanvasBase *view : {switcher->getRightView(), switcher->getFrontView()})
        if (view) view->clearSelection();
    switcher->selectElement(nullptr, false, true);
    if (shellLayout.entityPanel) shellLayout.entityPanel->clear();
}

// The named commands' element is the same element after the reload when
// its uid is still there.
void findCommandElementAgain() {
    namedCommandState &state = commandState();
    if (!state.commandElement || !projectDataPtr || !projectDataPtr->rootGroup) return;
    if (state.commandElement == projectDataPtr->rootGroup) return;
    entityBase *found = projectDataPtr->rootGroup->findByUid(state.commandElementUid, false);
    setCommandElement(found);
}

// Loads the snapshot at path in place of the project: the snapshot is read
// and checked first, the present state (current) is what a failed load
// puts back. 1 or the code.
int restoreSnapshot(DrawCanvasSwitcher *switcher, const wxString &path, const snapshotContents &snapshot,
                    const snapshotContents &current) {
    projectData *p = projectOf(switcher);
    // A slice group read from the snapshot redraws the views at once; the
    // property notebook has lost its element pages by then and would draw
    // tabs that have no size yet. The window draws again once it is whole.
    wxWindowUpdateLocker frozen;
    if (mainWindowPtr) frozen.Lock(mainWindowPtr);
    if (shellLayout.entityPanel) shellLayout.entityPanel->rememberItemStates();
    const int rc = replaceProjectWithSnapshot(p, switcher->getEngine(), snapshot, path, &current,
                                              [switcher] { releaseViews(switcher); });
    findCommandElementAgain();
    if (shellLayout.entityPanel) shellLayout.entityPanel->rebuildFromProject();
    lastStepId = -1;
    lastStepObject = nullptr;
    if (DrawCanvas *canvas = switcher->getDrawCanvas()) canvas->updateLayerChoices();
    switcher->invalidate3DView();
    switcher->refreshViews(true, false);
    return rc;
}

void showFailure(const char *what, int rc, const wxString &path) {
    writeLog(5, "%s: snapshot %s (%d)", what, static_cast<const char *>(path.utf8_str()), rc);
    showErrorBox(rc, nullptr, nullptr, mainWindowPtr, wxString());
}

// Refusals common to undo and redo; 1 when the step may go ahead.
int mayRestore(DrawCanvasSwitcher *switcher, const std::vector<wxString> *names, const char *what) {
    if (!switcher || !switcher->isUndoEnabled()) return RUVO_ERROR_NOT_APPLICABLE;
    if (!names || names->empty()) return RUVO_ERROR_NO_MORE_DATA;
    if (!switcher->getProject()->undoBasePath || switcher->getProject()->undoBasePath->empty())
        return RUVO_ERROR_CANNOT_OPEN_PROJECT;
    if (runWalksTree()) {
        writeLog(1, "%s refused: a marking run is active", what);
        return RUVO_ERROR_BUSY;
    }
    if (switcher->undoBusy) return RUVO_ERROR_BUSY;
    return RUVO_OK;
}

}  // namespace

void addUndoStep(DrawCanvasSwitcher *switcher, const wxString &name, bool clearRedo, int id, const void *pointer) {
    writeLog(1, "addUndoStep %s", asciiName(name).c_str());
    if (id != -1 && id == lastStepId && pointer == lastStepObject) {
        writeLog(1, "addUndoStep dropped (repeat)");
        return;
    }
    lastStepId = id;
    lastStepObject = pointer;
    // A panel that reacts to an undo's reload records nothing, and must not
    // take the redo step that undo is writing.
    if (clearRedo && switcher && switcher->undoBusy) return;
    if (clearRedo) clearRedoSteps(switcher);
    projectData *p = projectOf(switcher);
    if (!switcher || !switcher->isUndoEnabled() || !ensureLists(p)) return;
    if (clearRedo) switcher->undoBusy = true;
    const wxString &base = basePath(p);
    const wxString path = base.empty() ? wxString() : undoSnapshotPath(base, p->undoStepNames->size(), false);
    const int rc = path.empty() ? int(RUVO_ERROR_CREATE_FILE) : writeUndoSnapshot(p, path);
    if (rc == RUVO_OK) {
        switcher->lastSnapshotPath = path;
        p->undoStepNames->push_back(name);
        reportStep(SKRV_EVENT_UNDO_STEP, name);
        showUndoLabel(name);
        enableCommand(ID_MAINWIN_UNDO, true);
    } else {
        // No step without its snapshot: undo must never load a missing file.
        writeLog(5, "addUndoStep: snapshot %s not written (%d); no step recorded",
                 static_cast<const char *>(path.utf8_str()), rc);
    }
    if (clearRedo) switcher->undoBusy = false;
}

namespace {

// The undo steps recorded (0 before the first).
size_t undoStepCount(DrawCanvasSwitcher *switcher) {
    projectData *p = projectOf(switcher);
    return p && p->undoStepNames ? p->undoStepNames->size() : 0;
}

// Takes back the undo steps recorded after there were count of them, for a
// change that did not happen after all: their snapshots are deleted, the
// labels show the step before.
void dropUndoStepsAfter(DrawCanvasSwitcher *switcher, size_t count) {
    projectData *p = projectOf(switcher);
    if (!p || !p->undoStepNames || !p->undoBasePath || p->undoStepNames->size() <= count) return;
    while (p->undoStepNames->size() > count) {
        p->undoStepNames->pop_back();
        removeFile(undoSnapshotPath(*p->undoBasePath, p->undoStepNames->size(), false));
    }
    switcher->lastSnapshotPath.clear();
    // The next change records its own step, whatever it repeats.
    lastStepId = -1;
    lastStepObject = nullptr;
    showUndoLabel(p->undoStepNames->empty() ? wxString() : p->undoStepNames->back());
    enableCommand(ID_MAINWIN_UNDO, !p->undoStepNames->empty());
}

// Forgets every redo step; their snapshots are named after the undo steps
// there were when they were written (undoCount).
void forgetRedoSteps(DrawCanvasSwitcher *switcher, size_t undoCount) {
    showRedoLabel(wxString());
    enableCommand(ID_MAINWIN_REDO, false);
    projectData *p = projectOf(switcher);
    if (!switcher || !switcher->isUndoEnabled() || !p || !p->redoStepNames || !p->undoBasePath) return;
    for (size_t k = 1; k <= p->redoStepNames->size(); ++k)
        removeFile(undoSnapshotPath(*p->undoBasePath, undoCount + k, true));
    p->redoStepNames->clear();
}

}  // namespace

size_t addPendingUndoStep(DrawCanvasSwitcher *switcher, const wxString &name) {
    const size_t count = undoStepCount(switcher);
    // Not while undo or redo reloads the project (as addUndoStep).
    if (!switcher || switcher->undoBusy) return count;
    switcher->undoBusy = true;
    addUndoStep(switcher, name, false, -1, nullptr);
    switcher->undoBusy = false;
    return count;
}

void settlePendingUndoStep(DrawCanvasSwitcher *switcher, size_t count, bool happened) {
    if (happened)
        forgetRedoSteps(switcher, count);
    else
        dropUndoStepsAfter(switcher, count);
}

namespace {

// addRedoStep with the contents it wrote handed back (when written is set).
int writeRedoStep(DrawCanvasSwitcher *switcher, const wxString &name, snapshotContents *written) {
    writeLog(1, "addRedoStep %s", asciiName(name).c_str());
    projectData *p = projectOf(switcher);
    if (!switcher || !switcher->isUndoEnabled() || !ensureLists(p)) return RUVO_ERROR_NOT_APPLICABLE;
    const wxString &base = basePath(p);
    const wxString path = base.empty() ? wxString() : undoSnapshotPath(base, p->undoStepNames->size(), true);
    int rc = path.empty() ? int(RUVO_ERROR_CREATE_FILE) : writeUndoSnapshot(p, path);
    if (rc == RUVO_OK && written) {
        rc = readUndoSnapshot(path, written);
        if (rc != RUVO_OK) removeFile(path);
    }
    if (rc != RUVO_OK) {
        writeLog(5, "addRedoStep: snapshot %s not written (%d)", static_cast<const char *>(path.utf8_str()), rc);
        return rc;
    }
    p->redoStepNames->push_back(name);
    reportStep(SKRV_EVENT_REDO_STEP, name);
    showRedoLabel(name);
    enableCommand(ID_MAINWIN_REDO, true);
    return RUVO_OK;
}

void dropLastRedoStep(projectData *p) {
    if (p->redoStepNames->empty()) return;
    p->redoStepNames->pop_back();
    removeFile(undoSnapshotPath(*p->undoBasePath, p->undoStepNames->size(), true));
    showRedoLabel(p->redoStepNames->empty() ? wxString() : p->redoStepNames->back());
    enableCommand(ID_MAINWIN_REDO, !p->redoStepNames->empty());
}

}  // namespace

int addRedoStep(DrawCanvasSwitcher *switcher, const wxString &name) { return writeRedoStep(switcher, name, nullptr); }

int removeUndoStep(DrawCanvasSwitcher *switcher) {
    writeLog(1, "removeUndoStep");
    projectData *p = projectOf(switcher);
    int rc = mayRestore(switcher, p ? p->undoStepNames : nullptr, "removeUndoStep");
    if (rc != RUVO_OK) return rc;
    switcher->undoBusy = true;
    const size_t count = p->undoStepNames->size();
    const wxString name = p->undoStepNames->back();
    // The snapshots are where they were written, whatever became of the folder.
    const wxString path = undoSnapshotPath(*p->undoBasePath, count - 1, false);
    snapshotContents snapshot, current;
    rc = readUndoSnapshot(path, &snapshot);
    if (rc == RUVO_OK) rc = writeRedoStep(switcher, name, &current);
    if (rc != RUVO_OK) {
        switcher->undoBusy = false;
        showFailure("removeUndoStep", rc, path);
        return rc;
    }
    p->undoStepNames->pop_back();
    switcher->lastSnapshotPath.clear();
    rc = restoreSnapshot(switcher, path, snapshot, current);
    if (rc != RUVO_OK) {
        // The project is as it was: so are the lists.
        p->undoStepNames->push_back(name);
        dropLastRedoStep(p);
        switcher->undoBusy = false;
        showFailure("removeUndoStep", rc, path);
        return rc;
    }
    removeFile(path);
    if (mainWindowPtr) {
        showUndoLabel(p->undoStepNames->empty() ? wxString() : p->undoStepNames->back());
        if (p->undoStepNames->empty()) enableCommand(ID_MAINWIN_UNDO, false);
        mainWindowPtr->SetFocus();
    }
    callResultCallback(SKRV_EVENT_PROJECT_LOADED, 1, 1, 0, 0, 0.0, nullptr);
    switcher->undoBusy = false;
    return RUVO_OK;
}

int removeRedoStep(DrawCanvasSwitcher *switcher) {
    writeLog(1, "removeRedoStep");
    projectData *p = projectOf(switcher);
    int rc = mayRestore(switcher, p ? p->redoStepNames : nullptr, "removeRedoStep");
    if (rc != RUVO_OK) return rc;
    switcher->undoBusy = true;
    const wxString name = p->redoStepNames->back();
    // The redo snapshot is named with the number of undo steps it follows.
    const wxString path = undoSnapshotPath(*p->undoBasePath, p->undoStepNames->size() + 1, true);
    snapshotContents snapshot;
    rc = readUndoSnapshot(path, &snapshot);
    const size_t undoCount = p->undoStepNames->size();
    if (rc == RUVO_OK) {
        addUndoStep(switcher, name, false, -1, nullptr);
        if (p->undoStepNames->size() != undoCount + 1) rc = RUVO_ERROR_CREATE_FILE;
    }
    if (rc != RUVO_OK) {
        switcher->undoBusy = false;
        showFailure("removeRedoStep", rc, path);
        return rc;
    }
    // What the new undo step holds is the present state, read back for a
    // failed load.
    const wxString undoPath = undoSnapshotPath(*p->undoBasePath, undoCount, false);
    snapshotContents current;
    rc = readUndoSnapshot(undoPath, &current);
    if (rc == RUVO_OK) {
        p->redoStepNames->pop_back();
        rc = restoreSnapshot(switcher, path, snapshot, current);
        if (rc != RUVO_OK) p->redoStepNames->push_back(name);
    }
    if (rc != RUVO_OK) {
        p->undoStepNames->pop_back();
        removeFile(undoPath);
        showUndoLabel(p->undoStepNames->empty() ? wxString() : p->undoStepNames->back());
        enableCommand(ID_MAINWIN_UNDO, !p->undoStepNames->empty());
        switcher->undoBusy = false;
        showFailure("removeRedoStep", rc, path);
        return rc;
    }
    removeFile(path);
    if (mainWindowPtr) {
        showRedoLabel(p->redoStepNames->empty() ? wxString() : p->redoStepNames->back());
        if (p->redoStepNames->empty()) enableCommand(ID_MAINWIN_REDO, false);
    }
    callResultCallback(SKRV_EVENT_PROJECT_LOADED, 1, 1, 0, 0, 0.0, nullptr);
    switcher->undoBusy = false;
    return RUVO_OK;
}

void clearRedoSteps(DrawCanvasSwitcher *switcher) { forgetRedoSteps(switcher, undoStepCount(switcher)); }

void resetUndoSteps() {
    DrawCanvasSwitcher *switcher = switcherPtr;
    // The canvas records one step per mouse gesture from now on.
    canvasUndoStepHook = [](const wxString &name) { addUndoStep(switcherPtr, name, true, -1, nullptr); };
    projectData *p = projectOf(switcher);
    if (!ensureLists(p)) return;
    if (mainWindowPtr && shellLayout.menuBar) {
        enableCommand(ID_MAINWIN_UNDO, false);
        showUndoLabel(wxString());
    }
    if (!switcher->isUndoEnabled()) return;
    for (size_t n = 0; n < p->undoStepNames->size(); ++n) removeFile(undoSnapshotPath(*p->undoBasePath, n, false));
    p->undoStepNames->clear();
    *p->undoBasePath = undoSnapshotBasePath();
    removeFile(*p->undoBasePath);
}

wxString getLastSnapshotPath() { return switcherPtr ? switcherPtr->lastSnapshotPath : wxString(); }

void applyUndoSwitch(engineInitData *init) { setUndoEnabled(!(init && init->disableUndo)); }
