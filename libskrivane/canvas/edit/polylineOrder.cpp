/*
 * Orders polylines by repeatedly choosing the start with the lowest score and jumping to that
 * polyline's end. nearestStartOrder builds a startGrid once, then alternates next, which searches
 * outward from the current point in rings of cells, and take, which removes the chosen start. take
 * must follow each successful next, or the same start would be found again. The points are not
 * copied, so they must stay unchanged while the grid is in use.
 */
#include "canvas/edit/polylineOrder.h"

#include <algorithm>
#include <cmath>

namespace {

double distance(const drvx_point &a, const drvx_point &b, bool use3D) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = use3D ? a.z - b.z : 0.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Starts are known by their position k in m_starts. Each live k sits in one cell and in
// m_aliveList, and m_slotOf and m_alivePos record where, so that take needs no search.
class startGrid {
  public:
    startGrid(const drvx_point *points, uint32_t count, bool use3D) : m_points(points), m_use3D(use3D) {
        for (uint32_t i = 0; i < count; i++)
            if ((i == 0 || (points[i - 1].flags & DRVX_POINT_LAST)) && !(points[i].flags & DRVX_POINT_REMOVED))
                m_starts.push_back(i);
        const size_t n = m_starts.size();
        // Leaves m_side at 0 and the cells empty; next then returns at once because no start is
        // alive.
        if (n == 0) return;
        double minX = points[m_starts[0]].x, maxX = minX, minY = points[m_starts[0]].y, maxY = minY;
        for (uint32_t s : m_starts) {
            minX = std::min(minX, points[s].x);
            maxX = std::max(maxX, points[s].x);
            minY = std::min(minY, points[s].y);
            maxY = std::max(maxY, points[s].y);
        }
        // Aims at about two starts per cell: 200 starts give 10 by 10 cells. Three million would
        // need 1225 per side and are held at 1024.
        m_side = std::max(1, std::min(1024, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) / 2)))));
        m_x0 = minX;
        m_y0 = minY;
        // When all starts share one x, the width would be 0 and cellX would divide by it.
        m_cellW = maxX > minX ? (maxX - minX) / m_side : 1.0;
        m_cellH = maxY > minY ? (maxY - minY) / m_side : 1.0;
        m_cells.resize(static_cast<size_t>(m_side) * m_side);
        m_cellOf.resize(n);
        m_slotOf.resize(n);
        m_aliveList.resize(n);
        m_alivePos.resize(n);
        for (uint32_t k = 0; k < n; k++) {
            const size_t c = cellIndex(cellX(points[m_starts[k]].x), cellY(points[m_starts[k]].y));
            m_cellOf[k] = static_cast<uint32_t>(c);
            m_slotOf[k] = static_cast<uint32_t>(m_cells[c].size());
            m_cells[c].push_back(k);
            m_aliveList[k] = k;
            m_alivePos[k] = k;
        }
    }

    // The start position (in m_starts) of the next polyline, or -1.
    long next(const drvx_point &current, const drvx_point &reference) {
        if (m_aliveList.empty()) return -1;
        const double base = 0.05 * distance(current, reference, m_use3D);
        // Cells need not be square, so the shorter side gives the distance a ring is sure to add.
        const double step = std::min(m_cellW, m_cellH);
        const int cx = cellX(current.x), cy = cellY(current.y);
        double bestScore = 0;
        long best = -1;
        // No start farther than reach from the current point can score
        // better than the best so far: its score is at least 0.95 times that
        // distance plus base (the triangle through the reference point). The
        // margin keeps rounding from ever passing over an equal score, so the
        // answer is the full comparison's.
        double reach = 0;
        auto consider = [&](uint32_t k) {
            const drvx_point &p = m_points[m_starts[k]];
            if (best >= 0) {
                const double dx = p.x - current.x, dy = p.y - current.y, dz = m_use3D ? p.z - current.z : 0.0;
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (reach < 0 || d2 > reach * reach) return;
            }
            const double score = distance(p, current, m_use3D) + 0.05 * distance(p, reference, m_use3D);
            // Cells are not visited in point order, so equal scores are settled by the smaller k,
            // the start that comes first in the array.
            if (best < 0 || score < bestScore || (score == bestScore && k < static_cast<uint32_t>(best))) {
                bestScore = score;
                best = k;
                // With base 1.0 and a best score of 10.5, reach is 9.5 / 0.95 = 10 plus the
                // margin.
                reach = (bestScore - base) / 0.95 + 1e-9 * (bestScore + base + 1.0);
            }
        };
        size_t visited = 0;
        // Counts visited cells, empty ones included: with 10 starts left, the full pass takes over
        // after more than 104 cells.
        const size_t budget = 4 * m_aliveList.size() + 64;
        for (int r = 0; r <= m_side; r++) {
            // Every start in ring r lies at least (r - 1) cells away.
            if (best >= 0 && 0.95 * (r - 1) * step + base > bestScore) return best;
            if (visited > budget) {
                // Few starts left far apart: one pass over them costs less.
                for (uint32_t k : m_aliveList) consider(k);
                return best;
            }
            for (int y = cy - r; y <= cy + r; y++) {
                if (y < 0 || y >= m_side) continue;
                const bool edge = y == cy - r || y == cy + r;
                // The top and bottom rows of the ring are walked in full, the rows between only at
                // their two ends.
                for (int x = cx - r; x <= cx + r; x += edge ? 1 : 2 * r) {
                    if (x >= 0 && x < m_side) {
                        visited++;
                        for (uint32_t k : m_cells[cellIndex(x, y)]) consider(k);
                    }
                    if (r == 0) break;
                }
            }
        }
        return best;
    }

    // k must still be alive. The last entry fills the gap: taking 4 from a cell holding 4, 7, 9
    // leaves 9, 7, and the slot of 9 becomes 0.
    void take(long k) {
        std::vector<uint32_t> &cell = m_cells[m_cellOf[k]];
        const uint32_t slot = m_slotOf[k];
        cell[slot] = cell.back();
        m_slotOf[cell[slot]] = slot;
        cell.pop_back();
        const uint32_t pos = m_alivePos[k];
        m_aliveList[pos] = m_aliveList.back();
        m_alivePos[m_aliveList[pos]] = pos;
        m_aliveList.pop_back();
    }

    uint32_t pointIndex(long k) const { return m_starts[k]; }

  private:
    int cellX(double x) const { return clampCell(static_cast<long>(std::floor((x - m_x0) / m_cellW))); }
    int cellY(double y) const { return clampCell(static_cast<long>(std::floor((y - m_y0) / m_cellH))); }
    // The largest x falls just past the last cell, and the current point may lie outside the
    // starts' bounds. Clamping keeps the ring limit valid, since such a point is even farther from
    // the starts than its border cell.
    int clampCell(long v) const { return static_cast<int>(std::max(0L, std::min<long>(m_side - 1, v))); }
    size_t cellIndex(int x, int y) const { return static_cast<size_t>(y) * m_side + x; }

    const drvx_point *m_points;
    bool m_use3D;
    std::vector<uint32_t> m_starts;
    int m_side = 0;
    double m_x0 = 0, m_y0 = 0, m_cellW = 1, m_cellH = 1;
    std::vector<std::vector<uint32_t>> m_cells;
    std::vector<uint32_t> m_cellOf, m_slotOf;
    std::vector<uint32_t> m_aliveList, m_alivePos;
};

}  // namespace

std::vector<uint32_t> nearestStartOrder(const drvx_point *points, uint32_t count, const drvx_point &start,
                                        const drvx_point &reference, bool use3D) {
    std::vector<uint32_t> order;
    if (!points || count == 0) return order;
    startGrid grid(points, count, use3D);
    drvx_point current = start;
    for (long k; (k = grid.next(current, reference)) >= 0;) {
        grid.take(k);
        uint32_t i = grid.pointIndex(k);
        order.push_back(i);
        while (i + 1 < count && !(points[i].flags & DRVX_POINT_LAST)) i++;
        // i now stands on the end of the polyline, or on the last point if no end flag follows.
        // With polylines 0-2 and 3-4, taking the second stores 3 and continues from point 4.
        current = points[i];
    }
    return order;
}
