// A 3-D mesh in the designer as a user meets it: imported through the menu
// with the mesh dialog's offered values (scale 10, "Slice into layers",
// 1 mm apart), shown sliced in the main view, marked from the mark dialog
// opened with F2 and started with F3, and the layers the simulated scanner
// drew lie where the view shows them. A group whose layers are out of date
// asks before the mark dialog opens; F3 in that dialog still marks.
// Keys and clicks go through the display (XTest), so they reach the window
// that holds the keyboard focus, as a user's do.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "designerSession.h"
#include "elements/entitySliceGroup.h"
#include "elements/ui/sliceGroupPage.h"
#include "importedDrawing.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/shellIds.h"
#include "ruvo_controls.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"

namespace fs = std::filesystem;

namespace {

using namespace designertest;

// A box of 2 x 1 x 0.5 file units; OBJ keeps its height in y. At the
// dialog's scale of 10 it is 20 mm wide (x), 10 mm deep (y) and 5 mm high.
void writeBoxObj(const fs::path &path) {
    std::ofstream out(path);
    out << "v 0 0 0\nv 2 0 0\nv 2 0 1\nv 0 0 1\nv 0 0.5 0\nv 2 0.5 0\nv 2 0.5 1\nv 0 0.5 1\n"
           "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\n"
           "f 4 1 5\nf 4 5 8\n";
}

// A box in millimetres, y upwards.
struct area {
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
    bool empty() const { return left > right; }
    void add(double x, double y) {
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }
};
// The 20 x 10 mm box the tests import, as the import centres it on the field.
area importedBoxOutline() {
    area a;
    a.add(-10, -5);
    a.add(10, 5);
    return a;
}
std::string show(const area &a) {
    if (a.empty()) return "nothing";
    char text[160];
    std::snprintf(text, sizeof text, "x %.3f..%.3f, y %.3f..%.3f", a.left, a.right, a.bottom, a.top);
    return text;
}
bool near(const area &a, const area &b, double tolerance) {
    return !a.empty() && !b.empty() && std::fabs(a.left - b.left) <= tolerance &&
           std::fabs(a.right - b.right) <= tolerance && std::fabs(a.bottom - b.bottom) <= tolerance &&
           std::fabs(a.top - b.top) <= tolerance;
}

class DesignerSlicesTest : public DesignerSession {
  protected:
    DesignerSlicesTest() : DesignerSession("designer_slices") {}

    static entitySliceGroup *theGroup() {
        entityGroup *root = projectDataPtr->rootGroup;
        return root->children.size() == 1 ? dynamic_cast<entitySliceGroup *>(root->children.front()) : nullptr;
    }

    // What the main view draws now beyond the empty view, in millimetres
    // (a pixel stands for the millimetres up to the next one).
    area shownInView(const wxImage &blank, const std::string &name) {
        viewTransform t;
        runInEngineThread([&] {
            view()->Refresh();
            t = view()->getTransform();
        });
        settle(200);
        const wxImage shot = capture(name);
        area drawn;
        if (!shot.IsOk() || shot.GetSize() != blank.GetSize()) {
            ADD_FAILURE() << "the capture is " << shot.GetWidth() << " x " << shot.GetHeight()
                          << " pixels, the empty view " << blank.GetWidth() << " x " << blank.GetHeight();
            return drawn;
        }
        for (int py = 0; py < shot.GetHeight(); ++py)
            for (int px = 0; px < shot.GetWidth(); ++px)
                if (shot.GetRed(px, py) != blank.GetRed(px, py) || shot.GetGreen(px, py) != blank.GetGreen(px, py) ||
                    shot.GetBlue(px, py) != blank.GetBlue(px, py))
                    drawn.add(t.screenToWorldX(px), t.screenToWorldY(t.clientHeight - py));
        if (!drawn.empty()) {
            drawn.right += 1 / t.zoom;
            drawn.top += 1 / t.zoom;
        }
        zoom = t.zoom;
        return drawn;
    }
    // The view shows the whole field, with nothing selected: only the
    // elements themselves differ from the empty view.
    void fixView() {
        runInEngineThread([] {
            switcherPtr->selectElement(nullptr, true, false);
            switcherPtr->zoomToWorkingAreas();
            view()->Refresh();
        });
        settle(200);
    }

    static wxWindow *markDialog() {
        wxWindow *dialog = nullptr;
        runInEngineThread([&] { dialog = switcherPtr->getMarkDialog(); });
        return dialog;
    }
    static bool scannerPicture(const fs::path &sim) { return !chost::simLogLines(sim, "scanner", "png").empty(); }
    // Which window holds the keyboard focus, for the messages.
    static std::string focusHolder() {
        std::string holder = "no window";
        runInEngineThread([&] {
            if (wxWindow *w = wxWindow::FindFocus()) {
                wxWindow *top = wxGetTopLevelParent(w);
                holder = wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " in \"" +
                         (top ? top->GetLabel().utf8_string() : std::string()) + "\"";
            }
        });
        return holder;
    }
    // A key typed on the keyboard: it goes to the window that has the focus.
    static void typeKey(int key) {
        runInEngineThread([key] {
            wxUIActionSimulator keys;
            keys.Char(key);
        });
        drainEngine();
    }
    // The mark dialog is open and done with what it does when it shows
    // (a group out of date is sliced first): the user sees it, waiting.
    static bool markDialogWaits() {
        bool waiting = false;
        runInEngineThread([&] {
            wxWindow *dialog = switcherPtr->getMarkDialog();
            waiting = dialog && dialog->IsShownOnScreen();
            for (wxWindow *w : wxTopLevelWindows)
                if (w != dialog && w != mainWindowPtr && w->IsShown())
                    waiting = false;  // a progress window or a box still stands in front
        });
        return waiting;
    }
    // F3 typed into the open mark dialog marks: the scanner draws its
    // picture; Esc then closes the dialog.
    void markWithF3(const std::string &when) {
        ASSERT_TRUE(skrvtest::pollUntil(markDialogWaits, 60000)) << when << ": no mark dialog";
        settle(400);
        typeKey(WXK_F3);
        EXPECT_TRUE(skrvtest::pollUntil([&] { return scannerPicture(sim); }, 30000))
            << when << ": F3 in the mark dialog marked nothing; the keyboard focus is on " << focusHolder();
        // The run ends, then Esc closes the dialog (typed again while it stays).
        for (int tries = 0; tries < 60 && markDialog(); ++tries) {
            typeKey(WXK_ESCAPE);
            skrvtest::pollUntil([] { return markDialog() == nullptr; }, 1000);
        }
        if (wxWindow *left = markDialog()) {
            ADD_FAILURE() << when << ": Esc left the mark dialog open";
            runInEngineThread([left] {
                wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                left->GetEventHandler()->ProcessEvent(cancel);
            });
        }
    }
    // The laser's lines the scanner drew, and how many closed rectangles of
    // the box's outline they make.
    area markedArea(double *length) {
        area laser;
        *length = 0;
        for (const importtest::segment &s : importtest::markedSegments(sim)) {
            const double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0) / 1000;
            if (len < 0.001) continue;
            *length += len;
            laser.add(s.x0 / 1000, s.y0 / 1000);
            laser.add(s.x1 / 1000, s.y1 / 1000);
        }
        return laser;
    }

    double zoom = 1;
};

// The default road: the import slices the new group at once, the view shows
// its current layer where the mesh lies (centred on the field: x -10..10,
// y -5..5), F2 opens the mark dialog without a warning, F3 marks every
// layer, and every line the laser drew lies on what the view showed.
TEST_F(DesignerSlicesTest, AMeshImportedWithTheDialogsDefaultsIsShownSlicedAndMarkedAsShown) {
    skrvtest::MessageBoxRecorder boxes;
    const fs::path obj = base / "box.obj";
    writeBoxObj(obj);
    startAsTheDesigner();
    fixView();
    const wxImage blank = capture("empty");
    ASSERT_TRUE(blank.IsOk());

    importByMenu(obj);
    uint32_t layers = 0;
    area outline;
    runInEngineThread([&] {
        entitySliceGroup *group = theGroup();
        ASSERT_NE(group, nullptr) << "one slice group in the project";
        EXPECT_EQ(group->params.sliceDistance, 100000u) << "1 mm apart";
        EXPECT_FALSE(group->isRebuildPending()) << "sliced, not waiting for a reslice";
        layers = group->params.sliceCount;
        for (entityBase *child : group->children)
            if (child->type == ENTITY_TYPE_SLICE && child->output)
                for (uint32_t i = 0; i < child->pointCount; ++i) outline.add(child->output[i].x, child->output[i].y);
    });
    EXPECT_EQ(layers, 5u) << "a 5 mm high box in layers 1 mm apart";
    const area wanted = importedBoxOutline();
    EXPECT_TRUE(near(outline, wanted, 0.01)) << "the layers' outlines: " << show(outline);

    fixView();
    const area shown = shownInView(blank, "imported");
    EXPECT_TRUE(near(shown, wanted, 0.5 + 1 / zoom)) << "the view shows " << show(shown);

    // F2 in the main window, F3 in the mark dialog.
    fs::remove(sim / "sim_log.jsonl");
    runInEngineThread([] { mainWindowPtr->Raise(); });
    drainEngine();
    typeKey(WXK_F2);
    markWithF3("after the import");
    for (const ruvoMessageBoxCall &b : boxes.calls())
        if (b.message.Contains("not ready for marking") || (b.style & wxICON_ERROR))
            ADD_FAILURE() << "box: " << b.message;

    double length = 0;
    const area laser = markedArea(&length);
    EXPECT_TRUE(near(laser, shown, 0.5 + 1 / zoom)) << "marked " << show(laser) << ", shown " << show(shown);
    EXPECT_TRUE(near(laser, outline, 0.01)) << "marked " << show(laser) << ", the layers " << show(outline);
    // Every layer is the box's 60 mm outline.
    EXPECT_NEAR(length, 60.0 * layers, 0.5) << "laser-on length over " << layers << " layers";
}

// Layers out of date (the slice distance changed on the group's page while
// "Auto-slice 3D-meshes on change" is off): F2 warns that the group has to
// be resliced; after Yes the mark dialog slices it, and F3 typed into it
// marks the new layers, where the import placed the mesh and where the
// view then shows them.
TEST_F(DesignerSlicesTest, F3MarksInTheMarkDialogAfterTheNotReadyWarning) {
    wxImage blank;
    const fs::path obj = base / "box.obj";
    writeBoxObj(obj);
    {
        // The start's safety warning answered; the warning of the mark below
        // is a real box.
        skrvtest::MessageBoxRecorder startBoxes;
        startAsTheDesigner();
        fixView();
        blank = capture("empty");
        importByMenu(obj);
    }

    // Half a millimetre on the page: the group only notes that it is out of date.
    runInEngineThread([] {
        entitySliceGroup *group = theGroup();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(projectDataPtr->settings.settingsFlags & 0x8000u, 0u) << "auto-slice is off";
        switcherPtr->selectElement(group, true, false);
        auto *page = dynamic_cast<entitySliceGroupNotebookPage *>(group->getPage());
        ASSERT_NE(page, nullptr);
        page->setEntity(group);
        page->sliceDistance->SetValue(0.5);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, page->sliceDistance->GetId());
        enter.SetEventObject(page->sliceDistance);
        page->sliceDistance->GetEventHandler()->ProcessEvent(enter);
        EXPECT_TRUE(group->isRebuildPending()) << "the changed distance waits for a reslice";
        switcherPtr->selectElement(nullptr, true, false);
        mainWindowPtr->Raise();
    });
    drainEngine();
    settle(400);

    fs::remove(sim / "sim_log.jsonl");
    typeKey(WXK_F2);
    // The warning box, as the user sees it; a click on its Yes button.
    wxDialog *box = nullptr;
    ASSERT_TRUE(skrvtest::pollUntil(
        [&] {
            runInEngineThread([&] {
                for (wxWindow *w : wxTopLevelWindows)
                    if (auto *d = dynamic_cast<wxDialog *>(w))
                        if (d->IsShownOnScreen() && d->GetTitle() == "Warning") box = d;
            });
            return box != nullptr;
        },
        30000))
        << "F2 did not warn about the group out of date";
    settle(400);
    runInEngineThread([&] {
        wxWindow *yes = box->FindWindow(wxID_YES);
        ASSERT_NE(yes, nullptr) << "the box has a Yes button";
        wxUIActionSimulator mouse;
        mouse.MouseMove(yes->GetScreenRect().GetLeftTop() + wxPoint(yes->GetSize().x / 2, yes->GetSize().y / 2));
        mouse.MouseClick();
    });
    drainEngine();
    markWithF3("after the warning");

    runInEngineThread([] {
        entitySliceGroup *group = theGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->isRebuildPending());
        EXPECT_EQ(group->params.sliceCount, 10u) << "resliced half a millimetre apart";
        EXPECT_EQ(group->currentSliceNumber, 10) << "the last layer marked stays in view";
    });
    double length = 0;
    const area laser = markedArea(&length);
    EXPECT_NEAR(length, 60.0 * 10, 1) << "the new layers were marked";
    // Where the import placed the mesh: centred on the field.
    const area wanted = importedBoxOutline();
    EXPECT_TRUE(near(laser, wanted, 0.01)) << "marked " << show(laser);
    // And the view shows the new layers there.
    fixView();
    const area shown = shownInView(blank, "resliced");
    EXPECT_TRUE(near(shown, wanted, 0.5 + 1 / zoom)) << "the view shows " << show(shown);
}

}  // namespace
