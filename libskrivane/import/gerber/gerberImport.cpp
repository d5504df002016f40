// Gerber import: parses the whole file first and draws only a file that
// parsed completely, so a broken or cut file leaves the project as it was.
#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "import/gerber/gerber.h"
#include "import/gerber/gerberParser.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "model/elements/entityBase.h"
#include "model/engine_init_data.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"

namespace {

// Parsing the text takes longer than drawing its primitives.
constexpr double PARSED_SHARE = 0.6;

struct gerberRenderer {
    entityBase *element;
    uint32_t *capacity;
    double tolerance = GERBER_ARC_TOLERANCE;  // in file millimetres, before the image scale
    gerberAperture *selected = nullptr;
    int code = RUVO_OK;
    const importContext *watch = nullptr;  // null: nobody follows the import
    uint64_t drawn = 0, primitives = 0;    // of the levels, aperture shapes not counted

    // Reports now and then how many primitives were drawn; false (26) when
    // the user stopped the import.
    bool goesOn() {
        if (++drawn % IMPORT_REPORT_EVERY != 0 || !watch ||
            importPassGoesOn(*watch, PARSED_SHARE, 1, drawn, primitives))
            return true;
        code = RUVO_ERROR_STOPPED;
        return false;
    }

    bool point(double x, double y) {
        if (element->pointCount >= GERBER_MAX_POINTS) {
            code = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        if (!appendPoint(element, x, y, 0, true, capacity)) {
            code = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        return true;
    }
    void endPolyline() { flagLastPoint(element, DRVX_POINT_LAST); }

    // 51 points from the top, clockwise; the angles are single-precision
    // values of 2 pi and 2 pi / 50 so that flashes match point for point.
    bool circle(double cx, double cy, double diameter) {
        const double r = diameter / 2;
        const double a0 = double(float(2 * M_PI)), step = double(float(2 * M_PI / 50));
        for (int k = 0; k <= 50; ++k) {
            const double a = a0 + k * step;
            if (!point(cx + r * std::sin(a), cy + r * std::cos(a))) return false;
        }
        endPolyline();
        return true;
    }

    // Chords within the tolerance of the arc and at least four per quarter
    // turn. The size of an arc sets its point count: one beyond the budget
    // of a curve, or of the import, is refused before a point is made.
    bool arc(double cx, double cy, double sweepDegrees) {
        if (element->pointCount == 0) return true;
        const drvx_point start = element->geometry[element->pointCount - 1];
        const double dx = start.x - cx, dy = start.y - cy;
        const double r = std::hypot(dx, dy);
        const double sweep = sweepDegrees * M_PI / 180.0;
        double step = M_PI / 8;
        if (r > tolerance / 2) step = std::min(step, 2 * std::acos(1 - tolerance / r));
        const double n = std::ceil(std::fabs(sweep) / step);
        if (!(n >= 1)) return true;
        if (!(n <= double(GERBER_MAX_CURVE_POINTS)) || element->pointCount + n > double(GERBER_MAX_POINTS)) {
            code = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        const uint64_t count = uint64_t(n);
        for (uint64_t k = 1; k <= count; ++k) {
            const double a = sweep * double(k) / double(count);
            const double c = std::cos(a), s = std::sin(a);
            if (!point(cx + dx * c - dy * s, cy + dx * s + dy * c)) return false;
        }
        return true;
    }

    bool render(const gerberPrimitiveList &list, double ox, double oy, int depth) {
        double startX = ox, startY = oy;
        for (const gerberPrimitive &p : list) {
            if (depth == 0 && !goesOn()) return false;
            switch (p.kind) {
                case GERBER_RECTANGLE: {
                    const double x = p.x + ox, y = p.y + oy;
                    if (!point(x, y) || !point(x + p.width, y) || !point(x + p.width, y + p.height) ||
                        !point(x, y + p.height) || !point(x, y))
                        return false;
                    endPolyline();
                    break;
                }
                case GERBER_CIRCLE:
                    if (!circle(p.x + ox, p.y + oy, p.width)) return false;
                    break;
                case GERBER_MOVE_TO:
                    endPolyline();
                    startX = p.x + ox;
                    startY = p.y + oy;
                    if (!point(startX, startY)) return false;
                    break;
                case GERBER_LINE_TO:
                    if (!point(p.x + ox, p.y + oy)) return false;
                    break;
                case GERBER_ARC:
                    if (!arc(p.x + ox, p.y + oy, p.sweep)) return false;
                    break;
                case GERBER_CLOSE:
                    if (!point(startX, startY)) return false;
                    endPolyline();
                    break;
                case GERBER_STROKE_END:
                case GERBER_REGION_END:
                    endPolyline();
                    break;
                case GERBER_SELECT_APERTURE:
                    selected = p.aperture;
                    break;
                case GERBER_FLASH: {
                    // The parser refuses a flash before an aperture is chosen;
                    // aperture shapes hold no flashes, so depth stays at 1.
                    if (!selected || depth > 0) break;
                    const auto &shape = gerberParser::shapeOf(*selected);
                    if (!render(shape, ox + p.x, oy + p.y, depth + 1)) return false;
                    endPolyline();
                    break;
                }
                default:
                    break;
            }
        }
        return true;
    }

    // The level's copies at the steps of its step-and-repeat block, made
    // from the points drawn for the first copy. The array takes all copies
    // at once and each is written as a shifted block: a board of hundreds
    // of copies of large arcs holds millions of points, and a call per
    // point made copying cost more than drawing the first copy.
    bool repeat(const gerberLevel &l, uint32_t first) {
        endPolyline();
        const uint64_t n = element->pointCount - first;
        const uint64_t copies = uint64_t(l.repeatX) * uint64_t(l.repeatY) - 1;
        if (n == 0 || copies == 0) return true;
        const uint64_t total = element->pointCount + n * copies;
        if (total > GERBER_MAX_POINTS) {
            code = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        if (*capacity < total) {
            drvx_point *grown = drvx_geom_realloc(element->geometry, uint32_t(total));
            if (!grown) {
                // The array was freed on failure.
                element->geometry = nullptr;
                element->pointCount = 0;
                *capacity = 0;
                code = RUVO_ERROR_NO_MEMORY;
                return false;
            }
            element->geometry = grown;
            *capacity = uint32_t(total);
        }
        drvx_point *out = element->geometry + element->pointCount;
        for (int32_t i = 0; i < l.repeatX; ++i)
            for (int32_t j = 0; j < l.repeatY; ++j) {
                if (i == 0 && j == 0) continue;
                const double dx = i * l.stepX, dy = j * l.stepY;
                const drvx_point *q = element->geometry + first;
                for (uint64_t k = 0; k < n; ++k, ++q) *out++ = drvx_point{q->x + dx, q->y + dy, 0, q->flags};
            }
        element->pointCount = uint32_t(total);
        element->outputValid = 0;
        return true;
    }
};

}  // namespace

namespace {

// The two letters of every parameter a board file may open with.
bool parameterCode(const char *p) {
    static const char *const codes[] = {"fs", "mo", "ad", "am", "tf", "ta", "to", "td", "ip", "in", "ln", "lp", "lm",
                                        "lr", "ls", "of", "sf", "ir", "mi", "as", "ic", "ij", "io", "sr", "ab", "ko"};
    for (const char *c : codes)
        if (p[0] == c[0] && p[1] == c[1]) return true;
    return false;
}

// Whether the command at p, the file's first, is one only a board file
// begins with: a parameter block ("%FS...*%", "%TF...*%", an aperture
// definition or macro), a comment that ends with "*" on its line (G04; a
// machine program's dwell has no "*"), or a modal code such as "G75*".
bool startsLikeGerber(const char *p) {
    if (p[0] == '%') {
        const char *q = p + 1;
        while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n') ++q;
        if (!q[0] || !q[1] || !parameterCode(q)) return false;
        // The parameter ends with "*" before its block closes.
        for (q += 2; *q && *q != '%'; ++q)
            if (*q == '*') return true;
        return false;
    }
    if (p[0] != 'g') return false;
    const char *q = p + 1;
    int code = 0, digits = 0;
    while (*q >= '0' && *q <= '9' && digits < 3) code = code * 10 + (*q++ - '0'), ++digits;
    if (digits == 0) return false;
    if (code == 4) {
        for (; *q && *q != '\n' && *q != '\r'; ++q)
            if (*q == '*') return true;
        return false;
    }
    static const int modal[] = {1, 2, 3, 36, 37, 54, 70, 71, 74, 75, 90, 91};
    for (int m : modal)
        if (code == m) return *q == '*' || (code == 54 && *q == 'd');
    return false;
}

}  // namespace

int sniffGerber(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (startsLikeGerber(p)) return RUVO_OK;
    return strstr(text, "%fs") && strstr(text, "%mo") ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

// Where and why the parse stopped, in the user's words; partial: some of
// the drawing was made and is imported.
wxString gerberStopText(const gerberParser &parser, int code, bool partial) {
    const gerberParser::stop &at = parser.stoppedAt();
    wxString where = wxString::Format(translate("Line %u"), unsigned(at.line));
    if (!at.command.empty()) where += " (\"" + wxString::FromUTF8(at.command.c_str()) + "\")";
    wxString why;
    if (code == RUVO_ERROR_READ_FILE)
        why = translate("the file ends inside this command: it was cut short or not written completely");
    else if (!at.reason.empty())
        why = wxString::FromUTF8(at.reason.c_str());
    else
        why = translate("this command cannot be read");
    return wxString::Format(partial ? translate("%s: %s. The board is imported up to this line only.")
                                    : translate("%s: %s. Nothing of the board could be imported."),
                            where, why);
}

int importParsed(const char *text, uint32_t size, importElementList &list, bool *centreResult,
                 const importContext *watch) {
    entityBase *e = list.first();
    if (!e) return RUVO_ERROR_NO_MEMORY;
    gerberParser parser;
    if (watch && watch->progress) {
        if (!importPassGoesOn(*watch, 0, PARSED_SHARE, 0, size)) return RUVO_ERROR_STOPPED;
        parser.goesOn = [watch, size](uint32_t at) { return importPassGoesOn(*watch, 0, PARSED_SHARE, at, size); };
    }
    // A command that fails ends the parse; what was built before it is
    // drawn all the same, and the user hears where and why it stopped.
    const int parsed = parser.parse(text, size);
    if (parsed == RUVO_ERROR_STOPPED || parsed == RUVO_ERROR_NO_MEMORY) return parsed;
    gerberRenderer r{e, list.capacityOf(e)};
    if (watch && watch->progress) {
        r.watch = watch;
        for (const auto &l : parser.levels()) r.primitives += l->primitives.size();
    }
    const gerberImage &image = parser.image();
    // Chords stay within the tolerance where the image scale puts them.
    r.tolerance = GERBER_ARC_TOLERANCE / std::max(image.scaleA, image.scaleB);
    const uint32_t before = e->pointCount;
    for (const auto &l : parser.levels()) {
        const uint32_t first = e->pointCount;
        if (!r.render(l->primitives, 0, 0, 0) || !r.repeat(*l, first)) {
            // Nothing of a failed import stays behind.
            if (e->geometry) e->pointCount = before;
            return r.code;
        }
    }
    r.endPolyline();
    const bool drawn = e->pointCount > before;
    if (parsed != RUVO_OK && !drawn) {
        // Nothing to show: the failure and its place are the answer. A file
        // of which some command was read is a Gerber file all the same.
        if (watch) noteImportFailure(*watch, gerberStopText(parser, parsed, false));
        return parsed == RUVO_ERROR_UNKNOWN_FORMAT && parser.readAnyCommand() ? RUVO_ERROR_UNSUPPORTED_VARIANT : parsed;
    }
    // The drawing was made in the file's coordinates, aperture outlines
    // included; the image parameters place all of it alike.
    if (!image.neutral())
        for (uint32_t i = before; i < e->pointCount; ++i) image.apply(&e->geometry[i].x, &e->geometry[i].y);
    if (centreResult) *centreResult = false;
    // One warning for all the drawing lacks: where the parse stopped, and
    // what it passed over.
    wxString warning;
    if (parsed != RUVO_OK) warning = gerberStopText(parser, parsed, true);
    if (!parser.skipped().empty()) {
        wxString list;
        for (const std::string &note : parser.skipped())
            list += (list.empty() ? "" : "; ") + wxString::FromUTF8(note.c_str());
        if (!warning.empty()) warning += "\n";
        warning += wxString::Format(translate("Not imported: %s."), list);
    }
    if (!warning.empty() && watch)
        ruvoMessageBox(nullptr, isMessageBoxEnabled(watch->engine), warning, translate("Warning"),
                       wxOK | wxICON_WARNING);
    return RUVO_OK;
}

}  // namespace

int importGerberText(const char *text, uint32_t size, importElementList &list, bool *centreResult,
                     const importContext *watch) {
    entityBase *e = list.first();
    const uint32_t before = e ? e->pointCount : 0;
    try {
        return importParsed(text, size, list, centreResult, watch);
    } catch (const std::bad_alloc &) {
        if (e && e->geometry) e->pointCount = before;
        return RUVO_ERROR_NO_MEMORY;
    }
}

int importGerber(const wxString &path, importElementList &list, bool *centreResult, const importContext *watch) {
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_READ_FILE;
    uint64_t size = 0;
    int code = RUVO_OK;
    char *text = reinterpret_cast<char *>(readWholeFile(file, &size, &code));
    fclose(file);
    if (!text) return code == RUVO_ERROR_READ_FILE ? RUVO_ERROR_NO_MEMORY : code;
    code = importGerberText(text, uint32_t(size - IMPORT_TEXT_PADDING), list, centreResult, watch);
    free(text);
    return code;
}

namespace {

int readGerber(importRequest &r, importElementList &list) {
    // The dispatcher's buffer, not a second one of the file's size.
    uint64_t size = 0;
    int code = RUVO_OK;
    uint8_t *text = takeImportBytes(r, &size, &code);
    if (!text) return importGerber(r.path, list, r.ctx.centreResult, &r.ctx);
    code = importGerberText(reinterpret_cast<const char *>(text), uint32_t(size - IMPORT_TEXT_PADDING), list,
                            r.ctx.centreResult, &r.ctx);
    free(text);
    return code;
}
int sniffGerberText(const char *text, const wxString &) { return sniffGerber(text); }

struct gerberFormatRow {
    gerberFormatRow() { setImportFormat(IMPORT_FORMAT_GERBER, &sniffGerberText, &readGerber); }
} registerGerberFormat;

}  // namespace
