// The split group: life, its chunks and defaults file, the rebuild that
// regenerates parts and movements, and dragged split lines.
#include "elements/entitySplitGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "elements/groupFiles.h"
#include "elements/groupPageHooks.h"
#include "model/elements/entityServices.h"
#include "model/files/projectChunkIO.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

namespace {

constexpr uint32_t SIBLING_EDITION = 0x1;  // start-up flag: the group is a "Virtual workspace"

// A null engine counts as the ordinary edition, so the constructor and the defaults file name need
// no test of their own.
bool siblingEdition(const engineInitData *engine) { return engine && (engine->intFlags & SIBLING_EDITION); }

}  // namespace

// The one table is made at the first call and handed out by reference, so a hook stored in it is
// what the constructor finds later. While splitPage is empty, a new group gets no panel from here.
groupPageHooks &groupPages() {
    static groupPageHooks hooks;
    return hooks;
}

// Sorts the children by isGeneratedBy and removes the generated ones. The callback content runs
// for each child that stays, while the child list is still being walked, so it must not add or
// remove children. The bounding box is refreshed once, at the end.
void removeGeneratedOf(entityGroup *group, const std::function<void(entityBase *)> &content) {
    std::deque<entityBase *> kept, generated;
    for (entityBase *child : group->children) {
        if (isGeneratedBy(child, group)) {
            generated.push_back(child);
        } else {
            kept.push_back(child);
            content(child);
        }
    }
    // The swap takes the generated children out of the list without releasing them; the loop then
    // puts each back just long enough for removeChild to do the regular removal. With C1 G1 G2 C2
    // the list becomes C1 C2, then G1 C1 C2, C1 C2, G2 C1 C2 and again C1 C2.
    group->children.swap(kept);
    // Each goes from the front, where the group finds it at once: thousands
    // of parts and movements leave in linear time.
    for (entityBase *child : generated) {
        group->children.push_front(child);
        group->removeChild(child, true, false);
    }
    group->updateBoundingBox(nullptr);
}

// Generated elements carry the uid of the group that made them, and that is the whole test. The
// group itself is excluded, since its own uid would match too.
bool isGeneratedBy(const entityBase *element, const entityBase *group) {
    return element && group && element != group && element->uid == group->uid;
}

// ---- Life ------------------------------------------------------------------

entitySplitGroup::entitySplitGroup(engineInitData *engine, projectData *project, entityBase *parent, bool rotary)
    : entityGroup(engine, project, parent, false), params(splitDefaultsTemplate()), rotary(rotary) {
    type = ENTITY_TYPE_SPLIT_GROUP;
    pluginUiParameters *ui = newUiParameters();
    ui->name = siblingEdition(engine) ? ::translate("Virtual workspace") : ::translate("Active Splits");
    if (entityHost.builtInIcon) ui->smallIcon = entityHost.builtInIcon("group");
    loadDefaultParams();
    // Has to follow loadDefaultParams, or the mode stored in the defaults file would replace the
    // radial one.
    if (rotary) params.splitMode = SPLIT_MODE_RADIAL;
    if (groupPages().splitPage) panel = groupPages().splitPage(engine, project, name, rotary);
}

// The group owns pairList, which is not a container; clearParts releases it by setting an empty
// list of lines.
entitySplitGroup::~entitySplitGroup() { clearParts(); }

// The replaced mark only has meaning inside this group, so an element drops it before it leaves.
// Null skips that step and is passed on to the base class.
void entitySplitGroup::detachChild(entityBase *element, bool removeFromTree) {
    if (element) element->record.flags &= ~SPLIT_FLAG_REPLACED;
    entityGroup::detachChild(element, removeFromTree);
}

void entitySplitGroup::removeGeneratedChildren() {
    removeGeneratedOf(this, [](entityBase *content) { content->record.flags &= ~SPLIT_FLAG_REPLACED; });
}

// Replaces all split lines and their handles; an empty list just releases them. When the line list
// cannot be allocated, the group is left with no lines and a pairCount of 0, so the count never
// exceeds what pairList holds.
void entitySplitGroup::setHandleLines(const std::vector<drvx_point_pair> &lines) {
    // handles points into the storage of lineHandles, so it is cleared before that vector changes
    // and set again only after the resize.
    handles = nullptr;
    handleCount = 0;
    lineHandles.clear();
    drvx_geom_pair_release(pairList);
    pairList = nullptr;
    pairCount = 0;
    if (lines.empty()) return;
    pairList = drvx_geom_pair_realloc(nullptr, static_cast<uint32_t>(lines.size()));
    if (!pairList) return;
    std::memcpy(pairList, lines.data(), lines.size() * sizeof(drvx_point_pair));
    pairCount = static_cast<uint32_t>(lines.size());
    // Without handles the lines still split the content; they only cannot
    // be dragged.
    try {
        lineHandles.resize(lines.size());
    } catch (const std::bad_alloc &) {
        lineHandles.clear();
        return;
    }
    for (uint32_t i = 0; i < pairCount; ++i) lineToHandle(i);
    handles = lineHandles.data();
    handleCount = pairCount;
}

// Rewrites the handle from its line, end points and direction alike. A line with any other flag
// gets no direction to move in. The range test also covers the case where lines exist but the
// handles could not be allocated.
void entitySplitGroup::lineToHandle(uint32_t index) {
    if (index >= lineHandles.size() || index >= pairCount) return;
    const drvx_point_pair &line = pairList[index];
    elementHandle &h = lineHandles[index];
    h = elementHandle{line.a.x, line.a.y, line.a.z, line.b.x, line.b.y, line.b.z, ELEMENT_HANDLE_LINE, 0, {}};
    // A line's flag says the same as the handle's: 1 along X, 2 along Y.
    if (line.flag == 1)
        h.flags = ELEMENT_HANDLE_MOVES_X;
    else if (line.flag == 2)
        h.flags = ELEMENT_HANDLE_MOVES_Y;
}

// Leaves the position lists alone: rebuild calls this while lists from a file or a drag still wait
// for the layout.
void entitySplitGroup::clearParts() {
    parts.clear();
    setHandleLines({});
    gridRowLineStart = 0;
}

// With listsPresent false, the next layout gets no lists and works from the distances in params.
void entitySplitGroup::freePositionLists() {
    positionsX.clear();
    positionsY.clear();
    listsPresent = false;
}

// ---- Files -----------------------------------------------------------------

int entitySplitGroup::writeSplitParams(chunkWriter &out) {
    uint8_t body[SPLIT_GROUP_PARAMS_SIZE];
    encodeSplitPayload(params, body);
    return writeGroupParams(out, "SPLT", body, SPLIT_GROUP_PARAMS_SIZE);
}

// params changes only when a whole body was there. The return value is the distance the cursor
// really moved, also when the body was missing.
uint32_t entitySplitGroup::readSplitParams(chunkCursor &in, int *ok) {
    const size_t start = in.position();
    const uint8_t *body = readGroupParams(in, SPLIT_GROUP_PARAMS_SIZE);
    if (body) decodeSplitPayload(body, &params);
    if (ok) *ok = body ? 1 : 0;
    return static_cast<uint32_t>(in.position() - start);
}

int entitySplitGroup::writeSplitPositions(chunkWriter &out) {
    const int kind = positionListKind(-1);
    if (kind == SPLIT_LIST_NONE) return RUVO_ERROR_UNDEFINED;
    // For a grid, the column kind stands for both directions, since positionsFromHandleLines fills
    // both lists for either grid kind.
    const int made = positionsFromHandleLines(kind == SPLIT_LIST_GRID ? SPLIT_LIST_GRID_COLUMN : kind);
    if (made != RUVO_OK) return made;
    const uint32_t lines = pairCount;
    // The number of leading values that belong to the first list. Along X that is all of them,
    // along Y none, so the loop below takes every value from positionsY.
    uint32_t first;
    if (kind == SPLIT_LIST_X)
        first = lines;
    else if (kind == SPLIT_LIST_Y)
        first = 0;
    else
        first = firstListCount;
    const size_t chunk = out.beginChunk("SPDS");
    bool written = out.putBe32(lines) && out.putBe32(std::min(first, lines));
    // The widths in process order; the lists hold fewer values than lines,
    // the rest is written as 0.
    const std::vector<double> &firstList = kind == SPLIT_LIST_Y ? positionsY : positionsX;
    // Three lines along X at 0, 100 and 250 give the widths 100 and 150; the chunk then holds 3,
    // 3, 100000, 150000 and a padding 0.
    for (uint32_t i = 0; i < lines && written; ++i) {
        double v = 0.0;
        if (i < first) {
            if (i < firstList.size()) v = firstList[i];
        } else if (i - first < positionsY.size()) {
            v = positionsY[i - first];
        }
        // Widths are stored in thousandths. Lines that run right to left or top to bottom give
        // negative widths; the signed cast keeps the sign, and the reader casts back the same way.
        written = out.putBe32(static_cast<uint32_t>(static_cast<int32_t>(std::llround(v * 1000.0))));
    }
    out.endChunk(chunk);
    freePositionLists();
    return written ? RUVO_OK : RUVO_ERROR_WRITE_FILE;
}

uint32_t entitySplitGroup::readSplitPositions(chunkCursor &in, int *ok) {
    if (ok) *ok = 1;
    // The kind comes from params.splitMode, so the split parameters must have been read before the
    // positions. writeChunk writes them in that order.
    const int kind = positionListKind(-1);
    if (kind == SPLIT_LIST_NONE) return 0;
    const uint8_t *head = in.take(8);
    if (!head) return 0;
    const uint32_t lines = ruvo_util_get_be32(head);
    const uint32_t first = std::min(ruvo_util_get_be32(head + 4), lines);
    // A count beyond the chunk is refused before the file is applied; here
    // it is only cut to what is there.
    const uint32_t present = static_cast<uint32_t>(std::min<size_t>(lines, in.remaining() / 4));
    freePositionLists();
    std::vector<double> &firstList = kind == SPLIT_LIST_Y ? positionsY : positionsX;
    // A planar layout has one width fewer than lines, a grid two fewer: the
    // trailing values are padding.
    const uint32_t used = lines - std::min<uint32_t>(lines, kind == SPLIT_LIST_GRID ? 2 : 1);
    const uint8_t *values = in.take(size_t(present) * 4);
    try {
        for (uint32_t i = 0; i < present && i < used; ++i) {
            const double v = static_cast<int32_t>(ruvo_util_get_be32(values + 4 * i)) / 1000.0;
            // Only a grid divides the values at first; a planar layout puts them all into its one
            // list, whatever the second header word says.
            if (kind != SPLIT_LIST_GRID || i < first)
                firstList.push_back(v);
            else
                positionsY.push_back(v);
        }
    } catch (const std::bad_alloc &) {
        freePositionLists();
        if (ok) *ok = 0;
        return 8;
    }
    firstListCount = first;
    // The next rebuild turns this into positionsFixed, which is how positions from a file outlast
    // later changes of the content.
    listsPresent = lines > 0;
    return 8 + present * 4;
}

int entitySplitGroup::writeChunk(chunkWriter &out, const char *) {
    return writeGroupContainer(
        this, out, "ENSG", [this](chunkWriter &w) { writeSplitParams(w); },
        [this](chunkWriter &w) {
            // Positions are stored only when they came from a file or a dragged line; otherwise a
            // rebuild works them out again from the parameters and the content.
            if (positionsFixed) writeSplitPositions(w);
        });
}

namespace {
wxString splitDefaultsName(const engineInitData *engine) {
    return siblingEdition(engine) ? ".pelmorauiSPLT" : ".skrvuiSPLT";
}
}  // namespace

void entitySplitGroup::loadDefaultParams() {
    loadGroupDefaults(splitDefaultsName(engine), "SPLT", [this](chunkCursor &in) {
        int ok = 0;
        readSplitParams(in, &ok);
    });
}

int entitySplitGroup::saveDefaultParams() {
    return saveGroupDefaults(engine, splitDefaultsName(engine), [this](chunkWriter &w) { return writeSplitParams(w); });
}

// ---- Rebuild ---------------------------------------------------------------

void entitySplitGroup::rebuild(int full, int) {
    // Parts stay current until they are marked stale or the content changed
    // under them (an element of it moved, grew or went).
    if (outputValid && stampContent(this) == builtFor) return;
    // Fixed lines are not laid out again because the content changed; only a full rebuild goes on
    // from here.
    if (positionsFixed && !full) return;
    // The old parts go before the content is measured, or they would be measured along with it.
    removeGeneratedChildren();
    // A full rebuild without waiting lists thereby gives up fixed positions and returns to the
    // computed layout.
    positionsFixed = listsPresent;
    // Lines read from a file carry only their count until the layout places them.
    clearParts();
    updateBoundingBox(nullptr);

    // The box starts inside out, with left beyond right, so that a box still in that state after
    // the loop shows that nothing was measured.
    contentBox = drvx_rect{2000.0, -2000.0, 0.0, -2000.0, 2000.0, 0.0};
    for (entityBase *child : children) measureContent(child, &contentBox, 0.0, 0.0);
    if (contentBox.left > contentBox.right || contentBox.bottom > contentBox.top) {
        freePositionLists();
        return;  // nothing with output geometry: no parts
    }
    // The small margin keeps geometry that lies exactly on an outer edge inside the box.
    contentBox.left -= 1e-7;
    contentBox.bottom -= 1e-7;
    contentBox.right += 1e-7;
    contentBox.top += 1e-7;

    int rc = checkSplitGroupParams(params);
    const int mode = params.splitMode & 7;
    // The try flag wins when both are set. This step comes before listX and listY are chosen, so
    // lists it leaves reach the layout, and after positionsFixed was set, so they do not fix the
    // lines.
    if (rc == RUVO_OK && !listsPresent && mode != SPLIT_MODE_GRID) {
        if (params.splitFlags & SPLIT_FLAG_TRY_BETWEEN)
            computeAutoPositions(params.splitDistanceX / 1000.0, params.splitDistanceY / 1000.0, false);
        else if (params.splitFlags & SPLIT_FLAG_FORCE_BETWEEN)
            computeAutoPositions(params.splitDistanceX / 1000.0, params.splitDistanceY / 1000.0, true);
    }
    // A null list tells the layout to use the split distance instead of given widths.
    const std::vector<double> *listX = listsPresent ? &positionsX : nullptr;
    const std::vector<double> *listY = listsPresent ? &positionsY : nullptr;
    if (rc == RUVO_OK) {
        switch (mode) {
            case SPLIT_MODE_X:
                rc = layoutPlanarParts(true, params.splitDistanceX / 1000.0, listX, listY);
                break;
            case SPLIT_MODE_Y:
                rc = layoutPlanarParts(false, params.splitDistanceY / 1000.0, listX, listY);
                break;
            case SPLIT_MODE_GRID:
                rc = layoutGridParts(listX, listY);
                break;
            case SPLIT_MODE_RADIAL: {
                if (!ringFits()) {
                    freePositionLists();
                    return;
                }
                // The ring is laid out as a flat strip, so the angle, in thousandths of a degree,
                // becomes a length along the circumference: 90000 on a circumference of 400 gives
                // 100.
                const double length = params.splitAngle / 1000.0 * ringCircumference() / 360.0;
                rc = layoutPlanarParts((params.splitFlags & SPLIT_FLAG_RING_HORIZONTAL) != 0, length, listX, listY);
                break;
            }
            default:
                freePositionLists();
                // A mode without a layout counts as built with no parts, so this is not repeated
                // until the content changes. The failure path below leaves outputValid alone.
                outputValid = 1;
                builtFor = stampContent(this);
                return;
        }
    }
    if (rc != RUVO_OK) {
        showGroupFailure(engine, rc, wxEmptyString);
        clearParts();
        freePositionLists();
        return;
    }
    // Makes a the upper left and b the lower right corner, whichever way the layout ran, before
    // the overlap is applied: (100, 0) and (0, 50) become (0, 50) and (100, 0).
    for (drvx_point_pair &p : parts) {
        if (p.a.x > p.b.x) std::swap(p.a.x, p.b.x);
        if (p.a.y < p.b.y) std::swap(p.a.y, p.b.y);
    }
    applyOverlap();
    rc = buildSplitParts(full != 0);
    if (rc == RUVO_OK && mode == SPLIT_MODE_RADIAL) applyKeystone(this);
    showGroupFailure(engine, rc, wxEmptyString);
    // The widths are used up here. From now on the positions live in pairList, from which
    // positionsFromHandleLines can derive the lists again.
    freePositionLists();
    if (rc == RUVO_OK) {
        outputValid = 1;
        builtFor = stampContent(this);
    }
}

// ---- Dragged split lines ---------------------------------------------------

int entitySplitGroup::positionListKind(int index) const {
    // An index of -1 asks about the layout as a whole. Only a grid looks at the index: its column
    // lines come first, its row lines start at gridRowLineStart.
    switch (params.splitMode & 7) {
        case SPLIT_MODE_X:
            return SPLIT_LIST_X;
        case SPLIT_MODE_Y:
            return SPLIT_LIST_Y;
        case SPLIT_MODE_RADIAL:
            return (params.splitFlags & SPLIT_FLAG_RING_HORIZONTAL) ? SPLIT_LIST_X : SPLIT_LIST_Y;
        case SPLIT_MODE_GRID:
            if (index < 0) return SPLIT_LIST_GRID;
            return static_cast<uint32_t>(index) < gridRowLineStart ? SPLIT_LIST_GRID_COLUMN : SPLIT_LIST_GRID_ROW;
        default:
            return SPLIT_LIST_NONE;
    }
}

// Turns the lines into signed distances between neighbours, one fewer than there are lines. With
// fewer than two lines it succeeds but leaves listsPresent false.
int entitySplitGroup::positionsFromHandleLines(int kind) {
    freePositionLists();
    if (!pairList || pairCount < 2) return RUVO_OK;
    try {
        if (kind == SPLIT_LIST_X) {
            for (uint32_t i = 0; i + 1 < pairCount; ++i) positionsX.push_back(pairList[i + 1].a.x - pairList[i].a.x);
        } else if (kind == SPLIT_LIST_Y) {
            for (uint32_t i = 0; i + 1 < pairCount; ++i) positionsY.push_back(pairList[i + 1].a.y - pairList[i].a.y);
        } else if (kind == SPLIT_LIST_GRID_COLUMN || kind == SPLIT_LIST_GRID_ROW) {
            // The index of the first row line. The column loop stops short of it, so no distance
            // is taken from the last column line to the first row line. With three column and four
            // row lines, X gets two values and Y three.
            const uint32_t rows = gridRowLineStart;
            for (uint32_t i = 0; i + 1 < rows && i + 1 < pairCount; ++i)
                positionsX.push_back(pairList[i + 1].a.x - pairList[i].a.x);
            for (uint32_t i = rows; i + 1 < pairCount; ++i) positionsY.push_back(pairList[i + 1].a.y - pairList[i].a.y);
        }
    } catch (const std::bad_alloc &) {
        // A half-filled list is dropped, so that no layout works with part of the widths.
        freePositionLists();
        showGroupFailure(engine, RUVO_ERROR_NO_MEMORY, wxEmptyString);
        return RUVO_ERROR_NO_MEMORY;
    }
    listsPresent = true;
    return RUVO_OK;
}

// False means nothing was changed. True does not promise the exact position, since
// adjustSplitPosition may put the line midway between its neighbours.
bool entitySplitGroup::moveSplitLine(int index, double position) {
    if (index <= 0 || !pairList || static_cast<uint32_t>(index) + 1 >= pairCount) return false;
    const int kind = positionListKind(index);
    const bool alongX = kind == SPLIT_LIST_X || kind == SPLIT_LIST_GRID_COLUMN;
    // The first and last line of each direction stay where they are.
    if (kind == SPLIT_LIST_GRID_ROW && static_cast<uint32_t>(index) <= gridRowLineStart) return false;
    if (kind == SPLIT_LIST_GRID_COLUMN && static_cast<uint32_t>(index) + 1 >= gridRowLineStart) return false;
    drvx_point_pair &line = pairList[index];
    if (line.flag == 0) return false;
    if (alongX)
        line.a.x = line.b.x = position;
    else
        line.a.y = line.b.y = position;
    // The handle has to follow first: adjustSplitPosition copies the handle's place back into the
    // line and would otherwise undo the move.
    lineToHandle(static_cast<uint32_t>(index));
    // This can rebuild the group, which releases pairList, so line must not be used afterwards.
    adjustSplitPosition(index);
    return true;
}

void entitySplitGroup::adjustSplitPosition(int index) {
    if (index <= 0 || !pairList || static_cast<uint32_t>(index) + 1 >= pairCount) return;
    freePositionLists();
    const int kind = positionListKind(index);
    const bool alongX = kind == SPLIT_LIST_X || kind == SPLIT_LIST_GRID_COLUMN;
    // The canvas dragged the handle; the line goes where it was left.
    if (static_cast<uint32_t>(index) < lineHandles.size() && handles == lineHandles.data() && pairList[index].flag) {
        const elementHandle &h = lineHandles[index];
        if (alongX)
            pairList[index].a.x = h.x0;
        else
            pairList[index].a.y = h.y0;
    }
    auto coord = [alongX](drvx_point_pair &p) -> double & { return alongX ? p.a.x : p.a.y; };
    const double before = coord(pairList[index - 1]);
    const double after = coord(pairList[index + 1]);
    double &here = coord(pairList[index]);
    // The lines follow the process order, so the flags decide whether coordinates rise or fall
    // with the index, and with that which neighbour is the lower limit.
    const bool ascending =
        alongX ? startsAtLeft(params.splitFlags) : !(params.splitFlags & SPLIT_FLAG_TOP_TO_BOTTOM);
    const bool between = ascending ? (before < here && here < after) : (after < here && here < before);
    // A line dropped on or beyond a neighbour goes to the middle, which keeps the order and avoids
    // a part without width: between 0 and 200, a drop at 250 ends at 100.
    if (!between) here = (before + after) / 2.0;
    if (alongX)
        pairList[index].b.x = pairList[index].a.x;
    else
        pairList[index].b.y = pairList[index].a.y;
    lineToHandle(static_cast<uint32_t>(index));
    // Keeps all current lines as widths, because the rebuild discards the lines themselves. If
    // that fails, the parts stay as they are.
    if (positionsFromHandleLines(kind) != RUVO_OK) return;
    // Both are needed: clearing outputValid passes the first test in rebuild, and the full flag
    // passes the one for fixed positions.
    outputValid = 0;
    rebuild(1, 1);
}
