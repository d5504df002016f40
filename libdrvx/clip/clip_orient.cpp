#include "clip_orient.h"

#include <algorithm>
#include <vector>

namespace drvxclip {

namespace {

using ClipperLib::cInt;
using ClipperLib::Path;
using ClipperLib::Paths;

struct Box {
    cInt minX, minY, maxX, maxY;
    bool contains(const Box &o) const { return minX <= o.minX && minY <= o.minY && maxX >= o.maxX && maxY >= o.maxY; }
};

Box boxOf(const Path &p) {
    Box b{p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (const auto &q : p) {
        b.minX = std::min(b.minX, q.X);
        b.maxX = std::max(b.maxX, q.X);
        b.minY = std::min(b.minY, q.Y);
        b.maxY = std::max(b.maxY, q.Y);
    }
    return b;
}

// Whether path c lies inside path j, decided by c's first vertex that is not
// on j's boundary; a path lying wholly on another's boundary counts as inside
// the earlier of the two.
bool inside(const Paths &paths, const std::vector<Box> &boxes, size_t c, size_t j) {
    if (!boxes[j].contains(boxes[c])) return false;
    for (const auto &p : paths[c]) {
        int where = ClipperLib::PointInPolygon(p, paths[j]);
        if (where >= 0) return where == 1;
    }
    return j < c;
}

}  // namespace

void orientByNesting(Paths &paths) {
    std::vector<size_t> used;  // paths the offsetter treats as polygons
    used.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i].size() >= 3 && ClipperLib::Area(paths[i]) != 0) used.push_back(i);
    if (used.size() < 2) return;  // a lone path: the offsetter orients it itself

    std::vector<Box> boxes(paths.size());
    for (size_t i : used) boxes[i] = boxOf(paths[i]);
    std::vector<int> depth(paths.size(), 0);

    // Sweep in x: a path's containers start at or left of it, so only the
    // paths whose x range still reaches it are looked at.
    std::vector<size_t> order = used;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].minX < boxes[b].minX; });
    std::vector<size_t> active;
    for (size_t g = 0; g < order.size();) {
        const cInt x = boxes[order[g]].minX;
        size_t end = g;
        while (end < order.size() && boxes[order[end]].minX == x) active.push_back(order[end++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](size_t j) { return boxes[j].maxX < x; }),
                     active.end());
        for (; g < end; ++g) {
            const size_t c = order[g];
            for (size_t j : active)
                if (j != c && inside(paths, boxes, c, j)) ++depth[c];
        }
    }

    // The topmost vertex (largest y, then smallest x) lies on an outermost path.
    size_t top = used[0];
    for (size_t i : used)
        if (depth[i] == 0 && (depth[top] != 0 || boxes[i].maxY > boxes[top].maxY)) top = i;
    const bool outerPositive = ClipperLib::Orientation(paths[top]);
    for (size_t i : used) {
        const bool wanted = (depth[i] % 2 == 0) == outerPositive;
        if (ClipperLib::Orientation(paths[i]) != wanted) ClipperLib::ReversePath(paths[i]);
    }
}

}  // namespace drvxclip
