// The designer as a user meets it: the engine started with the designer's
// own start keys in its own GUI thread, the element plug-ins beside it, a
// host creating elements by keys, and the user's mouse, keys and close
// button arriving as window events in the engine's thread.
#include <gtest/gtest.h>
#include <wx/aboutdlg.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "designerSession.h"
#include "dialogs/DlgSaveProject.h"
#include "elements/ui/moveGroupPage.h"
#include "elements/ui/splitGroupPages.h"
#include "markui/info/DlgLaser.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"
#include "settings/project/DlgProjectSettings.h"
#include "model/accounts/user_accounts.h"
#include "shell/startup/elementPluginStartup.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/aboutBox.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/mainMenu.h"
#include "shell/window/screenGrab.h"
#include "model/shellIds.h"
#include "shell/window/toolbars.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "skrivane.h"
#include "skrvtest/events.h"
#include "skrvtest/modal.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

skrvtest::ResultEvents events;

void onResult(int code, int a, int b, int, int, double) { events.add(code, a, b); }

std::vector<skrvtest::resultEvent> takeEvents() { return events.take(); }

bool waitUntil(const std::function<bool()> &done, int ms) { return skrvtest::pollUntil(done, ms); }

// The pixels of a view's picture that differ from its top-left one (the background).
long drawnPixels(const wxImage &image) {
    if (!image.IsOk()) return 0;
    const unsigned char r = image.GetRed(0, 0), g = image.GetGreen(0, 0), b = image.GetBlue(0, 0);
    long n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) != r || image.GetGreen(x, y) != g || image.GetBlue(x, y) != b) ++n;
    return n;
}

using designertest::drainEngine;
using designertest::waitForViewPaint;

const char *const SAFETY_TEXT =
    "Attention: This application is designed to control laser equipment which may effect a person's health or may "
    "otherwise cause damage. Prior to operation compliance with all relevant safety regulations including additional "
    "hardware-controlled safety measures has to be secured!";

// Starts and ends the engine as the designer does (its start keys, its
// own GUI thread), in a fresh home that has seen a start before (so no
// language question).
class DesignerUseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::path(skrvtest::outDir("designer_use")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        std::ofstream(home / ".skrvui").close();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        takeEvents();
    }
    void TearDown() override {
        skrv_exit_if();
        takeEvents();
    }
    void startAsTheDesigner() {
        const long paintsBefore = paints.count;
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitResCallback", &onResult, "InitProjFilePath", "", "InitCorrFilePath", "",
                               "InitCustomOperation", 0, "InitPostDefault", 1, NULL),
                  1);
        ASSERT_EQ(skrv_is_active(), 1);
        ASSERT_TRUE(waitForViewPaint(paints, paintsBefore)) << "the designer's view was never painted";
        runInEngineThread([] {
            ASSERT_NE(mainWindowPtr, nullptr);
            ASSERT_NE(switcherPtr, nullptr);
            mainWindowPtr->Raise();
        });
        drainEngine();
        // Elements go where the newcomer sees them: around the middle of the view.
        runInEngineThread([this] {
            DrawCanvas *v = view();
            const wxSize size = v->GetClientSize();
            double z = 0;
            v->getTransform().toWorld(size.x / 2, size.y / 2, &cx, &cy, &z);
        });
    }
    // The top view and its mapping, read in the engine's thread.
    DrawCanvas *view() { return switcherPtr ? switcherPtr->getDrawCanvas() : nullptr; }

    static void mouse(DrawCanvasBase *v, wxEventType type, int x, int y, bool left) {
        skrvtest::sendMouse(v, type, x, y, left);
    }
    // A user's click: the pointer arrives, the button goes down and up.
    static void click(DrawCanvasBase *v, int x, int y) {
        mouse(v, wxEVT_MOTION, x, y, false);
        mouse(v, wxEVT_LEFT_DOWN, x, y, true);
        mouse(v, wxEVT_LEFT_UP, x, y, false);
    }
    // A user's drag in steps, from where the pointer rests.
    static void drag(DrawCanvasBase *v, int x, int y, int dx, int dy) {
        mouse(v, wxEVT_MOTION, x, y, false);
        mouse(v, wxEVT_LEFT_DOWN, x, y, true);
        for (int step = 1; step <= 4; ++step) mouse(v, wxEVT_MOTION, x + dx * step / 4, y + dy * step / 4, true);
        mouse(v, wxEVT_LEFT_UP, x + dx, y + dy, false);
    }
    static entityBase *element(unsigned uid) { return projectDataPtr->rootGroup->findByUid(uid, true); }

    // A rectangle of 40 x 30 mm around the middle of the view, made by the host.
    unsigned rectangle() {
        unsigned uid = 0;
        auto um = [](double mm) { return static_cast<int>(std::lround(mm * 1000)); };  // micrometres
        EXPECT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", um(cx - 20), "Y", um(cy - 15), "X", um(cx + 20),
                                      "Y", um(cy + 15), NULL),
                  1);
        return uid;
    }
    // Window column and row of a point given relative to the middle of the view.
    int col(const viewTransform &t, double dx, double dy) const { return t.column(cx + dx, cy + dy, 0); }
    int row(const viewTransform &t, double dx, double dy) const { return t.row(cx + dx, cy + dy, 0); }

    // The user opens the project settings from the Settings menu, lets edit
    // change the dialog's fields and presses OK; true when OK closed it.
    static bool changeProjectSettings(std::function<void(DlgProjectSettings *)> edit) {
        struct pressOk : public wxEventFilter {
            int FilterEvent(wxEvent &event) override {
                if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
                auto *dialog = dynamic_cast<DlgProjectSettings *>(event.GetEventObject());
                if (!dialog) return Event_Skip;
                dialog->CallAfter([this, dialog] {
                    edit(dialog);
                    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                    ok.SetEventObject(dialog);
                    dialog->GetEventHandler()->ProcessEvent(ok);
                    // A refused page keeps it open: the test must not hang on it.
                    if (dialog->IsModal())
                        dialog->EndModal(wxID_CANCEL);
                    else
                        closedByOk = true;
                });
                return Event_Skip;
            }
            std::function<void(DlgProjectSettings *)> edit;
            std::atomic<bool> closedByOk{false};
        } ok;
        ok.edit = std::move(edit);
        {
            designertest::engineFilterScope okOn(ok);
            runInEngineThread([] {
                wxCommandEvent menu(wxEVT_MENU, ID_MAINWIN_PROJECT_SETTINGS);
                switcherPtr->GetEventHandler()->ProcessEvent(menu);
            });
        }
        return ok.closedByOk;
    }

    fs::path home;
    designertest::viewPaints paints;
    double cx = 0, cy = 0;  // middle of the view at the start, mm
};

// The project settings opened from the menu show their previews: views the
// canvas made for them through the preview maker the start-up registered.
// The custom dot preview draws the dot as its radius is typed.
TEST_F(DesignerUseTest, TheProjectSettingsPreviewsAreDrawnAndFollowTheEdits) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    bool seen = false;
    changeProjectSettings([&](DlgProjectSettings *dialog) {
        seen = true;
        EXPECT_NE(dynamic_cast<DrawCanvasBase *>(dialog->uiPreviewCanvas), nullptr);
        auto *dots = dynamic_cast<DrawCanvasBase *>(dialog->dotPreviewCanvas);
        ASSERT_NE(dots, nullptr);
        ASSERT_EQ(dots->getProject(), dialog->dotPreviewProject);
        const long before = drawnPixels(dots->renderImage());
        ruvoFloatCtrl *outer = dialog->customDotRadius[0];
        outer->ChangeValue("6");
        wxFocusEvent leave(wxEVT_KILL_FOCUS, outer->GetId());
        leave.SetEventObject(outer);
        outer->GetEventHandler()->ProcessEvent(leave);
        ASSERT_NE(dialog->dotPreviewElement, nullptr);
        EXPECT_GT(dialog->dotPreviewElement->pointCount, 0u);
        const wxImage after = dots->renderImage();
        EXPECT_GT(drawnPixels(after), before) << "the typed dot is not in the preview";
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        after.SaveFile(wxString::FromUTF8((home / "dot_preview.png").string()), wxBITMAP_TYPE_PNG);
    });
    EXPECT_TRUE(seen) << "the project settings did not open";
}

// Every element plug-in of the start has its tool, named by its plug-in.
TEST_F(DesignerUseTest, TheToolbarHasAToolForEveryElementPlugin) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    runInEngineThread([] {
        wxToolBar *bar = shellLayout.mainToolbar;
        ASSERT_NE(bar, nullptr);
        ASSERT_GE(elementPluginCount(), 17);
        int counted = 0;
        for (drvxExternalIOLibs *list : {priPluginLibs, addPluginLibs, postPluginLibs, inputPluginLibs}) {
            ASSERT_NE(list, nullptr);
            for (drvxExternalIOLib *lib : list->libs) {
                wxToolBarToolBase *tool = bar->FindById(lib->getToolId());
                ASSERT_NE(tool, nullptr) << lib->getPath();
                const pluginUiParameters *ui = lib->getUiParameters();
                EXPECT_FALSE(ui->description.empty()) << lib->getPath();
                EXPECT_EQ(tool->GetShortHelp(), translate(ui->description)) << lib->getPath();
                EXPECT_EQ(tool->GetLabel(), translate(ui->name)) << lib->getPath();
                // Attached kinds wait for an element to attach to.
                if (list != priPluginLibs) {
                    EXPECT_FALSE(tool->IsEnabled()) << lib->getPath();
                }
                ++counted;
            }
        }
        EXPECT_EQ(counted, elementPluginCount());
        EXPECT_EQ(static_cast<int>(pluginTools().size()), counted);
        const pluginUiParameters *rect = priPluginLibs->findByName("pexo_pri_rectangle")->getUiParameters();
        EXPECT_EQ(bar->FindById(priPluginLibs->findByName("pexo_pri_rectangle")->getToolId())->GetShortHelp(),
                  translate(rect->description));
    });
    // The window as the newcomer sees it, for a look.
    const std::string shot = (home / "designer_toolbar.png").string();
    runInEngineThread([&] { saveMainWindowSnapshot(shot); });
}

// What a host creates shows on the screen at once, without a view switch.
TEST_F(DesignerUseTest, AHostCreatedElementIsOnTheScreenAtOnce) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    wxRect area;
    wxImage before;
    runInEngineThread([&] {
        DrawCanvas *v = view();
        area = wxRect(v->ClientToScreen(wxPoint(0, 0)), v->GetClientSize());
        before = grabScreen(area);
    });
    ASSERT_TRUE(before.IsOk());
    const unsigned uid = rectangle();
    ASSERT_NE(uid, 0u);
    // Rows along the rectangle's left edge whose pixels the screen changed.
    int changed = 0, wanted = 0;
    auto edgeChanged = [&] {
        runInEngineThread([&] {
            const viewTransform &t = view()->getTransform();
            const wxImage after = grabScreen(area);
            ASSERT_TRUE(after.IsOk());
            ASSERT_EQ(after.GetSize(), before.GetSize());
            const int x = col(t, -20, 0), top = row(t, 0, 10), bottom = row(t, 0, -10);
            ASSERT_GE(x - 1, 0);
            ASSERT_LT(bottom, after.GetHeight());
            wanted = (bottom - top) / 2;
            changed = designertest::changedRows(before, after, x, top, bottom);
        });
        return wanted > 0 && changed > wanted;
    };
    // The screen follows within moments (a loaded machine paints late).
    EXPECT_TRUE(waitUntil(edgeChanged, 30000)) << changed << " of " << wanted << " rows changed";
}

// Selecting by a click reports the element; a drag that starts inside it
// moves it by the drag; its hatch goes along, also when Shift+arrow moves it.
TEST_F(DesignerUseTest, AClickSelectsADragInsideMovesAndTheHatchFollows) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    const unsigned rect = rectangle();
    unsigned hatch = 0;
    ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(rect), "Distance", 1000, NULL), 1);
    drainEngine();
    takeEvents();

    // Whether every point of the hatch lies inside the rectangle's outline.
    auto hatchInside = [&](double *left) {
        entityBase *r = element(rect), *h = element(hatch);
        EXPECT_NE(h, nullptr);
        if (!r || !h || !h->output || h->pointCount == 0) return false;
        if (left) *left = r->cornerTopLeft.x;
        for (uint32_t i = 0; i < h->pointCount; ++i) {
            const drvx_point &p = h->output[i];
            if (p.x < r->cornerTopLeft.x - 1e-3 || p.x > r->cornerBottomRight.x + 1e-3 ||
                p.y > r->cornerTopLeft.y + 1e-3 || p.y < r->cornerBottomRight.y - 1e-3)
                return false;
        }
        return true;
    };

    double zoom = 0;
    runInEngineThread([&] {
        DrawCanvas *v = view();
        const viewTransform &t = v->getTransform();
        zoom = t.zoom;
        ASSERT_TRUE(hatchInside(nullptr));
        // A click on the rectangle's top edge selects it.
        click(v, col(t, 0, 15), row(t, 0, 15));
        ASSERT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);
        EXPECT_EQ(projectDataPtr->selectionGroup->children.front()->uid, rect);
    });
    bool reported = false;
    for (const skrvtest::resultEvent &e : takeEvents())
        if (e.code == 10 && e.b == int(rect)) reported = true;
    EXPECT_TRUE(reported) << "event 10 names the selected element";

    // A drag that starts inside, away from the outline, moves it by the drag.
    double left = 0;
    const long paintsBeforeDrag = paints.count;
    runInEngineThread([&] {
        DrawCanvas *v = view();
        const viewTransform &t = v->getTransform();
        const int dx = static_cast<int>(std::lround(12 * t.zoom));
        drag(v, col(t, 5, 3), row(t, 5, 3), dx, 0);
        EXPECT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1) << "the drag keeps the selection";
        EXPECT_NEAR(element(rect)->cornerTopLeft.x, cx - 20 + dx / t.zoom, 0.01);
        EXPECT_TRUE(hatchInside(&left)) << "the hatch follows the mouse move";
    });
    EXPECT_TRUE(waitForViewPaint(paints, paintsBeforeDrag)) << "the drag redraws the view";
    runInEngineThread([&] { EXPECT_TRUE(hatchInside(nullptr)) << "and stays after the redraw"; });

    // Shift+Right moves the selection by 1 mm.
    runInEngineThread([&] {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_RIGHT;
        key.SetShiftDown(true);
        key.SetEventObject(mainWindowPtr);
        mainWindowPtr->GetEventHandler()->ProcessEvent(key);
        double moved = 0;
        EXPECT_TRUE(hatchInside(&moved)) << "the hatch follows Shift+arrow";
        EXPECT_NEAR(moved, left + 1, 1e-3);
    });
    EXPECT_GT(zoom, 0);
}

// Closing the window after an edit asks; Cancel keeps the window, No ends it.
TEST_F(DesignerUseTest, ClosingAfterAnEditAsksFirst) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    const unsigned rect = rectangle();
    ASSERT_NE(rect, 0u);
    runInEngineThread([&] {
        DrawCanvas *v = view();
        const viewTransform &t = v->getTransform();
        click(v, col(t, 0, 15), row(t, 0, 15));
        drag(v, col(t, 5, 3), row(t, 5, 3), 30, 0);
    });
    const size_t seen = boxes.count();
    boxes.pushAnswer(wxCANCEL);
    runInEngineThread([] { mainWindowPtr->Close(false); });
    EXPECT_TRUE(waitUntil([&] { return boxes.count() > seen; }, 30000)) << "Close asks";
    drainEngine();
    std::vector<ruvoMessageBoxCall> calls = boxes.calls();
    ASSERT_EQ(calls.size(), seen + 1);
    EXPECT_EQ(calls.back().message, "Current changes have not been saved!\nSave project before exiting?");
    EXPECT_EQ(calls.back().caption, "Question");
    EXPECT_EQ(skrv_is_active(), 1);
    bool windowThere = false;
    runInEngineThread([&] { windowThere = mainWindowPtr && mainWindowPtr->IsShown(); });
    EXPECT_TRUE(windowThere) << "Cancel keeps the window";

    boxes.pushAnswer(wxNO);
    runInEngineThread([] { mainWindowPtr->Close(false); });
    EXPECT_TRUE(waitUntil([] { return skrv_is_active() == 0; }, 30000)) << "No closes without saving";
    EXPECT_EQ(boxes.count(), seen + 2);
}

// The project settings are part of the project: after the user OK'd them,
// Quit asks to save as after an edit, also while the project holds no element.
TEST_F(DesignerUseTest, QuitAfterChangingTheProjectSettingsAsksFirst) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    runInEngineThread([] { ASSERT_FALSE(projectHasElements(projectDataPtr)); });
    ASSERT_TRUE(changeProjectSettings([](DlgProjectSettings *) {})) << "OK took the settings over";

    const size_t seen = boxes.count();
    boxes.pushAnswer(wxCANCEL);
    runInEngineThread([] {
        wxCommandEvent menu(wxEVT_MENU, ID_MAINWIN_EXIT);
        switcherPtr->GetEventHandler()->ProcessEvent(menu);
    });
    // The question comes within the close, before the engine's thread is back.
    std::vector<ruvoMessageBoxCall> calls = boxes.calls();
    ASSERT_EQ(calls.size(), seen + 1);
    EXPECT_EQ(calls.back().message, "Current changes have not been saved!\nSave project before exiting?");
    EXPECT_EQ(skrv_is_active(), 1) << "Cancel keeps the designer";

    boxes.pushAnswer(wxNO);
    runInEngineThread([] { mainWindowPtr->Close(false); });
    EXPECT_TRUE(waitUntil([] { return skrv_is_active() == 0; }, 30000)) << "No closes without saving";
    EXPECT_EQ(boxes.count(), seen + 2);
}

// Alt+F4 (the window's close) for a user without the right to quit says why
// nothing happens, and keeps the designer; with the right it closes.
TEST_F(DesignerUseTest, ClosingWithoutTheExitRightSaysWhy) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    // Outlives the test: the engine's thread reads the logged-in user.
    static UserData user("op", "Operator", "", 0);
    user.rights = int32_t(~uint32_t(PRIVILEGE_EXIT_APPLICATION));
    // Also after a failed check: the next tests start without accounts.
    struct accountsOff {
        ~accountsOff() {
            userPrivilegeInfo.userManagementEnabled = false;
            currentUser = nullptr;
        }
    } off;
    runInEngineThread([&] {
        userPrivilegeInfo.userManagementEnabled = true;
        currentUser = &user;
        switcherPtr->applyUserPrivileges(projectDataPtr);
    });
    const size_t seen = boxes.count();
    bool closed = true;
    // The refusal is told within the close, before the engine's thread is back.
    runInEngineThread([&] { closed = mainWindowPtr->Close(false); });
    EXPECT_FALSE(closed);
    EXPECT_EQ(skrv_is_active(), 1);
    std::vector<ruvoMessageBoxCall> calls = boxes.calls();
    ASSERT_EQ(calls.size(), seen + 1) << "the refusal is told";
    EXPECT_NE(calls.back().message.Find("\"Exit application\""), wxNOT_FOUND) << calls.back().message;

    // Nothing was changed: no question may come. Should one come all the
    // same, No answers it, not the default Yes that opens the file dialog.
    boxes.pushAnswer(wxNO);
    runInEngineThread([&] {
        user.rights = int32_t(PRIVILEGE_EXIT_APPLICATION);
        switcherPtr->applyUserPrivileges(projectDataPtr);
        mainWindowPtr->Close(false);
    });
    EXPECT_TRUE(waitUntil([] { return skrv_is_active() == 0; }, 30000));
    EXPECT_EQ(boxes.count(), seen + 1);
}

// A host that ends the engine and starts it again gets a new project with
// nothing to save, whatever the user changed and left unsaved before.
TEST_F(DesignerUseTest, AStartAfterAnExitHasNothingToSave) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    ASSERT_TRUE(changeProjectSettings([](DlgProjectSettings *) {}));
    ASSERT_NE(rectangle(), 0u);
    skrv_exit_if();
    ASSERT_EQ(skrv_is_active(), 0);

    startAsTheDesigner();
    const size_t seen = boxes.count();
    boxes.pushAnswer(wxNO);  // a wrong question ends the test, not the file dialog
    runInEngineThread([] { mainWindowPtr->Close(false); });
    EXPECT_TRUE(waitUntil([] { return skrv_is_active() == 0; }, 30000)) << "closed without a question";
    EXPECT_EQ(boxes.count(), seen) << (boxes.count() > seen ? boxes.calls().back().message : wxString());
}

// The axis buttons of the split and move group pages carry the names the
// user gave the axes on the motion axes page of the project settings, also
// when the names change after the pages were first shown.
TEST_F(DesignerUseTest, SplitAndMovePagesNameTheAxesAsTheProjectSettingsDo) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    const wxString names[2][4] = {{"Table", "Lift", "Turn", "Feed"}, {"Rot", "Tilt", "Belt", "Gate"}};
    ASSERT_TRUE(changeProjectSettings([&](DlgProjectSettings *d) {
        for (int c = 0; c < 2; ++c)
            for (int a = 0; a < 4; ++a)
                if (wxTextCtrl *alias = d->motion[c].axes[a].alias) alias->SetValue(names[c][a]);
    }));
    // Every axis button of a page against the names; the buttons counted.
    auto labelled = [](const axisRadioRows &rows, const wxString expected[2][4]) {
        int seen = 0;
        for (int axis = 0; axis < 8; ++axis)
            for (int role = 0; role < 3; ++role)
                if (wxRadioButton *b = rows.buttons[axis][role]) {
                    EXPECT_EQ(b->GetLabel(), expected[axis / 4][axis % 4]) << "axis " << axis << " role " << role;
                    ++seen;
                }
        return seen;
    };
    const unsigned rect = rectangle();
    ASSERT_NE(rect, 0u);
    auto command = [](int id) {
        runInEngineThread([id] {
            wxCommandEvent menu(wxEVT_MENU, id);
            switcherPtr->GetEventHandler()->ProcessEvent(menu);
        });
    };
    runInEngineThread([&] {
        DrawCanvas *v = view();
        const viewTransform &t = v->getTransform();
        click(v, col(t, 0, 15), row(t, 0, 15));
        ASSERT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);
    });
    command(ID_MAINWIN_GROUP_SPLIT);
    runInEngineThread([&] {
        auto *split = dynamic_cast<entitySplitGroupNotebookPage *>(splitGroupPage(nullptr, nullptr, nullptr, "", false));
        ASSERT_NE(split, nullptr) << "the split group's page is shown";
        EXPECT_GE(labelled(split->axes, names), 8);
    });
    // The split group, still selected, goes into a move group.
    command(ID_MAINWIN_GROUP_MOVE);
    entityBase *moveGroup = nullptr;
    runInEngineThread([&] {
        auto *move = dynamic_cast<entityMoveGroupNotebookPage *>(moveGroupPage(nullptr, nullptr, nullptr, ""));
        ASSERT_NE(move, nullptr) << "the move group's page is shown";
        EXPECT_GE(labelled(move->axes, names), 8);
        ASSERT_EQ(projectDataPtr->rootGroup->getChildCount(), 1);
        moveGroup = projectDataPtr->rootGroup->children.front();
    });
    ASSERT_NE(moveGroup, nullptr);

    // Renamed later: the page shown again follows.
    const wxString renamed[2][4] = {{"Xa", "Lift", "Turn", "Feed"}, {"Rot", "Tilt", "Belt", "Gate"}};
    ASSERT_TRUE(changeProjectSettings([](DlgProjectSettings *d) {
        if (wxTextCtrl *alias = d->motion[0].axes[0].alias) alias->SetValue("Xa");
    }));
    runInEngineThread([&] {
        switcherPtr->selectElement(moveGroup, true, false);
        auto *move = dynamic_cast<entityMoveGroupNotebookPage *>(moveGroupPage(nullptr, nullptr, nullptr, ""));
        ASSERT_NE(move, nullptr);
        EXPECT_GE(labelled(move->axes, renamed), 8);
    });
}

// The laser-safety warning fits an ordinary screen and shows all its text.
TEST_F(DesignerUseTest, TheSafetyWarningFitsAnOrdinaryScreen) {
    struct warningWatch : public wxEventFilter {
        int FilterEvent(wxEvent &event) override {
            if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
            auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject());
            if (!dialog) return Event_Skip;
            dialog->CallAfter([this, dialog] {
                if (dialog->GetTitle() == "Security Warning") {
                    width = dialog->GetSize().x;
                    for (wxWindow *child : dialog->GetChildren())
                        if (auto *label = dynamic_cast<wxStaticText *>(child))
                            text += (text.empty() ? "" : "\n") + label->GetLabel();
                    seen = true;
                }
                if (dialog->IsModal()) dialog->EndModal(wxID_OK);
            });
            return Event_Skip;
        }
        std::atomic<bool> seen{false};
        int width = 0;
        wxString text;
    } watch;
    designertest::addEngineFilter(&watch);
    startAsTheDesigner();
    const bool seen = waitUntil([&] { return watch.seen.load(); }, 30000);
    designertest::removeEngineFilter(&watch);
    ASSERT_TRUE(seen);
    EXPECT_GT(watch.width, 200);
    EXPECT_LE(watch.width, 1024);
    wxString shown = watch.text;
    shown.Replace("\n", " ");
    EXPECT_EQ(shown, wxString(SAFETY_TEXT)) << "shown as:\n" << watch.text;
    EXPECT_GT(watch.text.Freq('\n'), 0) << "broken into lines";
}

// Context menu and About box as a newcomer opens them.
TEST_F(DesignerUseTest, DuplicateNeedsASelectionAndAboutHasAPicture) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    const unsigned rect = rectangle();
    runInEngineThread([&] {
        DrawCanvas *v = view();
        std::unique_ptr<wxMenu> menu(v->buildContextMenu(false));
        EXPECT_FALSE(menu->IsEnabled(1010)) << "nothing selected: nothing to duplicate";
        const viewTransform &t = v->getTransform();
        click(v, col(t, 0, 15), row(t, 0, 15));
        ASSERT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);
        menu.reset(v->buildContextMenu(false));
        EXPECT_TRUE(menu->IsEnabled(1010));

        const wxAboutDialogInfo about = aboutBoxInfo(wxString(), wxString(), applicationIcon());
        ASSERT_TRUE(about.HasIcon());
        EXPECT_TRUE(about.GetIcon().IsOk());
        EXPECT_EQ(about.GetIcon().GetWidth(), 24);
    });
    EXPECT_NE(rect, 0u);
}

// What the designer does, counted while a dialog of the toolkit has the
// keys: idle and update-UI events, paints and timer ticks of its windows.
struct designerWork : public wxEventFilter {
    int FilterEvent(wxEvent &event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_IDLE)
            ++idle;
        else if (type == wxEVT_UPDATE_UI)
            ++updateUi;
        else if (type == wxEVT_PAINT)
            ++paint;
        else if (type == wxEVT_TIMER)
            ++timer;
        return Event_Skip;
    }
    std::atomic<long> idle{0}, updateUi{0}, paint{0}, timer{0};
};

// The toolkit's file dialog while its modal loop runs (the toolkit keeps it
// out of the list of top-level windows).
struct fileDialogWatch : public wxModalDialogHook {
    int Enter(wxDialog *dialog) override {
        if (auto *d = dynamic_cast<wxFileDialog *>(dialog)) open = d;
        return wxID_NONE;
    }
    void Exit(wxDialog *dialog) override {
        if (dialog == open) open = nullptr;
    }
    // Until the dialog is on the screen with what it shows first (a hang
    // only waits out the deadline).
    bool waitShown() {
        const bool shown = waitUntil(
            [&] {
                bool on = false;
                runInEngineThread([&] {
                    if (wxFileDialog *d = open) on = d->IsShownOnScreen();
                });
                return on;
            },
            30000);
        if (shown) drainEngine();
        return shown;
    }
    std::atomic<wxFileDialog *> open{nullptr};
};

// Save as, answered in the toolkit's own file dialog as a user does: it opens
// in the project's folder (a few hundred files), Ctrl+L and a full path typed
// key by key, Return. The designer's own work while the keys arrive stays
// within a few events a key, and Return saves to the typed path.
TEST_F(DesignerUseTest, ATypedPathInTheSaveDialogKeepsTheDesignerResponsiveAndReturnSaves) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    // Beside the test homes, for a path of a usual length to type.
    const fs::path folder = fs::path(skrvtest::outDir("designer_use")) / "jobs";
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    for (int i = 0; i < 300; ++i) std::ofstream(folder / ("plate_" + std::to_string(i) + ".skrvp")) << "x";
    runInEngineThread([&] { setProjectFile(wxString::FromUTF8(folder.string()), "first.skrvp"); });
    // The parts question after the file dialog: OK, as the user answers it.
    skrvtest::ModalEnder<DlgSaveProject> okParts(wxID_OK);
    designertest::engineFilterScope okPartsOn(okParts);
    fileDialogWatch fileDialog;
    runInEngineThread([&] {
        fileDialog.Register();
        switcherPtr->CallAfter([] {
            wxCommandEvent menu(wxEVT_MENU, ID_MAINWIN_SAVEAS);
            switcherPtr->GetEventHandler()->ProcessEvent(menu);
        });
    });
    ASSERT_TRUE(fileDialog.waitShown());
    wxString openedIn;
    runInEngineThread([&] { openedIn = fileDialog.open.load()->GetDirectory(); });
    EXPECT_EQ(fs::path(openedIn.utf8_string()), folder);

    designerWork work;
    designertest::engineFilterScope workOn(work);
    const std::string typed = (folder / "sub" / "typed.skrvp").string();
    runInEngineThread([] {
        wxUIActionSimulator keys;
        keys.Char('l', wxMOD_CONTROL);
    });
    drainEngine();
    for (char c : typed) {
        runInEngineThread([c] {
            wxUIActionSimulator keys;
            const char one[2] = {c, 0};
            keys.Text(one);  // with Shift where the character needs it
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a quick typist's pace
    }
    drainEngine();
    const long idle = work.idle, updateUi = work.updateUi, paint = work.paint, timer = work.timer;
    const long keys = long(typed.size()) + 1;
    const std::string counts = "keys " + std::to_string(keys) + ": idle " + std::to_string(idle) + ", update-UI " +
                               std::to_string(updateUi) + ", paint " + std::to_string(paint) + ", timer " +
                               std::to_string(timer);
    // A key brings a few idle times (the key's press and release, the
    // dialog's own redraws); none of them polls the designer's windows and
    // tools, which the dialog leaves untouchable meanwhile.
    EXPECT_LE(idle, keys * 20) << counts;
    EXPECT_LE(updateUi, keys) << counts;

    runInEngineThread([] {
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
    });

    // The dialog preset "first.skrvp" with "first" selected: typing over it
    // kept ".skrvp" behind the typed path; the file still has the typed name.
    const bool saved = waitUntil([&] { return fs::exists(typed); }, 30000);
    EXPECT_TRUE(saved) << "Return saves to the typed path";
    EXPECT_FALSE(fs::exists(typed + ".skrvp"));
    if (!saved)
        runInEngineThread([&] {
            if (wxFileDialog *d = fileDialog.open) d->EndModal(wxID_CANCEL);
        });
    wxString name;
    runInEngineThread([&] { name = getProjectFileName(); });
    EXPECT_EQ(name, "typed.skrvp");

    // The same path typed again over the preset name: the toolkit saw a new
    // name (the extension twice), so the replace question comes from us;
    // No writes nothing.
    const auto before = fs::last_write_time(typed);
    const size_t boxesBefore = boxes.count();
    boxes.pushAnswer(wxNO);
    runInEngineThread([] {
        switcherPtr->CallAfter([] {
            wxCommandEvent menu(wxEVT_MENU, ID_MAINWIN_SAVEAS);
            switcherPtr->GetEventHandler()->ProcessEvent(menu);
        });
    });
    ASSERT_TRUE(fileDialog.waitShown());
    const std::string typedName = fs::path(typed).filename().string();
    for (char c : typedName) {
        runInEngineThread([c] {
            wxUIActionSimulator keys;
            const char one[2] = {c, 0};
            keys.Text(one);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    drainEngine();
    runInEngineThread([] {
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
    });
    const bool asked = waitUntil([&] { return boxes.count() > boxesBefore; }, 30000);
    EXPECT_TRUE(asked) << "asked before the typed file is replaced";
    if (asked) {
        EXPECT_NE(boxes.calls().back().message.Find("typed.skrvp"), wxNOT_FOUND);
    }
    EXPECT_TRUE(waitUntil([&] { return fileDialog.open.load() == nullptr; }, 30000));
    EXPECT_EQ(fs::last_write_time(typed), before);
    runInEngineThread([&] { fileDialog.Unregister(); });
}

// Toggle Laser (the dialog the user opened at the screen's corner, over the
// menus and cut off) opens over the main window, whole on the screen; after
// the user closed it somewhere it opens there again, and a place past the
// screen's edge brings it back whole onto the screen.
TEST_F(DesignerUseTest, ToggleLaserOpensOverTheMainWindowAndWholeOnTheScreen) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    // Opens the dialog as the toggle-laser command does (here without
    // devices: the test's engine has none), reads where it is and closes it.
    auto openAndMeasure = [](wxRect &dialog, wxRect &parent, wxRect &screen) {
        DlgLaser *d = nullptr;
        runInEngineThread([&] {
            d = new DlgLaser(projectDataPtr, switcherPtr, engineInitPtr);
            d->Show();
        });
        const bool shown = waitUntil(
            [&] {
                bool onScreen = false;
                runInEngineThread([&] { onScreen = d->IsShownOnScreen(); });
                return onScreen;
            },
            30000);
        EXPECT_TRUE(shown);
        drainEngine();
        runInEngineThread([&] {
            dialog = d->GetScreenRect();
            parent = mainWindowPtr->GetScreenRect();
            screen = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(d)))).GetClientArea();
            d->Destroy();
        });
        drainEngine();
    };
    auto whollyOn = [](const wxRect &dialog, const wxRect &screen) { return screen.Contains(dialog); };

    wxRect dialog, parent, screen;
    openAndMeasure(dialog, parent, screen);
    ASSERT_GT(dialog.width, 50);
    EXPECT_TRUE(whollyOn(dialog, screen)) << dialog.x << "," << dialog.y << " " << dialog.width << "x" << dialog.height;
    const wxPoint middle(dialog.x + dialog.width / 2, dialog.y + dialog.height / 2);
    const wxPoint parentMiddle(parent.x + parent.width / 2, parent.y + parent.height / 2);
    EXPECT_NEAR(middle.x, parentMiddle.x, 2) << "over the main window, not in the screen's corner";
    EXPECT_NEAR(middle.y, parentMiddle.y, 2);

    // Closed at a place of its own: opens there again.
    runInEngineThread([] {
        projectDataPtr->machine.laserDialogPosition[0] = 300;
        projectDataPtr->machine.laserDialogPosition[1] = 200;
    });
    openAndMeasure(dialog, parent, screen);
    EXPECT_EQ(dialog.GetPosition(), wxPoint(300, 200));

    // A place past the screen's edge (a larger screen before): whole on it.
    runInEngineThread([&] {
        projectDataPtr->machine.laserDialogPosition[0] = screen.GetRight() - 10;
        projectDataPtr->machine.laserDialogPosition[1] = screen.GetBottom() - 10;
    });
    openAndMeasure(dialog, parent, screen);
    EXPECT_TRUE(whollyOn(dialog, screen)) << dialog.x << "," << dialog.y << " " << dialog.width << "x" << dialog.height;
    EXPECT_EQ(dialog.GetBottomRight(), screen.GetBottomRight());
}

// The parts question of a save, answered in the designer: it asks at Save
// until the user ticks "Don't show this dialogue again", keeps the parts
// chosen for the next saves, and "Save project with options" always asks.
TEST_F(DesignerUseTest, SaveAsksWhichPartsUntilToldNotToAndRemembersTheAnswer) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    // Answers each question: pens off, "Don't show" ticked, OK pressed.
    struct partsAnswer : public wxEventFilter {
        int FilterEvent(wxEvent &event) override {
            if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
            auto *dialog = dynamic_cast<DlgSaveProject *>(event.GetEventObject());
            if (!dialog) return Event_Skip;
            ++asked;
            dialog->CallAfter([dialog] {
                std::function<void(wxWindow *)> tick = [&](wxWindow *w) {
                    for (wxWindow *child : w->GetChildren()) {
                        if (auto *box = dynamic_cast<wxCheckBox *>(child)) {
                            if (box->GetLabel() == translate("Pens (Laser and Scanner Parameters)")) box->SetValue(false);
                            if (box->GetLabel() == translate("Don't show this dialogue again")) box->SetValue(true);
                        }
                        tick(child);
                    }
                };
                tick(dialog);
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(dialog);
                dialog->GetEventHandler()->ProcessEvent(ok);
            });
            return Event_Skip;
        }
        std::atomic<int> asked{0};
    } answer;
    designertest::engineFilterScope answerOn(answer);
    const fs::path file = home / "saved.skrvp";
    runInEngineThread([&] {
        DlgSaveProject::saveChoices = saveProjectChoices();
        setProjectFile(wxString::FromUTF8(home.string()), "saved.skrvp");
    });
    auto command = [](int id) {
        int result = 0;
        runInEngineThread([&] {
            wxCommandEvent menu(wxEVT_MENU, id);
            switcherPtr->GetEventHandler()->ProcessEvent(menu);
            result = switcherPtr->getCommandResult();
        });
        return result;
    };
    EXPECT_EQ(command(ID_MAINWIN_SAVE), 1);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(DlgSaveProject::getSelection(), 1 | 4) << "the parts chosen are kept";
    fs::remove(file);
    EXPECT_EQ(command(ID_MAINWIN_SAVE), 1);
    EXPECT_EQ(answer.asked, 1) << "not asked again";
    EXPECT_TRUE(fs::exists(file));
    // The hardware-settings save writes its one part without asking.
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &) {
        wxArrayString paths;
        paths.Add(wxString::FromUTF8((home / "hw.skrvh").string()));
        return paths;
    });
    command(ID_MAINWIN_SAVEHWCONFIG);
    EXPECT_TRUE(fs::exists(home / "hw.skrvh"));
    EXPECT_EQ(answer.asked, 1);
    // Save with options asks again, and from then on Save asks again too.
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &) {
        wxArrayString paths;
        paths.Add(wxString::FromUTF8(file.string()));
        return paths;
    });
    EXPECT_EQ(command(ID_MAINWIN_SAVEASEXT), 1);
    EXPECT_EQ(answer.asked, 2);
    ruvoFileDialogSetTestHook(nullptr);
    EXPECT_EQ(command(ID_MAINWIN_SAVE), 1);
    EXPECT_EQ(answer.asked, 3);
    runInEngineThread([] { DlgSaveProject::saveChoices = saveProjectChoices(); });
}

// After the split view the top view shows the working area in its middle.
TEST_F(DesignerUseTest, TheTopViewIsCentredAfterTheSplitView) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    // The buttons at the lower edge of a view: split view, then the top view alone.
    auto pressViewButton = [this](int left, bool inRightView) {
        const long paintsBefore = paints.count;
        runInEngineThread([left, inRightView] {
            DrawCanvasBase *v = inRightView ? switcherPtr->getRightView() : switcherPtr->getDrawCanvas();
            ASSERT_NE(v, nullptr);
            const int y = v->GetClientSize().y - 20;
            mouse(v, wxEVT_MOTION, left + 13, y, false);
            mouse(v, wxEVT_LEFT_DOWN, left + 13, y, true);
            mouse(v, wxEVT_LEFT_UP, left + 13, y, false);
        });
        // The views laid out anew and painted.
        EXPECT_TRUE(waitForViewPaint(paints, paintsBefore));
        drainEngine();
    };
    pressViewButton(155, false);
    int type = 0;
    runInEngineThread([&] { type = switcherPtr->getViewType(); });
    ASSERT_EQ(type, VIEW_SPLIT);
    // In the split view the top view is a quarter; the right view has the top-view button.
    pressViewButton(32, true);
    runInEngineThread([&] {
        ASSERT_EQ(switcherPtr->getViewType(), VIEW_TOP);
        DrawCanvas *v = view();
        const viewTransform &t = v->getTransform();
        const projectSettings &s = projectDataPtr->settings;
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
            if (!isHeadInUse(projectDataPtr, h)) continue;
            minX = std::min(minX, s.fieldOffsetX[h] / 1000.0);
            maxX = std::max(maxX, (s.fieldOffsetX[h] + s.fieldSizeX[h]) / 1000.0);
            maxY = std::max(maxY, s.fieldOffsetY[h] / 1000.0);
            minY = std::min(minY, (s.fieldOffsetY[h] - s.fieldSizeY[h]) / 1000.0);
        }
        ASSERT_LT(minX, maxX);
        const wxSize size = v->GetClientSize();
        EXPECT_NEAR(t.column((minX + maxX) / 2, 0, 0), size.x / 2, 3);
        EXPECT_NEAR(t.row(0, (minY + maxY) / 2, 0), size.y / 2, 3);
        // And the whole working area is in sight.
        EXPECT_GE(t.column(minX, 0, 0), 0);
        EXPECT_LE(t.column(maxX, 0, 0), size.x);
    });
}

// The text tool fills the box the user drags: the whole text (its
// descenders and the width of every character included) lies inside the
// box, as large as the box allows in the font's proportions, so it reaches
// across the box one way or the other. Boxes wide, flat, tall and square,
// the first from (-40, 20) to (40, -20) mm, each dragged on the main view.
TEST_F(DesignerUseTest, TextDraggedIntoABoxFillsItAndStaysInside) {
    skrvtest::MessageBoxRecorder boxes;
    startAsTheDesigner();
    struct dragBox {
        double x0, y0, x1, y1;  // press and release, mm
    };
    const dragBox drags[] = {
        {-40, 20, 40, -20},  // 80 x 40
        {-15, 5, 15, -5},    // 30 x 10
        {-3, 20, 3, -20},    // 6 x 40, tall
        {-12, -12, 12, 12},  // 24 x 24, dragged upwards
        {40, -2, -40, 2},    // 80 x 4, dragged to the left
    };
    for (const dragBox &d : drags) {
        SCOPED_TRACE(::testing::Message() << "dragged from (" << d.x0 << ", " << d.y0 << ") to (" << d.x1 << ", "
                                          << d.y1 << ")");
        runInEngineThread([&] {
            DrawCanvas *v = view();
            ASSERT_NE(v, nullptr);
            switcherPtr->mayEditGeometry = true;
            projectDataPtr->settings.settingsFlags &= ~0x40u;  // no snapping to the grid
            drvxExternalIOLib *text = priPluginLibs->findByName("pexo_pri_text");
            ASSERT_NE(text, nullptr);
            // The user picks the text tool on the tool bar.
            wxToolBar *bar = shellLayout.mainToolbar;
            if (bar && bar->FindById(text->getToolId())) bar->ToggleTool(text->getToolId(), true);
            wxCommandEvent pick(wxEVT_MENU, text->getToolId());
            pick.SetInt(1);
            pick.SetEventObject(bar);
            mainWindowPtr->GetEventHandler()->ProcessEvent(pick);
            const size_t before = projectDataPtr->rootGroup->children.size();

            const viewTransform &t = v->getTransform();
            const int c0 = t.column(d.x0, d.y0, 0), r0 = t.row(d.x0, d.y0, 0);
            const int c1 = t.column(d.x1, d.y1, 0), r1 = t.row(d.x1, d.y1, 0);
            mouse(v, wxEVT_MOTION, c0, r0, false);
            mouse(v, wxEVT_LEFT_DOWN, c0, r0, true);
            for (int step = 1; step <= 4; ++step)
                mouse(v, wxEVT_MOTION, c0 + (c1 - c0) * step / 4, r0 + (r1 - r0) * step / 4, true);
            mouse(v, wxEVT_LEFT_UP, c1, r1, false);
            ASSERT_EQ(projectDataPtr->rootGroup->children.size(), before + 1) << "the drag made one text";

            entityBase *e = projectDataPtr->rootGroup->children.back();
            e->updateOutput(true, false, false);
            ASSERT_NE(e->output, nullptr);
            ASSERT_GT(e->pointCount, 10u);
            double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
            for (uint32_t i = 0; i < e->pointCount; ++i) {
                minX = std::min(minX, e->output[i].x), maxX = std::max(maxX, e->output[i].x);
                minY = std::min(minY, e->output[i].y), maxY = std::max(maxY, e->output[i].y);
            }
            // The mouse presses on whole pixels.
            const double pixel = 1 / t.zoom + 0.001;
            const double left = std::min(d.x0, d.x1), right = std::max(d.x0, d.x1);
            const double bottom = std::min(d.y0, d.y1), top = std::max(d.y0, d.y1);
            EXPECT_GE(minX, left - pixel);
            EXPECT_LE(maxX, right + pixel);
            EXPECT_GE(minY, bottom - pixel);
            EXPECT_LE(maxY, top + pixel);
            const double filled = std::max((maxX - minX) / (right - left), (maxY - minY) / (top - bottom));
            EXPECT_GT(filled, 1 - 2 * pixel / std::min(right - left, top - bottom))
                << "text x " << minX << ".." << maxX << ", y " << minY << ".." << maxY;
            // Out of the way of the next box.
            switcherPtr->selectElement(nullptr, true, false);
            projectDataPtr->rootGroup->removeChild(e, true, true);
            v->Refresh();
        });
        drainEngine();
    }
    for (const ruvoMessageBoxCall &b : boxes.calls())
        if (b.style & wxICON_ERROR) ADD_FAILURE() << "error box: " << b.message;
}

}  // namespace
