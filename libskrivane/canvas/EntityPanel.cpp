/*
 * Keeps a tree control in step with the project's elements and turns tree selections, menu entries
 * and Ctrl keys into canvas selections and project edits. Each listed element carries its own item
 * id plus an open and a selected flag, so a rebuild can throw the items away and recreate them
 * from the model. Other code reaches the tree through the entityHost callbacks, which the first
 * panel installs and removes again when it is destroyed. Selection normally flows from tree to
 * canvas, and m_suppressSelection stops the changes made here in code from starting that flow
 * again.
 */
#include "canvas/EntityPanel.h"

#include <functional>

#include <wx/menu.h>
#include <wx/thread.h>

#include <deque>
#include <memory>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTypes.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/ruvoMutexLocker.h"
#include "model/engine_init_data.h"
#include "model/shellProjectFile.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"

EntityPanel *g_entityPanel = nullptr;

namespace {

// Bit tested in record.flags by addElementItem. An element that has it gets no item, and neither
// does what hangs below it, because children are only added under a listed parent.
constexpr uint32_t kNeverListed = 0x8;

// Tree work asked from another thread runs in the GUI thread.
template <typename F>
bool inGuiThread(F &&work) {
    // True means the caller is already in the GUI thread and has to do the work itself. False
    // means the work was queued, or dropped when there is no panel. Queued work runs after the
    // caller has returned, so it must capture values and not references to locals.
    if (wxThread::IsMain()) return true;
    if (g_entityPanel) g_entityPanel->CallAfter(std::forward<F>(work));
    return false;
}

// Adding, removing and selecting are silently ignored outside the GUI thread, while label and item
// updates are passed on to it. Each callback tests g_entityPanel again, as a queued one may run
// after the panel has gone.
void registerTreeServices(bool on) {
    if (on) {
        entityHost.hasElementTree = [] { return g_entityPanel != nullptr; };
        entityHost.addElementItem = [](int position, entityBase *element) {
            if (g_entityPanel && wxThread::IsMain()) g_entityPanel->addElementItem(position, element);
        };
        entityHost.removeElementItem = [](entityBase *element) {
            if (g_entityPanel && wxThread::IsMain()) g_entityPanel->removeElementItem(element);
        };
        entityHost.selectItem = [](const wxTreeItemId &item, bool notify) {
            if (g_entityPanel && wxThread::IsMain()) g_entityPanel->selectItem(item, notify);
        };
        entityHost.showProgressLabel = [](entityBase *element) {
            if (!g_entityPanel || !element) return;
            // Only the number crosses to the other thread. The pointer could be dangling by the
            // time the queued call runs, whereas a uid that is no longer found just ends the call.
            const uint32_t uid = element->uid;
            if (!inGuiThread([uid] {
                    projectData *p = projectDataPtr;
                    entityBase *e = p && p->rootGroup ? p->rootGroup->findByUid(uid, false) : nullptr;
                    if (g_entityPanel && e) g_entityPanel->showProgressLabel(e);
                }))
                return;
            g_entityPanel->showProgressLabel(element);
        };
        entityHost.updateElementItem = [](entityBase *element) {
            if (!g_entityPanel) return;
            // A null element is let through as uid 0. In the GUI thread the null pointer then
            // reaches updateElementItem, which returns at once.
            const uint32_t uid = element ? element->uid : 0;
            if (!inGuiThread([uid] {
                    // The element may have gone meanwhile: found again by uid.
                    projectData *p = projectDataPtr;
                    entityBase *e = p && p->rootGroup ? p->rootGroup->findByUid(uid, false) : nullptr;
                    if (g_entityPanel && e) g_entityPanel->updateElementItem(e, true);
                }))
                return;
            g_entityPanel->updateElementItem(element, true);
        };
    } else {
        entityHost.hasElementTree = nullptr;
        entityHost.addElementItem = nullptr;
        entityHost.removeElementItem = nullptr;
        entityHost.selectItem = nullptr;
        entityHost.showProgressLabel = nullptr;
        entityHost.updateElementItem = nullptr;
    }
}

// The element whose item lists element's item below it.
entityBase *listedParent(const entityBase *element) {
    // The group that getSubElements() returns has no item of its own, so the search steps over it.
    // For an attached element whose parent is the sub group of P, the result is P and not that
    // group.
    entityBase *p = element->parent;
    if (!p) return nullptr;
    // The attached elements of a primary element or group hang below it.
    if (p->parent && p->parent->getSubElements() == p) return p->parent;
    return p;
}

}  // namespace

EntityPanel::EntityPanel(wxWindow *parent, projectData *p, engineInitData *engine)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
                     wxBORDER_NONE),
      m_project(p),
      m_engineInit(engine),
      m_imageList(new wxImageList(15, 15, true)) {
    // The control takes ownership of the list here and deletes it. m_imageList stays only as a
    // plain pointer for imageIndexOf and must not be deleted by this class.
    AssignImageList(m_imageList);
    // The root is hidden by wxTR_HIDE_ROOT. It stands for the project's rootGroup, whose children
    // become the visible top-level items.
    m_rootItem = AddRoot("Project");
    Bind(wxEVT_TREE_SEL_CHANGED, &EntityPanel::OnSelectionChanged, this);
    Bind(wxEVT_CHAR_HOOK, &EntityPanel::OnCharHook, this);
    Bind(wxEVT_RIGHT_UP, &EntityPanel::OnMouse, this);
    Bind(wxEVT_CONTEXT_MENU, &EntityPanel::OnContextMenu, this);
    Bind(wxEVT_MENU, &EntityPanel::OnCommand, this);
    // The pane is narrow and names are long: a name the tree's edge cuts is
    // reached by a scroll bar that is drawn (GTK's own shows only while the
    // pointer moves over the tree, so the cut name looked whole), and shows
    // whole in its tooltip.
    ruvoKeepScrollBarsVisible(this);
    // A tooltip is given only when the text is cut. In a tree 200 pixels wide, text at x 40 with
    // width 160 ends at pixel 199 and gets none; with width 161 it ends at 200 and gets one. A
    // negative x means the start has been scrolled out of view.
    Bind(wxEVT_TREE_ITEM_GETTOOLTIP, [this](wxTreeEvent &event) {
        wxRect text;
        const wxTreeItemId item = event.GetItem();
        if (item.IsOk() && GetBoundingRect(item, text, true) && (text.x < 0 || text.GetRight() >= GetClientSize().x))
            event.SetToolTip(GetItemText(item));
        else
            event.Veto();
    });
    // Only one panel can serve the callbacks. A further panel created while this one lives works
    // on its own, but entityHost does not reach it.
    if (!g_entityPanel) {
        g_entityPanel = this;
        registerTreeServices(true);
    }
}

EntityPanel::~EntityPanel() {
    // A panel that never became the global one must leave the callbacks of the other in place.
    if (g_entityPanel == this) {
        registerTreeServices(false);
        g_entityPanel = nullptr;
    }
}

void EntityPanel::unselectAll() {
    // The old value is put back instead of false, so that the call can be nested in code that
    // already suppresses selection handling.
    const bool was = m_suppressSelection;
    m_suppressSelection = true;
    UnselectAll();
    m_suppressSelection = was;
}

void EntityPanel::deleteElementItems() {
    // The ids have to be wiped together with the items. An element that kept the id of a deleted
    // item would look listed to addElementItem and be left out of the next rebuild.
    if (m_project && m_project->rootGroup)
        for (entityBase *e : m_project->rootGroup->children) clearItemIds(e);
    if (m_rootItem.IsOk()) DeleteChildren(m_rootItem);
}

// Leaves the open and selected flags in the elements untouched, which is why adding them again
// afterwards brings back the same look.
void EntityPanel::clear() {
    unselectAll();
    deleteElementItems();
}

// With notify false the selection handler stays quiet. With notify true a suppression set by the
// caller still holds. As the tree allows multiple selection, the item joins those already
// selected.
void EntityPanel::selectItem(const wxTreeItemId &item, bool notify) {
    if (!item.IsOk()) return;
    const bool was = m_suppressSelection;
    if (!notify) m_suppressSelection = true;
    SelectItem(item);
    m_suppressSelection = was;
}

// Gives the bitmap's slot in the image list, adding it on first use, or -1 when there is no usable
// bitmap. The cache is keyed by address, so elements sharing one bitmap share one slot.
int EntityPanel::imageIndexOf(wxBitmap *bitmap) {
    if (!bitmap || !bitmap->IsOk()) return -1;
    auto found = m_imageIndices.find(bitmap);
    if (found != m_imageIndices.end()) return found->second;
    wxBitmap icon = *bitmap;
    // The list holds only 15 by 15 images, so other sizes are scaled. This replaces the local
    // copy, and the caller's bitmap keeps its size.
    if (icon.GetWidth() != 15 || icon.GetHeight() != 15) icon = wxBitmap(icon.ConvertToImage().Rescale(15, 15));
    const int index = m_imageList->Add(icon);
    if (index < 0) return -1;
    m_nextImageIndex = index + 1;
    m_imageIndices[bitmap] = index;
    return index;
}

// Lists an element and, by calling itself, everything below it. An element that already has an
// item is skipped, so walking the same children twice makes no duplicates.
void EntityPanel::addElementItem(int position, entityBase *element) {
    if (!element || element->treeItem.IsOk() || (element->record.flags & kNeverListed)) return;
    if (!m_project || element == m_project->rootGroup || element == m_project->selectionGroup) return;
    entityBase *parent = listedParent(element);
    wxTreeItemId parentItem;
    if (parent == m_project->rootGroup)
        parentItem = m_rootItem;
    else if (parent && parent->treeItem.IsOk())
        parentItem = parent->treeItem;
    else
        return;  // listed with its parent later
    // A data input is the first child of its primary element.
    if (element->type == ENTITY_TYPE_INPUT) position = 0;
    // Direct children only are counted. With 3 of them, position 1 inserts before the second,
    // while 3, anything larger or a negative number appends.
    const size_t count = GetChildrenCount(parentItem, false);
    wxTreeItemId item;
    if (position < 0 || size_t(position) >= count)
        item = AppendItem(parentItem, element->name);
    else
        item = InsertItem(parentItem, size_t(position), element->name);
    // Must be set before the calls below, because the children find their parent's item through
    // this field.
    element->treeItem = item;
    updateElementItem(element, true);
    // What was added below the element before it was listed follows it.
    if (entityBase *input = element->getInputElement()) addElementItem(0, input);
    if (entityGroup *sub = element->getSubElements())
        for (entityBase *c : sub->children) addElementItem(-1, c);
    if (element->isGroupKind()) {
        for (entityBase *c : static_cast<entityGroup *>(element)->children) {
            addElementItem(-1, c);
            // Hosts that show few slices list only the first one.
            if (c->type == ENTITY_TYPE_SLICE && m_engineInit && (m_engineInit->intFlags & 0x1)) break;
        }
    }
    // Opening comes last, when the children have their items; an item without children has nothing
    // to open.
    if (element->treeExpanded)
        Expand(item);
    if (element->treeSelected) selectItem(item, false);
}

void EntityPanel::addElementItems(entityGroup *group) {
    if (!group) return;
    for (entityBase *e : group->children) addElementItem(-1, e);
}

// Follows the same three branches as addElementItem: data input, attached elements and group
// children. It only forgets the ids; the items themselves stay until the caller deletes them.
void EntityPanel::clearItemIds(entityBase *element) {
    if (!element) return;
    element->treeItem = wxTreeItemId();
    if (entityBase *input = element->getInputElement()) clearItemIds(input);
    if (entityGroup *sub = element->getSubElements())
        for (entityBase *c : sub->children) clearItemIds(c);
    if (element->isGroupKind())
        for (entityBase *c : static_cast<entityGroup *>(element)->children) clearItemIds(c);
}

void EntityPanel::removeElementItem(entityBase *element) {
    if (!element || !element->treeItem.IsOk()) return;
    // Kept so that the element opens again if it is listed later.
    element->treeExpanded = IsExpanded(element->treeItem);
    // Copied first, as clearItemIds wipes the element's own id and Delete still needs it.
    const wxTreeItemId item = element->treeItem;
    clearItemIds(element);
    const bool was = m_suppressSelection;
    // Deleting a selected item can raise a selection event, which would otherwise change the
    // canvas selection in the middle of the removal.
    m_suppressSelection = true;
    Delete(item);
    m_suppressSelection = was;
    Refresh();
}

void EntityPanel::updateElementItem(entityBase *element, bool withIcons) {
    if (!element || !element->treeItem.IsOk()) return;
    SetItemText(element->treeItem, element->name);
    pluginUiParameters *ui = element->getUiParameters();
    if (!ui) return;
    // Black counts as no colour of its own and is not applied.
    if (ui->colour.IsOk() && ui->colour != *wxBLACK) SetItemBackgroundColour(element->treeItem, ui->colour);
    if (!withIcons) return;
    const int first = imageIndexOf(ui->smallIcon), second = imageIndexOf(ui->largeIcon);
    ui->imageIndex[0] = first;
    ui->imageIndex[1] = second;
    // The second icon is shown only if the flag is set and the icon could be loaded. With the flag
    // set, first 4 and second -1, image 4 is shown. If both are -1 the item's image is left alone.
    const int shown = ui->flag && second >= 0 ? second : first;
    if (shown >= 0) SetItemImage(element->treeItem, shown);
}

// Items hold no pointer to their element, so the project is searched for the element with this id.
// The result is null for the hidden root's own item or any id no element carries.
entityBase *EntityPanel::elementOf(const wxTreeItemId &item) const {
    if (!item.IsOk() || !m_project || !m_project->rootGroup) return nullptr;
    return m_project->rootGroup->findByTreeItem(item);
}

void EntityPanel::storeItemStates() { storeItemStatesBelow(m_rootItem); }

void EntityPanel::storeItemStatesBelow(const wxTreeItemId &item) {
    // Each level has its own cookie, so the recursion does not disturb the loop above it. Elements
    // without an item are not reached and keep the flags they had.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
        entityBase *e = elementOf(child);
        if (!e) continue;
        e->treeExpanded = IsExpanded(child);
        e->treeSelected = IsSelected(child);
        if (ItemHasChildren(child)) storeItemStatesBelow(child);
    }
}

// Selects with notification, unlike addElementItem, so that the canvas can follow. Needs the items
// to exist already and the flags to have been stored before the tree was cleared.
void EntityPanel::restoreSelectedItems(entityGroup *group) {
    if (!group) return;
    for (entityBase *e : group->children) {
        if (entityGroup *sub = e->getSubElements()) restoreSelectedItems(sub);
        if (e->isGroupKind()) restoreSelectedItems(static_cast<entityGroup *>(e));
        if (e->treeSelected && e->treeItem.IsOk()) selectItem(e->treeItem, true);
    }
}

namespace {

// Every element the tree may list: children, attached groups, data inputs.
void forEachListed(entityGroup *group, const std::function<void(entityBase *)> &act) {
    // Callers pass getSubElements() on without a test, so null is an ordinary end of the
    // recursion.
    if (!group) return;
    for (entityBase *e : group->children) {
        act(e);
        if (entityBase *input = e->getInputElement()) act(input);
        forEachListed(e->getSubElements(), act);
        if (e->isGroupKind()) forEachListed(static_cast<entityGroup *>(e), act);
    }
}

}  // namespace

// Takes either a data input or the element that owns one, and writes the label on the input's
// item. The next updateElementItem puts the plain name back.
void EntityPanel::showProgressLabel(entityBase *element) {
    entityBase *input = element && element->type == ENTITY_TYPE_INPUT ? element
                                                                       : (element ? element->getInputElement() : nullptr);
    if (!input || !input->treeItem.IsOk()) return;
    int32_t total = 0, count = 0;
    inputTriggerProgress(static_cast<entityInput *>(input), &total, &count);
    // With count 3, total 10 and the name "Left" the label reads "3/10 - Left". Without a positive
    // total the present text stays.
    if (total > 0 && count >= 0)
        SetItemText(input->treeItem, wxString::Format("%d/%d - %s", count, total, input->name));
}

// To be called before the elements are replaced, with rebuildFromProject afterwards. The states
// are kept by uid because neither pointers nor item ids outlive the exchange.
void EntityPanel::rememberItemStates() {
    m_rememberedStates.clear();
    if (!m_project || !m_project->rootGroup) return;
    // Brings the flags in the elements up to date with the control, since the loop below reads the
    // flags and not the tree.
    storeItemStates();
    forEachListed(m_project->rootGroup, [this](entityBase *e) {
        if (e->treeItem.IsOk()) m_rememberedStates[e->uid] = {e->treeExpanded != 0, e->treeSelected != 0};
    });
}

void EntityPanel::rebuildFromProject() {
    if (!m_project || !m_project->rootGroup) return;
    std::map<uint32_t, itemState> states;
    // Swapping empties the member, so remembered states serve one rebuild only.
    states.swap(m_rememberedStates);
    // After undo and redo the same elements (by uid) stay open and
    // selected; a project that was loaded anew starts with none remembered.
    bool anySelected = false;
    if (!states.empty())
        forEachListed(m_project->rootGroup, [&](entityBase *e) {
            auto it = states.find(e->uid);
            if (it == states.end()) return;
            e->treeExpanded = it->second.expanded;
            e->treeSelected = it->second.selected;
            anySelected = anySelected || it->second.selected;
        });
    // The flags are already set at this point, and adding the elements applies them while the
    // items are created.
    clear();
    addElementItems(m_project->rootGroup);
    // Adding selects silently, so the canvas is told once here, after the whole selection stands.
    if (anySelected) selectTreeSelectionInCanvas();
}

// As the menu and the keys read it, bit 0 rules out moving up and bit 1 moving down. The fallback
// 4 has neither bit set.
int EntityPanel::positionFlags(const wxTreeItemId &item) const {
    return m_project && m_project->rootGroup ? m_project->rootGroup->getPositionFlags(item) : 4;
}

void EntityPanel::OnSelectionChanged(wxTreeEvent &) {
    if (m_suppressSelection || !shellViews().hasViewSwitcher()) return;
    selectTreeSelectionInCanvas();
}

void EntityPanel::selectTreeSelectionInCanvas() {
    if (!shellViews().hasViewSwitcher()) return;
    DrawCanvas *canvas = shellViews().drawCanvas();
    wxArrayTreeItemIds items;
    // The items are copied before the canvas is cleared, because that empties the tree's selection
    // as well. An empty tree selection leaves the canvas selection as it is.
    GetSelections(items);
    if (!items.empty() && canvas) {
        const bool was = m_suppressSelection;
        // Clearing and selecting again would otherwise raise events that lead back into this
        // method.
        m_suppressSelection = true;
        canvas->clearSelection();
        for (const wxTreeItemId item : items)
            if (entityBase *e = elementOf(item)) shellViews().selectElement(e, false, false);
        // Clearing the canvas selection cleared the tree's too.
        for (const wxTreeItemId item : items) SelectItem(item);
        m_suppressSelection = was;
    }
    if (canvas) canvas->updateEditMenuStates();
}

void EntityPanel::OnMouse(wxMouseEvent &) {
    // Hosts that keep the tree plain get no menu from a click.
    if (m_engineInit && (m_engineInit->intFlags & 0x1)) return;
    showContextMenu();
}

void EntityPanel::OnContextMenu(wxContextMenuEvent &) { showContextMenu(); }

void EntityPanel::showContextMenu() {
    // PopupMenu does not take ownership and returns once the menu is closed, so the menu can be
    // freed at the end of this method.
    std::unique_ptr<wxMenu> menu(buildContextMenu());
    PopupMenu(menu.get());
}

// The caller owns the returned menu. Entries that do not apply are mostly shown greyed, so the
// menu keeps its shape; only the 3-D ones are left out entirely on some hosts.
wxMenu *EntityPanel::buildContextMenu() {
    wxArrayTreeItemIds items;
    const size_t n = GetSelections(items);
    const int flags = n == 1 ? positionFlags(items[0]) : 4;
    entityBase *first = n ? elementOf(items[0]) : nullptr;
    auto *menu = new wxMenu;
    auto add = [&](int id, const char *label, const char *keys, bool on) {
        wxString text = translate(label);
        // wxMenu reads the text after the tab as the shortcut.
        if (keys) text += "\t" + translate(keys);
        menu->Append(id, text)->Enable(on);
    };
    // Without a canvas these stay false, which greys the entries that depend on them.
    bool canGroup = false, canUngroup = false, canDuplicate = false, canDelete = false;
    if (DrawCanvas *canvas = shellViews().drawCanvas())
        canvas->getSelectionMenuStates(&canGroup, &canUngroup, &canDuplicate, &canDelete);
    add(TREE_GROUP, "Group elements", nullptr, canGroup);
    add(TREE_UNGROUP, "UnGroup elements", nullptr, canUngroup);
    add(TREE_RESORT, "Resort elements", nullptr, canUngroup);
    add(TREE_PROJECT_GROUND, "Project onto ground", nullptr, n == 1 && canDelete);
    add(TREE_DELETE, "Delete element(s)", nullptr, n >= 1 && canDelete);
    add(TREE_DUPLICATE, "Duplicate", nullptr, canDuplicate);
    // Moving needs exactly one selected item. With flags 1 the two upward entries are greyed and
    // the two downward ones enabled; with flags 3 all four are greyed.
    const bool notFirst = n == 1 && !(flags & 1), notLast = n == 1 && !(flags & 2);
    add(TREE_MOVE_TOP, "Move to top", "Ctrl-PageUp", notFirst);
    add(TREE_MOVE_UP, "Move up", "Ctrl-Up", notFirst);
    add(TREE_MOVE_DOWN, "Move Down", "Ctrl-Down", notLast);
    add(TREE_MOVE_BOTTOM, "Move to bottom", "Ctrl-PageDown", notLast);
    // The 3-D entries belong to slice groups with their meshes; hosts that
    // keep to 2-D (InitIntFlags bit 3) do not get them.
    const bool sliceGroupFirst = first && first->type == ENTITY_TYPE_SLICE_GROUP;
    const bool threeD = !(m_engineInit && (m_engineInit->intFlags & 0x8));
    // The casts to entitySliceGroup below rely on this test, which must stay first in their
    // conditions.
    const bool meshes = n == 1 && sliceGroupFirst && first->getSubElements();
    if (threeD) {
        add(TREE_IMPORT_3D, "Import 3D model", nullptr, meshes);
        add(TREE_CLEAN_SLICES, "Clean between slices", nullptr,
            meshes && !static_cast<entitySliceGroup *>(first)->findCleaner());
    }
    // A slice group can arrange its own meshes, so it is enough alone; otherwise at least two
    // selected items are asked for.
    add(TREE_AUTO_ARRANGE, "Auto-arrange", nullptr, n >= 2 || sliceGroupFirst);
    if (threeD) add(TREE_MERGE_MESHES, "Merge 3D meshes", nullptr, n >= 2 && sliceGroupFirst);
    menu->AppendSeparator();
    add(TREE_COLLAPSE_ALL, "Collapse all", nullptr, true);
    add(TREE_EXPAND_ALL, "Expand all", nullptr, true);
    return menu;
}

void EntityPanel::OnCharHook(wxKeyEvent &event) {
    if (!event.ControlDown()) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    const bool move = key == WXK_UP || key == WXK_DOWN || key == WXK_PAGEUP || key == WXK_PAGEDOWN;
    wxArrayTreeItemIds items;
    if (GetSelections(items) != 1) return;  // consumed: nothing runs
    if (!move) {
        event.Skip();
        return;
    }
    const int flags = positionFlags(items[0]);
    const bool up = key == WXK_UP || key == WXK_PAGEUP;
    // At the end of the list the key is swallowed without running a command, so no undo step is
    // made for a move that cannot happen.
    if ((up && (flags & 1)) || (!up && (flags & 2))) return;
    runCommand(key == WXK_UP ? TREE_MOVE_UP : key == WXK_DOWN ? TREE_MOVE_DOWN
                                          : key == WXK_PAGEUP ? TREE_MOVE_TOP
                                                              : TREE_MOVE_BOTTOM);
}

void EntityPanel::OnCommand(wxCommandEvent &event) { runCommand(event.GetId()); }

void EntityPanel::runCommand(int id) {
    // Handled before the checks below, because opening and closing items changes no project data
    // and needs no selection.
    if (id == TREE_COLLAPSE_ALL || id == TREE_EXPAND_ALL) {
        wxTreeItemIdValue cookie;
        // The loop starts at the children because the hidden root itself cannot be collapsed or
        // opened.
        for (wxTreeItemId c = GetFirstChild(m_rootItem, cookie); c.IsOk(); c = GetNextChild(m_rootItem, cookie))
            id == TREE_EXPAND_ALL ? ExpandAllChildren(c) : CollapseAllChildren(c);
        return;
    }
    if (!m_project || !m_project->rootGroup) return;
    // The order and the arrangement are edits of the project.
    if (shellViews().hasViewSwitcher() && !shellViews().mayEditGeometry()) return;
    wxArrayTreeItemIds items;
    GetSelections(items);
    if (items.empty()) return;
    entityGroup *root = m_project->rootGroup;
    // The edit commands work on the selection, which follows the tree's.
    if (DrawCanvasEdit *edit = shellViews().hasViewSwitcher() ? shellViews().edit() : nullptr) {
        switch (id) {
            case TREE_DELETE: edit->deleteSelected(); return;
            case TREE_GROUP: edit->groupElements(); return;
            case TREE_UNGROUP: edit->ungroupSelected(); return;
            case TREE_DUPLICATE: edit->duplicateSelected(); return;
            case TREE_RESORT: edit->resort(); return;
            case TREE_PROJECT_GROUND: edit->projectOntoGround(); return;
            default: break;
        }
    }
    // Relies on the four move ids being consecutive, with TREE_MOVE_UP the lowest and
    // TREE_MOVE_BOTTOM the highest.
    if (id >= TREE_MOVE_UP && id <= TREE_MOVE_BOTTOM) {
        const wxTreeItemId item = items[0];
        if (!elementOf(item)) return;
        // Taken before anything moves, so that undo returns to the old order.
        shellUndoSteps().addUndoStep(translate("Move"), true, -1, nullptr);
        // The tree is cleared and built again below, and open and selected items survive that only
        // through these flags.
        storeItemStatesBelow(m_rootItem);
        bool moved = false;
        {
            // The lock covers just the reordering of the model and is released before the tree is
            // rebuilt and the views are refreshed.
            ruvoMutexLocker lock(m_project->entityMutex);
            if (id == TREE_MOVE_UP) moved = root->moveUpByTreeItem(item);
            if (id == TREE_MOVE_DOWN) moved = root->moveDownByTreeItem(item);
            if (id == TREE_MOVE_TOP) moved = root->moveToEndByTreeItem(item, true);
            if (id == TREE_MOVE_BOTTOM) moved = root->moveToEndByTreeItem(item, false);
        }
        clear();
        m_suppressSelection = true;
        addElementItems(root);
        m_suppressSelection = false;
        restoreSelectedItems(root);
        // The tree is rebuilt even when nothing moved, but only a real move marks the project as
        // changed.
        if (moved) shellProjectFile().markProjectChanged();
        shellViews().refreshViews(true, false);
        return;
    }
    if (id == TREE_IMPORT_3D || id == TREE_CLEAN_SLICES) {
        if (DrawCanvas *canvas = shellViews().drawCanvas())
            DrawCanvas::postCanvasCommand(canvas,
                                          id == TREE_IMPORT_3D ? CANVAS_MENU_IMPORT_DATA : CANVAS_MENU_SLICE_CLEANER);
        return;
    }
    if (id == TREE_MERGE_MESHES) {
        mergeSelectedMeshes(items);
        return;
    }
    if (id == TREE_AUTO_ARRANGE) {
        entityBase *first = elementOf(items[0]);
        if (!first) return;
        if (first->type == ENTITY_TYPE_SLICE_GROUP) {
            shellUndoSteps().addUndoStep(translate("Auto-Arrange 3D Meshes"), true, -1, nullptr);
            static_cast<entitySliceGroup *>(first)->autoArrangeMeshes();
            shellProjectFile().markProjectChanged();
            shellViews().refreshViews(true, false);
            return;
        }
        entityGroup *target = nullptr;
        if (first->isGroupKind() && first->type != ENTITY_TYPE_SLICE_GROUP)
            target = static_cast<entityGroup *>(first);
        else if (first->type == ENTITY_TYPE_PRIMARY)
            target = m_project->selectionGroup;
        if (!target) return;
        // A cancelled dialog changes nothing, so it leaves no step to undo.
        if (!target->askAutoArrangeParams()) return;
        shellUndoSteps().addUndoStep(translate("Auto-arrange"), true, -1, nullptr);
        target->autoArrange(autoArrangeSettings());
        shellProjectFile().markProjectChanged();
        shellViews().refreshViews(true, false);
    }
}

void EntityPanel::mergeSelectedMeshes(const wxArrayTreeItemIds &items) {
    if (items.size() < 2) return;
    entityBase *firstElement = elementOf(items[0]);
    if (!firstElement || firstElement->type != ENTITY_TYPE_SLICE_GROUP) return;
    auto *first = static_cast<entitySliceGroup *>(firstElement);
    std::vector<entityBase *> others;
    // The elements are looked up before any removal, since the item ids in the list become invalid
    // as items disappear. The first selected slice group is the one that receives the meshes and
    // stays.
    for (size_t i = 1; i < items.size(); ++i)
        if (entityBase *e = elementOf(items[i]); e && e != first) others.push_back(e);
    // The merge can be taken back like any other edit.
    shellUndoSteps().addUndoStep(translate("Merge 3D meshes"), true, -1, nullptr);
    // All merging is done before the first removal, because the source groups must still exist
    // while their meshes are taken over.
    for (entityBase *e : others)
        if (e->type == ENTITY_TYPE_SLICE_GROUP) first->mergeMeshFrom(static_cast<entitySliceGroup *>(e));
    const bool was = m_suppressSelection;
    m_suppressSelection = true;
    // Done before the elements go, so that the selection no longer refers to them. Suppression
    // lasts until the removals are finished.
    shellViews().clearSelection();
    for (entityBase *e : others) {
        // An additional element is held in the sub group of its parent, so it has to be removed
        // from there; the others are direct children of their parent group.
        entityGroup *owner = e->type == ENTITY_TYPE_ADDITIONAL && e->parent ? e->parent->getSubElements()
                                                                          : static_cast<entityGroup *>(e->parent);
        // Locked anew for each removal and released between them, so it is not held during the
        // rebuild that follows.
        ruvoMutexLocker lock(m_project->entityMutex);
        if (owner) owner->removeChild(e, true, true);
    }
    m_suppressSelection = was;
    first->rebuild(1, 0);
    // From here the merged group alone is selected, first silently in the tree and then explicitly
    // in the canvas.
    unselectAll();
    if (first->treeItem.IsOk()) selectItem(first->treeItem, false);
    shellViews().selectElement(first, false, false);
    shellProjectFile().markProjectChanged();
    shellViews().refreshViews(true, false);
}
