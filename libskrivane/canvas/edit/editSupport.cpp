/*
 * Finds the group that holds an element, silences the element tree for the length of a scope and
 * cleans the selection before elements are deleted. An edit command usually asks holderOf for the
 * holder, calls forgetSelectedWithin, and only then removes the element. The order matters because
 * the selection stores plain pointers that deletion would leave dangling.
 */
#include "canvas/edit/editSupport.h"

#include <wx/bitmap.h>

#include "canvas/EntityPanel.h"
#include "model/elements/entityGroup.h"
#include "model/error_text.h"
#include "model/projectData.h"
#include "model/shellMainWindow.h"

entityGroup *holderOf(projectData *project, entityBase *element) {
    entityBase *parent = element ? element->parent : nullptr;
    if (!parent) return project ? project->rootGroup : nullptr;
    if (entityGroup *group = asGroup(parent)) return group;
    if (element->type == ENTITY_TYPE_ADDITIONAL || element->type == ENTITY_TYPE_POSTPROC)
        return parent->getSubElements();
    // An input element, for example, hangs on its parent without being in a child list, so callers
    // must be ready for null.
    return nullptr;
}

treeEventsHeld::treeEventsHeld() {
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->suppressSelectionEvents(true);
}

treeEventsHeld::~treeEventsHeld() {
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->suppressSelectionEvents(false);
}

wxBitmap *geometryElementIcon() {
    // Two blues on a transparent ground: a polyline over a filled corner.
    // clang-format off
    static const char *const pixels[] = {
        "15 15 3 1",
        ". c None",
        "a c #1F4E9C",
        "b c #7FA8E6",
        "...............",
        ".aaaaa.........",
        ".a...a.........",
        ".a...aaaaa.....",
        ".a.......a.....",
        ".aaaa....a.....",
        "....a....aaaa..",
        "....a.......a..",
        "....aaaaaaaaa..",
        "...............",
        "..bbbbbbbbbbb..",
        "..bbbbbbbbbbb..",
        "..bbbbbbbbbbb..",
        "..bbbbbbbbbbb..",
        "...............",
    };
    // clang-format on
    static wxBitmap *icon = new wxBitmap(pixels);
    return icon;
}

void forgetSelectedWithin(projectData *project, entityBase *element) {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    // Without the last test, passing the selection itself would count each member as inside it and
    // empty the list.
    if (!sel || !element || element == sel) return;
    const entityGroup *inside = asGroup(element);
    const entityGroup *sub = element->getSubElements();
    bool changed = false;
    for (auto it = sel->children.begin(); it != sel->children.end();) {
        entityBase *e = *it;
        if (e == element || (inside && inside->containsRecursive(e)) || (sub && sub->containsRecursive(e))) {
            it = sel->children.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) {
        sel->resetBoundingBox();
        sel->updateBoundingBox(nullptr);
    }
}

void showEditError(int code) { showErrorBox(code, nullptr, nullptr, nullptr, wxEmptyString); }
