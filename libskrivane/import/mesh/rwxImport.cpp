// RenderWare scripts on the lower-cased text: vertices pass through the
// current transformation (a stack opened by "transformbegin"), triangles and
// quads index the vertices of the current clump from 1. Stored axes are
// (x, z, y) of the transformed vertex; the scale applies before the
// transformation, so offsets in the file stay as written.
#include <cstdio>
#include <cstring>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

int sniffRWX(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strstr(text, "modelbegin") && strstr(text, "clumpbegin") ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

// Deeper nesting than any model needs is a hostile file.
constexpr size_t RWX_MAX_STACK = 1024;

bool is(const char *p, const char *word, size_t *length) {
    *length = strlen(word);
    return strncmp(p, word, *length) == 0;
}

}  // namespace

int parseRWX(meshBuilder &b, const char *text) {
    drvx_matrix current;
    drvx_matrix_unify(&current);
    std::vector<drvx_matrix> stack;
    const double s = b.scale();
    const char *p = text;
    size_t n = 0;
    // One pass over the text: the position in it is the progress (the text
    // ends at its first zero byte).
    const uint64_t length = b.watched() ? strlen(text) : 0;
    uint64_t lines = 0;
    if (!b.goesOn(0, length)) return b.status();
    while (b.status() == RUVO_OK) {
        if (++lines % IMPORT_REPORT_EVERY == 0 && !b.goesOn(uint64_t(p - text), length)) break;
        p = skipWhitespace(p);
        if (!*p) break;
        if (is(p, "vertexext", &n) || is(p, "vertex", &n)) {
            p += n;
            const double x = meshTextNumber(&p), y = meshTextNumber(&p), z = meshTextNumber(&p);
            const drvx_point in{x * s, y * s, z * s, 0};
            drvx_point out;
            drvx_matrix_multiply_point(&current, &in, &out);
            if (!b.addVertex(out.x, out.z, out.y)) break;
        } else if (is(p, "triangle", &n) || is(p, "quad", &n)) {
            const bool quad = n == 4;
            p += n;
            int64_t idx[4];
            for (int k = 0; k < (quad ? 4 : 3); ++k) idx[k] = meshTextInteger(&p);
            const int64_t count = int64_t(b.vertexCount());
            bool inside = true;
            for (int k = 0; k < (quad ? 4 : 3); ++k) {
                if (idx[k] <= 0) {
                    b.fail(RUVO_ERROR_OUT_OF_RANGE);
                    break;
                }
                if (idx[k] > count) inside = false;
            }
            if (b.status() != RUVO_OK) break;
            // A face naming a vertex the clump has not got is passed over.
            if (inside) {
                b.triangle(idx[0] - 1, idx[1] - 1, idx[2] - 1);
                if (quad) b.triangle(idx[2] - 1, idx[3] - 1, idx[0] - 1);
            }
        } else if (is(p, "clumpend", &n)) {
            b.clearVertices();
        } else if (is(p, "transformbegin", &n)) {
            if (stack.size() >= RWX_MAX_STACK) {
                b.fail(RUVO_ERROR_OUT_OF_RANGE);
                break;
            }
            stack.push_back(current);
            drvx_matrix_unify(&current);
        } else if (is(p, "transformend", &n)) {
            // Without its "transformbegin" there is nothing to return to.
            if (!stack.empty()) {
                current = stack.back();
                stack.pop_back();
            }
        } else if (is(p, "translate", &n)) {
            p += n;
            const double x = meshTextNumber(&p), y = meshTextNumber(&p), z = meshTextNumber(&p);
            drvx_matrix_translate(&current, x, y, z);
        } else if (is(p, "scale", &n)) {
            p += n;
            const double x = meshTextNumber(&p), y = meshTextNumber(&p), z = meshTextNumber(&p);
            drvx_matrix_scale(&current, x, y, z);
        } else if (is(p, "rotate", &n)) {
            p += n;
            drvx_vector3d axis;
            axis.x = meshTextNumber(&p);
            axis.y = meshTextNumber(&p);
            axis.z = meshTextNumber(&p);
            const double angle = meshTextNumber(&p);
            if (drvx_matrix_rotate_vector3d(&current, &axis, angle) != RUVO_OK) b.fail(RUVO_ERROR_NO_MEMORY);
        } else if (is(p, "transform", &n)) {
            p += n;
            // Written for row vectors: the translation is the 13th to 15th
            // number; the matrix here works on column vectors.
            double m[16];
            for (double &v : m) {
                p = skipWhitespace(p);
                v = meshTextNumber(&p);
            }
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) current.e[r * 4 + c] = m[c * 4 + r];
        } else if (is(p, "identityjoint", &n)) {
            printf("Unhandled identityjoint at %d\n", int(p + n - text));
        } else if (is(p, "identity", &n)) {
            drvx_matrix_unify(&current);
        } else if (is(p, "modelbegin", &n)) {
        } else if (is(p, "modelend", &n)) {
            break;
        } else {
            reportUnknownToken(p, text);
        }
        p = skipToLineEnd(p);
    }
    return b.status();
}

int importRWX(importRequest &request, importElementList &list) {
    if (!request.text) return RUVO_ERROR_READ_FILE;
    meshBuilder b(request.ctx, list);
    if (b.begin(translate("RWX Import Parameters")) == RUVO_OK && b.newElement() == RUVO_OK) parseRWX(b, request.text);
    return b.finish();
}
