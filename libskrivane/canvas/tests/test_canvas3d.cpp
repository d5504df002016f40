// The 3-D view on Mesa's software renderer: frames are read back before the
// swap and compared with where the camera must put axes, boxes, grid
// points, lines, meshes and pictures; the camera follows mouse events; the
// GPU caches are filled once per change; the failure paths run through the
// GL seams; the projector window takes its camera from the machine settings.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawGLContext.h"
#include "canvas/ProjectionWin.h"
#include "canvas/viewPainter.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "elements/entityImage.h"
#include "model/elements/entitySliceMesh.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/shellIds.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kBackground = 0x302010;  // 0x00BBGGRR
constexpr uint32_t kPenRed = 0x0000FF;
constexpr uint32_t kMeshGreen = 0x00C000;
constexpr uint32_t kWorkArea = 0x808080;
// Red and green of 160 with no blue, since the low byte is red: a dark yellow that stands apart
// from the pen, the mesh and the grey.
constexpr uint32_t kEditArea = 0x00A0A0;

// The channels are signed ints, so near() and countColour() can subtract one colour from another
// and get a negative difference without wrapping.
struct rgb {
    int r, g, b;
};
// The low byte is red and the third byte blue, so kBackground 0x302010 unpacks to r = 16, g = 32,
// b = 48.
rgb colourWord(uint32_t w) { return {int(w & 0xFF), int((w >> 8) & 0xFF), int((w >> 16) & 0xFF)}; }

// Each test gets its own project and frame. Views are made as children of the frame, so a test
// need not delete them, and the scene has to be ready before the read-back because painting does
// not regenerate element output.
class Canvas3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
        resetProjectData(project, false, nullptr);
        projectSettings &s = project->settings;
        s.backgroundColour = kBackground;
        s.workingAreaBorderColour = kWorkArea;
        s.editingAreaBorderColour = kEditArea;
        s.meshColour = kMeshGreen;
        s.supportMeshColour = 0xC0C000;
        // A step of 0 means no grid, which keeps grid points out of the pixel counts. The tests
        // that need a grid set a step of 1000, which is 1 mm.
        s.gridSizeX = s.gridSizeY = 0;
        // This bit makes the editing area round. It is cleared here so that tests start with the
        // rectangular box and set the bit themselves when they want circles and a wall.
        s.settingsFlags &= ~0x40000u;
        // Head 0: a 100 x 100 x 20 mm working area about the origin.
        s.fieldSizeX[0] = s.fieldSizeY[0] = 100000;
        s.fieldSizeZ[0] = 20000;
        // Settings are in micrometres and the offsets name the left and top edges. From x = -50 mm
        // and y = 50 mm the 100 mm area runs right and down, so it covers -50 to 50 on both axes.
        s.fieldOffsetX[0] = -50000;
        s.fieldOffsetY[0] = 50000;
        s.fieldOffsetZ[0] = 0;
        // Editing area: 40 x 40 x 10 mm.
        s.editingAreaLeft = -20000;
        // The top edge is at y = 20 mm and the area extends downwards, so its 40 mm reach y = -20,
        // the edge that the first test looks for at (0, -20).
        s.editingAreaTop = 20000;
        s.editingAreaZ = 0;
        s.editingAreaSizeX = s.editingAreaSizeY = 40000;
        s.editingAreaSizeZ = 10000;
        (*project->penLists[0])[0]->colour = kPenRed;
        frame = new wxFrame(nullptr, wxID_ANY, "3-D", wxPoint(0, 0), wxSize(500, 400));
        frame->Show();
        // Showing the frame only queues events; they are handled here so that the window exists on
        // screen before a view asks for an OpenGL context in it.
        skrvtest::drainEvents();
        // Both this pointer and the suspend flag live outside the fixture and outlast a single
        // test, so they are put back before and after each one.
        DrawGLContext::layerShown = nullptr;
        elementDrawingSuspended = false;
    }
    void TearDown() override {
        // Tests install GL hooks and mostly leave them in place. A default-constructed set removes
        // them all, so a forced failure cannot reach the next test.
        glSeams() = glTestSeams();
        elementDrawingSuspended = false;
        DrawGLContext::layerShown = nullptr;
        // A selected element is listed here as well as under its own parent. The selection lets go
        // of it first, so that the release of the project meets it in one place.
        project->selectionGroup->forgetChildren();
        // The views hold the project pointer, so they must go before the project does. Destroy()
        // on a top-level window only schedules the deletion; the drainEvents() that follows
        // carries it out, and freeing the project ahead of it would leave live views with a
        // dangling pointer.
        frame->Destroy();
        skrvtest::drainEvents();
        releaseProjectData(project);
        freeProjectData(project);
    }

    // Makes a 480 x 360 view owned by its parent window, the test frame unless another is given.
    // Pending events are run before it returns, so callers can check the GL mode at once. Hooks in
    // glSeams() that should affect start-up must therefore be set before this call.
    DrawCanvas3D *makeView(engineInitData *init = nullptr, bool projection = false, wxWindow *parent = nullptr) {
        auto *v = new DrawCanvas3D(project, parent ? parent : frame, nullptr, VIEW_3D, init, projection ? 1 : 0,
                                   wxTAB_TRAVERSAL | wxNO_BORDER, 0, nullptr, nullptr);
        v->SetSize(0, 0, 480, 360);
        skrvtest::drainEvents();
        return v;
    }

    // Adds one polyline element in millimetres to parent. The caller marks the end of each
    // polyline with DRVX_POINT_LAST; one list may hold several polylines, as the hatch and the row
    // of dots do.
    entityPrimary *element(entityGroup *parent, const std::vector<drvx_point> &points) {
        auto *e = new entityPrimary(nullptr, project, parent);
        e->geometry = drvx_geom_realloc(nullptr, static_cast<uint32_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) e->geometry[i] = points[i];
        e->pointCount = static_cast<uint32_t>(points.size());
        parent->addChild(e, nullptr, false, false);
        // The output has to be generated here, because a frame draws whatever output it finds and
        // never makes it. The bounding box of the parent is brought up to date after that.
        EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        parent->updateBoundingBox(nullptr);
        return e;
    }
    // Five points make the four sides: the last repeats the first, and it alone carries the end
    // flag.
    entityPrimary *square(double x0, double y0, double x1, double y1, entityGroup *parent = nullptr) {
        return element(parent ? parent : project->rootGroup,
                       {{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}, {x0, y0, 0, DRVX_POINT_LAST}});
    }
    // 72 chords of 5 degrees need 73 points, the last closing the ring. The first point is (cx +
    // r, cy) exactly, so a test can look for the rim there: circle(20, 20, 8) passes through (28,
    // 20).
    entityPrimary *circle(double cx, double cy, double r) {
        std::vector<drvx_point> pts;
        for (int i = 0; i <= 72; ++i)
            pts.push_back({cx + r * std::cos(i * kPi / 36), cy + r * std::sin(i * kPi / 36), 0, i == 72 ? 1u : 0u});
        return element(project->rootGroup, pts);
    }
    // A cube of side a with its lower corner at (x, y, 0): 12 triangles, each
    // a closed polyline of four points, with one normal per triangle.
    entitySliceMesh *cube(double x, double y, double a, entityGroup *parent = nullptr) {
        parent = parent ? parent : project->rootGroup;
        auto *m = new entitySliceMesh(nullptr, project, parent);
        // Corners 0 to 3 go round the bottom and 4 to 7 lie above them in the same order. Each
        // face lists its corners anticlockwise as seen from outside, which agrees with the outward
        // normal at the same index; change the order of one table and the other must follow.
        const double c[8][3] = {{x, y, 0}, {x + a, y, 0}, {x + a, y + a, 0}, {x, y + a, 0},
                                {x, y, a}, {x + a, y, a}, {x + a, y + a, a}, {x, y + a, a}};
        const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
        const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
        std::vector<drvx_point> pts;
        for (int f = 0; f < 6; ++f)
            for (int t = 0; t < 2; ++t) {
                // Splits the face as a fan from its first corner: t = 0 takes corners 0, 1, 2 and
                // t = 1 takes 0, 2, 3. For the top face {4, 5, 6, 7} that is 4-5-6 and 4-6-7, with
                // the shared diagonal from 4 to 6.
                const int idx[3] = {faces[f][0], faces[f][1 + t], faces[f][2 + t]};
                for (int k = 0; k < 4; ++k) {
                    // k % 3 brings the fourth point back to the first corner, which closes the
                    // triangle; that repeated point carries the end flag.
                    const double *p = c[idx[k % 3]];
                    pts.push_back({p[0], p[1], p[2], k == 3 ? DRVX_POINT_LAST : 0u});
                }
                // Appended once per triangle, so 48 points go with 12 normals.
                m->appendNormal(normals[f][0], normals[f][1], normals[f][2]);
            }
        m->geometry = drvx_geom_realloc(nullptr, static_cast<uint32_t>(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) m->geometry[i] = pts[i];
        m->pointCount = static_cast<uint32_t>(pts.size());
        parent->addChild(m, nullptr, false, false);
        EXPECT_EQ(m->refreshOutput(true, false), RUVO_OK);
        return m;
    }
    // A picture of one colour spanning (x0, y0) to (x1, y1).
    entityImage *picture(double x0, double y0, double x1, double y1, rgb colour, entityGroup *parent = nullptr) {
        parent = parent ? parent : project->rootGroup;
        auto *e = new entityImage(nullptr, project, parent);
        e->geometry = drvx_geom_realloc(nullptr, 2);
        // Two points are enough: they are opposite corners of the picture, not an outline.
        e->geometry[0] = {x0, y0, 0, 0};
        e->geometry[1] = {x1, y1, 0, DRVX_POINT_LAST};
        e->pointCount = 2;
        parent->addChild(e, nullptr, false, false);
        EXPECT_EQ(e->refreshOutput(true, false), RUVO_OK);
        wxImage img(8, 8);
        // With one colour in all 64 pixels, texture filtering and scaling cannot change what a
        // test reads anywhere inside the picture.
        img.SetRGB(wxRect(0, 0, 8, 8), colour.r, colour.g, colour.b);
        e->setRenderedImage(img);
        return e;
    }

    // Where the shader-path camera of view puts a world point (pixel column,
    // row from the top of the GL picture).
    static wxPoint project2D(DrawCanvas3D *v, double x, double y, double z) {
        // Repeats the camera of the view step by step: turn, scale, move, then perspective. The
        // order matters, since the pan is applied after the zoom and is therefore not in
        // millimetres. Any change to the camera of the view must be made here too, or the position
        // checks look in the wrong place.
        const wxSize size = v->getGLCanvas()->GetClientSize();
        drvx_matrix m{};
        m.e[0] = m.e[5] = m.e[10] = m.e[15] = 1;
        // The Y and Z turns count in shader mode 3 and are left out otherwise, as the view ignores
        // them on the fixed path.
        drvx_matrix_rotate(&m, nullptr, 180.0 - static_cast<float>(v->getRotationX()),
                           (v->getGLMode() == 3 ? v->getRotationY() : 0) + 180.0,
                           v->getGLMode() == 3 ? v->storedRotationZ() : 0);
        drvx_matrix_scale(&m, v->getZoom(), v->getZoom(), v->getZoom());
        // The camera stands 1.4 units from the origin. With the frustum's height of 1 at distance
        // 1, the plane z = 0 seen straight on spans 1.4 / zoom: about 104 mm at zoom 0.0135.
        drvx_matrix_translate(&m, static_cast<float>(v->getPanX()), static_cast<float>(v->getPanY()), -1.4);
        const double a = static_cast<double>(size.x) / size.y;
        drvx_matrix_frustum(&m, -0.5 * a, 0.5 * a, -0.5, 0.5, 1, 100);
        const double *e = m.e;
        // Translation sits in e[3] and e[7], so each row of four is multiplied with the point. The
        // z row is not needed for a pixel position; the last row gives the divisor for
        // perspective.
        const double cx = e[0] * x + e[1] * y + e[2] * z + e[3];
        const double cy = e[4] * x + e[5] * y + e[6] * z + e[7];
        const double cw = e[12] * x + e[13] * y + e[14] * z + e[15];
        // Maps -1..1 to pixels and turns y over, as image rows count downwards. Straight down,
        // without pan, at 480 x 360 and zoom 0.0135, world (10, 0, 0) gives cx = 0.2025 and cw =
        // 1.4, hence column 275 and row 180.
        return wxPoint(static_cast<int>(std::lround((cx / cw + 1) / 2 * size.x)),
                       static_cast<int>(std::lround((1 - (cy / cw + 1) / 2) * size.y)));
    }
    // A pixel within radius of p shows ink of colour c over background bg:
    // its difference from bg points towards c (smoothed lines blend).
    static bool near(const wxImage &img, wxPoint p, rgb c, int radius = 2, int tolerance = 40, double minAlpha = 0.35,
                     rgb bg = colourWord(kBackground)) {
        // The vector from background to ink. For the red pen over the default background it is
        // (239, -32, -48), and a smoothed line leaves pixels somewhere along it.
        const double cr = c.r - bg.r, cg = c.g - bg.g, cb = c.b - bg.b;
        const double len2 = cr * cr + cg * cg + cb * cb;
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy) {
                const int x = p.x + dx, y = p.y + dy;
                // A projected point may fall outside the picture. Such pixels are skipped, so a
                // search that lies wholly outside returns false instead of reading beyond the
                // image.
                if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) continue;
                const double pr = img.GetRed(x, y) - bg.r, pg = img.GetGreen(x, y) - bg.g,
                             pb = img.GetBlue(x, y) - bg.b;
                // When the wanted colour is the background itself there is no direction to measure
                // along, and the division by len2 below would fail. The channels are then compared
                // directly with the tolerance.
                if (len2 < 1) {
                    if (std::abs(pr) <= tolerance && std::abs(pg) <= tolerance && std::abs(pb) <= tolerance)
                        return true;
                    continue;
                }
                // a is the share of ink in the pixel and e is what the blend cannot explain. A
                // pixel half red and half background has a = 0.5 and e = 0, so it passes the
                // default minAlpha of 0.35; a grey pixel leaves a large e and fails.
                const double a = (pr * cr + pg * cg + pb * cb) / len2;
                const double er = pr - a * cr, eg = pg - a * cg, eb = pb - a * cb;
                if (a > minAlpha && std::sqrt(er * er + eg * eg + eb * eb) <= tolerance) return true;
            }
        return false;
    }
    // Pixels that show ink of colour c over the background.
    static int countInk(const wxImage &img, rgb c, rgb bg = colourWord(kBackground)) {
        // Radius 0 makes each pixel answer for itself, so none is counted twice. The low alpha of
        // 0.15 lets faint edge pixels of smoothed lines count as well.
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) n += near(img, {x, y}, c, 0, 40, 0.15, bg);
        return n;
    }
    // Unlike countInk() this wants the colour itself, within the tolerance on each channel; pixels
    // blended with the background mostly drop out.
    static int countColour(const wxImage &img, rgb c, int tolerance = 40) {
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (std::abs(img.GetRed(x, y) - c.r) <= tolerance && std::abs(img.GetGreen(x, y) - c.g) <= tolerance &&
                    std::abs(img.GetBlue(x, y) - c.b) <= tolerance)
                    ++n;
        return n;
    }
    // Keeps the frame as a PNG for a person to look at. No test reads the file back, and a failed
    // write does not fail the test.
    static void save(const wxImage &img, const std::string &name) {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        const std::string dir = skrvtest::outDir("canvas3d");
        img.SaveFile(dir + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    }
    // Turns the camera to look straight down (X right, Y up) for pictures
    // whose positions are easy to predict.
    static void topDown(DrawCanvas3D *v) {
        // The camera turns by 180 - X and by Y + 180, so 180 for both gives 0 and 360 degrees: no
        // turn at all. Pan X is left as it stands.
        v->setRotationX(180);
        v->setRotationY(180);
        v->setPanY(0);
    }

    projectData *project = nullptr;
    wxFrame *frame = nullptr;
};

// A file that cannot be opened gives an empty string, so a search for a log message then fails in
// the check of the test.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(Canvas3DTest, OpensInLinesAndShowsSquareCircleMeshAndImage) {
    square(-30, -30, -10, -10);
    circle(20, 20, 8);
    cube(20, -35, 10);
    picture(-30, 10, -15, 25, {0, 0, 255});
    DrawCanvas3D *v = makeView();
    // Mode 3 is the shader path, 1 the fixed pipeline and -1 a failed start. It is asserted first
    // because project2D() and the entry checks below assume shaders.
    ASSERT_EQ(v->getGLMode(), 3);
    EXPECT_TRUE(v->isGLActive());
    // Render mode 1 draws meshes as outlines, 2 fills them translucent and 3 fills them opaque.
    EXPECT_EQ(v->getRenderMode(), 1);
    // The default camera after the first zoom step of the context.
    EXPECT_DOUBLE_EQ(v->getZoom(), 0.0135);
    EXPECT_EQ(v->getRotationX(), 115);
    EXPECT_EQ(v->getRotationY(), 180);

    const wxImage img = v->readPixels();
    ASSERT_TRUE(img.IsOk());
    save(img, "lines");
    const rgb red = colourWord(kPenRed), bg = colourWord(kBackground);
    // The square's edges and the circle's rim are red, its centre background.
    EXPECT_TRUE(near(img, project2D(v, -20, -30, 0), red));
    EXPECT_TRUE(near(img, project2D(v, -30, -20, 0), red));
    EXPECT_TRUE(near(img, project2D(v, 28, 20, 0), red, 3));
    // (10, -45) is inside the working area but clear of every shape, so the exact pixel must be
    // background within 10 per channel.
    EXPECT_TRUE(near(img, project2D(v, 10, -45, 0), bg, 0, 10));
    // The working area's corners (grey), the editing area's (cyan-ish).
    EXPECT_TRUE(near(img, project2D(v, -50, 50, 0), colourWord(kWorkArea)));
    EXPECT_TRUE(near(img, project2D(v, 0, -20, 0), colourWord(kEditArea)));
    // The cube's outline in translucent green over the background; its
    // face centre stays background in line mode.
    EXPECT_TRUE(near(img, project2D(v, 25, -35, 0), colourWord(kMeshGreen), 1, 20, 0.15));
    // The middle of the far top edge: the cube starts at y = -35 with side 10, so y = -25 and z =
    // 10. The alpha limit is lowered to 0.15 because a translucent line shifts the background only
    // a little.
    EXPECT_TRUE(near(img, project2D(v, 25, -25, 10), colourWord(kMeshGreen), 1, 20, 0.15));
    // The picture is blue where it lies, filled.
    EXPECT_TRUE(near(img, project2D(v, -22.5, 17.5, 0), {0, 0, 255}, 1, 30));
}

TEST_F(Canvas3DTest, ToggleGivesFilledLitTranslucentThenOpaque) {
    entitySliceMesh *m = cube(-10, -10, 20);
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    topDown(v);
    // The top face is split along x = y, from (-10, -10) to (10, 10). At (4, -4) the pixel is well
    // away from that line and from the sides, so in line mode it shows background and in the
    // filled modes it shows the face.
    const wxPoint centre = project2D(v, 4, -4, 20);  // off the face diagonal
    const wxImage lines = v->readPixels();
    const rgb bg = colourWord(kBackground);
    EXPECT_TRUE(near(lines, centre, bg, 0, 8));

    v->cycleRenderMode();
    EXPECT_EQ(v->getRenderMode(), 2);
    EXPECT_EQ(m->glCache.state, 0);  // discarded with the mode change
    const wxImage translucent = v->readPixels();
    save(translucent, "mode2");
    const wxColour c2(translucent.GetRed(centre.x, centre.y), translucent.GetGreen(centre.x, centre.y),
                      translucent.GetBlue(centre.x, centre.y));
    // The green of the background is 32, so anything above 52 means that the face now covers the
    // pixel.
    EXPECT_GT(c2.Green(), bg.g + 20);  // filled and lit

    v->cycleRenderMode();
    EXPECT_EQ(v->getRenderMode(), 3);
    const wxImage opaque = v->readPixels();
    save(opaque, "mode3");
    const int g3 = opaque.GetGreen(centre.x, centre.y);
    EXPECT_GT(g3, c2.Green() + 40);  // no background shows through
    // 0xC0 is the green of the mesh colour, 192. Light may only add to it in opaque mode, so the
    // pixel cannot be darker.
    EXPECT_GE(g3, 0xC0);             // mesh colour plus light

    v->cycleRenderMode();
    EXPECT_EQ(v->getRenderMode(), 1);
}

TEST_F(Canvas3DTest, CameraFollowsWheelAndDrags) {
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    wxGLCanvas *gl = v->getGLCanvas();
    const double zoom = v->getZoom(), panX = v->getPanX(), panY = v->getPanY();
    auto wheel = [&](int rotation) {
        // Events go straight to the handler of the canvas and are handled before the call returns,
        // so no real pointer is needed and the camera can be checked on the next line.
        wxMouseEvent ev(wxEVT_MOUSEWHEEL);
        ev.m_wheelRotation = rotation;
        // One notch is 120 units, so a rotation of 120 or -120 is a single step.
        ev.m_wheelDelta = 120;
        ev.m_x = 100;
        ev.m_y = 100;
        ev.SetEventObject(gl);
        gl->GetEventHandler()->ProcessEvent(ev);
    };
    wheel(120);
    EXPECT_NEAR(v->getZoom(), zoom * 1.15, 1e-9);
    wheel(-120);
    // The steps are not exact inverses: 1.15 x 0.87 = 1.0005, so one notch in and one out ends
    // slightly above the start, at 0.01350675 from 0.0135.
    EXPECT_NEAR(v->getZoom(), zoom * 1.15 * 0.87, 1e-9);
    EXPECT_EQ(v->getPanX(), panX);
    EXPECT_EQ(v->getPanY(), panY);

    auto motion = [&](wxGLCanvas *target, int x, int y, bool left, bool right) {
        wxMouseEvent ev(wxEVT_MOTION);
        ev.m_x = x;
        ev.m_y = y;
        ev.m_leftDown = left;
        ev.m_rightDown = right;
        ev.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(ev);
    };
    // A right drag turns the camera, a left drag moves it, both buttons turn.
    const float rx = v->getRotationX(), ry = v->getRotationY();
    // Drags are measured from one motion event to the next, so this event sets a known start and
    // the following one moves by (40, 20).
    motion(gl, 100, 100, false, true);
    motion(gl, 140, 120, false, true);
    EXPECT_NE(v->getRotationX(), rx);
    EXPECT_NE(v->getRotationY(), ry);
    EXPECT_EQ(v->getPanX(), panX);
    const float rx2 = v->getRotationX(), ry2 = v->getRotationY();
    // One event is enough here, because the last position was (140, 120): the step is (-40, -20),
    // now with the left button, which must leave the angles alone.
    motion(gl, 100, 100, true, false);
    EXPECT_EQ(v->getRotationX(), rx2);
    EXPECT_NE(v->getPanX(), panX);
    EXPECT_NE(v->getPanY(), panY);
    const double px = v->getPanX();
    // With both buttons down the turn wins: the angle changes and the pan stays as the left drag
    // left it.
    motion(gl, 150, 150, true, true);
    EXPECT_NE(v->getRotationY(), ry2);
    EXPECT_EQ(v->getPanX(), px);

    // The projector ignores drags; its camera starts at 0, 0, 180 and zoom 0.022.
    DrawCanvas3D *p = makeView(nullptr, true);
    ASSERT_EQ(p->getGLMode(), 3);
    EXPECT_DOUBLE_EQ(p->getZoom(), 0.022);
    const double pz = p->getPanX();
    motion(p->getGLCanvas(), 10, 10, true, false);
    motion(p->getGLCanvas(), 90, 60, true, false);
    motion(p->getGLCanvas(), 10, 10, false, true);
    EXPECT_EQ(p->getPanX(), pz);
    EXPECT_EQ(p->getRotationX(), 0);
    p->resetCamera();
    // The value read is the stored angle plus 180. After a reset, 180 is stored and 360 is read;
    // setting 0 stores -180, as the lines below check.
    EXPECT_EQ(p->getRotationZ(), 360);
    p->setRotationZ(0);
    EXPECT_EQ(p->getRotationZ(), 0);
    EXPECT_EQ(p->storedRotationZ(), -180);
}

TEST_F(Canvas3DTest, ViewportLeavesTheButtonStripUnlessTheRecordSaysNot) {
    engineInitData init;
    DrawCanvas3D *v = makeView(&init);
    ASSERT_TRUE(v->isGLActive());
    ASSERT_TRUE(v->readPixels().IsOk());
    // The canvas gives up 35 pixels of height to the buttons. A frame is read first because the
    // size is settled when the view paints.
    EXPECT_EQ(v->getGLCanvas()->GetClientSize().y, v->GetClientSize().y - 35);
    // The view keeps looking at the caller's record, so a bit set after construction takes effect
    // with the next frame.
    init.showUI |= 0x4000;
    ASSERT_TRUE(v->readPixels().IsOk());
    EXPECT_EQ(v->getGLCanvas()->GetClientSize().y, v->GetClientSize().y);
    // Without a start-up record (the projector) the view takes it all.
    DrawCanvas3D *p = makeView(nullptr, true);
    ASSERT_TRUE(p->readPixels().IsOk());
    EXPECT_EQ(p->getGLCanvas()->GetClientSize().y, p->GetClientSize().y);
}

TEST_F(Canvas3DTest, SelectionBoxGridAndAreas) {
    entityPrimary *sq = square(-15, -15, 15, 15);
    project->settings.gridSizeX = project->settings.gridSizeY = 1000;
    // The area is now 10 mm wide from its corner at (-20, 20), so it covers x from -20 to -10 and
    // y from 20 down to 10. Ten steps of 1 mm leave 9 inner positions each way, 81 points in all.
    project->settings.editingAreaSizeX = project->settings.editingAreaSizeY = 10000;
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    topDown(v);
    const rgb blue = {0, 0, 255};
    wxImage img = v->readPixels();
    EXPECT_EQ(countColour(img, blue, 30), 0);

    // Static entries: axes, image pass, element pass, selection box, editing
    // box, one working area, the grid of 9 x 9 points (the edges get none).
    const auto &list = v->getGLContext()->drawList();
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].state, GL_ENTRY_AXES);
    // Two vertices for each of the three axes; the projector leaves out one axis and has 4.
    EXPECT_EQ(list[0].counts, std::vector<uint32_t>{6});
    EXPECT_EQ(list[1].state, GL_ENTRY_IMAGES);
    EXPECT_EQ(list[2].state, GL_ENTRY_ELEMENTS);
    EXPECT_EQ(list[3].state, GL_ENTRY_SELECTION);
    // The box is built even when nothing is selected and merely kept hidden, so list positions do
    // not shift when a selection comes or goes.
    EXPECT_TRUE(list[3].hidden);
    EXPECT_EQ(list[4].state, GL_ENTRY_EDIT_BOX);
    EXPECT_EQ(list[5].state, GL_ENTRY_OUTLINE);
    EXPECT_EQ(list[6].state, GL_ENTRY_GRID);
    EXPECT_EQ(list[6].counts, std::vector<uint32_t>{81});
    // A grid point lies where the camera puts it.
    EXPECT_TRUE(near(img, project2D(v, -17, 17, 0), colourWord(kWorkArea), 1));

    // With a selection the box shows in blue, dashed: along its top edge
    // there are blue and unblue stretches.
    project->selectionGroup->addChild(sq, nullptr, false, false);
    img = v->readPixels();
    save(img, "selection");
    EXPECT_FALSE(list[3].hidden);
    int on = 0, off = 0;
    const wxPoint a = project2D(v, -15, 15, 0), b = project2D(v, 15, 15, 0);
    // Three pixels are cut off at both ends so that the vertical sides of the box do not count.
    // The red edge of the square lies under the same line and shows between the dashes, where it
    // counts as off.
    for (int x = a.x + 3; x < b.x - 3; ++x) {
        const bool isBlue = near(img, {x, a.y}, blue, 1, 60);
        on += isBlue;
        off += !isBlue;
    }
    EXPECT_GT(on, 8);
    EXPECT_GT(off, 8);
    project->selectionGroup->forgetChildren();
    img = v->readPixels();
    EXPECT_TRUE(list[3].hidden);

    // Rebuilt scenes follow the settings: no grid for a step of 0 or one that
    // would need more than a million points; a round editing area gives the
    // circles and the wall.
    for (int32_t step : {0, -1000, 1}) {
        project->settings.gridSizeX = project->settings.gridSizeY = step;
        // A side of 2 m at a step of 1 micrometre would need about 4,000,000,000,000 points, far
        // over the limit. The steps 0 and -1000 test the other refusals, where a division or a
        // loop over the step would go wrong.
        project->settings.editingAreaSizeX = project->settings.editingAreaSizeY = 2000000;
        ASSERT_TRUE(v->rebuildScene());
        // rebuildScene() only empties the list. The entries come back with the next frame, which
        // is why a read-back follows before they are inspected.
        EXPECT_TRUE(v->getGLContext()->drawList().empty());
        ASSERT_TRUE(v->readPixels().IsOk());
        for (const entityGlCache &e : v->getGLContext()->drawList()) EXPECT_NE(e.state, GL_ENTRY_GRID) << step;
    }
    project->settings.settingsFlags |= 0x40000;
    ASSERT_TRUE(v->rebuildScene());
    ASSERT_TRUE(v->readPixels().IsOk());
    int outlines = 0, surfaces = 0;
    for (const entityGlCache &e : v->getGLContext()->drawList()) {
        // Both circles share one entry, two loops of 61 vertices. The counts are compared because
        // the working area is an outline entry too and must not be taken for the circles.
        if (e.state == GL_ENTRY_OUTLINE && e.counts == std::vector<uint32_t>{61, 61}) ++outlines;
        if (e.state == GL_ENTRY_SURFACE) ++surfaces;
    }
    EXPECT_EQ(outlines, 1);
    EXPECT_EQ(surfaces, 1);
}

TEST_F(Canvas3DTest, ProjectionModeAndSuspendedDrawing) {
    square(-15, -15, 15, 15);
    project->settings.gridSizeX = project->settings.gridSizeY = 1000;
    DrawCanvas3D *p = makeView(nullptr, true);
    ASSERT_EQ(p->getGLMode(), 3);
    const wxImage img = p->readPixels();
    save(img, "projection");
    // Black ground, white element lines, axes along X and Y only, no grid.
    EXPECT_TRUE(near(img, {2, 2}, {0, 0, 0}, 0, 0));
    EXPECT_GT(countColour(img, {255, 255, 255}, 30), 50);
    EXPECT_EQ(countColour(img, colourWord(kPenRed), 30), 0);
    for (const entityGlCache &e : p->getGLContext()->drawList()) {
        EXPECT_NE(e.state, GL_ENTRY_GRID);
        if (e.state == GL_ENTRY_AXES) {
            EXPECT_EQ(e.counts, std::vector<uint32_t>{4});
        }
        if (e.state == GL_ENTRY_EDIT_BOX) {
            // Five vertices are one closed rectangle: the projector shows the flat outline of the
            // editing area without its height.
            EXPECT_EQ(e.counts, std::vector<uint32_t>{5});
        }
    }

    // While drawing is suspended the shader path shows the background only.
    DrawCanvas3D *v = makeView();
    elementDrawingSuspended = true;
    const wxImage blank = v->readPixels();
    elementDrawingSuspended = false;
    const rgb bg = colourWord(kBackground);
    // Tolerance 0 over the whole picture: even axes and area outlines must be gone, not just the
    // elements.
    EXPECT_EQ(countColour(blank, bg, 0), blank.GetWidth() * blank.GetHeight());
}

TEST_F(Canvas3DTest, ElementRulesOnTheShaderPath) {
    entityPrimary *hiddenLine = square(-30, -30, -20, -20);
    hiddenLine->record.flags |= ENTITY_FLAG_INVISIBLE;
    entitySliceMesh *hiddenMesh = cube(20, 20, 5);
    hiddenMesh->record.flags |= ENTITY_FLAG_INVISIBLE;
    entityImage *hiddenImage = picture(-30, 20, -20, 30, {0, 0, 255});
    hiddenImage->record.flags |= ENTITY_FLAG_INVISIBLE;
    entityPrimary *dot = element(project->rootGroup, {{0, 0, 0, DRVX_POINT_LAST}});
    entityPrimary *dots = element(project->rootGroup,
                                  {{1, 0, 0, DRVX_POINT_LAST}, {2, 0, 0, DRVX_POINT_LAST}, {3, 0, 0, DRVX_POINT_LAST}});
    // A hatch whose second pass starts after the repeat mark.
    entityPrimary *hatch = element(project->rootGroup, {{-10, 10, 0, 0},
                                                        {10, 10, 0, DRVX_POINT_LAST | DRVX_POINT_REPEAT_MARK},
                                                        {-10, 12, 0, 0},
                                                        {10, 12, 0, DRVX_POINT_LAST}});
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    topDown(v);
    const wxImage img = v->readPixels();
    save(img, "rules");
    // The invisible flag keeps a line element from being uploaded at all. Meshes and pictures are
    // uploaded and drawn in spite of it, as the next three checks show.
    EXPECT_EQ(hiddenLine->glCache.state, 0);
    EXPECT_EQ(hiddenMesh->glCache.state, GL_ENTRY_ELEMENTS);
    EXPECT_EQ(hiddenImage->glCache.state, GL_ENTRY_IMAGES);
    EXPECT_TRUE(near(img, project2D(v, -25, 25, 0), {0, 0, 255}, 1, 30));
    EXPECT_EQ(dot->glCache.counts, std::vector<uint32_t>{1});
    EXPECT_EQ(dot->glCache.modes, std::vector<uint32_t>{GL_POINTS});
    // Three polylines of one point each are merged into a single run of three points, not three
    // runs of one.
    EXPECT_EQ(dots->glCache.counts, std::vector<uint32_t>{3});
    EXPECT_EQ(dots->glCache.modes, std::vector<uint32_t>{GL_POINTS});
    // One run of two vertices: what follows the repeat mark is not uploaded on this path, so the
    // line at y = 12 must not appear.
    EXPECT_EQ(hatch->glCache.counts, std::vector<uint32_t>{2});
    const rgb red = colourWord(kPenRed);
    EXPECT_TRUE(near(img, project2D(v, 0, 10, 0), red, 1));
    EXPECT_FALSE(near(img, project2D(v, 0, 12, 0), red, 0));
    // Painting never adds a pen: an index outside the list shows the
    // default pen's colour.
    const size_t pens = project->penLists[0]->size();
    dot->record.pens[0] = 77;
    // State 1 asks for a new upload. Without it the frame would reuse the cached element and never
    // look up pen 77.
    dot->glCache.state = 1;
    ASSERT_TRUE(v->readPixels().IsOk());
    EXPECT_EQ(project->penLists[0]->size(), pens);
}

TEST_F(Canvas3DTest, ArrayCopiesAndNestedGroupsOfPictures) {
    entityPrimary *s = square(-40, -40, -36, -36);
    s->record.copiesX = 3;
    s->record.copiesY = 2;
    // Copy distances count in tenths of a micrometre, unlike the settings, which count in whole
    // ones. The copies of this square start at x = -40, -30 and -20.
    s->record.copyDistanceX = 100000;  // 10 mm
    s->record.copyDistanceY = 100000;
    // A picture and a square in a group of 2 copies inside a group of 3.
    auto *outer = new entityGroup(nullptr, project, project->rootGroup, false);
    project->rootGroup->addChild(outer, nullptr, false, false);
    // The two groups multiply: 3 columns from the outer one and 2 rows from the inner one give 6
    // places, 15 mm apart, for both the picture and the square.
    outer->record.copiesX = 3;
    outer->record.copyDistanceX = 150000;
    auto *inner = new entityGroup(nullptr, project, outer, false);
    outer->addChild(inner, nullptr, false, false);
    inner->record.copiesY = 2;
    inner->record.copyDistanceY = 150000;
    picture(0, 0, 4, 4, {0, 0, 255}, inner);
    square(6, 0, 10, 4, inner);
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    topDown(v);
    // At this zoom the plane z = 0 spans 175 mm of height, so all the copies lie well inside the
    // picture.
    v->setZoom(0.008);
    const uint64_t before = DrawGLContext::uploadCount();
    const wxImage img = v->readPixels();
    save(img, "arrays");
    const rgb red = colourWord(kPenRed), blue = {0, 0, 255};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i) {
            // The middle of the left side of each copy; j = 2 and i = 1 look at (-20, -28).
            EXPECT_TRUE(near(img, project2D(v, -40 + 10 * j, -38 + 10 * i, 0), red, 1)) << j << i;
            EXPECT_TRUE(near(img, project2D(v, 2 + 15 * j, 2 + 15 * i, 0), blue, 1, 30)) << j << i;
            EXPECT_TRUE(near(img, project2D(v, 6 + 15 * j, 2 + 15 * i, 0), red, 1)) << j << i;
        }
    // Copies share one upload per element: three elements, one texture.
    EXPECT_LE(DrawGLContext::uploadCount() - before, 4u + 7u);
}

TEST_F(Canvas3DTest, CachesUploadOncePerChange) {
    entityPrimary *a = square(-20, -20, -10, -10);
    entityPrimary *b = circle(10, 10, 5);
    cube(-5, 5, 8);
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    ASSERT_TRUE(v->readPixels().IsOk());
    // Counted after the first frame, which fills the caches; from here on each increase stands for
    // a real change.
    uint64_t n = DrawGLContext::uploadCount();
    ASSERT_TRUE(v->readPixels().IsOk());
    ASSERT_TRUE(v->readPixels().IsOk());
    EXPECT_EQ(DrawGLContext::uploadCount(), n);
    // An edit makes only that element go up again.
    a->translate(1, 0, 0, false, false);
    ASSERT_EQ(a->updateOutput(true, false, false), RUVO_OK);
    // State 1 marks a cache that holds old data and must go up again, while 0, seen after a change
    // of render mode, means that it holds nothing.
    EXPECT_EQ(a->glCache.state, 1);
    EXPECT_EQ(b->glCache.state, GL_ENTRY_ELEMENTS);
    ASSERT_TRUE(v->readPixels().IsOk());
    EXPECT_EQ(DrawGLContext::uploadCount(), n + 1);
    // A stale output is drawn as it stands: painting does not regenerate it.
    b->markStale();
    ASSERT_TRUE(v->readPixels().IsOk());
    // Had the frame regenerated the output, this would no longer be 0.
    EXPECT_EQ(b->outputValid, 0);
    // rebuildScene drops the static entries; the next frame builds them.
    ASSERT_TRUE(v->rebuildScene());
    EXPECT_TRUE(v->getGLContext()->drawList().empty());
    ASSERT_TRUE(v->readPixels().IsOk());
    EXPECT_FALSE(v->getGLContext()->drawList().empty());
}

TEST_F(Canvas3DTest, LargeSelectedElementIsSkippedWhileDragging) {
    std::vector<drvx_point> pts;
    // 12001 points on the straight line y = 5 from x = -20 to 20. The amount of data makes the
    // element large; its shape stays simple, so its ink is easy to find.
    for (int i = 0; i <= 12000; ++i) pts.push_back({-20 + 40.0 * i / 12000, 5, 0, i == 12000 ? 1u : 0u});
    entityPrimary *big = element(project->rootGroup, pts);
    project->selectionGroup->addChild(big, nullptr, false, false);
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    topDown(v);
    const rgb red = colourWord(kPenRed);
    const wxImage still = v->readPixels();
    save(still, "large");
    // Red shows between the dashes of the selection box that lies on it.
    EXPECT_GT(countInk(still, red), 20);
    // Sent after the still frame, since a motion event with the left button down puts the view
    // into its dragging state.
    wxMouseEvent ev(wxEVT_MOTION);
    ev.m_leftDown = true;
    ev.SetEventObject(v->getGLCanvas());
    v->getGLCanvas()->GetEventHandler()->ProcessEvent(ev);
    ASSERT_TRUE(v->isDragging());
    // The element is both large and selected, so the frame during the drag leaves it out; no other
    // red is in the scene.
    EXPECT_EQ(countInk(v->readPixels(), red), 0);
}

TEST_F(Canvas3DTest, MissingCreateShaderFallsBackToTheTopView) {
    skrvtest::MessageBoxRecorder boxes;
    // Pretends that the driver lacks one function. It has to be in place before makeView(), which
    // starts OpenGL.
    glSeams().hasProc = [](const char *name) { return strcmp(name, "glCreateShader") != 0; };
    DrawCanvas3D *v = makeView();
    EXPECT_EQ(v->getGLMode(), -1);
    EXPECT_FALSE(v->isGLActive());
    EXPECT_FALSE(v->rebuildScene());
    const auto calls = boxes.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, "Could not initialise OpenGL canvas, switching back to 2D view!");
    EXPECT_EQ(calls[0].caption, "Error");
    EXPECT_TRUE(calls[0].shown);
    // Refresh does nothing; the failed view paints the 2-D picture.
    v->Refresh();
    // There is no GL picture to read back, so the image is invalid; renderImage() takes the 2-D
    // route and still works.
    EXPECT_FALSE(v->readPixels().IsOk());
    EXPECT_TRUE(v->renderImage().IsOk());

    // With boxes off in the start-up record the box is not shown.
    engineInitData quiet;
    quiet.showUI = 0;
    DrawCanvas3D *q = makeView(&quiet);
    EXPECT_FALSE(q->isGLActive());
    ASSERT_EQ(boxes.calls().size(), 2u);
    // The recorder notes the call even if the box is suppressed, so the count rises to 2 either
    // way and the shown flag tells the difference.
    EXPECT_EQ(boxes.calls()[1].shown, isMessageBoxEnabled(&quiet));
}

TEST_F(Canvas3DTest, ShaderThatDoesNotCompileGivesTheFixedPath) {
    const std::string logPath = skrvtest::outDir("canvas3d") + "/shaderlog";
    // A log from an earlier run could hold the same message and let the check pass without the
    // failure having happened.
    std::filesystem::remove(logPath);
    openLog(logPath);
    // Only shader 3 is spoilt and the others keep their source. One failing shader is enough to
    // give up the whole shader path, as other tests show with index 2 and index 5.
    glSeams().shaderSource = [](int index, const std::string &src) {
        return index == 3 ? std::string("#version 130\nthis does not compile") : src;
    };
    entityPrimary *s = square(-20, -20, -10, -10);
    s->record.copiesX = 3;
    s->record.copiesY = 2;
    s->record.copyDistanceX = 150000;
    s->record.copyDistanceY = 150000;
    engineInitData init;
    init.showUI = 0x4000;
    DrawCanvas3D *v = makeView(&init);
    // Closed before the file is read, so that the messages have reached the disk.
    closeLog();
    ASSERT_EQ(v->getGLMode(), 1);
    EXPECT_NE(readFile(logPath).find("m_gl3DynColourFragmentShaderLighted failed: "), std::string::npos);
    // Y and Z rotations do nothing on the fixed path and read back 0.
    v->setRotationY(30);
    v->setRotationZ(30);
    EXPECT_EQ(v->getRotationY(), 0);
    EXPECT_EQ(v->getRotationZ(), 0);
    const wxImage img = v->readPixels();
    save(img, "fixed");
    // Six copies with at least 20 red pixels each.
    EXPECT_GT(countColour(img, colourWord(kPenRed), 40), 6 * 20);
    // Selection: stippled blue on the fixed path (round the circle's box,
    // which no outline covers).
    project->selectionGroup->addChild(circle(20, -30, 6), nullptr, false, false);
    EXPECT_GT(countColour(v->readPixels(), {0, 0, 255}, 40), 10);
    // A round editing area: its circles and wall in the editing-area colour.
    project->selectionGroup->forgetChildren();
    project->settings.settingsFlags |= 0x40000;
    EXPECT_GT(countInk(v->readPixels(), colourWord(kEditArea)), 50);
    project->settings.settingsFlags &= ~0x40000u;
    // Drawing suspended: the fixed path still shows elements and areas.
    project->selectionGroup->forgetChildren();
    elementDrawingSuspended = true;
    EXPECT_GT(countColour(v->readPixels(), colourWord(kPenRed), 40), 6 * 20);
    elementDrawingSuspended = false;
}

// Where the fixed pipeline put a world point in the frame just read back
// (its matrices stay with the context).
wxPoint fixedProject2D(DrawCanvas3D *v, double x, double y, double z) {
    double mv[16], pr[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    const double in[4] = {x, y, z, 1};
    double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) eye[r] += mv[c * 4 + r] * in[c];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) clip[r] += pr[c * 4 + r] * eye[c];
    const wxSize size = v->getGLCanvas()->GetClientSize();
    return wxPoint(static_cast<int>(std::lround((clip[0] / clip[3] + 1) / 2 * size.x)),
                   static_cast<int>(std::lround((1 - (clip[1] / clip[3] + 1) / 2) * size.y)));
}

TEST_F(Canvas3DTest, ArraysAndRepeatedPassesOnTheFixedPath) {
    glSeams().shaderSource = [](int index, const std::string &src) { return index == 5 ? std::string("x") : src; };
    entityPrimary *s = square(-40, -40, -36, -36);
    s->record.copiesX = 3;
    s->record.copiesY = 2;
    s->record.copyDistanceX = 100000;
    s->record.copyDistanceY = 100000;
    element(project->rootGroup, {{-10, 10, 0, 0},
                                 {10, 10, 0, DRVX_POINT_LAST | DRVX_POINT_REPEAT_MARK},
                                 {-10, 14, 0, 0},
                                 {10, 14, 0, DRVX_POINT_LAST}});
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 1);
    v->setRotationX(0);
    const wxImage img = v->readPixels();
    save(img, "fixed_arrays");
    const rgb red = colourWord(kPenRed);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(near(img, fixedProject2D(v, -40 + 10 * j, -38 + 10 * i, 0), red, 1)) << j << i;
    // The fixed pipeline shows the repeated pass too.
    EXPECT_TRUE(near(img, fixedProject2D(v, 0, 10, 0), red, 1));
    EXPECT_TRUE(near(img, fixedProject2D(v, 0, 14, 0), red, 1));
    // Half way between the two lines must be empty, which shows that the hits at y = 10 and y = 14
    // are two separate lines.
    EXPECT_FALSE(near(img, fixedProject2D(v, 0, 12, 0), red, 1));
}

TEST_F(Canvas3DTest, OffMovementsOnTheFixedPath) {
    glSeams().shaderSource = [](int index, const std::string &src) { return index == 2 ? std::string("broken") : src; };
    penData *pen = (*project->penLists[0])[0];
    pen->flags |= 0x2;
    pen->offColour = 0x00FF00;  // green jumps
    square(-30, -30, -20, -20);
    // Two squares apart from each other are needed, since the green line is the jump from one to
    // the other.
    square(20, 20, 30, 30);
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 1);
    const wxImage with = v->readPixels();
    save(with, "offmoves");
    const int green = countColour(with, {0, 255, 0}, 60);
    EXPECT_GT(green, 20);
    pen->flags &= ~0x2u;
    // Clearing the flag must take effect in the next frame with no edit to the elements. The bound
    // is relative, so a few greenish pixels from other drawing do not fail it.
    EXPECT_LT(countColour(v->readPixels(), {0, 255, 0}, 60), green / 4);
}

TEST_F(Canvas3DTest, ProgramThatCannotBeCreatedIsTriedAgain) {
    entityPrimary *s = square(-20, -20, -10, -10);
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    ASSERT_TRUE(v->readPixels().IsOk());
    v->cycleRenderMode();  // discards the caches
    // The caches were just emptied by the mode change, so the next frame needs a program to fill
    // them and meets this failure.
    glSeams().failCreateProgram = [] { return true; };
    ASSERT_TRUE(v->readPixels().IsOk());
    // The cache is left at 0 and not marked as done. That is what makes the following frame try
    // again once the hook is gone.
    EXPECT_EQ(s->glCache.state, 0);
    glSeams().failCreateProgram = nullptr;
    ASSERT_TRUE(v->readPixels().IsOk());
    EXPECT_EQ(s->glCache.state, GL_ENTRY_ELEMENTS);
}

TEST_F(Canvas3DTest, ProjectorTakesItsCameraFromTheMachineSettings) {
    machineSettings &m = project->machine;
    m.projectorX = 20;
    m.projectorY = 30;
    m.projectorWidth = 320;
    m.projectorHeight = 240;
    m.projectionOffsetX = 1500;
    // Offsets and spatial corrections are stored in thousandths of a millimetre: -250 reads back
    // as -0.25. The zoom has a scale of its own, where 3000 stands for 0.03.
    m.projectionOffsetY = -250;
    m.projectionZoom = 0;
    m.projectionSpatialX = 2500;
    m.projectionSpatialY = -1000;
    m.projectionRotation = 0;
    m.projectionFlags = 0x1 | 0x2;
    auto *win = new ProjectionWin();
    ASSERT_TRUE(win->createView(project));
    skrvtest::drainEvents();
    DrawCanvas3D *view = win->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isProjectionMode());
    EXPECT_DOUBLE_EQ(win->getOffsetX(), 1.5);
    EXPECT_DOUBLE_EQ(win->getOffsetY(), -0.25);
    EXPECT_DOUBLE_EQ(win->getZoom(), 0.022);  // a stored zoom of 0 keeps the default
    EXPECT_DOUBLE_EQ(win->getCorrectionX(), 2.5);
    EXPECT_DOUBLE_EQ(win->getCorrectionY(), -1.0);
    EXPECT_DOUBLE_EQ(win->getRotation(), 0.0);
    // A rotation of 0 in the settings is stored in the view as -180, the same shift as in
    // setRotationZ().
    EXPECT_EQ(view->storedRotationZ(), -180);
    EXPECT_EQ(win->GetWindowStyleFlag() & wxCAPTION, 0);
    // The window has no caption until its border may be dragged, and the style changes on the live
    // window.
    win->setDraggingBorder(true);
    EXPECT_NE(win->GetWindowStyleFlag() & wxCAPTION, 0);
    // Each forwarder reads back what it set.
    win->setZoom(0.05);
    win->setOffsetX(0.1);
    win->setOffsetY(0.2);
    win->setCorrectionX(3);
    win->setCorrectionY(4);
    win->setRotation(5);
    EXPECT_DOUBLE_EQ(win->getZoom(), 0.05);
    EXPECT_DOUBLE_EQ(win->getOffsetX(), 0.1);
    EXPECT_DOUBLE_EQ(win->getOffsetY(), 0.2);
    EXPECT_DOUBLE_EQ(win->getCorrectionX(), 3);
    EXPECT_DOUBLE_EQ(win->getCorrectionY(), 4);
    EXPECT_NEAR(win->getRotation(), 5, 1e-5);
    win->zoomBy(2);
    EXPECT_DOUBLE_EQ(win->getZoom(), 0.1);

    // A stored zoom above 0 is taken; a second createView replaces the view.
    m.projectionZoom = 3000;
    ASSERT_TRUE(win->createView(project));
    EXPECT_NE(win->getView(), nullptr);
    EXPECT_DOUBLE_EQ(win->getZoom(), 0.03);
    // One child means that the former view was removed and not left beneath the new one.
    EXPECT_EQ(win->GetChildren().GetCount(), 1u);
    EXPECT_TRUE(near(win->getView()->readPixels(), {1, 1}, {0, 0, 0}, 0, 0));

    // Without OpenGL the projector says so itself and holds no view.
    skrvtest::MessageBoxRecorder boxes;
    glSeams().hasProc = [](const char *name) { return strcmp(name, "glCreateShader") != 0; };
    EXPECT_FALSE(win->createView(project));
    EXPECT_EQ(win->getView(), nullptr);
    // With no view to forward to, the getter answers 0 instead of following a null pointer.
    EXPECT_EQ(win->getZoom(), 0);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Could not initialise OpenGL canvas, can't open projection view!");
    // This window has no parent frame that would delete it, so the test does so itself. The drain
    // in TearDown() completes it before the project is freed.
    win->Destroy();
}

TEST_F(Canvas3DTest, ServesAsTheSettingsPreview) {
    square(-15, -15, 15, 15);
    engineInitData preview;
    preview.showUI = 0x8800;
    // Built by hand because makeView() fixes the view kind, the window style and the argument that
    // is 1 here.
    auto *v =
        new DrawCanvas3D(project, frame, nullptr, VIEW_TOP, &preview, 0, wxFULL_REPAINT_ON_RESIZE, 1, nullptr, nullptr);
    v->SetSize(0, 0, 300, 200);
    skrvtest::drainEvents();
    ASSERT_EQ(v->getGLMode(), 3);
    const wxImage img = v->readPixels();
    EXPECT_GT(countColour(img, colourWord(kPenRed), 40), 20);
}

// The projector (outlines) and the 3-D view (filled, opaque) draw the same
// element caches, each in its own mode.
TEST_F(Canvas3DTest, ProjectorAndViewShareCachesEachInItsMode) {
    cube(-10, -10, 20);
    DrawCanvas3D *v = makeView();
    ASSERT_EQ(v->getGLMode(), 3);
    // Two steps lead from outlines through translucent to opaque.
    v->cycleRenderMode();
    v->cycleRenderMode();
    ASSERT_EQ(v->getRenderMode(), 3);
    topDown(v);
    DrawCanvas3D *p = makeView(nullptr, true);
    ASSERT_EQ(p->getRenderMode(), 1);
    // Each view finds the caches as the other left them. The second round checks the way back,
    // when the filled view draws after the outline view has used the same mesh.
    for (int round = 0; round < 2; ++round) {
        const wxImage filled = v->readPixels();
        EXPECT_GE(filled.GetGreen(project2D(v, 4, -4, 20).x, project2D(v, 4, -4, 20).y), 0xC0);
        const wxImage outline = p->readPixels();
        const wxPoint c = project2D(p, 4, -4, 20);
        // The projector has black ground, so black is passed as background as well; near() then
        // compares the channels directly and allows 8.
        EXPECT_TRUE(near(outline, c, {0, 0, 0}, 0, 8, 0.35, {0, 0, 0})) << round;
        EXPECT_GT(countInk(outline, colourWord(kMeshGreen), {0, 0, 0}), 20);
    }
}
