// New elements of element plug-ins, and the mouse on the 2-D canvas handed
// to the plug-in of the element whose panel is shown. A new element is made
// of the class its library's list asks for, bound to the library, given the
// library's shared parameter panel and put where it belongs: a primary
// element into the root group, an additional or post-processing element
// into its primary's sub-element group, an input element as its primary's
// input. A plug-in whose capability word 2 asks for a linked shadow gets a
// second element beside each of its elements. GUI thread only.
#pragma once

#include <cstdint>

class drvxExternalIOLib;
class entityBase;
class entityPrimary;
class wxMouseEvent;
struct projectData;

// Makes, binds and inserts a new element of lib's kind below parent (null:
// the root group; required for additional, post-processing and input
// elements). The new element, or null: a refused instance (its code shown
// in the error box), a missing parent or shadow primary, no place for a
// panel, or an element that belongs into slices (not built). Nothing of a
// refused element remains, and a panel other elements show stays.
entityBase *createPluginElement(drvxExternalIOLib *lib, entityPrimary *parent, projectData *project, bool select);

// Puts element into primary's sub-element group (tree item, selected as
// asked) and its shadow into the group of primary's shadow. True.
bool addSubElementToPrimary(drvxExternalIOLib *lib, entityPrimary *primary, entityBase *element, bool select);

// The element whose plug-in panel is shown (the canvas keeps it current);
// mouse events go to its library. Null clears it.
void setPluginPanelElement(entityBase *element);
entityBase *getPluginPanelElement();
// Forgets the element (its tree is about to be replaced).
void clearPluginPanelElement();

// Mouse-event flags handed to a plug-in.
enum : uint32_t {
    PLUGIN_MOUSE_MOVING = 0x1,
    PLUGIN_MOUSE_LEFT_DOWN = 0x2,
    PLUGIN_MOUSE_LEFT_UP = 0x4,
    PLUGIN_MOUSE_DRAGGING = 0x8,
    PLUGIN_MOUSE_RIGHT_DOWN = 0x10,
    PLUGIN_MOUSE_RIGHT_UP = 0x20,
    PLUGIN_MOUSE_FRONT_VIEW = 0x100,
    PLUGIN_MOUSE_RIGHT_VIEW = 0x200,
};

// Hands a mouse event at (x, y, z) mm in a view of viewKind (1 top, 2
// right, 4 front) to the plug-in of the panel's element, flags ORed with
// the event's. 1 without such an element or for an element that is no
// primary or slice; 9 for a library without a mouse entry; the plug-in's 1
// or 768 as they are; any other answer is shown in the error box and gives 9.
int forwardCanvasMouseEvent(const wxMouseEvent &event, uint32_t flags, double x, double y, double z, int viewKind);
// The same for element (the element a drawing plug-in is drawing, which
// need not have a panel).
int forwardMouseEventTo(entityBase *element, const wxMouseEvent &event, uint32_t flags, double x, double y, double z,
                        int viewKind);
