/*
 * Shifts each selected element along one axis until the middle of its box meets the middle of the
 * box around them all. That common box is measured completely before the first move, and the
 * project's entity mutex is held from reading the selection to the last refresh. A centre id gives
 * true even when nothing had to be moved; false only means that the id is another command's.
 */
#include "shell/window/switcherCentre.h"

#include <algorithm>
#include <vector>

#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "shell/window/shellIds.h"

namespace {

double middle(double a, double b) { return (a + b) / 2.0; }

// Clears the flag first, so the output counts as out of date until it has been rebuilt at the new
// position.
void refreshMoved(entityBase *e) {
    e->outputValid = 0;
    e->updateOutput(true, true, false);
}

}  // namespace

bool runCentreCommand(projectData *project, int id) {
    if (id != ID_MAINWIN_CENTRE_HORIZ && id != ID_MAINWIN_CENTRE_VERT) return false;
    entityGroup *selection = project ? project->selectionGroup : nullptr;
    if (!selection) return true;
    const bool horizontal = id == ID_MAINWIN_CENTRE_HORIZ;
    ruvoMutexLocker lock(project->entityMutex);
    std::vector<entityBase *> members;
    childIterator it;
    for (entityBase *m = selection->getChild(true, &it); m; m = selection->getChild(false, &it)) members.push_back(m);
    if (members.empty()) return true;
    // The corners read below come from the output, so elements whose output is out of date are
    // rebuilt first.
    for (entityBase *m : members)
        if (!m->outputValid) m->updateOutput(true, true, false);
    // One element alone is centred in the working area by the edit commands.
    if (members.size() < 2) return true;
    // The limits start inside out, so the first element replaces all four. Y grows upwards here:
    // top takes the largest value and bottom the smallest.
    double left = 1e300, right = -1e300, top = -1e300, bottom = 1e300;
    for (entityBase *m : members) {
        left = std::min(left, m->cornerTopLeft.x);
        right = std::max(right, m->cornerBottomRight.x);
        top = std::max(top, m->cornerTopLeft.y);
        bottom = std::min(bottom, m->cornerBottomRight.y);
    }
    for (entityBase *m : members) {
        // With boxes from 0 to 10 and from 30 to 50 the common middle is 25. The first has its
        // middle at 5 and moves by 20, the second at 40 and moves by -15.
        const double dx =
            horizontal ? middle(left, right) - middle(m->cornerTopLeft.x, m->cornerBottomRight.x) : 0.0;
        const double dy =
            horizontal ? 0.0 : middle(top, bottom) - middle(m->cornerTopLeft.y, m->cornerBottomRight.y);
        m->translate(dx, dy, 0, true, false);
        refreshMoved(m);
    }
    return true;
}
