// Covering a polygon with holes by triangles through the GLU tessellator.
// GLU needs no GL context for tessellation; each vertex handed to it carries
// its index in the input, so that the triangles come back as copies of the
// caller's points.
#include <GL/glu.h>

#include <cmath>
#include <deque>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"

namespace {

// A vertex the tessellator sees: projected coordinates and where it came from.
struct TessVertex {
    GLdouble coords[3];
    drvx_point point;  // the input point (or, for a vertex GLU made, an interpolated one)
};

struct TessContext {
    std::deque<TessVertex> made;  // vertices made by the combine callback; a deque keeps them in place
    std::vector<const TessVertex *> triangleVertices;
    GLenum error = 0;
};

void GLAPIENTRY onBegin(GLenum, void *) {}

// Only by registering an edge-flag callback does GLU restrict its output to
// separate triangles (no fans or strips).
void GLAPIENTRY onEdgeFlag(GLboolean, void *) {}

// No exception may pass through the tessellator's C frames.
void GLAPIENTRY onVertex(void *vertex, void *data) {
    TessContext *ctx = static_cast<TessContext *>(data);
    try {
        ctx->triangleVertices.push_back(static_cast<const TessVertex *>(vertex));
    } catch (...) {
        ctx->error = GLU_OUT_OF_MEMORY;
    }
}

void GLAPIENTRY onEnd(void *) {}

void GLAPIENTRY onError(GLenum error, void *data) {
    TessContext *ctx = static_cast<TessContext *>(data);
    if (!ctx->error) ctx->error = error;
}

// Where rings cross or touch, GLU asks for a vertex at the meeting point. When
// that point is one of the input points it is that point; otherwise it is
// interpolated from the four the tessellator names.
void GLAPIENTRY onCombine(GLdouble coords[3], void *vertexData[4], GLfloat weight[4], void **outData, void *data) {
    TessContext *ctx = static_cast<TessContext *>(data);
    TessVertex v{};
    v.coords[0] = coords[0];
    v.coords[1] = coords[1];
    v.coords[2] = coords[2];
    const TessVertex *same = nullptr;
    for (int i = 0; i < 4 && vertexData[i]; ++i) {
        const TessVertex *src = static_cast<const TessVertex *>(vertexData[i]);
        if (src->coords[0] == coords[0] && src->coords[1] == coords[1]) {
            same = src;
            break;
        }
    }
    if (same) {
        v.point = same->point;
    } else {
        for (int i = 0; i < 4 && vertexData[i]; ++i) {
            const TessVertex *src = static_cast<const TessVertex *>(vertexData[i]);
            v.point.x += weight[i] * src->point.x;
            v.point.y += weight[i] * src->point.y;
            v.point.z += weight[i] * src->point.z;
        }
    }
    v.point.flags = 0;
    try {
        ctx->made.push_back(v);
        *outData = &ctx->made.back();
    } catch (...) {
        *outData = nullptr;
        ctx->error = GLU_OUT_OF_MEMORY;
    }
}

void project(const drvx_point &p, int plane, GLdouble out[3]) {
    switch (plane) {
        case DRVX_PLANE_YZ:
            out[0] = p.y;
            out[1] = p.z;
            break;
        case DRVX_PLANE_XZ:
            out[0] = p.x;
            out[1] = p.z;
            break;
        default:
            out[0] = p.x;
            out[1] = p.y;
            break;
    }
    out[2] = 0;
}

struct TessHandle {
    GLUtesselator *tess = gluNewTess();
    ~TessHandle() {
        if (tess) gluDeleteTess(tess);
    }
};

drvx_point *cover(const drvx_point *rings, uint32_t count, int plane, uint32_t *outCount, int *err) {
    // Rings end at DRVX_POINT_LAST; points after the last such point are not part of any ring.
    uint32_t used = 0;
    for (uint32_t i = count; i > 0; --i)
        if (rings[i - 1].flags & DRVX_POINT_LAST) {
            used = i;
            break;
        }
    std::vector<TessVertex> vertices(used);
    for (uint32_t i = 0; i < used; ++i) {
        project(rings[i], plane, vertices[i].coords);
        if (!std::isfinite(vertices[i].coords[0]) || !std::isfinite(vertices[i].coords[1])) {
            *err = RUVO_ERROR_INVALID_GEOMETRY;
            return nullptr;
        }
        vertices[i].point = rings[i];
        vertices[i].point.flags = 0;
    }
    if (used < 3) return nullptr;

    TessHandle h;
    if (!h.tess) {
        *err = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
    TessContext ctx;
    typedef void(GLAPIENTRY * Callback)();
    gluTessCallback(h.tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
    gluTessCallback(h.tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
    gluTessCallback(h.tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessCallback(h.tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(onEnd));
    gluTessCallback(h.tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
    gluTessCallback(h.tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
    // Odd winding: the first ring is the outline and every ring inside it a
    // hole, whatever their orientation.
    gluTessProperty(h.tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(h.tess, 0, 0, 1);

    gluTessBeginPolygon(h.tess, &ctx);
    uint32_t start = 0;
    for (uint32_t i = 0; i < used; ++i) {
        if (!(rings[i].flags & DRVX_POINT_LAST)) continue;
        if (i + 1 - start >= 3) {
            gluTessBeginContour(h.tess);
            for (uint32_t k = start; k <= i; ++k) gluTessVertex(h.tess, vertices[k].coords, &vertices[k]);
            gluTessEndContour(h.tess);
        }
        start = i + 1;
    }
    gluTessEndPolygon(h.tess);

    if (ctx.error) {
        *err = ctx.error == GLU_OUT_OF_MEMORY ? RUVO_ERROR_NO_MEMORY : RUVO_ERROR_INVALID_GEOMETRY;
        return nullptr;
    }
    size_t triangles = ctx.triangleVertices.size() / 3;
    if (triangles == 0) return nullptr;
    if (triangles > UINT32_MAX / 4) {
        *err = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
    uint32_t capacity = 0, n = 0;
    drvx_point *out = nullptr;
    for (size_t t = 0; t < triangles; ++t) {
        const TessVertex *const *tri = &ctx.triangleVertices[3 * t];
        drvx_point quad[4] = {tri[0]->point, tri[1]->point, tri[2]->point, tri[0]->point};
        quad[3].flags = DRVX_POINT_LAST;
        out = drvx_geom_append_fast(out, n, quad, 4, &capacity);
        if (!out) {
            *err = RUVO_ERROR_NO_MEMORY;
            return nullptr;
        }
        n += 4;
    }
    *outCount = n;
    return out;
}

}  // namespace

drvx_point *drvx_geom_cover_polygon(const drvx_point *rings, uint32_t count, int plane, uint32_t *outCount, int *err) {
    uint32_t ignored = 0;
    if (!outCount) outCount = &ignored;
    int ignoredErr = 0;
    if (!err) err = &ignoredErr;
    *outCount = 0;
    if (!rings || count == 0) return nullptr;
    try {
        return cover(rings, count, plane, outCount, err);
    } catch (const std::bad_alloc &) {
        *err = RUVO_ERROR_NO_MEMORY;
    } catch (...) {
        *err = RUVO_ERROR_UNDEFINED;
    }
    return nullptr;
}
