// The designer's import and its start with a project, as a user meets them:
// the engine started with the designer's own start keys in its own GUI
// thread (the default-settings project of the build: the simulated scanner
// with its 100 mm field centred on (0, 0)), the menu's import answered by
// the file dialog's test hook, the mouse arriving as window events, and
// what the simulated scanner marked read back from its log.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/treectrl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "designerSession.h"
#include "importedDrawing.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/screenGrab.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/events.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using namespace designertest;

class DesignerImportTest : public DesignerSession {
  protected:
    DesignerImportTest() : DesignerSession("designer_import") {}
};

// The import places a drawing with its middle (the middle of its bounding
// box) on the middle of scanner head 0's working area. The simulated
// scanner's field is 100 x 100 mm around (0, 0), so the DXF drawing of
// 65 x 20 mm (x 0..65, y 0..20 in the file) lands at x -32.5..32.5,
// y -10..10: the rectangle's lower left corner at (-32.5, -10), the circle
// at (27.5, 0). The views show it there at once, a click selects it there
// without moving it, the property page and the host's position commands
// read that place, and saved, opened again and marked it is drawn there.
TEST_F(DesignerImportTest, AnImportedDrawingLandsInTheMiddleOfTheFieldAndIsMarkedThere) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    const fs::path dxf = base / "drawing.dxf", saved = base / "drawing.skrvp";
    importtest::writeDxf(dxf);

    // The working area of head 0 is the simulated scanner's field.
    runInEngineThread([] {
        const projectSettings &s = projectDataPtr->settings;
        EXPECT_EQ(s.fieldOffsetX[0], -50000);
        EXPECT_EQ(s.fieldOffsetY[0], 50000);
        EXPECT_EQ(s.fieldSizeX[0], 100000);
        EXPECT_EQ(s.fieldSizeY[0], 100000);
    });

    wxRect area;
    wxImage before;
    runInEngineThread([&] {
        DrawCanvas *v = view();
        area = wxRect(v->ClientToScreen(wxPoint(0, 0)), v->GetClientSize());
        before = grabScreen(area);
    });
    ASSERT_TRUE(before.IsOk());

    importByMenu(dxf);
    const importtest::drawing placed{-32.5, -10};
    unsigned uid = 0;
    runInEngineThread([&] {
        entityGroup *root = projectDataPtr->rootGroup;
        ASSERT_EQ(root->getChildCount(), 1);
        entityBase *e = root->children.front();
        uid = e->uid;
        // What the views draw, before anything else touched the element.
        ASSERT_TRUE(e->outputValid) << "the placed element's drawing is up to date";
        ASSERT_NE(e->output, nullptr);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (uint32_t i = 0; i < e->pointCount; ++i) {
            minX = std::min(minX, e->output[i].x);
            maxX = std::max(maxX, e->output[i].x);
            minY = std::min(minY, e->output[i].y);
            maxY = std::max(maxY, e->output[i].y);
        }
        EXPECT_NEAR(minX, placed.left, 0.01);
        EXPECT_NEAR(maxX, placed.circleX() + 5, 0.01);
        EXPECT_NEAR(minY, placed.bottom, 0.01);
        EXPECT_NEAR(maxY, placed.top(), 0.01);
        EXPECT_NEAR(e->cornerTopLeft.x, placed.left, 0.01);
        EXPECT_NEAR(e->cornerTopLeft.y, placed.top(), 0.01);
    });

    // The screen shows the rectangle's left edge at its new place without a
    // click (a loaded machine paints late).
    int changed = 0, wanted = 0;
    auto leftEdgeShown = [&] {
        runInEngineThread([&] {
            const viewTransform &t = view()->getTransform();
            const wxImage after = grabScreen(area);
            ASSERT_TRUE(after.IsOk());
            ASSERT_EQ(after.GetSize(), before.GetSize());
            const int x = t.column(placed.left, 0, 0), top = t.row(0, placed.top() - 2, 0),
                      bottom = t.row(0, placed.bottom + 2, 0);
            ASSERT_GE(x - 1, 0);
            ASSERT_LT(bottom, after.GetHeight());
            wanted = (bottom - top) / 2;
            changed = designertest::changedRows(before, after, x, top, bottom);
        });
        return wanted > 0 && changed > wanted;
    };
    EXPECT_TRUE(skrvtest::pollUntil(leftEdgeShown, 30000)) << changed << " of " << wanted << " rows changed";

    // A click on the left edge selects the element where it is shown; the
    // property page reads that place.
    runInEngineThread([&] {
        DrawCanvas *v = view();
        const viewTransform &t = v->getTransform();
        const int x = t.column(placed.left, 0, 0), y = t.row(0, 0, 0);
        skrvtest::sendMouse(v, wxEVT_MOTION, x, y, false);
        skrvtest::sendMouse(v, wxEVT_LEFT_DOWN, x, y, true);
        skrvtest::sendMouse(v, wxEVT_LEFT_UP, x, y, false);
        ASSERT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);
        entityBase *e = projectDataPtr->selectionGroup->children.front();
        EXPECT_EQ(e->uid, uid);
        EXPECT_NEAR(e->cornerTopLeft.x, placed.left, 0.01) << "the click moved nothing";
        EXPECT_NEAR(e->cornerTopLeft.y, placed.top(), 0.01) << "the click moved nothing";
        v->updateGeometryFields(true);
        const DrawCanvas::geometryControls &g = v->getGeometryControls();
        ASSERT_NE(g.position[0], nullptr);
        EXPECT_NEAR(g.position[0]->GetValueUnlimited(), placed.left, 0.01);
        EXPECT_NEAR(g.position[1]->GetValueUnlimited(), placed.top(), 0.01);
    });

    // The host reads the same place (top left corner, micrometres).
    ASSERT_EQ(exec("CmdSelEnt", long(uid)), 1);
    EXPECT_EQ(getInt("CmdGetPosX"), -32500);
    EXPECT_EQ(getInt("CmdGetPosY"), 10000);

    // Saved, opened again and marked: drawn where it was placed.
    ASSERT_EQ(exec("CmdSavePrj", long(reinterpret_cast<intptr_t>(saved.c_str()))), 1);
    ASSERT_EQ(exec("CmdLoadPrj", long(reinterpret_cast<intptr_t>(saved.c_str()))), 1);
    EXPECT_EQ(markOnce(), 1);
    importtest::expectMarked(sim, placed, "marked after opening");
    for (const ruvoMessageBoxCall &box : boxes.calls())
        if (box.style & wxICON_ERROR) ADD_FAILURE() << "error box: " << box.message;
}

// An SVG drawing goes by the same rule: its box (x 10..75, y -30..-10 in
// the file, y upwards) is centred on (0, 0), whether its shapes stay one
// element or become a group of one element per colour, and is marked there.
TEST_F(DesignerImportTest, AnImportedSvgIsPlacedByTheSameRule) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    const fs::path svg = base / "drawing.svg";
    importtest::writeSvg(svg, "fill=\"none\" stroke=\"black\"");
    importByMenu(svg);
    const importtest::drawing placed{-32.5, -10};
    unsigned uid = 0;
    runInEngineThread([&] {
        ASSERT_EQ(projectDataPtr->rootGroup->getChildCount(), 1);
        entityBase *e = projectDataPtr->rootGroup->children.front();
        uid = e->uid;
        EXPECT_NEAR(e->cornerTopLeft.x, placed.left, 0.01);
        EXPECT_NEAR(e->cornerTopLeft.y, placed.top(), 0.01);
        EXPECT_NEAR(e->cornerBottomRight.x, placed.circleX() + 5, 0.01);
        EXPECT_NEAR(e->cornerBottomRight.y, placed.bottom, 0.01);
    });
    ASSERT_EQ(exec("CmdSelEnt", long(uid)), 1);
    EXPECT_EQ(getInt("CmdGetPosX"), -32500);
    EXPECT_EQ(getInt("CmdGetPosY"), 10000);
    EXPECT_EQ(markOnce(), 1);
    importtest::expectMarked(sim, placed, "marked");
    for (const ruvoMessageBoxCall &box : boxes.calls())
        if (box.style & wxICON_ERROR) ADD_FAILURE() << "error box: " << box.message;
}

// A drawing cut short (a copy that broke off, a file still being written)
// imported from the menu: its parameter dialog is asked once, and one error
// box says that the file ends early and where; nothing is added.
TEST_F(DesignerImportTest, ADrawingCutShortAsksOnceAndSaysOnceWhereItEnds) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    std::string dxf = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; dxf.size() < 12000; ++i)
        dxf += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n11\n" + std::to_string(i) + "\n21\n10\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
        "viewBox=\"0 0 100 100\">\n";
    for (int i = 0; svg.size() < 8000; ++i)
        svg += "  <rect x=\"" + std::to_string(i % 90) + "\" y=\"10\" width=\"5\" height=\"5\" stroke=\"black\"/>\n";
    svg += "</svg>\n";
    const struct {
        const char *name;
        std::string bytes;
    } cut[] = {{"cut.dxf", dxf.substr(0, 9000)}, {"cut.svg", svg.substr(0, 6000)}};
    for (const auto &c : cut) {
        SCOPED_TRACE(c.name);
        const fs::path file = base / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        const size_t before = boxes.count();
        int dialogs = 0;
        importByMenu(file, ID_MAINWIN_IMPORT, &dialogs);
        EXPECT_EQ(dialogs, 1) << "the parameters are asked once";
        std::vector<wxString> errors;
        const std::vector<ruvoMessageBoxCall> calls = boxes.calls();
        for (size_t i = before; i < calls.size(); ++i)
            if (calls[i].style & wxICON_ERROR) errors.push_back(calls[i].message);
        ASSERT_EQ(errors.size(), 1u) << "one message";
        EXPECT_TRUE(errors[0].Contains("ends early, in line")) << errors[0];
        EXPECT_TRUE(errors[0].Contains("cut short")) << errors[0];
        EXPECT_TRUE(errors[0].Contains(c.name)) << errors[0];
        runInEngineThread([] { EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 0); });
    }
}

// The designer started with a saved project (skrivane my.skrvp) lists the
// project's elements in the element tree, under its names, and marks the
// project as it was saved.
TEST_F(DesignerImportTest, AProjectNamedOnTheCommandLineIsListedInTheElementTree) {
    skrvtest::MessageBoxRecorder boxes;
    const fs::path saved = base / "two.skrvp";
    startAsTheDesigner();
    unsigned a = 0, b = 0;
    ASSERT_EQ(skrv_create_element(&a, "PriRectangle", 0, "X", -10000, "Y", -5000, "X", 10000, "Y", 5000, NULL), 1);
    ASSERT_EQ(skrv_create_element(&b, "PriRectangle", 0, "X", -20000, "Y", -15000, "X", 20000, "Y", 15000, NULL), 1);
    ASSERT_EQ(skrv_set_element_name(int(a), "inner", 5), 1);
    ASSERT_EQ(skrv_set_element_name(int(b), "outer", 5), 1);
    ASSERT_EQ(exec("CmdSavePrj", long(reinterpret_cast<intptr_t>(saved.c_str()))), 1);
    skrv_exit_if();

    startAsTheDesigner(saved.string());
    std::vector<std::string> listed;
    auto treeListsBoth = [&] {
        runInEngineThread([&] {
            listed.clear();
            EntityPanel *tree = shellLayout.entityPanel;
            ASSERT_NE(tree, nullptr);
            wxTreeItemIdValue cookie;
            for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
                 item = tree->GetNextChild(tree->GetRootItem(), cookie))
                listed.push_back(tree->GetItemText(item).utf8_string());
        });
        return listed.size() == 2;
    };
    // The tree is filled by the start itself; a short wait covers a slow paint.
    EXPECT_TRUE(skrvtest::pollUntil(treeListsBoth, 5000)) << listed.size() << " items listed";
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(listed[0].find("inner"), std::string::npos) << listed[0];
    EXPECT_NE(listed[1].find("outer"), std::string::npos) << listed[1];

    EXPECT_EQ(markOnce(), 1);
    EXPECT_FALSE(chost::simLogLines(sim, "scanner", "block").empty());
    for (const ruvoMessageBoxCall &box : boxes.calls())
        if (box.style & wxICON_ERROR) ADD_FAILURE() << "error box: " << box.message;
}

}  // namespace
