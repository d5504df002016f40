// Numbers, transforms and path data of SVG and XPS geometry attributes.
// Everything is computed in the file's frame (y down) and handed to the
// geometry as (x, -y) through the element's matrix.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "drvx/drvx_curve.h"
#include "drvx/drvx_matrix.h"
#include "import/importHelpers.h"
#include "import/svg/svg.h"
#include "model/elements/entityBase.h"
#include "ruvo_error.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// The terminating NUL is not a space, so every loop built on this test stops at the end of the
// text.
bool isSvgSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// At most one comma is taken, with the spaces on both sides of it. In "1,,2" the second comma
// stays, so the numbers of the current command end there.
const char *skipSeparators(const char *p) {
    while (isSvgSpace(*p)) ++p;
    if (*p == ',') {
        ++p;
        while (isSvgSpace(*p)) ++p;
    }
    return p;
}

bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

// Segments of a curve whose control polygon is length file units long.
int curveSegments(double length) {
    // With a curveFactor of 1, a length of 10 gives floor(24) = 24 segments and a length of 2
    // gives 4, which is raised to 6.
    const svgImportParams &params = svgRunningParams();
    const double n = std::floor(length * params.curveFactor * 2.4);
    if (!(n >= 6)) return 6;  // also NaN
    // Compared while n is still a double, so a huge or infinite length never reaches the cast to
    // int. The floor of 6 wins over a smaller maxSegments; curve and arc rely on a positive
    // result.
    if (n > params.maxSegments) return params.maxSegments < 6 ? 6 : params.maxSegments;
    return int(n);
}

// Reads one path string and appends its points to the entity. run picks the command, number, pair
// and flag move p through its arguments, and curve and arc split bends into points; each point
// goes through add. A failing helper stores its code in error and returns false, and run turns
// that into its result at the top of the next round.
struct pathReader {
    entityBase *e;
    // A reference to the caller's state: the current point and the subpath start outlive this
    // reader.
    svgPathState &st;
    double offX, offY;
    const drvx_matrix *m;
    uint32_t *cap;
    importPointBudget &budget;
    const char *p;
    int error = RUVO_OK;
    std::vector<drvx_point> out;  // one curve's points, kept for the next curve of the path

    // Takes file coordinates, y down. The budget is charged before the point is stored, so an
    // exhausted budget adds nothing.
    bool add(double x, double y) {
        if (!budget.take(1)) {
            error = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        // offY - y shifts and flips in one step: offY is already in the flipped frame, so offY 100
        // and y 30 give 70.
        if (!appendTransformedPoint(e, x + offX, offY - y, 0.0, m, cap)) {
            error = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        return true;
    }

    // Next number of the current command; false at the end of its numbers.
    bool number(double *v) {
        const char *q = skipSeparators(p);
        // p is left alone here, so the separators and the next command letter are still there for
        // run.
        if (!startsNumber(*q)) return false;
        bool finite = true;
        const char *end;
        *v = parseNumberDot(q, &end, &finite);
        if (end == q) {
            // A lone sign or dot: step over it so the reader always advances.
            p = q + 1;
            return false;
        }
        if (!finite) {
            // Sets error as well as returning false, which tells a bad number from the ordinary
            // end of the numbers.
            error = RUVO_ERROR_INVALID_INPUT;
            return false;
        }
        p = end;
        return true;
    }
    bool pair(double *x, double *y) {
        const char *save = p;
        if (!number(x)) return false;
        if (!number(y)) {
            if (error == RUVO_OK) p = save == p ? p : p;
            return false;
        }
        return true;
    }
    // Arc flags are single digits: "015" is 0, 1 and 5.
    bool flag(int *f) {
        const char *q = skipSeparators(p);
        if (*q != '0' && *q != '1') return false;
        *f = *q - '0';
        // Exactly one character is taken. In "015" two calls leave p at the 5, which number then
        // reads as the x of the end point.
        p = q + 1;
        return true;
    }

    // ctrl holds count points, 3 for a quadratic and 4 for a cubic, starting with the current
    // point, in file coordinates.
    bool curve(const double (*ctrl)[2], int count) {
        double length = 0;
        // The control polygon is never shorter than the curve, so its length is a cheap upper
        // bound for choosing the segment count.
        for (int i = 1; i < count; ++i) length += std::hypot(ctrl[i][0] - ctrl[i - 1][0], ctrl[i][1] - ctrl[i - 1][1]);
        const int n = curveSegments(length);
        drvx_vector3d c[4];
        // y is negated for the evaluator and negated back before add, which does its own flip.
        // Dropping only one of the two would mirror the curve.
        for (int i = 0; i < count; ++i) c[i] = {ctrl[i][0], -ctrl[i][1], 0};
        try {
            out.resize(size_t(n));
        } catch (...) {
            error = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        if (drvx_bezier_get_curve3d(c, count, out.data(), uint32_t(n)) != RUVO_OK) {
            error = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        // Starts at 1 because sample 0 is the curve's start, the current point, which is not
        // stored again.
        for (int i = 1; i < n; ++i)
            if (!add(out[size_t(i)].x, -out[size_t(i)].y)) return false;
        return true;
    }

    // The endpoint form of an elliptic arc turned into its centre form.
    bool arc(double x1, double y1, double rx, double ry, double phiDeg, int large, int sweep, double x2, double y2) {
        // Equal end points define no unique ellipse, so nothing is drawn.
        if (x1 == x2 && y1 == y2) return true;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        // With a zero radius the arc becomes a straight line to its end.
        if (rx == 0 || ry == 0) return add(x2, y2);
        const double phi = std::fmod(phiDeg, 360.0) * PI / 180.0;
        const double cs = std::cos(phi), sn = std::sin(phi);
        // Half the chord, then turned by -phi into the ellipse's own axes, where the two radii
        // apply directly.
        const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
        const double x1p = cs * dx + sn * dy, y1p = -sn * dx + cs * dy;
        const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
        // Radii too small to span the chord grow until they just do. From (0,0) to (10,0) with
        // radii of 1, lambda is 25, both radii become 5 and the centre falls on (5,0).
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
        const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
        // Rounding can push num slightly below zero when the radii only just fit; 0 then puts the
        // centre on the chord's midpoint instead of giving NaN.
        double coef = den > 0 && num > 0 ? std::sqrt(num / den) : 0;
        // Two centres fit the same chord and radii; the sign picks the one that matches the flags.
        if (large == sweep) coef = -coef;
        const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
        const double cx = cs * cxp - sn * cyp + (x1 + x2) / 2, cy = sn * cxp + cs * cyp + (y1 + y2) / 2;
        const double theta1 = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
        double delta = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx) - theta1;
        // The raw difference may run the wrong way round. With sweep set, -PI/2 becomes 3*PI/2;
        // with sweep clear, PI/2 becomes -3*PI/2.
        if (sweep && delta < 0) delta += 2 * PI;
        if (!sweep && delta > 0) delta -= 2 * PI;
        const int n = curveSegments(std::fabs(delta) * std::max(rx, ry));
        for (int i = 1; i <= n; ++i) {
            // The last point is the given end itself, not a computed one, so rounding leaves no
            // gap before the next command.
            if (i == n) return add(x2, y2);
            const double t = theta1 + delta * i / n;
            const double ct = std::cos(t), stt = std::sin(t);
            if (!add(cs * rx * ct - sn * ry * stt + cx, sn * rx * ct + cs * ry * stt + cy)) return false;
        }
        return true;
    }

    // st carries over from the caller, but firstPending, the remembered control point and the
    // current command start afresh in each call.
    int run(const char *data, bool xps) {
        p = data;
        const bool polygon = svgRunningParams().forcePathToPolygon != 0;
        bool firstPending = true, moveOrLineSeen = false;
        // Which curve kind set the remembered control point: 'C' or 'Q'.
        char lastCurve = 0;
        double ctrlX = 0, ctrlY = 0;
        char cmd = 0;
        for (;;) {
            // The cases below may ignore the results of add, curve and arc because a stored error
            // is caught here before anything more is read.
            if (error != RUVO_OK) return error;
            p = skipSeparators(p);
            if (!*p) return RUVO_OK;
            // In XPS, F0 and F1 name the fill rule. The rule is not kept; the token ends the
            // current outline and resets the point state.
            if (xps && (p[0] == 'F') && (p[1] == '0' || p[1] == '1') && isSvgSpace(p[2])) {
                flagLastPoint(e, DRVX_POINT_LAST);
                st = svgPathState();
                p += 3;
                continue;
            }
            char c = *p;
            const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
            if (letter) {
                ++p;
                cmd = c;
            } else if (!startsNumber(c) || !cmd || cmd == 'Z' || cmd == 'z') {
                ++p;  // a stray character: skipped, the reader always advances
                // Further pairs after a move are lines: "M 0 0 10 0" moves to (0,0) and draws to
                // (10,0). Case is kept, so "m" continues with relative lines.
                continue;
            } else if (cmd == 'M') {
                cmd = 'L';
            } else if (cmd == 'm') {
                cmd = 'l';
            }
            const bool rel = std::islower(static_cast<unsigned char>(cmd));
            const char upper = char(std::toupper(static_cast<unsigned char>(cmd)));
            const char *before = p;
            char curveKind = 0;
            switch (upper) {
                case 'M':
                case 'L': {
                    double x, y;
                    if (!pair(&x, &y)) break;
                    if (polygon && letter && moveOrLineSeen && e->pointCount > 0) --e->pointCount;
                    if (letter) moveOrLineSeen = true;
                    st.curX = rel ? st.curX + x : x;
                    st.curY = rel ? st.curY + y : y;
                    if (upper == 'M') {
                        // A move ends the outline before it. In polygon mode the flag is left out,
                        // so the moves do not split the point list.
                        if (!polygon) flagLastPoint(e, DRVX_POINT_LAST);
                        st.startX = st.curX;
                        st.startY = st.curY;
                        firstPending = false;
                    } else if (firstPending) {
                        st.startX = st.curX;
                        st.startY = st.curY;
                        firstPending = false;
                    }
                    add(st.curX, st.curY);
                    break;
                }
                case 'H':
                case 'V': {
                    double v;
                    if (!number(&v)) break;
                    if (upper == 'H')
                        st.curX = rel ? st.curX + v : v;
                    else
                        st.curY = rel ? st.curY + v : v;
                    if (firstPending) {
                        st.startX = st.curX;
                        st.startY = st.curY;
                        firstPending = false;
                    }
                    add(st.curX, st.curY);
                    break;
                }
                case 'C':
                case 'S':
                case 'Q':
                case 'T': {
                    const bool cubic = upper == 'C' || upper == 'S';
                    // pts[0] is the current point; S and T also fill pts[1] themselves, so fewer
                    // pairs are read for them.
                    double pts[4][2] = {{st.curX, st.curY}};
                    int next = 1;
                    if (upper == 'S' || upper == 'T') {
                        const char need = cubic ? 'C' : 'Q';
                        // The control point is mirrored only after a curve of the same kind:
                        // current point (10,0) and last control (8,3) give (12,-3). Otherwise the
                        // current point serves as control.
                        if (lastCurve == need) {
                            pts[1][0] = 2 * st.curX - ctrlX;
                            pts[1][1] = 2 * st.curY - ctrlY;
                        } else {
                            pts[1][0] = st.curX;
                            pts[1][1] = st.curY;
                        }
                        next = 2;
                    }
                    const int count = cubic ? 4 : 3;
                    bool complete = true;
                    for (int i = next; i < count; ++i) {
                        double x, y;
                        if (!pair(&x, &y)) {
                            complete = false;
                            break;
                        }
                        // Relative pairs all count from the curve's start, since st.curX and
                        // st.curY move only after the whole curve is done.
                        pts[i][0] = rel ? st.curX + x : x;
                        pts[i][1] = rel ? st.curY + y : y;
                    }
                    // An incomplete curve adds no points and leaves the current point where it
                    // was.
                    if (!complete) break;
                    if (firstPending) {
                        st.startX = st.curX;
                        st.startY = st.curY;
                        firstPending = false;
                    }
                    if (!curve(pts, count)) break;
                    // The last control point, index 2 of a cubic or 1 of a quadratic. For T this
                    // is the mirrored point, so a chain of T commands keeps mirroring.
                    ctrlX = pts[count - 2][0];
                    ctrlY = pts[count - 2][1];
                    st.curX = pts[count - 1][0];
                    st.curY = pts[count - 1][1];
                    curveKind = cubic ? 'C' : 'Q';
                    break;
                }
                case 'A': {
                    double rx, ry, rot, x, y;
                    int large, sweep;
                    // The flags must go through flag, not number, because they may be written with
                    // nothing between them and the next value.
                    if (!number(&rx) || !number(&ry) || !number(&rot) || !flag(&large) || !flag(&sweep) ||
                        !pair(&x, &y))
                        break;
                    x = rel ? st.curX + x : x;
                    y = rel ? st.curY + y : y;
                    if (firstPending) {
                        st.startX = st.curX;
                        st.startY = st.curY;
                        firstPending = false;
                    }
                    arc(st.curX, st.curY, rx, ry, rot, large, sweep, x, y);
                    st.curX = x;
                    st.curY = y;
                    break;
                }
                case 'Z':
                    // The start point is repeated to close the outline before the last-point flag
                    // is set, so the flag lands on the closing point.
                    add(st.startX, st.startY);
                    flagLastPoint(e, DRVX_POINT_LAST);
                    st.curX = st.startX;
                    st.curY = st.startY;
                    break;
                default:
                    if (c == '{' && !xps) return RUVO_OK;
                    // An unknown letter ends the reading; points already appended stay in the
                    // entity.
                    return RUVO_ERROR_UNSUPPORTED_VARIANT;
            }
            // Stays 0 for anything but a finished curve, so a line between two curves stops S or T
            // from mirroring.
            lastCurve = curveKind;
            // Numbers that did not make a whole command: step over them.
            if (error == RUVO_OK && p == before && upper != 'Z' && !std::isalpha(static_cast<unsigned char>(c))) ++p;
        }
    }
};

}  // namespace

// Returns the position after the number, or null when none starts here. An overflow is reported
// only through finite, which the caller must check.
const char *svgReadNumber(const char *p, double *value, bool *finite) {
    p = skipSeparators(p);
    if (!startsNumber(*p)) return nullptr;
    const char *end;
    *value = parseNumberDot(p, &end, finite);
    return end == p ? nullptr : end;
}

// The result applies r first and then l. With l a shift by (10,0) and r a scale by 2, the point
// (1,0) goes to (12,0).
svgAffine svgMultiply(const svgAffine &l, const svgAffine &r) {
    svgAffine o;
    o.a = l.a * r.a + l.c * r.b;
    o.b = l.b * r.a + l.d * r.b;
    o.c = l.a * r.c + l.c * r.d;
    o.d = l.b * r.c + l.d * r.d;
    o.e = l.a * r.e + l.c * r.f + l.e;
    o.f = l.b * r.e + l.d * r.f + l.f;
    return o;
}

// The matrix acts on points whose y is already negated, so the terms that cross between x and y
// and the y shift change sign. A shift of f = 5 takes file y 1, held as -1, to -6, which is -(1 +
// 5).
void svgAffineToMatrix(const svgAffine &t, drvx_matrix *m) {
    memset(m, 0, sizeof *m);
    m->e[0] = t.a;
    m->e[1] = -t.c;
    m->e[3] = t.e;
    m->e[4] = -t.b;
    m->e[5] = t.d;
    m->e[7] = -t.f;
    m->e[10] = 1;
    m->e[15] = 1;
}

// Multiplies the listed functions from left to right, so the rightmost one acts on a point first.
// *out is written only on success.
int parseSVGTransform(const char *text, svgAffine *out) {
    static const char *const names[] = {"matrix", "translate", "scale", "rotate", "skewX", "skewY"};
    svgAffine total;
    const char *p = text;
    for (;;) {
        while (isSvgSpace(*p) || *p == ',') ++p;
        if (!*p) break;
        int fn = -1;
        size_t len = 0;
        for (int i = 0; i < 6; ++i) {
            len = strlen(names[i]);
            if (strncmp(p, names[i], len) == 0) {
                const char *q = p + len;
                while (isSvgSpace(*q)) ++q;
                // A name counts only with its opening bracket, with spaces allowed in between.
                if (*q == '(') {
                    fn = i;
                    p = q + 1;
                    break;
                }
            }
        }
        if (fn < 0) {
            printf("Unknown token %.200s in matrix definition!\n", p);
            // Only one character is skipped, so an unknown word is reported once for each of its
            // characters until a known function begins.
            ++p;
            continue;
        }
        double v[6] = {0, 0, 0, 0, 0, 0};
        int n = 0;
        for (;;) {
            double x;
            bool finite = true;
            const char *end = svgReadNumber(p, &x, &finite);
            if (!end) break;
            if (!finite) return RUVO_ERROR_INVALID_INPUT;
            // Numbers past the sixth are read but dropped, which keeps the writes inside v.
            if (n < 6) v[n++] = x;
            p = end;
        }
        while (*p && *p != ')') ++p;
        if (*p == ')') ++p;
        // The cases below set just the fields they change, so they rely on a default svgAffine
        // being the identity.
        svgAffine f;
        switch (fn) {
            case 0:
                f = {v[0], v[1], v[2], v[3], v[4], v[5]};
                break;
            case 1:
                f.e = v[0];
                f.f = n > 1 ? v[1] : 0;
                break;
            case 2:
                f.a = v[0];
                // A single factor scales both axes: scale(2) equals scale(2,2).
                f.d = n > 1 ? v[1] : v[0];
                break;
            case 3: {
                const double r = v[0] * PI / 180.0;
                svgAffine rot{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
                if (n >= 3) {
                    svgAffine to, back;
                    to.e = v[1];
                    to.f = v[2];
                    back.e = -v[1];
                    back.f = -v[2];
                    // Moves the centre to the origin, rotates and moves it back. rotate(90,10,0)
                    // takes (11,0) to (1,0), then (0,1), then (10,1).
                    rot = svgMultiply(to, svgMultiply(rot, back));
                }
                f = rot;
                break;
            }
            case 4:
                f.c = std::tan(v[0] * PI / 180.0);
                break;
            case 5:
                f.b = std::tan(v[0] * PI / 180.0);
                break;
        }
        total = svgMultiply(total, f);
    }
    // Finite arguments can still overflow when multiplied, so the finished product is tested too.
    const double check[6] = {total.a, total.b, total.c, total.d, total.e, total.f};
    for (double x : check)
        if (!std::isfinite(x)) return RUVO_ERROR_INVALID_INPUT;
    *out = total;
    return RUVO_OK;
}

// Converts to units of 96 per inch: "1in" gives 96, "25.4mm" 96 and "12pt" 16. Leading quotes are
// skipped, so a quoted attribute value works as it stands.
double svgLengthToUser(const char *text, bool *finite) {
    const char *p = text;
    while (isSvgSpace(*p) || *p == '"' || *p == '\'') ++p;
    const char *end;
    const double v = parseNumberDot(p, &end, finite);
    // Text without a number counts as 0.
    if (end == p) return 0;
    if (strncmp(end, "mm", 2) == 0) return v * 96.0 / 25.4;
    if (strncmp(end, "cm", 2) == 0) return v * 960.0 / 25.4;
    if (strncmp(end, "in", 2) == 0) return v * 96.0;
    if (strncmp(end, "pt", 2) == 0) return v * 96.0 / 72.0;
    if (strncmp(end, "pc", 2) == 0) return v * 16.0;
    // Any other suffix, such as px or %, is ignored and the bare number returned.
    return v;
}

// Passing the same state to several calls continues the path from where the last one ended. On an
// error the points added so far remain.
int parseSVGPathData(entityBase *e, const char *data, svgPathState &state, double offsetX, double offsetY,
                     const drvx_matrix *matrix, uint32_t *capacity, bool xpsMode, importPointBudget &budget) {
    // The values are matched to pathReader's fields by position, so this list must change whenever
    // those fields are reordered or added to.
    pathReader r{e, state, offsetX, offsetY, matrix, capacity, budget, data, RUVO_OK, {}};
    return r.run(data, xpsMode);
}

// Angles are in radians and the step is fixed, whatever the radii. endAngle itself is not reached
// by the loop, and a start at or past the end adds no arc points.
bool appendEllipseArc(entityBase *e, double cx, double cy, double rx, double ry, double startAngle, double endAngle,
                      bool close, const drvx_matrix *matrix, uint32_t *capacity) {
    for (double a = startAngle; a < endAngle; a += 0.06283185482025147)
        if (!appendTransformedPoint(e, cx + rx * std::cos(a), -(cy + ry * std::sin(a)), 0, matrix, capacity))
            return false;
    // The closing point is the one at angle 0, so it meets the first point only when the arc
    // starts there.
    if (close) return appendTransformedPoint(e, cx + rx, -cy, 0, matrix, capacity);
    return true;
}
