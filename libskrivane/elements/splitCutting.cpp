// Cutting the content into parts and building the part groups and the
// movements between them.
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "elements/entityScannerBitmap.h"
#include "elements/entitySplitGroup.h"
#include "elements/splitMovements.h"
#include "model/projectData.h"
#include "ruvo_error.h"

namespace {

bool isScannerBitmap(const entityBase *e) {
    return e->type == ENTITY_TYPE_SCANNER_BITMAP || e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP;
}

// Array copies a split walks per axis: a record from a file can ask for
// billions, which would never finish.
int copiesOf(int32_t count) { return std::min(std::max(1, count), SPLIT_MAX_COPIES); }

}  // namespace

// Widens box to take in the element with its array copies, children and sub-elements. The box is
// only ever widened, so the caller sets its starting values. Y points upwards: top takes the
// maximum, bottom the minimum. Elements with the given uid are skipped, which leaves generated
// parts out.
void measureGroupContent(const entityBase *element, uint32_t uid, drvx_rect *box, double dx, double dy) {
    if (!element || element->uid == uid) return;
    // Offsets in floating point: a file's copy distance times a copy index
    // can pass the range of an int.
    for (int ix = 0; ix < copiesOf(element->record.copiesX); ++ix)
        for (int iy = 0; iy < copiesOf(element->record.copiesY); ++iy) {
            const double ox = dx + double(ix) * element->record.copyDistanceX / 10000.0;
            const double oy = dy + double(iy) * element->record.copyDistanceY / 10000.0;
            // A group adds nothing of its own; its extent comes from its children, each shifted by
            // the group's copy offset.
            if (const entityGroup *g = asGroup(element)) {
                for (const entityBase *child : g->children) measureGroupContent(child, uid, box, ox, oy);
            } else if (element->output && element->pointCount > 0) {
                box->left = std::min(box->left, element->cornerTopLeft.x + ox);
                box->top = std::max(box->top, element->cornerTopLeft.y + oy);
                box->right = std::max(box->right, element->cornerBottomRight.x + ox);
                box->bottom = std::min(box->bottom, element->cornerBottomRight.y + oy);
            }
            if (const entityGroup *sub = element->getSubElements())
                for (const entityBase *child : sub->children) measureGroupContent(child, uid, box, ox, oy);
        }
}

void entitySplitGroup::measureContent(entityBase *element, drvx_rect *box, double dx, double dy) const {
    measureGroupContent(element, uid, box, dx, dy);
}

// Copies what lies within rect into partGroup, which is made on the first call, where it is null,
// and handed on through the recursion. The offsets already place the source, so its own X and Y
// copies are not looked at here: the caller's loop over children has expanded them. Null comes
// back only when the group cannot be allocated.
entityGroup *entitySplitGroup::cutPartContent(entityGroup *partGroup, entityBase *source, const drvx_rect &rect,
                                              double dx, double dy, double dz) {
    if (!partGroup) {
        partGroup = new (std::nothrow) entityGroup(engine, project, this, true);
        if (!partGroup) return nullptr;
        // Generated groups and pieces carry the split group's own uid. The walks recognise them by
        // it and pass over them, so a part is never cut again.
        partGroup->uid = uid;
        partGroup->record.flags |= SPLIT_FLAG_GENERATED;
    }
    // The split group has this uid too, so it is let through by its address when it is the source
    // itself.
    if (!source || (source != this && source->uid == uid)) return partGroup;

    if (entityGroup *g = asGroup(source)) {
        for (entityBase *child : g->children) {
            if (child->uid == uid) continue;
            if (child->isGroupKind()) {
                // The parts are flat: a nested group leaves no group behind that could hold its Z
                // copies, so they are written out here like X and Y. Three copies with a distance
                // of 50000 lie at 0, 5 and 10.
                for (int iz = 0; iz < copiesOf(child->record.copiesZ); ++iz)
                    for (int ix = 0; ix < copiesOf(child->record.copiesX); ++ix)
                        for (int iy = 0; iy < copiesOf(child->record.copiesY); ++iy)
                            cutPartContent(partGroup, child, rect, dx + double(ix) * child->record.copyDistanceX / 10000.0,
                                           dy + double(iy) * child->record.copyDistanceY / 10000.0,
                                           dz + double(iz) * child->record.copyDistanceZ / 10000.0);
            } else {
                // Z copies stay a property of the copy made.
                for (int ix = 0; ix < copiesOf(child->record.copiesX); ++ix)
                    for (int iy = 0; iy < copiesOf(child->record.copiesY); ++iy)
                        cutPartContent(partGroup, child, rect, dx + double(ix) * child->record.copyDistanceX / 10000.0,
                                       dy + double(iy) * child->record.copyDistanceY / 10000.0, dz);
            }
        }
        if (source != this)
            if (entityGroup *sub = source->getSubElements())
                for (entityBase *child : sub->children) cutPartContent(partGroup, child, rect, dx, dy, dz);
        return partGroup;
    }

    // These two types are left out of the parts and, unlike the sources below, are not flagged as
    // replaced.
    if (source->type == ENTITY_TYPE_IMAGE || source->type == ENTITY_TYPE_LIVE_IMAGE) return partGroup;

    if (isScannerBitmap(source)) {
        // Set before the checks, so the source counts as replaced even when this part gets no
        // piece of it. It becomes invisible only further down, once a piece exists.
        source->record.flags |= SPLIT_FLAG_REPLACED;
        if (source->record.flags & ENTITY_FLAG_NOT_MARKED) return partGroup;
        auto *image = static_cast<entityImage *>(source);
        if (!image->output || image->pointCount < 2) return partGroup;
        const std::shared_ptr<const wxImage> rendered = image->getRenderedImage();
        if (!rendered || !rendered->IsOk()) return partGroup;
        // Each array copy cuts the picture where that copy lies.
        const double left = image->output[0].x + dx, top = image->output[0].y + dy;
        const double ppm = image->pixelsPerMm;
        // Pixel rows run downwards while y runs upwards, hence top minus rect.top. With the
        // picture's corner at (10, 50), 10 pixels per mm and a part from x 20 to 40 and y 25 to
        // 45, the cut starts at pixel (100, 50) and is 200 by 200.
        wxRect cut(static_cast<int>((rect.left - left) * ppm), static_cast<int>((top - rect.top) * ppm),
                   static_cast<int>((rect.right - rect.left) * ppm), static_cast<int>((rect.top - rect.bottom) * ppm));
        // A part usually reaches past the picture, and a sub-image has to lie within it; an empty
        // overlap means no piece.
        cut.Intersect(wxRect(0, 0, rendered->GetWidth(), rendered->GetHeight()));
        if (cut.IsEmpty()) return partGroup;
        auto *piece = new (std::nothrow) entityScannerBitmap(engine, project, partGroup);
        wxImage *sub = piece ? new (std::nothrow) wxImage(rendered->GetSubImage(cut)) : nullptr;
        if (!piece || !sub || !sub->IsOk()) {
            delete sub;
            delete piece;
            return partGroup;
        }
        piece->pixelsPerMm = ppm;
        piece->imageFlags = image->imageFlags;
        piece->brightness = image->brightness;
        piece->contrast = image->contrast;
        piece->gamma = image->gamma;
        piece->record.pens[0] = source->record.pens[0];
        piece->record.copiesZ = source->record.copiesZ;
        piece->record.copyDistanceZ = source->record.copyDistanceZ;
        if (piece->setImage(sub, false) != RUVO_OK) {
            delete piece;
            return partGroup;
        }
        piece->uid = uid;
        piece->updateOutput(true, false, false);
        if (piece->output && piece->pointCount > 0) {
            // Worked out from the trimmed whole-pixel cut and not from rect, so the piece lands
            // where its pixels were in the source. In the example above, x is 10 + 100 / 10 = 20.
            const double placeX = left + cut.x / ppm, placeY = top - cut.y / ppm;
            // Moves the piece by the difference to its first output point, which is why
            // updateOutput has to run before.
            piece->translate(placeX - piece->output[0].x, placeY - piece->output[0].y, dz, false, false);
        }
        source->record.flags |= ENTITY_FLAG_INVISIBLE;
        // A keystone correction follows on radial parts and renders the piece
        // itself; rendering it before would be thrown away.
        const bool warpedLater =
            (params.splitMode & 7) == SPLIT_MODE_RADIAL && params.keystone != 100000 && params.keystone > 0;
        if (!warpedLater) piece->updateRendering(false, true);
        partGroup->addChild(piece, nullptr, false, false);
        return partGroup;
    }

    if (!source->output || source->pointCount == 0) return partGroup;
    // Most elements of a large design lie wholly outside a given part.
    const bool apart = source->cornerTopLeft.x + dx > rect.right || source->cornerBottomRight.x + dx < rect.left ||
                       source->cornerBottomRight.y + dy > rect.top || source->cornerTopLeft.y + dy < rect.bottom;
    // Marking is checked here and not earlier, so that an element that is not marked still reaches
    // the flag at the end.
    if (!apart && !(source->record.flags & ENTITY_FLAG_NOT_MARKED)) {
        uint32_t count = 0;
        drvx_point *inner = drvx_geom_get_inner_part(source->output, source->pointCount, &rect, &count, dx, dy, dz);
        if (inner && count > 0) {
            auto *copy = new (std::nothrow) entityPrimary(engine, project, partGroup);
            if (copy) {
                copy->uid = uid;
                copy->record.flags |= ENTITY_FLAG_INVISIBLE;
                copy->record.pens[0] = source->record.pens[0];
                // The walk did not expand the Z copies of a single element, so the copy has to
                // carry their count and distance itself.
                copy->record.copiesZ = source->record.copiesZ;
                copy->record.copyDistanceZ = source->record.copyDistanceZ;
                copy->geometry = inner;
                copy->pointCount = count;
                // The copy owns the points now. Clearing the pointer keeps the release below from
                // freeing them; without a copy, or with no points inside, that release does free
                // them.
                inner = nullptr;
                copy->updateOutput(true, false, false);
                partGroup->addChild(copy, nullptr, false, false);
            }
        }
        drvx_geom_release(inner);
    }
    // Reached also by elements that lie apart from this part, so one pass over any part flags
    // them.
    source->record.flags |= SPLIT_FLAG_REPLACED;
    return partGroup;
}

// Goes through the parts in order, adding a group with the content of each and, between them, the
// movements that lead from one to the next. The steps are computed before anything is added, so
// running out of memory there leaves the group's children as they were.
int entitySplitGroup::buildSplitParts(bool) {
    const int mode = params.splitMode & 7;
    if (mode == SPLIT_MODE_NONE) return RUVO_OK;
    const bool radial = mode == SPLIT_MODE_RADIAL;
    const bool horizontalRing = (params.splitFlags & SPLIT_FLAG_RING_HORIZONTAL) != 0;
    splitSteps steps;
    try {
        computeSteps(parts, radial, ringCircumference(), radial && !horizontalRing, &steps);
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
    // When one controller drives both axes of a grid, a single movement element carries the X and
    // the Y step; otherwise each axis gets its own.
    const bool combined = mode == SPLIT_MODE_GRID && sameController(params.axisX, params.axisY);
    const bool centreX = (mode & SPLIT_MODE_X) || (radial && horizontalRing);
    const bool centreY = (mode & SPLIT_MODE_Y) || (radial && !horizontalRing);
    const bool invert = radial && (params.splitFlags & SPLIT_FLAG_INVERT_ROTATION);
    entityBase *moveH = nullptr, *moveV = nullptr;
    splitMotion recordH, recordV;

    for (size_t i = 0; i < parts.size(); ++i) {
        const drvx_point_pair &p = parts[i];
        const drvx_rect rect{p.a.x, p.a.y, 0.0, p.b.x, p.b.y, 0.0};
        entityGroup *partGroup = cutPartContent(nullptr, this, rect, 0.0, 0.0, 0.0);
        if (partGroup && !partGroup->children.empty()) {
            // The part joins the children of the very group being cut, so later rounds meet it in
            // their walk and skip it by its uid.
            addChild(partGroup, nullptr, false, false);
            // This is the middle of the part's rectangle, not of the content found there. A part
            // from 0 to 100 with content only up to 20 is still centred on 50, so content keeps
            // its place within the part.
            const drvx_point centre{(p.a.x + p.b.x) / 2.0, (p.a.y + p.b.y) / 2.0, 0.0, 0};
            partGroup->centreInWorkingArea(project, centreX, centreY, false, centre, false);
            for (entityBase *child : partGroup->children) child->updateOutput(true, true, false);
            partGroup->updateBoundingBox(nullptr);
            // Content ends the pending movements: the next step must start new elements with empty
            // records, or it would be added to a movement that comes before this part.
            moveH = moveV = nullptr;
            recordH = splitMotion{};
            recordV = splitMotion{};
        } else {
            // An empty part adds its step to the movement still pending.
            delete partGroup;
        }
        // The last part has no successor to move to, so there is one step fewer than there are
        // parts.
        if (i + 1 >= parts.size()) break;

        const double primary = radial ? steps.rotation[i] : steps.x[i];
        // A step of 0 in X needs no element, except when combined, where the same element also has
        // to carry the Y step.
        if (!moveH && (radial || ((mode & SPLIT_MODE_X) && (primary != 0.0 || combined))))
            moveH = newMovementElement(this, wxString::Format("DEBUG MOVEMENT H %d", static_cast<int>(i)));
        if (!moveV && steps.y[i] != 0.0 && (mode & SPLIT_MODE_Y) && !combined)
            moveV = newMovementElement(this, wxString::Format("DEBUG MOVEMENT V %d", static_cast<int>(i)));
        // The record is passed on after each step, so the element has the sum so far. With steps
        // of 50 and an empty second part, the movement first gets 50 and then 100, which leads
        // straight to the third part.
        if (moveH) {
            if (radial)
                addMotionStep(&recordH, params.axisRotation, invert ? -primary : primary, params.motionSpeed);
            else if (mode & SPLIT_MODE_X)
                addMotionStep(&recordH, params.axisX, primary, params.motionSpeed);
            passMotion(moveH, recordH);
        }
        // Combined, the Y step is added to a copy of the X record, and the result goes back to
        // recordH. That way the next step across an empty part builds on both axes, and the
        // element gets the full record in place of the X-only one passed above.
        if (combined) recordV = recordH;
        if (mode & SPLIT_MODE_Y) addMotionStep(&recordV, params.axisY, steps.y[i], params.motionSpeed);
        if (combined) {
            recordH = recordV;
            if (moveH) passMotion(moveH, recordH);
        } else if (moveV) {
            passMotion(moveV, recordV);
        }
    }
    return RUVO_OK;
}
