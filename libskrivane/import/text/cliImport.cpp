// CLI import. The layers come ready-made: each becomes a slice with its
// 0-based layer number, followed by a process step; hatch blocks of a layer
// gather in the slice's attached group. A damaged file loads nothing.
#include <endian.h>
#include <wx/bitmap.h>
#include <wx/thread.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "drvx/drvx_geom_reduce.h"
#include "elements/entitySliceGroup.h"
#include "import/importHelpers.h"
#include "import/text/cli.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

namespace {

// Limit on the reports of unknown tokens per file, so that a foreign file does not flood the
// output.
constexpr int CLI_MAX_MESSAGES = 50;
// Stands for a file that declares no layer count, and is also the cap for a declared one.
constexpr int CLI_NO_LAYER_COUNT = 999999;

// The element tree's picture of an imported hatch block: a framed square
// with diagonal hatch lines.
const char *const cliHatchIcon[] = {
    "15 15 4 1",
    "  c None",
    ". c #505050",
    "+ c #2060C0",
    "o c #FFFFFF",
    " ............. ",
    ".oo+ooo+ooo+oo.",
    ".o+ooo+ooo+ooo.",
    ".+ooo+ooo+ooo+.",
    ".ooo+ooo+ooo+o.",
    ".oo+ooo+ooo+oo.",
    ".o+ooo+ooo+ooo.",
    ".+ooo+ooo+ooo+.",
    ".ooo+ooo+ooo+o.",
    ".oo+ooo+ooo+oo.",
    ".o+ooo+ooo+ooo.",
    ".+ooo+ooo+ooo+.",
    ".ooo+ooo+ooo+o.",
    ".oo+ooo+ooo+oo.",
    " ............. ",
};

// Reads one file into group, which it does not own. run handles the text and hands over to
// runBinary after a binary header; both build layers through newSlice, addSlicePoint, newHatch and
// closeSlice. The importer holds ctx by reference, so the context must outlive it.
struct cliImporter {
    const importContext &ctx;
    entitySliceGroup *group;
    double unit = 1.0;
    double angle;
    // Starts as the declared layer count and falls by one with each new slice; askParameters reads
    // it before the first layer.
    int countdown = CLI_NO_LAYER_COUNT;
    int layerIndex = -1;  // 0-based number of the current layer
    double z = 0;
    entitySlice *slice = nullptr;
    // Tells who owns slice: the importer while false, the group once true.
    bool sliceAdded = false;
    bool binary = false, ascii = false, dialogShown = false;
    // 1-based and inclusive, while layerIndex is 0-based.
    int firstLayer = 1, lastLayer = CLI_NO_LAYER_COUNT;
    // Room in the slice's point array, kept up by appendPoint; it must be reset whenever the array
    // is replaced.
    uint32_t sliceCapacity = 0;
    int messages = 0;

    cliImporter(const importContext &c, entitySliceGroup *g)
        : ctx(c), group(g), angle(importOptions().cliReductionAngle) {}
    // Error returns leave the current slice behind, and it is freed here unless the group already
    // has it.
    ~cliImporter() {
        // A layer that never received geometry is no slice.
        if (slice && !sliceAdded) delete slice;
    }

    // Elements receive the address of this object, so it has to be static. The name is set on each
    // call and thus follows the current translation.
    pluginUiParameters &hatchUi() {
        static pluginUiParameters ui;
        ui.name = translate("Hatch");
        // The icon is made once, and only where a main window draws it. It
        // lives as long as the process: elements of every later import
        // share it.
        if (!ui.smallIcon && entityHost.getMainWindow && entityHost.getMainWindow() && wxThread::IsMain()) {
            // A bitmap that fails to load leaves smallIcon null, so the next call tries again.
            auto *icon = new wxBitmap(cliHatchIcon);
            if (icon->IsOk())
                ui.smallIcon = icon;
            else
                delete icon;
        }
        return ui;
    }

    // Called where the geometry begins, when unit and layer count are known from the header and no
    // coordinate has been scaled yet. Later calls do nothing.
    void askParameters() {
        if (dialogShown) return;
        dialogShown = true;
        // Without a dialog the range is 1 to the declared count: in a binary file that declares 10
        // layers, layer records 11 and 12 are then passed over.
        lastLayer = countdown;
        if (ctx.silent || !importDialogs().cliImport) return;
        cliDialogResult r{unit, 1, countdown};
        importDialogs().cliImport(ctx.owner, ctx.engine, unit, countdown, &r);
        // An unusable unit from the dialog leaves the header's unit in force.
        if (std::isfinite(r.unit) && r.unit > 0) unit = r.unit;
        firstLayer = r.startLayer;
        lastLayer = r.endLayer;
        // Fetched again because the option may have changed while the dialog was open.
        angle = importOptions().cliReductionAngle;
    }

    // May run several times for one slice: the text reader calls it after each polyline, and
    // closeSlice calls it once more. Every call flags and reduces the points, but only the first
    // with geometry puts the slice into the group.
    int finishSlice() {
        if (!slice) return RUVO_OK;
        if (slice->pointCount > 0) {
            flagLastPoint(slice, DRVX_POINT_LAST);
            slice->geometry = drvx_geom_reduce_by_angle(slice->geometry, &slice->pointCount, angle);
            // The reduction may return another array with fewer points, so the old capacity no
            // longer holds and the next append must judge by the new count.
            sliceCapacity = slice->pointCount;
            if (!slice->geometry && slice->pointCount) return RUVO_ERROR_NO_MEMORY;
        }
        if (sliceAdded || slice->pointCount == 0) return RUVO_OK;
        // Allocated before the slice is handed over, so that a failure leaves the group without a
        // slice that lacks its process step.
        entitySliceProcess *process = new (std::nothrow) entitySliceProcess(ctx.engine, ctx.project, group);
        if (!process) return RUVO_ERROR_NO_MEMORY;
        // From here on neither closeSlice nor the destructor may delete the slice.
        sliceAdded = true;
        slice->setSliceIndex(layerIndex);
        slice->outputValid = 0;
        group->addChild(slice, nullptr, false, false);
        group->setSliceCount(group->sliceCount() + 1);
        // Only the first slice is shown.
        if (group->sliceCount() > 1) slice->record.flags |= ENTITY_FLAG_INVISIBLE;
        process->record.flags = ENTITY_FLAG_INVISIBLE;
        group->addChild(process, nullptr, false, false);
        process->outputValid = 1;
        return RUVO_OK;
    }

    // Ends the current layer: kept when it received geometry, else dropped.
    int closeSlice() {
        // The pointer is cleared even after a failure, which keeps the destructor from deleting
        // the slice a second time.
        const int r = finishSlice();
        if (slice && !sliceAdded) delete slice;
        slice = nullptr;
        return r;
    }

    int newSlice() {
        // The previous layer must be finished first, because finishSlice numbers it with the
        // layerIndex that is counted up below.
        const int r = closeSlice();
        if (r != RUVO_OK) return r;
        slice = new (std::nothrow) entitySlice(ctx.engine, ctx.project, group);
        if (!slice) return RUVO_ERROR_NO_MEMORY;
        sliceAdded = false;
        sliceCapacity = 0;
        ++layerIndex;
        // Stops at zero when the file has more layers than it declared.
        if (countdown > 0) --countdown;
        return RUVO_OK;
    }

    // z is already scaled by unit, x and y are scaled here. Needs a current slice.
    bool addSlicePoint(double x, double y) { return appendPoint(slice, x * unit, y * unit, z, true, &sliceCapacity); }

    // A hatch element in the slice's attached group; a layer of hatches
    // alone gets a single point so that the slice exists.
    entityAdditional *newHatch() {
        // finishSlice ignores a slice without points, so a layer that starts with hatches needs
        // one point before it can join the group.
        if (slice->pointCount == 0) {
            if (!addSlicePoint(0, 0)) return nullptr;
            slice->geometry[0] = drvx_point{0, 0, 0, DRVX_POINT_LAST};
            if (finishSlice() != RUVO_OK) return nullptr;
            // Set once the slice is in its group, which gives a slice the
            // group's own marking flag.
            slice->record.flags |= ENTITY_FLAG_NOT_MARKED;
            // importCLIData starts the group with hatches hidden, which would leave a layer made
            // only of hatches looking empty.
            group->setViewFlags(group->viewFlags() & ~VIEW_FLAG_HIDE_HATCH);
        }
        entityGroup *attached = slice->ensureSubElements();
        if (!attached) return nullptr;
        entityAdditional *hatch = new (std::nothrow) entityAdditional(ctx.engine, ctx.project, slice);
        if (!hatch) return nullptr;
        // Parent is the slice itself, although the element is listed in the slice's attached
        // group.
        hatch->parent = slice;
        hatch->setUiParameters(&hatchUi());
        hatch->name = hatchUi().name;
        attached->addChild(hatch, nullptr, false, false);
        return hatch;
    }

    // ---- text ----

    struct textCursor {
        const char *p;
        // Set by the reading helpers when they return false; callers pass it on as the result.
        int code = RUVO_OK;
    };

    // A number inside a record; a record cut short or malformed gives 21.
    bool textNumber(textCursor &c, double *v) {
        const char *end;
        while (*c.p == ' ' || *c.p == '\t') ++c.p;
        *v = parseCLINumber(c.p, &end);
        // parseCLINumber reports the start position when it found no digits.
        if (end == c.p) {
            c.code = RUVO_ERROR_READ_FILE;
            return false;
        }
        // Overflow arrives here as infinity: "10e308" is well formed but exceeds a double.
        if (!std::isfinite(*v)) {
            c.code = RUVO_ERROR_INVALID_INPUT;
            return false;
        }
        c.p = end;
        return true;
    }
    // Blanks may precede the comma but a line break may not, so a record has to stand on one line.
    bool comma(textCursor &c) {
        while (*c.p == ' ' || *c.p == '\t') ++c.p;
        if (*c.p != ',') {
            c.code = RUVO_ERROR_READ_FILE;
            return false;
        }
        ++c.p;
        return true;
    }
    // A count, which must fit the text that is left (every pair takes at least 4 characters).
    bool textCount(textCursor &c, const char *end, int64_t perItem, int64_t *n) {
        double v;
        if (!textNumber(c, &v)) return false;
        // A count has to be whole: "3.5" is rejected like "-1".
        if (v < 0 || v != std::floor(v)) {
            c.code = RUVO_ERROR_READ_FILE;
            return false;
        }
        // Compared as doubles before the conversion, so a huge count cannot overflow the integer.
        // With 4 characters per pair, a count of 100 needs 400 characters; if 300 are left, the
        // record is refused before any point is stored.
        if (v * perItem > double(end - c.p)) {
            c.code = RUVO_ERROR_READ_FILE;
            return false;
        }
        *n = int64_t(v);
        return true;
    }

    // Two numbers that are read and ignored, then the point count and the pairs, as in
    // "1,0,2,0,0,5,5" for a contour of two points.
    int textPolyline(textCursor &c, const char *end) {
        double ignored;
        int64_t n;
        if (!textNumber(c, &ignored) || !comma(c) || !textNumber(c, &ignored) || !comma(c) || !textCount(c, end, 4, &n))
            return c.code;
        for (int64_t i = 0; i < n; ++i) {
            double x, y;
            if (!comma(c) || !textNumber(c, &x) || !comma(c) || !textNumber(c, &y)) return c.code;
            // Points ahead of the first $$LAYER are checked but belong to no slice and are
            // dropped.
            if (slice && !addSlicePoint(x, y)) return RUVO_ERROR_NO_MEMORY;
        }
        c.p = skipToLineEnd(c.p);
        // Finishing here flags the contour's last point, so the next polyline of the layer starts
        // a new contour.
        return slice ? finishSlice() : RUVO_OK;
    }

    // One ignored number, then the count of lines. A line has two pairs, hence at least 8
    // characters and 2 * n points.
    int textHatches(textCursor &c, const char *end) {
        double ignored;
        int64_t n;
        if (!textNumber(c, &ignored) || !comma(c) || !textCount(c, end, 8, &n)) return c.code;
        entityAdditional *hatch = nullptr;
        if (slice && !(hatch = newHatch())) return RUVO_ERROR_NO_MEMORY;
        uint32_t cap = 0;
        for (int64_t i = 0; i < 2 * n; ++i) {
            double x, y;
            if (!comma(c) || !textNumber(c, &x) || !comma(c) || !textNumber(c, &y)) return c.code;
            if (!hatch) continue;
            if (!appendPoint(hatch, x * unit, y * unit, z, true, &cap)) return RUVO_ERROR_NO_MEMORY;
            // Each second point (i = 1, 3, 5) closes a polyline, which makes every hatch line a
            // polyline of two points, a form that hatchLines can write back.
            if (i % 2 == 1) flagLastPoint(hatch, DRVX_POINT_LAST);
        }
        c.p = skipToLineEnd(c.p);
        if (hatch) hatch->updateOutput(true, false, false);
        return RUVO_OK;
    }

    // A prefix test that respects case. strncmp stops at the zero byte behind the text, so a
    // keyword cut off at the end is not read past the padding. The slash keeps "$$LAYER/" and
    // "$$LAYERS/" apart.
    static bool keyword(const char *p, const char *word) { return !strncmp(p, word, strlen(word)); }

    int run(const char *text, size_t length) {
        const char *end = text + length;
        textCursor c{text};
        uint64_t steps = 0;
        while (c.code == RUVO_OK) {
            // The user is asked only once in IMPORT_REPORT_EVERY tokens.
            if (++steps % IMPORT_REPORT_EVERY == 0 && !importGoesOn(ctx, uint64_t(c.p - text), length))
                return RUVO_ERROR_STOPPED;
            c.p = skipWhitespace(c.p);
            if (c.p >= end || !*c.p) break;
            if (keyword(c.p, "//")) {
                // A comment is closed by a second "//", not by the line end, and may span lines.
                const char *close = strstr(c.p + 2, "//");
                if (!close) return RUVO_ERROR_UNKNOWN_FORMAT;
                c.p = close + 2;
            } else if (keyword(c.p, "$$HEADERSTART")) {
                // Only the keyword is passed, as the next one may follow on the same line.
                c.p += 13;
            } else if (keyword(c.p, "$$BINARY")) {
                binary = true;
                c.p += 8;
            } else if (keyword(c.p, "$$ASCII")) {
                ascii = true;
                c.p += 7;
            } else if (keyword(c.p, "$$UNITS/")) {
                c.p += 8;
                double v;
                if (!textNumber(c, &v)) return c.code;
                // A unit of zero or less would collapse or mirror the geometry, so it counts as 1.
                unit = v > 0 ? v : 1.0;
                c.p = skipToLineEnd(c.p);
            } else if (keyword(c.p, "$$LAYERS/")) {
                c.p += 9;
                double v;
                if (!textNumber(c, &v)) return c.code;
                // Limited before the conversion to int: 0 becomes 1, 2.7 becomes 2, and 5000000
                // becomes 999999.
                countdown = v < 1 ? 1 : v > CLI_NO_LAYER_COUNT ? CLI_NO_LAYER_COUNT : int(v);
                c.p = skipToLineEnd(c.p);
            } else if (keyword(c.p, "$$VERSION/") || keyword(c.p, "$$DATE/")) {
                c.p = skipToLineEnd(c.p);
            } else if (keyword(c.p, "$$HEADEREND")) {
                c.p += 11;
                // The format is settled here, once both keywords had their chance to appear. A
                // header that names neither goes on as text.
                if (ascii) {
                    if (binary) return RUVO_ERROR_UNSUPPORTED_VARIANT;
                } else if (binary) {
                    // No whitespace is skipped first, since a byte that looks like a blank can be
                    // part of the first record. Control does not come back to the text loop.
                    return runBinary(reinterpret_cast<const uint8_t *>(c.p), size_t(end - c.p));
                }
            } else if (keyword(c.p, "$$GEOMETRYSTART")) {
                c.p += 15;
                askParameters();
                if (binary) return RUVO_ERROR_UNSUPPORTED_VARIANT;
            } else if (keyword(c.p, "$$GEOMETRYEND")) {
                // Whatever follows is ignored; the last layer is closed behind the loop.
                break;
            } else if (keyword(c.p, "$$LAYER/")) {
                c.p += 8;
                double v;
                if (!textNumber(c, &v)) return c.code;
                c.p = skipToLineEnd(c.p);
                const int r = newSlice();
                if (r != RUVO_OK) return r;
                // Set after newSlice; each point appended from now on takes this height.
                z = v * unit;
            } else if (keyword(c.p, "$$POLYLINE/")) {
                c.p += 11;
                const int r = textPolyline(c, end);
                if (r != RUVO_OK) return r;
            } else if (keyword(c.p, "$$HATCHES/")) {
                c.p += 10;
                const int r = textHatches(c, end);
                if (r != RUVO_OK) return r;
            } else {
                if (messages++ < CLI_MAX_MESSAGES) {
                    // Up to 20 characters are shown; the zeroed 21st ends the string.
                    char token[21] = {};
                    size_t n = 0;
                    while (n < 20 && c.p[n] && c.p[n] != '\r' && c.p[n] != '\n') ++n;
                    memcpy(token, c.p, n);
                    printf("Unknown token: %s at %d\n", token, int(c.p - text));
                }
                // A text line can be skipped without knowing its keyword, so unknown ones do no
                // more than print a message.
                c.p = skipToLineEnd(c.p);
            }
        }
        if (c.code != RUVO_OK) return c.code;
        return closeSlice();
    }

    // ---- binary ----

    struct reader {
        const uint8_t *p, *end;
        // The read methods below do not check the bounds themselves: each caller must ask here for
        // the bytes of its record first.
        bool has(uint64_t n) const { return uint64_t(end - p) >= n; }
        int16_t i16() {
            int16_t v;
            // Copied because records follow each other without alignment.
            memcpy(&v, p, 2);
            p += 2;
            return int16_t(le16toh(uint16_t(v)));
        }
        int32_t i32() {
            uint32_t v;
            memcpy(&v, p, 4);
            p += 4;
            return int32_t(le32toh(v));
        }
        float f32() {
            uint32_t v = uint32_t(i32());
            float f;
            memcpy(&f, &v, 4);
            return f;
        }
    };

    // Adds 1 to compare the 0-based index with the 1-based range.
    bool inRange() const { return layerIndex + 1 >= firstLayer && layerIndex + 1 <= lastLayer; }

    // Each record is a 2-byte command with its data. There is no length field, so every record
    // must be consumed in full, even in layers that are not wanted, or the next command would be
    // read from the wrong place.
    int runBinary(const uint8_t *data, size_t length) {
        askParameters();
        reader in{data, data + length};
        // Counts all layer records, wanted or not, so slices keep the number they have in the
        // file: importing layers 3 to 5 gives the indices 2 to 4.
        int seenLayers = 0;
        uint64_t records = 0;
        // A single byte left at the end is ignored, and a file may end without CLI_CMD_END.
        while (in.has(2)) {
            if (++records % IMPORT_REPORT_EVERY == 0 && !importGoesOn(ctx, uint64_t(in.p - data), length))
                return RUVO_ERROR_STOPPED;
            const uint16_t id = uint16_t(in.i16());
            // The long forms use 4-byte fields with float coordinates, the short forms 2-byte
            // integers.
            const bool longForm = id == CLI_CMD_LAYER_LONG || id == CLI_CMD_POLYLINE_LONG || id == CLI_CMD_HATCHES_LONG;
            switch (id) {
                case CLI_CMD_END:
                    return closeSlice();
                case CLI_CMD_LAYER_LONG:
                case CLI_CMD_LAYER_SHORT: {
                    if (!in.has(longForm ? 4 : 2)) return RUVO_ERROR_READ_FILE;
                    const double value = longForm ? double(in.f32()) : double(in.i16());
                    if (!std::isfinite(value)) return RUVO_ERROR_INVALID_INPUT;
                    ++seenLayers;
                    const bool wanted = seenLayers >= firstLayer && seenLayers <= lastLayer;
                    if (wanted) {
                        // For the third layer this sets 1, and newSlice makes it 2.
                        layerIndex = seenLayers - 2;  // newSlice counts it up
                        const int r = newSlice();
                        if (r != RUVO_OK) return r;
                        z = value * unit;
                    } else {
                        // Leaves slice null, so the polylines and hatches of this layer are read
                        // and dropped.
                        const int r = closeSlice();
                        if (r != RUVO_OK) return r;
                        layerIndex = seenLayers - 1;
                    }
                    break;
                }
                case CLI_CMD_POLYLINE_SHORT:
                case CLI_CMD_POLYLINE_LONG: {
                    // Three fields stand ahead of the points: 3 * 4 or 3 * 2 bytes.
                    if (!in.has(longForm ? 12 : 6)) return RUVO_ERROR_READ_FILE;
                    int64_t n;
                    if (longForm) {
                        in.i32();
                        in.i32();
                        n = in.i32();
                    } else {
                        in.i16();
                        in.i16();
                        n = in.i16();
                    }
                    const uint64_t pointBytes = longForm ? 8 : 4;
                    // Checked for the whole record at once, which lets the loop read unchecked.
                    // Three long points need 24 bytes. The 64-bit product cannot overflow, as n
                    // comes from at most 32 bits.
                    if (n < 0 || !in.has(uint64_t(n) * pointBytes)) return RUVO_ERROR_READ_FILE;
                    const bool keep = slice && inRange();
                    for (int64_t i = 0; i < n; ++i) {
                        const double x = longForm ? double(in.f32()) : double(in.i16());
                        const double y = longForm ? double(in.f32()) : double(in.i16());
                        // Tested ahead of keep, so a bad number also fails the import in a layer
                        // that would be dropped.
                        if (!std::isfinite(x) || !std::isfinite(y)) return RUVO_ERROR_INVALID_INPUT;
                        if (keep && !addSlicePoint(x, y)) return RUVO_ERROR_NO_MEMORY;
                    }
                    // Only ends the contour. Reduction and the move into the group wait for
                    // closeSlice, or for newHatch when the layer has no points.
                    if (keep) flagLastPoint(slice, DRVX_POINT_LAST);
                    break;
                }
                case CLI_CMD_HATCHES_SHORT:
                case CLI_CMD_HATCHES_LONG: {
                    if (!in.has(longForm ? 8 : 4)) return RUVO_ERROR_READ_FILE;
                    int64_t n;
                    if (longForm) {
                        in.i32();
                        n = in.i32();
                    } else {
                        in.i16();
                        n = in.i16();
                    }
                    // A line is two points of two coordinates: 4 * 4 or 4 * 2 bytes.
                    const uint64_t lineBytes = longForm ? 16 : 8;
                    if (n < 0 || !in.has(uint64_t(n) * lineBytes)) return RUVO_ERROR_READ_FILE;
                    entityAdditional *hatch = nullptr;
                    if (slice && inRange() && !(hatch = newHatch())) return RUVO_ERROR_NO_MEMORY;
                    uint32_t cap = 0;
                    for (int64_t i = 0; i < 2 * n; ++i) {
                        const double x = longForm ? double(in.f32()) : double(in.i16());
                        const double y = longForm ? double(in.f32()) : double(in.i16());
                        if (!std::isfinite(x) || !std::isfinite(y)) return RUVO_ERROR_INVALID_INPUT;
                        if (!hatch) continue;
                        if (!appendPoint(hatch, x * unit, y * unit, z, true, &cap)) return RUVO_ERROR_NO_MEMORY;
                        if (i % 2 == 1) flagLastPoint(hatch, DRVX_POINT_LAST);
                    }
                    break;
                }
                default:
                    // Whatever follows cannot be read: nothing of the file is kept.
                    printf("Unknown command identifier 0x%X found, loading aborted!\n", unsigned(id));
                    return RUVO_ERROR_UNKNOWN_FORMAT;
            }
        }
        return closeSlice();
    }
};

}  // namespace

// Works by hand because the C library's conversion follows the locale's decimal point. "-1.25e2"
// gives the mantissa 1.25, the power 100 and the result -125. Both ".5" and "5." are numbers, a
// lone "." is not.
double parseCLINumber(const char *text, const char **end) {
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    double mantissa = 0;
    bool digits = false;
    // A very long run of digits grows to infinity instead of wrapping; textNumber rejects that.
    for (; *p >= '0' && *p <= '9'; ++p, digits = true) mantissa = mantissa * 10 + (*p - '0');
    if (*p == '.') {
        // The weight of the next decimal: ".25" adds 2 * 0.1 and 5 * 0.01.
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p, digits = true, scale /= 10) mantissa += (*p - '0') * scale;
    }
    if (!digits) {
        // The start is returned, not the place behind blanks or sign, so callers can tell a
        // missing number from a zero.
        if (end) *end = text;
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        // Looks ahead with q so that an "e" without digits is left unread: "5e" gives 5 and *end
        // points at the "e".
        const char *q = p + 1;
        bool negExp = false;
        if (*q == '+' || *q == '-') negExp = *q++ == '-';
        if (*q >= '0' && *q <= '9') {
            // Digits stop counting once the value reaches 1000, so a long exponent cannot overflow
            // the int.
            int exponent = 0;
            for (; *q >= '0' && *q <= '9'; ++q)
                if (exponent < 1000) exponent = exponent * 10 + (*q - '0');
            // Keeps power finite, since 1e308 is the largest power of ten in a double.
            if (exponent > 308) exponent = 308;
            double power = 1;
            // Large steps first: 308 takes six factors of 1e50 and one of 1e8.
            for (; exponent >= 50; exponent -= 50) power *= 1e50;
            for (; exponent >= 8; exponent -= 8) power *= 1e8;
            for (; exponent > 0; --exponent) power *= 10;
            mantissa = negExp ? mantissa / power : mantissa * power;
            p = q;
        }
    }
    if (end) *end = p;
    return negative ? -mantissa : mantissa;
}

int sniffCLI(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strstr(text, "$$headerstart") && (strstr(text, "$$binary") || strstr(text, "$$ascii"))
               ? RUVO_OK
               : RUVO_ERROR_UNKNOWN_FORMAT;
}

int importCLIData(const importContext &ctx, const uint8_t *data, size_t length, importElementList &list) {
    // Owns the group until the import has succeeded; every earlier return frees it with all slices
    // added so far.
    std::unique_ptr<entitySliceGroup> group(
        new (std::nothrow) entitySliceGroup(ctx.engine, ctx.project, ctx.project ? ctx.project->rootGroup : nullptr));
    if (!group) return RUVO_ERROR_NO_MEMORY;
    group->record.flags &= ~ENTITY_FLAG_INVISIBLE;
    group->setViewFlags(VIEW_FLAG_HIDE_HATCH);
    int code;
    {
        // The inner block destroys the importer while the group still exists, as a slice left over
        // was created with that group.
        cliImporter importer(ctx, group.get());
        code = importer.run(reinterpret_cast<const char *>(data), length);
        // The angle is stored as an integer in millionths: 0.01 becomes 10000. It is the value in
        // use after the dialog.
        if (code == RUVO_OK) group->setReduction(uint32_t(importer.angle * 1000000.0));
    }
    if (code != RUVO_OK) return code;
    // The list is touched only now, so a failed import leaves it as it was.
    list.clear();
    list.append(group.release());
    return RUVO_OK;
}

int importCLI(const importContext &ctx, const wxString &path, importElementList &list) {
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_OPEN_FILE;
    uint64_t size = 0;
    int code = RUVO_OK;
    uint8_t *data = readWholeFile(file, &size, &code);
    fclose(file);
    if (!data) return code;
    // size includes the zero padding behind the text, which must not count as data.
    code = importCLIData(ctx, data, size_t(size - IMPORT_TEXT_PADDING), list);
    // The buffer can go at once: the points were copied into the elements.
    free(data);
    return code;
}
