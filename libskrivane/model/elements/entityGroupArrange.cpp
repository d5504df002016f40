// Auto-arranging the children of a group in the working area of head 0.
#include <wx/app.h>

#include <algorithm>

#include "drvx/drvx_matrix.h"
#include "model/elements/autoArrangeDialog.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"

// Arranges the children of a group by shifting their matrices: first an optional levelling in z,
// then row by row in the field of head 0, widest element first. All positions are computed from
// the corners as they were at the start, which the shifts do not update, so the rebuild has to
// come after both steps. The placed mark on each child records which ones a row has already taken.
// The parameters live in one static object shared by all groups.
autoArrangeParams &autoArrangeSettings() {
    static autoArrangeParams settings;
    return settings;
}

namespace {
double widthOf(const entityBase *e) { return e->cornerBottomRight.x - e->cornerTopLeft.x; }
double heightOf(const entityBase *e) { return e->cornerTopLeft.y - e->cornerBottomRight.y; }
}  // namespace

// Of equally wide children the first in the list wins. A child with an empty box has a negative
// width and is never chosen.
entityBase *entityGroup::findWidestUnplaced(double limit) const {
    entityBase *widest = nullptr;
    double widestWidth = 0.0;
    for (entityBase *child : children) {
        if (child->placed) continue;
        const double w = widthOf(child);
        if (w <= 0.0 || w > limit) continue;
        if (!widest || w > widestWidth) {
            widest = child;
            widestWidth = w;
        }
    }
    return widest;
}

autoArrangeQuestion &autoArrangeDialog() {
    static autoArrangeQuestion question;
    return question;
}

// Without a dialog installed the answer is yes, and the stored settings are used.
bool entityGroup::askAutoArrangeParams() { return autoArrangeDialog() ? autoArrangeDialog()(this) : true; }

void entityGroup::autoArrange() {
    // Cancel means the user does not want the elements moved.
    if (askAutoArrangeParams()) autoArrange(autoArrangeSettings());
}

void entityGroup::autoArrange(const autoArrangeParams &params) {
    if (children.empty()) return;

    double highestTop = -1e7, lowestBottom = 1e7;
    for (entityBase *child : children) {
        child->placed = 0;
        highestTop = std::max(highestTop, child->cornerTopLeft.z);
        lowestBottom = std::min(lowestBottom, child->cornerBottomRight.z);
    }

    const bool alignTop = params.flags & AUTO_ARRANGE_ALIGN_TOP;
    if (params.flags & AUTO_ARRANGE_Z) {
        for (entityBase *child : children) {
            const double level = alignTop ? child->cornerTopLeft.z : child->cornerBottomRight.z;
            double dz;
            if (params.flags & AUTO_ARRANGE_Z_POSITION)
                dz = params.zValue - level;
            else
                dz = (alignTop ? highestTop : lowestBottom) - level;
            drvx_matrix_translate(child->matrix, 0.0, 0.0, dz);
            child->outputValid = 0;
        }
    }

    if (params.flags & AUTO_ARRANGE_XY) {
        const projectSettings *settings = project ? &project->settings : nullptr;
        // The field is stored in thousandths: an offset of -50000 and a size of 100000 give left
        // -50 and right 50.
        const double left = settings ? settings->fieldOffsetX[0] / 1000.0 : 0.0;
        const double right = settings ? left + settings->fieldSizeX[0] / 1000.0 : 0.0;
        const double top = settings ? settings->fieldOffsetY[0] / 1000.0 : 0.0;
        const double bottom = settings ? top - settings->fieldSizeY[0] / 1000.0 : 0.0;
        const double border = params.borderDistance, between = params.elementDistance;

        // The huge x forces a row break in the first pass, where adding the element distance
        // cancels its subtraction, so the first row starts at top - border.
        double x = 1e7, y = top - border + between, rowHeight = 0.0;
        entityBase *last = children.back();
        for (;;) {
            // With right 50, border 5 and distance 3, a 40 wide element at -45 moves x to -2. A
            // second one ends at 38 and moves x to 41, where another 40 does not fit, so a new row
            // starts below the tallest element of this one.
            if (x - between + border > right || x + widthOf(last) > right) {
                y = y - rowHeight - between;
                x = left + border;
                rowHeight = 0.0;
            }
            entityBase *next = findWidestUnplaced(right - x - border);
            if (!next) break;
            drvx_matrix_translate(next->matrix, x - next->cornerTopLeft.x, y - next->cornerTopLeft.y, 0.0);
            next->placed = 1;
            next->outputValid = 0;
            x += widthOf(next) + between;
            rowHeight = std::max(rowHeight, heightOf(next));
            last = next;
        }
        // y is still the top of the last row here. The elements have already been shifted, so the
        // message asks for a check and nothing is undone.
        if (y - rowHeight - border < bottom) {
            ruvoMessageBox(nullptr, isMessageBoxEnabled(engine),
                           ::translate("Auto-arranging failed, please check resulting element positions manually"),
                           ::translate("Error"), wxOK | wxICON_ERROR);
        }
    }

    rebuild(1, 1);
    if (entityHost.refreshViews) entityHost.refreshViews(1, 0);
}
