// The fixed pipeline's drawing of a 3-D frame, used when a shader does not
// compile: the same scene as the shader path, drawn from client-side arrays
// each frame, with the laser-off moves that only this path shows.
#include <epoxy/gl.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>

#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawGLContext.h"
#include "canvas/DrawGLContextParts.h"
#include "canvas/viewPainter.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "model/engine_init_data.h"

using namespace glParts;

// Draws the staging vector as one strip or as dots and empties it, so the next shape starts at
// vertex 0. It holds three floats per vertex: 15 floats give a count of 5. glDrawArrays reads the
// client array during the call, so clearing it right after is allowed.
void DrawGLContext::flushVertices(bool points) {
    if (m_vertexStaging.empty()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_vertexStaging.data());
    glDrawArrays(points ? GL_POINTS : GL_LINE_STRIP, 0, static_cast<GLsizei>(m_vertexStaging.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
    m_vertexStaging.clear();
}

// Line strips gathered in the staging vector (m_stripFirsts, m_stripCounts)
// go out in one call.
void DrawGLContext::flushStrips() {
    if (!m_stripCounts.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, m_vertexStaging.data());
        glMultiDrawArrays(GL_LINE_STRIP, m_stripFirsts.data(), m_stripCounts.data(),
                          static_cast<GLsizei>(m_stripCounts.size()));
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // Cleared even when no strip was counted, so that the vertices of a run without an end point
    // do not leak into the next draw.
    m_stripFirsts.clear();
    m_stripCounts.clear();
    m_vertexStaging.clear();
}

// The strip traces 8 of the 12 edges and the 4 separate lines add the rest, since no single strip
// covers a box without retracing. flushVertices leaves the vector empty, so the 8 line vertices
// start at index 0 as the draw call expects.
void DrawGLContext::drawBoxFixed(double x, double y, double z, double w, double h, double d) {
    m_vertexStaging.clear();
    buildBoxStrip(m_vertexStaging, x, y, z, w, h, d);
    flushVertices(false);
    buildBoxLines(m_vertexStaging, x, y, z, w, h, d);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_vertexStaging.data());
    glDrawArrays(GL_LINES, 0, 8);
    glDisableClientState(GL_VERTEX_ARRAY);
    m_vertexStaging.clear();
}

void DrawGLContext::drawRectangleFixed(double x, double y, double z, double w, double h) {
    m_vertexStaging.clear();
    buildRectangleStrip(m_vertexStaging, x, y, z, w, h);
    flushVertices(false);
}

// The three arrays are filled once and reused while m_cylinderTop has content, so changed editing
// area settings need them emptied before they show here.
void DrawGLContext::drawCylinderFixed() {
    const projectSettings &s = m_project->settings;
    if (m_cylinderTop.empty()) {
        const double X = mm(s.editingAreaLeft), Y = mm(s.editingAreaTop), Z = mm(s.editingAreaZ);
        const double W = mm(s.editingAreaSizeX), D = mm(s.editingAreaSizeZ);
        // The radius comes from the X size alone, and y falls from the top edge: left 0, top 100
        // and size 100 mm give radius 50 and centre (50, 50).
        const double r = W / 2, cx = X + W / 2, cy = Y - W / 2;
        // Steps 0 to 60 of six degrees make 61 points, the last one closing the circle. The wall
        // takes an upper and a lower point per step, 122 vertices in all.
        for (int i = 0; i <= 60; ++i) {
            const float x = float(cx + r * std::cos(i * kSixDegrees)), y = float(cy + r * std::sin(i * kSixDegrees));
            m_cylinderTop.insert(m_cylinderTop.end(), {x, y, float(Z)});
            m_cylinderBottom.insert(m_cylinderBottom.end(), {x, y, float(Z - D)});
            m_cylinderWall.insert(m_cylinderWall.end(), {x, y, float(Z), x, y, float(Z - D)});
        }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_cylinderTop.data());
    glDrawArrays(GL_LINE_STRIP, 0, 61);
    glVertexPointer(3, GL_FLOAT, 0, m_cylinderBottom.data());
    glDrawArrays(GL_LINE_STRIP, 0, 61);
    // The wall is see-through: it neither hides what lies behind it nor
    // loses its far side.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    const uint32_t c = s.editingAreaBorderColour;
    glColor4ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 30);
    // The wall is filled even in render mode 1; the line mode is set again after it.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glVertexPointer(3, GL_FLOAT, 0, m_cylinderWall.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(m_cylinderWall.size() / 3));
    if (m_renderMode == 1) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDepthMask(GL_TRUE);
    if (culling) glEnable(GL_CULL_FACE);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Sends one element, moved by off, while its mutex keeps output and pointCount from changing.
// copies is the number of times the element appears and serves only the drag limit in skipElement.
// A point flagged DRVX_POINT_LAST ends a run.
void DrawGLContext::drawElementFixed(entityBase *e, const double off[3], uint64_t copies) {
    if (skipElement(e, copies)) return;
    ruvoMutexLocker lock(e->mutex);
    if (!e->output || !e->pointCount) return;
    const drvx_point *p = e->output;
    const uint32_t n = e->pointCount;
    m_vertexStaging.clear();
    if (isMesh(e)) {
        const projectSettings &s = m_project->settings;
        const uint32_t c = (e->record.flags & kSupportMeshFlag) ? s.supportMeshColour : s.meshColour;
        glColor4ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 70);
        int first = 0;
        // Each run becomes one strip, its flagged point included: flags on points 3 and 7 give
        // starts 0 and 4 with counts of 4. Points after the last flag get no entry, and
        // flushStrips drops them.
        for (uint32_t i = 0; i < n; ++i) {
            emitVertex(p[i].x + off[0], p[i].y + off[1], p[i].z + off[2]);
            if (p[i].flags & DRVX_POINT_LAST) {
                const int end = static_cast<int>(m_vertexStaging.size() / 3);
                m_stripFirsts.push_back(first);
                m_stripCounts.push_back(end - first);
                first = end;
            }
        }
        flushStrips();
        return;
    }
    float colour[4];
    elementColour(e, colour);
    glColor4fv(colour);
    glLineWidth(2);
    if (n == 1) {
        emitVertex(p[0].x + off[0], p[0].y + off[1], p[0].z + off[2]);
        flushVertices(true);
    }
    // A run that begins on a flagged point is a series of lone dots; any other is a strip up to
    // the next flag. Flags 0,0,1,1,1,0,1 give a strip of 3, two dots and a strip of 2. An open run
    // at the end stays undrawn.
    for (uint32_t i = 0; n > 1 && i < n;) {
        uint32_t j = i;
        if (p[i].flags & DRVX_POINT_LAST) {
            while (j < n && (p[j].flags & DRVX_POINT_LAST)) ++j;
            // Dots and strips share the staging vector, so waiting strips go out first; otherwise
            // their vertices would be drawn as dots too.
            flushStrips();
            for (uint32_t k = i; k < j; ++k) emitVertex(p[k].x + off[0], p[k].y + off[1], p[k].z + off[2]);
            flushVertices(true);
            i = j;
            continue;
        }
        while (j < n && !(p[j].flags & DRVX_POINT_LAST)) ++j;
        if (j >= n) break;
        const int first = static_cast<int>(m_vertexStaging.size() / 3);
        for (uint32_t k = i; k <= j; ++k) emitVertex(p[k].x + off[0], p[k].y + off[1], p[k].z + off[2]);
        m_stripFirsts.push_back(first);
        m_stripCounts.push_back(static_cast<int>(j - i + 1));
        i = j + 1;
    }
    flushStrips();
    glLineWidth(1);
}

// The texture is made on the first draw and kept in the element's cache; later frames send only
// six vertices. White as the current colour leaves the picture unchanged under GL_MODULATE.
void DrawGLContext::drawImageFixed(entityBase *e, const double off[3]) {
    std::shared_ptr<const wxImage> picture;
    float quad[30];
    if (!imageQuad(e, picture, quad)) return;
    entityGlCache &cache = e->glCache;
    glColor4ub(255, 255, 255, 255);
    if (!cache.texture) {
        glGenTextures(1, &cache.texture);
        glBindTexture(GL_TEXTURE_2D, cache.texture);
        uploadTexture(*picture, false);
        ++s_uploadCount;
    }
    float v[18], t[12];
    for (int i = 0; i < 6; ++i) {
        double o[3];
        // The corners from imageQuad have already passed the output matrix, so the copy offset
        // needs its linear part applied before the two are added.
        outputOffset(off, o);
        for (int k = 0; k < 3; ++k) v[3 * i + k] = static_cast<float>(quad[5 * i + k] + o[k]);
        t[2 * i] = quad[5 * i + 3];
        t[2 * i + 1] = quad[5 * i + 4];
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, cache.texture);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, v);
    glTexCoordPointer(2, GL_FLOAT, 0, t);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (m_renderMode == 1) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// Draws the jumps between runs and between elements. m_offPending, m_offLast and m_offColour carry
// the open end of one element to the next, across groups and copies, so one frame needs one walk
// in tree order that starts with first set. An element that returns early leaves this state alone,
// and the next one shown is joined to the last one drawn.
void DrawGLContext::drawOffMovements(entityBase *e, bool first, const double off[3], uint64_t copies) {
    if (first) m_offPending = false;
    if (!e) return;
    if (entityGroup *g = asGroup(e)) {
        for (size_t n = 0; n < g->children.size(); ++n) {
            entityBase *c = g->children[n];
            const uint64_t all = copies * copiesOf(c);
            forEachCopy(c, off, [&](const double o[3]) {
                drawOffMovements(c, false, o, all);
                drawAttachedAdditional(c, o, all, true);
            });
        }
        return;
    }
    if ((e->record.flags & ENTITY_FLAG_INVISIBLE) || e->type == ENTITY_TYPE_IMAGE ||
        e->type == ENTITY_TYPE_SCANNER_BITMAP || e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP)
        return;
    if (layerShown && !layerShown(e->record.layer)) return;
    // Unlike the limit in skipElement this one covers unselected elements too: 500 points in 25
    // copies make 12500, above 10000, and are left out while dragging.
    if (m_view->isDragging() && static_cast<uint64_t>(e->pointCount) * copies > kDragPointLimit) return;
    ruvoMutexLocker lock(e->mutex);
    if (!e->output || !e->pointCount) return;
    const penList *pens = m_project->penLists[0];
    const uint16_t index = e->record.pens[0];
    // An index beyond the list gives no pen: the colour falls back to grey and no jump leaves the
    // element.
    const penData *pen = pens && index < pens->size() ? (*pens)[index] : nullptr;
    auto setColour = [](uint32_t c) { glColor4ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255); };
    setColour(m_offColour);
    m_vertexStaging.clear();
    auto flushJumps = [this]() {
        if (m_vertexStaging.empty()) return;
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, m_vertexStaging.data());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(m_vertexStaging.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
        m_vertexStaging.clear();
    };
    const drvx_point *p = e->output;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        const double x = p[i].x + off[0], y = p[i].y + off[1], z = p[i].z + off[2];
        // A jump ends at the element's first point or at the point after a flagged one, provided
        // the pen of the point before it had flag 0x2.
        if (m_offPending && (i == 0 || (p[i - 1].flags & DRVX_POINT_LAST))) {
            emitVertex(m_offLast[0], m_offLast[1], m_offLast[2]);
            emitVertex(x, y, z);
        }
        if (i == 0) {
            // The jump into this element was drawn in the colour of the pen it left.
            flushJumps();
            m_offColour = pen ? pen->offColour : 0x808080;
            setColour(m_offColour);
        }
        // Kept without the output matrix, since emitVertex applies it when the jump is drawn.
        m_offLast[0] = x;
        m_offLast[1] = y;
        m_offLast[2] = z;
        m_offPending = pen && (pen->flags & 0x2);
    }
    flushJumps();
}

void DrawGLContext::renderFixed(float rotX, float rotY, float rotZ, float panX, float panY, double zoom, int width,
                                int height) {
    glUseProgram(0);
    const double a = static_cast<double>(width) / height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view is 1 unit high at distance 1 and the scene sits at distance 2, where it spans 2
    // units: a zoom of 0.01 shows 200 mm of height.
    glFrustum(-0.5 * a, 0.5 * a, -0.5, 0.5, 1, 1000);
    float bg[4];
    colourOf(m_projectionMode ? 0 : m_project->settings.backgroundColour, 1, bg);
    glClearColor(bg[0], bg[1], bg[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL applies the last call first: a vertex is rotated, then scaled, then moved. Panning
    // thus stays in view units whatever the zoom.
    glTranslated(panX, panY, -2);
    glScaled(zoom, zoom, zoom);
    glRotated(rotX, 1, 0, 0);
    glRotated(rotY, 0, 0, 1);
    glRotated(rotZ, 0, 1, 0);
    glRotated(180, 0, 1, 0);

    static const float axes[] = {-200, 0, 0, 200, 0, 0, 0, -200, 0, 0, 200, 0, 0, 0, -200, 0, 0, 200};
    glColor3ub(64, 64, 80);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, axes);
    glDrawArrays(GL_LINES, 0, m_projectionMode ? 4 : 6);
    glDisableClientState(GL_VERTEX_ARRAY);

    const double origin[3] = {0, 0, 0};
    entityGroup *root = m_project->rootGroup;
    if (!elementDrawingSuspended) {
        drawImages(root, origin);
        drawOffMovements(root, true, origin, 1);
        drawElementTree(root, origin, 1);
    }

    entityGroup *sel = m_project->selectionGroup;
    // An invisible selection gets no box unless its first child is a mesh; front() is reached only
    // when there are children.
    if (sel && !sel->children.empty() &&
        (!(sel->record.flags & ENTITY_FLAG_INVISIBLE) || isMesh(sel->children.front()))) {
        sel->updateBoundingBox(nullptr);
        const drvx_point &c1 = sel->cornerTopLeft, &c2 = sel->cornerBottomRight;
        // The sizes come out positive although y and z fall from the first corner: (0, 50, 10) and
        // (100, 0, 0) give 100, 50 and 10.
        const double dx = c2.x - c1.x, dy = c1.y - c2.y, dz = c1.z - c2.z;
        // Keeps the stipple switch from reaching the lines drawn after the box.
        glPushAttrib(GL_ENABLE_BIT);
        glLineStipple(1, 0x0F0F);
        glEnable(GL_LINE_STIPPLE);
        glColor3ub(0, 0, 255);
        drawRectangleFixed(c1.x, c1.y, c1.z, dx, dy);
        drawRectangleFixed(c1.x, c1.y, c1.z - dz, dx, dy);
        const double corners[4][2] = {{c1.x, c1.y}, {c1.x + dx, c1.y}, {c1.x + dx, c1.y - dy}, {c1.x, c1.y - dy}};
        for (const auto &q : corners) {
            emitVertex(q[0], q[1], c1.z);
            emitVertex(q[0], q[1], c1.z - dz);
            // Flushed one by one, since a shared strip would join the four uprights.
            flushVertices(false);
        }
        glPopAttrib();
    }

    // The element pass once more: it also shows while drawing is suspended.
    drawElementTree(root, origin, 1);

    const projectSettings &s = m_project->settings;
    auto setColour = [](uint32_t c) { glColor4ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255); };
    if (s.settingsFlags & kRoundEditingArea) {
        setColour(s.editingAreaBorderColour);
        drawCylinderFixed();
    } else {
        setColour(s.workingAreaBorderColour);
        for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
            if (!isHeadInUse(m_project, h)) continue;
            const double x = mm(s.fieldOffsetX[h]), y = mm(s.fieldOffsetY[h]), z = mm(s.fieldOffsetZ[h]);
            const double w = mm(s.fieldSizeX[h]), hh = mm(s.fieldSizeY[h]), d = mm(s.fieldSizeZ[h]);
            if (m_projectionMode)
                drawRectangleFixed(x, y, z, w, hh);
            else
                drawBoxFixed(x, y, z, w, hh, d);
        }
        if (m_engineInit && !(m_engineInit->showUI & 0x1000)) {
            setColour(s.editingAreaBorderColour);
            drawBoxFixed(mm(s.editingAreaLeft), mm(s.editingAreaTop), mm(s.editingAreaZ), mm(s.editingAreaSizeX),
                         mm(s.editingAreaSizeY), mm(s.editingAreaSizeZ));
        }
    }
    glFlush();
}
