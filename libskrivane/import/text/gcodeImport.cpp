// G-code import. Numbers are read with "." as decimal point by the parser
// itself: the process's locale, which other threads use, stays as it is.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "import/importHelpers.h"
#include "import/text/gcode.h"
#include "model/elements/entityPrimary.h"
#include "ruvo_error.h"

namespace {

// One state for all imports of the process: without stored parameters an import runs with the
// scale the previous one left, 1.0 at first. After a successful run it is also what gets stored
// with the import source.
gcodeImportParams runningParams{0, 0, {}, 1.0};
constexpr double MM_PER_INCH = 25.4;

struct gcodeParser {
    entityBase *element;
    uint32_t *capacity;
    const char *p;
    importPointBudget *budget;
    // Kept unscaled: the scale and the inch factor enter only in append, so relative words and arc
    // offsets can be added to it directly.
    double pos[3] = {0, 0, 0};  // x, y, z in file units
    bool absolute = true;
    int plane = 0;  // 0 XY, 1 after G18, 2 after G19
    int lastG = -1;
    double inch = 1.0;          // 25.4 from G20 to G21
    bool startPending = false;  // a rapid move set where the next cut starts
    // The first failure is kept here. The main loop ignores what move and arc return and stops
    // because this is no longer RUVO_OK.
    int code = RUVO_OK;
    const importContext *watch = nullptr;  // null: nobody follows the import

    // Word letter, white space and a number; false when the number is not finite.
    bool number(const char *&q, double *value) {
        ++q;
        while (*q == ' ' || *q == '\t') ++q;
        bool finite = true;
        const char *end;
        const double v = parseNumberDot(q, &end, &finite);
        if (!finite) {
            code = RUVO_ERROR_INVALID_INPUT;
            return false;
        }
        *value = end == q ? 0.0 : v;
        // Swallows what is left of a malformed number, so that "X1.2.3" gives 1.2 and the ".3" is
        // not met again as text. A letter with no number behind it counts as 0.
        q = end;
        while (*q == '+' || *q == '-' || *q == '.' || (*q >= '0' && *q <= '9')) ++q;
        return true;
    }

    // Takes the word's letter and its whole number; a fraction is passed over, so "G01" gives 1
    // and "G17.1" gives 17. The end of the text and values beyond a million either way give -1,
    // which matches no code.
    int integer(const char *&q) {
        ++q;
        while (*q == ' ' || *q == '\t') ++q;
        if (!*q) return -1;
        const long v = strtol(q, nullptr, 10);
        while (*q == '+' || *q == '-' || *q == '.' || (*q >= '0' && *q <= '9')) ++q;
        return v < -1000000 || v > 1000000 ? -1 : int(v);
    }

    // Axis words in the order the plane maps them: first, second, third.
    int axisOf(int word) const {
        // Each row is a permutation, so the three words always fill three different axes. With
        // plane 1, an X word sets z, Y sets x and Z sets y.
        static const int map[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
        return map[plane][word];
    }

    // Reads up to three axis words in their fixed order into target.
    bool target(const char *&q, double out[3], int count) {
        // A, B and C stand for X, Y and Z. Each letter is tried once, in this order: for "G1 Y5
        // X3" the Y word is taken here, and X3 stays in the text, where the main loop makes it a
        // second move.
        static const char letters[3][4] = {{'A', 'X', 'a', 'x'}, {'B', 'Y', 'b', 'y'}, {'C', 'Z', 'c', 'z'}};
        // Relative words are summed from zero and the position is added at the end; absolute ones
        // overwrite a copy of the position. Either way an axis without a word stays where it is.
        for (int i = 0; i < 3; ++i) out[i] = absolute ? pos[i] : 0.0;
        for (int w = 0; w < count; ++w) {
            while (*q == ' ' || *q == '\t') ++q;
            if (!memchr(letters[w], *q, 4) || !*q) continue;
            double v;
            if (!number(q, &v)) return false;
            out[axisOf(w)] = absolute ? v : out[axisOf(w)] + v;
        }
        if (!absolute)
            for (int i = 0; i < 3; ++i) out[i] += pos[i];
        return true;
    }

    bool append(const double at[3]) {
        // The budget is charged before the point is made, so a refused point never reaches the
        // element.
        if (!budget->take(1)) {
            code = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        // Brings file units to millimetres: after G20 with a scale of 1.0, X2 is stored as 50.8.
        const double f = runningParams.scale * inch;
        if (!appendPoint(element, at[0] * f, at[1] * f, at[2] * f, true, capacity)) {
            code = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        return true;
    }

    // A cut begins at the position a run of rapid moves left.
    bool beginCut() {
        // Only the last position of a run of rapid moves becomes a point; the ones before it leave
        // no trace. Clearing the flag keeps later cuts of the same line from adding the start
        // again.
        if (!startPending) return true;
        startPending = false;
        return append(pos);
    }

    bool move(const char *&q, int g) {
        double to[3];
        if (!target(q, to, 3)) return false;
        if (g == 0) {
            // A rapid move ends the polyline at its last cut point. Further rapid moves find
            // previousDrew cleared and flag nothing.
            if (runningParams.previousDrew) flagLastPoint(element, DRVX_POINT_LAST);
            runningParams.previousDrew = 0;
            runningParams.currentDraws = 0;
            memcpy(pos, to, sizeof pos);
            startPending = true;
            return true;
        }
        runningParams.currentDraws = 1;
        // Must be read before beginCut, which clears startPending. After "G0 X5 Y5", the cut "G1
        // X5 Y5" leaves one point, a dot, because the start was just appended; a repeated cut
        // without a rapid move before it is kept as a second point.
        const bool fromRapid = startPending;
        if (!beginCut()) return false;
        const bool same = fromRapid && to[0] == pos[0] && to[1] == pos[1] && to[2] == pos[2];
        memcpy(pos, to, sizeof pos);
        if (!same && !append(to)) return false;
        runningParams.previousDrew = 1;
        return true;
    }

    // G2 (clockwise) and G3: the rest of the line's words in any order;
    // centre by I/J/K offsets or radius R, in the plane's first two axes.
    bool arc(const char *&q, int g) {
        // NAN marks a word that was not given, so that an explicit X0 differs from a missing X.
        // number refuses values that are not finite, so none read from the text can be mistaken
        // for the mark.
        double words[3] = {NAN, NAN, NAN}, offsets[3] = {0, 0, 0}, radius = NAN;
        bool haveOffset = false;
        while (*q && *q != '\r' && *q != '\n' && *q != ';' && *q != '(') {
            const char c = char(toupper(static_cast<unsigned char>(*q)));
            double v;
            const char *letters = "XYZIJKR";
            const char *at = strchr(letters, c);
            if (c == 'G' || c == 'M' || c == 'N' || c == 'T') break;
            // Words of other letters, such as F500, are passed over one character at a time, since
            // their digits match no letter in the list either.
            if (!at || !c) {
                ++q;
                continue;
            }
            if (!number(q, &v)) return false;
            const int idx = int(at - letters);
            if (idx < 3)
                words[idx] = v;
            else if (idx < 6) {
                offsets[idx - 3] = v;
                haveOffset = true;
            } else
                radius = v;
        }
        // Words map to axes as the plane says; the arc lies in the first two.
        const int a0 = axisOf(0), a1 = axisOf(1), a2 = axisOf(2);
        double to[3];
        for (int w = 0; w < 3; ++w) {
            const int axis = axisOf(w);
            // A missing word keeps the axis at its position. An arc with offsets but no end words
            // therefore ends at its start, which the sweep below turns into a full circle.
            to[axis] = std::isnan(words[w]) ? pos[axis] : absolute ? words[w] : pos[axis] + words[w];
        }
        const double sx = pos[a0], sy = pos[a1], ex = to[a0], ey = to[a1];
        double cx, cy;
        const bool clockwise = g == 2;
        // When a line has both a radius and offsets, the offsets decide.
        if (!std::isnan(radius) && !haveOffset) {
            const double dx = ex - sx, dy = ey - sy, d = std::hypot(dx, dy);
            const double r = std::fabs(radius);
            // The small slack admits half circles whose end lies a rounding error beyond the
            // diameter; the square root below is clamped at zero for the same case. A start equal
            // to the end gives no direction for the centre, hence the straight cut.
            if (d == 0 || d > 2 * r + 1e-9) {
                // No circle passes through both ends: cut straight.
                runningParams.currentDraws = 1;
                if (!beginCut()) return false;
                memcpy(pos, to, sizeof pos);
                runningParams.previousDrew = 1;
                return append(to);
            }
            const double h = std::sqrt(std::max(0.0, r * r - d * d / 4));
            // The shorter arc for a positive radius, the longer for a negative one.
            const double side = ((radius > 0) == clockwise) ? 1 : -1;
            // The centre lies on the perpendicular through the chord's middle, h away from it.
            // From (0,0) to (1,1) with R1, G2 gives h = 0.7071 and side 1, so the centre is (1,0)
            // and the sweep a quarter turn. With R-1 the centre is (0,1) and the sweep three
            // quarters.
            cx = sx + dx / 2 + side * h * dy / d;
            cy = sy + dy / 2 - side * h * dx / d;
        } else {
            // Offsets count from the start point, under G90 as well. With neither offsets nor
            // radius the centre is the start itself, r is 0 and the arc becomes one straight
            // chord.
            cx = sx + offsets[0];
            cy = sy + offsets[1];
        }
        const double r = std::hypot(sx - cx, sy - cy);
        const double start = std::atan2(sy - cy, sx - cx), end = std::atan2(ey - cy, ex - cx);
        double sweep = end - start;
        if (clockwise) {
            // The difference of two angles may have the wrong sign for the direction, and one turn
            // corrects it. A difference of exactly 0 becomes a whole turn, so equal ends make a
            // circle.
            if (sweep >= 0) sweep -= 2 * M_PI;
        } else if (sweep <= 0) {
            sweep += 2 * M_PI;
        }
        uint64_t segments = 1;
        if (r > GCODE_ARC_TOLERANCE) {
            // A chord spanning the angle s departs from its circle by r * (1 - cos(s / 2)); this
            // solves for s at the tolerance. With r = 10 the step is about 0.0895, so a quarter
            // turn takes 18 chords. The test on r keeps the argument of acos between 0 and 1.
            const double step = 2 * std::acos(1 - GCODE_ARC_TOLERANCE / r);
            const double n = std::ceil(std::fabs(sweep) / step);
            // Written as a negation so that a NaN is refused too. For a huge radius the step can
            // round to 0 and n become infinite, which must be caught before the cast to an
            // integer.
            if (!(n <= GCODE_MAX_ARC_SEGMENTS)) {
                code = RUVO_ERROR_OUT_OF_RANGE;
                return false;
            }
            segments = std::max<uint64_t>(1, uint64_t(n));
        }
        // Refused before any chord is made when the import has no room left for it.
        if (segments > budget->left()) {
            code = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        runningParams.currentDraws = 1;
        if (!beginCut()) return false;
        const double z0 = pos[a2];
        for (uint64_t i = 1; i <= segments; ++i) {
            double at[3];
            if (i == segments) {
                // The last point is the programmed end, not a computed one. Rounding does not
                // build up from arc to arc, and an end slightly off the circle is still met.
                memcpy(at, to, sizeof at);
            } else {
                const double t = double(i) / double(segments), a = start + sweep * t;
                at[a0] = cx + r * std::cos(a);
                at[a1] = cy + r * std::sin(a);
                // The third axis runs evenly from start to end, which makes a helix when they
                // differ.
                at[a2] = z0 + (to[a2] - z0) * t;
            }
            if (!append(at)) return false;
        }
        memcpy(pos, to, sizeof pos);
        runningParams.previousDrew = 1;
        return true;
    }

    static const char *lineEnd(const char *q) { return skipToLineEnd(q); }

    int run() {
        const char *const text = p;
        const uint64_t length = watch && watch->progress ? strlen(text) : 0;
        // The reading begins (after the parameters were asked).
        if (watch && !importGoesOn(*watch, 0, length)) return RUVO_ERROR_STOPPED;
        uint64_t steps = 0;
        // The one place where parser failures end the reading; the handlers below only set code.
        while (*p && code == RUVO_OK) {
            if (++steps % IMPORT_REPORT_EVERY == 0 && watch && !importGoesOn(*watch, uint64_t(p - text), length))
                return RUVO_ERROR_STOPPED;
            const char c = *p;
            switch (c) {
                case '\t':
                case ' ':
                case '%':
                    ++p;
                    break;
                case '\r':
                case '\n':
                    p = skipLineEnds(p);
                    break;
                case '$':
                    p = lineEnd(p);
                    break;
                case ';':
                    p = skipLineEnds(lineEnd(p));
                    break;
                case '(': {
                    // A comment may span lines, and one that is never closed takes the rest of the
                    // text with it.
                    const char *close = strchr(p, ')');
                    p = close ? close + 1 : p + strlen(p);
                    break;
                }
                case 'G': {
                    const int g = integer(p);
                    // Remembered for lines that hold coordinates only.
                    lastG = g;
                    switch (g) {
                        case 0:
                        case 1:
                            move(p, g);
                            break;
                        case 2:
                        case 3:
                            arc(p, g);
                            break;
                        case 17:
                            plane = 0;
                            break;
                        case 18:
                            plane = 1;
                            break;
                        case 19:
                            plane = 2;
                            break;
                        case 20:
                            inch = MM_PER_INCH;
                            break;
                        case 21:
                            inch = 1.0;
                            break;
                        // Accepted without touching the inch factor, and the line's other words
                        // are still read. Codes in the default case drop the rest of their line
                        // instead.
                        case 70:
                        case 71:
                            break;
                        case 90:
                            absolute = true;
                            break;
                        case 91:
                            absolute = false;
                            break;
                        default:
                            p = lineEnd(p);
                            break;
                    }
                    break;
                }
                case 'M': {
                    const int m = integer(p);
                    // Ends the program: whatever follows M2 is not read.
                    if (m == 2) return code;
                    if (m == 3 || m == 5 || m == 701) break;
                    if (m == 700 || m == 702 || m == 710 || m == 713 || m == 714 || m == 717 || m == 719) {
                        integer(p);
                    } else if (m == 703 || m == 704 || m == 707 || m == 709 || m == 715 || m == 718 || m == 705 ||
                               m == 708 || m == 711) {
                        // Machine-axis settings: read past, they move nothing here.
                        double ignored[3];
                        const int saved = plane;
                        plane = 0;
                        const double keep[3] = {pos[0], pos[1], pos[2]};
                        // Called for its reading only. M705, M708 and M711 take up to three words,
                        // the others two, and a number that is not finite still ends the import.
                        target(p, ignored, (m == 705 || m == 708 || m == 711) ? 3 : 2);
                        memcpy(pos, keep, sizeof pos);
                        plane = saved;
                    } else if (*p) {
                        ++p;
                    }
                    break;
                }
                case 'N':
                    integer(p);
                    p = skipWhitespace(p);
                    break;
                case 'T': {
                    const int t = integer(p);
                    if (t == 1) {
                        while (*p == ' ' || *p == '\t') ++p;
                        if (*p == 'F' || *p == 'f') {
                            double ignored;
                            number(p, &ignored);
                        }
                    } else if (*p) {
                        ++p;
                    }
                    break;
                }
                case 'X':
                case 'Y':
                case 'Z':
                    // Repeats the last motion: after "G1 X1" a line "X2" cuts on to 2. When the
                    // last G was no motion, the letter is skipped and its digits fall through the
                    // default case.
                    if (lastG == 0 || lastG == 1)
                        move(p, lastG);
                    else if (lastG == 2 || lastG == 3)
                        arc(p, lastG);
                    else
                        ++p;
                    break;
                default:
                    ++p;
                    break;
            }
        }
        return code;
    }
};

}  // namespace

int sniffGCode(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    if (text[0] != '%') return RUVO_ERROR_UNKNOWN_FORMAT;
    // Gerber files can begin with "%" as well; their unit statements, inch or millimetre, tell
    // them apart.
    return strstr(text, "%moin*%") || strstr(text, "%momm*%") ? RUVO_ERROR_UNKNOWN_FORMAT : RUVO_OK;
}

int importGCodeText(const char *text, const wxString &path, importElementList &list, bool *centreResult,
                    const gcodeImportParams *stored, const importContext *watch) {
    if (stored) {
        // Checked before the copy, so a refused blob leaves the running parameters as they were.
        if (!std::isfinite(stored->scale)) return RUVO_ERROR_INVALID_INPUT;
        runningParams = *stored;
    }
    runningParams.currentDraws = 0;
    entityBase *element = list.first();
    if (!element) return RUVO_ERROR_NO_MEMORY;
    // Filled in member order: the four members without defaults must stay first in the struct, in
    // this sequence.
    gcodeParser parser{element, list.capacityOf(element), text, &list.budget};
    parser.watch = watch;
    const int code = parser.run();
    if (code != RUVO_OK) return code;
    // The source is recorded only when the list holds a single primary element. The blob is copied
    // after the run, so its two drawing flags show how the program ended, not how it began.
    if (list.size() == 1)
        if (auto *primary = dynamic_cast<entityPrimary *>(element)) {
            const gcodeImportParams blob = runningParams;
            if (primary->setImportSource(IMPORT_KIND_GCODE, path, &blob, sizeof blob) != RUVO_OK)
                return RUVO_ERROR_NO_MEMORY;
        }
    if (centreResult) *centreResult = false;
    return RUVO_OK;
}

int importGCode(const wxString &path, importElementList &list, bool *centreResult, const gcodeImportParams *stored,
                const importContext *watch) {
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_READ_FILE;
    uint64_t size = 0;
    int code = RUVO_OK;
    char *text = reinterpret_cast<char *>(readWholeFile(file, &size, &code));
    fclose(file);
    // The file did open, so a read failure is reported as out of memory; RUVO_ERROR_READ_FILE is
    // left to a file that cannot be opened.
    if (!text) return code == RUVO_ERROR_READ_FILE ? RUVO_ERROR_NO_MEMORY : code;
    code = importGCodeText(text, path, list, centreResult, stored, watch);
    free(text);
    return code;
}
