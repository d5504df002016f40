/*
 * Sets up the OpenGL state and shaders of a view and manages the GPU caches through which elements
 * and static entries are drawn. The constructor must succeed before initGL, which loads entry
 * points and compiles the shaders that buildCacheProgram later links into a program per cache.
 * Vertices gathered in m_vertexStaging go to the card through uploadStaging, and drawCache then
 * replays the cache's list of counts and modes. A process-wide list of living contexts decides
 * with whom a new context shares objects and when the element caches must be dropped. Changing the
 * render mode discards the element caches, while rebuildBuffers drops the static entries and only
 * marks mesh colours for renewal.
 */
#include "canvas/DrawGLContext.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "canvas/DrawCanvas3D.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"

namespace {

// Every living context; a new one shares its objects with the first, so
// that the caches the elements carry are valid in each of them.
std::vector<DrawGLContext *> livingContexts;

// The normal is passed on without inputTransform, while fPos is the transformed position, so the
// lighted fragment stage combines a model-space normal with a transformed point.
const char *kVertexShader = R"(#version 130
in vec3 aPos;
in vec3 aNormal;
uniform mat4 inputTransform;
out vec3 Normal;
out vec3 fPos;
void main() {
    vec4 p = inputTransform * vec4(aPos, 1.0);
    gl_Position = p;
    Normal = aNormal;
    fPos = p.xyz;
}
)";

// The attributes match the textured layout in drawCache: three floats of position, then two of
// texture coordinate.
const char *kTexVertexShader = R"(#version 130
in vec3 aPos;
in vec2 aTexCoord;
uniform mat4 inputTransform;
out vec2 TexCoord;
void main() {
    gl_Position = inputTransform * vec4(aPos, 1.0);
    TexCoord = aTexCoord;
}
)";

// It reads no varyings, so it links with the same vertex stage as the lighted shader and simply
// ignores Normal and fPos.
const char *kColourFragmentShader = R"(#version 130
uniform vec4 inputColor;
out vec4 FragColor;
void main() {
    FragColor = inputColor;
}
)";

// The normal is turned towards the viewer, so both sides of a triangle are lit alike whatever its
// winding. The highlight is added only where the surface faces its light. Together the lights add
// at most 0.66 + 0.35 + 0.05 = 1.06 to a channel; the added terms have alpha 0, so the
// translucency of inputColor is kept.
const char *kLightedFragmentShader = R"(#version 130
in vec3 Normal;
in vec3 fPos;
uniform vec4 inputColor;
out vec4 FragColor;
void main() {
    vec3 n = normalize(Normal);
    vec3 v = normalize(-fPos);
    if (dot(n, v) < 0.0) n = -n;
    vec3 specPos = vec3(800.0, 800.0, -800.0);
    vec3 specColour = vec3(0.66, 0.66, 0.66);
    vec3 diffPos = vec3(800.0, 800.0, 800.0);
    vec3 diffColour = vec3(0.35, 0.35, 0.35);
    vec3 s = normalize(specPos - fPos);
    float lambert = max(dot(s, n), 0.0);
    float spec = 0.0;
    if (lambert > 0.0) spec = pow(max(dot(reflect(-s, n), v), 0.0), 4.0);
    vec3 diffuse = max(dot(normalize(diffPos - fPos), n), 0.0) * diffColour;
    FragColor = inputColor + vec4(spec * specColour, 0.0) + vec4(diffuse, 0.0) + vec4(0.05, 0.05, 0.05, 0.0);
}
)";

// Dashes and gaps of 10 pixels, measured from the first vertex of each
// segment (handed on flat by the dashed vertex stage below).
const char *kDashFragmentShader = R"(#version 130
flat in vec3 startPos;
noperspective in vec3 vertPos;
uniform vec4 inputColor;
uniform vec2 u_resolution;
out vec4 fragment_color;
void main() {
    float d = length((vertPos.xy - startPos.xy) * u_resolution / 2.0);
    if (fract(d / 20.0) > 0.5) discard;
    fragment_color = inputColor;
}
)";

// There is no inputColor here: colour and alpha come from the texture alone, and drawCache skips
// the uniform because its location is -1.
const char *kTexFragmentShader = R"(#version 130
in vec2 TexCoord;
uniform sampler2D texture1;
out vec4 fragment_color;
void main() {
    fragment_color = texture(texture1, TexCoord);
}
)";

// Dividing by w gives normalised coordinates, which the fragment stage scales by half the viewport
// to get pixels: on a view 800 pixels wide a span of 0.05 is 20 pixels, one dash and one gap. The
// noperspective qualifier keeps the dash length even on screen when the line recedes.
const char *kDashVertexShader = R"(#version 130
in vec3 aPos;
uniform mat4 inputTransform;
flat out vec3 startPos;
noperspective out vec3 vertPos;
void main() {
    vec4 p = inputTransform * vec4(aPos, 1.0);
    gl_Position = p;
    vertPos = p.xyz / p.w;
    startPos = vertPos;
}
)";

// Entry points both paths need; a driver without one of them cannot serve.
const char *const kBaseEntryPoints[] = {"glClear",         "glClearColor", "glViewport",    "glEnable",
                                        "glDisable",       "glBlendFunc",  "glHint",        "glDrawArrays",
                                        "glVertexPointer", "glTexImage2D", "glGenTextures", "glBindTexture",
                                        "glLineWidth",     "glGetString",  "glGetError",    "glReadPixels"};

// Calls fn on the cache of e and of everything below it, both group children and sub-elements,
// parent first. The same fn object is handed down by reference, so state it holds carries through
// the whole walk.
template <typename C>
void forEachCache(entityBase *e, int depth, C &&fn) {
    // A null root is allowed, so callers can pass project groups without testing them. The depth
    // limit bounds the recursion: an element at depth 256 is still visited, one at 257 is not.
    if (!e || depth > 256) return;
    fn(e->glCache);
    if (entityGroup *g = asGroup(e))
        for (entityBase *c : g->children) forEachCache(c, depth + 1, fn);
    if (entityGroup *sub = e->getSubElements()) forEachCache(sub, depth + 1, fn);
}

}  // namespace

std::function<bool(int)> DrawGLContext::layerShown;

// The local static is built on first use, so the seams are usable whatever the initialisation
// order of other files.
glTestSeams &glSeams() {
    static glTestSeams seams;
    return seams;
}

uint64_t DrawGLContext::s_uploadCount = 0;

uint64_t DrawGLContext::uploadCount() { return s_uploadCount; }

// A name hidden by the test seam is reported as missing before GLX is asked, which lets a test
// drive the failure branches of initGL.
void *resolveGLProc(const char *name) {
    if (!name) return nullptr;
    if (glSeams().hasProc && !glSeams().hasProc(name)) return nullptr;
    void *proc = reinterpret_cast<void *>(glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
    // GLX hands out a stub for any name; a shader entry point is real only
    // when the context's version carries it.
    if (proc && !strncmp(name, "glCreateShader", 14) && epoxy_gl_version() < 20) return nullptr;
    return proc;
}

// Sharing is with the oldest living context. It must be decided in the base-class initialiser,
// before this context enters the list, or it could find itself there.
DrawGLContext::DrawGLContext(wxGLCanvas *canvas, projectData *project, DrawCanvas3D *view, engineInitData *init,
                             bool projectionMode, int *glMode)
    : wxGLContext(canvas, livingContexts.empty() ? nullptr : livingContexts.front()),
      m_project(project),
      m_view(view),
      m_glModePtr(glMode),
      m_projectionMode(projectionMode),
      m_glCanvas(canvas),
      m_engineInit(init) {
    // A context that failed to be created never enters the list, so no later one tries to share
    // with it and the destructor returns early for it.
    if (!IsOK()) return;
    livingContexts.push_back(this);
    SetCurrent(*canvas);
    canvas->SetCurrent(*this);
    // The two threes are different scales: m_renderMode 3 is filled opaque drawing, while GL mode
    // 3 selects the shader path. compileShader may later lower the GL mode to 1 without touching
    // the render mode.
    m_renderMode = 3;
    if (m_glModePtr) *m_glModePtr = 3;
}

DrawGLContext::~DrawGLContext() {
    auto it = std::find(livingContexts.begin(), livingContexts.end(), this);
    if (it == livingContexts.end()) return;
    // Leaving the list comes first, so that the emptiness test at the end tells whether any other
    // context still uses the shared objects.
    livingContexts.erase(it);
    // GL objects can only be deleted with the context current; a hidden
    // canvas cannot be made current, and its objects go with the context.
    const bool current = m_glCanvas->IsShown() && m_glCanvas->SetCurrent(*this);
    if (current)
        for (unsigned shader : {m_gl3VertexShader, m_gl3TexVertexShader, m_gl3DynColourFragmentShaderLighted,
                                m_gl3DynColourFragmentShader, m_gl3TexFragmentShader, m_gl3DashDynColourFragmentShader,
                                m_gl3DashVertexShader})
            if (shader) glDeleteShader(shader);
    // With the context current the entries free their GL objects; otherwise they only forget the
    // names, since a delete call would act on whatever context is current instead.
    for (entityGlCache &entry : m_drawList) {
        if (current)
            entry.release();
        else
            entry.clear();
    }
    m_drawList.clear();
    // The last context takes the shared objects with it: the element
    // caches must not name them any more.
    if (livingContexts.empty()) discardElementCaches(current);
}

// Clears the project pointer in every living context that shows this project. After that
// discardElementCaches and rebuildBuffers no longer walk its element tree, so call it while the
// project still exists; the caches themselves are not touched.
void DrawGLContext::forgetProject(const projectData *project) {
    for (DrawGLContext *context : livingContexts)
        if (context->m_project == project) context->m_project = nullptr;
}

// Empties the cache of each element under the four project groups. With releaseObjects true a
// context of the share group must be current. The caches belong to the elements, so the effect
// reaches the other contexts that draw the same project.
void DrawGLContext::discardElementCaches(bool releaseObjects) {
    if (!m_project) return;
    auto drop = [releaseObjects](entityGlCache &cache) {
        if (releaseObjects)
            cache.release();
        else
            cache.clear();
    };
    for (entityGroup *g :
         {m_project->rootGroup, m_project->sliceProcessGroup, m_project->sliceInitGroup, m_project->sliceDeinitGroup})
        forEachCache(g, 0, drop);
}

// Returns 0 only when no shader object could be made. A source that does not compile still yields
// its name, which the destructor deletes, and the failure shows in the log and in GL mode 1.
// failureText is a format string and must hold exactly one %s, for the driver's log.
unsigned DrawGLContext::compileShader(int index, unsigned kind, const char *source, const char *failureText) {
    const unsigned shader = glCreateShader(kind);
    if (!shader) return 0;
    std::string text = source;
    if (glSeams().shaderSource) text = glSeams().shaderSource(index, text);
    const char *src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // One byte more than the 512 passed to the driver, and zeroed, so the text is terminated
        // even if the driver writes nothing.
        char log[513] = {};
        glGetShaderInfoLog(shader, 512, nullptr, log);
        writeLog(5, failureText, log);
        if (m_glModePtr) *m_glModePtr = 1;
    }
    return shader;
}

bool DrawGLContext::initGL() {
    if (!IsOK()) return false;
    // The version query, the entry-point checks and all GL calls below need a current context, so
    // this comes first.
    m_glCanvas->SetCurrent(*this);
    int loaded = epoxy_gl_version();
    // One missing entry point is enough to set loaded to 0, which takes the error branch even
    // though the version query succeeded.
    for (const char *name : kBaseEntryPoints)
        if (!resolveGLProc(name)) loaded = 0;
    if (loaded <= 0) {
        writeLog(5, "LoadGL error %d", loaded);
        // glGetError is asked only if a version was found. The count stops the loop after 64
        // codes, in case the driver keeps reporting an error and never returns GL_NO_ERROR.
        if (epoxy_gl_version() > 0)
            for (GLenum code = glGetError(), n = 0; code != GL_NO_ERROR && n < 64; code = glGetError(), ++n)
                writeLog(5, "glGetError %d", static_cast<int>(code));
        return false;
    }
    if (!resolveGLProc("glCreateShader")) {
        writeLog(5, "LoadGL error. glCreateShader missing");
        return false;
    }
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    // atoi stops at the first character that is not a digit: "3.1 Mesa" gives major 3, and reading
    // from the third character gives minor 1. A null version string gives 0 and 0.
    m_glVersionMajor = version ? atoi(version) : 0;
    m_glVersionMinor = version && strlen(version) > 2 ? atoi(version + 2) : 0;
    if (!m_projectionMode && version) writeLog(3, "OpenGL: %d.%d %s", m_glVersionMajor, m_glVersionMinor, version);

    glEnable(GL_DEPTH_TEST);
    // Lines on one plane (an outline and the selection box around it) are
    // drawn in order: the later one shows.
    glDepthFunc(GL_LEQUAL);
    // Smoothed lines and points carry their edge coverage in alpha, so they need blending together
    // with the blend function set below.
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glShadeModel(GL_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The index passed with each shader is the one the shaderSource seam receives, so keep the
    // order 0 to 6. A compile failure does not end the sequence: the remaining shaders are still
    // compiled and initGL still returns true, with drawing left to the fixed pipeline.
    if (m_glModePtr && *m_glModePtr == 3) {
        m_gl3VertexShader = compileShader(0, GL_VERTEX_SHADER, kVertexShader, "Vertex shader failed: %s");
        if (!m_gl3VertexShader) {
            writeLog(5, "Vertex shader not created");
            return false;
        }
        m_gl3TexVertexShader = compileShader(1, GL_VERTEX_SHADER, kTexVertexShader, "Vertex shader failed: %s");
        m_gl3DynColourFragmentShader =
            compileShader(2, GL_FRAGMENT_SHADER, kColourFragmentShader, "m_gl3DynColourFragmentShader failed: %s");
        m_gl3DynColourFragmentShaderLighted = compileShader(3, GL_FRAGMENT_SHADER, kLightedFragmentShader,
                                                            "m_gl3DynColourFragmentShaderLighted failed: %s");
        m_gl3DashDynColourFragmentShader =
            compileShader(4, GL_FRAGMENT_SHADER, kDashFragmentShader, "m_gl3DashDynColourFragmentShader failed: %s");
        m_gl3TexFragmentShader =
            compileShader(5, GL_FRAGMENT_SHADER, kTexFragmentShader, "m_gl3TexFragmentShader failed: %s");
        m_gl3DashVertexShader = compileShader(6, GL_VERTEX_SHADER, kDashVertexShader, "Vertex shader failed: %s");
    }
    m_view->zoomBy(0.87);
    return true;
}

// Links a new program for the cache and creates its two buffers, leaving it pending with nothing
// to draw. Names already in the cache are overwritten, so release them before the call. Dashed
// takes precedence over textured, and lighted matters only when both are false. If no program can
// be created the cache stays as it was.
void DrawGLContext::buildCacheProgram(entityGlCache &cache, bool textured, bool dashed, bool lighted) {
    auto create = []() -> GLuint {
        return glSeams().failCreateProgram && glSeams().failCreateProgram() ? 0 : glCreateProgram();
    };
    GLuint program = create();
    if (!program) {
        // A context that lost its current state on the way gets one more try.
        m_glCanvas->SetCurrent(*this);
        SetCurrent(*m_glCanvas);
        program = create();
        if (!program) return;
    }
    if (dashed) {
        glAttachShader(program, m_gl3DashVertexShader);
        glAttachShader(program, m_gl3DashDynColourFragmentShader);
    } else if (textured) {
        glAttachShader(program, m_gl3TexVertexShader);
        glAttachShader(program, m_gl3TexFragmentShader);
    } else {
        glAttachShader(program, m_gl3VertexShader);
        glAttachShader(program, m_renderMode == 1 || !lighted ? m_gl3DynColourFragmentShader
                                                              : m_gl3DynColourFragmentShaderLighted);
    }
    // Attribute locations take effect at link time, so they are bound before glLinkProgram. They
    // must stay 0 and 1, the indices drawCache feeds.
    glBindAttribLocation(program, 0, "aPos");
    glBindAttribLocation(program, 1, textured ? "aTexCoord" : "aNormal");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[513] = {};
        glGetProgramInfoLog(program, 512, nullptr, log);
        writeLog(5, "Fragment shader failed (%d %d): %s", dashed ? 1 : 0, textured ? 1 : 0, log);
    }
    cache.program = program;
    glGenBuffers(2, cache.buffers);
    cache.counts.clear();
    cache.modes.clear();
    cache.state = GL_ENTRY_PENDING;
}

// Sends the staged vertices to buffer 0 and, if given, the normals to buffer 1. glBufferData
// copies the data, so the staging vector can be emptied at once for the next cache. The upload
// count rises by one or two per call.
void DrawGLContext::uploadStaging(entityGlCache &cache, const std::vector<float> *normals) {
    glBindBuffer(GL_ARRAY_BUFFER, cache.buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertexStaging.size() * sizeof(float)),
                 m_vertexStaging.data(), GL_STATIC_DRAW);
    ++s_uploadCount;
    if (normals) {
        glBindBuffer(GL_ARRAY_BUFFER, cache.buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(normals->size() * sizeof(float)), normals->data(),
                     GL_STATIC_DRAW);
        ++s_uploadCount;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_vertexStaging.clear();
}

// Draws what the cache holds, using counts and modes as parallel lists with one draw call per
// pair. A cache without a program or without counts is skipped, which covers one that
// buildCacheProgram has just left pending.
void DrawGLContext::drawCache(entityGlCache &cache, const float *transform, const float colour[4], bool textured) {
    if (!cache.program || cache.counts.empty()) return;
    glUseProgram(cache.program);
    const GLint t = glGetUniformLocation(cache.program, "inputTransform");
    // GL_TRUE asks GL to transpose, so transform is given row by row. A location of -1 means the
    // linked program does not use that uniform; the same test guards the ones below.
    if (t >= 0) glUniformMatrix4fv(t, 1, GL_TRUE, transform);
    if (colour) {
        const GLint c = glGetUniformLocation(cache.program, "inputColor");
        if (c >= 0) glUniform4fv(c, 1, colour);
    }
    const GLint res = glGetUniformLocation(cache.program, "u_resolution");
    if (res >= 0)
        glUniform2f(res, static_cast<float>(m_view->GetClientSize().x), static_cast<float>(m_view->GetClientSize().y));
    // glVertexAttribPointer records the buffer bound at the time of the call, so each bind must
    // come before its pointer. Binding buffer 1 for normals later therefore leaves the positions
    // in buffer 0.
    glBindBuffer(GL_ARRAY_BUFFER, cache.buffers[0]);
    if (textured) {
        // A textured vertex is five floats, 20 bytes: x, y, z, then the texture pair starting at
        // byte 12.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void *>(12));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, cache.texture);
        const GLint s = glGetUniformLocation(cache.program, "texture1");
        if (s >= 0) glUniform1i(s, 0);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    } else {
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glEnableVertexAttribArray(0);
        // Buffer 1 holds either normals or, for indexed modes, outline indices. Only a cache with
        // a single plain GL_TRIANGLES call is read as having normals; an indexed mode carries the
        // 0x100 bit and so never matches.
        const bool withNormals = cache.state == GL_ENTRY_ELEMENTS && cache.modes.size() == 1 &&
                                 cache.modes[0] == GL_TRIANGLES && m_renderMode != 1;
        if (withNormals) {
            glBindBuffer(GL_ARRAY_BUFFER, cache.buffers[1]);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            glEnableVertexAttribArray(1);
        } else {
            glDisableVertexAttribArray(1);
            // With the array disabled, every vertex gets this constant normal.
            glVertexAttrib3f(1, 0, 0, 1);
        }
        if (cache.state == GL_ENTRY_SURFACE) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // Plain calls lie one after another in the vertex buffer: counts of 4 and 6 are drawn from
    // vertices 0 and 4. An indexed call does not advance first, because its indices count from the
    // start of the buffer.
    GLint first = 0;
    for (size_t i = 0; i < cache.counts.size(); ++i) {
        if (m_projectionMode) glLineWidth(2);
        const GLsizei n = static_cast<GLsizei>(cache.counts[i]);
        if (cache.modes[i] & GL_DRAW_INDEXED) {
            // A mesh's outline is dense: smoothing its edges shows nothing
            // and costs a software renderer most of the frame.
            glDisable(GL_LINE_SMOOTH);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cache.buffers[1]);
            // The mask strips the GL_DRAW_INDEXED bit to leave the GL primitive: 0x101 becomes 1,
            // GL_LINES.
            glDrawElements(cache.modes[i] & 0xFF, n, GL_UNSIGNED_INT, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            glEnable(GL_LINE_SMOOTH);
        } else {
            glDrawArrays(cache.modes[i], first, n);
            first += n;
        }
        if (m_projectionMode) glLineWidth(1);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (textured) glBindTexture(GL_TEXTURE_2D, 0);
    // Images and surfaces were forced to filled polygons above; in render mode 1 the line setting
    // made by cycleRenderMode has to be put back for the caches drawn next.
    if ((textured || cache.state == GL_ENTRY_SURFACE) && m_renderMode == 1) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glUseProgram(0);
}

// Steps 3 to 1 to 2 and back to 3. The polygon mode is state of the current context, and the
// caches are released with their GL objects, so this context must be current.
void DrawGLContext::cycleRenderMode() {
    if (m_renderMode == 1) {
        m_renderMode = 2;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    } else if (m_renderMode == 2) {
        m_renderMode = 3;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    } else {
        m_renderMode = 1;
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    // The programs fit the old mode: every element starts again.
    discardElementCaches(true);
}

// The static entries are released at once, which needs a current context. Element caches keep
// their programs and geometry and only get colourPending set, which is much cheaper than the full
// discard in cycleRenderMode.
int DrawGLContext::rebuildBuffers() {
    while (!m_drawList.empty()) {
        m_drawList.back().release();
        m_drawList.pop_back();
    }
    if (m_project)
        for (entityGroup *g : {m_project->rootGroup, m_project->sliceProcessGroup, m_project->sliceInitGroup,
                               m_project->sliceDeinitGroup})
            forEachCache(g, 0, [](entityGlCache &c) { c.colourPending = 1; });
    return 0;
}
