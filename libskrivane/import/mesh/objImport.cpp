// Wavefront OBJ on the lower-cased text. Vertices first (a face may name a
// vertex defined after it), then the faces, each a fan from its first
// corner. Stored axes are (x, z, y). Negative indices count back from the
// last vertex read, as OBJ defines them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

int sniffOBJ(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strstr(text, "wavefront") || strstr(text, "mtllib ") || strstr(text, "usemtl ") ? RUVO_OK
                                                                                            : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

bool known(const char *p) {
    static const char *const words[] = {"v ", "vn ", "f ", "vt ", "g ", "o ", "s ", "#", "usemtl ", "mtllib ",
                                        "v\t", "vn\t", "f\t", "vt\t", "g\t", "o\t", "s\t"};
    for (const char *w : words)
        if (strncmp(p, w, strlen(w)) == 0) return true;
    return false;
}

// A corner "v", "v/t", "v/t/n" or "v//n": 1-based or negative indices made
// 0-based (-1 where missing or 0, which no list holds).
void corner(const char **p, size_t vertexCount, size_t normalCount, int64_t *v, int64_t *n) {
    auto resolve = [](long long i, size_t count) -> int64_t {
        if (i > 0) return int64_t(i - 1);
        if (i < 0) return int64_t(count) + int64_t(i);
        return -1;
    };
    *v = resolve(meshTextInteger(p), vertexCount);
    *n = -1;
    if (**p == '/') {
        ++*p;
        meshTextInteger(p);
        if (**p == '/') {
            ++*p;
            *n = resolve(meshTextInteger(p), normalCount);
        }
    }
    while (**p && **p != ' ' && **p != '\t' && **p != '\r' && **p != '\n') ++*p;
}

}  // namespace

int parseOBJ(meshBuilder &b, const char *text) {
    const double s = b.scale();
    std::vector<drvx_vector3d> normals;
    // Two passes over the text, each half of the progress; the text ends at
    // its first zero byte.
    const uint64_t length = b.watched() ? strlen(text) : 0;
    uint64_t lines = 0;
    if (!b.passGoesOn(0, 0.5, 0, length)) return b.status();
    for (const char *p = text; *p;) {
        if (++lines % IMPORT_REPORT_EVERY == 0 && !b.passGoesOn(0, 0.5, uint64_t(p - text), length)) return b.status();
        p = skipWhitespace(p);
        if (!*p) break;
        if ((p[0] == 'v') && (p[1] == ' ' || p[1] == '\t')) {
            p += 2;
            const double x = meshTextNumber(&p), y = meshTextNumber(&p), z = meshTextNumber(&p);
            if (!b.addVertex(x * s, z * s, y * s)) return b.status();
        } else if (p[0] == 'v' && p[1] == 'n' && (p[2] == ' ' || p[2] == '\t')) {
            p += 3;
            const double x = meshTextNumber(&p), y = meshTextNumber(&p), z = meshTextNumber(&p);
            normals.push_back(drvx_vector3d{x, y, z});
        } else if (!known(p)) {
            reportUnknownToken(p, text);
        }
        p = skipToLineEnd(p);
    }
    std::vector<int64_t> vs, ns;
    for (const char *p = text; *p && b.status() == RUVO_OK;) {
        if (++lines % IMPORT_REPORT_EVERY == 0 && !b.passGoesOn(0.5, 1, uint64_t(p - text), length)) break;
        p = skipWhitespace(p);
        if (!*p) break;
        if (p[0] == 'f' && (p[1] == ' ' || p[1] == '\t')) {
            p += 2;
            vs.clear();
            ns.clear();
            for (;;) {
                while (*p == ' ' || *p == '\t') ++p;
                if (!*p || *p == '\r' || *p == '\n') break;
                int64_t v, n;
                const char *before = p;
                corner(&p, b.vertexCount(), normals.size(), &v, &n);
                if (p == before) break;
                vs.push_back(v);
                ns.push_back(n);
            }
            for (size_t i = 2; i < vs.size(); ++i) {
                // (a, b, c), then (c, d, a) ...: a fan from the first corner.
                const size_t i0 = i == 2 ? 0 : i - 1, i1 = i == 2 ? 1 : i, i2 = i == 2 ? 2 : 0;
                if (!b.triangle(vs[i0], vs[i1], vs[i2])) break;
                if (!normals.empty()) {
                    // The triangle's normal: the sum of its corner normals.
                    drvx_vector3d sum{0, 0, 0};
                    for (size_t k : {i0, i1, i2}) {
                        const int64_t n = ns[k];
                        if (n < 0 || size_t(n) >= normals.size()) {
                            b.fail(RUVO_ERROR_OUT_OF_RANGE);
                            return b.status();
                        }
                        sum.x += normals[size_t(n)].x;
                        sum.y += normals[size_t(n)].z;
                        sum.z += normals[size_t(n)].y;
                    }
                    if (!b.normal(sum.x, sum.y, sum.z)) break;
                }
            }
        } else if (!known(p)) {
            reportUnknownToken(p, text);
        }
        p = skipToLineEnd(p);
    }
    return b.status();
}

int importOBJ(importRequest &request, importElementList &list) {
    if (!request.text) return RUVO_ERROR_READ_FILE;
    meshBuilder b(request.ctx, list);
    if (b.begin(translate("OBJ Import Parameters")) == RUVO_OK && b.newElement() == RUVO_OK) parseOBJ(b, request.text);
    return b.finish();
}
