// Project onto ground: the selected lines resampled and laid onto the
// triangles of the project's ground shapes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "canvas/edit/DrawCanvasEdit.h"
#include "dialogs/edit/editParameters.h"
#include "canvas/edit/editSupport.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_line_pattern.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/shellViews.h"

// Walks the tree depth first and pushes straight into the target's list, so the shapes' own parent
// links are not touched here. Slice groups are skipped with all they hold, and a ground shape is
// taken without looking inside it. The caller must empty the target's list before that group goes
// away.
void collectGroundShapes(entityGroup *target, entityGroup *group) {
    if (!target || !group) return;
    for (entityBase *child : group->children) {
        if (child->type == ENTITY_TYPE_GROUND_SHAPE)
            target->children.push_back(child);  // borrowed: stays in its own holder
        else if (child->type != ENTITY_TYPE_SLICE_GROUP)
            if (entityGroup *inner = asGroup(child)) collectGroundShapes(target, inner);
    }
}

namespace {

// The triangles of the ground shapes, each shape with a grid over its box
// so that a point meets only the triangles near it.
class groundSurface {
  public:
    // Brings stale shapes up to date first, then files each useful triangle in a grid. Only
    // offsets are stored and the points are read from the shape's output at query time, so that
    // output must stay unchanged while the surface is in use.
    explicit groundSurface(entityGroup *grounds) {
        for (entityBase *ground : grounds ? grounds->children : std::deque<entityBase *>()) {
            if (!ground->outputValid || !ground->output) ground->updateOutput(true, true, false);
            if (!ground->output) continue;
            shape s;
            s.element = ground;
            const drvx_point *t = ground->output;
            // A triangle takes four points, of which the first three are its corners; an
            // incomplete tail is ignored. One with no corner above zero is dropped, because it
            // could never raise a height that starts at 0.
            for (uint32_t k = 0; k + 4 <= ground->pointCount; k += 4)
                if (t[k].z > 0 || t[k + 1].z > 0 || t[k + 2].z > 0) s.triangles.push_back(k);
            if (s.triangles.empty()) continue;
            s.x0 = ground->cornerTopLeft.x;
            s.y0 = ground->cornerBottomRight.y;
            const double w = ground->cornerBottomRight.x - s.x0, h = ground->cornerTopLeft.y - s.y0;
            // The side is the rounded-up square root of the triangle count, held within 1 to 1024,
            // which gives about one cell per triangle: 1000 triangles give 31.6, so 32 by 32
            // cells.
            s.side = std::max(1, std::min(1024, int(std::ceil(std::sqrt(double(s.triangles.size()))))));
            // A box without width or height gets a cell size of 1, which keeps the divisions in
            // cellX and cellY defined.
            s.cellW = w > 0 ? w / s.side : 1.0;
            s.cellH = h > 0 ? h / s.side : 1.0;
            s.cells.resize(size_t(s.side) * s.side);
            for (uint32_t k : s.triangles) {
                double minX = t[k].x, maxX = minX, minY = t[k].y, maxY = minY;
                for (int v = 1; v < 3; v++) {
                    minX = std::min(minX, t[k + v].x);
                    maxX = std::max(maxX, t[k + v].x);
                    minY = std::min(minY, t[k + v].y);
                    maxY = std::max(maxY, t[k + v].y);
                }
                // A triangle goes into each cell its bounding box touches, so it may be listed
                // many times. That does no harm, as heightAt only keeps a maximum.
                for (int y = s.cellY(minY); y <= s.cellY(maxY); y++)
                    for (int x = s.cellX(minX); x <= s.cellX(maxX); x++) s.cells[size_t(y) * s.side + x].push_back(k);
            }
            m_shapes.push_back(std::move(s));
        }
    }

    // The greatest of 0 and the heights of the triangles under q.
    double heightAt(const drvx_point &q) const {
        // Starting at 0 means that a point beside the shapes, or over ground below zero, gets
        // height 0.
        double height = 0.0;
        const drvx_vector2d at{q.x, q.y};
        for (const shape &s : m_shapes) {
            const entityBase *g = s.element;
            if (drvx_geom_point_in_rect(&at, g->cornerTopLeft.y, g->cornerTopLeft.x, g->cornerBottomRight.y,
                                        g->cornerBottomRight.x) == DRVX_RECT_OUTSIDE)
                continue;
            const drvx_point *t = g->output;
            // A point on a cell border may lie in a triangle listed only beside it.
            const int cx = s.cellX(q.x), cy = s.cellY(q.y);
            // Looks at the point's own cell and its direct neighbours, cut off at the edges of the
            // grid.
            for (int y = std::max(0, cy - 1); y <= std::min(s.side - 1, cy + 1); y++)
                for (int x = std::max(0, cx - 1); x <= std::min(s.side - 1, cx + 1); x++)
                    for (uint32_t k : s.cells[size_t(y) * s.side + x]) {
                        if (!drvx_geom_point_in_polygon(&at, t + k, 3)) continue;
                        double z = 0.0;
                        // A triangle whose height can't be computed is passed over; where several
                        // overlap, the highest wins.
                        if (drvx_geom_point_height(&q, t + k, &z) == RUVO_OK && z > height) height = z;
                    }
        }
        return height;
    }

  private:
    // The element is borrowed. Both lists hold offsets of a triangle's first point in the
    // element's output, and cell (x, y) is found at y * side + x.
    struct shape {
        const entityBase *element = nullptr;
        std::vector<uint32_t> triangles;
        double x0 = 0, y0 = 0, cellW = 1, cellH = 1;
        int side = 1;
        std::vector<std::vector<uint32_t>> cells;
        // Clamping keeps the far edge inside the grid: with 32 cells of width 2, a point 64 from
        // x0 gives 32 and is put in cell 31.
        int cellX(double x) const { return std::max(0, std::min(side - 1, int(std::floor((x - x0) / cellW)))); }
        int cellY(double y) const { return std::max(0, std::min(side - 1, int(std::floor((y - y0) / cellH)))); }
    };
    std::vector<shape> m_shapes;
};

// Replaces the element's geometry with its resampled output points, lifted to the surface. The old
// geometry is released only after the resampling has succeeded, so a failure leaves the element as
// it was.
void projectOnto(const groundSurface &surface, entityBase *element, double vectorLength) {
    if (!element) return;
    if (!element->outputValid || !element->output) element->updateOutput(true, true, false);
    if (!element->output || element->pointCount == 0) return;
    uint32_t count = element->pointCount;
    drvx_point *flat = drvx_geom_realloc(nullptr, count);
    if (!flat) {
        showEditError(RUVO_ERROR_NO_MEMORY);
        return;
    }
    std::memcpy(flat, element->output, sizeof(drvx_point) * count);
    // Old heights are cleared so that the spacing is measured in plan: a segment that runs 3 along
    // and rises 4 counts as 3 long, not 5.
    for (uint32_t i = 0; i < count; i++) flat[i].z = 0.0;
    // On success the call takes over the flat buffer and sets count to the new number of points. A
    // null result with a count of 0 is an empty line, not a failure.
    drvx_point *dense =
        drvx_line_to_pattern3(flat, &count, vectorLength, 0.0, DRVX_PATTERN_POINTS | DRVX_PATTERN_KEEP_ENDS, nullptr);
    if (!dense && count != 0) {
        // Out of memory: the flat copy is still ours and the element keeps its points.
        drvx_geom_release(flat);
        showEditError(RUVO_ERROR_NO_MEMORY);
        return;
    }
    drvx_geom_release(element->geometry);
    element->geometry = dense;
    element->pointCount = dense ? count : 0;
    // The new points come from the output, where the matrix has already been applied; keeping the
    // old matrix would apply it a second time.
    if (element->matrix) drvx_matrix_unify(element->matrix);
    // pointCount now describes the new geometry, so an output buffer made for the old count must
    // not remain.
    drvx_geom_release(element->output);
    element->output = nullptr;
    element->markStale();
    // Heights go into the geometry before the output is rebuilt from it, otherwise the output
    // would still be flat.
    for (uint32_t i = 0; i < element->pointCount; i++) element->geometry[i].z = surface.heightAt(element->geometry[i]);
    element->updateOutput(true, true, false);
}

// Groups are entered, primary elements are projected together with their sub-elements, and
// additional ones by themselves. Children of other types stay unchanged.
void projectGroupOnto(const groundSurface &surface, entityGroup *group, double vectorLength) {
    if (!group) return;
    for (entityBase *child : group->children) {
        if (entityGroup *inner = asGroup(child)) {
            projectGroupOnto(surface, inner, vectorLength);
        } else if (child->type == ENTITY_TYPE_PRIMARY) {
            projectOnto(surface, child, vectorLength);
            if (entityGroup *sub = child->getSubElements()) projectGroupOnto(surface, sub, vectorLength);
        } else if (child->type == ENTITY_TYPE_ADDITIONAL) {
            projectOnto(surface, child, vectorLength);
        }
    }
}

}  // namespace

void projectElementOntoGround(entityGroup *grounds, entityBase *element, double vectorLength) {
    // The temporary surface lives until the call returns, which is as long as projectOnto needs
    // it.
    projectOnto(groundSurface(grounds), element, vectorLength);
}

// One surface serves the whole group, so the grid is built once however many elements follow.
void projectOntoGroundRecursive(entityGroup *grounds, entityGroup *group, double vectorLength) {
    projectGroupOnto(groundSurface(grounds), group, vectorLength);
}

int DrawCanvasEdit::projectOntoGround() {
    editParameterRequest ask;
    ask.dialog = EDIT_ASK_GROUND;
    ask.parent = switcherWindow();
    ask.engine = m_engineData;
    // Asked before the step is recorded, so a refused dialog leaves no trace in the project.
    if (!askEditParameters(ask)) return RUVO_ERROR_UNDEFINED;
    entityGroup grounds(m_engineData, m_project, nullptr, true);
    recordStep("Project onto ground");
    collectGroundShapes(&grounds, m_project->rootGroup);
    // Building the grid can throw when memory runs out. Catching it here makes sure the borrowed
    // shapes are still taken out of the local group before it is destroyed.
    try {
        projectOntoGroundRecursive(&grounds, m_project->selectionGroup, editParameters().groundVectorLength);
    } catch (const std::bad_alloc &) {
        showEditError(RUVO_ERROR_NO_MEMORY);
    }
    // The shapes are borrowed: they stay where they are.
    grounds.children.clear();
    if (m_switcher) shellViews().refreshViews(true, false);
    return RUVO_OK;
}
