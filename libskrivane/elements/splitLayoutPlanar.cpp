// Planar layout: parts side by side along X or along Y, with the split
// lines the canvas lets the user drag.
#include <cmath>
#include <new>

#include "elements/entitySplitGroup.h"
#include "ruvo_error.h"

namespace {

// Parts reach this far beyond the content across the split direction, so
// nothing is lost at their sides.
constexpr double SIDE_MARGIN = 100.0;

}  // namespace

// Kind 1 marks a line, while splitPartRect uses kind 2 for a part.
drvx_point_pair splitLine(double ax, double ay, double bx, double by, uint8_t flag) {
    drvx_point_pair p{};
    p.a = drvx_vector3d{ax, ay, 0.0};
    p.b = drvx_vector3d{bx, by, 0.0};
    p.kind = 1;
    p.flag = flag;
    return p;
}

// Corner a is where the layout starts and b where it ends, so left may be greater than right when
// the parts run from right to left. The order is kept, not sorted.
drvx_point_pair splitPartRect(double left, double top, double right, double bottom) {
    drvx_point_pair p{};
    p.a = drvx_vector3d{left, top, 0.0};
    p.b = drvx_vector3d{right, bottom, 0.0};
    p.kind = 2;
    return p;
}

// A list that is not empty replaces both the counted number of parts and the fixed distance. Its
// entries are added as they are, so they must carry the sign of the direction.
int entitySplitGroup::layoutPlanarParts(bool alongX, double distance, const std::vector<double> *listX,
                                        const std::vector<double> *listY) {
    if (!(distance > 0.0)) return RUVO_ERROR_INVALID_INPUT;
    const drvx_rect &box = contentBox;
    const std::vector<double> *list = alongX ? listX : listY;
    if (list && list->empty()) list = nullptr;
    const double extent = alongX ? box.right - box.left : box.top - box.bottom;
    // Rounded up so that the content is covered: 100 mm at 24 mm gives 5 parts, the last one
    // ending 20 mm beyond the box.
    const double counted = std::ceil(extent / distance);
    if (!list && !(counted <= double(SPLIT_MAX_PARTS))) return RUVO_ERROR_OUT_OF_RANGE;
    const size_t n = list ? list->size() : static_cast<size_t>(counted);
    if (n > SPLIT_MAX_PARTS) return RUVO_ERROR_OUT_OF_RANGE;
    std::vector<drvx_point_pair> lines;
    try {
        parts.clear();
        parts.reserve(n);
        // One line more than parts, since the starting edge has a line too.
        lines.reserve(n + 1);
        if (alongX) {
            // All lines belong to the first list here; a split along Y sets the count to 0
            // instead.
            firstListCount = static_cast<uint32_t>(n + 1);
            const bool fromLeft = startsAtLeft(params.splitFlags);
            double x = fromLeft ? box.left : box.right;
            const double step = fromLeft ? distance : -distance;
            lines.push_back(splitLine(x, box.top, x, box.bottom, 0));
            for (size_t i = 0; i < n; ++i) {
                const double next = x + (list ? (*list)[i] : step);
                parts.push_back(splitPartRect(x, box.top + SIDE_MARGIN, next, box.bottom - SIDE_MARGIN));
                lines.push_back(splitLine(next, box.top, next, box.bottom, 1));
                x = next;
            }
        } else {
            firstListCount = 0;
            const bool fromTop = (params.splitFlags & SPLIT_FLAG_TOP_TO_BOTTOM) != 0;
            double y = fromTop ? box.top : box.bottom;
            const double step = fromTop ? -distance : distance;
            lines.push_back(splitLine(box.left, y, box.right, y, 0));
            for (size_t i = 0; i < n; ++i) {
                const double next = y + (list ? (*list)[i] : step);
                parts.push_back(splitPartRect(box.left - SIDE_MARGIN, y, box.right + SIDE_MARGIN, next));
                lines.push_back(splitLine(box.left, next, box.right, next, 2));
                y = next;
            }
        }
    } catch (const std::bad_alloc &) {
        parts.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
    // Marks the far edge like the starting one. The starting line is always present, so back() is
    // valid even with no parts.
    lines.back().flag = 0;
    gridRowLineStart = 0;
    setHandleLines(lines);
    if (pairCount != lines.size()) return RUVO_ERROR_NO_MEMORY;
    return RUVO_OK;
}

// Scales each part about its own centre, in place, so a second call would enlarge the parts again.
// The split lines stay where they are.
void entitySplitGroup::applyOverlap() {
    if (params.overlap <= 0) return;
    // An overlap of 10000 (10 %) gives 1.1: a 24 mm part becomes 26.4 mm, 1.2 mm more on each
    // side.
    const double s = params.overlap / 100000.0 + 1.0;
    for (drvx_point_pair &p : parts) {
        const double cx = (p.a.x + p.b.x) / 2.0, cy = (p.a.y + p.b.y) / 2.0;
        // Half sizes are signed, so a part laid from right to left or from bottom to top keeps its
        // corner order.
        const double hw = (p.b.x - p.a.x) * s / 2.0, hh = (p.a.y - p.b.y) * s / 2.0;
        p.a.x = cx - hw;
        p.b.x = cx + hw;
        p.a.y = cy + hh;
        p.b.y = cy - hh;
    }
}
