// Binary CLI export: a short text header, then per slice a layer record, one
// polyline record per contour and one hatch record per hatch element.
#include <endian.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "elements/entitySliceGroup.h"
#include "import/text/cli.h"
#include "import/text/exportWalk.h"
#include "model/files/safeFile.h"
#include "model/projectData.h"
#include "ruvo_error.h"

namespace {

// Working field assumed when the project names none, mm.
constexpr double CLI_DEFAULT_FIELD_MM = 100.0;

// Records are little-endian on any host: the value is swapped where needed before its bytes are
// copied out.
void putU16(std::string &out, uint16_t v) {
    v = htole16(v);
    out.append(reinterpret_cast<const char *>(&v), 2);
}
void putI32(std::string &out, int32_t v) {
    uint32_t u = htole32(uint32_t(v));
    out.append(reinterpret_cast<const char *>(&u), 4);
}
// Narrows to the 32-bit float of the format. The bits travel through memcpy because integer byte
// swapping must not touch them as a float.
void putF32(std::string &out, double v) {
    const float f = float(v);
    uint32_t u;
    memcpy(&u, &f, 4);
    u = htole32(u);
    out.append(reinterpret_cast<const char *>(&u), 4);
}

// The hatch lines of an element: marked by line start and end flags where
// the hatch generator set them, else every two-point polyline.
std::vector<drvx_point> hatchLines(entityBase *e) {
    // The result holds pairs, line start at even and line end at odd positions, so its size must
    // stay even: the caller halves it for the record's line count.
    std::vector<drvx_point> lines;
    const drvx_point *pts = e->output;
    bool flagged = false;
    for (uint32_t i = 0; i < e->pointCount; ++i)
        if (pts[i].flags & (DRVX_POINT_LINE_START | DRVX_POINT_LINE_END)) flagged = true;
    if (flagged) {
        bool open = false;
        for (uint32_t i = 0; i < e->pointCount; ++i) {
            if (pts[i].flags & DRVX_POINT_LINE_START) {
                // A second start before an end means the flags do not pair up. The empty result
                // makes the caller skip this hatch element.
                if (open) return {};
                open = true;
                lines.push_back(pts[i]);
            } else if (pts[i].flags & DRVX_POINT_LINE_END) {
                if (!open) return {};
                open = false;
                lines.push_back(pts[i]);
            }
        }
        // A start without its end at the tail is dropped, which keeps the pairs complete.
        if (open) lines.pop_back();
        return lines;
    }
    // Polylines: each segment is a line.
    uint32_t start = 0;
    // A polyline ends at its flagged point or at the element's last point. Four points give three
    // segments, hence six entries; a single point gives none.
    for (uint32_t i = 0; i < e->pointCount; ++i)
        if ((pts[i].flags & DRVX_POINT_LAST) || i + 1 == e->pointCount) {
            for (uint32_t j = start; j < i; ++j) {
                lines.push_back(pts[j]);
                lines.push_back(pts[j + 1]);
            }
            start = i + 1;
        }
    return lines;
}

}  // namespace

bool formatCLIUnits(wxString &text, double value) {
    if (text.length() > 100) return false;
    if (!text.empty()) text += ",";
    char b[400];
    // The longest fixed notation of a double, 309 digits with sign, point and six decimals, fits
    // the buffer.
    auto r = std::to_chars(b, b + sizeof b, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return false;
    text += wxString::FromAscii(b, size_t(r.ptr - b));
    return true;
}

int exportCLI(const wxString &path, entitySliceGroup *group, projectData *project) {
    if (!group) return RUVO_ERROR_UNDEFINED;
    double field = 0;
    if (project) field = std::max(project->settings.fieldSizeX[0], project->settings.fieldSizeY[0]) / 1000.0;
    // Written as a negation so that a NaN also falls back to the default, as zero and negative
    // sizes do.
    if (!(field > 0)) field = CLI_DEFAULT_FIELD_MM;
    // Coordinates are divided by u, and a reader multiplies them by $$UNITS. A field of 100 mm
    // gives 0.22, so a coordinate of 11 is stored as 50 and comes back as 11.
    const double u = 22.0 / field;
    wxString unitText;
    if (!formatCLIUnits(unitText, u)) return RUVO_ERROR_WRITE_FILE;

    std::string records;
    int layers = 0;
    for (entityBase *child : group->children) {
        if (child->type != ENTITY_TYPE_SLICE || !exportableGeometry(child)) continue;
        // Counts just the slices that get a layer record, so $$LAYERS agrees with the data.
        ++layers;
        const drvx_point *pts = child->output;
        putU16(records, CLI_CMD_LAYER_LONG);
        putF32(records, pts[0].z / u);
        uint32_t start = 0;
        for (uint32_t i = 0; i < child->pointCount; ++i) {
            // Runs on until a contour ends; the last point ends one even without its flag.
            if (!(pts[i].flags & DRVX_POINT_LAST) && i + 1 != child->pointCount) continue;
            putU16(records, CLI_CMD_POLYLINE_LONG);
            putI32(records, 0);
            putI32(records, 0);
            // With start at 5 and i at 8 the contour has 4 points.
            putI32(records, int32_t(i + 1 - start));
            for (uint32_t j = start; j <= i; ++j) {
                putF32(records, pts[j].x / u);
                putF32(records, pts[j].y / u);
            }
            start = i + 1;
        }
        if (entityGroup *attached = attachedGroupOf(child))
            for (entityBase *hatch : attached->children) {
                if (hatch->type != ENTITY_TYPE_ADDITIONAL || !exportableGeometry(hatch)) continue;
                const std::vector<drvx_point> lines = hatchLines(hatch);
                if (lines.size() < 2) continue;
                putU16(records, CLI_CMD_HATCHES_LONG);
                putI32(records, 0);
                putI32(records, int32_t(lines.size() / 2));
                for (size_t j = 0; j + 1 < lines.size(); j += 2)
                    for (size_t k = j; k < j + 2; ++k) {
                        putF32(records, lines[k].x / u);
                        putF32(records, lines[k].y / u);
                    }
            }
    }
    // The header is put together last because the layer count is known only after the walk.
    std::string out = "// Skrivane //\r\n$$HEADERSTART\r\n$$BINARY\r\n$$UNITS/";
    out += unitText.ToStdString();
    // No line break may follow $$HEADEREND: the importer takes the very next byte as the start of
    // the first record.
    out += ",\r\n$$LAYERS/" + std::to_string(layers) + ",\r\n$$HEADEREND";
    out += records;
    return replaceFileContents(path, out.data(), out.size(), 0644);
}
