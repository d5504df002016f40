// Rings proven to touch nothing before their edges are binned.
//
// The touch check bins every edge into a grid and tests the pairs that
// share a cell, a few hundred instructions per edge. Most rings of real
// work (a plate with round holes, the rings of its compensation) are
// plainly simple and lie far from each other: a star-shaped ring is simple
// by one pass of exact cross products, and a ring that has every grid cell
// its edges fall in to itself meets no other ring. Such rings are left out
// of the grid; the cells of the rings that stay in it hold the same edges
// as before, so the grid finds the same pairs in the same order.
#ifndef DRVX_CLIP2_APART_H
#define DRVX_CLIP2_APART_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "clip2_formed.h"

namespace drvxclip2 {

// The box of a ring's vertices (RingBox, see clip2_contours.h).
RingBox ringBox(const std::vector<Point> &ring);

// A ring's points where they lie: n of them from p on (a vector's, or a
// ring's without the closing point it carries).
struct RingPoints {
    const Point *p;
    size_t n;
    RingPoints(const std::vector<Point> &r) : p(r.data()), n(r.size()) {}
    RingPoints(const Point *points, size_t count) : p(points), n(count) {}
    size_t size() const { return n; }
    const Point *data() const { return p; }
    const Point &operator[](size_t i) const { return p[i]; }
    const Point *begin() const { return p; }
    const Point *end() const { return p + n; }
};

// What one pass over a ring tells of it.
struct RingSurvey {
    // Plainly simple: star-shaped about the centre of its box (about it
    // every edge turns the same way by less than half a turn, and the edges
    // go round it once), so that no two edges meet but neighbours at their
    // shared vertex, and none runs back along another. nearFree: besides, no
    // vertex lies in the unit square of an edge it does not end
    // (vertexNearEdge). False too where it cannot be told quickly (a vertex
    // within a few units of the centre, a box 2^30 units wide or more).
    bool simple = false;
    // Where the ring is star-shaped about the centre of its box (as simple
    // asks first), the way it turns: 1 counter-clockwise, -1 clockwise;
    // else 0.
    int turn = 0;
    // Distances from the centre the survey was given that cover the boxes
    // of its edges, reaching two units beyond them to the upper right.
    double reachLo = 0, reachHi = 0;
    // Where the ring is star-shaped (turn not 0), no edge of it is shorter
    // than this; else 0.
    double shortest = 0;
    // Where areaKnown, the sign of the ring's area (1 counter-clockwise, -1
    // clockwise, 0 none: ringTurn's answer), told by the pass.
    bool areaKnown = false;
    int areaTurn = 0;
};
// lanes: the pass over a ring less than 2^25 units wide and high may run
// in double lanes, up to that many vertices at a time (four only where the
// processor has 256-bit lanes with fused multiply-adds, else two); 1: in
// 64-bit integers everywhere, the reference the lanes are held to.
// simpleOnly: only simple is asked for; a ring the four-vertex pass sees
// turning both ways is left there (turn 0, its reach the whole plane).
RingSurvey surveyRing(RingPoints ring, const RingBox &box, bool nearFree, double cx, double cy, int lanes = 4,
                      bool simpleOnly = false);

// surveyRing's simple alone.
bool ringPlainlySimple(const std::vector<Point> &ring, bool nearFree);

// The cells of the touch check: 2^shift units wide from (x0, y0), gx across
// and gy up; an edge falls into every cell its box meets, the box reaching
// slack units further to the upper right.
struct EdgeGrid {
    int64_t x0 = 0, y0 = 0, gx = 0, gy = 0;
    int shift = 0, slack = 0;

    // The cells of the box from (lx, ly) to (hx, hy), ends included.
    void cellsOf(int64_t lx, int64_t ly, int64_t hx, int64_t hy, int64_t &cx0, int64_t &cx1, int64_t &cy0,
                 int64_t &cy1) const {
        cx0 = (lx - x0) >> shift;
        cx1 = std::min(gx - 1, (hx + slack - x0) >> shift);
        cy0 = (ly - y0) >> shift;
        cy1 = std::min(gy - 1, (hy + slack - y0) >> shift);
    }
    void cellsOf(const Point &a, const Point &b, int64_t &cx0, int64_t &cx1, int64_t &cy0, int64_t &cy1) const {
        cellsOf(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y()), cx0,
                cx1, cy0, cy1);
    }
};

// Per ring, whether it can be left out of the grid: it is plainly simple
// (surveyed with nearFree where nearness counts) and no edge of another ring
// falls into any cell of its edges. Rings whose cells lie apart by the
// grid's rows and columns, or by their distances from the surveys' common
// centre, share none; those that cannot be told apart so have their edges
// binned, one ring number per cell.
//
// apart (when given): per ring, simple or not, whether it was told apart
// so from every other ring, so that no cell of its edges holds another's.
// rings null: those not told apart so are not called alone (their edges
// are not looked at).
std::vector<uint8_t> ringsAlone(const Rings *rings, const std::vector<RingBox> &boxes,
                                const std::vector<RingSurvey> &surveys, const EdgeGrid &grid,
                                std::vector<uint8_t> *apart = nullptr);

}  // namespace drvxclip2

#endif
