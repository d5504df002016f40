// Split positions found in the gaps between shapes, so that a cut runs
// between pieces rather than through them wherever the split distance allows.
#include <algorithm>
#include <functional>
#include <new>

#include "elements/entitySplitGroup.h"

namespace {

// Collects cut positions along one axis by comparing each shape with the one visited just before
// it, so the result depends on the order of the walk. The previous shape is kept across elements,
// array copies and nested groups.
struct candidateWalk {
    uint32_t groupUid;
    bool alongX;
    bool force;
    std::vector<double> candidates;

    // The shape before, across elements: separate elements are separate pieces.
    bool havePrevious = false;
    double prevLow = 0, prevHigh = 0;

    void shapes(const entityBase *e, double dx, double dy) {
        if (!e->output || e->pointCount == 0) return;
        double low = 2000.0, high = -2000.0;
        for (uint32_t i = 0; i < e->pointCount; ++i) {
            const double v = alongX ? e->output[i].x + dx : e->output[i].y + dy;
            low = std::min(low, v);
            high = std::max(high, v);
            // A shape ends at a point flagged as group end or at the element's last point, so an
            // unflagged tail still counts as a shape.
            if (!(e->output[i].flags & DRVX_POINT_GROUP_END) && i + 1 < e->pointCount) continue;
            if (havePrevious) {
                // The middle of a gap becomes a candidate: after a shape from 10 to 20, one from
                // 30 to 40 gives 25. Overlapping shapes give one only with force: after 10 to 20,
                // a shape from 15 to 30 gives (30 + 10) / 2 = 20.
                if (low > prevHigh)
                    candidates.push_back((low + prevHigh) / 2.0);
                else if (high < prevLow)
                    candidates.push_back((high + prevLow) / 2.0);
                else if (force)
                    candidates.push_back((high + prevLow) / 2.0);
            }
            havePrevious = true;
            prevLow = low;
            prevHigh = high;
            low = 2000.0;
            high = -2000.0;
        }
    }

    void walk(const entityBase *e, double dx, double dy) {
        if (e->uid == groupUid) return;  // generated
        const int cx = std::min(std::max(1, e->record.copiesX), SPLIT_MAX_COPIES);
        const int cy = std::min(std::max(1, e->record.copiesY), SPLIT_MAX_COPIES);
        for (int ix = 0; ix < cx; ++ix)
            for (int iy = 0; iy < cy; ++iy) {
                // Distances are stored in 1/10000 units: 25000 moves the third copy (index 2) by
                // 5.0.
                const double ox = dx + double(ix) * e->record.copyDistanceX / 10000.0;
                const double oy = dy + double(iy) * e->record.copyDistanceY / 10000.0;
                if (const entityGroup *g = asGroup(e)) {
                    for (const entityBase *child : g->children) walk(child, ox, oy);
                } else {
                    shapes(e, ox, oy);
                }
                if (const entityGroup *sub = e->getSubElements())
                    for (const entityBase *child : sub->children)
                        if (child->type != ENTITY_TYPE_ADDITIONAL) walk(child, ox, oy);
            }
    }
};

}  // namespace

// Fills the list of the active axis with signed steps from one cut to the next, not with absolute
// positions. The old lists are dropped first, so an early return leaves none behind.
void entitySplitGroup::computeAutoPositions(double distanceX, double distanceY, bool force) {
    freePositionLists();
    const int kind = positionListKind(-1);
    if (kind != SPLIT_LIST_X && kind != SPLIT_LIST_Y) return;
    const bool alongX = kind == SPLIT_LIST_X;
    double distance = alongX ? distanceX : distanceY;
    // Turns the angle into the arc length on the ring: 90000 is 90 degrees and 50000 a diameter of
    // 50, which gives about 39.27.
    if ((params.splitMode & 7) == SPLIT_MODE_RADIAL)
        distance = params.splitAngle / 1000.0 * params.ringDiameter / 1000.0 * 3.1415927410125732 / 360.0;
    // The loop below takes this distance off what is left of a gap, so zero would never use the
    // gap up.
    if (!(distance > 0.0)) return;
    try {
        candidateWalk w{uid, alongX, force, {}, false, 0.0, 0.0};
        for (const entityBase *child : children) w.walk(child, 0.0, 0.0);
        bool ascending = alongX ? startsAtLeft(params.splitFlags) : !(params.splitFlags & SPLIT_FLAG_TOP_TO_BOTTOM);
        std::vector<double> &c = w.candidates;
        if (ascending)
            std::sort(c.begin(), c.end());
        else
            std::sort(c.begin(), c.end(), std::greater<double>());
        const double low = alongX ? contentBox.left : contentBox.bottom;
        const double high = alongX ? contentBox.right : contentBox.top;
        std::vector<double> edges;
        edges.push_back(ascending ? low : high);
        // Candidates on or outside the content's edges are dropped, as the edges are added
        // themselves. Equal candidates do no harm: the stretch between them is 0 and yields no
        // step.
        for (double v : c)
            if (v > low && v < high) edges.push_back(v);
        edges.push_back(ascending ? high : low);
        std::vector<double> &list = alongX ? positionsX : positionsY;
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            double f = ascending ? edges[i + 1] - edges[i] : edges[i] - edges[i + 1];
            // Past the layout's limit the list is refused anyway.
            while (f > 0.0 && list.size() <= SPLIT_MAX_PARTS) {
                // A stretch longer than the distance is divided, with the rest as last step: 25 at
                // distance 10 becomes 10, 10 and 5, negative when descending.
                const double step = std::min(distance, f);
                list.push_back(ascending ? step : -step);
                f -= distance;
            }
        }
        firstListCount = static_cast<uint32_t>(list.size());
        listsPresent = !list.empty();
    } catch (const std::bad_alloc &) {
        // A list cut short by lack of memory would cover only part of the content, so it is
        // dropped whole.
        freePositionLists();
    }
}
