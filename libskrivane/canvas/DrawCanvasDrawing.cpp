// New elements drawn with the mouse: a drawing plug-in's element is made by
// the first press and then follows the mouse events it is handed until the
// plug-in answers that it is finished (768) or refuses (9); a drawing
// template (an HPGL file in the "templates" folder beside the engine) is
// placed with its origin at the click.
#include <wx/utils.h>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasBase.h"
#include "canvas/EntityPanel.h"
#include "canvas/edit/editSupport.h"
#include "import/importDispatcher.h"
#include "marking/elementPluginHostCreate.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityRefresh.h"
#include "model/engine_paths.h"
#include "model/error_text.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "model/result_callback.h"
#include "model/shellMainWindow.h"
#include "model/shellProjectFile.h"
#include "model/shellViews.h"

namespace {

// Modifier bits a drawing plug-in reads beside the event bits.
const uint32_t kCtrl = 0x40, kShift = 0x80;

}  // namespace

// The result says that a drawing plug-in is active, not that an element was made: a missing
// editing right or a failed creation answers true as well, so the press still counts as the tool's
// own.
bool DrawCanvasBase::drawingToolPress() {
    if (!activeDrawPlugin) return false;
    if (hasResultCallback()) reportMouseButton(11);
    // While an element is being drawn createOnNextClick is false, so a further press makes no
    // second element. That press still reaches the pending one, because onMouseEvent calls
    // forwardToDrawPlugin afterwards.
    if (!createOnNextClick || !editPermitted()) return true;
    drvxExternalIOLib *plugin = activeDrawPlugin;
    if (canvasUndoStepHook) canvasUndoStepHook(plugin->getUiParameters()->name);
    // The switcher's own clearing: selecting nothing would end the tool.
    if (switcher)
        shellViews().clearSelection();
    else
        clearSelection();
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->unselectAll();
    currentDrawTemplate.clear();
    entityBase *made = createPluginElement(plugin, nullptr, project, false);
    pendingDrawElement = made;
    if (!made) return true;
    if (switcher)
        shellViews().selectElement(made, true, false);
    else
        selectOnly(made);
    // Lowered only after a successful creation, so a failed one is tried again at the next press.
    // forwardToDrawPlugin does nothing while the flag is up; with it down, the press that made the
    // element is handed to the plug-in too.
    createOnNextClick = false;
    onElementCreated();
    return true;
}

void DrawCanvasBase::forwardToDrawPlugin(wxMouseEvent &event) {
    if (!activeDrawPlugin || !pendingDrawElement || createOnNextClick || !project) return;
    m_dragging = true;
    uint32_t modifiers = 0;
    // Either source is enough: the key state at this moment or the state stored in the event.
    if (wxGetKeyState(WXK_CONTROL) || event.ControlDown()) modifiers |= kCtrl;
    if (wxGetKeyState(WXK_SHIFT) || event.ShiftDown()) modifiers |= kShift;
    // Every view other than front and right is passed as 1, the 3-D view included.
    const int kind = viewType == VIEW_FRONT ? 4 : viewType == VIEW_RIGHT ? 2 : 1;
    entityBase *element = pendingDrawElement;
    const int rc = forwardMouseEventTo(element, event, modifiers, m_pointer[0], m_pointer[1], m_pointer[2], kind);
    entityGroup *root = project->rootGroup, *sel = project->selectionGroup;
    {
        ruvoMutexLocker lock(project->entityMutex);
        element->markStale();
        sel->updateElement(project, element, true, nullptr);
        // dragStep sets centreSet to 1 when the user moves the centre by hand; an element still
        // being drawn must not keep that mark.
        element->centreSet = 0;
        sel->updateStatistics();
    }
    // Without a switcher this view itself may be the main one. If the cast gives null, the two
    // tool fields are reset by hand further down.
    DrawCanvas *main = switcher ? shellViews().drawCanvas() : dynamic_cast<DrawCanvas *>(this);
    // Two answers end the drawing. After any other result pendingDrawElement stays set and the
    // next mouse event goes to the same element.
    if (rc == RUVO_ERROR_ELEMENT_FINISHED) {
        if (shellMainWindow().statusBar()) shellMainWindow().statusBar()->SetStatusText(wxString(), 1);
        {
            ruvoMutexLocker lock(project->entityMutex);
            // The root group is brought up to date once, at the end; during the drawing only the
            // selection group is updated with each event.
            root->updateElement(project, element, true, nullptr);
        }
        if (hasResultCallback()) callResultCallback(12, 1, static_cast<int>(element->uid), 0, 0, 0.0, nullptr);
        pendingDrawElement = nullptr;
        if (main) {
            main->resetDrawTool();
            main->updatePropertyPanel(nullptr);
        } else {
            activeDrawPlugin = nullptr;
            createOnNextClick = false;
        }
        shellProjectFile().markProjectChanged();
        m_dragging = false;
    } else if (rc == RUVO_ERROR_UNDEFINED) {
        if (shellMainWindow().statusBar()) shellMainWindow().statusBar()->SetStatusText(wxString(), 1);
        {
            ruvoMutexLocker lock(project->entityMutex);
            // The selection lets go of the element before the root group removes it, so that it
            // does not go on listing an element that has left the project.
            sel->removeChild(element, false, false);
            sel->updateStatistics();
        }
        if (switcher) shellViews().selectElement(nullptr, false, false);
        root->removeChild(element, true, false);
        pendingDrawElement = nullptr;
        if (main) {
            main->resetDrawTool();
        } else {
            activeDrawPlugin = nullptr;
            createOnNextClick = false;
        }
    }
    if (switcher)
        shellViews().refreshViews(true, true);
    else
        refreshView(true);
}

// True only when the element was placed. After a failed import currentDrawTemplate keeps its name,
// so the next press tries the same template again.
bool DrawCanvasBase::placeTemplate() {
    // A template adds geometry: it needs the geometry-editing right.
    if (!editPermitted() || !project) return false;
    const wxString name = currentDrawTemplate;
    const wxString path = joinPath(joinPath(engineLibraryDir(), "templates"), name + ".plt");
    entityPrimary *e = importHPGLToElement(project, path, init);
    if (!e) {
        showErrorBox(RUVO_ERROR_OPEN_FILE, nullptr, nullptr, this, path);
        return false;
    }
    // The undo step comes after the import, so that an unreadable file leaves no empty step, and
    // before the element joins the project.
    if (canvasUndoStepHook) canvasUndoStepHook(translate(name));
    pluginUiParameters ui(true);
    ui.name = translate(name);
    ui.smallIcon = geometryElementIcon();
    e->name = translate(name);
    // The click as the top view maps it, in whichever view it was made.
    const double dx = m_view.screenToWorldX(m_mousePx[0]), dy = m_view.screenToWorldY(m_mousePx[1]);
    // Shifts the drawing's origin to the click: with a click at (30, 20) the point (5, 0) becomes
    // (35, 20). Heights stay as imported.
    for (uint32_t i = 0; i < e->pointCount; i++) {
        e->geometry[i].x += dx;
        e->geometry[i].y += dy;
    }
    e->markStale();
    {
        ruvoMutexLocker lock(project->entityMutex);
        project->rootGroup->addChild(e, &ui, true, false);
    }
    e->updateOutput(true, true, false);
    if (switcher)
        shellViews().selectElement(e, true, false);
    else
        selectOnly(e);
    currentDrawTemplate.clear();
    shellProjectFile().markProjectChanged();
    if (switcher)
        shellViews().refreshViews(true, false);
    else
        refreshView(false);
    return true;
}
