// What the designer shows is what it marks, as one table: every element kind
// a user makes (each drawing tool, a hatch on a drawn rectangle, an image
// from an imported picture) and every 2-D import format, each in a cell of
// its own of the simulated scanner's field. For every row the place and size
// on the element's property page, the host's position commands, the element
// in a capture of the main view (the engine's view-capture command) and what
// a mark put into the simulated scanner (its laser-on lines, or for a picture
// its bitmap's place and pitch, within 0.01 mm; its picture within 0.5 mm)
// agree; again after each element was moved and turned by the mouse, after
// Undo of the turns and Redo, and after the project was saved and opened
// again as the designer opens a project named on its command line. One
// designer and one mark a state serve every row.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "designerSession.h"
#include "importedDrawing.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using namespace designertest;

// How a row's element comes into the project.
enum makeKind { DRAW_BOX, DRAW_ROUND, DRAW_DOT, DRAW_TEXT, HATCH, IMPORT };

struct row {
    const char *name;
    makeKind how;
    const char *what;  // a drawing tool's plug-in, or the file imported (by the menu's Import)
    int col, line;     // the cell: centre at (-40 + 20 col, 40 - 20 line) mm
    bool turns;        // the mouse offers a turn (pictures and single dots have no turn handle)
    // Where an import lands: true, with the middle of its box on the middle
    // of the working area, (0, 0); false, at the file's own coordinates
    // (boards, CSV rows and G-code are absolute).
    bool centred;
};

const row ROWS[] = {
    {"Line", DRAW_BOX, "Line", 0, 0, true, false},
    {"Rectangle", DRAW_BOX, "Rectangle", 1, 0, true, false},
    {"Triangle", DRAW_BOX, "Triangle", 2, 0, true, false},
    {"Polygon", DRAW_BOX, "Polygon", 3, 0, true, false},
    {"Bezier", DRAW_BOX, "Bezier", 4, 0, true, false},
    {"Circle", DRAW_ROUND, "Circle", 0, 1, true, false},
    {"Spiral", DRAW_ROUND, "Spiral", 1, 1, true, false},
    {"Dot", DRAW_DOT, "Dot", 2, 1, false, false},
    {"Text", DRAW_TEXT, "Text", 3, 1, true, false},
    {"Barcode", DRAW_BOX, "Barcode", 4, 1, true, false},
    {"Hatch", HATCH, "Rectangle", 0, 2, true, false},
    {"Image", IMPORT, "picture.png", 1, 2, false, true},
    {"DXF", IMPORT, "drawing.dxf", 3, 2, true, true},
    {"SVG", IMPORT, "drawing.svg", 4, 2, true, true},
    {"HPGL", IMPORT, "drawing.plt", 0, 3, true, true},
    {"Gerber", IMPORT, "board.gbr", 1, 3, true, false},
    {"CSV", IMPORT, "rows.csv", 2, 3, true, false},
    {"G-code", IMPORT, "path.gcode", 3, 3, true, false},
};
constexpr size_t ROW_COUNT = sizeof ROWS / sizeof ROWS[0];

double cellX(const row &r) { return -40 + 20 * r.col; }
double cellY(const row &r) { return 40 - 20 * r.line; }

// A box in millimetres, y upwards.
struct box {
    double left = 1e300, top = -1e300, right = -1e300, bottom = 1e300;
    bool empty() const { return left > right; }
    void add(double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
};
std::string show(const box &b) {
    char text[160];
    std::snprintf(text, sizeof text, "x %.3f..%.3f, y %.3f..%.3f", b.left, b.right, b.bottom, b.top);
    return text;
}
// Where two boxes differ by more than tolerance; empty when they agree.
std::string differ(const box &a, const box &b, double tolerance) {
    if (a.empty() || b.empty()) return "nothing there";
    const double d = std::max({std::fabs(a.left - b.left), std::fabs(a.right - b.right), std::fabs(a.top - b.top),
                               std::fabs(a.bottom - b.bottom)});
    return d <= tolerance ? std::string() : show(a) + " against " + show(b);
}

// Where the scanner put each bitmap it was sent: the left and top edge of
// the last bitmap position block (um) and the picture's pixels times the
// pitch that block gave (1/10000 mm).
std::vector<box> markedBitmaps(const fs::path &sim) {
    std::vector<box> out;
    double left = 0, top = 0, pitchX = 0, pitchY = 0;
    for (const std::string &line : chost::simLogLines(sim, "scanner", "block")) {
        const std::string type = chost::logField(line, "type"), sub = chost::logField(line, "sub");
        if (type == "7" && sub == "9") {
            const std::string hex = chost::logField(line, "data");
            auto word = [&](size_t at) {
                return double(int32_t(uint32_t(std::strtoul(hex.substr(2 * at, 8).c_str(), nullptr, 16))));
            };
            if (hex.size() < 40) continue;
            left = word(0) / 1000;
            top = word(4) / 1000;
            pitchX = word(12) / 10000;
            pitchY = word(16) / 10000;
        } else if (type == "2" && sub == "17") {
            box b;
            b.add(left, top);
            b.add(left + std::atof(chost::logField(line, "p1").c_str()) * pitchX,
                  top - std::atof(chost::logField(line, "p2").c_str()) * pitchY);
            out.push_back(b);
        }
    }
    return out;
}

// The drawings every format brings in: a 10 x 6 mm rectangle (in DXF and
// SVG with a circle of radius 1.5 mm inside; the plotter file's 400 x 240
// units are 4 x 2.4 mm at the HPGL dialog's 0.01 mm a unit), its lower left
// corner at the file's origin, and a dark picture of 100 x 60 pixels with a
// light cross.
void writeFiles(const fs::path &dir) {
    std::ofstream(dir / "drawing.dxf")
        << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n"
           "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n6\n10\n0\n20\n6\n"
           "0\nCIRCLE\n8\n0\n10\n5\n20\n3\n30\n0\n40\n1.5\n0\nENDSEC\n0\nEOF\n";
    std::ofstream(dir / "drawing.svg")
        << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\" "
           "viewBox=\"0 0 20 20\">\n"
           "  <rect x=\"2\" y=\"2\" width=\"10\" height=\"6\" fill=\"none\" stroke=\"black\"/>\n"
           "  <circle cx=\"7\" cy=\"5\" r=\"1.5\" fill=\"none\" stroke=\"black\"/>\n</svg>\n";
    std::ofstream(dir / "drawing.plt") << "IN;SP1;PU0,0;PD400,0,400,240,0,240,0,0;PU;SP0;\n";
    std::ofstream(dir / "board.gbr") << "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.2*%\nD10*\nX0Y0D02*\nX100000Y0D01*\n"
                                        "X100000Y60000D01*\nX0Y60000D01*\nX0Y0D01*\nM02*\n";
    std::ofstream(dir / "rows.csv") << "\"X [um]\";\"Y [um]\";\"ON\"\n0;0;0\n10000;0;1\n10000;6000;1\n0;6000;1\n0;0;1\n";
    std::ofstream(dir / "path.gcode") << "G21\nG90\nG0 X0 Y0\nG1 X10 Y0\nG1 X10 Y6\nG1 X0 Y6\nG1 X0 Y0\nM2\n";
    wxImage picture(100, 60);
    picture.SetRGB(wxRect(0, 0, 100, 60), 0, 0, 0);
    picture.SetRGB(wxRect(0, 29, 100, 2), 255, 255, 255);
    picture.SetRGB(wxRect(49, 0, 2, 60), 255, 255, 255);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8((dir / "picture.png").string()), wxBITMAP_TYPE_PNG));
}

class SeeIsMarkTest : public DesignerSession {
  protected:
    SeeIsMarkTest() : DesignerSession("see_is_mark") {}

    // Waits until the main view keeps its size (a loaded machine lays the
    // new window out late): the captures are compared with the empty view.
    void steadyView() {
        wxSize last, now;
        int same = 0;
        skrvtest::pollUntil(
            [&] {
                runInEngineThread([&] { now = view()->GetClientSize(); });
                same = now == last ? same + 1 : 0;
                last = now;
                return same >= 3;
            },
            10000);
    }
    // The view every state is looked at and edited in: the whole field, no
    // snapping to the grid.
    void fixView() {
        runInEngineThread([this] {
            DrawCanvas *v = view();
            ASSERT_NE(v, nullptr);
            switcherPtr->mayEditGeometry = true;
            projectDataPtr->settings.settingsFlags &= ~0x40u;
            if (!haveView) {
                switcherPtr->zoomToWorkingAreas();
                fixed = v->getTransform();
                haveView = true;
            }
            viewTransform &t = v->transform();
            t.zoom = fixed.zoom;
            t.offsetX = fixed.offsetX;
            t.offsetY = fixed.offsetY;
            t.clientHeight = v->GetClientSize().y;
            v->Refresh();
        });
    }
    static int col(double x) { return view()->getTransform().column(x, 0, 0); }
    static int line(double y) { return view()->getTransform().row(0, y, 0); }
    static void mouse(int type, double x, double y, bool left, int dx = 0, int dy = 0) {
        skrvtest::sendMouse(view(), type, col(x) + dx, line(y) + dy, left);
    }
    // A press at (x0, y0) mm, a drag in four steps and the release at (x1, y1).
    static void drag(double x0, double y0, double x1, double y1) {
        mouse(wxEVT_LEFT_DOWN, x0, y0, true);
        for (int step = 1; step <= 4; ++step)
            mouse(wxEVT_MOTION, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, true);
        mouse(wxEVT_LEFT_UP, x1, y1, false);
    }
    // The user picks a tool on the tool bar.
    static void clickTool(int id) {
        wxToolBar *bar = shellLayout.mainToolbar;
        if (bar && bar->FindById(id)) bar->ToggleTool(id, true);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(1);
        event.SetEventObject(bar);
        mainWindowPtr->GetEventHandler()->ProcessEvent(event);
    }
    static drvxExternalIOLib *plugin(drvxExternalIOLibs *libs, const char *name) {
        for (drvxExternalIOLib *lib : libs->libs)
            if (lib->getUiParameters()->name == name) return lib;
        return nullptr;
    }

    // The element of each row, found in its cell (uids and objects change
    // with undo and loading); null where a cell holds none or more than one.
    static std::vector<entityBase *> elements() {
        std::vector<entityBase *> found(ROW_COUNT, nullptr);
        std::vector<int> count(ROW_COUNT, 0);
        for (entityBase *e : projectDataPtr->rootGroup->children) {
            e->updateOutput(true, false, false);
            const double x = (e->cornerTopLeft.x + e->cornerBottomRight.x) / 2,
                         y = (e->cornerTopLeft.y + e->cornerBottomRight.y) / 2;
            for (size_t i = 0; i < ROW_COUNT; ++i)
                if (std::fabs(x - cellX(ROWS[i])) < 10 && std::fabs(y - cellY(ROWS[i])) < 10) {
                    found[i] = e;
                    ++count[i];
                }
        }
        for (size_t i = 0; i < ROW_COUNT; ++i)
            if (count[i] != 1) found[i] = nullptr;
        return found;
    }

    void make(const row &r) {
        SCOPED_TRACE(r.name);
        fixView();
        const double x = cellX(r), y = cellY(r);
        if (r.how == IMPORT) {
            const size_t before = topLevelCount();
            importByMenu(base / r.what);
            ASSERT_EQ(topLevelCount(), before + 1) << "imported";
            // The import lands where its format's rule puts it (the board's
            // aperture reaches 0.1 mm past its path); the host then moves it
            // into its cell.
            unsigned uid = 0;
            box b;
            runInEngineThread([&] {
                entityBase *e = projectDataPtr->rootGroup->children.back();
                e->updateOutput(true, false, false);
                uid = e->uid;
                b.add(e->cornerTopLeft.x, e->cornerTopLeft.y);
                b.add(e->cornerBottomRight.x, e->cornerBottomRight.y);
            });
            if (r.centred) {
                EXPECT_NEAR((b.left + b.right) / 2, 0, 0.01) << "placed in the middle of the field: " << show(b);
                EXPECT_NEAR((b.top + b.bottom) / 2, 0, 0.01) << "placed in the middle of the field: " << show(b);
            } else {
                EXPECT_NEAR(b.left, 0, 0.11) << "at the file's coordinates: " << show(b);
                EXPECT_NEAR(b.bottom, 0, 0.11) << "at the file's coordinates: " << show(b);
            }
            EXPECT_LT(b.right - b.left, 14) << show(b);
            EXPECT_LT(b.top - b.bottom, 14) << show(b);
            ASSERT_EQ(exec("CmdSelEnt", long(uid)), 1);
            const long left = std::lround((x - (b.right - b.left) / 2) * 1000),
                       top = std::lround((y + (b.top - b.bottom) / 2) * 1000);
            ASSERT_EQ(exec("CmdSetPosX", left), 1);
            ASSERT_EQ(exec("CmdSetPosY", top), 1);
            EXPECT_EQ(getInt("CmdGetPosX"), left);
            EXPECT_EQ(getInt("CmdGetPosY"), top);
            return;
        }
        runInEngineThread([&] {
            drvxExternalIOLib *lib = plugin(priPluginLibs, r.what);
            ASSERT_NE(lib, nullptr) << r.what;
            clickTool(lib->getToolId());
            switch (r.how) {
                case DRAW_ROUND:
                    drag(x, y, x + 4, y + 3);
                    break;
                case DRAW_DOT:
                    mouse(wxEVT_LEFT_DOWN, x, y, true);
                    mouse(wxEVT_LEFT_UP, x, y, false);
                    break;
                case DRAW_TEXT:
                    drag(x - 5, y - 2, x + 5, y + 2);
                    break;
                default:
                    drag(x - 5, y - 4, x + 5, y + 4);
                    break;
            }
            if (r.how != HATCH) return;
            entityBase *outline = projectDataPtr->rootGroup->children.back();
            switcherPtr->selectElement(outline, true, false);
            drvxExternalIOLib *hatch = plugin(addPluginLibs, "Hatch");
            ASSERT_NE(hatch, nullptr);
            clickTool(hatch->getToolId());
            ASSERT_NE(outline->getSubElements(), nullptr) << "the hatch hangs on the rectangle";
        });
    }
    static size_t topLevelCount() {
        size_t n = 0;
        runInEngineThread([&] { n = projectDataPtr->rootGroup->children.size(); });
        return n;
    }

    // The element picked (as a click in the element tree picks it) and the
    // mouse in the band below its box, near its left end (clear of the
    // corner's scale handle and the side's resize handle): the move handle.
    // The drag goes dx, dy pixels.
    void moveByMouse(entityBase *e, int dx, int dy) {
        switcherPtr->selectElement(nullptr, true, false);
        switcherPtr->selectElement(e, true, false);
        const box b = boxOf(e);
        const int x = col(b.left) + 2, y = line(b.bottom) + 5;
        skrvtest::sendMouse(view(), wxEVT_MOTION, x, y, false);
        ASSERT_EQ(view()->getEditMode(), EDIT_MODE_MOVE);
        skrvtest::sendMouse(view(), wxEVT_LEFT_DOWN, x, y, true);
        skrvtest::sendMouse(view(), wxEVT_MOTION, x + dx / 2, y + dy / 2, true);
        skrvtest::sendMouse(view(), wxEVT_MOTION, x + dx, y + dy, true);
        skrvtest::sendMouse(view(), wxEVT_LEFT_UP, x + dx, y + dy, false);
        switcherPtr->selectElement(nullptr, true, false);
    }
    // The turn handle above the box's upper left corner, dragged 90 pixels
    // up in three steps: a quarter turn.
    void turnByMouse(entityBase *e) {
        switcherPtr->selectElement(nullptr, true, false);
        switcherPtr->selectElement(e, true, false);
        const box b = boxOf(e);
        const int x = col(b.left) - 5, y = line(b.top) - 5;
        skrvtest::sendMouse(view(), wxEVT_MOTION, x, y, false);
        ASSERT_EQ(view()->getEditMode(), EDIT_MODE_ROTATE_Z);
        skrvtest::sendMouse(view(), wxEVT_LEFT_DOWN, x, y, true);
        for (int step = 1; step <= 3; ++step) skrvtest::sendMouse(view(), wxEVT_MOTION, x, y - 30 * step, true);
        skrvtest::sendMouse(view(), wxEVT_LEFT_UP, x, y - 90, false);
        switcherPtr->selectElement(nullptr, true, false);
    }
    static box boxOf(entityBase *e) {
        e->updateOutput(true, false, false);
        box b;
        b.add(e->cornerTopLeft.x, e->cornerTopLeft.y);
        b.add(e->cornerBottomRight.x, e->cornerBottomRight.y);
        return b;
    }


    // Every row in one state: the page's box of each element, checked
    // against the host's commands, the view's capture and a mark.
    std::vector<box> checkState(const std::string &state) {
        SCOPED_TRACE(state);
        fixView();
        std::vector<box> page(ROW_COUNT);
        std::vector<unsigned> uids(ROW_COUNT, 0);
        viewTransform t;
        runInEngineThread([&] {
            const std::vector<entityBase *> found = elements();
            for (size_t i = 0; i < ROW_COUNT; ++i) {
                if (!found[i]) {
                    ADD_FAILURE() << ROWS[i].name << ": no single element in its cell";
                    continue;
                }
                entityBase *e = found[i];
                uids[i] = e->uid;
                switcherPtr->selectElement(nullptr, true, false);
                switcherPtr->selectElement(e, true, false);
                view()->updateGeometryFields(true);
                const DrawCanvas::geometryControls &g = view()->getGeometryControls();
                if (!g.position[0] || !g.size[0]) {
                    ADD_FAILURE() << "no geometry fields on the page";
                    continue;
                }
                const double x = g.position[0]->GetValueUnlimited(), y = g.position[1]->GetValueUnlimited();
                page[i].add(x, y);
                page[i].add(x + g.size[0]->GetValueUnlimited(), y - g.size[1]->GetValueUnlimited());
                const std::string d = differ(page[i], boxOf(e), 0.001);
                if (!d.empty()) ADD_FAILURE() << ROWS[i].name << ": page against the element's box: " << d;
            }
            switcherPtr->selectElement(nullptr, true, false);
            view()->Refresh();
            t = view()->getTransform();
        });
        settle(200);

        // The host's position commands: the upper left corner in
        // micrometres, the size in tenths of a micrometre.
        for (size_t i = 0; i < ROW_COUNT; ++i) {
            if (!uids[i] || exec("CmdSelEnt", long(uids[i])) != 1) continue;
            box host;
            const double x = getInt("CmdGetPosX") / 1000.0, y = getInt("CmdGetPosY") / 1000.0;
            host.add(x, y);
            host.add(x + getInt("CmdGetSizeX") / 10000.0, y - getInt("CmdGetSizeY") / 10000.0);
            const std::string d = differ(host, page[i], 0.01);
            if (!d.empty()) ADD_FAILURE() << ROWS[i].name << ": host's position commands against the page: " << d;
        }

        // The view's capture: what differs from the empty view within a
        // cell is that cell's element.
        const wxImage shot = capture(state);
        if (shot.IsOk() && shot.GetSize() == blank.GetSize()) {
            for (size_t i = 0; i < ROW_COUNT; ++i) {
                const row &r = ROWS[i];
                const int x0 = std::max(0, t.column(cellX(r) - 10, 0, 0)),
                          x1 = std::min(shot.GetWidth() - 1, t.column(cellX(r) + 10, 0, 0));
                const int y0 = std::max(0, t.row(0, cellY(r) + 10, 0)),
                          y1 = std::min(shot.GetHeight() - 1, t.row(0, cellY(r) - 10, 0));
                box drawn;
                for (int py = y0; py <= y1; ++py)
                    for (int px = x0; px <= x1; ++px)
                        if (shot.GetRed(px, py) != blank.GetRed(px, py) ||
                            shot.GetGreen(px, py) != blank.GetGreen(px, py) ||
                            shot.GetBlue(px, py) != blank.GetBlue(px, py))
                            drawn.add(t.screenToWorldX(px), t.screenToWorldY(t.clientHeight - py));
                // A pixel stands for the millimetres up to the next one.
                if (!drawn.empty()) {
                    drawn.right += 1 / t.zoom;
                    drawn.top += 1 / t.zoom;
                }
                const std::string d = differ(drawn, page[i], 0.5 + 1 / t.zoom);
                if (!d.empty()) ADD_FAILURE() << r.name << ": the view's capture against the page: " << d;
            }
        } else {
            ADD_FAILURE() << "the capture is " << shot.GetWidth() << " x " << shot.GetHeight()
                          << " pixels, the empty view was " << blank.GetWidth() << " x " << blank.GetHeight();
        }

        // A mark: the laser's lines and bitmaps in the scanner's log, and its picture.
        fs::remove(sim / "sim_log.jsonl");
        EXPECT_EQ(markOnce(), 1);
        std::string picture;
        EXPECT_TRUE(skrvtest::pollUntil(
            [&] {
                for (const std::string &l : chost::simLogLines(sim, "scanner", "png")) picture = chost::logField(l, "path");
                return !picture.empty();
            },
            30000))
            << "the scanner drew no picture";
        const std::vector<importtest::segment> lines = importtest::markedSegments(sim);
        const std::vector<box> bitmaps = markedBitmaps(sim);
        wxImage marked;
        if (!picture.empty()) {
            EXPECT_TRUE(marked.LoadFile(wxString::FromUTF8(picture), wxBITMAP_TYPE_PNG)) << picture;
        }
        for (size_t i = 0; i < ROW_COUNT; ++i) {
            const row &r = ROWS[i];
            auto inCell = [&](double x, double y) {
                return std::fabs(x - cellX(r)) < 10 && std::fabs(y - cellY(r)) < 10;
            };
            box laser;
            for (const importtest::segment &s : lines)
                if (inCell(s.x0 / 1000, s.y0 / 1000) && inCell(s.x1 / 1000, s.y1 / 1000)) {
                    laser.add(s.x0 / 1000, s.y0 / 1000);
                    laser.add(s.x1 / 1000, s.y1 / 1000);
                }
            for (const box &b : bitmaps)
                if (inCell((b.left + b.right) / 2, (b.top + b.bottom) / 2)) {
                    laser.add(b.left, b.top);
                    laser.add(b.right, b.bottom);
                }
            std::string d = differ(laser, page[i], 0.01);
            if (!d.empty()) ADD_FAILURE() << r.name << ": the laser's lines against the page: " << d;
            if (!marked.IsOk()) continue;
            // The picture shows the field's 100 mm around (0, 0), y upwards.
            const double mmPerPixel = 100.0 / marked.GetWidth();
            box ink;
            for (int py = 0; py < marked.GetHeight(); ++py)
                for (int px = 0; px < marked.GetWidth(); ++px) {
                    const double x = px * mmPerPixel - 50, y = 50 - py * mmPerPixel;
                    if (!inCell(x, y) || marked.GetRed(px, py) || marked.GetGreen(px, py) || marked.GetBlue(px, py))
                        continue;
                    ink.add(x, y);
                    ink.add(x + mmPerPixel, y - mmPerPixel);
                }
            d = differ(ink, page[i], 0.5);
            if (!d.empty()) ADD_FAILURE() << r.name << ": the scanner's picture against the page: " << d;
        }
        return page;
    }

    bool haveView = false;
    viewTransform fixed;
    wxImage blank;
};

TEST_F(SeeIsMarkTest, EveryKindAndFormatIsMarkedWhereItIsShown) {
    skrvtest::MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(writeFiles(base));
    startAsTheDesigner();
    steadyView();
    fixView();
    settle(200);
    blank = capture("empty");
    ASSERT_TRUE(blank.IsOk());

    for (const row &r : ROWS) ASSERT_NO_FATAL_FAILURE(make(r));
    const std::vector<box> made = checkState("made");
    // Drawn elements lie where they were dragged.
    for (size_t i = 0; i < ROW_COUNT; ++i) {
        const row &r = ROWS[i];
        const double x = cellX(r), y = cellY(r);
        box wanted;
        if (r.how == DRAW_BOX || r.how == HATCH) {
            wanted.add(x - 5, y - 4);
            wanted.add(x + 5, y + 4);
        } else if (r.how == DRAW_ROUND && std::string(r.what) == "Circle") {
            wanted.add(x - 5, y - 5);
            wanted.add(x + 5, y + 5);
        } else if (r.how == DRAW_DOT) {
            wanted.add(x, y);
        } else {
            continue;
        }
        // The mouse presses on whole pixels.
        const std::string d = differ(made[i], wanted, 1 / fixed.zoom + 0.01);
        if (!d.empty()) ADD_FAILURE() << r.name << ": not where it was drawn: " << d;
    }

    // Each element moved by the mouse, 3 mm right and 2 mm down.
    int dx = 0, dy = 0;
    runInEngineThread([&] {
        dx = int(std::lround(3 * fixed.zoom));
        dy = int(std::lround(2 * fixed.zoom));
        const std::vector<entityBase *> found = elements();
        for (size_t i = 0; i < ROW_COUNT; ++i) {
            SCOPED_TRACE(ROWS[i].name);
            if (found[i]) moveByMouse(found[i], dx, dy);
        }
    });
    const std::vector<box> moved = checkState("moved");
    for (size_t i = 0; i < ROW_COUNT; ++i) {
        box wanted = made[i];
        wanted.left += dx / fixed.zoom;
        wanted.right += dx / fixed.zoom;
        wanted.top -= dy / fixed.zoom;
        wanted.bottom -= dy / fixed.zoom;
        const std::string d = differ(moved[i], wanted, 0.01);
        if (!d.empty()) ADD_FAILURE() << ROWS[i].name << ": moved by the mouse: " << d;
    }

    // Each element that offers the handle turned by a quarter.
    int turns = 0;
    runInEngineThread([&] {
        const std::vector<entityBase *> found = elements();
        for (size_t i = 0; i < ROW_COUNT; ++i) {
            SCOPED_TRACE(ROWS[i].name);
            if (!found[i] || !ROWS[i].turns) continue;
            turnByMouse(found[i]);
            ++turns;
        }
    });
    const std::vector<box> turned = checkState("turned");
    for (size_t i = 0; i < ROW_COUNT; ++i) {
        if (!ROWS[i].turns) continue;
        EXPECT_NEAR(turned[i].right - turned[i].left, moved[i].top - moved[i].bottom, 0.01) << ROWS[i].name;
        EXPECT_NEAR(turned[i].top - turned[i].bottom, moved[i].right - moved[i].left, 0.01) << ROWS[i].name;
    }

    // Undo of every turn gives the moved project back, Redo the turned one.
    auto menu = [](int id, int times) {
        runInEngineThread([&] {
            for (int n = 0; n < times; ++n) {
                wxCommandEvent event(wxEVT_MENU, id);
                mainWindowPtr->GetEventHandler()->ProcessEvent(event);
            }
        });
    };
    menu(ID_MAINWIN_UNDO, turns);
    const std::vector<box> undone = checkState("undone");
    menu(ID_MAINWIN_REDO, turns);
    const std::vector<box> redone = checkState("redone");
    for (size_t i = 0; i < ROW_COUNT; ++i) {
        std::string d = differ(undone[i], moved[i], 0.01);
        if (!d.empty()) ADD_FAILURE() << ROWS[i].name << ": after Undo: " << d;
        d = differ(redone[i], turned[i], 0.01);
        if (!d.empty()) ADD_FAILURE() << ROWS[i].name << ": after Redo: " << d;
    }

    // Saved, and opened again as "skrivane saved.skrvp" opens it.
    const fs::path saved = base / "table.skrvp";
    ASSERT_EQ(exec("CmdSavePrj", saved), 1);
    skrv_exit_if();
    startAsTheDesigner(saved.string());
    steadyView();
    const std::vector<box> reopened = checkState("reopened");
    for (size_t i = 0; i < ROW_COUNT; ++i) {
        const std::string d = differ(reopened[i], turned[i], 0.01);
        if (!d.empty()) ADD_FAILURE() << ROWS[i].name << ": after opening again: " << d;
    }
    for (const ruvoMessageBoxCall &b : boxes.calls())
        if (b.style & wxICON_ERROR) ADD_FAILURE() << "error box: " << b.message;
}

}  // namespace

namespace {

// A mark of a project that gives the laser nothing says so: the host hears
// 24 as the run's result, the designer shows why in a box, and the scanner
// marked nothing. An element switched off is nothing to mark either; once
// switched on it is marked as usual, without the box.
TEST_F(SeeIsMarkTest, AMarkWithNothingToMarkSaysWhy) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    auto nothingBoxes = [&] {
        size_t n = 0;
        for (const ruvoMessageBoxCall &b : boxes.calls()) n += b.message.Contains("Nothing was marked");
        return n;
    };
    auto laserLines = [&] { return importtest::markedSegments(sim).size(); };

    EXPECT_EQ(markOnce(), RUVO_ERROR_NOT_APPLICABLE) << "an empty project";
    EXPECT_EQ(nothingBoxes(), 1u);
    EXPECT_EQ(laserLines(), 0u);

    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", -10000, "Y", -5000, "X", 10000, "Y", 5000, NULL), 1);
    ASSERT_EQ(exec("CmdSelEnt", long(uid)), 1);
    ASSERT_EQ(exec("CmdSetElemFlags", 1L), 1);
    EXPECT_EQ(markOnce(), RUVO_ERROR_NOT_APPLICABLE) << "its only element switched off";
    EXPECT_EQ(nothingBoxes(), 2u);
    EXPECT_EQ(laserLines(), 0u);

    ASSERT_EQ(exec("CmdSetElemFlags", 0L), 1);
    EXPECT_EQ(markOnce(), 1);
    EXPECT_EQ(nothingBoxes(), 2u);
    EXPECT_GE(laserLines(), 4u);
    for (const ruvoMessageBoxCall &b : boxes.calls())
        if ((b.style & wxICON_ERROR) && !b.message.Contains("Nothing was marked"))
            ADD_FAILURE() << "error box: " << b.message;
}

}  // namespace
