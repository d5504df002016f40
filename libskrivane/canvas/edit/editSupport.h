// Pieces that every edit command shares: the group that holds an element,
// the element tree held quiet during bulk changes, the icon of elements
// the commands make, and taking elements out of the selection before they go.
#pragma once

#include <wx/string.h>

class entityBase;
class entityGroup;
class wxBitmap;
struct projectData;

// The group whose child list holds element: its parent, or for an
// additional or post-processing element on a primary element that
// element's sub-element group; the root when there is no parent.
entityGroup *holderOf(projectData *project, entityBase *element);

// The element tree sends no selection changes back while it lives.
class treeEventsHeld {
  public:
    treeEventsHeld();
    ~treeEventsHeld();
    treeEventsHeld(const treeEventsHeld &) = delete;
    treeEventsHeld &operator=(const treeEventsHeld &) = delete;
};

// The tree icon of elements that merge, split and the boolean operations make.
wxBitmap *geometryElementIcon();

// Drops element and every selected element inside it from the selection
// (without deleting them), so that the selection never holds a deleted element.
void forgetSelectedWithin(projectData *project, entityBase *element);

// The error box for a result code (silent for 1).
void showEditError(int code);
