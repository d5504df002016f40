// Selection of the view switcher: the selection group of the project (which
// only refers to elements of the tree, never owns them), mirrored in the
// element tree, the property notebook's first page, the element's plug-in
// and the tools that need a selection.
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/entityNotebookPages.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/elements/entityTypes.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "shell/startup/elementPluginStartup.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"

namespace {

// Does nothing while there is no main toolbar or the tool is not on it, so callers need not check
// the layout.
void enableTool(int id, bool enable) {
    wxToolBar *bar = shellLayout.mainToolbar;
    if (bar && bar->FindById(id)) bar->EnableTool(id, enable);
}

// Compares addresses among the direct children only: an element inside a selected group does not
// count as selected itself.
bool isSelected(const entityGroup *sel, const entityBase *element) {
    return std::find(sel->children.begin(), sel->children.end(), element) != sel->children.end();
}

// Whether the notebook shows its first page (new first pages are selected
// only then, so a user on another page stays there).
bool firstPageSelected(wxNotebook *book) { return book->GetPageCount() == 0 || book->GetSelection() <= 0; }

}  // namespace

// setSelection has to run before lastSelectedElement changes: deselectLastPlugin compares the two,
// and with the new value already stored it would leave the previous plug-in selected. The result
// callback is sent only when the element differs from the last one, with 0 as the uid for no
// element.
void DrawCanvasSwitcher::selectElement(entityBase *element, bool syncTree, bool quiet) {
    setSelection(element, syncTree, quiet);
    if (element == lastSelectedElement) return;
    if (!quiet) drawCanvas->updatePropertyPanel(nullptr);
    lastSelectedElement = element;
    if (hasResultCallback())
        callResultCallback(10, 1, element ? static_cast<int>(element->uid) : 0, 0, 0, 0.0, nullptr);
}

// Empties the group under the entity mutex, which it takes itself, and leaves tree, toolbar and
// notebook alone. The bounding box is reset too, as it would otherwise still describe the dropped
// elements.
void DrawCanvasSwitcher::clearSelection() {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel) return;
    ruvoMutexLocker lock(project->entityMutex);
    sel->forgetChildren();
    sel->resetBoundingBox();
}

// Puts the controls into the state for no selection without touching the selection group;
// clearSelection does that part. The last library is only forgotten here, its select is not
// called.
void DrawCanvasSwitcher::resetSelectionUI() {
    if (shellLayout.entityPanel) shellLayout.entityPanel->unselectAll();
    enableCommand(ID_MAINWIN_EXPORT_CLI, false);
    enableTool(TOOL_ZOOM_SELECTED, false);
    enableTool(TOOLBAR_CMD_POINT_DRAG, false);
    wxScrolledWindow *none = shellLayout.nonePage;
    if (none && lastPropertyPanel && none != lastPropertyPanel) {
        // Copied first because showNonePage overwrites lastPropertyPanel, and removePageOf refuses
        // whatever page that member names.
        wxWindow *previous = lastPropertyPanel;
        if (showNonePage()) removePageOf(previous);
    }
    showKindPages(nullptr);
    lastSelectedElement = nullptr;
    lastSelectedLibrary = nullptr;
}

// Pass null when nothing or more than one element is selected; the import page then leaves the
// notebook.
void DrawCanvasSwitcher::showKindPages(entityBase *single) {
    // Pages that belong to an element kind beside its plug-in page: a
    // primary element's import page follows the first page.
    wxNotebook *book = shellLayout.notebook;
    entityPrimaryNotebookPage *import = primaryNotebookPage(nullptr, nullptr);
    if (!book || !import) return;
    const bool wanted = single && single->type == ENTITY_TYPE_PRIMARY;
    const int shown = book->FindPage(import);
    if (wanted) {
        import->setEntity(single);
        if (shown == wxNOT_FOUND) {
            // A notebook page has to be a child window of its notebook before it is inserted.
            if (import->GetParent() != book) import->Reparent(book);
            import->Show();
            // Position 1 is valid only if a page exists; in an empty notebook the minimum gives 0.
            book->InsertPage(std::min<size_t>(1, book->GetPageCount()), import, translate("Import"), false);
        }
    } else if (shown != wxNOT_FOUND) {
        // RemovePage detaches the window without destroying it, so the same page can be inserted
        // again later.
        book->RemovePage(size_t(shown));
        import->Hide();
    }
}

// Makes the None page the first one and records it as the current property page; the page it
// replaces stays until the caller passes it to removePageOf. False means that the notebook or the
// None page does not exist and nothing was changed.
bool DrawCanvasSwitcher::showNonePage() {
    wxNotebook *book = shellLayout.notebook;
    wxScrolledWindow *none = shellLayout.nonePage;
    if (!book || !none) return false;
    // Asked before any page is removed, since removal can change both the page count and the
    // selection.
    const bool select = firstPageSelected(book);
    const int shown = book->FindPage(none);
    if (shown != wxNOT_FOUND) book->RemovePage(size_t(shown));
    if (none->GetParent() != book) none->Reparent(book);
    none->Show();
    book->InsertPage(0, none, translate("None"), select);
    lastPropertyPanel = none;
    return true;
}

// Call this only after lastPropertyPanel names the new page: the page recorded there is kept. The
// removed page is hidden, not destroyed.
void DrawCanvasSwitcher::removePageOf(wxWindow *page) {
    wxNotebook *book = shellLayout.notebook;
    if (!book || !page || page == lastPropertyPanel) return;
    const int index = book->FindPage(page);
    if (index == wxNOT_FOUND) return;
    removePropertyPage(index);
    page->Hide();
}

// The library is told only if another element, or none, takes over; it is forgotten in either
// case, so the caller has to store the new one afterwards.
void DrawCanvasSwitcher::deselectLastPlugin(entityBase *element, uint32_t projectFlags) {
    // The library is remembered rather than the element: the element selected
    // last may have been deleted since, the library lives until the exit.
    if (lastSelectedLibrary && element != lastSelectedElement) lastSelectedLibrary->select(nullptr, projectFlags, false);
    lastSelectedLibrary = nullptr;
}

// Adds element to the selection, or empties the selection when element is null. It does not
// replace: a caller that wants a single element selected calls clearSelection first. With quiet
// set, menu, toolbar and layout updates are left out, but the group, the plug-in and the final
// view refresh are still handled.
void DrawCanvasSwitcher::setSelection(entityBase *element, bool syncTree, bool quiet) {
    if (!project || !project->selectionGroup) return;
    entityGroup *sel = project->selectionGroup;
    const uint32_t projectFlags = getProjectFlags(project, engine);
    const bool viewingHost = engine && (engine->showUI & SHOWUI_NO_EDITING);
    // A user without the editing right cannot select; viewing hosts may.
    if (!mayEditGeometry && !viewingHost) element = nullptr;
    // Milling-tab mode picks the elements its tabs go on: a selection made
    // there keeps the mode; selecting the element a plug-in is drawing
    // keeps its drawing tool.
    if (!millingTabMode) drawCanvas->leaveToolModes(element && element == pendingDrawElement);
    // With the user interface disabled, selecting is ignored while deselecting still goes through.
    if (!DrawCanvasBase::isUIEnabled() && element) return;
    if (!lastPropertyPanel) lastPropertyPanel = shellLayout.nonePage;

    // Remembered now because lastPropertyPanel may move to another page below, and this one is
    // then taken out of the notebook.
    wxWindow *previousPage = lastPropertyPanel;
    bool pageInserted = false;
    bool showPage = false;
    if (!element) {
        if (!quiet) {
            enableCommand(ID_MAINWIN_EXPORT_CLI, false);
            showKindPages(nullptr);
        }
        // Nothing was selected, so the plug-in, page and view updates below are skipped.
        if (sel->children.empty()) return;
        clearSelection();
        if (!quiet) {
            if (shellLayout.entityPanel) shellLayout.entityPanel->unselectAll();
            enableTool(TOOL_ZOOM_SELECTED, false);
            enableTool(TOOLBAR_CMD_POINT_DRAG, false);
        }
    } else {
        if (!quiet) enableCommand(ID_MAINWIN_EXPORT_CLI, element->type == ENTITY_TYPE_SLICE_GROUP);
        // An element already in the group is not added twice, and the steps below do not run again
        // for it.
        if (isSelected(sel, element)) return;
        {
            // Bounds and statistics are updated under the same lock as the insertion, so other
            // holders of the mutex do not find the new child with old totals.
            ruvoMutexLocker lock(project->entityMutex);
            sel->addChild(element, nullptr, false, false);
            sel->updateBoundingBox(nullptr);
            sel->updateStatistics();
        }
        if (!quiet && shellLayout.mainToolbar) {
            const int t = element->type;
            // The tools follow the element added last, not the whole selection.
            enableTool(TOOL_ZOOM_SELECTED, t == ENTITY_TYPE_PRIMARY || isGroupType(t) || isImageType(t));
            enableTool(TOOLBAR_CMD_POINT_DRAG, t == ENTITY_TYPE_PRIMARY || t == ENTITY_TYPE_ADDITIONAL);
        }
        // A plug-in page is shown for a single selected element only. Selecting A and then B makes
        // the count 2, so the else branch below deselects the plug-in of A and brings back the
        // None page.
        showPage = sel->getChildCount() == 1 && element->panel;
    }

    if (showPage) {
        wxWindow *page = element->panel;
        const pluginUiParameters *ui = element->getUiParameters();
        const wxString title = translate(ui ? ui->name : wxString());
        if (wxNotebook *book = shellLayout.notebook) {
            // If the wanted page is already the current one it stays in place, and only its
            // element changes below.
            if (page != lastPropertyPanel) {
                showPluginPanelOf(engine, nullptr, page, title, firstPageSelected(book), element->library);
                lastPropertyPanel = page;
                pageInserted = true;
            }
        } else if (customElemPanel && !quiet) {
            // Without a notebook the page goes into the host's panel; pageInserted stays false, as
            // there is no notebook page to take out.
            showPluginPanelOf(engine, nullptr, page, title, true, element->library);
            lastPropertyPanel = page;
        }
        // The model's own pages are told which element they show.
        if (auto *custom = dynamic_cast<customNotebookPage *>(page)) custom->setEntity(element);
        wxSize size = page->GetSize();
        if (shellLayout.outerSplitter) size.x = shellLayout.outerSplitter->GetSashPosition() - 7;
        // The old plug-in is deselected before the new one is selected: when one library serves
        // both elements, the reverse order would undo the new selection.
        deselectLastPlugin(element, projectFlags);
        if (element->library) {
            element->library->select(element, projectFlags, true);
            lastSelectedLibrary = element->library;
        }
        if (!quiet) {
            page->SetSize(size);
            page->Layout();
            page->Refresh();
        }
    } else {
        deselectLastPlugin(element, projectFlags);
        if (!quiet && shellLayout.nonePage && lastPropertyPanel && lastPropertyPanel != shellLayout.nonePage)
            pageInserted = showNonePage();
    }

    // Counts the group after the change, so the import page also goes away when a second element
    // joins the selection.
    if (!quiet) showKindPages(sel->getChildCount() == 1 ? sel->children.front() : nullptr);
    if (!quiet) {
        // The old page goes only once its successor is in place. On a first selection,
        // previousPage is the None page and the plug-in's page takes over from it.
        if (pageInserted) removePageOf(previousPage);
        wxNotebook *book = shellLayout.notebook;
        // Deselecting brings the user back to the first page, whichever page was open.
        if (book && !element && book->GetPageCount() > 0) book->SetSelection(0);
        if (book) book->Layout();
        if (wxWindow *host = static_cast<wxWindow *>(customElemPanel)) {
            host->Layout();
            host->Refresh();
        }
    }
    if (syncTree) {
        // An element without a valid tree item leaves the tree's selection as it is.
        if (element && shellLayout.entityPanel && element->treeItem.IsOk())
            shellLayout.entityPanel->selectItem(element->treeItem, false);
        drawCanvas->updateDepthRepeats(element, false);
    }
    // Reached only when the group has changed; the early returns above skip this refresh.
    refreshViews(false, false);
    drawCanvas->updateEditMenuStates();
}
