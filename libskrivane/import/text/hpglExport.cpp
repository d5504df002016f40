// HPGL export: integer plotter units, one "SP" per change of pen, polylines
// as PA runs between "PD;" and "PU;", single points as dots.
#include <cmath>
#include <cstdio>

#include "import/text/exportWalk.h"
#include "import/text/hpgl.h"
#include "model/elements/entityGroup.h"
#include "model/files/safeFile.h"
#include "model/projectData.h"
#include "ruvo_error.h"

namespace {

// The pen last selected in the file being written, counted from 0 while SP counts from 1. It
// outlives the single element so that neighbours with the same pen share one SP.
int hpglExportPen = -1;

void appendText(std::string &out, const char *format, long a, long b = 0) {
    char buffer[64];
    const int n = snprintf(buffer, sizeof buffer, format, a, b);
    if (n > 0) out.append(buffer, size_t(n));
}

void writeGeometry(std::string &out, float unit, entityBase *e) {
    const drvx_point *points = e->output;
    const int pen = e->record.pens[0];
    // continuing tells whether a line leads on from the current point. Three points of one
    // polyline on a new first pen give "SP1;PA0,0;PD;PA10,0,10,10;PU;": the pen goes down only
    // after the first position is reached.
    bool penIsDown = false, continuing = true, insidePA = false;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        bool dot = false;
        if (!(points[i].flags & DRVX_POINT_LAST)) {
            continuing = true;
        } else {
            // A last point is a dot when the point before it was also a last one. The first point
            // needs its own test because continuing starts as true.
            dot = !continuing || i == 0;
            continuing = false;
        }
        if (pen != hpglExportPen) {
            if (insidePA) out += ';';
            if (penIsDown)
                appendText(out, "PU;SP%ld;PD;", pen + 1);
            else
                appendText(out, "SP%ld;", pen + 1);
            hpglExportPen = pen;
            out += "PA";
        } else {
            out += insidePA ? "," : "PA";
        }
        insidePA = true;
        // Each absolute position is rounded by itself, so errors do not add up along a line: 1.26
        // mm at 0.025 mm per unit is 50.4 and becomes 50.
        appendText(out, "%ld,%ld", std::lround(points[i].x / double(unit)), std::lround(points[i].y / double(unit)));
        if (penIsDown != continuing || dot) {
            if (insidePA) out += ';';
            out += dot ? "PD;PU;" : continuing ? "PD;" : "PU;";
            penIsDown = continuing;
            insidePA = false;
        }
    }
    // Points that end without a last-point flag can leave a PA run open.
    if (insidePA) out += ';';
}

}  // namespace

int writeHPGLElements(std::string &out, float unit, entityBase *element, projectData *project) {
    if (entityGroup *group = asGroup(element))
        for (entityBase *child : group->children) {
            const int r = writeHPGLElements(out, unit, child, project);
            if (r != RUVO_OK) return r;
        }
    // Children come first, then the element's own points, then its attached group. The check must
    // precede the writing, as it brings the output up to date.
    if (exportableGeometry(element)) writeGeometry(out, unit, element);
    if (entityGroup *attached = attachedGroupOf(element))
        for (entityBase *child : attached->children) {
            const int r = writeHPGLElements(out, unit, child, project);
            if (r != RUVO_OK) return r;
        }
    return RUVO_OK;
}

int writeHPGLFile(const wxString &path, float unit, entityBase *element, projectData *project) {
    // Every file must select its pen anew, even when the file before it ended with the same one.
    hpglExportPen = -1;
    std::string out = "IN;PU;";
    const int r = writeHPGLElements(out, unit, element, project);
    if (r != RUVO_OK) return r;
    return replaceFileContents(path, out.data(), out.size(), 0644);
}

int writeHPGLSlices(const wxString &path, float unit, entityBase *element, projectData *project, int *count) {
    if (entityGroup *group = asGroup(element))
        for (entityBase *child : group->children) {
            const int r = writeHPGLSlices(path, unit, child, project, count);
            if (r != RUVO_OK) return r;
        }
    // Slices nested deeper are already written here and have the lower numbers.
    if (element->type != ENTITY_TYPE_SLICE) return RUVO_OK;
    const int r = writeHPGLFile(path + wxString::Format("_%06d.plt", *count), unit, element, project);
    // The number advances only after a file succeeded; a failure ends the whole walk, and the
    // files written before it stay.
    if (r == RUVO_OK) ++*count;
    return r;
}

int exportHPGL(const wxString &path, float unit, projectData *project) {
    if (!project || !project->rootGroup) return RUVO_ERROR_UNDEFINED;
    // NaN passes a comparison with 0, hence the separate test.
    if (!std::isfinite(unit) || unit <= 0) return RUVO_ERROR_INVALID_INPUT;
    if (importOptions().hpglSlicesToFiles) {
        int count = 0;
        return writeHPGLSlices(path, unit, project->rootGroup, project, &count);
    }
    return writeHPGLFile(path, unit, project->rootGroup, project);
}
