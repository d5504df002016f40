// Stereolithography files, ASCII and binary. One normal per triangle: the
// facet's own for ASCII facets (repeated for each triangle of a fan), the
// record's for binary files.
#include <cstdlib>
#include <cstring>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

int sniffSTL(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strncmp(text, "solid", 5) == 0 ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

// Records read between two progress reports.
constexpr uint64_t REPORT_EVERY = 1u << 16;

bool startsWith(const char *p, const char *word) { return strncmp(p, word, strlen(word)) == 0; }

drvx_vector3d readCorner(const char **p, double scale) {
    drvx_vector3d v;
    v.x = meshTextNumber(p) * scale;
    v.y = meshTextNumber(p) * scale;
    v.z = meshTextNumber(p) * scale;
    return v;
}

}  // namespace

int parseSTLText(meshBuilder &b, const char *text) {
    const char *p = skipToLineEnd(text);
    drvx_vector3d first{}, previous{}, facetNormal{1, 1, 1};
    int corners = 0;
    const double scale = b.scale();
    // The text ends at its first zero byte: the progress runs to its end.
    const uint64_t length = b.watched() ? strlen(text) : 0;
    uint64_t vertices = 0;
    while (b.status() == RUVO_OK) {
        p = skipWhitespace(p);
        if (!*p) break;
        if (startsWith(p, "vertex")) {
            if (++vertices % REPORT_EVERY == 0 && !b.goesOn(uint64_t(p - text), length)) break;
            p += 6;
            const drvx_vector3d v = readCorner(&p, scale);
            ++corners;
            if (corners == 1) {
                first = v;
            } else if (corners == 2) {
                previous = v;
            } else {
                if (!b.triangleAt(first, previous, v) || !b.normal(facetNormal.x, facetNormal.y, facetNormal.z))
                    break;
                previous = v;
            }
            p = skipToLineEnd(p);
        } else if (startsWith(p, "endloop")) {
            corners = 0;
            p += 7;
        } else if (startsWith(p, "facet")) {
            // The normal belongs to this facet's line, nowhere further on.
            const char *end = skipToLineEnd(p);
            facetNormal = drvx_vector3d{1, 1, 1};
            const char *n = strstr(p, "normal");
            if (n && n < end) {
                n += 6;
                facetNormal = readCorner(&n, 1.0);
            }
            corners = 0;
            p = end;
        } else if (startsWith(p, "endsolid")) {
            break;
        } else {
            p = skipToLineEnd(p);
        }
    }
    return b.status();
}

int parseSTLBinary(meshBuilder &b, const uint8_t *data, uint64_t size) {
    if (size < 84) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    const uint64_t count = meshLE32(data + 80);
    // Records promised but not present: the file is cut short.
    if (count > (size - 84) / 50) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    const double s = b.scale();
    // The count is known: the mesh's arrays are made once at their size.
    if (!b.reserveTriangles(count)) return b.status();
    for (uint64_t i = 0; i < count; ++i) {
        if (i % REPORT_EVERY == 0 && !b.goesOn(i, count)) break;
        const uint8_t *r = data + 84 + 50 * i;
        float f[12];
        for (int k = 0; k < 12; ++k) f[k] = meshLEFloat(r + 4 * k);
        const drvx_vector3d a{f[3] * s, f[4] * s, f[5] * s}, c1{f[6] * s, f[7] * s, f[8] * s},
            c2{f[9] * s, f[10] * s, f[11] * s};
        if (!b.triangleAt(a, c1, c2) || !b.normal(f[0], f[1], f[2])) break;
    }
    return b.status();
}

int importSTL(importRequest &request, importElementList &list) {
    if (!request.text) return RUVO_ERROR_READ_FILE;
    meshBuilder b(request.ctx, list);
    if (b.begin(translate("STL Import Parameters")) != RUVO_OK) return b.finish();
    if (b.newElement() != RUVO_OK) return b.finish();
    if (sniffSTL(request.text) == RUVO_OK && strstr(request.text, "facet")) {
        parseSTLText(b, request.text);
    } else {
        uint64_t size = 0;
        int code = RUVO_ERROR_READ_FILE;
        uint8_t *data = readMeshFile(request, &size, &code);
        if (!data) return b.fail(code), b.finish();
        parseSTLBinary(b, data, size - IMPORT_TEXT_PADDING);
        free(data);
    }
    return b.finish();
}
