// HPGL import: a single pass over the lower-cased text, read as a plotter
// reads it. Parameters are separated by commas, blanks or line breaks (or
// by the sign of the next one) and end at ";", at the next instruction's
// letters or at the end of the text; device-control sequences (ESC . x)
// are passed over whole. PU and PD pairs follow the last PA or PR, and the
// pen goes down where it stands.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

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
uint64_t hpglPointBudget = HPGL_MAX_POINTS;

enum numberState { NUMBER_OK, NUMBER_NONE, NUMBER_END, NUMBER_NOT_FINITE };

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool numberStart(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }
bool letter(char c) { return c >= 'a' && c <= 'z'; }

struct hpglParser {
    const importContext &ctx;
    importElementList &list;
    const char *text;
    const char *p;
    double X = 0, Y = 0;
    bool relative = false;  // the last of PA and PR was PR
    int pen = 0;
    entityBase *current;
    bool started = false;    // the polyline of the lowered pen has its first point
    bool untouched = false;  // the pen went down and has not moved since
    uint64_t points = 0;     // made by this import, against the budget
    int messages = 0;
    std::vector<double> params;
    char labelEnd = '\x03';  // ends a label's text: ETX unless DT names another
    uint64_t labels = 0;     // LB texts, which are not drawn: the user hears how many

    hpglParser(const importContext &c, importElementList &l, const char *t)
        : ctx(c), list(l), text(t), p(t), current(l.first()) {}

    bool penDown() const { return runningParams.penDown != 0; }
    // The list's capacity entry of current, looked up again only when the
    // pen changes, not at every point (the entries never move).
    entityBase *capacityOwner = nullptr;
    uint32_t *capacity = nullptr;
    uint32_t *cap() {
        if (capacityOwner != current) {
            capacityOwner = current;
            capacity = list.capacityOf(current);
        }
        return capacity;
    }

    numberState number(const char *at, double *value, const char **end) {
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
        *value = v;
        *end = stop;
        return NUMBER_OK;
    }

    // The parameters of the instruction whose letters were just read, as
    // written (not scaled), into params; a ";" behind them is taken along.
    // 1; 21 when the text ends behind a comma, where a number must follow;
    // 16 for a number that is not finite.
    int readParams() {
        params.clear();
        bool comma = false;
        for (;;) {
            while (blank(*p)) ++p;
            if (*p == ',') {
                ++p;
                comma = true;
                continue;
            }
            if (!*p) return comma ? RUVO_ERROR_READ_FILE : RUVO_OK;
            // Behind a comma anything that reads as a number is one ("nan" too).
            if (!comma && !numberStart(*p)) break;
            double v;
            const char *end;
            const numberState s = number(p, &v, &end);
            if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
            if (s != NUMBER_OK) break;
            params.push_back(v);
            p = end;
            comma = false;
        }
        if (*p == ';') ++p;
        return RUVO_OK;
    }

    void unknown() {
        if (messages++ < HPGL_MAX_MESSAGES) {
            char token[3] = {p[0], p[0] ? p[1] : char(0), 0};
            printf("Unknown token: %s at (%d)\n", token, int(p - text));
        }
        ++p;
    }

    // ESC . x: a plotter's device control, no drawing. The ones with
    // parameters run up to their ":"; the others are the three characters.
    // ESC % ... (the switch into the plotter language) ends at its letter.
    void deviceControl() {
        ++p;
        if (*p == '.') {
            const char kind = p[1];
            p += kind ? 2 : 1;
            if (kind && strchr("@hilmnst", kind)) {
                while (*p && (numberStart(*p) || *p == ';' || blank(*p))) ++p;
                if (*p == ':') ++p;
            }
        } else if (*p == '%') {
            ++p;
            while (*p && numberStart(*p)) ++p;
            if (*p && *p != 0x1b) ++p;
        } else if (*p == 'e') {
            ++p;  // reset
        }
    }

    // Counts n more points against the budget of the import.
    int spend(uint64_t n) {
        if (points + n > hpglPointBudget) return RUVO_ERROR_OUT_OF_RANGE;
        points += n;
        return RUVO_OK;
    }
    int append(double x, double y) {
        const int r = spend(1);
        if (r != RUVO_OK) return r;
        return appendPoint(current, x, y, 0.0, true, cap()) ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
    }

    // The pen goes down where it stands; the polyline starts with the
    // first move drawn from there.
    void lower() {
        if (penDown()) return;
        runningParams.penDown = 1;
        started = false;
        untouched = true;
    }
    // The pen goes up: the polyline ends. A pen that went down and came up
    // without moving made a dot.
    int lift() {
        const bool wasDown = penDown();
        runningParams.penDown = 0;
        if (wasDown && !started && untouched) {
            const uint32_t before = current->pointCount;
            int r = spend(1);
            if (r != RUVO_OK) return r;
            if (!appendDot(current, X, Y, 0.0, runningParams.customDot, ctx.project, cap()))
                return RUVO_ERROR_NO_MEMORY;
            // A shaped dot is more than one point.
            return current->pointCount > before + 1 ? spend(current->pointCount - before - 1) : RUVO_OK;
        }
        flagLastPoint(current, DRVX_POINT_LAST);
        return RUVO_OK;
    }
    // A move drawn with the pen down: from where the pen went down first.
    int draw(double x, double y) {
        int r = RUVO_OK;
        if (!started) {
            r = append(X, Y);
            started = true;
        }
        untouched = false;
        return r == RUVO_OK ? append(x, y) : r;
    }

    // Moves through the pairs read, drawing while the pen is down. A lone
    // last number is no position and is passed over, as a plotter does.
    int moves(bool rel) {
        for (size_t i = 0; i + 1 < params.size(); i += 2) {
            const double x = params[i] * runningParams.unit, y = params[i + 1] * runningParams.unit;
            const double toX = rel ? X + x : x, toY = rel ? Y + y : y;
            if (penDown()) {
                const int r = draw(toX, toY);
                if (r != RUVO_OK) return r;
            }
            X = toX;
            Y = toY;
        }
        return RUVO_OK;
    }

    int circle() {
        double r = 0, chord = 0;
        const char *end = p;
        numberState s = number(p, &r, &end);
        if (s == NUMBER_END) return RUVO_ERROR_READ_FILE;
        p = end;
        int code = readParams();
        if (code != RUVO_OK) return code;
        if (s == NUMBER_NOT_FINITE) return RUVO_ERROR_INVALID_INPUT;
        if (s == NUMBER_NONE) return RUVO_OK;
        r *= runningParams.unit;
        int segments = 72;
        if (!params.empty()) {
            chord = params[0];
            // A chord angle of zero or below, or a tiny one, would never
            // finish the circle: the segments stay within bounds.
            const double n = chord > 0 ? 360.0 / chord : HPGL_MAX_SEGMENTS;
            segments = n < HPGL_MIN_SEGMENTS ? HPGL_MIN_SEGMENTS : n > HPGL_MAX_SEGMENTS ? HPGL_MAX_SEGMENTS : int(n);
        }
        // The circle is refused whole when it would break the budget.
        if (points + uint64_t(segments) + 2 > hpglPointBudget) return RUVO_ERROR_OUT_OF_RANGE;
        const double step = HPGL_FULL_TURN / segments;
        for (double a = 0; a < HPGL_FULL_TURN; a += step)
            if ((code = append(X + r * cos(a), Y + r * sin(a))) != RUVO_OK) return code;
        if ((code = append(X + r, Y)) != RUVO_OK) return code;
        flagLastPoint(current, DRVX_POINT_LAST);
        // A pen that was down stays down at the centre: a later move starts there.
        started = false;
        untouched = false;
        return RUVO_OK;
    }

    int rectangle() {
        const int code = readParams();
        if (code != RUVO_OK) return code;
        if (params.size() < 2) return RUVO_OK;
        const double x2 = params[0] * runningParams.unit, y2 = params[1] * runningParams.unit;
        int r;
        if ((r = append(X, y2)) != RUVO_OK || (r = append(x2, y2)) != RUVO_OK || (r = append(x2, Y)) != RUVO_OK ||
            (r = append(X, Y)) != RUVO_OK)
            return r;
        // A lowered pen goes on from the corner it came back to.
        if (penDown()) started = true, untouched = false;
        return RUVO_OK;
    }

    int selectPen() {
        const int code = readParams();
        if (code != RUVO_OK) return code;
        if (params.empty() || params[0] < 1 || params[0] > 100) return RUVO_OK;
        const int next = int(params[0]) - 1;
        if (next == pen) return RUVO_OK;
        if (penDown()) flagLastPoint(current, DRVX_POINT_LAST);
        if (runningParams.separateByColour) {
            current = getPenElement(ctx.engine, list, next, ctx.project);
            if (!current) return RUVO_ERROR_NO_MEMORY;
        }
        pen = next;
        // The next polyline starts where the pen stands.
        if (current->pointCount == 0) runningParams.penDown = 0;
        started = false;
        untouched = false;
        return RUVO_OK;
    }

    int run() {
        // Instructions between two progress reports; the text ends at its
        // first zero byte.
        constexpr uint64_t REPORT_EVERY = 1u << 14;
        const uint64_t length = ctx.progress ? strlen(text) : 0;
        uint64_t instructions = 0;
        for (;;) {
            p = skipWhitespace(p);
            if (!*p) return RUVO_OK;
            if (++instructions % REPORT_EVERY == 0 && !importGoesOn(ctx, uint64_t(p - text), length))
                return RUVO_ERROR_STOPPED;
            if (*p == 0x1b) {
                deviceControl();
                continue;
            }
            if (!letter(p[0]) || !letter(p[1])) {
                unknown();
                continue;
            }
            const char a = p[0], b = p[1];
            p += 2;
            int r = RUVO_OK;
            if (a == 'p' && (b == 'a' || b == 'r')) {
                relative = b == 'r';
                if ((r = readParams()) == RUVO_OK) r = moves(relative);
            } else if (a == 'p' && (b == 'u' || b == 'd')) {
                if ((r = readParams()) == RUVO_OK && b == 'u') r = lift();
                if (b == 'd') lower();
                if (r == RUVO_OK) r = moves(relative);
            } else if (a == 'e' && b == 'a') {
                r = rectangle();
            } else if (a == 'c' && b == 'i') {
                r = circle();
            } else if (a == 's' && b == 'p') {
                r = selectPen();
            } else if (a == 'l' && b == 'b') {
                // A label's text runs to its terminator (or the end of the
                // text); its letters are no instructions.
                const char *end = strchr(p, labelEnd);
                p = end ? end + 1 : p + strlen(p);
                if (*p == ';') ++p;
                ++labels;
            } else if (a == 'd' && b == 't') {
                // DT names the labels' terminator; DT; restores ETX.
                if (!*p || *p == ';') {
                    labelEnd = '\x03';
                } else {
                    labelEnd = *p++;
                    if (*p == ',') {
                        ++p;
                        while (*p && (numberStart(*p) || blank(*p))) ++p;
                    }
                }
                if (*p == ';') ++p;
            } else if (a == 'i' && b == 'n') {
                current = getPenElement(ctx.engine, list, -1, ctx.project);
                if (!current) return RUVO_ERROR_NO_MEMORY;
                started = false;
                relative = false;
                r = readParams();
            } else {
                // Another instruction: its parameters change nothing drawn.
                p -= 2;
                unknown();
                ++p;
                r = readParams();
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

uint64_t hpglPointBudgetOverride = 0;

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
    hpglPointBudget = hpglPointBudgetOverride ? hpglPointBudgetOverride : HPGL_MAX_POINTS;
    const int r = parser.run();
    if (r != RUVO_OK) return r;
    dropLonePoints(list);
    // A linked file read again says nothing: the user heard it at the import.
    if (!blob) reportLeftOutTexts(ctx, parser.labels);
    if (list.size() == 1 && !blob)
        if (auto *primary = dynamic_cast<entityPrimary *>(list.first())) {
            const hpglImportParams stored = runningParams;
            if (primary->setImportSource(IMPORT_KIND_HPGL, path, &stored, sizeof stored) != RUVO_OK)
                return RUVO_ERROR_NO_MEMORY;
        }
    return RUVO_OK;
}
