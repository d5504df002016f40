/*
 * Turns one entity into a list of points and, for meshes, a list of faces, in the coordinates the
 * entity itself is stored in. dxfGetPoints is the way in: it empties both lists, picks a routine
 * by entity type, and answers whether the result is an outline, a surface, a dot or nothing. The
 * routines below it append to the caller's list and look at its last point to avoid repeats, so
 * pieces must be made in drawing order. Nothing is kept between calls. No extrusion is applied to
 * the points of kinds for which dxfUsesObjectCoordinates is true; that is left to the caller.
 */
#include "import/dxf/dxfGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// The reader's angles go through single-precision pi, so sweep ratios fall
// just below whole numbers (a quarter arc counts 3 turns, not 4).
constexpr double PI_F = 3.1415927410125732;
constexpr double TWO_PI = 6.283185307179586;
// Most points one spline may become.
constexpr size_t MAX_CURVE_POINTS = 200000;

// Exact comparison without a tolerance: points a rounding error apart count as different, which is
// why arcs get their end points overwritten with the vertices themselves.
bool same(const dxfVec3 &a, const dxfVec3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Drops a point only when it repeats the one just before it, so an outline can still return to its
// first point.
void pushUnique(std::vector<dxfVec3> &out, const dxfVec3 &p) {
    if (out.empty() || !same(out.back(), p)) out.push_back(p);
}

}  // namespace

// Angles are in degrees, and s is the number of pieces for a full turn, of which the arc gets its
// share. From 0 to 90 with s = 30, turns comes just below 4, so n = 30 / (3 + 1) = 7 pieces, or 8
// points. Points are appended; what out already holds stays.
void dxfArcPoints(const dxfVec3 &c, double r, double a, double e, int s, std::vector<dxfVec3> &out) {
    // The arc runs counter-clockwise through zero: 350 to 10 becomes 350 to 370, a sweep of 20
    // degrees.
    if (a > e) e += 360;
    double sweep = (e - a) * PI_F / 180;
    // Equal start and end angles are a full turn, not an empty arc.
    if (sweep == 0) {
        e += 360;
        sweep = TWO_PI;
    }
    const double turns = std::fabs(TWO_PI / sweep);
    // A minute sweep makes turns too large for an int, and that conversion would be undefined; 0
    // sends such an arc to the minimum of three pieces below.
    int n = turns >= double(INT_MAX) ? 0 : s / (int(turns) + 1);
    n = std::min(n, s);
    double step;
    if (n < 3) {
        step = sweep / 3;
        n = 3;
    } else {
        step = sweep / n;
    }
    const double start = a * PI_F / 180;
    for (int k = 0; k < n; ++k) {
        const double t = start + k * step;
        out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t), c.z});
    }
    // The last point is computed from e itself and not by adding up steps, so the arc ends on its
    // end angle whatever n was.
    const double t = e * PI_F / 180;
    out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t), c.z});
}

// True for kinds whose points lie in the plane set by the extrusion direction. A POLYLINE belongs
// here only as a plain flat one: 3D polylines (0x08), polygon meshes (0x10) and polyface meshes
// (0x40) hold world coordinates. An ELLIPSE is absent because its routine uses the extrusion
// direction itself.
bool dxfUsesObjectCoordinates(const dxfEntity &e) {
    switch (e.type) {
        case DXF_ENTITY_CIRCLE:
        case DXF_ENTITY_ARC:
        case DXF_ENTITY_LWPOLYLINE:
        case DXF_ENTITY_TEXT: return true;
        case DXF_ENTITY_POLYLINE: return (e.flags & (0x08 | 0x10 | 0x40)) == 0;
        default: return false;
    }
}

namespace {

// The arc from P to Q whose bulge is b (tangent of a quarter of its angle),
// counter-clockwise for b > 0.
void bulgeArc(const dxfVec3 &p, const dxfVec3 &q, double b, std::vector<dxfVec3> &out) {
    // Signed: b = 1 gives a half circle, and a negative b makes theta, and with it r below,
    // negative.
    const double theta = 4 * std::atan(b);
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double h = std::sqrt(dx * dx + dy * dy);
    // Without a chord there is no direction to divide by.
    if (h == 0) return;
    const double ux = dx / h, uy = dy / h;
    const double nx = b > 0 ? uy : -uy, ny = b > 0 ? -ux : ux;
    // From chord h and bulge b: h * b / 2 is the height of the arc over its chord, and g what
    // remains from chord to centre. With h = 2 and b = 0.5, r = 1.25 and g = 1.25 - 0.5 = 0.75, so
    // the centre lies 0.75 to the left of the way from p to q.
    const double r = h / (2 * std::sin(theta / 2));
    const double g = r - h * b / 2;
    const dxfVec3 m{p.x + ux * h / 2, p.y + uy * h / 2, p.z};
    const dxfVec3 c0{m.x - nx * g, m.y - ny * g, p.z};
    auto angle = [&](const dxfVec3 &v) {
        double vx = v.x - c0.x, vy = v.y - c0.y;
        const double l = std::sqrt(vx * vx + vy * vy);
        if (l > 0) vx /= l, vy /= l;
        // Rounding can carry vx just past 1, where acos has no value, hence the clamp. acos covers
        // only the upper half circle; a negative vy selects the lower one.
        double a = std::acos(std::max(-1.0, std::min(1.0, vx)));
        if (vy < 0) a = TWO_PI - a;
        return a;
    };
    const double alpha = angle(p), beta = angle(q);
    // For b < 0 the angles were measured from c0, the centre mirrored through the chord's middle,
    // which turns them by half a circle. The negative r turns them back, so the points run
    // counter-clockwise from q to p and are reversed afterwards. With p = (0,0), q = (2,0), b =
    // -1, the angles are 180 and 0, r is -1, and the first point made is (2,0), which is q.
    const dxfVec3 centre = b > 0 ? c0 : dxfVec3{m.x + nx * g, m.y + ny * g, p.z};
    // A chord no longer than both 0.05 and a fiftieth of the radius stays straight: only p is
    // added, and the next vertex ends the segment. At radius 1 the limit is 0.02.
    if (std::min(std::fabs(r) / 50, 0.05) < h) {
        // Made in place at the end of out, then thinned as pushUnique would
        // have added them one by one: no list of its own for every bulge.
        const size_t start = out.size();
        dxfArcPoints(centre, r, alpha * 180 / PI_F, beta * 180 / PI_F, 30, out);
        if (b < 0) std::reverse(out.begin() + std::ptrdiff_t(start), out.end());
        // The arc runs exactly between the vertices, not a rounding error beside them.
        out[start] = p;
        out.back() = q;
        // Comparison reaches back to the point before start, so the vertex shared by two arcs in a
        // row, end of one and start of the next, is kept once.
        size_t kept = start;
        for (size_t i = start; i < out.size(); ++i)
            if (kept == 0 || !same(out[kept - 1], out[i])) out[kept++] = out[i];
        out.resize(kept);
    } else {
        pushUnique(out, p);
    }
}

// An outline through vertices with bulges; a closed outline also takes the
// bulge of its last vertex for the closing segment.
void outline(const dxfVertexList &v, bool closed, bool exactBulge, double z, bool flat,
             std::vector<dxfVec3> &out) {
    const size_t n = v.size();
    // A flat outline takes one height for all its points; otherwise each vertex keeps its own.
    auto at = [&](size_t i) { return flat ? dxfVec3{v[i].position.x, v[i].position.y, z} : v[i].position; };
    for (size_t i = 0; i < n; ++i) {
        const dxfVec3 p = at(i);
        double b = v[i].bulge;
        // Without exactBulge, near-straight segments are drawn as straight ones.
        if (!exactBulge && std::fabs(b) < 0.001) b = 0;
        const bool hasNext = i + 1 < n || (closed && n > 1);
        // For the last vertex this wraps to the first; in an open outline hasNext is false then
        // and q goes unused.
        const dxfVec3 q = at(i + 1 < n ? i + 1 : 0);
        if (b != 0 && hasNext && (q.x != p.x || q.y != p.y)) {
            bulgeArc(p, q, b, out);
        } else {
            pushUnique(out, p);
        }
    }
    // Adds the closing point unless a bulged last segment has already ended exactly on it.
    if (closed && !out.empty()) pushUnique(out, out.front());
    // When all vertices of a closed outline coincide, one point is left; doubling it still gives
    // an outline of two points.
    if (closed && out.size() == 1) out.push_back(out.front());
}

// The vertices may hold a control mesh of m by n, a smoothed mesh of md by nd, or both, and the
// counts in the entity need not match what is there. The vertex count decides which reading
// applies; when none fits, nothing is drawn.
int polygonMesh(const dxfEntity &e, std::vector<dxfVec3> &points, std::vector<int> &faces) {
    const dxfEntityDetail &c = e.more();
    long m = c.m, n = c.n, md = 0, nd = 0;
    // The smoothed sizes count only when a smoothing type and both sizes are set.
    if (c.smooth != 0 && c.md != 0 && c.nd != 0) md = c.md, nd = c.nd;
    const long v = long(e.vertices.size());
    if (v == m * n + md * nd) {
    } else if (v == (m - 1) * n + md * nd) {
        // One row fewer than stated: m = 3, n = 4 with 8 vertices is read as 2 by 4.
        m -= 1;
    } else if (v == m * n) {
        md = nd = 0;
    } else if (v == md * nd) {
        m = n = 0;
    } else {
        fprintf(stderr, "vertices and faces do not add up: %ld * %ld + %ld * %ld != %ld.\n", m, n, md, nd, v);
        fprintf(stderr, "polyline: %d %d\n", e.flags, c.smooth);
        return DXF_POINTS_NONE;
    }
    // Two negative sizes can multiply to the right count, as -2 * -3 = 6, and would pass the tests
    // above.
    if (m < 0 || n < 0 || md < 0 || nd < 0) return DXF_POINTS_NONE;
    for (const dxfVertex &x : e.vertices) points.push_back(x.position);
    // Emits four corners and a closing -1 for each cell. A mesh closed along its rows (0x01) or
    // columns (0x20) has one more row or column of cells, which joins the last line to the first.
    auto grid = [&](long rowsTotal, long cols, long offset) {
        const long rows = (e.flags & 0x01) ? rowsTotal : rowsTotal - 1;
        const long columns = (e.flags & 0x20) ? cols : cols - 1;
        for (long i = 1; i <= rows; ++i)
            for (long j = 1; j <= columns; ++j) {
                // Indexes wrap to 0 past the last row or column. For 2 rows of 3 columns at offset
                // 0, the first cell is 0, 1, 4, 3, -1.
                const long a = (i - 1) * cols, c = i == rowsTotal ? 0 : i * cols, jj = j == cols ? 0 : j;
                faces.insert(faces.end(), {int(offset + a + j - 1), int(offset + a + jj), int(offset + c + jj),
                                           int(offset + c + j - 1), -1});
            }
    };
    // Smoothed vertices come first in the list, so the control mesh starts md * nd places in. A
    // mesh of size 0 gives no cells.
    grid(m, n, md * nd);
    grid(md, nd, 0);
    return DXF_POINTS_SURFACE;
}

int polyface(const dxfEntity &e, std::vector<dxfVec3> &points, std::vector<int> &faces) {
    // A vertex with 0x80 but not 0x40 is a face, not a position. Positions are gathered in a pass
    // of their own, so that the range check on corners below sees their full number.
    for (const dxfVertex &x : e.vertices)
        if (!((x.flags & 0x80) && !(x.flags & 0x40))) points.push_back(x.position);
    for (const dxfVertex &x : e.vertices) {
        if (!((x.flags & 0x80) && !(x.flags & 0x40))) continue;
        size_t before = faces.size();
        for (int16_t k : x.face) {
            // Corners count from 1, and a negative sign marks a hidden edge, which makes no
            // difference here: -3 is point 2. Zero means no corner.
            const int index = std::abs(int(k)) - 1;
            if (k != 0 && index < int(points.size())) faces.push_back(index);
        }
        // A face left without a valid corner gets no -1, so no empty faces enter the list.
        if (faces.size() > before) faces.push_back(-1);
    }
    if (points.empty() || faces.empty()) {
        points.clear();
        faces.clear();
        return DXF_POINTS_NONE;
    }
    return DXF_POINTS_SURFACE;
}

// A point of the rational B-spline at parameter t (de Boor in homogeneous
// coordinates).
dxfVec3 nurbsPoint(const dxfEntityDetail &spline, double t, std::vector<double> &work) {
    // Relies on the checks in nurbs: degree at least 1, more control points than the degree, and
    // count + p + 1 knots that never decrease. The indexes below stay in range only then.
    const int p = spline.degree;
    const int count = int(spline.control.size());
    const std::vector<double> &u = spline.knots;
    // The knot span holding t, found by halving (splines may have a million spans).
    int k = int(std::upper_bound(u.begin() + p + 1, u.begin() + count, t) - u.begin()) - 1;
    k = std::max(p, std::min(k, count - 1));
    // work belongs to the caller, so its storage is reused from point to point. Each control point
    // takes four places: x, y and z times the weight, then the weight.
    work.assign(size_t(4 * (p + 1)), 0);
    for (int j = 0; j <= p; ++j) {
        const dxfVec3 &c = spline.control[size_t(k - p + j)];
        // A weight list of another length than the control points is ignored, and every weight is
        // 1.
        const double w = spline.weights.size() == spline.control.size() ? spline.weights[size_t(k - p + j)] : 1.0;
        work[size_t(4 * j)] = c.x * w;
        work[size_t(4 * j + 1)] = c.y * w;
        work[size_t(4 * j + 2)] = c.z * w;
        work[size_t(4 * j + 3)] = w;
    }
    // j runs downwards because place j needs the value of j - 1 from the previous round; upwards
    // it would already be overwritten.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const double lo = u[size_t(j + k - p)], hi = u[size_t(j + 1 + k - r)];
            // Repeated knots make the interval empty; 0 avoids the division by zero.
            const double a = hi == lo ? 0 : (t - lo) / (hi - lo);
            for (int d = 0; d < 4; ++d)
                work[size_t(4 * j + d)] = (1 - a) * work[size_t(4 * (j - 1) + d)] + a * work[size_t(4 * j + d)];
        }
    const double w = work[size_t(4 * p + 3)];
    // Weights that cancel out leave nothing to divide by, so a control point stands in.
    if (w == 0 || !std::isfinite(w)) return spline.control[size_t(k)];
    return {work[size_t(4 * p)] / w, work[size_t(4 * p + 1)] / w, work[size_t(4 * p + 2)] / w};
}

// Distance from the chord's middle to the curve point at the middle parameter. It is never less
// than that point's distance from the chord, so it errs towards splitting.
double chordDeviation(const dxfVec3 &a, const dxfVec3 &b, const dxfVec3 &m) {
    const double dx = m.x - (a.x + b.x) / 2, dy = m.y - (a.y + b.y) / 2, dz = m.z - (a.z + b.z) / 2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Splits [t0, t1] until the curve stays within tolerance of its chords.
void refine(const dxfEntityDetail &spline, double t0, const dxfVec3 &p0, double t1, const dxfVec3 &p1, double tolerance,
            int depth, std::vector<double> &work, std::vector<dxfVec3> &out) {
    const double tm = (t0 + t1) / 2;
    const dxfVec3 pm = nurbsPoint(spline, tm, work);
    // Only end points are appended, so p0 must already be in out, and the left half must go first
    // to keep the order. The depth limit allows at most 2^14 = 16384 pieces per call. Once the
    // point cap is reached, splitting stops, but each pending half still adds its end.
    if (depth < 14 && out.size() < MAX_CURVE_POINTS && chordDeviation(p0, p1, pm) > tolerance) {
        refine(spline, t0, p0, tm, pm, tolerance, depth + 1, work, out);
        refine(spline, tm, pm, t1, p1, tolerance, depth + 1, work, out);
    } else {
        out.push_back(p1);
    }
}

bool nurbs(const dxfEntityDetail &spline, std::vector<dxfVec3> &out) {
    const int p = spline.degree;
    const size_t count = spline.control.size();
    // Every failing test returns before a point is added, so the caller can fall back to the
    // control polygon.
    if (p < 1 || p > 11 || count < size_t(p + 1) || spline.knots.size() != count + size_t(p) + 1) return false;
    // Written as a negation so that a knot that is not a number fails too.
    for (size_t i = 1; i < spline.knots.size(); ++i)
        if (!(spline.knots[i] >= spline.knots[i - 1])) return false;
    std::vector<double> work;
    const double tolerance = 0.001;
    const double start = spline.knots[size_t(p)], end = spline.knots[count];
    if (!(end > start)) return false;
    out.push_back(nurbsPoint(spline, start, work));
    // Every knot span starts with a few pieces so that no bump hides between samples.
    for (size_t k = size_t(p); k < count && out.size() < MAX_CURVE_POINTS; ++k) {
        const double a = spline.knots[k], b = spline.knots[k + 1];
        if (!(b > a)) continue;
        for (int piece = 0; piece < 4; ++piece) {
            // The last piece ends on b itself, so the next span starts exactly where this one
            // stops.
            const double t0 = a + (b - a) * piece / 4, t1 = piece == 3 ? b : a + (b - a) * (piece + 1) / 4;
            const dxfVec3 p0 = out.back();
            // One representable step below the end keeps the parameter inside the last span that
            // has a length, even when the final knots repeat.
            const dxfVec3 p1 = t1 >= end ? nurbsPoint(spline, std::nextafter(end, start), work) : nurbsPoint(spline, t1, work);
            refine(spline, t0, p0, t1, p1, tolerance, 0, work, out);
        }
    }
    // The curve ends exactly at its last control point when clamped.
    dxfVec3 last = nurbsPoint(spline, std::nextafter(end, start), work);
    // Also brings a curve cut short by the point cap to its proper end.
    out.back() = last;
    return true;
}

// A curve through fit points: chord-length cubic Hermite pieces whose
// tangents come from a relaxed tridiagonal system.
void fitSpline(const dxfEntityDetail &spline, int segments, std::vector<dxfVec3> &out) {
    std::vector<dxfVec3> f;
    // Neighbours equal in x and y are merged, since a span of length 0 would be a divisor below.
    // Heights play no part: the curve is made at z = 0.
    for (const dxfVec3 &p : spline.fit)
        if (f.empty() || f.back().x != p.x || f.back().y != p.y) f.push_back(p);
    const size_t n = f.size();
    if (n < 2) return;
    std::vector<double> dx(n - 1), dy(n - 1), len(n - 1), q(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        dx[i] = f[i + 1].x - f[i].x;
        dy[i] = f[i + 1].y - f[i].y;
        len[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
    }
    // Ratio of each span's length to the next; it converts a tangent between the parameters of
    // neighbouring spans. The last span has no successor and takes 1.
    for (size_t i = 0; i + 2 < n; ++i) q[i] = len[i] / len[i + 1];
    q[n - 2] = 1;
    std::vector<double> a(n, 1), b(n), c(n, 0), rx(n), ry(n);
    // The first and last rows ask for a second derivative of zero at the curve's ends; the rows
    // between make it continuous across each fit point.
    b[0] = 2;
    c[0] = q[0];
    rx[0] = 3 * dx[0];
    ry[0] = 3 * dy[0];
    for (size_t i = 1; i + 1 < n; ++i) {
        b[i] = 2 * q[i - 1] * (q[i - 1] + 1);
        c[i] = q[i - 1] * q[i - 1] * q[i];
        rx[i] = 3 * (q[i - 1] * q[i - 1] * dx[i] + dx[i - 1]);
        ry[i] = 3 * (q[i - 1] * q[i - 1] * dy[i] + dy[i - 1]);
    }
    b[n - 1] = 2 * q[n - 2];
    rx[n - 1] = 3 * dx[n - 2];
    ry[n - 1] = 3 * dy[n - 2];
    auto relax = [&](const std::vector<double> &d) {
        std::vector<double> t(n), next(n);
        for (size_t i = 0; i < n; ++i) t[i] = d[i] / b[i];
        // A fixed ten sweeps, each computed wholly from the previous one, approximate the
        // solution; another number of sweeps would change the curve's shape slightly.
        for (int sweep = 0; sweep < 10; ++sweep) {
            for (size_t i = 0; i < n; ++i) {
                double s = d[i];
                if (i > 0) s -= a[i] * t[i - 1];
                if (i + 1 < n) s -= c[i] * t[i + 1];
                next[i] = s / b[i];
            }
            t.swap(next);
        }
        return t;
    };
    const std::vector<double> tx = relax(rx), ty = relax(ry);
    // Pieces per span: the span's extent in steps of 80 / segments.
    for (size_t i = 0; i + 1 < n; ++i) {
        const double extent = std::max(std::fabs(std::trunc(dx[i])), std::fabs(std::trunc(dy[i])));
        // A span with dx = 40.7 and dy = 3 at 32 segments gives 40 * 32 / 80 = 16 pieces. The cap
        // is applied before the conversion to long, and even the shortest span gets one piece.
        long k = long(std::min(extent * std::max(1, segments) / 80.0, 10000.0));
        if (k < 1) k = 1;
        const double ex = tx[i + 1] * q[i], ey = ty[i + 1] * q[i];
        out.push_back({f[i].x, f[i].y, 0});
        for (long j = 1; j <= k && out.size() < MAX_CURVE_POINTS; ++j) {
            const double t = double(j) / double(k);
            // h carries the point from one end to the other, while s0 and s1 add the two tangents
            // and vanish at both ends, so the curve passes through the fit points.
            const double h = (3 - 2 * t) * t * t, s0 = t * (t - 1) * (t - 1), s1 = t * t * (t - 1);
            out.push_back({f[i].x + dx[i] * h + tx[i] * s0 + ex * s1, f[i].y + dy[i] * h + ty[i] * s0 + ey * s1, 0});
        }
    }
}

void ellipse(const dxfEntity &e, int segments, std::vector<dxfVec3> &out) {
    const dxfVec3 &c = e.p0, &major = e.p1;
    // Angles are in radians here, unlike those of arcs, and p1 is the major axis as a vector from
    // the centre.
    dxfVec3 n = e.more().extrusion;
    const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (nl == 0) return;
    n = {n.x / nl, n.y / nl, n.z / nl};
    // The minor axis is the normal crossed with the major one, scaled by the ratio: normal
    // (0,0,1), major (2,0,0) and ratio 0.5 give (0,1,0).
    const dxfVec3 minor{e.more().ratio * (n.y * major.z - n.z * major.y), e.more().ratio * (n.z * major.x - n.x * major.z),
                        e.more().ratio * (n.x * major.y - n.y * major.x)};
    // The sweep counter-clockwise from start to end, one turn at most.
    const double a = e.a0;
    // fmod keeps the sign of its input: from 5 to 1 it gives -4, and one turn more makes 2.283.
    // The default end angle lies about 1.7e-7 above a turn, so fmod alone would leave almost
    // nothing of a full ellipse.
    double sweep = std::fmod(e.a1 - a, TWO_PI);
    if (!(sweep > 0)) sweep += TWO_PI;
    // A whole turn written in single precision is still a whole turn.
    if (std::fabs(e.a1 - a - TWO_PI) < 1e-6) sweep = TWO_PI;
    // Catches a sweep that is not a number, which fails every comparison.
    if (!(sweep > 0 && sweep <= TWO_PI)) sweep = TWO_PI;
    const double b = a + sweep;
    const int count = std::max(4, int(std::ceil(segments * (b - a) / TWO_PI)));
    for (int i = 0; i <= count; ++i) {
        const double t = i == count ? b : a + (b - a) * i / count;
        const double ct = std::cos(t), st = std::sin(t);
        out.push_back({c.x + major.x * ct + minor.x * st, c.y + major.y * ct + minor.y * st,
                       c.z + major.z * ct + minor.z * st});
    }
}

}  // namespace

// A count to expect before any point is made: exact for lines and circles, the least for an arc,
// and for polylines the vertices alone, to which bulges add points.
size_t dxfPointsAhead(const dxfEntity &e, int segments) {
    switch (e.type) {
        case DXF_ENTITY_LINE: return 2;
        case DXF_ENTITY_CIRCLE: return segments > 0 ? size_t(segments) + 1 : 0;
        case DXF_ENTITY_ARC: return 4;
        case DXF_ENTITY_ELLIPSE: return 5;
        case DXF_ENTITY_LWPOLYLINE:
        case DXF_ENTITY_POLYLINE: return e.vertices.size();
        case DXF_ENTITY_SPLINE: return std::max(e.more().control.size(), e.more().fit.size());
        default: return 0;
    }
}

// Both lists are emptied first, so a caller can reuse them from entity to entity. faces is filled
// only for a surface.
int dxfGetPoints(const dxfEntity &e, int segments, std::vector<dxfVec3> &points, std::vector<int> &faces) {
    points.clear();
    faces.clear();
    switch (e.type) {
        case DXF_ENTITY_LINE:
            points.push_back(e.p0);
            points.push_back(e.p1);
            return DXF_POINTS_OUTLINE;
        case DXF_ENTITY_POINT: points.push_back(e.p0); return DXF_POINTS_DOT;
        case DXF_ENTITY_CIRCLE: {
            if (segments <= 0) return DXF_POINTS_NONE;
            // From the top, clockwise, back to the top.
            const double step = double(6.2831855f / float(segments));
            double angle = 6.2831854820251465;
            for (int i = 0; i <= segments; ++i, angle += step)
                points.push_back({e.p0.x + e.radius * std::sin(angle), e.p0.y + e.radius * std::cos(angle), e.p0.z});
            return DXF_POINTS_OUTLINE;
        }
        case DXF_ENTITY_ARC: {
            const double sweep = std::fabs(e.a1 - e.a0);
            // dxfArcPoints takes this count as that of a full turn and cuts it down to the arc's
            // share: 0 to 90 at 32 segments asks for 64 and gets 64 / 4 = 16 pieces.
            const double wanted = sweep / 45 * segments;
            const int count = std::max(4, wanted > 32767 ? 32767 : int(wanted));
            dxfArcPoints(e.p0, e.radius, e.a0, e.a1, count, points);
            return DXF_POINTS_OUTLINE;
        }
        case DXF_ENTITY_ELLIPSE: ellipse(e, segments, points); return points.empty() ? 0 : DXF_POINTS_OUTLINE;
        case DXF_ENTITY_LWPOLYLINE:
            outline(e.vertices, e.flags & 0x01, true, e.more().elevation, true, points);
            return DXF_POINTS_OUTLINE;
        case DXF_ENTITY_POLYLINE:
            // A mesh needs at least two vertices; with fewer, the tests below decide.
            if ((e.flags & 0x10) && e.vertices.size() >= 2) return polygonMesh(e, points, faces);
            if (e.flags & 0x40) return polyface(e, points, faces);
            if (e.vertices.size() < 2) return DXF_POINTS_NONE;
            // A 3D polyline (0x08) keeps the height of each vertex; others all take that of p0.
            outline(e.vertices, e.flags & 0x01, false, e.p0.z, !(e.flags & 0x08), points);
            return DXF_POINTS_OUTLINE;
        case DXF_ENTITY_SPLINE:
            // Control points take precedence; fit points are used only when there are none.
            if (e.more().control.empty() || !nurbs(e.more(), points)) {
                points.clear();
                if (e.more().control.empty()) fitSpline(e.more(), segments, points);
                else points = e.more().control;  // no usable knots: the control polygon
            }
            return points.size() < 2 ? DXF_POINTS_NONE : DXF_POINTS_OUTLINE;
        case DXF_ENTITY_TEXT: {
            // A box estimated from the number of bytes, at 0.82 of the height each: height 10 and
            // four bytes give 32.8. It extends right and up from p0, with neither rotation nor
            // justification applied.
            double width = e.radius * 0.82 * double(e.more().text.size());
            // Zero means that no width factor was set.
            if (e.more().widthFactor != 0) width *= e.more().widthFactor;
            const dxfVec3 &p = e.p0;
            points = {p, {p.x + width, p.y, p.z}, {p.x + width, p.y + e.radius, p.z}, {p.x, p.y + e.radius, p.z}, p};
            return DXF_POINTS_OUTLINE;
        }
        default: return DXF_POINTS_NONE;
    }
}
