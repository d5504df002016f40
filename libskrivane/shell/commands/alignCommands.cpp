// Align and centre of the Edit menu: every selected element is moved along
// one axis so that its edge or middle meets that of the whole selection. A
// single element is centred in the working area instead, as aligning it to
// itself would not move it.
#include <algorithm>
#include <vector>

#include "canvas/edit/DrawCanvasEdit.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"

namespace {

struct box {
    double left, top, right, bottom;  // corner 1 = (left, top), corner 2 = (right, bottom)
};

box boxOf(const entityBase *e) {
    return {e->cornerTopLeft.x, e->cornerTopLeft.y, e->cornerBottomRight.x, e->cornerBottomRight.y};
}

// The move of member m that puts it on the selection's edge or middle.
void alignMove(int id, const box &s, const box &m, double *dx, double *dy) {
    *dx = 0.0;
    *dy = 0.0;
    switch (id) {
        case ID_MAINWIN_ALIGN_LEFT: *dx = s.left - m.left; break;
        case ID_MAINWIN_CENTRE_HORIZ:
            *dx = (s.right - s.left) / 2 + s.left - ((m.right - m.left) / 2 + m.left);
            break;
        case ID_MAINWIN_ALIGN_RIGHT: *dx = s.right - m.right; break;
        case ID_MAINWIN_ALIGN_TOP: *dy = s.top - m.top; break;
        case ID_MAINWIN_CENTRE_VERT: *dy = s.top - (s.top - s.bottom) / 2 - (m.top - (m.top - m.bottom) / 2); break;
        case ID_MAINWIN_ALIGN_BOTTOM: *dy = s.bottom - m.bottom; break;
        default: break;
    }
}

}  // namespace

bool DrawCanvasSwitcher::runAlignCommand(int id) {
    if (id < ID_MAINWIN_ALIGN_LEFT || id > ID_MAINWIN_ALIGN_BOTTOM) return false;
    entityGroup *selection = project ? project->selectionGroup : nullptr;
    if (!selection) return true;
    std::vector<entityBase *> members;
    childIterator it;
    for (entityBase *m = selection->getChild(true, &it); m; m = selection->getChild(false, &it)) members.push_back(m);
    const bool centre = id == ID_MAINWIN_CENTRE_HORIZ || id == ID_MAINWIN_CENTRE_VERT;
    if (centre && members.size() < 2 && edit) {
        entityBase *first = members.empty() ? nullptr : members.front();
        if (id == ID_MAINWIN_CENTRE_HORIZ)
            edit->centreX(first);
        else
            edit->centreY(first);
        refreshViews(true, false);
        return true;
    }
    {
        ruvoMutexLocker lock(project->entityMutex);
        // The boxes are those of the current geometry, and the selection's
        // box is the union of its members' boxes.
        for (entityBase *m : members)
            if (!m->outputValid) m->updateOutput(true, true, false);
        if (!members.empty()) {
            box s = boxOf(members.front());
            for (entityBase *m : members) {
                s.left = std::min(s.left, m->cornerTopLeft.x);
                s.top = std::max(s.top, m->cornerTopLeft.y);
                s.right = std::max(s.right, m->cornerBottomRight.x);
                s.bottom = std::min(s.bottom, m->cornerBottomRight.y);
            }
            for (entityBase *m : members) {
                double dx, dy;
                alignMove(id, s, boxOf(m), &dx, &dy);
                m->translate(dx, dy, 0, true, false);
                if (!m->outputValid) m->updateOutput(true, true, false);
            }
        }
    }
    refreshViews(true, false);
    return true;
}
