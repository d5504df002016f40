// CSV and XYZ import. Numbers are read with "." or "," as decimal point
// (the latter unless "," separates the columns) without touching the
// process's locale; rows whose X or Y holds no number (headers, the
// exporter's separator line) are skipped.
#include <wx/strconv.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/text/csv.h"
#include "model/elements/entityBase.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_error.h"

// Turns rows of text into points on the elements of the import list. importCSV obtains the bytes,
// importCSVText fills this state from the options, strips any byte-order mark and cuts the text
// into rows, and parseCSVLines takes them one at a time. The state lives for one import and
// carries over from row to row: the on value, the parameters in scratch and the element being
// filled. A row that leaves out columns therefore continues with the values of the rows before it,
// which is how the exporter's empty parameter columns are read back.
struct csvImportState {
    char separator = ';';
    int format = 0;
    int on = 0;
    bool customDot = false;
    bool swap = false;
    double scale = 1.0;
    entityBase *current = nullptr;
    penData scratch{};
    const importContext *ctx = nullptr;
};

constexpr int ROW_SKIPPED = 0, ROW_TAKEN = 1;

namespace {

// A number, "," read as decimal point when allowed; 0 with *found false
// when none stands there.
double readValue(const char *&p, bool commaDecimal, bool *found, bool *finite) {
    while (*p == ' ') ++p;
    char buffer[64];
    size_t n = 0;
    for (const char *q = p; *q && n + 1 < sizeof buffer; ++q, ++n) {
        char c = *q;
        // With ";" as separator, "1,5;2" is copied as "1.5" and the copying ends at the ";".
        if (c == ',' && commaDecimal) c = '.';
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == 'i' ||
              c == 'n' || c == 'f' || c == 'a' || c == 'I' || c == 'N' || c == 'F' || c == 'A'))
            break;
        buffer[n] = c;
    }
    buffer[n] = 0;
    const char *end;
    const double v = parseNumberDot(buffer, &end, finite);
    *found = end != buffer;
    // A word that merely begins like "inf" or "nan" ("Info", "Nano") is a
    // header, not a number.
    if (!*finite && isalpha(static_cast<unsigned char>(p[end - buffer]))) {
        *found = false;
        *finite = true;
        return 0.0;
    }
    // Each character was copied as exactly one, so the length parsed in the buffer is also the
    // distance to move in the row.
    p += end - buffer;
    return v;
}

// Behind the next separator of the row, or null when the row has none left.
const char *nextColumn(const char *p, char separator) {
    const char *s = strchr(p, separator);
    return s ? s + 1 : nullptr;
}

// The row's point, or its dot (one point or the project's dot shape), on e,
// counted against the import's points: a file of dot rows makes a shape's
// worth of points per row.
int appendRow(importElementList &list, entityBase *e, bool dot, double x, double y, double z,
              const csvImportState &s) {
    uint32_t *cap = list.capacityOf(e);
    // The budget is charged with the points really added, which for a dot shape may be many, so
    // the count is taken before and after.
    const uint32_t before = e->pointCount;
    const bool ok = dot ? appendDot(e, x, y, z, s.customDot, s.ctx->project, cap) : appendPoint(e, x, y, z, true, cap);
    if (!ok) return RUVO_ERROR_NO_MEMORY;
    return list.budget.take(e->pointCount - before) ? ROW_TAKEN : RUVO_ERROR_OUT_OF_RANGE;
}

bool roundToInt(double v, int32_t *out) {
    const double r = std::round(v);
    // The test is written in the negative so that NaN fails too, and it comes before the cast,
    // which is undefined outside the range. 2147483647.4 passes, 2147483647.5 rounds up and is
    // refused.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    *out = int32_t(r);
    return true;
}

}  // namespace

// X, Y and, where the format has it, Z are read before the state is touched, so a row skipped for
// its coordinates leaves on, scratch and the current element as they were.
int parseCSVLines(csvImportState &s, importElementList &list, const char *row) {
    const bool commaDecimal = s.separator != ',';
    const bool withZ = s.format == CSV_XYZ_PARAMS || s.format == CSV_XYZ_CLOUD || s.format == CSV_XYZ_GEOMETRY;
    bool found, finite;
    const char *p = row;
    const double x = readValue(p, commaDecimal, &found, &finite);
    if (!finite) return RUVO_ERROR_INVALID_INPUT;
    if (!found) return ROW_SKIPPED;
    p = nextColumn(p, s.separator);
    if (!p) return ROW_SKIPPED;
    const double y = readValue(p, commaDecimal, &found, &finite);
    if (!finite) return RUVO_ERROR_INVALID_INPUT;
    if (!found) return ROW_SKIPPED;
    double z = 0;
    // The plain XY formats end after Y. The others need a further column: a row without it is
    // skipped, whereas a Z column that is there but empty counts as 0.
    const bool needsMore = s.format == CSV_XY_PARAMS || withZ;
    if (needsMore) {
        p = nextColumn(p, s.separator);
        if (!p) return ROW_SKIPPED;
        if (withZ) {
            z = readValue(p, commaDecimal, &found, &finite);
            if (!finite) return RUVO_ERROR_INVALID_INPUT;
            if (s.format == CSV_XYZ_PARAMS) {
                p = nextColumn(p, s.separator);
                if (!p) return ROW_SKIPPED;
            }
        }
    }
    // Parameter formats hold microns: 2500 at scale 1 becomes 2.5 mm. For the other formats
    // importCSVText has put a factor of 1000 into the scale, which cancels the division, so 2.5
    // stays 2.5.
    double px = x / 1000 * s.scale, py = y / 1000 * s.scale, pz = z / 1000 * s.scale;
    if (s.swap) std::swap(px, py);
    projectData *project = s.ctx->project;
    // Formats 2 to 5 know no pens: the clouds (2 and 3) append dots, the geometry formats (4 and
    // 5) connected points, all to the list's first element.
    if (s.format >= CSV_XY_CLOUD) {
        return appendRow(list, s.current, s.format <= CSV_XYZ_CLOUD, px, py, pz, s);
    }
    // ON, then the parameter columns as far as separators go.
    while (*p == ' ') ++p;
    // Without a digit here the on value of the previous row stays in force. Only the last three
    // decimal digits count, so 1002 acts as 2.
    if (*p >= '0' && *p <= '9') s.on = int(strtol(p, const_cast<char **>(&p), 10) % 1000);
    // The order must be that of the exporter's columns, since the position alone decides which
    // field a value goes to.
    int32_t *fields[] = {&s.scratch.power,     &s.scratch.frequency,     &s.scratch.jumpSpeed,
                         &s.scratch.markSpeed, &s.scratch.laserOffDelay, &s.scratch.laserOnDelay,
                         &s.scratch.jumpDelay, &s.scratch.markDelay,     &s.scratch.polygonDelay};
    for (int i = 0; i < 9; ++i) {
        p = nextColumn(p, s.separator);
        if (!p) break;
        const double v = readValue(p, commaDecimal, &found, &finite);
        if (!finite) return RUVO_ERROR_INVALID_INPUT;
        // An empty column keeps the value scratch already has and the following columns are still
        // read.
        if (!found) continue;
        if (!roundToInt(i == 0 ? v * 1000 : v, fields[i])) return RUVO_ERROR_OUT_OF_RANGE;
    }
    // The pen is looked up by its parameters, not by a number in the file. If none matches, a new
    // one is added and filled from scratch, so later rows with the same values can find it.
    int pen = s.scratch.findIndex(project);
    if (pen < 0) {
        wxString name;
        if (!project || !addPen(&name, project)) return ROW_SKIPPED;
        pen = int(project->penLists[0]->size()) - 1;
        copyPenParameters(*(*project->penLists[0])[size_t(pen)], s.scratch);
    }
    if (s.current->record.pens[0] != pen) {
        // The element being left must be closed before s.current moves on, or its last point would
        // lack the end flags.
        flagLastPoint(s.current, DRVX_POINT_LAST | DRVX_POINT_GROUP_END);
        entityBase *e = getPenElement(s.ctx->engine, list, pen, project);
        if (!e) return ROW_SKIPPED;
        s.current = e;
    }
    // An on value of 2 makes a dot instead of a line point and leaves before the flagging below.
    if (s.on == 2) return appendRow(list, s.current, true, px, py, pz, s);
    const int taken = appendRow(list, s.current, false, px, py, pz, s);
    if (taken != ROW_TAKEN) return taken;
    // A row with 0 is a jump to its point, so the line before it ends at the previous point. If
    // this row is the fourth point, index 2 gets the flag and index 3 begins the next line. The
    // first point has none before it.
    if (s.on == 0 && s.current->pointCount > 1) s.current->geometry[s.current->pointCount - 2].flags |= DRVX_POINT_LAST;
    return ROW_TAKEN;
}

int importCSVText(const importContext &ctx, const char *raw, size_t length, importElementList &list) {
    const importOptionsRecord &o = importOptions();
    csvImportState s;
    s.ctx = &ctx;
    s.separator = o.csvSeparator;
    // An index outside 0 to 5 is read as the XY format with parameters.
    s.format = o.csvFormat < 0 || o.csvFormat > 5 ? 0 : o.csvFormat;
    s.customDot = o.csvCustomDot;
    s.swap = o.csvSwapXY;
    s.scale = o.csvScale * (s.format >= CSV_XY_CLOUD ? 1000 : 1);
    if (!std::isfinite(s.scale)) return RUVO_ERROR_INVALID_INPUT;
    s.current = list.first();
    if (!s.current) return RUVO_ERROR_NO_MEMORY;
    const int defaultPen = getDefaultPenIndex(ctx.project);
    // Scratch begins as the default pen, so parameters that no row has given yet have its values.
    if (ctx.project && ctx.project->penLists[0] && size_t(defaultPen) < ctx.project->penLists[0]->size())
        s.scratch = *(*ctx.project->penLists[0])[size_t(defaultPen)];

    // Text in UTF-16 (with its byte-order mark) is brought to ASCII first.
    std::string converted;
    const char *text = raw;
    size_t textLength = length;
    const auto *b = reinterpret_cast<const unsigned char *>(raw);
    if (length >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        converted.reserve(length / 2);
        // A single byte left over at the end is dropped. Units beyond ASCII become "?", which ends
        // a number but keeps the columns in place.
        for (size_t i = 2; i + 1 < length; i += 2) {
            const unsigned c = little ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1];
            converted += c < 128 ? char(c) : '?';
        }
        // From here text points into converted, which must stay unchanged until the last row is
        // read.
        text = converted.c_str();
        textLength = converted.size();
    } else if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        // Left in place, the mark would stand before the first number and that row would be
        // skipped as a header.
        text += 3;
        textLength -= 3;
    }
    char row[CSV_ROW_CHARS + 1];
    const char *end = text + textLength;
    int code = RUVO_OK;
    // The reading begins (after the parameters were asked).
    if (!importGoesOn(ctx, 0, textLength)) return RUVO_ERROR_STOPPED;
    uint64_t rows = 0;
    for (const char *line = text; line < end && code == RUVO_OK;) {
        if (++rows % IMPORT_REPORT_EVERY == 0 && !importGoesOn(ctx, uint64_t(line - text), textLength))
            return RUVO_ERROR_STOPPED;
        const char *stop = line;
        while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
        size_t n = 0;
        // Zero bytes become spaces, as the row is read as a C string and would otherwise end at
        // the first of them.
        for (const char *q = line; q < stop && n < CSV_ROW_CHARS; ++q) row[n++] = *q ? *q : ' ';
        row[n] = 0;
        const int r = parseCSVLines(s, list, row);
        if (r != ROW_SKIPPED && r != ROW_TAKEN) code = r;
        // Moves past the rest of an overlong line, then past the whole run of line ends, so CR LF
        // pairs and blank lines make no rows.
        line = stop;
        while (line < end && (*line == '\n' || *line == '\r')) ++line;
    }
    // Changed only on success; after an error the caller's setting stands.
    if (code == RUVO_OK && ctx.centreResult) *ctx.centreResult = false;
    return code;
}

int importCSV(const importContext &ctx, const wxString &path, importElementList &list, bool xyz,
              importRequest *request) {
    // The dialog must come before importCSVText, which reads the options it sets.
    if (!ctx.silent && importDialogs().csvImport) importDialogs().csvImport(ctx.owner, xyz, ctx.engine);
    uint64_t size = 0;
    int code = RUVO_OK;
    char *raw = nullptr;
    if (request) {
        raw = reinterpret_cast<char *>(takeImportBytes(*request, &size, &code));
    } else if (FILE *file = openImportFile(path)) {
        raw = reinterpret_cast<char *>(readWholeFile(file, &size, &code));
        fclose(file);
    } else {
        return RUVO_ERROR_UNDEFINED;
    }
    // A file that opens but cannot be read gives the same code as one that cannot be opened.
    if (!raw) return code == RUVO_ERROR_READ_FILE ? RUVO_ERROR_UNDEFINED : code;
    // The size counts the padding behind the text, which must not be parsed as part of it.
    code = importCSVText(ctx, raw, size_t(size - IMPORT_TEXT_PADDING), list);
    // The buffer belongs to this function whichever way it was obtained, and importCSVText keeps
    // no pointer into it.
    free(raw);
    return code;
}
