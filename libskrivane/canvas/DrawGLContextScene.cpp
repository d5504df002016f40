// What one frame of a 3-D view shows and how: the element tree with its
// groups and array copies (both ways of drawing), and the shader path's
// static scene (axes, selection box, editing area, working areas, grid),
// meshes and images. The fixed pipeline's own drawing is in
// DrawGLContextFixed.cpp.
//
// Element geometry goes to the card once per change, without any copy
// offset; each copy is drawn by moving the transform, so array copies and
// repeated groups cost one upload however many times they appear.
#include <epoxy/gl.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawGLContext.h"
#include "canvas/DrawGLContextParts.h"
#include "canvas/viewPainter.h"
#include "drvx/drvx_matrix.h"
#include "elements/entityImage.h"
#include "model/elements/entitySliceMesh.h"
#include "marking/dataProcessing.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "model/engine_init_data.h"

using namespace glParts;

namespace glParts {

// Appends one path over the four uprights, the two bottom edges along x and the two top edges
// along y. buildBoxLines supplies the missing four edges, so callers pair the two with counts of 9
// and 8.
void buildBoxStrip(std::vector<float> &v, double x, double y, double z, double w, double h, double d) {
    const double p[9][3] = {{x, y, z},         {x, y, z - d},     {x + w, y, z - d},
                            {x + w, y, z},     {x + w, y - h, z}, {x + w, y - h, z - d},
                            {x, y - h, z - d}, {x, y - h, z},     {x, y, z}};
    for (const auto &q : p) v.insert(v.end(), {float(q[0]), float(q[1]), float(q[2])});
}
// Appends the two top edges along x and the two bottom edges along y as separate vertex pairs.
void buildBoxLines(std::vector<float> &v, double x, double y, double z, double w, double h, double d) {
    const double p[8][3] = {{x, y, z},     {x + w, y, z},     {x, y - h, z},     {x + w, y - h, z},
                            {x, y, z - d}, {x, y - h, z - d}, {x + w, y, z - d}, {x + w, y - h, z - d}};
    for (const auto &q : p) v.insert(v.end(), {float(q[0]), float(q[1]), float(q[2])});
}
// The first corner comes again as the fifth vertex and closes the outline.
void buildRectangleStrip(std::vector<float> &v, double x, double y, double z, double w, double h) {
    const double p[5][2] = {{x, y}, {x + w, y}, {x + w, y - h}, {x, y - h}, {x, y}};
    for (const auto &q : p) v.insert(v.end(), {float(q[0]), float(q[1]), float(z)});
}

// Takes points 0 and 1 as opposite corners, with z from point 0. Corners (10, 50) and (40, 20)
// give the strip (10, 50), (40, 50), (10, 20), (40, 20) with texture corners (0, 0), (1, 0), (0,
// 1), (1, 1). These four cover the quad; the last two vertices repeat the first two. quad is
// written only when the result is true.
bool imageQuad(entityBase *e, std::shared_ptr<const wxImage> &picture, float quad[30]) {
    const auto *image = dynamic_cast<entityImage *>(e);
    if (!image) return false;
    picture = image->getRenderedImage();
    if (!picture || !picture->IsOk()) return false;
    ruvoMutexLocker lock(e->mutex);
    if (!e->output || e->pointCount < 2) return false;
    const drvx_point p0 = e->output[0], p1 = e->output[1];
    const double xy[6][2] = {{p0.x, p0.y}, {p1.x, p0.y}, {p0.x, p1.y}, {p1.x, p1.y}, {p0.x, p0.y}, {p1.x, p0.y}};
    const float st[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 6; ++i) {
        drvx_point in{xy[i][0], xy[i][1], p0.z, 0}, out = in;
        if (g_outMtx) drvx_matrix_multiply_point(g_outMtx, &in, &out);
        const float v[5] = {float(out.x), float(out.y), float(out.z), st[i][0], st[i][1]};
        std::copy(v, v + 5, quad + 5 * i);
    }
    return true;
}

// The caller must have bound the target texture. wxImage rows are packed RGB bytes: a picture 5
// wide has rows of 15 bytes, which the default alignment of 4 would read as 16 and so skew the
// picture.
void uploadTexture(const wxImage &picture, bool smooth) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.GetWidth(), picture.GetHeight(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                 picture.GetData());
    // This affects the fixed pipeline only: each texel is multiplied by the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    if (smooth) glGenerateMipmap(GL_TEXTURE_2D);
}
}  // namespace glParts

namespace {

// Rows of a row-major 4 x 4 transform moved by t: M x translate(t).
void translated(const float *m, const double t[3], float out[16]) {
    // Only the fourth column changes. A row (2, 0, 0, 5) moved by (3, 0, 0) becomes (2, 0, 0, 11).
    std::copy(m, m + 16, out);
    for (int r = 0; r < 4; ++r)
        out[r * 4 + 3] = static_cast<float>(m[r * 4 + 3] + m[r * 4] * t[0] + m[r * 4 + 1] * t[1] + m[r * 4 + 2] * t[2]);
}

// A mesh's triangle corners welded by position, and each edge once.
void outlineEdges(const std::vector<float> &corners, std::vector<float> &vertices, std::vector<uint32_t> &edges) {
    // Corners weld only when all three floats are equal; points that differ by rounding keep
    // separate vertices.
    struct key {
        float x, y, z;
        bool operator==(const key &o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct hasher {
        size_t operator()(const key &k) const {
            uint32_t a, b, c;
            memcpy(&a, &k.x, 4);
            memcpy(&b, &k.y, 4);
            memcpy(&c, &k.z, 4);
            return (static_cast<size_t>(a) * 73856093u) ^ (static_cast<size_t>(b) * 19349663u) ^
                   (static_cast<size_t>(c) * 83492791u);
        }
    };
    // For two triangles sharing an edge, 6 corners weld to 4 vertices and 6 edges reduce to 5,
    // stored as 10 indices.
    const size_t n = corners.size() / 3;
    std::unordered_map<key, uint32_t, hasher> index;
    index.reserve(n / 2 + 1);
    std::vector<uint32_t> ids(n);
    vertices.clear();
    for (size_t i = 0; i < n; ++i) {
        const key k{corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]};
        // A known corner returns its old index; a new one takes the next free index, and its
        // position is appended to match.
        auto found = index.emplace(k, static_cast<uint32_t>(vertices.size() / 3));
        if (found.second) vertices.insert(vertices.end(), {k.x, k.y, k.z});
        ids[i] = found.first->second;
    }
    std::vector<uint64_t> keys;
    keys.reserve(n);
    // Whole triangles only; one or two corners left over give no edge.
    for (size_t t = 0; t + 2 < n; t += 3)
        for (int e = 0; e < 3; ++e) {
            uint32_t a = ids[t + e], b = ids[t + (e + 1) % 3];
            if (a == b) continue;
            // With the smaller index in the upper half, edges 7-3 and 3-7 get the same key, become
            // neighbours in the sort and are reduced to one by unique.
            if (a > b) std::swap(a, b);
            keys.push_back(static_cast<uint64_t>(a) << 32 | b);
        }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    edges.resize(keys.size() * 2);
    for (size_t i = 0; i < keys.size(); ++i) {
        edges[2 * i] = static_cast<uint32_t>(keys[i] >> 32);
        edges[2 * i + 1] = static_cast<uint32_t>(keys[i]);
    }
}

}  // namespace

// ---- Both paths ----

void DrawGLContext::emitVertex(double x, double y, double z) {
    // The matrix works on doubles, and only the result is narrowed to float. On the shader path
    // elements come without a copy offset, on the fixed pipeline with it added.
    if (g_outMtx) {
        const drvx_point in{x, y, z, 0};
        drvx_point out;
        drvx_matrix_multiply_point(g_outMtx, &in, &out);
        x = out.x;
        y = out.y;
        z = out.z;
    }
    m_vertexStaging.insert(m_vertexStaging.end(), {float(x), float(y), float(z)});
}

// Uses just the linear part, since the vertices already carry the matrix's shift. With scale 2 and
// shift 10, point 5 goes to 20 and offset 3 to 6; their sum 26 is what point 8 gives.
void DrawGLContext::outputOffset(const double off[3], double out[3]) const {
    for (int r = 0; r < 3; ++r)
        out[r] = m_outLinear[3 * r] * off[0] + m_outLinear[3 * r + 1] * off[1] + m_outLinear[3 * r + 2] * off[2];
}

// Projection mode shows elements in white whatever their pen. Otherwise the element's first pen
// decides, and black remains when no usable pen is found.
void DrawGLContext::elementColour(const entityBase *e, float colour[4]) const {
    if (m_projectionMode) {
        colourOf(0xFFFFFF, 1, colour);
        return;
    }
    // A pen index outside the list shows the default pen's colour; the
    // list itself is left as it is.
    uint32_t word = 0;
    const penList *pens = m_project->penLists[0];
    if (pens && !pens->empty()) {
        size_t index = e->record.pens[0];
        // A negative default index would turn into a huge size_t, which the bounds check below
        // rejects.
        if (index >= pens->size()) index = static_cast<size_t>(getDefaultPenIndex(m_project));
        if (index < pens->size() && (*pens)[index]) word = (*pens)[index]->colour;
    }
    colourOf(word, 1, colour);
}

// Decides for both paths what stays out of the element pass. Meshes ignore the invisible flag, and
// pictures are left to drawImages. copies multiplies pointCount for the drag limit: 3000 points in
// 4 copies make 12000, above 10000, so such a selected element disappears during a drag. Passing 0
// copies switches the limit off.
bool DrawGLContext::skipElement(entityBase *e, uint64_t copies) const {
    if ((e->record.flags & ENTITY_FLAG_INVISIBLE) && !isMesh(e)) return true;
    if (e->type == ENTITY_TYPE_IMAGE || e->type == ENTITY_TYPE_SCANNER_BITMAP ||
        e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP)
        return true;
    if (layerShown && !layerShown(e->record.layer)) return true;
    // Large selected elements stay out while the user drags: dragging stays fluid.
    if (static_cast<uint64_t>(e->pointCount) * copies > kDragPointLimit && m_view->isDragging() &&
        m_project->selectionGroup && m_project->selectionGroup->containsRecursive(e))
        return true;
    return false;
}

void DrawGLContext::renderScene(float rotX, float rotY, float rotZ, float panX, float panY, double zoom, int width,
                                int height) {
    // Sizes of at least 1 also keep the aspect ratio in both paths clear of a division by zero.
    if (!m_project || width < 1 || height < 1) return;
    // The output matrix moves every copy offset as it moves the vertices.
    if (g_outMtx) {
        // e holds the matrix by rows; elements 3, 7 and 11, the shift, are left out. m_outLinear
        // has to be set before drawing starts, as outputOffset reads it.
        const double *e = g_outMtx->e;
        const double lin[9] = {e[0], e[1], e[2], e[4], e[5], e[6], e[8], e[9], e[10]};
        std::copy(lin, lin + 9, m_outLinear);
    } else {
        const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(unit, unit + 9, m_outLinear);
    }
    if (isShaderPath())
        renderShader(rotX, rotY, rotZ, panX, panY, zoom, width, height);
    else
        renderFixed(rotX, rotY, rotZ, panX, panY, zoom, width, height);
}

void DrawGLContext::drawElement(entityBase *e, const double off[3], uint64_t copies) {
    if (isShaderPath())
        drawElementShader(e, off, copies);
    else
        drawElementFixed(e, off, copies);
}

// off is the place of one copy of child, so this runs once per copy. The array of each additional
// element is unrolled on top: 2 copies of the child and 3 of the additional give 6 drawings.
// offMoves chooses between jumps and geometry.
void DrawGLContext::drawAttachedAdditional(entityBase *child, const double off[3], uint64_t copies, bool offMoves) {
    if (child->type != ENTITY_TYPE_PRIMARY && child->type != ENTITY_TYPE_SLICE && !child->isGroupKind()) return;
    entityGroup *sub = child->getSubElements();
    if (!sub) return;
    for (entityBase *a : sub->children) {
        if (a->type != ENTITY_TYPE_ADDITIONAL || (a->record.flags & ENTITY_FLAG_INVISIBLE)) continue;
        const uint64_t all = copies * copiesOf(a);
        forEachCopy(a, off, [&](const double o[3]) {
            if (offMoves)
                drawOffMovements(a, false, o, all);
            else
                drawElement(a, o, all);
        });
    }
}

// off must already include e's own copy offset, because arrays are unrolled by the parent, in the
// loop at the end. A slice is both a group and an element with geometry, so it is drawn itself
// before its children.
void DrawGLContext::drawElementTree(entityBase *e, const double off[3], uint64_t copies) {
    if (!e) return;
    entityGroup *g = asGroup(e);
    if (!g) {
        drawElement(e, off, copies);
        return;
    }
    // On the fixed pipeline a slice's own geometry counts no copies: it is
    // never left out while the user drags.
    if (e->type == ENTITY_TYPE_SLICE || e->type == ENTITY_TYPE_SLICE_CLEANER)
        drawElement(e, off, isShaderPath() ? copies : 0);
    // Sub-elements appear at the offset of the slice or slice group, without unrolling arrays of
    // their own; those of a cleaner are walked as a tree.
    if (e->type == ENTITY_TYPE_SLICE_GROUP || e->type == ENTITY_TYPE_SLICE) {
        if (entityGroup *sub = e->getSubElements())
            for (entityBase *m : sub->children) {
                drawElement(m, off, isShaderPath() ? copies : 0);
                if (m->type == ENTITY_TYPE_SLICE_CLEANER)
                    if (entityGroup *own = m->getSubElements()) drawElementTree(own, off, copies);
            }
    }
    for (size_t n = 0; n < g->children.size(); ++n) {
        entityBase *c = g->children[n];
        const uint64_t all = copies * copiesOf(c);
        forEachCopy(c, off, [&](const double o[3]) {
            drawElementTree(c, o, all);
            drawAttachedAdditional(c, o, all, false);
        });
    }
}

// Unlike drawElementTree, each level unrolls its own array, so callers pass an offset without e's
// copies. A group of 2 copies holding a picture of 3 copies draws the picture 6 times.
void DrawGLContext::drawImages(entityBase *e, const double off[3]) {
    if (!e) return;
    if (entityGroup *g = asGroup(e)) {
        arrayAxis a[3];
        arrayOf(e, a);
        if (a[2].step != 0 && a[2].count < 1) return;
        for (size_t n = 0; n < g->children.size(); ++n) {
            entityBase *c = g->children[n];
            forEachCopy(e, off, [&](const double o[3]) { drawImages(c, o); });
        }
        return;
    }
    if (!isImageType(e->type)) return;
    if (layerShown && !layerShown(e->record.layer)) return;
    forEachCopy(e, off, [&](const double o[3]) {
        if (isShaderPath())
            drawImageShader(e, o);
        else
            drawImageFixed(e, o);
    });
}

// ---- Shader path ----

void DrawGLContext::addLineEntry(uint8_t state, const std::vector<float> &vertices, const std::vector<uint32_t> &counts,
                                 const std::vector<uint32_t> &modes, const float colour[4], bool dashed) {
    // counts and modes run in parallel, one pair per primitive, and the counts add up to the
    // vertices given, such as 9 and 8 for the 17 of a box.
    entityGlCache entry;
    buildCacheProgram(entry, false, dashed, false);
    // Without a program no entry is added, so callers cannot count on finding it at the end of the
    // list.
    if (entry.state != GL_ENTRY_PENDING) return;
    m_vertexStaging = vertices;
    uploadStaging(entry, nullptr);
    entry.counts = counts;
    entry.modes = modes;
    entry.state = state;
    glUseProgram(entry.program);
    // Set once here, while the program is current; renderShader passes drawCache no colour for
    // these entries.
    const GLint c = glGetUniformLocation(entry.program, "inputColor");
    if (c >= 0) glUniform4fv(c, 1, colour);
    glUseProgram(0);
    m_drawList.push_back(std::move(entry));
}

void DrawGLContext::addAxesEntry() {
    const std::vector<float> v = {-200, 0, 0, 200, 0, 0, 0, -200, 0, 0, 200, 0, 0, 0, -200, 0, 0, 200};
    const float colour[4] = {0.25f, 0.25f, 0.31f, 1};
    // Four vertices in projection mode leave out the Z axis, so 12 floats are copied instead of
    // 18.
    const uint32_t n = m_projectionMode ? 4 : 6;
    addLineEntry(GL_ENTRY_AXES, std::vector<float>(v.begin(), v.begin() + 3 * n), {n}, {GL_LINES}, colour, false);
}

// These entries have neither program nor geometry. When renderShader meets them it walks the
// element tree instead, so their place in the list decides when pictures and elements are drawn:
// pictures first.
void DrawGLContext::addPassMarkers() {
    entityGlCache images, elements;
    images.state = GL_ENTRY_IMAGES;
    elements.state = GL_ENTRY_ELEMENTS;
    m_drawList.push_back(std::move(images));
    m_drawList.push_back(std::move(elements));
}

// A null selection creates the hidden entry, as buildDrawList asks. A real one fills and shows
// that entry, or hides it when the group has no children.
void DrawGLContext::updateSelectionBox(entityGroup *selection) {
    entityGlCache *entry = nullptr;
    for (entityGlCache &c : m_drawList)
        if (c.state == GL_ENTRY_SELECTION) entry = &c;
    if (!selection) {
        // Creation: geometry comes with the first selection.
        const float blue[4] = {0, 0, 1, 1};
        // Zeros for 9 strip and 8 line vertices, so that counts and modes already fit the geometry
        // that comes later.
        std::vector<float> v(17 * 3, 0.0f);
        addLineEntry(GL_ENTRY_SELECTION, v, {9, 8}, {GL_LINE_STRIP, GL_LINES}, blue, true);
        if (!m_drawList.empty() && m_drawList.back().state == GL_ENTRY_SELECTION) m_drawList.back().hidden = 1;
        return;
    }
    if (!entry) return;
    if (selection->children.empty()) {
        entry->hidden = 1;
        return;
    }
    selection->updateBoundingBox(nullptr);
    const drvx_point &a = selection->cornerTopLeft, &b = selection->cornerBottomRight;
    std::vector<float> v;
    buildBoxStrip(v, a.x, a.y, a.z, b.x - a.x, a.y - b.y, a.z - b.z);
    buildBoxLines(v, a.x, a.y, a.z, b.x - a.x, a.y - b.y, a.z - b.z);
    // The box goes to the card only when it moved.
    if (entry->hidden || m_selectionCorners != v) {
        // Remembers what was uploaded; without this the comparison would fail and the box would be
        // sent again in each frame.
        m_selectionCorners = v;
        m_vertexStaging = v;
        uploadStaging(*entry, nullptr);
    }
    entry->hidden = 0;
}

void DrawGLContext::addEditingAreaEntries() {
    if (m_engineInit && (m_engineInit->showUI & 0x1000)) return;
    const projectSettings &s = m_project->settings;
    const double X = mm(s.editingAreaLeft), Y = mm(s.editingAreaTop), Z = mm(s.editingAreaZ);
    const double W = mm(s.editingAreaSizeX), H = mm(s.editingAreaSizeY), D = mm(s.editingAreaSizeZ);
    float colour[4];
    colourOf(s.editingAreaBorderColour, 1, colour);
    if (s.settingsFlags & kRoundEditingArea) {
        // The circle touches the left and top edges of the area, and the Y size plays no part.
        const double r = W / 2, cx = X + W / 2, cy = Y - W / 2;
        std::vector<float> v;
        // Both circles share one list: vertices 0 to 60 lie at the upper height, 61 to 121 at the
        // lower. The wall picks its points by these positions.
        for (double z : {Z, Z - D})
            for (int i = 0; i <= 60; ++i)
                v.insert(v.end(), {float(cx + r * std::cos(i * kSixDegrees)), float(cy + r * std::sin(i * kSixDegrees)),
                                   float(z)});
        addLineEntry(GL_ENTRY_OUTLINE, v, {61, 61}, {GL_LINE_STRIP, GL_LINE_STRIP}, colour, false);
        // The side wall, zig-zagging between the two circles.
        std::vector<float> wall;
        auto upper = [&](int i) { wall.insert(wall.end(), {v[3 * i], v[3 * i + 1], v[3 * i + 2]}); };
        auto lower = [&](int i) {
            wall.insert(wall.end(), {v[3 * (61 + i)], v[3 * (61 + i) + 1], v[3 * (61 + i) + 2]});
        };
        // 61 pairs make 122 vertices, a closed band of 120 triangles.
        for (int i = 0; i <= 60; ++i) {
            upper(i);
            lower(i);
        }
        // The wall is an entry of its own because an entry gets one colour, and the wall needs a
        // lower alpha than the circles.
        colour[3] = 0.3f;
        addLineEntry(GL_ENTRY_SURFACE, wall, {static_cast<uint32_t>(wall.size() / 3)}, {GL_TRIANGLE_STRIP}, colour,
                     false);
        return;
    }
    std::vector<float> v;
    if (m_projectionMode) {
        buildRectangleStrip(v, X, Y, Z, W, H);
        addLineEntry(GL_ENTRY_EDIT_BOX, v, {5}, {GL_LINE_STRIP}, colour, false);
    } else {
        buildBoxStrip(v, X, Y, Z, W, H, D);
        buildBoxLines(v, X, Y, Z, W, H, D);
        addLineEntry(GL_ENTRY_EDIT_BOX, v, {9, 8}, {GL_LINE_STRIP, GL_LINES}, colour, false);
    }
}

void DrawGLContext::addWorkingAreaEntries() {
    const projectSettings &s = m_project->settings;
    float colour[4];
    colourOf(s.workingAreaBorderColour, 1, colour);
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        if (!isHeadInUse(m_project, h)) continue;
        const double x = mm(s.fieldOffsetX[h]), y = mm(s.fieldOffsetY[h]), z = mm(s.fieldOffsetZ[h]);
        const double w = mm(s.fieldSizeX[h]), hh = mm(s.fieldSizeY[h]), d = mm(s.fieldSizeZ[h]);
        // A new vector for each head, as the builders append.
        std::vector<float> v;
        if (m_projectionMode) {
            buildRectangleStrip(v, x, y, z, w, hh);
            addLineEntry(GL_ENTRY_OUTLINE, v, {5}, {GL_LINE_STRIP}, colour, false);
        } else {
            buildBoxStrip(v, x, y, z, w, hh, d);
            buildBoxLines(v, x, y, z, w, hh, d);
            addLineEntry(GL_ENTRY_OUTLINE, v, {9, 8}, {GL_LINE_STRIP, GL_LINES}, colour, false);
        }
    }
}

// Returns 1 after handing the points to addLineEntry and 24 when there is no grid. The points lie
// at z = 0, strictly inside the editing area.
int DrawGLContext::addGridEntry() {
    const projectSettings &s = m_project->settings;
    const double gx = mm(s.gridSizeX), gy = mm(s.gridSizeY);
    const double X = mm(s.editingAreaLeft), Y = mm(s.editingAreaTop);
    const double W = mm(s.editingAreaSizeX), H = mm(s.editingAreaSizeY);
    // A step of zero would never end and a fine grid on a large area would
    // take memory without bound: neither gets a grid.
    if (!(gx > 0) || !(gy > 0) || !(W > 0) || !(H > 0)) return 24;
    // Estimated before memory is taken: 200 x 200 mm with a step of 10 gives 21 * 21 = 441 and
    // passes, while a step of 0.1 gives about 4 million and is refused.
    if ((W / gx + 1) * (H / gy + 1) > static_cast<double>(kGridPointLimit)) return 24;
    std::vector<float> v;
    // Starts one step in from the left and top edges and stops before the far ones: that area gets
    // 19 x 19 points at a step of 10. A step as large as the area gives none.
    for (double x = X + gx; x < X + W; x += gx)
        for (double y = Y - gy; y > Y - H; y -= gy) v.insert(v.end(), {float(x), float(y), 0.0f});
    if (v.empty()) return 24;
    float colour[4];
    colourOf(s.workingAreaBorderColour, 1, colour);
    addLineEntry(GL_ENTRY_GRID, v, {static_cast<uint32_t>(v.size() / 3)}, {GL_POINTS}, colour, false);
    return 1;
}

// The order here is the drawing order in renderShader. The entries take the settings as they are
// at this moment, and renderShader calls this only while the list is empty.
void DrawGLContext::buildDrawList() {
    addAxesEntry();
    addPassMarkers();
    updateSelectionBox(nullptr);
    addEditingAreaEntries();
    addWorkingAreaEntries();
    if (!m_projectionMode) addGridEntry();
}

void DrawGLContext::renderShader(float rotX, float rotY, float rotZ, float panX, float panY, double zoom, int width,
                                 int height) {
    if (m_drawList.empty()) buildDrawList();
    // While a project loads the selection is left alone: the frame shows
    // the background only.
    if (!elementDrawingSuspended) updateSelectionBox(m_project->selectionGroup);
    glViewport(0, 0, width, height);
    float bg[4];
    colourOf(m_projectionMode ? 0 : m_project->settings.backgroundColour, 1, bg);
    glClearColor(bg[0], bg[1], bg[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    drvx_matrix m{};
    m.e[0] = m.e[5] = m.e[10] = m.e[15] = 1;
    drvx_matrix_rotate(&m, nullptr, 180.0 - rotX, rotY + 180.0, rotZ);
    drvx_matrix_scale(&m, zoom, zoom, zoom);
    drvx_matrix_translate(&m, panX, panY, -1.4);
    const double a = static_cast<double>(width) / height;
    // Only the horizontal extent follows the aspect ratio: 1600 x 800 pixels give a = 2 and x from
    // -1 to 1, while y stays at -0.5 to 0.5.
    drvx_matrix_frustum(&m, -0.5 * a, 0.5 * a, -0.5, 0.5, 1, 100);
    drvx_matrix_convert_tof(&m, m_transform);

    // Comes after the clear, so a suspended frame still wipes the previous picture.
    if (elementDrawingSuspended) return;
    const double origin[3] = {0, 0, 0};
    for (entityGlCache &entry : m_drawList) {
        if (entry.hidden) continue;
        // The missing program tells a marker from an entry with geometry of its own.
        if (entry.state == GL_ENTRY_ELEMENTS && !entry.program)
            drawElementTree(m_project->rootGroup, origin, 1);
        else if (entry.state == GL_ENTRY_IMAGES && !entry.program)
            drawImages(m_project->rootGroup, origin);
        else
            drawCache(entry, m_transform, nullptr, false);
    }
}

// The cache turns pending once its program exists and GL_ENTRY_ELEMENTS once its points are
// uploaded; later frames change only transform and colour. A failed program leaves it empty and an
// element without points leaves it pending, so either is tried again in the next frame.
void DrawGLContext::drawElementShader(entityBase *e, const double off[3], uint64_t copies) {
    if (skipElement(e, copies)) return;
    if (isMesh(e)) {
        drawMeshShader(e, off);
        return;
    }
    entityGlCache &cache = e->glCache;
    if (cache.state == GL_ENTRY_EMPTY) buildCacheProgram(cache, false, false, false);
    if (cache.state == GL_ENTRY_EMPTY) return;
    if (cache.state == GL_ENTRY_PENDING) {
        ruvoMutexLocker lock(e->mutex);
        if (!e->output || !e->pointCount) return;
        const drvx_point *p = e->output;
        // Cut below at the first repeat mark, the marked point included: a mark at index 5 of 12
        // points leaves n = 6, which also ends the search.
        uint32_t n = e->pointCount;
        // The repeated passes of a hatch are not shown.
        for (uint32_t i = 0; i < n; ++i)
            if (p[i].flags & DRVX_POINT_REPEAT_MARK) n = i + 1;
        cache.counts.clear();
        cache.modes.clear();
        m_vertexStaging.clear();
        if (n == 1) {
            emitVertex(p[0].x, p[0].y, p[0].z);
            cache.counts.push_back(1);
            cache.modes.push_back(GL_POINTS);
        }
        // Splits runs as drawElementFixed does, but records a count and a mode for each. Flags
        // 0,0,1,1,0,1 give counts 3, 1, 2 as strip, points, strip.
        for (uint32_t i = 0; n > 1 && i < n;) {
            uint32_t j = i;
            if (p[i].flags & DRVX_POINT_LAST) {
                while (j < n && (p[j].flags & DRVX_POINT_LAST)) ++j;
                for (uint32_t k = i; k < j; ++k) emitVertex(p[k].x, p[k].y, p[k].z);
                cache.counts.push_back(j - i);
                cache.modes.push_back(GL_POINTS);
                i = j;
                continue;
            }
            while (j < n && !(p[j].flags & DRVX_POINT_LAST)) ++j;
            if (j >= n) {
                // An open run is not drawn; one cut at the repeat mark ends there.
                if (n == e->pointCount) break;
                j = n - 1;
            }
            for (uint32_t k = i; k <= j; ++k) emitVertex(p[k].x, p[k].y, p[k].z);
            cache.counts.push_back(j - i + 1);
            cache.modes.push_back(GL_LINE_STRIP);
            i = j + 1;
        }
        uploadStaging(cache, nullptr);
        cache.state = GL_ENTRY_ELEMENTS;
    }
    float colour[4], moved[16];
    elementColour(e, colour);
    double o[3];
    // The uploaded points have passed the output matrix, so the offset has to pass its linear part
    // before it enters the transform.
    outputOffset(off, o);
    translated(m_transform, o, moved);
    drawCache(cache, moved, colour, false);
}

void DrawGLContext::drawMeshShader(entityBase *e, const double off[3]) {
    entityGlCache &cache = e->glCache;
    const auto *mesh = dynamic_cast<const entitySliceMesh *>(e);
    const bool hasNormals = mesh && mesh->meshPoints && mesh->meshCount;
    // The projector and the 3-D view share the cache but may show the mesh
    // in different modes (outline edges or lit triangles): a cache built
    // for the other kind is built again.
    const bool outlines = !cache.modes.empty() && (cache.modes[0] & GL_DRAW_INDEXED);
    // Only a finished cache is compared, since modes tells the kind only after an upload. The
    // rebuild below relies on release putting the state back to empty.
    if (cache.state == GL_ENTRY_ELEMENTS && outlines != (m_renderMode == 1)) cache.release();
    if (cache.state == GL_ENTRY_EMPTY) buildCacheProgram(cache, false, false, hasNormals);
    if (cache.state == GL_ENTRY_EMPTY) return;
    if (cache.state == GL_ENTRY_PENDING) {
        ruvoMutexLocker lock(e->mutex);
        if (!e->output || !e->pointCount) return;
        m_vertexStaging.clear();
        for (uint32_t i = 0; i < e->pointCount; ++i) {
            const drvx_point &p = e->output[i];
            // The flagged point that ends a run is no corner: a run of four points leaves the
            // three corners of a triangle.
            if (!(p.flags & DRVX_POINT_LAST)) emitVertex(p.x, p.y, p.z);
        }
        const uint32_t corners = static_cast<uint32_t>(m_vertexStaging.size() / 3);
        cache.counts.clear();
        cache.modes.clear();
        if (m_renderMode == 1) {
            // Outlines: each edge once, not once for each triangle beside it.
            std::vector<float> welded;
            std::vector<uint32_t> edges;
            outlineEdges(m_vertexStaging, welded, edges);
            // uploadStaging works from m_vertexStaging, so the welded vertices must take the place
            // of the corners first.
            m_vertexStaging.swap(welded);
            uploadStaging(cache, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cache.buffers[1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(edges.size() * sizeof(uint32_t)),
                         edges.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            ++s_uploadCount;
            // For an indexed entry this counts indices, two per edge, not vertices.
            cache.counts.push_back(static_cast<uint32_t>(edges.size()));
            cache.modes.push_back(GL_LINES | GL_DRAW_INDEXED);
        } else {
            std::vector<float> normals;
            // The mesh keeps one normal per triangle, not of unit length.
            if (hasNormals && mesh->meshCount >= corners / 3) {
                // Normals are sent per vertex, so a triangle's normal is stored once for each of
                // its three corners.
                normals.reserve(static_cast<size_t>(corners) * 3);
                for (uint32_t t = 0; t < corners / 3; ++t) {
                    const drvx_point &n = mesh->meshPoints[t];
                    // (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A normal of length zero
                    // turns into (0, 0, 1) instead of being divided by zero.
                    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                    const float unit[3] = {float(length > 0 ? n.x / length : 0.0), float(length > 0 ? n.y / length : 0.0),
                                           float(length > 0 ? n.z / length : 1.0)};
                    for (int k = 0; k < 3; ++k) normals.insert(normals.end(), unit, unit + 3);
                }
            }
            uploadStaging(cache, normals.empty() ? nullptr : &normals);
            // Whole triangles only: 14 corners are drawn as 12.
            cache.counts.push_back(corners - corners % 3);
            cache.modes.push_back(GL_TRIANGLES);
        }
        cache.state = GL_ENTRY_ELEMENTS;
    }
    cache.colourPending = 0;
    const projectSettings &s = m_project->settings;
    float colour[4], moved[16];
    // 0.275 is close to the alpha of 70 out of 255 in drawElementFixed; render mode 3 shows meshes
    // opaque.
    colourOf((e->record.flags & kSupportMeshFlag) ? s.supportMeshColour : s.meshColour,
             m_renderMode == 3 ? 1.0f : 0.275f, colour);
    double o[3];
    outputOffset(off, o);
    translated(m_transform, o, moved);
    drawCache(cache, moved, colour, false);
}

// Quad and texture are uploaded once and then drawn from the cache. imageQuad still runs in each
// frame, so an element that has lost its picture or its points is skipped even with a ready cache.
void DrawGLContext::drawImageShader(entityBase *e, const double off[3]) {
    std::shared_ptr<const wxImage> picture;
    float quad[30];
    if (!imageQuad(e, picture, quad)) return;
    entityGlCache &cache = e->glCache;
    if (cache.state == GL_ENTRY_EMPTY) buildCacheProgram(cache, true, false, false);
    if (cache.state == GL_ENTRY_EMPTY) return;
    if (cache.state == GL_ENTRY_PENDING) {
        // Six vertices of five floats, position and texture corner together. The positions have
        // already passed the output matrix, so emitVertex would apply it twice.
        m_vertexStaging.assign(quad, quad + 30);
        uploadStaging(cache, nullptr);
        cache.counts = {6};
        cache.modes = {GL_TRIANGLE_STRIP};
        cache.hidden = 0;
        cache.state = GL_ENTRY_IMAGES;
    }
    // Checked apart from the state, so a missing texture is loaded without sending the quad again.
    if (!cache.texture) {
        glGenTextures(1, &cache.texture);
        glBindTexture(GL_TEXTURE_2D, cache.texture);
        uploadTexture(*picture, true);
        glBindTexture(GL_TEXTURE_2D, 0);
        ++s_uploadCount;
    }
    float moved[16];
    double o[3];
    outputOffset(off, o);
    translated(m_transform, o, moved);
    drawCache(cache, moved, nullptr, true);
}
