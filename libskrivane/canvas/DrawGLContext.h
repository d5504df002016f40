// The OpenGL context of one 3-D view: it binds the GL entry points, compiles
// the shader set, keeps the GPU copy of every element it draws (the
// element's entityGlCache) and the prepared static entries (axes, areas,
// grid, selection box), and draws one frame in one of two ways: with
// shaders (GL mode 3) or, when a shader does not compile, with the fixed
// pipeline (GL mode 1). GUI thread only, while the view holds the project's
// view mutex.
//
// Element caches belong to the elements, not to a context, so every
// context of the process shares one set of GL objects with the others
// (the 3-D view and the projector draw the same caches). Nothing here is
// per-context state apart from the shaders and the static entries.
//
// Painting reads the project and never changes it: stale outputs are drawn
// as they stand, pens are never added, element boxes are left alone.
#pragma once

// The GL entry points come from libepoxy, which must precede any GL header.
#include <epoxy/gl.h>
#include <wx/glcanvas.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "skrv_plugin_api.h"

class DrawCanvas3D;
class entityBase;
class entityGroup;
struct drvx_matrix;
struct engineInitData;
struct projectData;

// States of the static entries beside those of element caches.
enum glEntryState : uint8_t {
    GL_ENTRY_EMPTY = 0,
    GL_ENTRY_PENDING = 1,
    GL_ENTRY_AXES = 10,
    GL_ENTRY_OUTLINE = 12,
    GL_ENTRY_EDIT_BOX = 13,
    GL_ENTRY_ELEMENTS = 14,
    GL_ENTRY_SELECTION = 15,
    GL_ENTRY_IMAGES = 16,
    GL_ENTRY_SURFACE = 17,
    GL_ENTRY_GRID = 18,
};

// A draw-call mode with this bit draws the cache's index buffer (a mesh's
// outline edges, each once) instead of consecutive vertices.
constexpr uint32_t GL_DRAW_INDEXED = 0x100;

// The lookup the entry-point loader asks for each name (GLX); null when the
// driver does not have it.
void *resolveGLProc(const char *name);

// Seams through which tests drive the failure paths a real driver rarely
// takes. Empty functions leave the real behaviour.
struct glTestSeams {
    // Return false to hide an entry point from resolveGLProc.
    std::function<bool(const char *name)> hasProc;
    // May rewrite the source of shader index (0-6, in compile order).
    std::function<std::string(int index, const std::string &source)> shaderSource;
    // Return true to make glCreateProgram appear to fail.
    std::function<bool()> failCreateProgram;
};
glTestSeams &glSeams();

class DrawGLContext : public wxGLContext {
  public:
    // Creates the context for canvas (sharing objects with any other living
    // context), makes it current and sets the view's GL mode to 3.
    DrawGLContext(wxGLCanvas *canvas, projectData *project, DrawCanvas3D *view, engineInitData *init,
                  bool projectionMode, int *glMode);
    ~DrawGLContext() override;

    // Loads the entry points, sets the GL state and compiles the shaders;
    // false (with its log line) when OpenGL cannot serve the view. A shader
    // that does not compile leaves the fixed pipeline (GL mode 1).
    bool initGL();
    // 1 lines, 2 filled translucent, 3 filled opaque; every element cache
    // is discarded so that it is rebuilt for the new mode.
    void cycleRenderMode();
    int getRenderMode() const { return m_renderMode; }
    // Drops the static entries (rebuilt by the next shader frame from the
    // settings of that moment) and asks for every mesh colour again; 0.
    int rebuildBuffers();
    // One frame with the camera; the caller made the context current and
    // swaps the buffers afterwards.
    void renderScene(float rotX, float rotY, float rotZ, float panX, float panY, double zoom, int width, int height);

    // Layer visibility (the main canvas's layer check boxes); null shows all.
    static std::function<bool(int layer)> layerShown;
    // Buffer and texture uploads since the process started (tests, bench).
    static uint64_t uploadCount();
    // The static entries in drawing order (tests).
    const std::vector<entityGlCache> &drawList() const { return m_drawList; }
    bool isProjectionMode() const { return m_projectionMode; }

  private:
    static uint64_t s_uploadCount;

    // Shader path.
    void buildCacheProgram(entityGlCache &cache, bool textured, bool dashed, bool lighted);
    void drawCache(entityGlCache &cache, const float *transform, const float colour[4], bool textured);
    void uploadStaging(entityGlCache &cache, const std::vector<float> *normals);
    void buildDrawList();
    void addAxesEntry();
    void addPassMarkers();
    void updateSelectionBox(entityGroup *selection);
    void addEditingAreaEntries();
    void addWorkingAreaEntries();
    int addGridEntry();
    void addLineEntry(uint8_t state, const std::vector<float> &vertices, const std::vector<uint32_t> &counts,
                      const std::vector<uint32_t> &modes, const float colour[4], bool dashed);
    void renderShader(float rotX, float rotY, float rotZ, float panX, float panY, double zoom, int width, int height);
    void drawElementShader(entityBase *e, const double off[3], uint64_t copies);
    void drawMeshShader(entityBase *e, const double off[3]);
    void drawImageShader(entityBase *e, const double off[3]);

    // Fixed pipeline.
    void renderFixed(float rotX, float rotY, float rotZ, float panX, float panY, double zoom, int width, int height);
    void drawElementFixed(entityBase *e, const double off[3], uint64_t copies);
    void drawImageFixed(entityBase *e, const double off[3]);
    void drawOffMovements(entityBase *e, bool first, const double off[3], uint64_t copies);
    void flushVertices(bool points);
    void flushStrips();
    void drawCylinderFixed();
    void drawBoxFixed(double x, double y, double z, double w, double h, double d);
    void drawRectangleFixed(double x, double y, double z, double w, double h);

    // Both paths.
    void drawElementTree(entityBase *e, const double off[3], uint64_t copies);
    void drawImages(entityBase *e, const double off[3]);
    void drawElement(entityBase *e, const double off[3], uint64_t copies);
    void drawAttachedAdditional(entityBase *child, const double off[3], uint64_t copies, bool offMoves);
    bool skipElement(entityBase *e, uint64_t copies) const;
    void emitVertex(double x, double y, double z);
    // A copy offset as the output matrix moves it (its translation aside).
    void outputOffset(const double off[3], double out[3]) const;
    void elementColour(const entityBase *e, float colour[4]) const;
    bool isShaderPath() const { return m_glModePtr && *m_glModePtr == 3; }
    void discardElementCaches(bool releaseObjects);
    unsigned compileShader(int index, unsigned kind, const char *source, const char *failureText);

    int m_renderMode = 3;
    projectData *m_project;
    DrawCanvas3D *m_view;
    int m_glVersionMajor = 0, m_glVersionMinor = 0;
    std::vector<float> m_vertexStaging;
    std::vector<int> m_stripFirsts, m_stripCounts;  // line strips gathered for one fixed-path call
    std::vector<float> m_cylinderTop, m_cylinderBottom, m_cylinderWall;
    int *m_glModePtr;
    std::vector<entityGlCache> m_drawList;
    unsigned m_gl3VertexShader = 0, m_gl3TexVertexShader = 0, m_gl3DynColourFragmentShaderLighted = 0,
             m_gl3DynColourFragmentShader = 0, m_gl3TexFragmentShader = 0, m_gl3DashDynColourFragmentShader = 0,
             m_gl3DashVertexShader = 0;
    bool m_projectionMode;
    wxGLCanvas *m_glCanvas;
    engineInitData *m_engineInit;

    // Per frame.
    float m_transform[16] = {};
    double m_outLinear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the output matrix without its translation
    std::vector<float> m_selectionCorners;                // the box last sent to the card
    // Off-movement pass.
    bool m_offPending = false;
    double m_offLast[3] = {0, 0, 0};
    uint32_t m_offColour = 0;
};
