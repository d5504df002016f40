/*
 * Decides, during an exporter's walk over the design tree, which elements have points to write and
 * where their attached elements and slices lie. The geometry check also refreshes stale output, so
 * it comes before any reading of an element's points.
 */
#include "import/text/exportWalk.h"

#include "model/elements/entityGroup.h"
#include "ruvo_error.h"

bool exportableGeometry(entityBase *e) {
    if (!e || e->pointCount == 0 || (e->record.flags & 0x3)) return false;
    if (e->type == ENTITY_TYPE_IMAGE || e->type == ENTITY_TYPE_SCANNER_BITMAP ||
        e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP)
        return false;
    if ((!e->outputValid || !e->output) && e->geometry) {
        // A slice's own points are its layer; its children are walked apart.
        const int r = e->isGroupKind() ? (e->type == ENTITY_TYPE_SLICE ? e->transformGeometry() : RUVO_OK)
                                       : e->refreshOutput(true, false);
        if (r != RUVO_OK) return false;
    }
    // A group other than a slice is never refreshed above, so one without output of its own ends
    // here as false, as does an element with neither output nor geometry.
    return e->output != nullptr;
}

entityGroup *attachedGroupOf(entityBase *e) {
    if (!e || (e->type != ENTITY_TYPE_PRIMARY && e->type != ENTITY_TYPE_SLICE)) return nullptr;
    return e->getSubElements();
}

bool containsSlice(const entityBase *e) {
    if (!e) return false;
    if (e->type == ENTITY_TYPE_SLICE) return true;
    if (const entityGroup *g = asGroup(e))
        for (const entityBase *child : g->children)
            if (containsSlice(child)) return true;
    return false;
}
