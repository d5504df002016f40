// Radial splitting: content wrapped around a ring turned by a rotary axis.
// The parts are laid out along the unrolled circumference; the keystone
// correction stretches them towards the edge of the ring that lies farther
// from the lens.
#include <wx/msgdlg.h>

#include "elements/entityImage.h"
#include "elements/entitySplitGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"

namespace {
// The ring's circumference is computed with pi as a single-precision value.
constexpr double RING_PI = 3.1415927410125732;
}  // namespace

// In mm: a diameter of 120000 µm gives about 376.99 mm.
double entitySplitGroup::ringCircumference() const { return params.ringDiameter / 1000.0 * RING_PI; }

// More than a query: when the content is longer than the circumference, it shows a message and
// drops the position lists. Content of exactly that length still fits.
bool entitySplitGroup::ringFits() {
    const bool horizontal = (params.splitFlags & SPLIT_FLAG_RING_HORIZONTAL) != 0;
    const double extent = horizontal ? contentBox.right - contentBox.left : contentBox.top - contentBox.bottom;
    if (extent <= ringCircumference()) return true;
    ruvoMessageBox(nullptr, isMessageBoxEnabled(engine),
                   horizontal ? ::translate("The selected data are too wide for the chosen diameter of the ring, "
                                            "splitting not possible!")
                              : ::translate("The selected data are too high for the chosen diameter of the ring, "
                                            "splitting not possible!"),
                   ::translate("Error"), wxOK | wxICON_ERROR);
    freePositionLists();
    return false;
}

void entitySplitGroup::applyKeystone(entityBase *element) {
    // 100000 is a factor of 1 and would change nothing.
    if (params.keystone == 100000 || params.keystone <= 0 || !element) return;
    const double k = params.keystone / 100000.0;
    const bool horizontal = (params.splitFlags & SPLIT_FLAG_RING_HORIZONTAL) != 0;
    const bool topLeft = (params.splitFlags & SPLIT_FLAG_KEYSTONE_TOP_LEFT) != 0;
    // Goes down only into children that carry this split group's uid; other children keep their
    // shape.
    if (entityGroup *group = asGroup(element)) {
        for (entityBase *child : group->children)
            if (child->uid == uid) applyKeystone(child);
        return;
    }
    if (element->type == ENTITY_TYPE_SCANNER_BITMAP || element->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP) {
        auto *image = static_cast<entityImage *>(element);
        image->applyKeystone(project, contentBox, horizontal, topLeft, k);
        return;
    }
    if (!element->geometry || element->pointCount == 0 || !project) return;
    const projectSettings &s = project->settings;
    // Centre of the field in mm, the fixed point of the stretch. Half the height is subtracted
    // because the Y offset is taken as the upper edge.
    const double cx = (s.fieldOffsetX[0] + s.fieldSizeX[0] / 2.0) / 1000.0;
    const double cy = (s.fieldOffsetY[0] - s.fieldSizeY[0] / 2.0) / 1000.0;
    const drvx_rect &box = contentBox;
    for (uint32_t i = 0; i < element->pointCount; ++i) {
        drvx_point &p = element->geometry[i];
        if (horizontal) {
            // t runs from 0 at the bottom of the content to 1 at the top, and w is the share of
            // the stretch a point gets. With k = 1.1, a point 50 mm right of the centre and
            // halfway up moves by 5 * 0.5 = 2.5 mm. Points outside the box are not clamped.
            const double t = (p.y - box.bottom) / (box.top - box.bottom);
            const double w = topLeft ? t : 1.0 - t;
            p.x += ((p.x - cx) * k - (p.x - cx)) * w;
        } else {
            // The same along X: with topLeft the left edge gets the full stretch and the right
            // edge none.
            const double t = (p.x - box.left) / (box.right - box.left);
            const double w = topLeft ? 1.0 - t : t;
            p.y += ((p.y - cy) * k - (p.y - cy)) * w;
        }
    }
    // The points were changed in place, so the output made from the old ones is marked invalid
    // before it is rebuilt. Another call would stretch the already stretched points.
    element->outputValid = 0;
    element->updateOutput(true, false, false);
}
