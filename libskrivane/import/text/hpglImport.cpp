// HPGL import: a single pass over the lower-cased text. Commands whose
// numbers or separators run out end the scan with what was read; the end of
// the text ends a command as its ";" would.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "import/importHelpers.h"
#include "import/text/hpgl.h"
#include "model/elements/entityPrimary.h"
#include "ruvo_error.h"

namespace {

// 2π as the plotter programs compute it, in single precision.
constexpr double HPGL_FULL_TURN = 6.2831854820251465;
constexpr int HPGL_MIN_SEGMENTS = 4;
constexpr int HPGL_MAX_SEGMENTS = 3600;
constexpr int HPGL_MAX_MESSAGES = 50;

hpglImportParams runningParams{4.0, 0, 0, 0, {}};

enum numberState { NUMBER_OK, NUMBER_NONE, NUMBER_END, NUMBER_NOT_FINITE };

struct hpglParser {
    const importContext &ctx;
    importElementList &list;
    const char *text;
    const char *p;
    double X = 0, Y = 0;
    double targetX = 0, targetY = 0;
    bool pending = false;
    int pen = 0;
    entityBase *current;
    const char *commaCache = nullptr;  // first "," at or behind some earlier position
    int messages = 0;

    hpglParser(const importContext &c, importElementList &l, const char *t)
        : ctx(c), list(l), text(t), p(t), current(l.first()) {}

    bool penDown() const { return runningParams.penDown != 0; }
    uint32_t *cap() { return list.capacityOf(current); }

    numberState number(const char *at, double *value, const char **end, bool scaled) {
        at = skipWhitespace(at);
        if (!*at) return NUMBER_END;
        bool finite = true;
        const char *stop;
        double v = parseNumberDot(at, &stop, &finite);
        if (stop == at) {
            *end = at;
            return NUMBER_NONE;
        }
        if (!finite) return NUMBER_NOT_FINITE;
        *value = scaled ? v * runningParams.unit : v;
        *end = stop;
        return NUMBER_OK;
    }

    // The separator behind a number: the first "," before the next ";"
    // (with no "," left at all, the first " "), else that ";". The end of
    // the text stands for a closing ";" (returned as a pointer to the zero).
    const char *separator(const char *at) {
        const char *space = nullptr;
        const char *q = at;
        for (; *q && *q != ',' && *q != ';'; ++q)
            if (*q == ' ' && !space) space = q;
        if (*q == ',') return q;
        if (space) {
            if (!commaCache || commaCache < at) {
                commaCache = strchr(at, ',');
                if (!commaCache) commaCache = at + strlen(at);
            }
            if (!*commaCache) return space;
        }
        return q;
    }

    void unknown() {
        if (messages++ < HPGL_MAX_MESSAGES) {
            char token[3] = {p[0], p[0] ? p[1] : char(0), 0};
            printf("Unknown token: %s at (%d)\n", token, int(p - text));
        }
        ++p;
    }

    // Reads the pairs of PA, PR, PU or PD. A pair becomes the position; the
    // callback handles it. Returns 1, or the code that ends the import.
    template <class Fn>
    int pairs(bool relative, bool *onlyX, Fn onPair) {
        *onlyX = false;
        for (;;) {
            double x, y;
            const char *end;
            numberState s = number(p, &x, &end, true);
            if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
            if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
            if (s == NUMBER_NONE) {
                // No coordinates: the command ends here.
                p = end;
                if (*p == ';') ++p;
                return RUVO_OK;
            }
            const char *sep = separator(end);
            if (*sep != ',' && *sep != ' ') {
                X = relative ? X + x : x;
                *onlyX = true;
                p = *sep ? sep + 1 : sep;
                return RUVO_OK;
            }
            s = number(sep + 1, &y, &end, true);
            if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
            if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
            if (s == NUMBER_NONE) {
                X = relative ? X + x : x;
                *onlyX = true;
                p = end;
                return RUVO_OK;
            }
            X = relative ? X + x : x;
            Y = relative ? Y + y : y;
            if (!onPair()) return RUVO_ERROR_NO_MEMORY;
            sep = separator(end);
            if (*sep == ',' || *sep == ' ') {
                p = sep + 1;
                continue;
            }
            p = *sep ? sep + 1 : sep;
            return RUVO_OK;
        }
    }

    bool append(double x, double y, bool draw) { return appendPoint(current, x, y, 0.0, draw, cap()); }

    int circle() {
        double r, chord = 0;
        const char *end;
        numberState s = number(p, &r, &end, true);
        if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
        if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
        if (s == NUMBER_NONE) {
            p = end;
            return RUVO_OK;
        }
        int segments = 72;
        const char *sep = separator(end);
        if (*sep == ',') {
            s = number(sep + 1, &chord, &end, false);
            if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
            if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
            if (s == NUMBER_OK) {
                // A chord angle of zero or below, or a tiny one, would never
                // finish the circle: the segments stay within bounds.
                const double n = chord > 0 ? 360.0 / chord : HPGL_MAX_SEGMENTS;
                segments = n < HPGL_MIN_SEGMENTS   ? HPGL_MIN_SEGMENTS
                           : n > HPGL_MAX_SEGMENTS ? HPGL_MAX_SEGMENTS
                                                   : int(n);
            }
            sep = separator(end);
        }
        p = *sep ? sep + 1 : sep;
        const double step = HPGL_FULL_TURN / segments;
        for (double a = 0; a < HPGL_FULL_TURN; a += step)
            if (!append(X + r * cos(a), Y + r * sin(a), true)) return RUVO_ERROR_NO_MEMORY;
        if (!append(X + r, Y, true)) return RUVO_ERROR_NO_MEMORY;
        flagLastPoint(current, DRVX_POINT_LAST);
        return RUVO_OK;
    }

    int rectangle() {
        double x2, y2;
        const char *end;
        numberState s = number(p, &x2, &end, true);
        if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
        if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
        const char *sep = s == NUMBER_OK ? separator(end) : end;
        if (s != NUMBER_OK || (*sep != ',' && *sep != ' ')) {
            p = *sep ? sep + 1 : sep;
            return RUVO_OK;
        }
        s = number(sep + 1, &y2, &end, true);
        if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
        if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
        if (s == NUMBER_NONE) {
            p = end;
            return RUVO_OK;
        }
        p = end;
        if (*p == ';') ++p;
        if (!append(X, y2, true) || !append(x2, y2, true) || !append(x2, Y, true) || !append(X, Y, true))
            return RUVO_ERROR_NO_MEMORY;
        return RUVO_OK;
    }

    int selectPen() {
        const char *end;
        double v = 0;
        numberState s = number(p, &v, &end, false);
        if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
        if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
        const char *sep = separator(s == NUMBER_OK ? end : p);
        p = *sep ? sep + 1 : sep;
        if (s != NUMBER_OK || v < 1 || v > 100) return RUVO_OK;
        const int next = int(v) - 1;
        if (next == pen) return RUVO_OK;
        if (penDown()) flagLastPoint(current, DRVX_POINT_LAST);
        if (runningParams.separateByColour) {
            current = getPenElement(ctx.engine, list, next, ctx.project);
            if (!current) return RUVO_ERROR_NO_MEMORY;
        }
        pen = next;
        if (current->pointCount == 0)
            runningParams.penDown = 0;
        else if (penDown() && !append(X, Y, true))
            return RUVO_ERROR_NO_MEMORY;
        return RUVO_OK;
    }

    int run() {
        for (;;) {
            p = skipWhitespace(p);
            if (!*p) return RUVO_OK;
            int r = RUVO_OK;
            bool onlyX;
            if (!strncmp(p, "pa", 2) || !strncmp(p, "pr", 2)) {
                const bool relative = p[1] == 'r';
                p += 2;
                r = pairs(relative, &onlyX, [&] {
                    targetX = X;
                    targetY = Y;
                    pending = true;
                    return append(X, Y, penDown());
                });
            } else if (!strncmp(p, "ea", 2)) {
                p += 2;
                r = rectangle();
            } else if (!strncmp(p, "ci", 2)) {
                p += 2;
                r = circle();
            } else if (!strncmp(p, "pd;pu", 5)) {
                p += 5;
                if (!appendDot(current, X, Y, 0.0, runningParams.customDot, ctx.project, cap()))
                    return RUVO_ERROR_NO_MEMORY;
            } else if (!strncmp(p, "pu;", 3)) {
                p += 3;
                flagLastPoint(current, DRVX_POINT_LAST);
                runningParams.penDown = 0;
            } else if (!strncmp(p, "pu", 2)) {
                p += 2;
                runningParams.penDown = 0;
                r = pairs(false, &onlyX, [&] {
                    targetX = X;
                    targetY = Y;
                    pending = true;
                    if (current->pointCount > 1) flagLastPoint(current, DRVX_POINT_LAST);
                    return true;
                });
            } else if (!strncmp(p, "pd", 2)) {
                p += 2;
                runningParams.penDown = 1;
                bool started = false;
                if (pending) {
                    if (!append(targetX, targetY, true)) return RUVO_ERROR_NO_MEMORY;
                    pending = false;
                    started = true;
                }
                if (*p == ';') {
                    ++p;
                    // The pending target is the current position: it is not drawn twice.
                    if (!started && !append(X, Y, true)) return RUVO_ERROR_NO_MEMORY;
                } else {
                    r = pairs(false, &onlyX, [&] { return append(X, Y, true); });
                }
            } else if (!strncmp(p, "sp", 2)) {
                p += 2;
                r = selectPen();
            } else if (!strncmp(p, "in", 2)) {
                current = getPenElement(ctx.engine, list, -1, ctx.project);
                if (!current) return RUVO_ERROR_NO_MEMORY;
                p += p[2] ? 3 : 2;
            } else {
                unknown();
            }
            if (r != RUVO_OK) return r;
        }
    }
};

// A closed polyline followed by a lone point: the point goes.
void dropLonePoints(importElementList &list) {
    for (entityBase *e : list.items)
        while (e->pointCount > 1 && (e->geometry[e->pointCount - 1].flags & DRVX_POINT_LAST) &&
               (e->geometry[e->pointCount - 2].flags & DRVX_POINT_LAST))
            --e->pointCount;
}

}  // namespace

int sniffHPGL(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strstr(text, "sp") && strstr(text, "pu") && strstr(text, "pd") ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

int importHPGL(const importContext &ctx, const wxString &path, const char *text, importElementList &list,
               const hpglImportParams *blob) {
    if (!text) return RUVO_ERROR_READ_FILE;
    if (!list.first()) return RUVO_ERROR_NO_MEMORY;
    if (blob) {
        runningParams = *blob;
        if (!std::isfinite(runningParams.unit) || runningParams.unit <= 0) return RUVO_ERROR_INVALID_INPUT;
    } else if (ctx.silent || !importDialogs().hpglImport) {
        runningParams.unit = 0.01;
        runningParams.customDot = 0;
        runningParams.separateByColour = 1;
    } else {
        double unit = 0.01;
        importDialogs().hpglImport(ctx.owner, ctx.project, ctx.engine, &unit);
        runningParams.unit = unit;
        runningParams.customDot = importOptions().hpglCustomDot;
        runningParams.separateByColour = importOptions().hpglSeparateByColour;
    }
    runningParams.penDown = 0;
    hpglParser parser(ctx, list, text);
    const int r = parser.run();
    if (r != RUVO_OK) return r;
    dropLonePoints(list);
    if (list.size() == 1 && !blob)
        if (auto *primary = dynamic_cast<entityPrimary *>(list.first())) {
            const hpglImportParams stored = runningParams;
            if (primary->setImportSource(IMPORT_KIND_HPGL, path, &stored, sizeof stored) != RUVO_OK)
                return RUVO_ERROR_NO_MEMORY;
        }
    return RUVO_OK;
}
