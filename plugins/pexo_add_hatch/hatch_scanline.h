// The lines of one generator call as its workers share them: how the
// lines step, the box they cover, the contour with its line lists and
// bucket indexes, and the nominal place of one line
// (hatch_scanline.cpp places and runs them).
#pragma once

#include "hatch_line_lists.h"
#include "hatch_segment_index.h"

namespace hatchScan {

// How one generator steps its lines.
struct scanSetup {
    bool stepY;        // lines move down in y (else right in x)
    bool axisAligned;  // horizontal (stepY) or vertical lines
    double s;          // step between lines
    double o;          // overscan past the far edge
    double limit;      // bottom (stepY) or right edge of the box
    drvx_point start, end;
    bool ascending;  // sort order of the first line
    bool alternate;  // the order flips from line to line
    bool zigzag;     // only one point moves per step
    bool moveStartFirst;
};

struct scanBox {
    double left, right, top, bottom;
};

// What every worker of one generator call shares: the parameters, the
// first line, the box, the contour and its line lists (built before the
// workers start, read-only afterwards) and bucket indexes (built before
// the workers start where there are no lists, else when a line first
// drifts off its list).
struct scanShared {
    scanShared(const hatchContext &c, const hatchParameters &pa, const scanSetup &setup, const scanBox &b, bool edges,
               bool inv, segmentSource &s)
        : ctx(c), p(pa), su(setup), box(b), boxEdges(edges), invert(inv), src(s) {}

    const hatchContext &ctx;
    const hatchParameters &p;
    scanSetup su;
    scanBox box;
    bool boxEdges;
    bool invert;
    segmentSource &src;  // set a ends where an open walk finds its end
    // One per line direction (zig-zag lines have two): the normal of its
    // first line, the lists and the bucket index.
    int directions = 0;
    double dirX[2] = {0, 0}, dirY[2] = {0, 0};
    lineLists lists[2];
    mutable segmentIndex index[2];
    mutable std::once_flag indexOnce[2];

    // Unit normal of the line from st to en and its position along it.
    void normal(const drvx_point &st, const drvx_point &en, double &nx, double &ny, double &c) const {
        // The length of a line along an axis is its one difference (as
        // hypot() gives it), without the call: the lines and their moves
        // ask for it at every place.
        double dx = en.x - st.x, dy = en.y - st.y;
        const double len = dy == 0 ? std::fabs(dx) : dx == 0 ? std::fabs(dy) : std::hypot(dx, dy);
        if (!(len > 0)) {
            nx = su.stepY ? 0 : 1;
            ny = su.stepY ? 1 : 0;
        } else {
            nx = -dy / len;
            ny = dx / len;
        }
        c = nx * st.x + ny * st.y;
    }
    // The largest coordinate of the box.
    double boxMagnitude() const {
        return greater(greater(std::fabs(box.left), std::fabs(box.right)),
                       greater(std::fabs(box.top), std::fabs(box.bottom)));
    }
    // The bucket index of direction slot, built on first use.
    const segmentIndex &bucketIndex(int slot, unsigned threads) const {
        std::call_once(indexOnce[slot], [&] {
            index[slot].build(src, dirX[slot], dirY[slot], su.s * (su.zigzag ? 0.5 : 1.0), box.left, box.right,
                              box.bottom, box.top, threads);
        });
        return index[slot];
    }
    // The direction slot whose lines run across (nx, ny), or -1.
    int slotFor(double nx, double ny) const {
        for (int d = 0; d < directions; ++d)
            if (std::fabs(nx - dirX[d]) + std::fabs(ny - dirY[d]) < 1e-8) return d;
        return -1;
    }
    bool more(const drvx_point &st, const drvx_point &en) const {
        if (su.stepY) {
            if (su.axisAligned && st.y == su.limit) return false;
            return st.y > su.limit - su.o || en.y > su.limit - su.o;
        }
        if (su.axisAligned && st.x == su.limit) return false;
        return st.x < su.limit + su.o || en.x < su.limit + su.o;
    }
    void step(drvx_point &pt) const {
        if (su.stepY)
            pt.y -= su.s;
        else
            pt.x += su.s;
    }
};

// The nominal place of one line before its nudges.
struct lineState {
    drvx_point start, end;
    bool ascending;
    bool moveStart;
};

}  // namespace hatchScan
