// The project files as the main canvas offers them: the five load kinds of
// the menu with their questions and file dialogs, the load and save commands
// of hosts, the layer names of the layer page, emptying the element tree,
// and the rule that turns an element's thickness into passes on a milling
// head.
#include <wx/filedlg.h>
#include <wx/filename.h>

#include <cmath>
#include <vector>

#include "canvas/DrawCanvas.h"

#include <wx/combobox.h>
#include <wx/textctrl.h>
#include "canvas/EntityPanel.h"
#include "canvas/viewPainter.h"
#include "marking/elementPluginHostCreate.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/files/drvxProject.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"
#include "ruvo_unicode.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "model/result_callback.h"
#include "model/shellCommands.h"
#include "model/shellMainWindow.h"
#include "model/shellProjectFile.h"
#include "model/shellViews.h"
#include "model/shellIds.h"
#include "skrivane.h"

namespace {

// What one load kind takes from the file: the loader's six switches.
struct loadSwitches {
    // The order is that of the loader's last six parameters, and the table below fills the fields
    // by position, so a field moved here changes the meaning of every row.
    bool skipPens, skipLayers, skipSettings, refreshUi, skipElements, restoreUids;
};

struct menuLoadKind {
    int menuId;
    const char *title;
    const char *wildcard;
    const char *question;  // asked before existing data is replaced; null: none
    loadSwitches sw;
};

// Descriptions and patterns alternate between bars, and semicolons join patterns. Both spellings
// of an extension are listed because file systems may tell upper from lower case.
const char *const kAllProjectData =
    "Project files|*.skrvp;*.SKRVP|Hardware settings files|*.skrvh;*.SKRVH|Vector data files|*.skrvv;*.SKRVV|"
    "All project data files|*.skrvp;*.SKRVP;*.skrvh;*.SKRVH;*.skrvv;*.SKRVV|All files|*";

// True means that a part of the file is left out, except in the fourth switch (refreshUi) and the
// sixth (restoreUids). Insert, for example, skips pens, layers and settings and so brings in
// elements alone, while the pens row skips all but the pens. Restoring the file's element ids is
// left to the kind that replaces the whole project.
const menuLoadKind kMenuLoads[] = {
    {ID_MAINWIN_OPEN, "Load new project", kAllProjectData,
     "Really load a new project?\nThis will delete all the existing data!", {false, false, false, true, false, true}},
    {ID_MAINWIN_INSERT, "Insert Project", kAllProjectData, nullptr, {true, true, true, true, false, false}},
    {ID_MAINWIN_LOADHWCONFIG, "Load hardware settings", "Hardware settings files|*.skrvh;*.SKRVH|All files|*", nullptr,
     {true, false, false, true, true, false}},
    {ID_MAINWIN_LOADVECDATA, "Load payload data", "Vector data files|*.skrvv;*.SKRVV|All files|*",
     "Really load new data? This will delete the existing geometries, control elements and pen settings!",
     {false, false, true, true, false, false}},
    {ID_MAINWIN_LOADPENS, "Load pens only",
     "Project files|*.skrvp;*.SKRVP|Vector data files|*.skrvv;*.SKRVV|All files|*", nullptr,
     {false, true, true, true, true, false}},
};

// The result points into the static table, so it stays valid and is not to be freed. An unknown id
// gives null, which the callers turn into a plain false.
const menuLoadKind *findMenuLoad(int id) {
    for (const menuLoadKind &k : kMenuLoads)
        if (k.menuId == id) return &k;
    return nullptr;
}

// The loader's code as the canvas commands report it. The loader's own 21
// (a damaged file) is already the shared code for an unreadable file.
int commandLoadResult(int code) {
    switch (code) {
        case RUVO_OK:
            return RUVO_OK;
        case RUVO_ERROR_CANNOT_OPEN_PROJECT:
            return RUVO_ERROR_OPEN_FILE;
        case RUVO_ERROR_NO_IFF_FILE:
        case RUVO_ERROR_NO_PROJECT_FILE:
        case RUVO_ERROR_READ_FILE:
            return RUVO_ERROR_READ_FILE;
        case RUVO_ERROR_PROJECT_NO_MEMORY:
            return RUVO_ERROR_NO_MEMORY;
        // Codes not listed above become one undefined error, so a new loader code needs its own
        // case if hosts are to tell it apart.
        default:
            return RUVO_ERROR_UNDEFINED;
    }
}

// A load that replaces the project first reads and checks the whole file:
// a file that cannot be loaded must not cost the user the project it was
// meant to replace.
int checkBeforeReplacing(const wxString &path) {
    // The bytes serve this check alone; the loader is later handed the path, not the buffer.
    // Nothing in the project is touched here, so a caller can still turn back when the result is
    // not RUVO_OK.
    std::vector<uint8_t> bytes;
    int rc = drvxProject::readWholeProjectFile(path, &bytes);
    if (rc == RUVO_OK) rc = drvxProject::checkProjectFile(bytes.data(), bytes.size());
    return rc;
}

// Pens beyond the count a file brings keep their former settings: every pen
// of the nine lists is copied before a pens-only load and the missing ones
// are appended again afterwards with those settings.
class penKeeper {
  public:
    // Must be built before the load, because the copies are made by value here and the lists may
    // be changed by the load. A head without a list simply has no copies.
    explicit penKeeper(projectData *p) : project(p) {
        for (int h = 0; h < SKRV_HEAD_COUNT; h++)
            if (penList *list = project->penLists[h])
                for (penData *pen : *list) copies[h].push_back(*pen);
        // The list of head 0 stands for the pen count of the project; restore measures against the
        // same list.
        count = project->penLists[0] ? project->penLists[0]->size() : 0;
    }
    void restore() {
        // With 10 pens before the load and 6 in the file, indexes 6 to 9 are added again and given
        // their old settings. If the file brings 10 or more, the loop does not run. The size is
        // read anew each turn, and a failed addPen ends the loop, which could otherwise go on
        // without the list growing.
        while (project->penLists[0] && project->penLists[0]->size() < count) {
            const size_t index = project->penLists[0]->size();
            wxString name;
            if (!addPen(&name, project)) break;
            for (int h = 0; h < SKRV_HEAD_COUNT; h++) {
                // The lists of the heads may differ in length, so the index is checked against
                // both the present list and the copies of this head.
                penList *list = project->penLists[h];
                if (list && index < list->size() && index < copies[h].size()) *(*list)[index] = copies[h][index];
            }
        }
    }

  private:
    projectData *project;
    std::vector<penData> copies[SKRV_HEAD_COUNT];
    size_t count = 0;
};

DrawCanvas *mainCanvas() { return shellViews().drawCanvas(); }

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, where a bare cast would cut off the
// fraction. The value has to fit into 32 bits.
int32_t roundToInt(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// Asks, lets the user choose a file, stores the names and hands over to loadProject. False can
// mean an unknown id, a missing project, a refusal, a cancelled dialog or a failed load. The path
// is passed out before the load, so it is set even when the load fails; the payload and hardware
// names are written for their own kinds alone.
bool DrawCanvas::showLoadDialog(int menuId, wxString &payloadNameOut, wxString &hardwareNameOut, wxString &pathOut) {
    const menuLoadKind *kind = findMenuLoad(menuId);
    if (!kind || !project) return false;
    // The question appears only if the kind has one and there are unsaved changes to lose.
    if (kind->question && shellProjectFile().projectHasUnsavedChanges(project)) {
        const int answer = ruvoMessageBox(nullptr, true, translate(kind->question), "Question",
                                          wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES) return false;
    }
    const wxString path = ruvoFileDialog(this, translate(kind->title), shellProjectFile().projectDirectory(),
                                         shellProjectFile().projectFileName(), kind->wildcard, wxFD_OPEN);
    if (path.empty()) return false;
    pathOut = path;
    wxString directory, name;
    ruvo_path_split(path, directory, name);
    switch (menuId) {
        case ID_MAINWIN_OPEN:
            // The elements go once the file has passed its check (loadProject).
            shellProjectFile().setProjectFile(directory, name);
            break;
        // From here on the kinds bring in only part of a project, so the current project file name
        // is passed back unchanged and just the directory follows the chosen file.
        case ID_MAINWIN_INSERT:
            shellProjectFile().setProjectFile(directory, shellProjectFile().projectFileName());
            // This empties the tree control, not the project. loadProject rebuilds the list
            // afterwards, whether or not the load succeeded.
            if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->clear();
            break;
        case ID_MAINWIN_LOADHWCONFIG:
            shellProjectFile().setProjectFile(directory, shellProjectFile().projectFileName());
            m_hardwareFileName = name;
            hardwareNameOut = name;
            break;
        case ID_MAINWIN_LOADVECDATA:
            shellProjectFile().setProjectFile(directory, shellProjectFile().projectFileName());
            m_payloadFileName = name;
            payloadNameOut = name;
            break;
        default:
            shellProjectFile().setProjectFile(directory, shellProjectFile().projectFileName());
            m_pensFileName = name;
            break;
    }
    return loadProject(path, menuId);
}

// Checks the file if the kind replaces data, makes room, loads, reports to the host and then
// refreshes the windows. It can be called without the dialog, so the emptying that a kind needs is
// done here and not in showLoadDialog.
bool DrawCanvas::loadProject(wxString path, int menuId) {
    const menuLoadKind *kind = findMenuLoad(menuId);
    if (!kind || !project) return false;
    drvxProject loader(init);
    rememberProjectPath(path);
    int rc = RUVO_OK;
    // The payload kind empties the tree; a file that cannot be loaded must
    // not cost the user the elements it was meant to replace.
    if (menuId == ID_MAINWIN_OPEN || menuId == ID_MAINWIN_LOADVECDATA) rc = checkBeforeReplacing(path);
    const loadSwitches &sw = kind->sw;
    if (rc == RUVO_OK) {
        // Set while elements are removed and loaded, and cleared below for success and failure
        // alike. A return added in between would leave element drawing switched off.
        elementDrawingSuspended = true;
        // The switches come from the table row, so the cases below differ just in what they do
        // before and after the load.
        auto load = [&] {
            return loader.loadProject(path, project, project->rootGroup, sw.skipPens, sw.skipLayers, sw.skipSettings,
                                      sw.refreshUi, sw.skipElements, sw.restoreUids);
        };
        switch (menuId) {
            case ID_MAINWIN_OPEN:
                // Processing is closed before the elements go, and the elements go before the
                // project data is reset, so neither step works on something the next one has
                // already removed.
                closeProcessing();
                deleteAllElements();
                resetProjectData(project, true, init);
                rc = load();
                // The process projects are named in the settings, so they can be loaded only once
                // the file has supplied these. 0xFF includes the three mask bits that
                // loadProcessProjects tests.
                if (rc == RUVO_OK && switcher) loadProcessProjects(0xFF);
                // This and the preset are not tied to the result: the old project is gone by now
                // even if the load failed.
                if (switcher) shellViews().invalidate3DView();
                if (shellMainWindow().mainWindow()) shellCommands().selectStoredPreset();
                break;
            case ID_MAINWIN_LOADPENS: {
                // The order matters: copy the pens, load, then put back those the file did not
                // bring.
                penKeeper pens(project);
                rc = load();
                pens.restore();
                break;
            }
            case ID_MAINWIN_LOADVECDATA:
                // The plug-in panel and the selection let go of their element before the tree is
                // emptied, as they would otherwise refer to one that has been removed.
                clearPluginPanelElement();
                if (switcher) shellViews().selectElement(nullptr, false, true);
                project->rootGroup->removeAllChildren(true);
                if (switcher) shellViews().repaintViews();
                rc = load();
                break;
            default:
                rc = load();
                break;
        }
    }
    // Sent for failures too, including a file rejected by the check, and before the error box, so
    // the host does not have to wait for the user to close it.
    callResultCallback(SKRV_EVENT_PROJECT_LOADED, rc, 1, 0, 0, 0.0, nullptr);
    elementDrawingSuspended = false;
    // The tree lists what the project holds now.
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->rebuildFromProject();
    if (rc == RUVO_OK) {
        updateLayerChoices();
        shellProjectFile().markProjectSaved();
        if (switcher) shellViews().refreshViews(true, false);
        return true;
    }
    shellProjectFile().showProjectLoadError(path, rc, this);
    return false;
}

int DrawCanvas::saveProject(wxString path, int parts) {
    // Which parts to save is the save dialog's question; callers that ask it
    // pass the answer.
    if (parts <= 0 || !project) return RUVO_ERROR_INVALID_INPUT;
    drvxProject writer(init);
    // The mask drops bits that name no part of a project. If nothing else was set, the writer
    // receives 0.
    const int rc = writer.saveProject(path, project, parts & PROJECT_SAVE_ALL);
    rememberProjectPath(path);
    // After a failed write the project still counts as changed, so the next load that replaces it
    // asks first.
    if (rc == RUVO_OK) shellProjectFile().markProjectSaved();
    return rc;
}

void DrawCanvas::rememberProjectPath(const wxString &path) {
    if (!project) return;
    // The path goes into a fixed-size field of the machine settings as big-endian UTF-32, limited
    // by the 350 passed here. The settings are saved at once, so the path does not depend on the
    // project being saved.
    ruvo_unicode_stringToCharUTF32BE(path, project->machine.lastProjectPath, 350, true);
    saveMachineSettings(init, &project->machine);
}

// The host's counterpart of the menu load: it asks nothing, shows no error box of its own and
// answers with the shared codes of commandLoadResult. It reads the project without a test, so the
// caller must make sure that there is one.
int DrawCanvas::runLoadCommand(int id, const wxString &path) {
    drvxProject loader(init);
    rememberProjectPath(path);
    entityGroup *root = project->rootGroup;
    const bool replacing = id == TOOLBAR_CMD_LOAD_PROJECT || id == TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT ||
                           id == TOOLBAR_CMD_LOAD_GEOMETRY_PROJECT;
    int rc = replacing ? checkBeforeReplacing(path) : RUVO_OK;
    // Leaves before the elements, the project file name or the drawing flag have been touched, so
    // a rejected file costs no data. No load event is sent on this path.
    if (rc != RUVO_OK) return commandLoadResult(rc);
    wxString directory, name;
    ruvo_path_split(path, directory, name);
    elementDrawingSuspended = true;
    auto load = [&](bool skipPens, bool skipLayers, bool skipSettings, bool refreshUi, bool skipElements,
                    bool restoreUids) {
        return loader.loadProject(path, project, root, skipPens, skipLayers, skipSettings, refreshUi, skipElements,
                                  restoreUids);
    };
    // Panel and selection are released before the children are removed, as in the menu's payload
    // load. The tree control is emptied too and filled again after the switch.
    auto emptyTree = [&] {
        clearPluginPanelElement();
        if (switcher) shellViews().selectElement(nullptr, false, true);
        root->removeAllChildren(true);
        if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->clear();
    };
    switch (id) {
        case TOOLBAR_CMD_LOAD_PROJECT:
            closeProcessing();
            deleteAllElements();
            resetProjectData(project, true, init);
            // Unlike the menu's full load, this one does not ask the loader to restore the element
            // ids of the file.
            rc = load(false, false, false, true, false, false);
            shellProjectFile().setProjectFile(directory, name);
            startVideo(GetParent());
            break;
        case TOOLBAR_CMD_LOAD_HW_PROJECT:
            closeProcessing();
            // Takes the settings but neither pens, layers nor elements. The menu's hardware load
            // differs in that it reads the layers as well and lets the loader refresh the windows.
            rc = load(true, true, false, false, true, false);
            shellProjectFile().setProjectFile(directory, name);
            startVideo(GetParent());
            break;
        case TOOLBAR_CMD_LOAD_PENS: {
            // As the menu's load: pens beyond the file's count keep their settings.
            penKeeper pens(project);
            rc = load(false, true, true, false, true, false);
            pens.restore();
            break;
        }
        case TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT:
            emptyTree();
            // Brings pens, layers and elements and keeps the settings; the geometry command below
            // keeps the pens and layers as well.
            rc = load(false, false, true, true, false, false);
            break;
        case TOOLBAR_CMD_LOAD_GEOMETRY_PROJECT:
            emptyTree();
            rc = load(true, true, true, true, false, false);
            callResultCallback(SKRV_EVENT_PROJECT_LOADED, rc, 1, 0, 0, 0.0, nullptr);
            break;
        // Every id not named above ends here. The elements already in the project stay, since just
        // the tree control is cleared.
        default:  // append
            if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->clear();
            rc = load(true, true, false, true, false, false);
            callResultCallback(SKRV_EVENT_PROJECT_LOADED, rc, 1, 0, 0, 0.0, nullptr);
            break;
    }
    elementDrawingSuspended = false;
    // The tree lists what the project holds now.
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->rebuildFromProject();
    if (rc == RUVO_OK) {
        updateLayerChoices();
        shellProjectFile().markProjectSaved();
    }
    // Also done after a failed load, because the commands that replace data have emptied the
    // project by then and the views must show that.
    if (switcher) shellViews().refreshViews(true, false);
    return commandLoadResult(rc);
}

int DrawCanvas::runSaveCommand(int id, const wxString &path) {
    // Any id other than the first two saves the elements alone.
    const int parts = id == TOOLBAR_CMD_SAVE_PROJECT ? PROJECT_SAVE_ALL
                      : id == TOOLBAR_CMD_SAVE_PENS  ? PROJECT_SAVE_PENS
                                                     : PROJECT_SAVE_ELEMENTS;
    drvxProject writer(init);
    wxString directory, name;
    ruvo_path_split(path, directory, name);
    shellProjectFile().setProjectFile(directory, name);
    // The writer's code: a host must learn that its file was not written.
    return writer.saveProject(path, project, parts);
}

void DrawCanvas::setLayerName(int index, const wxString &name) {
    // There are ten layer fields, indexes 0 to 9, and a field may be null. Such a call is ignored.
    if (index < 0 || index >= 10 || !m_layerName[index]) return;
    // ChangeValue, unlike SetValue, sends no text event, so a name set by the program does not run
    // the handlers meant for typing.
    m_layerName[index]->ChangeValue(name);
    // The "Layer" choice lists the names.
    if (wxComboBox *choice = m_element.layer)
        if (index < int(choice->GetCount())) choice->SetString(unsigned(index), name);
}

bool DrawCanvas::getLayerName(int index, wxString &name) {
    // On false the caller's string is left as it was.
    if (index < 0 || index >= 10 || !m_layerName[index]) return false;
    name = m_layerName[index]->GetValue();
    return true;
}

void DrawCanvas::deleteAllElements() {
    if (!project || !project->rootGroup) {
        refreshView(false);
        return;
    }
    // Nothing outside the tree may keep an element that is about to go.
    clearPluginPanelElement();
    clearSelection();
    if (switcher) shellViews().selectElement(nullptr, true, false);
    {
        // The lock covers the time in which the tree changes and ends with this block, so the
        // panel and view updates below do not run under it. The selection group forgets its
        // children first, so that it refers to none of the elements when they are removed.
        ruvoMutexLocker lock(project->entityMutex);
        if (project->selectionGroup) project->selectionGroup->forgetChildren();
        if (switcher) shellViews().selectElement(nullptr, false, false);
        project->rootGroup->removeAllChildren(true);
        if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->clear();
    }
    // An element still waiting to be drawn would otherwise be remembered after the tree has been
    // emptied.
    pendingDrawElement = nullptr;
    updateLayerChoices();
    updatePropertyPanel(nullptr);
}

void DrawCanvas::resetPrimaryPluginPanels() {
    if (!priPluginLibs) return;
    for (drvxExternalIOLib *lib : priPluginLibs->libs) {
        // A library without a reset function keeps its panel as it is: destroying the controls
        // would leave nobody to build them again.
        if (!lib || !lib->hasResetGui()) continue;
        if (wxWindow *panel = lib->panel) panel->DestroyChildren();
        lib->resetGui();
    }
}

void DrawCanvas::updateLayerChoices() {
    if (switcher)
        shellViews().refreshViews(true, false);
    else
        refreshView(false);
}

// Both outputs are set before the first test, so they are valid on every return. Without a milling
// head applies is false and the head is -1 stored unsigned, that is 4294967295.
void DrawCanvas::getDepthHead(entityBase *element, bool &applies, uint32_t *headOut) {
    applies = false;
    if (headOut) *headOut = static_cast<uint32_t>(-1);
    if (!element || !project) return;
    // The same milling test as the milling tabs and the marking run: the
    // head's card is open and reports a milling device.
    bool found = false;
    int head = -1;
    findElementHead(project, element, &found, &head);
    if (!found || head < 0) return;
    applies = true;
    if (headOut) *headOut = static_cast<uint32_t>(head);
}

// Splits a thickness into equal passes, none deeper than the pen's largest step. With thickness
// 1.0 and maxZIncrement 300, 1.0 / 0.3 is 3.33, so there are 4 passes of -0.25; the record then
// holds thickness 1000, repeatMarks 3 and zOffsetPerRepeat -250.
void DrawCanvas::applyThickness(entityBase *element, int head, double thickness) {
    if (!element || !project || head < 0 || head >= SKRV_HEAD_COUNT) return;
    int passes = 1;
    double step = 0.0;
    if (thickness != 0.0) {
        penList *list = project->penLists[head];
        const uint16_t penIndex = element->record.pens[0];
        const penData *pen = list && penIndex < list->size() ? (*list)[penIndex] : nullptr;
        // A missing pen or an increment of 0 leaves one pass without a step, which also avoids the
        // division by zero below.
        const int32_t z = pen ? pen->maxZIncrement : 0;
        if (z != 0) {
            // The sign of the increment does not matter. The small amount taken off keeps a
            // quotient that rounding errors have lifted just above 3 from becoming 4 passes.
            passes = static_cast<int>(std::ceil(thickness / (std::fabs(double(z)) / 1000.0) - 1e-9));
            // A negative thickness gives a quotient below zero; it is then done in one pass, with
            // a positive step.
            if (passes < 1) passes = 1;
            step = -thickness / passes;
        }
    }
    element->record.thickness = roundToInt(thickness * 1000.0);
    // Counts the repeats after the first pass, so a single pass is stored as 0.
    element->record.repeatMarks = static_cast<uint16_t>(passes - 1);
    element->record.zOffsetPerRepeat = roundToInt(step * 1000.0);
    element->markStale();
}

void DrawCanvas::updateDepthRepeats(entityBase *element, bool refreshPanel) {
    bool applies = false;
    uint32_t head = 0;
    // The thickness is stored in thousandths and applyThickness multiplies it again, so running
    // the rule twice with the same pen gives the same record.
    getDepthHead(element, applies, &head);
    // The thickness is entered on the element page; the rule runs on the
    // value the element holds until that page exists.
    if (applies) applyThickness(element, static_cast<int>(head), element->record.thickness / 1000.0);
    if (refreshPanel) updatePropertyPanel(nullptr);
}

// Bit 1 of the mask stands for the project before the slices, 2 for between and 4 for after. The
// start flags decide as well: before and after need flag 0x1, between needs 0x8 to be clear. With
// a mask of 0xFF and no init data, just the one between the slices is loaded.
int DrawCanvas::loadProcessProjects(int mask) {
    if (!project) return RUVO_ERROR_INVALID_INPUT;
    drvxProject loader(init);
    const uint32_t flags = init ? init->intFlags : 0;
    int first = RUVO_OK;
    auto load = [&](entityGroup *group, const uint8_t *field) {
        if (!group) return;
        const int rc = loader.loadProjectIntoGroup(project, group, readTextField(field, 700));
        // The first error is kept and the remaining groups are still loaded.
        if (rc != RUVO_OK && first == RUVO_OK) first = rc;
    };
    if (flags & 0x1) {
        if (mask & 0x1) load(project->sliceInitGroup, project->settings.processBeforeSlicesProject);
        if (mask & 0x4) load(project->sliceDeinitGroup, project->settings.processAfterSlicesProject);
    }
    if (!(flags & 0x8) && (mask & 0x2)) load(project->sliceProcessGroup, project->settings.processBetweenSlicesProject);
    return first;
}

// Removes the pen from the list of every head that has this index, then corrects the pen numbers
// in the elements.
void DrawCanvas::deletePen(projectData *p, int index) {
    if (!p || index < 0) return;
    for (int h = 0; h < SKRV_HEAD_COUNT; h++) {
        penList *list = p->penLists[h];
        if (!list || index >= static_cast<int>(list->size())) continue;
        // The list holds pointers, so erase alone would drop the pointer and not the pen. Later
        // pens move down by one: after pen 3 is removed, the former pen 4 is number 3, which is
        // why the elements must be remapped.
        releasePen((*list)[index]);
        list->erase(list->begin() + index);
    }
    // The default pen as it is after the removal takes over the removed one.
    if (p->rootGroup)
        p->rootGroup->remapPen(static_cast<uint16_t>(index), static_cast<uint16_t>(getDefaultPenIndex(p)));
    if (DrawCanvas *canvas = mainCanvas()) canvas->updatePropertyPanel(nullptr);
}

// Services the project loader and the project reset call on the canvas.
void linkCanvasProjectServices(bool on) {
    // The links look up the main canvas at each call instead of keeping a pointer, so they do
    // nothing while there is no canvas.
    if (on) {
        projectServices.setLayerName = [](int layer, const wxString &name) {
            if (DrawCanvas *c = mainCanvas()) c->setLayerName(layer, name);
        };
        projectFileLinks.getLayerName = [](int layer, wxString *name) {
            DrawCanvas *c = mainCanvas();
            return c && name && c->getLayerName(layer, *name);
        };
        projectServices.resetPrimaryPluginPanels = [] {
            if (DrawCanvas *c = mainCanvas()) c->resetPrimaryPluginPanels();
        };
        projectServices.loadProcessProjects = [](int mask) {
            if (DrawCanvas *c = mainCanvas()) c->loadProcessProjects(mask);
        };
    } else {
        // After unlinking, the members are empty and must be tested before they are called.
        projectServices.setLayerName = nullptr;
        projectFileLinks.getLayerName = nullptr;
        projectServices.resetPrimaryPluginPanels = nullptr;
        projectServices.loadProcessProjects = nullptr;
    }
}
