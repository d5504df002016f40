// The element tree (stand-in until the element tree is built): a tree
// control with its root item "Project", placed where the real tree goes.
#pragma once

#include <wx/treectrl.h>

class entityBase;
struct engineInitData;
struct projectData;

class EntityPanel : public wxTreeCtrl {
  public:
    EntityPanel(wxWindow *parent, projectData *project, engineInitData *init);

    // Unselects every item without running the selection handler.
    void unselectAll();
    // Unselects all and deletes every element item (the root stays).
    void clear();
    // Selects an item; without notify the selection handler does not run.
    void selectItem(const wxTreeItemId &item, bool notify);
    // Shows the element's name (and colour) on its item, when it is listed.
    void updateElementItem(entityBase *element, bool withIcons);

  private:
    projectData *project;
    engineInitData *init;
    bool quiet = false;
};
