// CSV export: every marked point with its on/off state, and the pen's
// parameters whenever the pen changes. Numbers are written without the
// process's locale, so that the file reads back anywhere.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "import/text/csv.h"
#include "import/text/exportWalk.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/files/safeFile.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_error.h"

namespace {

// Builds the whole table in one string and hands it to the file writer at the end. exportCSV puts
// out the header lines, then writeCSVRows walks the group tree and calls writeElement, which makes
// one row per point, copy and pass. Two states run from row to row: the pen last written, kept
// here for the whole export so that parameters appear only when the pen changes, and the on/off
// state, which each writeCSVRows call starts afresh for its own children. The pen must be reset
// before each walk.
int csvExportPen = -1;
// More rows than this (copies times points) is no design but a damaged record.
constexpr uint64_t CSV_MAX_ROWS = uint64_t(1) << 28;

void put(std::string &out, long v) {
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    out.append(b, r.ptr);
}

void putFixed(std::string &out, double v) {
    // Fixed notation of the largest double takes 309 digits before the point; with sign, point and
    // six decimals it still fits.
    char b[400];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 6);
    out.append(b, r.ptr);
}

// Rounds to the nearest whole micron: 0.0126 mm becomes 12.6 and is written as 13.
long toMicrons(double mm) { return std::lround(mm * 1000.0); }

// Each row carries the state left by the point before it, and *on is updated only after the row is
// out. Two lines of two points each therefore give 0, 1, 0, 1: the point flagged as last is still
// written as 1, and the next one starts with 0.
int writeElement(std::string &out, int format, char sep, entityBase *e, projectData *project, bool swap, int *on) {
    const entityRecord &r = e->record;
    // A copy count of zero or below still stands for the element itself, so the loops run at least
    // once.
    const int copiesZ = std::max(1, r.copiesZ), copiesX = std::max(1, r.copiesX), copiesY = std::max(1, r.copiesY);
    const int passes = int(r.repeatMarks) + 1;
    if (uint64_t(copiesZ) * uint64_t(copiesX) * uint64_t(copiesY) * uint64_t(passes) * e->pointCount > CSV_MAX_ROWS)
        return RUVO_ERROR_OUT_OF_RANGE;
    // With no pen list or an index outside it, pd stays null: the rows keep their coordinates,
    // leave the parameter columns empty and do not touch csvExportPen.
    const int pen = r.pens[0];
    const penData *pd = project && project->penLists[0] && size_t(pen) < project->penLists[0]->size()
                            ? (*project->penLists[0])[size_t(pen)]
                            : nullptr;
    for (int h = 0; h < copiesZ; ++h)
        for (int j = 0; j < copiesX; ++j)
            for (int k = 0; k < copiesY; ++k)
                for (int pass = 0; pass < passes; ++pass)
                    for (uint32_t i = 0; i < e->pointCount; ++i) {
                        // Copy distances are in 1/10000 mm: a copyDistanceX of 25000 at j = 2 adds
                        // 5.0 mm, so 5000 in the file.
                        const drvx_point &pt = e->output[i];
                        // In floating point: a copy index times the copy
                        // distance can pass the range of an int.
                        const double x = pt.x + double(j) * r.copyDistanceX / 10000.0;
                        const double y = pt.y + double(k) * r.copyDistanceY / 10000.0;
                        const double z = pt.z + double(h) * r.copyDistanceZ / 10000.0;
                        put(out, toMicrons(swap ? y : x));
                        out += sep;
                        put(out, toMicrons(swap ? x : y));
                        out += sep;
                        if (format == 1) {
                            put(out, toMicrons(z));
                            out += sep;
                        }
                        put(out, *on);
                        if (pen != csvExportPen && pd) {
                            const long values[] = {pd->frequency,    pd->jumpSpeed, pd->markSpeed, pd->laserOffDelay,
                                                   pd->laserOnDelay, pd->jumpDelay, pd->markDelay, pd->polygonDelay};
                            out += sep;
                            // Power is held in thousandths of a percent: 50000 is written as
                            // 50.000000, and the import multiplies by 1000 again.
                            putFixed(out, pd->power / 1000.0);
                            for (long v : values) {
                                out += sep;
                                put(out, v);
                            }
                            csvExportPen = pen;
                        } else {
                            // One separator for each of the nine parameter columns, so that every
                            // row has the same number of columns.
                            out.append(9, sep);
                        }
                        out += '\n';
                        *on = (pt.flags & DRVX_POINT_LAST) ? 0 : 1;
                    }
    return RUVO_OK;
}

}  // namespace

// Descends before it writes: a child's subgroup first, then its attached group, then its own
// geometry. Nested calls have their own on/off state but share csvExportPen. The first error stops
// the walk and is passed up unchanged.
int writeCSVRows(std::string &out, int format, char sep, entityGroup *group, projectData *project, bool swap) {
    int on = 0;
    for (entityBase *child : group->children) {
        int r = RUVO_OK;
        if (entityGroup *g = asGroup(child))
            if (!(child->record.flags & 0x1)) r = writeCSVRows(out, format, sep, g, project, swap);
        if (r == RUVO_OK)
            if (entityGroup *attached = attachedGroupOf(child))
                r = writeCSVRows(out, format, sep, attached, project, swap);
        if (r == RUVO_OK && exportableGeometry(child)) r = writeElement(out, format, sep, child, project, swap, &on);
        if (r != RUVO_OK) return r;
    }
    return RUVO_OK;
}

int exportCSV(const wxString &path, projectData *project) {
    if (!project || !project->rootGroup) return RUVO_ERROR_UNDEFINED;
    const importOptionsRecord &o = importOptions();
    const char sep = o.csvSeparator;
    const int format = o.csvFormat == 1 ? 1 : 0;
    // Without this, a second export beginning with the pen that ended the first would leave out
    // its parameters.
    csvExportPen = -1;
    std::string out;
    if (o.csvExtendedHeader) {
        out += "Coordinates: ";
        put(out, long(countPointsRecursive(project->rootGroup, project->rootGroup)));
        out += '\n';
    }
    const char *columns[] = {"\"X [um]\"",
                             "\"Y [um]\"",
                             "\"Z [um]\"",
                             "\"ON\"",
                             "\"Power [%]\"",
                             "\"Frequency [Hz]\"",
                             "\"JumpSpeed [um/s]\"",
                             "\"MarkSpeed [um/s]\"",
                             "\"LaserOffDelay [usec]\"",
                             "\"LaserOnDelay [usec]\"",
                             "\"JumpDelay [usec]\"",
                             "\"MarkDelay [usec]\"",
                             "\"PolyDelay [usec]\""};
    bool firstColumn = true;
    for (int i = 0; i < 13; ++i) {
        // Z has a title only in format 1, matching the rows, where writeElement leaves it out as
        // well.
        if (i == 2 && format != 1) continue;
        if (!firstColumn) out += sep;
        out += columns[i];
        firstColumn = false;
    }
    out += '\n';
    // This line holds separators alone; on import its X column has no number, so it is skipped
    // like the titles.
    out.append(format == 1 ? 7 : 6, sep);
    out += '\n';
    const int r = writeCSVRows(out, format, sep, project->rootGroup, project, o.csvSwapXY);
    if (r != RUVO_OK) return r;
    // The path is touched only here, after all rows were made, so a failed walk writes nothing.
    return replaceFileContents(path, out.data(), out.size(), 0644);
}
