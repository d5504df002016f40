// Aperture macro bodies and their evaluation. Expression trees live in one
// node pool per macro, so no tree is ever freed node by node; their depth is
// bounded so that evaluation cannot run out of stack.
#include "import/gerber/gerberMacro.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ruvo_error.h"

namespace {

// Multiplying by this turns degrees into radians; dividing by it turns the result of atan2 back
// into degrees.
constexpr double DEG = M_PI / 180.0;

// Turns the point about the origin, counter-clockwise for positive degrees: (1, 0) by 90 becomes
// (0, 1). Both results are computed before either is stored, because the new y still needs the old
// x.
void rotate(double *x, double *y, double degrees) {
    const double c = std::cos(degrees * DEG), s = std::sin(degrees * DEG);
    const double nx = *x * c - *y * s, ny = *x * s + *y * c;
    *x = nx;
    *y = ny;
}

gerberPrimitive prim(int32_t kind, double x = 0, double y = 0) {
    gerberPrimitive p;
    p.kind = kind;
    p.x = x;
    p.y = y;
    return p;
}

bool finite(const gerberPrimitive &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.width) && std::isfinite(p.height) &&
           std::isfinite(p.sweep);
}

}  // namespace

// Returns whether any text is left, so a caller may read text[position] right after a true result
// without a bounds check of its own.
bool gerberMacro::skipBlanks() {
    while (position < size &&
           (text[position] == ' ' || text[position] == '\t' || text[position] == '\r' || text[position] == '\n'))
        ++position;
    return position < size;
}

// Reads an optionally signed integer. On failure the position goes back to the sign or character
// found behind the blanks, and *out is not written.
bool gerberMacro::readInteger(int64_t *out) {
    if (!skipBlanks()) return false;
    const uint32_t start = position;
    bool negative = false;
    if (text[position] == '-' || text[position] == '+') negative = text[position++] == '-';
    int64_t v = 0;
    bool any = false;
    while (position < size && text[position] >= '0' && text[position] <= '9') {
        // Further digits are consumed but dropped once the value has reached 1000000000, so it
        // cannot overflow: 12345678901 reads as 1234567890. Callers then refuse such sizes by
        // their own range checks.
        if (v < 1000000000) v = v * 10 + (text[position] - '0');
        ++position;
        any = true;
    }
    if (!any) {
        position = start;
        return false;
    }
    *out = negative ? -v : v;
    return true;
}

// Nodes refer to each other by index because the pool may move when it grows. Children are added
// before their parent, so an index always points backwards and a tree can hold no cycle.
int32_t gerberMacro::node(int32_t kind, int32_t left, int32_t right, double v) {
    gerberExpr e;
    e.kind = kind;
    e.left = left;
    e.right = right;
    e.value = v;
    nodes.push_back(e);
    return int32_t(nodes.size() - 1);
}

// Node index; -1 failed, -2 a limit was broken (hardCode says which).
int32_t gerberMacro::factor(int depth) {
    // Each pair of parentheses adds three levels, since factor calls expression with depth + 1,
    // which calls term and then factor with one more each.
    if (depth > GERBER_MAX_EXPR_DEPTH) {
        hardCode = RUVO_ERROR_UNKNOWN_FORMAT;
        return -2;
    }
    if (!skipBlanks()) return -1;
    double sign = 1.0;
    if (text[position] == '-' || text[position] == '+') {
        sign = text[position++] == '-' ? -1.0 : 1.0;
        if (!skipBlanks()) return -1;
    }
    int32_t result;
    const char c = text[position];
    if (c == '(') {
        ++position;
        result = expression(depth + 1);
        // The two failures must stay apart: term and expression forgive a -1 in a right operand
        // and go on, but -2 has to reach parsePrimitive unchanged.
        if (result == -2) return -2;
        if (result < 0) {
            printf("Error: Expression expected\n");
            return -1;
        }
        if (!skipBlanks() || text[position] != ')') {
            printf("Error: ')' expected\n");
            return -1;
        }
        ++position;
    } else if (c == '$') {
        ++position;
        // The variable number must be a literal integer. It is stored in the node as a double and
        // looked up only on evaluation, so a macro may use a variable before its value is known.
        int64_t n;
        if (!readInteger(&n)) return -1;
        if (n < 1 || n > GERBER_MAX_VARIABLE) {
            hardCode = RUVO_ERROR_UNKNOWN_FORMAT;
            return -2;
        }
        result = node(GERBER_EXPR_VARIABLE, -1, -1, double(n));
    } else if (c == '*') {
        // A "*" where an operand should stand means an empty last operand, taken as 0. The
        // character is not consumed, because parse still needs it as the end of the statement.
        result = node(GERBER_EXPR_CONSTANT, -1, -1, 0.0);
    } else {
        std::string digits;
        while (position < size && ((text[position] >= '0' && text[position] <= '9') || text[position] == '.')) {
            // Digits beyond 400 characters are passed over but not kept, which bounds the string
            // without leaving a rest of the number to be read as something else.
            if (digits.size() < 400) digits += text[position];
            ++position;
        }
        if (digits.empty() || digits == ".") {
            printf("Error: Float expected\n");
            return -1;
        }
        result = node(GERBER_EXPR_CONSTANT, -1, -1, strtod(digits.c_str(), nullptr));
    }
    // A minus sign becomes a multiplication by -1 around this one factor, so it binds tighter than
    // the operators: "-2x3" is (-1 x 2) x 3, and "1--2" gives 3.
    if (sign < 0) result = node(GERBER_EXPR_MULTIPLY, node(GERBER_EXPR_CONSTANT, -1, -1, -1.0), result, 0);
    return result;
}

int32_t gerberMacro::term(int depth) {
    int32_t left = factor(depth + 1);
    if (left < 0) return left;
    int chain = 0;
    // Multiplication is written "x" or "X", since "*" ends a statement. Operators of equal rank
    // group from the left: "8/4x2" is (8/4)x2 = 4.
    while (skipBlanks() && (text[position] == 'x' || text[position] == 'X' || text[position] == '/')) {
        const int32_t kind = text[position] == '/' ? GERBER_EXPR_DIVIDE : GERBER_EXPR_MULTIPLY;
        ++position;
        // Each further operator puts the tree so far below a new node on its left side, so a long
        // chain deepens the tree as parentheses do and counts towards the same limit.
        if (depth + ++chain > GERBER_MAX_EXPR_DEPTH) {
            hardCode = RUVO_ERROR_UNKNOWN_FORMAT;
            return -2;
        }
        const uint32_t at = position;
        int32_t right = factor(depth + chain);
        if (right == -2) return -2;
        // The right index stays -1, which value() reads as 0. Going back to the place behind the
        // operator lets the caller see the character that stopped the operand, such as the comma
        // in "$1x,".
        if (right < 0) position = at;  // an empty operand counts as 0
        left = node(kind, left, right, 0);
    }
    // An expression has to be followed by something, at least the "*" of its statement; text that
    // ends here was cut short.
    if (position >= size) return -1;
    return left;
}

// Sums of terms, built like the products in term: the left operand grows with each operator, so
// "5-2-1" is (5-2)-1 = 2. As term handles its own operators first, "1+2x3" gives 7.
int32_t gerberMacro::expression(int depth) {
    int32_t left = term(depth + 1);
    if (left < 0) return left;
    int chain = 0;
    while (skipBlanks() && (text[position] == '+' || text[position] == '-')) {
        const int32_t kind = text[position] == '+' ? GERBER_EXPR_ADD : GERBER_EXPR_SUBTRACT;
        ++position;
        if (depth + ++chain > GERBER_MAX_EXPR_DEPTH) {
            hardCode = RUVO_ERROR_UNKNOWN_FORMAT;
            return -2;
        }
        const uint32_t at = position;
        int32_t right = term(depth + chain);
        if (right == -2) return -2;
        // As in term, a missing operand counts as 0, so "3+," yields 3 and the comma is left for
        // the caller.
        if (right < 0) position = at;
        left = node(kind, left, right, 0);
    }
    if (position >= size) return -1;
    return left;
}

// Modifier counts of the primitives with a fixed list.
static int modifierCount(int64_t code) {
    switch (code) {
        case 1:
            return 5;
        case 2:
        case 20:
            return 7;
        case 5:
        case 7:
        case 21:
        case 22:
            return 6;
        case 6:
            return 9;
        default:
            return -1;
    }
}

// Reads one statement up to, but not including, its "*", which parse checks. Variable definitions
// and shapes go into the same list, so evaluation meets them in the order of the text and a new
// value affects only the shapes after it.
bool gerberMacro::parsePrimitive() {
    gerberMacroPrimitive p;
    if (text[position] == '$') {
        ++position;
        int64_t n;
        if (!readInteger(&n)) return false;
        if (n < 1 || n > GERBER_MAX_VARIABLE) {
            hardCode = RUVO_ERROR_UNKNOWN_FORMAT;
            return false;
        }
        if (!skipBlanks() || text[position] != '=') return false;
        ++position;
        const int32_t e = expression(0);
        if (e < 0) return false;
        // Code -1 marks a variable definition; its single modifier is the expression to assign.
        p.code = -1;
        p.variable = int32_t(n);
        p.modifiers.push_back(e);
        definitions.push_back(std::move(p));
        return true;
    }
    int64_t code;
    if (!readInteger(&code)) {
        printf("Error: Macro primitive expected\n");
        return false;
    }
    // A comment: its text is skipped and nothing is stored. The "*" must be there and is left for
    // parse.
    if (code == 0) {
        while (position < size && text[position] != '*') ++position;
        return position < size;
    }
    // Accepted without storing anything; only blanks may stand between the code and the "*".
    if (code == 3) return true;
    if (code == 4) {
        // The exposure and the point count of an outline must be plain integers, not expressions,
        // because the count decides here how many modifiers to read.
        int64_t exposureValue, n;
        if (!skipBlanks() || text[position] != ',') return false;
        ++position;
        if (!readInteger(&exposureValue)) {
            printf("Error: Integer exposure expected\n");
            return false;
        }
        if (!skipBlanks() || text[position] != ',') return false;
        ++position;
        if (!readInteger(&n)) {
            printf("Error: Integer number of outline points expected\n");
            return false;
        }
        // Every point needs at least four characters of the body (",x,y").
        if (n < 1 || uint64_t(n) > (size - position) / 4) {
            hardCode = RUVO_ERROR_UNKNOWN_FORMAT;
            return false;
        }
        p.code = 4;
        p.modifiers.push_back(node(GERBER_EXPR_CONSTANT, -1, -1, double(exposureValue)));
        p.modifiers.push_back(node(GERBER_EXPR_CONSTANT, -1, -1, double(n)));
        // The outline has n + 1 points, the last repeating the first, and a rotation: 2(n + 1) + 1
        // expressions. For n = 4 these are 11, and with the exposure and the count 13 modifiers,
        // the rotation at index 12.
        for (int64_t i = 0; i < 2 * n + 3; ++i) {
            if (!skipBlanks()) return false;
            if (text[position] != ',') break;
            ++position;
            const int32_t e = expression(0);
            if (e < 0) return false;
            p.modifiers.push_back(e);
        }
        // Omitted modifiers get index -1 and evaluate to 0, so evaluate can index the list without
        // checking its length.
        p.modifiers.resize(size_t(2 * n + 5), -1);
        definitions.push_back(std::move(p));
        return true;
    }
    const int count = modifierCount(code);
    if (count < 0) {
        printf("Error: Unknown Macro Primitive: %d\n", int(code));
        return false;
    }
    // Codes 2 and 20 take the same seven modifiers and are drawn by the same case of evaluate.
    p.code = code == 20 ? 2 : int32_t(code);
    for (int i = 0; i < count; ++i) {
        if (!skipBlanks()) return false;
        // Fewer modifiers than the count are allowed. One too many leaves its comma unread, and
        // parse then fails because it expects "*".
        if (text[position] != ',') break;
        ++position;
        const int32_t e = expression(0);
        if (e < 0) return false;
        p.modifiers.push_back(e);
    }
    p.modifiers.resize(size_t(count), -1);
    definitions.push_back(std::move(p));
    return true;
}

// Builds definitions and nodes from the body, which is only borrowed: text is reset to null on
// every way out, while evaluate works from the lists alone. Returns 0 for a body that is empty or
// cannot be read, or the code in hardCode when a limit was broken.
int gerberMacro::parse(const char *body, uint32_t length, bool inch) {
    text = body;
    size = length;
    position = 0;
    // Kept for evaluate, which multiplies lengths by 25.4 when the macro is in inches.
    inchUnits = inch;
    hardCode = RUVO_OK;
    definitions.clear();
    nodes.clear();
    bool any = false;
    for (;;) {
        if (!skipBlanks()) break;
        // An empty statement (a lone "*", as some programs end their
        // macros) holds no primitive.
        if (text[position] == '*') {
            ++position;
            continue;
        }
        if (!parsePrimitive() || !skipBlanks() || text[position] != '*') {
            text = nullptr;
            return hardCode != RUVO_OK ? hardCode : 0;
        }
        ++position;
        any = true;
    }
    text = nullptr;
    return any ? RUVO_OK : 0;
}

// Computes a tree recursively. A negative index, the mark of an omitted operand or modifier, gives
// 0. No nodes are added during evaluation, so the reference into the pool stays valid through the
// recursion.
double gerberMacro::value(int32_t index, int depth) {
    if (index < 0 || depth > 2 * GERBER_MAX_EXPR_DEPTH + 8) return 0.0;
    const gerberExpr &e = nodes[size_t(index)];
    switch (e.kind) {
        case GERBER_EXPR_CONSTANT:
            return e.value;
        case GERBER_EXPR_VARIABLE: {
            const size_t n = size_t(e.value);
            // Variables are numbered from 1 and stored from 0; one that was neither passed nor
            // defined counts as 0.
            return n >= 1 && n <= variables.size() ? variables[n - 1] : 0.0;
        }
        default:
            break;
    }
    const double a = value(e.left, depth + 1), b = value(e.right, depth + 1);
    switch (e.kind) {
        case GERBER_EXPR_ADD:
            return a + b;
        case GERBER_EXPR_SUBTRACT:
            return a - b;
        case GERBER_EXPR_MULTIPLY:
            return a * b;
        default:
            // The quotient is still returned; the error travels in hardCode, which evaluate checks
            // once the modifiers of a statement are computed.
            if (b == 0.0) hardCode = RUVO_ERROR_INVALID_INPUT;
            return a / b;
    }
}

// Also catches overflow within an expression: a result that is infinite or not a number sets
// hardCode.
double gerberMacro::modifier(const gerberMacroPrimitive &p, size_t i) {
    const double v = i < p.modifiers.size() ? value(p.modifiers[i], 0) : 0.0;
    if (!std::isfinite(v)) hardCode = RUVO_ERROR_INVALID_INPUT;
    return v;
}

// Turns the macro into millimetre primitives for one set of parameters. The parameters are copied
// into variables, where definitions may overwrite or extend them, so the same parsed macro can be
// evaluated again with others. On failure out may hold some shapes already and must not be used.
int gerberMacro::evaluate(const std::vector<double> &parameters, gerberPrimitiveList *out) {
    out->clear();
    variables = parameters;
    exposure = true;
    hardCode = RUVO_OK;
    const double k = inchUnits ? 25.4 : 1.0;
    auto setExposure = [&](double v) {
        if (v == 0.0)
            exposure = false;
        else if (v == 1.0)
            exposure = true;
        else
            exposure = !exposure;
    };
    // Appends a closed polygon through the given points (already in mm).
    auto polygon = [&](const std::vector<double> &xy) {
        // The first point is not repeated at the end; the closing primitive leads back to it.
        out->push_back(prim(GERBER_MOVE_TO, xy[0], xy[1]));
        for (size_t i = 2; i + 1 < xy.size(); i += 2) out->push_back(prim(GERBER_LINE_TO, xy[i], xy[i + 1]));
        out->push_back(prim(GERBER_CLOSE));
    };
    // A rectangle around (cx, cy), all lengths already in millimetres. The corners are turned
    // before the centre is added, so w = 1 and h = 4 with rot = 90 cover 4 across and 1 up.
    auto bar = [&](double cx, double cy, double w, double h, double rot) {
        std::vector<double> xy = {-w / 2, -h / 2, w / 2, -h / 2, w / 2, h / 2, -w / 2, h / 2};
        for (size_t i = 0; i < xy.size(); i += 2) {
            rotate(&xy[i], &xy[i + 1], rot);
            xy[i] += cx;
            xy[i + 1] += cy;
        }
        polygon(xy);
    };
    for (const gerberMacroPrimitive &p : definitions) {
        if (p.code == -1) {
            const double v = modifier(p, 0);
            // A macro may assign a variable beyond the parameters passed; the gap is filled with
            // zeros. With two parameters, assigning $5 makes $3 and $4 zero.
            if (size_t(p.variable) > variables.size()) variables.resize(size_t(p.variable), 0.0);
            variables[size_t(p.variable) - 1] = v;
            if (hardCode != RUVO_OK) return hardCode;
            continue;
        }
        std::vector<double> m(p.modifiers.size());
        // All modifiers are computed before any shape is added, so the cases below work on finite
        // numbers only.
        for (size_t i = 0; i < m.size(); ++i) m[i] = modifier(p, i);
        if (hardCode != RUVO_OK) return hardCode;
        bool alwaysDark = false;
        switch (p.code) {
            case 1: {
                setExposure(m[0]);
                double x = m[2], y = m[3];
                // The rotation turns the centre about the macro's origin; the circle itself looks
                // the same at any angle.
                rotate(&x, &y, m[4]);
                gerberPrimitive c = prim(GERBER_CIRCLE, x * k, y * k);
                c.width = m[1] * k;
                out->push_back(c);
                break;
            }
            case 2: {
                setExposure(m[0]);
                double sx = m[2], sy = m[3], ex = m[4], ey = m[5];
                rotate(&sx, &sy, m[6]);
                rotate(&ex, &ey, m[6]);
                const double a = std::atan2(ey - sy, ex - sx);
                // Half the width, at right angles to the line. From (0, 0) to (10, 0) with width 2
                // this is (0, 1), and the corners become (0, -1), (10, -1), (10, 1) and (0, 1).
                const double ux = -std::sin(a) * m[1] / 2, uy = std::cos(a) * m[1] / 2;
                polygon({(sx - ux) * k, (sy - uy) * k, (ex - ux) * k, (ey - uy) * k, (ex + ux) * k, (ey + uy) * k,
                         (sx + ux) * k, (sy + uy) * k});
                break;
            }
            case 21:
            case 22: {
                setExposure(m[0]);
                const double w = m[1], h = m[2];
                // Code 21 gives the centre and code 22 the lower left corner: with w = 4, h = 2
                // and the position (0, 0), the first starts at (-2, -1) and the second at (0, 0).
                const double x0 = p.code == 21 ? m[3] - w / 2 : m[3], y0 = p.code == 21 ? m[4] - h / 2 : m[4];
                std::vector<double> xy = {x0, y0, x0 + w, y0, x0 + w, y0 + h, x0, y0 + h};
                for (size_t i = 0; i < xy.size(); i += 2) {
                    rotate(&xy[i], &xy[i + 1], m[5]);
                    xy[i] *= k;
                    xy[i + 1] *= k;
                }
                polygon(xy);
                break;
            }
            case 4: {
                setExposure(m[0]);
                const size_t n = size_t(m[1]);
                std::vector<double> xy(2 * (n + 1));
                for (size_t i = 0; i <= n; ++i) {
                    xy[2 * i] = m[2 + 2 * i];
                    xy[2 * i + 1] = m[3 + 2 * i];
                }
                // The last point is set to the first one whatever the file says, so the area sum
                // below runs over a closed outline.
                xy[2 * n] = xy[0];
                xy[2 * n + 1] = xy[1];
                for (size_t i = 0; i < xy.size(); i += 2) {
                    rotate(&xy[i], &xy[i + 1], m[2 * n + 4]);
                    xy[i] *= k;
                    xy[i + 1] *= k;
                }
                double sum = 0;
                // Twice the signed area, positive when the points run counter-clockwise: the
                // square (0, 0), (1, 0), (1, 1), (0, 1) gives 2.
                for (size_t i = 0; i < n; ++i) sum += (xy[2 * i + 1] + xy[2 * i + 3]) * (xy[2 * i] - xy[2 * i + 2]);
                // Counter-clockwise whatever the file's order: the path start is point 0 or point n.
                std::vector<double> pts;
                if (sum > 0) {
                    pts.assign(xy.begin(), xy.end() - 2);
                } else {
                    for (size_t i = n + 1; i-- > 1;) {
                        pts.push_back(xy[2 * i]);
                        pts.push_back(xy[2 * i + 1]);
                    }
                }
                polygon(pts);
                break;
            }
            case 5: {
                setExposure(m[0]);
                const double vertices = std::trunc(m[1]);
                // The range is checked on the double, before the conversion to int, which is
                // undefined for values that do not fit.
                if (vertices < 3 || vertices > GERBER_MAX_POLYGON_PRIMITIVE_VERTICES) return RUVO_ERROR_UNKNOWN_FORMAT;
                const int n = int(vertices);
                double cx = m[2], cy = m[3];
                rotate(&cx, &cy, m[5]);
                std::vector<double> xy;
                for (int i = 0; i < n; ++i) {
                    // The first vertex lies in the direction of the rotation: four vertices with
                    // diameter 2 and rotation 0 lie at (1, 0), (0, 1), (-1, 0) and (0, -1) from
                    // the centre.
                    const double a = (m[5] + i * 360.0 / n) * DEG;
                    xy.push_back((cx + std::cos(a) * m[4] / 2) * k);
                    xy.push_back((cy + std::sin(a) * m[4] / 2) * k);
                }
                polygon(xy);
                break;
            }
            case 6: {
                // Codes 6 and 7 have no exposure modifier. They are dark even after a shape that
                // switched exposure off, and leave that state as it is for the next shape.
                alwaysDark = true;
                double cx = m[0], cy = m[1];
                const double t = m[3], g = m[4], c = m[6], len = m[7], r = m[8];
                const double rings = std::trunc(m[5]);
                if (rings > 0) {
                    if (!(t > 0) || rings > GERBER_MAX_MOIRE_RINGS) return RUVO_ERROR_UNKNOWN_FORMAT;
                    double f = m[2];
                    // f is the current diameter, lowered by twice the thickness for a ring's inner
                    // edge and by twice the gap for the next ring. With f = 10, t = 1, g = 1, c =
                    // 0.5 and three rings, the edges are 10/8, 6/4 and 2; the last inner diameter,
                    // 0, is below c, so that ring stays a full disc.
                    for (int ring = 0; f >= c && ring < int(rings); ++ring) {
                        gerberPrimitive o = prim(GERBER_CIRCLE, cx * k, cy * k);
                        o.width = f * k;
                        out->push_back(o);
                        f -= 2 * t;
                        if (f < c) break;
                        out->push_back(prim(GERBER_MOVE_TO, (cx + f / 2) * k, cy * k));
                        gerberPrimitive a = prim(GERBER_ARC, cx * k, cy * k);
                        a.sweep = -360;
                        out->push_back(a);
                        f -= 2 * g;
                    }
                }
                // Two bars of thickness c and length len, a quarter turn apart, form the cross.
                bar(cx * k, cy * k, c * k, len * k, r);
                bar(cx * k, cy * k, c * k, len * k, r + 90);
                break;
            }
            case 7: {
                alwaysDark = true;
                const double cx = m[0], cy = m[1], R = m[2] / 2, Ri = m[3] / 2, h = m[4] / 2, rot = m[5];
                // Where the edge of a gap, h from the axis, meets the outer and the inner circle.
                // A gap wider than either diameter makes a root not a number, and the shape is
                // refused.
                const double x = std::sqrt(R * R - h * h), yi = std::sqrt(Ri * Ri - h * h);
                if (!std::isfinite(x) || !std::isfinite(yi)) return RUVO_ERROR_INVALID_INPUT;
                const double a = std::atan2(h, x) / DEG, ai = std::atan2(yi, h) / DEG;
                // Four equal pieces, each a quarter turn on. With diameters 20 and 10 and a gap of
                // 6, the first starts at about (9.54, 3), sweeps 55.1 degrees to (3, 9.54), goes
                // straight to (3, 4) and sweeps back 16.3 degrees to (4, 3), where closing draws
                // the other gap edge.
                for (int q = 0; q < 4; ++q) {
                    const double turn = rot + 90.0 * q;
                    double px = x, py = h, lx = h, ly = yi;
                    rotate(&px, &py, turn);
                    rotate(&lx, &ly, turn);
                    out->push_back(prim(GERBER_MOVE_TO, (cx + px) * k, (cy + py) * k));
                    gerberPrimitive outer = prim(GERBER_ARC, cx * k, cy * k);
                    outer.sweep = 90 - 2 * a;
                    out->push_back(outer);
                    out->push_back(prim(GERBER_LINE_TO, (cx + lx) * k, (cy + ly) * k));
                    gerberPrimitive inner = prim(GERBER_ARC, cx * k, cy * k);
                    inner.sweep = 90 - 2 * ai;
                    out->push_back(inner);
                    out->push_back(prim(GERBER_CLOSE));
                }
                break;
            }
            default:
                break;
        }
        // Each shape ends with a marker that carries its polarity, as the primitives before it do
        // not.
        out->push_back(prim(alwaysDark || exposure ? GERBER_FILLED_END : GERBER_FILLED_END_OFF));
    }
    // Finite modifiers can still overflow when combined or scaled to millimetres, so the finished
    // primitives are checked once more.
    for (const gerberPrimitive &q : *out)
        if (!finite(q)) return RUVO_ERROR_INVALID_INPUT;
    return RUVO_OK;
}
