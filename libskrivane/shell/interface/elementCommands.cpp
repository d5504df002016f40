/*
 * Carries out numbered commands on one of three scopes: the output matrix, a single element or the
 * whole project. Selecting commands record the scope in the shared command state, and later
 * commands act on it, so a scope has to be chosen first. Element-scope numbers are relayed to the
 * GUI thread, where runScoped tries the output matrix, then the element, then the project; element
 * work is split further into geometry, placement, record and tree commands. Results go through the
 * pointer carried in the value slot, and the return code tells success. The tree's mutex is taken
 * inside the relayed work and released before another relay call.
 */
#include "shell/interface/elementCommands.h"

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "model/commandRelay.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"
#include "model/result_callback.h"

namespace {

// NC_GET_KIND receives only a pointer and no length, so the caller's buffer has to have at least
// this many bytes.
constexpr int KIND_BUFFER_SIZE = 100;

// Kind names of the element plug-ins, found by a part of the library name.
const struct {
    // Compared with Contains against the whole path, case-sensitive, and the first hit wins. An
    // entry whose text is part of another entry's text would have to stand after it.
    const char *library;
    const char *kind;
} kKindNames[] = {
    {"pexo_pri_barcode", "PriBarcode"},
    {"pexo_pri_bezier", "PriBezier"},
    {"pexo_pri_circle", "PriCircle"},
    {"pexo_pri_delay", "PriDelay"},
    {"pexo_pri_dot", "PriDot"},
    {"pexo_pri_exttrigger", "PriExtTrig"},
    {"pexo_pri_serialport", "PriSerPort"},
    {"pexo_pri_laseroutput", "PriLaserOut"},
    {"pexo_pri_line", "PriLine"},
    {"pexo_pri_motion", "PriMotion"},
    {"pexo_pri_polygon", "PriPolygon"},
    {"pexo_pri_rectangle", "PriRectangle"},
    {"pexo_pri_spiral", "PriSpiral"},
    {"pexo_pri_text", "PriText"},
    {"pexo_pri_triangle", "PriTriangle"},
    {"pexo_pri_zshifter", "PriZShifter"},
    {"pexo_add_hatch", "AddHatch"},
    {"pexo_post_curve", "PostCurve"},
    {"pexo_post_sine", "PostSine"},
    {"pexo_input_serialnum", "InSerial"},
};

// The element-scope commands: they act on what the scope selects.
const int kElementScopeCommands[] = {
    // geometry and matrix
    NC_SET_ENT_GEOM_DATA, NC_SET_ENT_GEOM_SIZE, NC_GET_ENT_GEOM_DATA, NC_GET_ENT_TRANS_GEOM_DATA, NC_GET_ENT_GEOM_SIZE,
    NC_RESET_ENT_MTX, NC_SET_ENT_MTX, NC_GET_ENT_MTX,
    // placement
    NC_SET_SCALE_X, NC_SET_SCALE_Y, NC_SET_SCALE_Z, NC_SET_SIZE_X, NC_SET_SIZE_Y, NC_SET_SIZE_Z, NC_SET_ROT_X,
    NC_SET_ROT_Y, NC_SET_ROT_Z, NC_SET_POS_X, NC_SET_POS_Y, NC_SET_POS_Z, NC_SET_APPLY, NC_GET_POS_X, NC_GET_POS_Y,
    NC_GET_POS_Z, NC_GET_SIZE_X, NC_GET_SIZE_Y, NC_GET_SIZE_Z, NC_GET_SCALE_X, NC_GET_SCALE_Y, NC_GET_SCALE_Z,
    NC_GET_ROT_X, NC_GET_ROT_Y, NC_GET_ROT_Z,
    // record fields
    NC_SET_ARR_CNT_X, NC_SET_ARR_CNT_Y, NC_SET_ARR_CNT_Z, NC_SET_ARR_DIST_X, NC_SET_ARR_DIST_Y, NC_SET_ARR_DIST_Z,
    NC_SET_LOOP_REPEAT, NC_SET_LOOP_THICKNESS, NC_SET_LOOP_Z_OFFS_PER_REP, NC_SET_SKIP_MARKS, NC_SET_SKIP_OFFSET,
    NC_GET_LOOP_REPEAT, NC_GET_LOOP_THICKNESS, NC_GET_LOOP_Z_OFFS_PER_REP, NC_GET_SKIP_MARKS, NC_GET_SKIP_OFFSET,
    NC_GET_ELEM_FLAGS, NC_SET_ELEM_FLAGS, NC_GET_ELEM_HEAD_FLAGS, NC_SET_ELEM_HEAD_FLAGS, NC_SET_USER_ID,
    NC_GET_USER_ID, NC_SET_PEN, NC_GET_PEN, NC_SET_PEN_REP, NC_GET_PEN_REP, NC_GET_TYPE, NC_GET_KIND,
    // tree, selection and groups
    NC_DELETE_ENT, NC_SET_SEL_ENT, NC_SET_SEL_ENT_INHIB, NC_IS_SEL_ENT, NC_DUPLICATE_ENT, NC_MOVE_TOP_BOT,
    NC_MOVE_UP_DOWN, NC_REPARENT, NC_FINALISE, NC_UN_GROUP_SELECTED, NC_GROUP_COLL_SELECTED, NC_GROUP_EXP_SELECTED, NC_AUTO_ARR, NC_RESLICE, NC_SHOW_SLICE,
    NC_MARK_SLICE};

// The gate in front of runScoped: a number missing from the list makes runElementCommand return
// false, so a new case in one of the scope functions stays unreachable until its number is added
// to the list too.
bool isElementScopeCommand(int number) {
    return std::find(std::begin(kElementScopeCommands), std::end(kElementScopeCommands), number) !=
           std::end(kElementScopeCommands);
}

// Null without a project; callers test the result before they use it.
entityGroup *rootGroup() { return projectDataPtr ? projectDataPtr->rootGroup : nullptr; }

// Element-tree work in the calling thread happens under the tree's mutex,
// never while the thread waits for the relay.
class treeLock : public ruvoMutexLocker {
  public:
    // The mutex is looked up when the lock is made. Blocks in this code that go on to call the
    // relay close the lock's scope first.
    treeLock() : ruvoMutexLocker(projectDataPtr ? projectDataPtr->entityMutex : nullptr) {}
};

// Rounds half away from zero; beyond the int range the value saturates.
int roundToInt(double r) {
    // NaN fails every comparison below and would reach the cast, whose result is then undefined.
    if (std::isnan(r)) return 0;
    // Half is added away from zero and the rest cut off: 2.5 becomes 3.0 and gives 3, -2.5 becomes
    // -3.0 and gives -3, 2.4 becomes 2.9 and gives 2.
    const double v = r >= 0.0 ? std::trunc(r + 0.5) : std::trunc(r - 0.5);
    // The range is tested while the value is still a double, because casting a double outside the
    // int range is undefined.
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Gives 0, 1 or 2 for X, Y and Z. It relies on the three numbers of a family following each other
// in this order, with first being the X command.
int axisOf(int number, int first) { return number - first; }

// Anything other than 0 or 1 reads z, so the axis has to come from axisOf with the matching first
// number.
double coordinate(const drvx_point &p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Builds the three arguments of a transform that acts on one axis. The fill is the value that
// changes nothing: 0 for moves and turns, 1 for scaling. Axis 1 with v 2.5 and fill 1 gives 1,
// 2.5, 1.
void onAxis(int axis, double v, double fill, double out[3]) {
    out[0] = out[1] = out[2] = fill;
    out[axis] = v;
}

// A box that holds nothing has its corners the wrong way round.
bool boxIsEmpty(const entityBase *e) { return e->cornerTopLeft.x > e->cornerBottomRight.x; }

double topLeft(const entityBase *e, int axis) { return coordinate(e->cornerTopLeft, axis); }
// Absolute, so it does not matter which corner has the greater coordinate: corners at 12 and 4
// give 8, just as 4 and 12 do. An empty box therefore shows a positive extent as well, which is
// why boxIsEmpty is asked separately.
double extent(const entityBase *e, int axis) {
    return std::fabs(coordinate(e->cornerTopLeft, axis) - coordinate(e->cornerBottomRight, axis));
}
double middle(const entityBase *e, int axis) {
    return (coordinate(e->cornerTopLeft, axis) + coordinate(e->cornerBottomRight, axis)) / 2.0;
}

// Points an array from drvx_geom_realloc can hold: libdrvx hands out plain
// heap blocks (drvx_geom_release frees them), whose usable size bounds them.
uint32_t arrayCapacity(const drvx_point *points) {
    // Without an array the only count that passes NC_SET_ENT_GEOM_SIZE is 0.
    if (!points) return 0;
    // The pointer must be the start of a heap block, as malloc_usable_size accepts nothing else.
    // The division drops a partial point at the end. The usable size can exceed what was
    // requested, so this bounds memory access and says nothing of how many points were filled in.
    const size_t n = malloc_usable_size(const_cast<drvx_point *>(points)) / sizeof(drvx_point);
    // Point counts are 32 bits wide, so a larger capacity saturates instead of wrapping to a small
    // number.
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// The element's output stands for an earlier geometry: it goes, so that no
// one reads it with the new point count.
void dropOutput(entityBase *e) {
    drvx_geom_release(e->output);
    // Cleared at once, so that NC_GET_ENT_TRANS_GEOM_DATA finds no output instead of a released
    // block.
    e->output = nullptr;
    // With the mark at 0, the next bringUpToDate regenerates the output, provided the element has
    // geometry.
    e->outputValid = 0;
}

// Output, statistics and box of the element made current: stale outputs
// are regenerated (transform, re-render), groups gather their children.
void bringUpToDate(entityBase *e) {
    if (entityGroup *g = asGroup(e)) {
        // Children come first, because the group gathers its own box from theirs.
        for (entityBase *child : g->children) bringUpToDate(child);
        // With neither children nor geometry there is nothing to gather; the box is reset so that
        // no extent of former children remains.
        if (g->children.empty() && !g->geometry) {
            g->resetBoundingBox();
            return;
        }
        // The first argument is true only for a slice that has geometry of its own and a stale
        // output; other groups pass false.
        g->refreshOutput(e->type == ENTITY_TYPE_SLICE && !e->outputValid && e->geometry, false);
        return;
    }
    // An output still marked valid is left alone, so whoever changes an element has to clear
    // outputValid before calling this.
    if (!e->outputValid && e->geometry) e->updateOutput(true, true, false);
}

// Position (um) or size (0.1 um) of the element's box along one axis.
int readPositionOrSize(entityBase *e, int number, valueSlot v) {
    int *out = slotPointer<int>(v);
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    treeLock lock;
    // The box may still describe the state before the last change, so it is refreshed before
    // either corner is read.
    bringUpToDate(e);
    // An empty element or project has no position and no size.
    if (boxIsEmpty(e)) return RUVO_ERROR_NOT_APPLICABLE;
    // Position and size share this reader and are told apart by number, which relies on the
    // position getters lying below the size getters. A corner at 12.5 mm is returned as 12500, an
    // extent of 12.5 mm as 125000.
    if (number <= NC_GET_POS_Z)
        *out = roundToInt(topLeft(e, axisOf(number, NC_GET_POS_X)) * 1000.0);
    else
        *out = roundToInt(extent(e, axisOf(number, NC_GET_SIZE_X)) * 10000.0);
    return RUVO_OK;
}

// Rotation about one axis in thousandths of a degree, signed as the
// setters take it; no matrix is no rotation.
int rotationOf(const drvx_matrix *m, int axis) {
    // These zeros are the answer when there is no matrix.
    double a[3] = {0.0, 0.0, 0.0};
    if (m) drvx_matrix_get_rotation(m, &a[0], &a[1], &a[2]);
    // The sign is turned between matrix and caller: an angle of -30 degrees read from the matrix
    // is returned as 30000.
    return roundToInt(-a[axis] * 1000.0);
}

// After moves, scaling and size changes.
void invalidateCommandElement(entityBase *e) {
    // Marks the element stale. A group is then rebuilt and refreshed at once, while a single
    // element stays marked until a reader or the caller regenerates it.
    e->outputValid = 0;
    if (entityGroup *g = asGroup(e)) {
        g->rebuild(1, 1);
        // Has to follow the rebuild, so that the box describes the rebuilt children.
        bringUpToDate(g);
    } else if (e->type == ENTITY_TYPE_PRIMARY) {
        // A primary's sub-elements keep their own outputs, which are stale as well once the
        // primary has changed.
        if (entityGroup *sub = e->getSubElements())
            for (entityBase *s : sub->children) s->outputValid = 0;
    }
}

// Every group above the element gathers its box again.
void updateAncestorBoxes(entityBase *e) {
    // Goes from the nearest group outwards, so each outer group reads inner boxes that are already
    // current. The element's own box is not touched here.
    for (entityBase *p = e->parent; p; p = p->parent)
        if (entityGroup *g = asGroup(p)) g->updateBoundingBox(nullptr);
}

// Scaling keeps the middle of the box along the axis in place.
void scaleAboutMiddle(entityBase *e, int axis, double factor) {
    // Read once before the first move, because the same value is needed to move back. The box has
    // to be current, which both callers ensure with bringUpToDate. A box from 10 to 20 with factor
    // 2 has its middle at 15: it moves to -5..5, grows to -10..10 and returns as 5..25.
    const double c = middle(e, axis);
    double d[3], f[3];
    onAxis(axis, -c, 0.0, d);
    e->translate(d[0], d[1], d[2], true, false);
    // Here the fill is 1, so the other two axes keep their size; 0 would flatten them.
    onAxis(axis, factor, 1.0, f);
    e->scale(f[0], f[1], f[2], true);
    onAxis(axis, c, 0.0, d);
    e->translate(d[0], d[1], d[2], true, false);
}

// The centre of the working area of a head, mm.
drvx_point workingAreaCentre(int head) {
    // The settings are in micrometres, hence the division by 1000. Y is subtracted where x and z
    // are added: offsets 0 with sizes 100000 give x 50 and y -50. There must be a project; the
    // callers have tested for it or for its root group.
    const projectSettings &s = projectDataPtr->settings;
    return drvx_point{(s.fieldOffsetX[head] + s.fieldSizeX[head] / 2.0) / 1000.0,
                      (s.fieldOffsetY[head] - s.fieldSizeY[head] / 2.0) / 1000.0,
                      (s.fieldOffsetZ[head] + s.fieldSizeZ[head] / 2.0) / 1000.0, 0};
}

// Rotation by thousandths of a degree about one axis: the whole project
// turns about the working area of the command head, an element about its
// own centre.
int rotateFromSlot(entityBase *e, int number, valueSlot v, bool aboutWorkingArea) {
    // Turning is refused while a marking run is busy, before anything has been read or changed.
    if (isMarkingBusy()) return RUVO_ERROR_BUSY;
    double a[3];
    // The slot holds thousandths of a degree: 90000 on the Z command gives the angles 0, 0, 90.
    onAxis(axisOf(number, NC_SET_ROT_X), slotInt(v) / 1000.0, 0.0, a);
    const drvx_point areaCentre = aboutWorkingArea ? workingAreaCentre(commandState().commandHead) : drvx_point{};
    treeLock lock;
    // The element's own centre is read under the lock, as it belongs to the tree; the working area
    // comes from the settings and was computed before.
    const drvx_point centre = aboutWorkingArea ? areaCentre : e->centre;
    e->rotate(&centre, a[0], a[1], a[2]);
    return RUVO_OK;
}

// The element is part of the project (compared by address, nothing of a
// possibly deleted element is read).
bool isInTree(const entityGroup *group, const entityBase *e) {
    // Only members reached from the live tree are dereferenced; e itself is just compared. Besides
    // nested groups, the search covers a child's sub-elements and its input element, which are not
    // in any children list of the groups above.
    for (const entityBase *child : group->children) {
        if (child == e) return true;
        if (const entityGroup *sub = child->getSubElements())
            if (isInTree(sub, e)) return true;
        if (child->getInputElement() == e) return true;
        if (const entityGroup *g = asGroup(child))
            if (isInTree(g, e)) return true;
    }
    return false;
}

// The root counts as live although no group lists it. Callers hold the tree lock, both for the
// walk and so that the answer still holds when they act on it.
bool isLive(const entityBase *e) {
    entityGroup *root = rootGroup();
    return e && root && (e == root || isInTree(root, e));
}

// Looks at direct members only: an element inside a selected group is not found here, while
// NC_IS_SEL_ENT asks containsRecursive.
bool isSelected(const entityBase *e) {
    const entityGroup *sel = projectDataPtr ? projectDataPtr->selectionGroup : nullptr;
    return sel && std::find(sel->children.begin(), sel->children.end(), e) != sel->children.end();
}

// Tries three sources in turn: the recorded path, the path of the bound library and, with neither
// path nor library, the fixed name Static. A path is first looked up in kKindNames; one that
// contains pexo_pri_line gives PriLine.
wxString kindName(const entityBase *e, bool *valid) {
    *valid = true;
    wxString path = ruvo_unicode_charToStringUTF16BE(e->record.libraryPath, ENTITY_LIBRARY_PATH_CHARS);
    // The record learns its library's path only when the project is saved;
    // an element made by keys names its plug-in through the library it is
    // bound to.
    if (path.empty() && e->library) path = e->library->getPath();
    if (path.empty()) {
        if (!e->library) return "Static";
        *valid = false;  // a plug-in without a name
        return wxString();
    }
    for (const auto &k : kKindNames)
        if (path.Contains(k.library)) return k.kind;
    // Paths stored on other systems use backslashes.
    const size_t slash = path.find_last_of("/\\");
    // For a library the table does not know, the file name with its extension is the kind:
    // /plugins/custom.so gives custom.so. A path without any separator is returned whole.
    return slash == wxString::npos ? path : path.Mid(slash + 1);
}

// -------------------------------------------------------------------------
// The selection without a view switcher.

uint32_t lastSelectedUid = 0;

// Handles both selection commands on the project's selection group. The group is changed under the
// lock; the host is told after it, and only when the selected uid differs from the one reported
// last.
int selectInProject(commandRelay::command &cmd, bool add) {
    projectData *project = projectDataPtr;
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel) return RUVO_OK;
    entityBase *element = cmd.element;
    {
        // The block ends the lock before the result callback below, so a host that calls back into
        // the engine does not do so while the tree is held.
        treeLock lock;
        // The root stands for the whole project; it is never a member of the selection.
        if (element && (element == project->rootGroup || !isLive(element))) return RUVO_ERROR_NOT_APPLICABLE;
        // A null element means deselect. When nothing was selected, this ends early and no
        // callback is made.
        if (!element) {
            if (sel->children.empty()) return RUVO_OK;
            sel->forgetChildren();
        } else if (!isSelected(element)) {
            // With add the present members stay and the element joins them; without it the element
            // becomes the only member.
            if (!add) sel->forgetChildren();
            sel->addChild(element, nullptr, false, false);
        }
    }
    // Uid 0 stands for no selection, which is also the value lastSelectedUid starts with.
    const uint32_t uid = element ? element->uid : 0;
    if (uid != lastSelectedUid) {
        // Stored before the callback, so a selection made from inside the callback compares
        // against the new uid.
        lastSelectedUid = uid;
        if (hasResultCallback()) callResultCallback(10, 1, static_cast<int>(uid), 0, 0, 0.0, nullptr);
    }
    return RUVO_OK;
}

// -------------------------------------------------------------------------
// Element-tree work, run in the GUI thread through the relay.

int moveInGroup(entityBase *e, int number, int direction) {
    // Runs as relayed work, so the element is checked again here, under the lock, and not just
    // when the command was accepted.
    treeLock lock;
    entityGroup *root = rootGroup();
    if (!root || !isLive(e)) return RUVO_ERROR_INVALID_INPUT;
    bool moved;
    // Direction -1 is up and 1 is down. For NC_MOVE_TOP_BOT the flag is true for -1; for
    // NC_MOVE_UP_DOWN the sign picks one of two single steps.
    if (number == NC_MOVE_TOP_BOT)
        moved = root->moveToEndByUid(e->uid, direction < 0);
    else
        moved = direction < 0 ? root->moveUpByUid(e->uid) : root->moveDownByUid(e->uid);
    return moved ? RUVO_OK : RUVO_ERROR_INVALID_INPUT;
}

// Moves the element with the given uid out of its present group into target. All checks come
// before the first change, so a refused call leaves the tree as it was.
int reparent(entityGroup *target, uint32_t uid) {
    treeLock lock;
    entityGroup *root = rootGroup();
    if (!root || !isLive(target)) return RUVO_ERROR_INVALID_INPUT;
    entityBase *moved = root->findByUid(uid, false);
    entityGroup *from = moved ? asGroup(moved->parent) : nullptr;
    // The parent pointer alone is not enough: the parent has to list the element as a child,
    // otherwise there is nothing detachChild could take out.
    if (!from || std::find(from->children.begin(), from->children.end(), moved) == from->children.end())
        return RUVO_ERROR_INVALID_INPUT;
    // A group cannot take itself or one of the groups it lies in.
    if (moved == target) return RUVO_ERROR_INVALID_INPUT;
    // Putting a group into one of its own descendants would close a loop, cut off from the root,
    // in which recursive walks would not end.
    if (entityGroup *g = asGroup(moved))
        if (g->containsRecursive(target)) return RUVO_ERROR_INVALID_INPUT;
    // Already in place: the element keeps its position among its siblings.
    if (from == target) return RUVO_OK;
    // Detached before it is added, so the element is never a child of two groups at once.
    from->detachChild(moved, true);
    moved->parent = target;
    target->addChild(moved, moved->getUiParameters(), true, false);
    updateAncestorBoxes(target);
    return RUVO_OK;
}

// -------------------------------------------------------------------------
// The scopes.

int runOutputMatrixCommand(int number, valueSlot v) {
    // The output matrix is made on demand by the setters through ensureOutMtx. Getters do not
    // create it and answer RUVO_ERROR_NO_RESOURCES while there is none.
    const namedCommandState &s = commandState();
    switch (number) {
        case NC_SET_ROT_X:
        case NC_SET_ROT_Y:
        case NC_SET_ROT_Z: {
            // The turn needs the project's settings for the centre of the working area; the
            // position setters below work without a project.
            if (!projectDataPtr) return RUVO_ERROR_INVALID_INPUT;
            ensureOutMtx();
            drvx_matrix *m = g_outMtx;
            if (!m) return RUVO_ERROR_NO_MEMORY;
            double a[3];
            // Thousandths of a degree become degrees, on the commanded axis only.
            onAxis(axisOf(number, NC_SET_ROT_X), slotInt(v) / 1000.0, 0.0, a);
            const drvx_point c = workingAreaCentre(s.commandHead);
            const drvx_vector3d centre{c.x, c.y, c.z};
            drvx_matrix_rotate(m, &centre, a[0], a[1], a[2]);
            return RUVO_OK;
        }
        case NC_SET_POS_X:
        case NC_SET_POS_Y:
        case NC_SET_POS_Z: {
            ensureOutMtx();
            drvx_matrix *m = g_outMtx;
            if (!m) return RUVO_ERROR_NO_MEMORY;
            double d[3];
            // Micrometres to millimetres: 2500 on the X command gives the move 2.5, 0, 0.
            onAxis(axisOf(number, NC_SET_POS_X), slotInt(v) / 1000.0, 0.0, d);
            drvx_matrix_translate(m, d[0], d[1], d[2]);
            return RUVO_OK;
        }
        case NC_GET_POS_X:
        case NC_GET_POS_Y:
        case NC_GET_POS_Z: {
            int *out = slotPointer<int>(v);
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            // No matrix is reported as an error here, unlike an element's rotation, which reads as
            // 0 without a matrix.
            if (!g_outMtx) return RUVO_ERROR_NO_RESOURCES;
            double t[3];
            drvx_matrix_get_translation(g_outMtx, &t[0], &t[1], &t[2]);
            *out = roundToInt(t[axisOf(number, NC_GET_POS_X)] * 1000.0);
            return RUVO_OK;
        }
        case NC_GET_ROT_X:
        case NC_GET_ROT_Y:
        case NC_GET_ROT_Z: {
            int *out = slotPointer<int>(v);
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            if (!g_outMtx) return RUVO_ERROR_NO_RESOURCES;
            *out = rotationOf(g_outMtx, axisOf(number, NC_GET_ROT_X));
            return RUVO_OK;
        }
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}

// The project supports turning, moving and reading position, size and rotation, all on the root
// group. Other element-scope commands end in the default case as invalid input.
int runProjectCommand(int number, valueSlot v) {
    entityGroup *root = rootGroup();
    if (!root) return RUVO_ERROR_INVALID_INPUT;
    switch (number) {
        case NC_SET_ROT_X:
        case NC_SET_ROT_Y:
        case NC_SET_ROT_Z:
            // True picks the working area of the command head as the centre, not the root's own.
            return rotateFromSlot(root, number, v, true);
        case NC_SET_POS_X:
        case NC_SET_POS_Y:
        case NC_SET_POS_Z: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            double d[3];
            // The value is a distance to move, not a target: nothing is subtracted from it, while
            // the position setter of an element first works out the way from its present corner.
            onAxis(axisOf(number, NC_SET_POS_X), slotInt(v) / 1000.0, 0.0, d);
            treeLock lock;
            root->translate(d[0], d[1], d[2], true, false);
            return RUVO_OK;
        }
        case NC_GET_POS_X:
        case NC_GET_POS_Y:
        case NC_GET_POS_Z:
        case NC_GET_SIZE_X:
        case NC_GET_SIZE_Y:
        case NC_GET_SIZE_Z:
            return readPositionOrSize(root, number, v);
        case NC_GET_ROT_X:
        case NC_GET_ROT_Y:
        case NC_GET_ROT_Z: {
            int *out = slotPointer<int>(v);
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            *out = rotationOf(root->matrix, axisOf(number, NC_GET_ROT_X));
            return RUVO_OK;
        }
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}

// Writes an int result; 16 for a null pointer.
int putInt(valueSlot v, int value) {
    int *out = slotPointer<int>(v);
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    *out = value;
    return RUVO_OK;
}

// Keeps a computed repeat count within the 16 bits of the record; fractions are cut off. Zero
// thickness arrives as ceil(0) - 1 = -1 and becomes 0.
uint16_t clampRepeats(double r) {
    if (std::isnan(r) || r <= 0.0) return 0;
    return r >= 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

// Record fields; busy checks where the setter is busy.
int runRecordCommand(entityBase *e, int number, valueSlot v) {
    // Works in two stages: the getters and the user id answer in the first switch and so stay
    // usable during a marking run, while the other setters follow after the busy check. The
    // caller, runOnElement, holds the tree lock.
    entityRecord &r = e->record;
    const namedCommandState &s = commandState();
    // Indexes the pens and penRepeats arrays of the record; NC_SELECT_PEN accepts 0 to 9 only.
    const int penSlot = s.commandPenList;
    switch (number) {
        case NC_SET_USER_ID:
            // Negative user ids are refused; 0 is allowed.
            if (slotInt(v) < 0) return RUVO_ERROR_INVALID_INPUT;
            r.userId = slotInt(v);
            return RUVO_OK;
        case NC_GET_LOOP_REPEAT:
            return putInt(v, r.repeatMarks);
        case NC_GET_LOOP_THICKNESS:
            return putInt(v, r.thickness);
        case NC_GET_LOOP_Z_OFFS_PER_REP:
            return putInt(v, r.zOffsetPerRepeat);
        case NC_GET_SKIP_MARKS:
            return putInt(v, r.skipMarks);
        case NC_GET_SKIP_OFFSET:
            return putInt(v, r.skipOffset);
        case NC_GET_ELEM_FLAGS:
            // The cast keeps all bits, so flags with the top bit set arrive as a negative number.
            return putInt(v, static_cast<int>(r.flags));
        case NC_GET_ELEM_HEAD_FLAGS:
            return putInt(v, r.headFlags);
        case NC_GET_USER_ID:
            return putInt(v, r.userId);
        case NC_GET_PEN:
            return putInt(v, r.pens[penSlot]);
        case NC_GET_PEN_REP:
            return putInt(v, r.penRepeats[penSlot]);
        case NC_GET_TYPE:
            return putInt(v, e->type);
        case NC_GET_KIND: {
            char *buffer = slotPointer<char>(v);
            if (!buffer) return RUVO_ERROR_INVALID_INPUT;
            // Cleared by kindName when a bound library has no path; the caller's buffer is then
            // left unwritten.
            bool valid = true;
            const wxString kind = kindName(e, &valid);
            if (!valid) return RUVO_ERROR_INVALID_INPUT;
            ruvo_unicode_stringToCharASCII(kind, buffer, KIND_BUFFER_SIZE);
            return RUVO_OK;
        }
        default:
            break;
    }
    // The setters below change the project.
    if (isMarkingBusy()) return RUVO_ERROR_BUSY;
    const int32_t i = slotInt(v);
    switch (number) {
        case NC_SET_ARR_CNT_X:
            r.copiesX = i;
            break;
        case NC_SET_ARR_CNT_Y:
            r.copiesY = i;
            break;
        case NC_SET_ARR_CNT_Z:
            r.copiesZ = i;
            break;
        case NC_SET_ARR_DIST_X:
            r.copyDistanceX = i;
            break;
        case NC_SET_ARR_DIST_Y:
            r.copyDistanceY = i;
            break;
        case NC_SET_ARR_DIST_Z:
            r.copyDistanceZ = i;
            break;
        case NC_SET_LOOP_REPEAT: {
            // The repeats are the passes after the first one, hence the + 1 below: 4 repeats with
            // an offset of 20 give a thickness of 5 * 20 = 100.
            r.repeatMarks = slotU16(v);
            // Multiplied in 64 bits, because the product can exceed 32 bits; the next step clamps
            // it to the field's range.
            const int64_t thickness = (int64_t(r.repeatMarks) + 1) * r.zOffsetPerRepeat;
            r.thickness = static_cast<int32_t>(std::clamp<int64_t>(thickness, INT32_MIN, INT32_MAX));
            break;
        }
        case NC_SET_LOOP_THICKNESS:
            r.thickness = i;
            // The number of passes is rounded up so that they cover the thickness: 100 with an
            // offset of 30 gives ceil(3.33) - 1 = 3 repeats, that is 4 passes. The thickness stays
            // 100 as given. An offset of 0 or less leaves the repeats alone and avoids the
            // division by zero.
            if (r.zOffsetPerRepeat > 0)
                r.repeatMarks = clampRepeats(std::ceil(static_cast<double>(i) / r.zOffsetPerRepeat) - 1.0);
            break;
        case NC_SET_LOOP_Z_OFFS_PER_REP:
            r.zOffsetPerRepeat = i;
            // Here the thickness is the value kept and the repeats follow: thickness 100 with a
            // new offset of 50 gives 2 - 1 = 1 repeat.
            if (i > 0) r.repeatMarks = clampRepeats(std::ceil(static_cast<double>(r.thickness) / i) - 1.0);
            break;
        case NC_SET_SKIP_MARKS:
            r.skipMarks = slotU16(v);
            break;
        case NC_SET_SKIP_OFFSET:
            r.skipOffset = slotU16(v);
            break;
        case NC_SET_ELEM_FLAGS:
            r.flags = slotUnsigned(v);
            break;
        case NC_SET_ELEM_HEAD_FLAGS:
            r.headFlags = slotByte(v);
            break;
        case NC_SET_PEN: {
            // Pen list 9 has no list of its own; the element model checks
            // every pen slot against the first list.
            const penList *list =
                projectDataPtr ? projectDataPtr->penLists[penSlot < SKRV_HEAD_COUNT ? penSlot : 0] : nullptr;
            // The index has to name an existing pen of the list, so an empty or absent list
            // refuses every pen.
            if (i < 0 || !list || static_cast<size_t>(i) >= list->size()) return RUVO_ERROR_INVALID_INPUT;
            r.pens[penSlot] = static_cast<uint16_t>(i);
            break;
        }
        case NC_SET_PEN_REP:
            if (i < 0) return RUVO_ERROR_INVALID_INPUT;
            r.penRepeats[penSlot] = static_cast<uint16_t>(i);
            break;
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
    return RUVO_OK;
}

// Where both locks are needed, the tree's mutex is taken first and the element's second; keep this
// order, since the opposite one elsewhere could deadlock.
int runGeometryCommand(entityBase *e, int number, valueSlot v) {
    switch (number) {
        case NC_SET_ENT_GEOM_DATA: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            // The element takes the array over and releases it later, so it has to come from
            // drvx_geom_realloc and the caller must not free it. Null is accepted: it removes the
            // geometry, and the count becomes 0 because a null array has no capacity.
            drvx_point *points = slotPointer<drvx_point>(v);
            treeLock lock;
            ruvoMutexLocker own(e->mutex);
            // A caller may hand back the array the element already holds, for example after
            // editing it in place; releasing it would leave geometry pointing at freed memory.
            if (points != e->geometry) drvx_geom_release(e->geometry);
            e->geometry = points;
            // The count follows with its own command; until then it never
            // reaches beyond the array.
            e->pointCount = std::min(e->pointCount, arrayCapacity(points));
            // Needed even when the pointer is the same, as the points may have changed.
            dropOutput(e);
            return RUVO_OK;
        }
        case NC_SET_ENT_GEOM_SIZE: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            // Read as signed, so that a negative count is refused below and does not turn into a
            // huge unsigned one.
            const int32_t count = slotInt(v);
            treeLock lock;
            ruvoMutexLocker own(e->mutex);
            // A count beyond the array the element holds would be read past its end.
            if (count < 0 || static_cast<uint32_t>(count) > arrayCapacity(e->geometry)) return RUVO_ERROR_INVALID_INPUT;
            e->pointCount = static_cast<uint32_t>(count);
            dropOutput(e);
            return RUVO_OK;
        }
        case NC_GET_ENT_GEOM_DATA:
        case NC_GET_ENT_TRANS_GEOM_DATA: {
            drvx_point **out = slotPointer<drvx_point *>(v);
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            treeLock lock;
            ruvoMutexLocker own(e->mutex);
            const bool transformed = number == NC_GET_ENT_TRANS_GEOM_DATA;
            // A stale output is regenerated before it is copied. Groups are left out and return
            // whatever output they have at the moment.
            if (transformed && !e->outputValid && e->geometry && !e->isGroupKind()) e->updateOutput(true, true, true);
            const drvx_point *source = transformed ? e->output : e->geometry;
            // Nothing to copy is reported as RUVO_ERROR_NO_MORE_DATA, and the caller's pointer
            // stays as it was.
            if (!source || e->pointCount == 0) return RUVO_ERROR_NO_MORE_DATA;
            // The caller gets a copy of its own, to be freed with drvx_geom_release, so it stays
            // valid when the element changes or is deleted.
            drvx_point *copy = drvx_geom_realloc(nullptr, e->pointCount);
            if (!copy) return RUVO_ERROR_NO_MEMORY;
            std::memcpy(copy, source, sizeof(drvx_point) * e->pointCount);
            *out = copy;
            return RUVO_OK;
        }
        case NC_GET_ENT_GEOM_SIZE:
            return putInt(v, static_cast<int>(e->pointCount));
        case NC_RESET_ENT_MTX: {
            treeLock lock;
            if (!e->matrix) return RUVO_ERROR_NO_MEMORY;
            drvx_matrix_unify(e->matrix);
            // Only the mark is cleared: the output is regenerated when someone next brings the
            // element up to date.
            e->outputValid = 0;
            return RUVO_OK;
        }
        case NC_SET_ENT_MTX: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            const double *values = slotPointer<const double>(v);
            if (!values) return RUVO_ERROR_INVALID_INPUT;
            treeLock lock;
            if (!e->matrix) return RUVO_ERROR_NO_MEMORY;
            // The slot carries no length, so the caller's array has to be as large as the matrix's
            // own. The values are taken over unchecked.
            std::memcpy(e->matrix->e, values, sizeof e->matrix->e);
            e->outputValid = 0;
            return RUVO_OK;
        }
        case NC_GET_ENT_MTX: {
            double *values = slotPointer<double>(v);
            if (!values) return RUVO_ERROR_INVALID_INPUT;
            treeLock lock;
            // An element without a matrix reads as the identity, whereas the setter above refuses
            // such an element.
            drvx_matrix identity;
            drvx_matrix_unify(&identity);
            std::memcpy(values, (e->matrix ? e->matrix : &identity)->e, sizeof identity.e);
            return RUVO_OK;
        }
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}

int runPlacementCommand(entityBase *e, int number, valueSlot v) {
    switch (number) {
        case NC_SET_SCALE_X:
        case NC_SET_SCALE_Y:
        case NC_SET_SCALE_Z: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            // The setter takes millionths, so 1500000 is a factor of 1.5; NC_GET_SCALE_X and its
            // siblings return thousandths, 1500 for the same factor.
            const double factor = slotInt(v) / 1000000.0;
            treeLock lock;
            // The middle is taken from the box, so a stale box would scale about the wrong point.
            bringUpToDate(e);
            scaleAboutMiddle(e, axisOf(number, NC_SET_SCALE_X), factor);
            invalidateCommandElement(e);
            // A group was already refreshed by invalidateCommandElement; a single element was only
            // marked there and gets its output here.
            if (!e->isGroupKind()) e->updateOutput(true, false, false);
            return RUVO_OK;
        }
        case NC_SET_SIZE_X:
        case NC_SET_SIZE_Y:
        case NC_SET_SIZE_Z: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            const int axis = axisOf(number, NC_SET_SIZE_X);
            // Tenths of a micrometre, the unit the size getters return: 250000 is 25 mm. Read as
            // unsigned, so the wanted size is never negative.
            const double wanted = slotUnsigned(v) / 10000.0;
            treeLock lock;
            bringUpToDate(e);
            // Without an extent along the axis no factor reaches the size.
            if (boxIsEmpty(e) || !(extent(e, axis) > 0.0)) return RUVO_ERROR_NOT_APPLICABLE;
            // The factor is wanted over present size: 25 mm wanted from 10 mm gives 2.5. The
            // extent was tested to be above 0, so this cannot divide by zero.
            scaleAboutMiddle(e, axis, wanted / extent(e, axis));
            invalidateCommandElement(e);
            return RUVO_OK;
        }
        case NC_SET_ROT_X:
        case NC_SET_ROT_Y:
        case NC_SET_ROT_Z:
            return rotateFromSlot(e, number, v, false);
        case NC_SET_POS_X:
        case NC_SET_POS_Y:
        case NC_SET_POS_Z: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            const int axis = axisOf(number, NC_SET_POS_X);
            treeLock lock;
            // The distance below is measured from the present corner, which has to be current for
            // the element to land on the value.
            bringUpToDate(e);
            // Positions are absolute: the top-left corner lands on the value.
            const double d = boxIsEmpty(e) ? 0.0 : slotInt(v) / 1000.0 - topLeft(e, axis);
            // With a value of 5000 and the corner at 12.0 mm, d is 5.0 - 12.0 = -7.0. An empty box
            // has no corner to measure from and is not moved.
            if (d != 0.0) {
                double t[3];
                onAxis(axis, d, 0.0, t);
                e->translate(t[0], t[1], t[2], true, false);
                if (e->type == ENTITY_TYPE_ADDITIONAL) drvx_matrix_translate(e->matrix, t[0], t[1], t[2]);
                if (entityGroup *root = rootGroup()) root->rebuild(1, 1);
                // The order matters: the rebuild comes first, then the element's box is refreshed,
                // and only then do the groups above gather it.
                bringUpToDate(e);
                updateAncestorBoxes(e);
                if (entityGroup *g = asGroup(e); g && e->type != ENTITY_TYPE_SLICE) g->updateBoundingBox(nullptr);
            }
            invalidateCommandElement(e);
            return RUVO_OK;
        }
        case NC_SET_APPLY: {
            treeLock lock;
            // Has to come before bringUpToDate, which skips outputs still marked valid.
            invalidateOutputRecursive(rootGroup(), e);
            bringUpToDate(e);
            updateAncestorBoxes(e);
            return RUVO_OK;
        }
        case NC_GET_POS_X:
        case NC_GET_POS_Y:
        case NC_GET_POS_Z:
        case NC_GET_SIZE_X:
        case NC_GET_SIZE_Y:
        case NC_GET_SIZE_Z:
            return readPositionOrSize(e, number, v);
        case NC_GET_SCALE_X:
        case NC_GET_SCALE_Y:
        case NC_GET_SCALE_Z:
        case NC_GET_ROT_X:
        case NC_GET_ROT_Y:
        case NC_GET_ROT_Z: {
            int *out = slotPointer<int>(v);
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            treeLock lock;
            // Scale and rotation share this branch, which relies on the scale getters lying below
            // the rotation getters.
            if (number <= NC_GET_SCALE_Z) {
                // Without a matrix the scale is 1, returned as 1000.
                double a[3] = {1.0, 1.0, 1.0};
                if (e->matrix) drvx_matrix_get_scaling(e->matrix, &a[0], &a[1], &a[2]);
                *out = roundToInt(a[axisOf(number, NC_GET_SCALE_X)] * 1000.0);
            } else {
                *out = rotationOf(e->matrix, axisOf(number, NC_GET_ROT_X));
            }
            return RUVO_OK;
        }
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}

// Changes to the tree go through the relay, and the lock is taken inside the relayed function, not
// here. Checks that need no lock are made before relaying.
int runTreeCommand(entityBase *e, int number, valueSlot v) {
    commandRelay &relay = canvasCommandRelay();
    // Null when the element is not a group; the cases below test it before use.
    entityGroup *group = asGroup(e);
    switch (number) {
        case NC_DELETE_ENT:
        case NC_DUPLICATE_ENT:
        case NC_UN_GROUP_SELECTED:
        case NC_AUTO_ARR:
        case NC_SHOW_SLICE:
            return runEditOnElement(e, number, v);
        case NC_SET_SEL_ENT:
        case NC_SET_SEL_ENT_INHIB: {
            const int id = number == NC_SET_SEL_ENT ? TOOLBAR_CMD_SELECT_ELEMENT : TOOLBAR_CMD_SELECT_ELEMENT_ADD;
            // Any value other than 1 clears the whole selection, not just this element.
            if (slotInt(v) != 1) return relay.execute(id, static_cast<entityBase *>(nullptr));
            {
                // The lock covers the test only and is gone before relay.execute; waiting for the
                // GUI thread with the tree held could block both sides.
                treeLock lock;
                if (isSelected(e)) return RUVO_ERROR_INVALID_INPUT;
            }
            return relay.execute(id, e);
        }
        case NC_IS_SEL_ENT: {
            treeLock lock;
            const entityGroup *sel = projectDataPtr ? projectDataPtr->selectionGroup : nullptr;
            // Also 1 for an element that containsRecursive finds inside a selected group.
            return putInt(v, sel && sel->containsRecursive(e) ? 1 : 0);
        }
        case NC_MOVE_TOP_BOT:
        case NC_MOVE_UP_DOWN: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            const int direction = slotInt(v);
            if (direction != -1 && direction != 1) return RUVO_ERROR_INVALID_INPUT;
            // The lambda carries only the address; moveInGroup checks that the element is still in
            // the tree before it reads it.
            return relay.run([e, number, direction] { return moveInGroup(e, number, direction); });
        }
        case NC_REPARENT: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            // An element that is no group can take no children; the command then succeeds without
            // doing anything.
            if (!group) return RUVO_OK;
            const uint32_t uid = slotUnsigned(v);
            return relay.run([group, uid] { return reparent(group, uid); });
        }
        case NC_FINALISE: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            if (!group) return RUVO_OK;
            // Only the value 1 asks for the full rebuild; every other value gives 0.
            const int full = slotInt(v) == 1 ? 1 : 0;
            return relay.run([group, full] {
                treeLock lock;
                // Checked inside the relayed work, before the first use of the group.
                if (!isLive(group)) return RUVO_ERROR_INVALID_INPUT;
                group->rebuild(full, 1);
                return RUVO_OK;
            });
        }
        case NC_GROUP_COLL_SELECTED:
        case NC_GROUP_EXP_SELECTED: {
            const bool expand = number == NC_GROUP_EXP_SELECTED;
            return relay.run([e, expand] {
                // Expanding is a matter of the displayed tree, so both the tree and the element's
                // item in it have to exist.
                if (!hasElementTree() || !e->treeItem.IsOk()) return RUVO_ERROR_NO_RESOURCES;
                // The service is a hook that may not be set; this is reported apart from an item
                // that could not be expanded.
                if (!commandServices.expandElementItem) return RUVO_ERROR_NOT_SUPPORTED;
                return commandServices.expandElementItem(e, expand) ? RUVO_OK : RUVO_ERROR_NO_RESOURCES;
            });
        }
        case NC_RESLICE: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            if (e->type != ENTITY_TYPE_SLICE_GROUP || !group) return RUVO_ERROR_INVALID_INPUT;
            return relay.run([group] {
                treeLock lock;
                group->rebuild(0, 1);
                // Called straight after the rebuild, so that slicing left pending is done before
                // the command returns.
                group->rebuildIfPending();
                return RUVO_OK;
            });
        }
        case NC_MARK_SLICE:
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            if (e->type != ENTITY_TYPE_SLICE_GROUP) return RUVO_ERROR_INVALID_INPUT;
            if (!markingEngineExists()) return RUVO_ERROR_NO_DEVICE;
            // Only queued: the return code says that the command was accepted, not how the marking
            // went. That is why busy state, element type and engine are all checked beforehand.
            relay.executeAsync(TOOLBAR_CMD_MARK_SLICE, e, slotInt(v));
            return RUVO_OK;
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}

// Sorts the command into its family. A number that no case names falls to the record commands,
// which refuse those they do not know.
int runOnElement(entityBase *e, int number, valueSlot v) {
    switch (number) {
        case NC_SET_ENT_GEOM_DATA:
        case NC_SET_ENT_GEOM_SIZE:
        case NC_GET_ENT_GEOM_DATA:
        case NC_GET_ENT_TRANS_GEOM_DATA:
        case NC_GET_ENT_GEOM_SIZE:
        case NC_RESET_ENT_MTX:
        case NC_SET_ENT_MTX:
        case NC_GET_ENT_MTX:
            return runGeometryCommand(e, number, v);
        case NC_SET_SCALE_X:
        case NC_SET_SCALE_Y:
        case NC_SET_SCALE_Z:
        case NC_SET_SIZE_X:
        case NC_SET_SIZE_Y:
        case NC_SET_SIZE_Z:
        case NC_SET_ROT_X:
        case NC_SET_ROT_Y:
        case NC_SET_ROT_Z:
        case NC_SET_POS_X:
        case NC_SET_POS_Y:
        case NC_SET_POS_Z:
        case NC_SET_APPLY:
        case NC_GET_POS_X:
        case NC_GET_POS_Y:
        case NC_GET_POS_Z:
        case NC_GET_SIZE_X:
        case NC_GET_SIZE_Y:
        case NC_GET_SIZE_Z:
        case NC_GET_SCALE_X:
        case NC_GET_SCALE_Y:
        case NC_GET_SCALE_Z:
        case NC_GET_ROT_X:
        case NC_GET_ROT_Y:
        case NC_GET_ROT_Z:
            return runPlacementCommand(e, number, v);
        case NC_DELETE_ENT:
        case NC_SET_SEL_ENT:
        case NC_SET_SEL_ENT_INHIB:
        case NC_IS_SEL_ENT:
        case NC_DUPLICATE_ENT:
        case NC_MOVE_TOP_BOT:
        case NC_MOVE_UP_DOWN:
        case NC_REPARENT:
        case NC_FINALISE:
        case NC_UN_GROUP_SELECTED:
        case NC_GROUP_COLL_SELECTED:
        case NC_GROUP_EXP_SELECTED:
        case NC_AUTO_ARR:
        case NC_RESLICE:
        case NC_SHOW_SLICE:
        case NC_MARK_SLICE:
            return runTreeCommand(e, number, v);
        default: {
            // Record commands do not lock by themselves, so it is done here. The other families
            // take the lock on their own, because the tree commands must not hold it while they
            // use the relay.
            treeLock lock;
            return runRecordCommand(e, number, v);
        }
    }
}

// After a command on a selected element the property panel shows its
// fields again (when a panel has registered for that).
void refreshFieldsOfSelected(entityBase *e) {
    commandRelay &relay = canvasCommandRelay();
    // Without a registered panel the search through the selection is saved.
    if (!relay.hasHandler(TOOLBAR_CMD_UPDATE_FIELDS)) return;
    bool selected;
    {
        // The answer is kept in a local variable so that the lock has ended when the panel's
        // handler runs and reads the element.
        treeLock lock;
        const entityGroup *sel = projectDataPtr ? projectDataPtr->selectionGroup : nullptr;
        selected = sel && sel->containsRecursive(e);
    }
    if (selected) relay.execute(TOOLBAR_CMD_UPDATE_FIELDS, e);
}

int runScoped(int number, valueSlot v) {
    const namedCommandState &s = commandState();
    // The output matrix wins over an element, and an element over the project, so a selecting
    // command has to clear whatever would win over its own scope.
    if (s.outMatrixSelected) return runOutputMatrixCommand(number, v);
    if (entityBase *e = currentCommandElement()) {
        const int rc = runOnElement(e, number, v);
        // The command may have deleted the element or changed the scope, so the state is read
        // again, and e is used further only while it is still the command element.
        if (commandState().commandElement == e) refreshFieldsOfSelected(e);
        return rc;
    }
    if (s.projectSelected) return runProjectCommand(number, v);
    return RUVO_ERROR_INVALID_INPUT;
}

// Commands that read or change the element tree run in the GUI thread, one
// relayed call each, for whatever thread holds the dispatcher: the tree is
// then only ever changed there (views paint it there), and a host thread
// holds no lock of the tree while it waits, so a GUI thread that holds one
// and calls the dispatcher from a host callback can still serve it.
int inGuiThread(std::function<int()> fn) { return canvasCommandRelay().run(std::move(fn)); }

// A new selection first drops the scope that held before: nothing stays
// selected when it fails.
entityGroup *startSelection() {
    // Both flags and the element are cleared before the search, so a failed selection makes the
    // following commands fail instead of hitting the former target.
    namedCommandState &s = commandState();
    s.outMatrixSelected = s.projectSelected = false;
    setCommandElement(nullptr);
    return rootGroup();
}

int selectByUid(valueSlot v) {
    entityGroup *root = startSelection();
    if (!root) return RUVO_ERROR_INVALID_INPUT;
    const int32_t uid = slotInt(v);
    entityBase *found = nullptr;
    // -1 names the root group as an element. It then gets element commands, for instance a turn
    // about its own centre, unlike the project scope of NC_SEL_PRJ.
    if (uid == -1) {
        found = root;
    } else {
        treeLock lock;
        found = root->findByUid(static_cast<uint32_t>(uid), false);
    }
    // Also called with null, which leaves no element selected.
    setCommandElement(found);
    return found ? RUVO_OK : RUVO_ERROR_INVALID_INPUT;
}

int selectByName(valueSlot v) {
    entityGroup *root = startSelection();
    // The null test comes before slotAscii reads the text.
    if (!root || !slotPointer<const char>(v)) return RUVO_ERROR_INVALID_INPUT;
    treeLock lock;
    entityBase *found = root->findByName(slotAscii(v));
    if (!found) return RUVO_ERROR_INVALID_INPUT;
    // A group's box is gathered on selection, so it reflects the present children.
    if (entityGroup *g = asGroup(found)) g->updateBoundingBox(nullptr);
    setCommandElement(found);
    return RUVO_OK;
}

}  // namespace

// The return value tells whether the number belongs here, and rc how the command went: a failed
// command still returns true. On false, rc is left unwritten.
bool runElementCommand(int number, valueSlot value, int *rc) {
    namedCommandState &s = commandState();
    switch (number) {
        case NC_SEL_ENT:
            *rc = inGuiThread([value] { return selectByUid(value); });
            return true;
        case NC_SEL_ENT_NAME:
            *rc = inGuiThread([value] { return selectByName(value); });
            return true;
        case NC_SEL_OUT_MTX:
            // projectSelected may stay set, since runScoped asks for the output matrix first.
            setCommandElement(nullptr);
            s.outMatrixSelected = true;
            *rc = RUVO_OK;
            return true;
        case NC_SEL_PRJ:
            setCommandElement(nullptr);
            // Has to be cleared, or runScoped would go on choosing the output matrix before the
            // project.
            s.outMatrixSelected = false;
            s.projectSelected = true;
            *rc = RUVO_OK;
            return true;
        case NC_RESET_OUT_MTX:
            if (isMarkingBusy()) {
                *rc = RUVO_ERROR_BUSY;
            } else if (g_outMtx && markingEngineExists()) {
                *rc = RUVO_ERROR_NO_DEVICE;
            } else {
                // Reached only when no run is busy and either no matrix or no marking engine
                // exists, so the matrix is not released under an existing engine. The next setter
                // on the output matrix makes a new one.
                drvx_matrix_release(g_outMtx);
                g_outMtx = nullptr;
                *rc = RUVO_OK;
            }
            return true;
        case NC_SELECT_PEN: {
            const int list = slotInt(value);
            // The number is used as an index into the pen arrays of a record without a further
            // check, so the range is enforced here; a refused value keeps the former list.
            if (list < 0 || list > 9) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else {
                s.commandPenList = list;
                *rc = RUVO_OK;
            }
            return true;
        }
        default:
            break;
    }
    // False leaves the number to the caller, with nothing changed.
    if (!isElementScopeCommand(number)) return false;
    *rc = inGuiThread([number, value] { return runScoped(number, value); });
    return true;
}

// Registered as default handlers. The two commands share selectInProject and differ only in
// whether the element replaces the selection or joins it.
void installElementCanvasCommands(commandRelay &relay) {
    relay.setDefaultHandler(TOOLBAR_CMD_SELECT_ELEMENT,
                            [](commandRelay::command &cmd) { return selectInProject(cmd, false); });
    relay.setDefaultHandler(TOOLBAR_CMD_SELECT_ELEMENT_ADD,
                            [](commandRelay::command &cmd) { return selectInProject(cmd, true); });
}
