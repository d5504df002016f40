// The command dispatcher of the main canvas: the view, zoom and login ids of
// the main window, the canvas commands that hosts send through the command
// relay, the tools of the element plug-ins, the drawing templates and the
// canvas's own menu. A command with a result stores it in the mailbox before
// it returns; a relayed command hands that result back to its caller.
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/cursor.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <cmath>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/viewPainter.h"
#include "dialogs/CustomDialog.h"
#include "elements/entityLiveImage.h"
#include "elements/entitySliceGroup.h"
#include "marking/dataProcessing.h"
#include "marking/elementPluginHostCreate.h"
#include "model/debug_log.h"
#include "model/error_text.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "model/shellCommands.h"
#include "model/shellMainWindow.h"
#include "model/shellMarkingRuns.h"
#include "model/shellProjectFile.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"
#include "model/shellIds.h"

// The tool modes are globals, one set for the whole program and not one per canvas.
// leaveToolModes() ends the point drag and milling tab modes; resetDrawTool() ends the drawing
// plug-in and the wait for a click.
bool pointDragMode = false;
bool millingTabMode = false;
drvxExternalIOLib *activeDrawPlugin = nullptr;
bool createOnNextClick = false;
// Set while a new element is still being completed. setMillingTabMode() detaches and deletes
// whatever this points to, so code that has finished an element must set it back to null or the
// finished element would be lost.
entityBase *pendingDrawElement = nullptr;
// Holds the template table's entry for the last chosen template; empty while a plug-in tool is in
// use.
wxString currentDrawTemplate;

void linkCanvasProjectServices(bool on);

namespace {

// The ids a host sends through the relay that this canvas carries out. The
// element requests and the selection have their handlers already.
const int kRelayedIds[] = {TOOLBAR_CMD_SET_INPUT_2,
                           TOOLBAR_CMD_SET_INPUT_3,
                           TOOLBAR_CMD_SET_INPUT_4,
                           TOOLBAR_CMD_SET_INPUT_5,
                           TOOLBAR_CMD_LOAD_PROJECT,
                           TOOLBAR_CMD_APPEND_PROJECT,
                           TOOLBAR_CMD_SEND_NAMED_DATA,
                           TOOLBAR_CMD_SEND_DATA,
                           TOOLBAR_CMD_WRITE_DATA,
                           TOOLBAR_CMD_OPEN_DEVICES,
                           TOOLBAR_CMD_CLOSE_DEVICES,
                           TOOLBAR_CMD_LOAD_PENS,
                           TOOLBAR_CMD_MARK_SLICE,
                           TOOLBAR_CMD_LOAD_PROC_PROJECT,
                           TOOLBAR_CMD_LOAD_PROC_INIT_PROJECT,
                           TOOLBAR_CMD_GET_EST_MARK_TIME,
                           TOOLBAR_CMD_LOAD_PROC_EXIT_PROJECT,
                           TOOLBAR_CMD_SAVE_PROJECT,
                           TOOLBAR_CMD_SAVE_PENS,
                           TOOLBAR_CMD_LOAD_HW_PROJECT,
                           TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT,
                           TOOLBAR_CMD_SHOW_WARNING,
                           TOOLBAR_CMD_SAVE_PAYLOAD,
                           TOOLBAR_CMD_LOAD_GEOMETRY_PROJECT,
                           TOOLBAR_CMD_QUEUE_INPUT_2,
                           TOOLBAR_CMD_QUEUE_INPUT_3,
                           TOOLBAR_CMD_QUEUE_INPUT_4,
                           TOOLBAR_CMD_QUEUE_INPUT_5,
                           TOOLBAR_CMD_IMPORT,
                           ID_MAINWIN_VIEW_TOP,
                           ID_MAINWIN_VIEW_FRONT,
                           ID_MAINWIN_VIEW_RIGHT,
                           ID_MAINWIN_VIEW_3D,
                           ID_MAINWIN_VIEW_SPLIT};

// The kinds the tools of attached plug-ins (additional geometry, post-
// processing, data input) work on.
bool takesAttachedTools(int type) {
    // For other kinds runPluginTool() returns false before it searches its lists, and
    // processCommand() then passes the id on as an unknown command.
    return type == ENTITY_TYPE_PRIMARY || type == ENTITY_TYPE_GROUP || type == ENTITY_TYPE_SLICE_GROUP ||
           type == ENTITY_TYPE_SLICE || type == ENTITY_TYPE_SLICE_CLEANER;
}

// A missing list and null entries count as "not found". If two plug-ins share a tool id, the first
// in the list gets the command.
drvxExternalIOLib *findTool(drvxExternalIOLibs *list, int id) {
    if (!list) return nullptr;
    for (drvxExternalIOLib *lib : list->libs)
        if (lib && lib->getToolId() == id) return lib;
    return nullptr;
}

uint32_t intFlags(const engineInitData *init) { return init ? init->intFlags : 0; }

// The only element of the selection, or null.
entityBase *singleSelected(projectData *project) {
    if (!project || !project->selectionGroup) return nullptr;
    // The count and the fetch share one lock, so the selection cannot change between them. The
    // lock ends with the return; callers use the element without it.
    ruvoMutexLocker lock(project->entityMutex);
    return project->selectionGroup->getChildCount() == 1 ? project->selectionGroup->getChild(true, nullptr) : nullptr;
}

}  // namespace

// The handlers capture the bare canvas pointer, so they have to be removed with install false
// before this canvas is destroyed.
void DrawCanvas::installCommandHandlers(commandRelay &relay, bool install) {
    for (int id : kRelayedIds) {
        if (!install) {
            relay.setHandler(id, nullptr);
            continue;
        }
        relay.setHandler(id, [this](commandRelay::command &c) {
            return runRelayed(c.id, c.value, c.text, c.element, c.request);
        });
    }
    linkCanvasProjectServices(install);
}

int DrawCanvas::runRelayed(int id, int &value, const wxString &text, entityBase *element, void *request) {
    // The mailbox is filled before processCommand() runs, because the cases read their arguments
    // from these members and not from the event. The result starts at -1, meaning "nothing
    // stored", so a command must store a value of zero or more for it to reach the caller.
    m_commandElement = element;
    m_commandValue = value;
    m_commandText = text;
    m_commandRequest = request;
    m_commandResult = -1;
    wxCommandEvent event(wxEVT_MENU, id);
    processCommand(event);
    // A command can answer through the value too: the time estimate leaves its milliseconds there.
    value = m_commandValue;
    // A command that stored nothing (one that only the user interface sends)
    // must not leave its caller waiting.
    return m_commandResult >= 0 ? m_commandResult : RUVO_ERROR_INVALID_INPUT;
}

void DrawCanvas::storeResult(int result) { m_commandResult = result; }

void DrawCanvas::postCanvasCommand(wxWindow *window, int id) {
    if (!window) return;
    wxCommandEvent event(wxEVT_MENU, id);
    // The event is queued and handled later by the event loop, so the caller returns before the
    // command runs and gets no result from it.
    window->GetEventHandler()->AddPendingEvent(event);
}

bool DrawCanvas::toolState(int id, const wxCommandEvent &event) const {
    // The tool bar's own state wins over the event. The event's check mark counts when there is no
    // bar or the id is not on it, as with a command from a menu.
    wxToolBar *bar = shellMainWindow().mainToolbar();
    if (bar && bar->FindById(id)) return bar->GetToolState(id);
    return event.IsChecked();
}

// Runs one command by its id. The editing right is checked first, then come the fixed ids, the
// drawing templates, the primary plug-ins and the attached plug-ins; what is left is posted
// onward. An id used twice therefore goes to the earliest of these. The single selected element is
// looked up once at the start, before a case can change the selection.
bool DrawCanvas::processCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    entityBase *single = singleSelected(project);
    entityGroup *root = project ? project->rootGroup : nullptr;

    // Without the geometry-editing right no tool may change the project.
    const bool editTool = id == TOOLBAR_CMD_MILLING_TAB ||
                          (shellCommands().templateTable() && shellCommands().templateTable()->count(id)) ||
                          findTool(priPluginLibs, id) || findTool(addPluginLibs, id) || findTool(postPluginLibs, id) ||
                          findTool(inputPluginLibs, id);
    if (editTool && !editPermitted()) {
        writeLog(3, "Tool %d refused without the editing right", id);
        // The click has already pressed the tool down, so it is released again to show that the
        // mode did not start.
        if (wxToolBar *bar = shellMainWindow().mainToolbar())
            if (bar->FindById(id)) bar->ToggleTool(id, false);
        return true;
    }

    switch (id) {
        case ID_MAINWIN_VIEW_TOP:
        case ID_MAINWIN_VIEW_FRONT:
        case ID_MAINWIN_VIEW_RIGHT:
        case ID_MAINWIN_VIEW_3D:
        case ID_MAINWIN_VIEW_SPLIT: {
            // The table is indexed by the distance from the first view id, so it must keep the
            // order of those ids, and they must stay consecutive. ID_MAINWIN_VIEW_RIGHT is 2 after
            // ID_MAINWIN_VIEW_TOP and picks VIEW_RIGHT.
            static const int kinds[] = {VIEW_TOP, VIEW_FRONT, VIEW_RIGHT, VIEW_3D, VIEW_SPLIT};
            if (switcher) shellViews().switchToView(kinds[id - ID_MAINWIN_VIEW_TOP]);
            storeResult(RUVO_OK);
            return true;
        }
        case TOOL_USER_LOGIN: {
            shellMainWindow().showLoginDialog(this);
            // Another user may have logged in, so the privileges are applied again after the
            // dialog.
            if (switcher) shellCommands().applyUserPrivileges(project);
            return true;
        }
        case TOOL_ZOOM_IN:
            // The two factors nearly cancel each other: 1.15 x 0.87 is 1.0005, so one step in and
            // one step out leave the zoom almost unchanged.
            if (switcher) shellViews().zoomBy(1.15f);
            return true;
        case TOOL_ZOOM_OUT:
            if (switcher) shellViews().zoomBy(0.87f);
            return true;
        case TOOL_ZOOM_WORKAREA:
            if (switcher) shellViews().zoomToWorkingAreas();
            return true;
        case TOOL_ZOOM_SELECTED:
            if (switcher) shellViews().zoomToSelection();
            return true;
        case TOOL_ZOOM_EDIT_AREA:
            if (switcher) shellViews().zoomToEditingArea();
            return true;

        case TOOLBAR_CMD_POINT_DRAG:
            pointDragMode = toolState(id, event);
            if (switcher) shellViews().refreshViews(true, false);
            return true;

        case TOOLBAR_CMD_SET_INPUT_2:
        case TOOLBAR_CMD_SET_INPUT_3:
        case TOOLBAR_CMD_SET_INPUT_4:
        case TOOLBAR_CMD_SET_INPUT_5:
            // Inputs are not replaced directly while a run is active or the marking dialog is
            // open; the caller gets a busy result. The queueing commands below skip this test and
            // pass true as the last argument.
            if (shellMarkingRuns().isMarkingRunActive() || (switcher && shellMarkingRuns().isMarkDialogOpen())) {
                storeResult(RUVO_ERROR_BUSY);
                return true;
            }
            // The input number comes from the id's distance to the first one, so the four ids must
            // stay consecutive: TOOLBAR_CMD_SET_INPUT_4 gives 4 - 2 + 2 = 4.
            storeResult(setInputs(this, root, static_cast<uint8_t>(id - TOOLBAR_CMD_SET_INPUT_2 + 2), m_commandText,
                                  false));
            return true;
        case TOOLBAR_CMD_QUEUE_INPUT_2:
        case TOOLBAR_CMD_QUEUE_INPUT_3:
        case TOOLBAR_CMD_QUEUE_INPUT_4:
        case TOOLBAR_CMD_QUEUE_INPUT_5:
            storeResult(setInputs(this, root, static_cast<uint8_t>(id - TOOLBAR_CMD_QUEUE_INPUT_2 + 2), m_commandText,
                                  true));
            return true;

        case TOOLBAR_CMD_IMPORT:
            storeResult(runImportCommand(m_commandValue, m_commandText));
            return true;

        // Stand-alone data: named storage, storage, a file.
        case TOOLBAR_CMD_SEND_NAMED_DATA:
        case TOOLBAR_CMD_SEND_DATA:
        case TOOLBAR_CMD_WRITE_DATA: {
            const int mode = id == TOOLBAR_CMD_SEND_NAMED_DATA ? 16 : id == TOOLBAR_CMD_SEND_DATA ? 8 : 4;
            // Plain storage takes no name, so a text left in the mailbox is not passed on for it.
            const wxString text = id == TOOLBAR_CMD_SEND_DATA ? wxString() : m_commandText;
            storeResult(sendMarkDataNotify(mode, text, root, project ? project->selectionGroup : nullptr, -1));
            return true;
        }

        case TOOLBAR_CMD_LOAD_PROJECT:
        case TOOLBAR_CMD_LOAD_HW_PROJECT:
            // The engine object must outlive every run that uses it.
            if (shellMarkingRuns().isMarkingRunActive()) {
                storeResult(RUVO_ERROR_BUSY);
                return true;
            }
            storeResult(project ? runLoadCommand(id, m_commandText) : RUVO_ERROR_NOT_APPLICABLE);
            return true;
        case TOOLBAR_CMD_APPEND_PROJECT:
        case TOOLBAR_CMD_LOAD_PENS:
        case TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT:
        case TOOLBAR_CMD_LOAD_GEOMETRY_PROJECT:
            storeResult(project ? runLoadCommand(id, m_commandText) : RUVO_ERROR_NOT_APPLICABLE);
            return true;

        case TOOLBAR_CMD_OPEN_DEVICES: {
            // Nothing happens when the marking engine exists already.
            unsigned opened = RUVO_ERROR_NOT_APPLICABLE;
            // Without a switcher the call is left out, and the initial value reports that the
            // command does not apply.
            if (switcher)
                shellMarkingRuns().openDevices(false, wxString(), -1, init && (init->showUI & SHOWUI_MESSAGE_BOXES),
                                            &opened);
            storeResult(int(opened));
            return true;
        }
        case TOOLBAR_CMD_CLOSE_DEVICES:
            // The engine is not closed under an active run; the caller gets a busy result and has
            // to try again after the run.
            if (shellMarkingRuns().isMarkingRunActive()) {
                storeResult(RUVO_ERROR_BUSY);
                return true;
            }
            closeProcessing();
            storeResult(RUVO_OK);
            return true;

        case TOOLBAR_CMD_CONTROL_MENU:
        case TOOLBAR_CMD_DRAW:
            // The two drop-down menus belong to the main window's tool bar;
            // pressing the tool itself opens its menu where the pointer is.
            if (id == TOOLBAR_CMD_DRAW && activeDrawPlugin) {
                // With a drawing plug-in active, the draw tool switches that plug-in off and opens
                // no menu.
                resetDrawTool();
                return true;
            }
            if (wxToolBar *bar = shellMainWindow().mainToolbar())
                if (wxToolBarToolBase *tool = bar->FindById(id))
                    if (wxMenu *menu = tool->GetDropdownMenu())
                        bar->PopupMenu(menu, bar->ScreenToClient(wxGetMousePosition()));
            return true;

        case TOOLBAR_CMD_MARK_SLICE:
            markSlice(m_commandElement, m_commandValue);
            return true;

        case TOOLBAR_CMD_LOAD_PROC_PROJECT:
        case TOOLBAR_CMD_LOAD_PROC_INIT_PROJECT:
        case TOOLBAR_CMD_LOAD_PROC_EXIT_PROJECT: {
            if (!project) {
                storeResult(RUVO_ERROR_NOT_APPLICABLE);
                return true;
            }
            projectSettings &s = project->settings;
            uint8_t *field = id == TOOLBAR_CMD_LOAD_PROC_PROJECT        ? s.processBetweenSlicesProject
                             : id == TOOLBAR_CMD_LOAD_PROC_INIT_PROJECT ? s.processBeforeSlicesProject
                                                                        : s.processAfterSlicesProject;
            // The text goes into the project settings first, and the load then runs for that one
            // slot: bit 1 stands for the project before the slices, 2 for the one between them, 4
            // for the one after them.
            writeTextField(field, 700, m_commandText);
            const int mask = id == TOOLBAR_CMD_LOAD_PROC_PROJECT ? 2 : id == TOOLBAR_CMD_LOAD_PROC_INIT_PROJECT ? 1 : 4;
            storeResult(loadProcessProjects(mask));
            return true;
        }

        case TOOLBAR_CMD_GET_EST_MARK_TIME:
            storeResult(runEstimate());
            return true;

        case TOOLBAR_CMD_SAVE_PROJECT:
        case TOOLBAR_CMD_SAVE_PENS:
        case TOOLBAR_CMD_SAVE_PAYLOAD:
            storeResult(project ? runSaveCommand(id, m_commandText) : RUVO_ERROR_NOT_APPLICABLE);
            return true;

        case TOOLBAR_CMD_IMPORT_IMAGE:
            if (switcher) shellCommands().importRasterImage();
            return false;

        case TOOLBAR_CMD_SHOW_WARNING:
            ruvoMessageBox(dataProcessingPtr, init && (init->showUI & SHOWUI_MESSAGE_BOXES), m_commandText,
                           translate("Warning"), wxOK | wxICON_EXCLAMATION, nullptr, -1, -1);
            storeResult(RUVO_OK);
            return false;

        case TOOLBAR_CMD_DRAW_DIRECTION:
            directionArrowsShown = toolState(id, event);
            if (switcher) shellViews().refreshViews(true, false);
            return false;

        case TOOLBAR_CMD_MILLING_TAB:
            setMillingTabMode(toolState(id, event));
            return false;

        default:
            break;
    }

    // Drawing templates, then the tools of the element plug-ins.
    if (shellCommands().templateTable()) {
        auto it = shellCommands().templateTable()->find(id);
        if (it != shellCommands().templateTable()->end()) {
            // Choosing a template only records it; no element is created here. The pending element
            // is forgotten, not deleted.
            pendingDrawElement = nullptr;
            currentDrawTemplate = it->second;
            return true;
        }
    }
    // Primary plug-ins come before runPluginTool() because they work without a selected element,
    // which that method requires.
    if (drvxExternalIOLib *lib = findTool(priPluginLibs, id)) {
        askSliceGroupPlacement(lib, &event);
        return true;
    }
    if (runPluginTool(id, single, event)) return true;
    // An id that nothing here has claimed is passed on, and false tells the caller so.
    if (switcher) shellCommands().postCommand(id);
    return false;
}

// Runs an attached plug-in's tool on the single selected element. True means that the id was
// taken, even when no element came of it; false lets processCommand() pass the id on.
bool DrawCanvas::runPluginTool(int id, entityBase *single, wxCommandEvent &) {
    if (!single || !takesAttachedTools(single->type)) return false;
    if (drvxExternalIOLib *lib = findTool(addPluginLibs, id)) {
        toolPrologue(lib);
        entityBase *made = createPluginElement(lib, static_cast<entityPrimary *>(single), project, false);
        pendingDrawElement = made;
        shellProjectFile().markProjectChanged();
        if (!made) return true;
        // The old selection is dropped first, so that the new element ends up as the only one
        // selected.
        if (switcher) shellViews().selectElement(nullptr, false, false);
        entityBase *parent = single->parent;
        // True for a slice group and for a direct child of one. Additional geometry there is not
        // generated at this point, except below a slice cleaner. A primary element directly under
        // the root gives false and has its new child generated at once.
        const bool inSlices = single->type == ENTITY_TYPE_SLICE_GROUP ||
                              (parent && parent->type == ENTITY_TYPE_SLICE_GROUP);
        // Generated at once from its parent's outline. Only refreshing its
        // output would mark the still empty element as current, and it would
        // stay empty until one of its parameters changed.
        if ((single->type == ENTITY_TYPE_SLICE_CLEANER || !inSlices) && project && project->rootGroup)
            project->rootGroup->updateElement(project, made, false, nullptr);
        selectOnly(made);
        if (switcher) shellViews().refreshViews(true, false);
        pendingDrawElement = nullptr;
        return true;
    }
    if (drvxExternalIOLib *lib = findTool(postPluginLibs, id)) {
        toolPrologue(lib);
        entityBase *made = createPluginElement(lib, static_cast<entityPrimary *>(single), project, true);
        shellProjectFile().markProjectChanged();
        if (made) {
            // Post-processing alters the output of the element it hangs on, so that element is
            // marked stale and then computed again. Without the mark the update could take the old
            // output as current.
            single->markStale();
            single->updateOutput(true, true, false);
            if (switcher) shellViews().refreshViews(true, false);
        }
        pendingDrawElement = nullptr;
        return true;
    }
    if (drvxExternalIOLib *lib = findTool(inputPluginLibs, id)) {
        const pluginUiParameters *ui = single->getUiParameters();
        // An input is accepted by a primary element whose plug-in sets capability bit 0x1 in the
        // second word, does not set 0x8 in the first, and which has no input yet. Otherwise the
        // tool is taken but changes nothing.
        const bool takesInput = single->type == ENTITY_TYPE_PRIMARY && ui && (ui->capabilities2 & 0x1) &&
                                !(ui->capabilities1 & 0x8) && !single->getInputElement();
        if (!takesInput) return true;
        toolPrologue(lib);
        entityBase *made = createPluginElement(lib, static_cast<entityPrimary *>(single), project, true);
        pendingDrawElement = nullptr;
        if (!made) return true;
        shellProjectFile().markProjectChanged();
        // The element now has its one input, so the tool is greyed out; a further press would fail
        // the test above anyway.
        if (wxToolBar *bar = shellMainWindow().mainToolbar())
            if (bar->FindById(id)) bar->EnableTool(id, false);
        return true;
    }
    return false;
}

// Common start of the attached tools: it ends other tool modes and records the undo step. It has
// to run before the element is created, so that undo returns to the project without it. The
// plug-in must not be null, as its name labels the step.
void DrawCanvas::toolPrologue(drvxExternalIOLib *plugin) {
    leaveToolModes(false);
    if (shellMainWindow().mainWindow()) shellMainWindow().setStatusText(wxString(), false);
    if (switcher) shellUndoSteps().addUndoStep(plugin->getUiParameters()->name, true, -1, nullptr);
    currentDrawTemplate.clear();
}

void DrawCanvas::askSliceGroupPlacement(drvxExternalIOLib *plugin, wxCommandEvent *event) {
    // The first selected element is fetched now because the selection is cleared a few lines
    // below, while the question about the slice group still depends on it.
    entityBase *first = nullptr;
    if (project && project->selectionGroup) {
        ruvoMutexLocker lock(project->entityMutex);
        first = project->selectionGroup->getChild(true, nullptr);
    }
    leaveToolModes(false);
    if (switcher) shellViews().selectElement(nullptr, false, false);
    clearSelection();
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->unselectAll();
    // This must follow leaveToolModes(), which resets the active plug-in to null.
    activeDrawPlugin = plugin;
    if (!plugin->isCommandElement()) {
        // A drawing plug-in: the next press in a view creates its element.
        if ((!event || !event->IsChecked()) && shellMainWindow().mainWindow()) {
            // The tool was pressed a second time, or called without an event, so drawing is
            // switched off and no click is awaited.
            resetDrawTool();
            return;
        }
        createOnNextClick = true;
        return;
    }
    // Recorded before the question and before any element is made, so undo covers both ways of
    // placing it.
    if (switcher) shellUndoSteps().addUndoStep(plugin->getUiParameters()->name, true, -1, nullptr);
    bool intoSlices = false;
    // Flag 0x1 suppresses the question, and the element then goes into the project as a whole.
    if (first && !(intFlags(init) & 0x1)) {
        // The group is either the selected element itself or its direct parent, so a selected
        // slice leads to the slice group that holds it. Anything nested deeper counts as outside
        // and raises no question.
        entityBase *group = first->type == ENTITY_TYPE_SLICE_GROUP ? first
                            : first->parent && first->parent->type == ENTITY_TYPE_SLICE_GROUP ? first->parent
                                                                                             : nullptr;
        if (group) {
            const int answer =
                ruvoMessageBox(nullptr, true,
                               translate("Do you want to place this element within the selected slice group instead "
                                         "at the end of the whole project?"),
                               translate("Question"), wxYES_NO | wxICON_QUESTION | wxCENTRE, this);
            if (answer == wxYES) {
                auto *slices = static_cast<entitySliceGroup *>(group);
                slices->addNewElementToSlices([this, plugin](entitySliceGroup *into) {
                    return createPluginElement(plugin, into, project, false);
                });
                if (switcher) shellViews().selectElement(slices, true, false);
                intoSlices = true;
            }
        }
    }
    if (!intoSlices) {
        currentDrawTemplate.clear();
        // A null parent places the element in the project and not below a selected element.
        entityBase *made = createPluginElement(plugin, nullptr, project, false);
        pendingDrawElement = made;
        if (!made) {
            showErrorBox(RUVO_ERROR_NO_MEMORY, nullptr, nullptr, shellMainWindow().mainWindow(), wxString());
            activeDrawPlugin = nullptr;
            return;
        }
        selectOnly(made);
    }
    // An element of this kind needs no click in a view, so its tool is released as soon as the
    // element exists.
    resetDrawTool();
    updatePropertyPanel(nullptr);
    if (!intoSlices) shellProjectFile().markProjectChanged();
    pendingDrawElement = nullptr;
}

void DrawCanvas::resetDrawTool() {
    // The tool id is read from the active plug-in, so the button has to be released before the
    // pointer is cleared.
    if (activeDrawPlugin) {
        if (wxToolBar *bar = shellMainWindow().mainToolbar())
            if (bar->FindById(activeDrawPlugin->getToolId())) bar->ToggleTool(activeDrawPlugin->getToolId(), false);
    }
    activeDrawPlugin = nullptr;
    createOnNextClick = false;
}

// Ends point dragging and the milling tab mode and releases their buttons. With keepDrawTool the
// active drawing plug-in and its wait for a click survive; otherwise they end too.
void DrawCanvas::leaveToolModes(bool keepDrawTool) {
    wxToolBar *bar = shellMainWindow().mainToolbar();
    for (int id : {int(TOOLBAR_CMD_POINT_DRAG), int(TOOLBAR_CMD_MILLING_TAB)})
        if (bar && bar->FindById(id)) bar->ToggleTool(id, false);
    // The cursor is reset only when the milling tab mode had changed it, so a cursor set for
    // another reason stays.
    if (millingTabMode) SetCursor(wxNullCursor);
    pointDragMode = false;
    millingTabMode = false;
    if (!keepDrawTool) resetDrawTool();
}

void DrawCanvas::setMillingTabMode(bool on) {
    millingTabMode = on;
    if (pendingDrawElement && project && project->rootGroup) {
        // The unfinished element is detached before it is deleted; otherwise the root group would
        // keep a pointer to freed memory.
        project->rootGroup->detachChild(pendingDrawElement, true);
        delete pendingDrawElement;
        pendingDrawElement = nullptr;
    }
    if (activeDrawPlugin) resetDrawTool();
    if (on) {
        // The selected element has to be read before clearSelection(), since the selection is
        // empty afterwards.
        entityBase *single = singleSelected(project);
        if (single) updateDepthRepeats(single, true);
        if (switcher) shellViews().selectElement(nullptr, false, false);
        clearSelection();
        SetCursor(wxCursor(wxCURSOR_HAND));
    } else {
        SetCursor(wxNullCursor);
    }
}

int DrawCanvas::runEstimate() {
    if (!project || !project->rootGroup) return RUVO_ERROR_NOT_APPLICABLE;
    // A temporary engine that opens no devices: the estimate never touches
    // the one that marks.
    dataProcessing estimator(project, this, init);
    // Rebuilds that are still pending are done first, so that the estimate covers the current
    // geometry.
    project->rootGroup->rebuildIfPending();
    const int rc = estimator.generateControlData(project->rootGroup, project, nullptr, false, -1, false, false, false,
                                                 true, -1, false, false);
    // The time is scaled by 1000 and rounded to the nearest whole number, so 2.5 becomes 2500.
    // runRelayed() hands this value back to the caller next to the return code.
    m_commandValue = static_cast<int>(std::lround(estimator.getProcessTime() * 1000.0));
    return rc;
}

void DrawCanvas::markSlice(entityBase *element, int slice) {
    dataProcessing *engine = dataProcessingPtr;
    // A missing engine and one that is not ready end in the same message box. Only an existing
    // engine can supply a status text, so the other case has a fixed one.
    if (!engine || !engine->isReadyToMark()) {
        writeLog(1, "DrawCanvas TOOLBAR_CMD_MARK_SLICE");
        const wxString text = engine ? engine->getStatusText() : translate("The devices are not open.");
        ruvoMessageBox(engine, init && (init->showUI & SHOWUI_MESSAGE_BOXES), text, translate("Error"),
                       wxOK | wxICON_ERROR, nullptr, -1, -1);
        return;
    }
    projectData *p = project;
    // The element and the slice go to the thread when it starts: a following
    // command may already have changed the mailbox. The run is one of the
    // engine's runs, joined before the engine object goes.
    shellMarkingRuns().startMarkingRunThread([element, slice, p] {
        // The engine pointer is read again inside the thread and not captured, and a null pointer
        // ends the run without marking. The element and the project are captured as bare pointers,
        // so both have to stay alive until the run ends.
        if (dataProcessing *e = dataProcessingPtr)
            e->generateControlData(element, p, nullptr, true, -1, false, false, true, false, slice, false, false);
    });
}

// A motion move is ended before the engine is closed. The video is stopped in any case, also when
// no engine exists.
void DrawCanvas::closeProcessing() {
    finishMotionMove(false);
    if (dataProcessingPtr) shellMarkingRuns().closeMarkingEngine();
    stopVideo();
}

namespace {

// "Modify live background": the camera picture becomes the selection, alone
// and outside the tree, so that the property panel moves and sizes it.
void selectLiveBackground(DrawCanvas *canvas, projectData *project, DrawCanvasSwitcher *switcher) {
    entityLiveImage *live = canvas->getLiveImage();
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    // Without a running camera there is nothing to select.
    if (!live || !sel) return;
    {
        // The mutex is taken in two short blocks, so that it is not held while the views change
        // their selection in between.
        ruvoMutexLocker lock(project->entityMutex);
        sel->forgetChildren();
    }
    if (switcher) shellViews().selectElement(nullptr, false, false);
    {
        ruvoMutexLocker lock(project->entityMutex);
        // Only the selection holds it: the tree, the element list and a save
        // never see the camera picture.
        sel->addChild(live, live->getUiParameters(), false, false);
        // The box is computed after the picture has been added, so that it describes the new
        // content of the selection.
        sel->updateBoundingBox(nullptr);
    }
    canvas->updatePropertyPanel(nullptr);
    if (switcher) shellViews().refreshViews(true, false);
}

}  // namespace

void DrawCanvas::OnMenu(wxCommandEvent &event) {
    const int id = event.GetId();
    switch (id) {
        case CANVAS_MENU_DELETE_POINTS:
        case CANVAS_MENU_INSERT_POINT_BEFORE:
        case CANVAS_MENU_INSERT_POINT_AFTER:
        case CANVAS_MENU_DELETE_LINES: {
            if (!editPermitted()) return;
            entityBase *element = firstEditableSelected();
            // Point edits need both an editable element and remembered grid rows; without either
            // the command ends before an undo step is recorded.
            if (!element || m_pointGridRows.empty()) return;
            static const char *const names[] = {"Delete Selected Point(s)", "Insert Point Before",
                                                "Insert Point After", "Delete Selected Line(s)"};
            // The index must match the order of the names above, as it picks the label of the undo
            // step.
            const int index = id == CANVAS_MENU_DELETE_POINTS         ? 0
                              : id == CANVAS_MENU_INSERT_POINT_BEFORE ? 1
                              : id == CANVAS_MENU_INSERT_POINT_AFTER  ? 2
                                                                      : 3;
            if (switcher) shellUndoSteps().addUndoStep(translate(names[index]), true, -1, nullptr);
            int code = RUVO_OK;
            editPoints(id, element, m_pointGridRows, &code);
            if (code != RUVO_OK) showErrorBox(code, nullptr, nullptr, shellMainWindow().mainWindow(), wxString());
            // An insertion shifts the row numbers behind it, so the remembered rows may now mean
            // other points and are dropped.
            if (id == CANVAS_MENU_INSERT_POINT_BEFORE || id == CANVAS_MENU_INSERT_POINT_AFTER) m_pointGridRows.clear();
            shellProjectFile().markProjectChanged();
            return;
        }
        case CANVAS_MENU_EDIT_COORDINATES:
            if (!editPermitted()) return;
            editPointCoordinates();
            return;
        case CANVAS_MENU_IMPORT_DATA:
            importDataFromMenu();
            return;
        case CANVAS_MENU_INFORMATION: {
            // The event carries a string allocated with new, and this handler owns it. It is
            // deleted even when a window is already open and the text is not shown.
            wxString *text = static_cast<wxString *>(event.GetClientData());
            if (!m_infoWindow) showInformation(text ? translate(*text) : wxString());
            delete text;
            return;
        }
        case CANVAS_MENU_INFORMATION_CLOSED:
            if (m_infoWindow) m_infoWindow->Destroy();
            // A dialog is destroyed with a delay, so the pointer is cleared at once and a new
            // information window can open meanwhile.
            m_infoWindow = nullptr;
            return;
        case CANVAS_MENU_LIVE_BACKGROUND:
            selectLiveBackground(this, project, switcher);
            return;
        case CANVAS_MENU_SLICE_CLEANER: {
            entityBase *first = nullptr;
            if (project && project->selectionGroup) {
                ruvoMutexLocker lock(project->entityMutex);
                first = project->selectionGroup->getChild(true, nullptr);
            }
            if (switcher) shellUndoSteps().addUndoStep(translate("Clean between slices"), true, -1, nullptr);
            if (first) addSliceCleaner(first);
            return;
        }
        default:
            // Commands of the main window (the context menu's edit entries
            // among them) go on to the view switcher as they are.
            if (!isCanvasCommand(id)) {
                // Skipping lets the event travel on to the next handler; without it the command
                // would end here.
                event.Skip();
                return;
            }
            processCommand(event);
            return;
    }
}

// Tells OnMenu() which ids processCommand() carries out. The first two tests are ranges, so they
// rely on the order of the ids: a tool bar command numbered outside TOOLBAR_CMD_POINT_DRAG to
// TOOLBAR_CMD_IMPORT would be skipped unless a template or plug-in has its id.
bool DrawCanvas::isCanvasCommand(int id) const {
    if ((id >= ID_MAINWIN_VIEW_TOP && id <= ID_MAINWIN_VIEW_SPLIT) || id == TOOL_ZOOM_IN || id == TOOL_ZOOM_OUT ||
        id == TOOL_ZOOM_WORKAREA || id == TOOL_ZOOM_SELECTED || id == TOOL_ZOOM_EDIT_AREA || id == TOOL_USER_LOGIN)
        return true;
    if (id >= TOOLBAR_CMD_POINT_DRAG && id <= TOOLBAR_CMD_IMPORT) return true;
    if (shellCommands().templateTable() && shellCommands().templateTable()->count(id)) return true;
    return findTool(priPluginLibs, id) || findTool(addPluginLibs, id) || findTool(postPluginLibs, id) ||
           findTool(inputPluginLibs, id);
}

// Additional geometry and post-processing elements are passed over. With one of these first and a
// primary element second, the primary element is returned; a selection made up of those two kinds
// gives null.
entityBase *DrawCanvas::firstEditableSelected() const {
    if (!project || !project->selectionGroup) return nullptr;
    ruvoMutexLocker lock(project->entityMutex);
    childIterator it;
    for (entityBase *e = project->selectionGroup->getChild(true, &it); e; e = project->selectionGroup->getChild(false, &it))
        if (e->type != ENTITY_TYPE_ADDITIONAL && e->type != ENTITY_TYPE_POSTPROC) return e;
    return nullptr;
}

void DrawCanvas::showInformation(const wxString &text) {
    auto *dialog = new CustomDialog(translate("Information"), text);
    // Gone with the dialog however it ends.
    dialog->Bind(wxEVT_DESTROY, [this, dialog](wxWindowDestroyEvent &e) {
        // Destroy events of the dialog's child controls also arrive here, hence the test of the
        // window. The second test keeps the late end of an old dialog from clearing the pointer to
        // a newer one.
        if (e.GetWindow() == dialog && m_infoWindow == dialog) m_infoWindow = nullptr;
        e.Skip();
    });
    m_infoWindow = dialog;
    dialog->Show();
}

void DrawCanvas::addSliceCleaner(entityBase *sliceGroup) {
    // The menu passes the first selected element of whatever kind, so the type test is what makes
    // the cast below valid.
    if (!sliceGroup || sliceGroup->type != ENTITY_TYPE_SLICE_GROUP) return;
    static_cast<entitySliceGroup *>(sliceGroup)->addSliceCleaner();
}

void DrawCanvas::invalidateElements(int all) {
    if (!project || !project->selectionGroup) return;
    // The element is looked up again by its index in each round, because the mutex is released
    // during the update and an iterator could not be kept across it. With three selected elements,
    // rounds 0 to 2 update one each and round 3 finds none and ends the loop.
    for (int i = 0;; i++) {
        entityBase *e = nullptr;
        {
            ruvoMutexLocker lock(project->entityMutex);
            int index = 0;
            childIterator it;
            for (entityBase *c = project->selectionGroup->getChild(true, &it); c;
                 c = project->selectionGroup->getChild(false, &it), index++)
                if (index == i) {
                    e = c;
                    break;
                }
        }
        if (!e) break;
        // Marked first, so that the update does not take the existing output as current.
        e->markStale();
        e->updateOutput(true, true, false);
    }
    // The rest of the tree is only marked here; its output is not computed in this call.
    if (all > 0 && project->rootGroup) markTreeStale(project->rootGroup);
    updateGeometryFields(false);
}

// Marks a chain of elements: the loop follows getSubElements() from one to the next, and a group
// calls this method again for its children. The first element that is neither a group, a primary
// element nor a slice ends its chain, and what lies behind it is not visited. A null element does
// nothing.
void DrawCanvas::markTreeStale(entityBase *element) {
    for (entityBase *e = element; e; e = e->getSubElements()) {
        if (e->isGroupKind()) {
            e->markStale();
            auto *g = static_cast<entityGroup *>(e);
            childIterator it;
            for (entityBase *c = g->getChild(true, &it); c; c = g->getChild(false, &it)) markTreeStale(c);
        } else if (e->type == ENTITY_TYPE_PRIMARY || e->type == ENTITY_TYPE_SLICE) {
            e->markStale();
        } else {
            return;
        }
    }
}

// Applies when exactly one element is selected and it belongs to a plug-in library; several
// selected elements leave the panel as it is.
void DrawCanvas::refreshPluginPanel() {
    entityBase *single = singleSelected(project);
    if (!single || !single->library) return;
    single->library->select(single, getProjectFlags(project, init), true);
    // The layout comes after select(), which may have changed the controls, and an element without
    // a panel skips it.
    if (single->panel) single->panel->Layout();
}
