// The element tree beside the canvas: one item per listed element under its
// parent element's item, in the order of the model. Selecting items
// selects the elements in the canvases; the context menu and Ctrl keys move
// elements inside their group. The element model keeps the tree in step
// through the entity host entries, which the tree fills while it exists.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <cstdint>
#include <map>

class entityBase;
class wxMenu;
class entityGroup;
struct engineInitData;
struct projectData;

class EntityPanel : public wxTreeCtrl {
  public:
    // The commands of the tree's context menu.
    enum treeMenuId {
        TREE_MOVE_UP = 1001,
        TREE_MOVE_DOWN = 1002,
        TREE_MOVE_TOP = 1003,
        TREE_MOVE_BOTTOM = 1004,
        TREE_DELETE = 1005,
        TREE_GROUP = 1006,
        TREE_UNGROUP = 1007,
        TREE_DUPLICATE = 1008,
        TREE_IMPORT_3D = 1009,
        TREE_AUTO_ARRANGE = 1010,
        TREE_MERGE_MESHES = 1011,
        TREE_CLEAN_SLICES = 1012,
        TREE_RESORT = 1013,
        TREE_PROJECT_GROUND = 1014,
        TREE_COLLAPSE_ALL = 1015,
        TREE_EXPAND_ALL = 1016,
    };

    EntityPanel(wxWindow *parent, projectData *project, engineInitData *init);
    ~EntityPanel() override;

    // Unselects every item without running the selection handler.
    void unselectAll();
    // Unselects all and deletes every element item (the root stays).
    void clear();
    // Deletes every item below the root; the elements keep their stored states.
    void deleteElementItems();
    // Selects an item; without notify the selection handler does not run.
    void selectItem(const wxTreeItemId &item, bool notify);
    void suppressSelectionEvents(bool on) { m_suppressSelection = on; }

    // Lists the element under its parent's item at position (-1 appends).
    void addElementItem(int position, entityBase *element);
    // Lists the children of group (and what hangs below them) in order.
    void addElementItems(entityGroup *group);
    void removeElementItem(entityBase *element);
    static void clearItemIds(entityBase *element);
    // Shows the element's name and colour on its item; with icons also its
    // icons (each bitmap enters the image list once).
    void updateElementItem(entityBase *element, bool withIcons);
    // Stores the expanded and selected states of every item in its element.
    void storeItemStates();
    void storeItemStatesBelow(const wxTreeItemId &item);
    // Selects the items of the elements stored as selected.
    void restoreSelectedItems(entityGroup *group);
    // The data input of element (or element itself when it is one) shows
    // its trigger progress "count/total - name" while it has one.
    void showProgressLabel(entityBase *element);
    // Rebuilds every item from the project (after a load or an undo).
    void rebuildFromProject();
    // Keeps which items are expanded and selected, by element uid, for the
    // next rebuild: an undo or redo replaces every element object.
    void rememberItemStates();

    // Runs a context-menu command (moves 1001-1004, edit commands 1005-1008,
    // 1013, 1014, arranging 1010, 1015, 1016).
    void runCommand(int id);
    // The context menu for the selected items, its entries enabled as
    // they apply; the caller owns it.
    wxMenu *buildContextMenu();

  private:
    void OnSelectionChanged(wxTreeEvent &event);
    // The canvases select what the tree has selected.
    void selectTreeSelectionInCanvas();
    // Merges the meshes of the further selected slice groups into the first
    // one, deletes those groups and selects the first.
    void mergeSelectedMeshes(const wxArrayTreeItemIds &items);
    void OnCharHook(wxKeyEvent &event);
    void OnMouse(wxMouseEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnCommand(wxCommandEvent &event);
    void showContextMenu();
    entityBase *elementOf(const wxTreeItemId &item) const;
    int imageIndexOf(wxBitmap *bitmap);
    int positionFlags(const wxTreeItemId &item) const;

    projectData *m_project;
    engineInitData *m_engineInit;
    wxImageList *m_imageList;
    int m_nextImageIndex = 0;
    std::map<const wxBitmap *, int> m_imageIndices;
    wxTreeItemId m_rootItem;
    bool m_suppressSelection = false;
    struct itemState {
        bool expanded, selected;
    };
    std::map<uint32_t, itemState> m_rememberedStates;  // by element uid
};

// The one tree, or null while the user interface has none.
extern EntityPanel *g_entityPanel;
