// The main canvas inside the engine's own window, started as a wxWidgets
// host starts it: the geometry tool bar of hosts without the "Geometry"
// page, the tools of the main tool bar and of the element plug-ins, the
// information window, the menu's project loads with their questions, the
// layer names and the milling-head depth rule.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/statline.h>
#include <wx/toolbar.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/viewPainter.h"
#include "drvx/drvx_geom_array.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/modal.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// A first start asks for the language in a modal dialog: closed unanswered.
using modalCloser = skrvtest::ModalCanceller;

template <typename T>
int countChildren(wxWindow *parent) {
    int n = 0;
    for (wxWindow *w : parent->GetChildren()) n += dynamic_cast<T *>(w) != nullptr;
    return n;
}

bool hasPage(const wxString &title) {
    wxNotebook *book = shellLayout.notebook;
    for (size_t i = 0; book && i < book->GetPageCount(); i++)
        if (book->GetPageText(i) == title) return true;
    return false;
}

entityPrimary *square(double x) {
    projectData *p = projectDataPtr;
    auto *e = new entityPrimary(engineInitPtr, p, p->rootGroup);
    const drvx_point points[] = {{x, 0, 0, 0}, {x + 10, 0, 0, 0}, {x + 10, 10, 0, 0}, {x, 10, 0, 0},
                                 {x, 0, 0, DRVX_POINT_LAST}};
    e->geometry = drvx_geom_realloc(nullptr, 5);
    std::memcpy(e->geometry, points, sizeof points);
    e->pointCount = 5;
    p->rootGroup->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    return e;
}

class CanvasWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        out = fs::path(skrvtest::outDir("canvas_window")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home = out / "home";
        fs::remove_all(out);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
    }
    void TearDown() override {
        if (skrv_is_active() == 1) skrv_exit_if();
        skrvtest::drainEvents(300);
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }
    void start(unsigned showUI) {
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", showUI & ~0x80u, "InitOEMFilePath", (home / "none.oem").c_str(),
                               NULL),
                  1);
        for (int i = 0; i < 5; i++) skrvtest::drainEvents(40);
        ASSERT_NE(switcherPtr, nullptr);
        canvas = switcherPtr->getDrawCanvas();
        ASSERT_NE(canvas, nullptr);
    }
    // A click on a tool of the main tool bar as the frame receives it.
    void clickTool(int id, bool checked) {
        wxToolBar *bar = shellLayout.mainToolbar;
        if (bar && bar->FindById(id)) bar->ToggleTool(id, checked);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked ? 1 : 0);
        event.SetEventObject(bar);
        wxWindow *target = shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host;
        target->ProcessWindowEvent(event);
    }

    modalCloser closer;
    fs::path out, home;
    DrawCanvas *canvas = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(CanvasWindowTest, GeometryToolBarTakesThePlaceOfThePage) {
    start(255 | SHOWUI_NO_PROPERTY_PANEL);
    EXPECT_FALSE(hasPage("Geometry"));
    EXPECT_TRUE(hasPage("Element"));
    wxControl *control = canvas->getPropertyToolbarControl();
    ASSERT_NE(control, nullptr);
    wxToolBar *bar = shellLayout.mainToolbar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(control->GetParent(), bar);
    // Six groups: mirror and centre buttons, four rows of value fields, five lines between.
    EXPECT_EQ(countChildren<wxStaticLine>(control), 5);
    EXPECT_EQ(countChildren<wxButton>(control), 6);
    EXPECT_EQ(countChildren<ruvoFloatCtrl>(control), 12);
    EXPECT_EQ(countChildren<wxCheckBox>(control), 1);
    const DrawCanvas::geometryControls &g = canvas->getGeometryControls();
    for (int i = 0; i < 3; i++) EXPECT_TRUE(g.mirror[i] && g.centre[i] && g.scale[i] && g.rotation[i]);
    EXPECT_GE(control->GetSize().y, 45);
    EXPECT_EQ(bar->GetMinSize().y, control->GetSize().y + 2);
    skrv_exit_if();
    skrvtest::drainEvents(200);

    start(255);
    EXPECT_TRUE(hasPage("Geometry"));
    EXPECT_EQ(canvas->getPropertyToolbarControl(), nullptr);
}

TEST_F(CanvasWindowTest, ToolsArmTheirModes) {
    start(255);
    switcherPtr->mayEditGeometry = true;
    clickTool(TOOLBAR_CMD_DRAW_DIRECTION, true);
    EXPECT_TRUE(directionArrowsShown);
    clickTool(TOOLBAR_CMD_DRAW_DIRECTION, false);
    EXPECT_FALSE(directionArrowsShown);
    clickTool(TOOLBAR_CMD_POINT_DRAG, true);
    EXPECT_TRUE(pointDragMode);
    clickTool(TOOL_MILLING_TAB, true);
    EXPECT_TRUE(millingTabMode);
    clickTool(TOOL_MILLING_TAB, false);
    EXPECT_FALSE(millingTabMode);

    // A command plug-in's tool adds its element at the end of the project;
    // a drawing plug-in's tool arms the next click.
    drvxExternalIOLib *command = nullptr, *drawing = nullptr;
    for (drvxExternalIOLib *lib : priPluginLibs->libs) {
        if (lib->isCommandElement() && !command) command = lib;
        if (!lib->isCommandElement() && !drawing) drawing = lib;
    }
    ASSERT_TRUE(command && drawing);
    square(0);
    clickTool(command->getToolId(), true);
    ASSERT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    EXPECT_EQ(projectDataPtr->rootGroup->children.back()->library, command);
    EXPECT_FALSE(projectSavedFlag);
    // With a slice selected the question about its slice group comes first
    // (placing into slices is not built: the element still goes to the end);
    // with "InitIntFlags" 0x1 there is no question.
    auto *slices = new entitySliceGroup(engineInitPtr, projectDataPtr, projectDataPtr->rootGroup);
    projectDataPtr->rootGroup->addChild(slices, nullptr, false, false);
    auto *slice = new entitySlice(engineInitPtr, projectDataPtr, slices);
    slices->addChild(slice, nullptr, false, false);
    for (uint32_t flags : {0u, 1u}) {
        engineInitPtr->intFlags = flags;
        canvas->selectOnly(slice);
        const size_t before = boxes.count();
        boxes.pushAnswer(wxNO);
        clickTool(command->getToolId(), true);
        const bool asked = boxes.count() == before + 1 && boxes.calls().back().caption == "Question";
        EXPECT_EQ(asked, flags == 0u) << flags;
        EXPECT_EQ(projectDataPtr->rootGroup->children.back()->library, command);
    }
    engineInitPtr->intFlags = 0;
    canvas->clearSelection();
    projectDataPtr->rootGroup->removeChild(slices, true, false);
    while (projectDataPtr->rootGroup->getChildCount() > 2)
        projectDataPtr->rootGroup->removeChild(projectDataPtr->rootGroup->children.back(), true, false);

    clickTool(drawing->getToolId(), true);
    EXPECT_TRUE(createOnNextClick);
    EXPECT_EQ(activeDrawPlugin, drawing);

    // A drawing template is armed by its menu id.
    if (!templateTable) templateTable = new std::map<int, wxString>;
    (*templateTable)[31001] = "arrow";
    wxCommandEvent chosen(wxEVT_MENU, 31001);
    canvas->ProcessWindowEvent(chosen);
    EXPECT_EQ(currentDrawTemplate, "arrow");

    // Without the editing right the tools change nothing.
    switcherPtr->mayEditGeometry = false;
    clickTool(TOOL_MILLING_TAB, true);
    EXPECT_FALSE(millingTabMode);
    clickTool(command->getToolId(), true);
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    switcherPtr->mayEditGeometry = true;

    // The login tool is there while user management is on, and asks in the
    // login dialog.
    for (bool on : {false, true}) {
        userPrivilegeInfo.userManagementEnabled = on;
        canvas->createStatusBitmaps();
        EXPECT_EQ(shellLayout.mainToolbar->GetToolEnabled(TOOL_USER_LOGIN), on);
    }
    userPrivilegeInfo.userManagementEnabled = false;
    closer.lastTitle.clear();
    clickTool(TOOL_USER_LOGIN, false);
    EXPECT_EQ(closer.lastTitle, "User Login");

    // The information window opens once and closes at the end of a run.
    for (const char *text : {"Running", "Again"}) {
        wxCommandEvent info(wxEVT_MENU, CANVAS_MENU_INFORMATION);
        info.SetClientData(new wxString(text));
        canvas->ProcessWindowEvent(info);
    }
    EXPECT_TRUE(canvas->isInformationShown());
    wxCommandEvent closed(wxEVT_MENU, CANVAS_MENU_INFORMATION_CLOSED);
    canvas->ProcessWindowEvent(closed);
    EXPECT_FALSE(canvas->isInformationShown());
}

TEST_F(CanvasWindowTest, MenuLoadsAskAndTakeWhatTheirKindTakes) {
    start(255);
    const std::string path = (out / "two.skrvp").string();
    square(0);
    square(20);
    ASSERT_EQ(canvas->saveProject(path, PROJECT_SAVE_ALL), RUVO_OK);
    EXPECT_TRUE(projectSavedFlag);

    // Unsaved changes and elements: the question first; No loads nothing.
    square(40);
    projectSavedFlag = false;
    boxes.pushAnswer(wxNO);
    const size_t asked = boxes.count();
    wxString payload, hardware, chosen;
    EXPECT_FALSE(canvas->showLoadDialog(ID_MAINWIN_OPEN, payload, hardware, chosen));
    ASSERT_EQ(boxes.count(), asked + 1);
    EXPECT_EQ(boxes.calls()[asked].caption, "Question");
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 3);
    EXPECT_TRUE(chosen.empty());

    // The kinds: hardware keeps the elements, insert adds, payload and a
    // new project replace them.
    EXPECT_TRUE(canvas->loadProject(path, ID_MAINWIN_LOADHWCONFIG));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 3);
    EXPECT_TRUE(canvas->loadProject(path, ID_MAINWIN_INSERT));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 5);
    EXPECT_TRUE(canvas->loadProject(path, ID_MAINWIN_LOADVECDATA));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    square(40);
    EXPECT_TRUE(canvas->loadProject(path, ID_MAINWIN_OPEN));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    EXPECT_TRUE(projectSavedFlag);

    // A missing file: the error box, the project as it was.
    const size_t before = boxes.count();
    projectSavedFlag = false;
    EXPECT_FALSE(canvas->loadProject((out / "missing.skrvp").string(), ID_MAINWIN_OPEN));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    EXPECT_FALSE(projectSavedFlag);
    ASSERT_EQ(boxes.count(), before + 1);
    EXPECT_TRUE(boxes.calls().back().message.Contains("Could not open file!"));
}

TEST_F(CanvasWindowTest, MenuDialogsOfTheFiveKinds) {
    start(255);
    const std::string path = (out / "two.skrvp").string();
    square(0);
    square(20);
    ASSERT_EQ(canvas->saveProject(path, PROJECT_SAVE_ALL), RUVO_OK);
    std::vector<ruvoFileDialogCall> asked;
    wxString answer = path;
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        asked.push_back(call);
        wxArrayString chosen;
        if (!answer.empty()) chosen.Add(answer);
        return chosen;
    });
    wxString payload, hardware, chosen;
    // Cancel loads nothing.
    answer.clear();
    EXPECT_FALSE(canvas->showLoadDialog(ID_MAINWIN_LOADVECDATA, payload, hardware, chosen));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    answer = path;

    const size_t boxesBefore = boxes.count();
    EXPECT_TRUE(canvas->showLoadDialog(ID_MAINWIN_LOADHWCONFIG, payload, hardware, chosen));
    EXPECT_EQ(hardware, "two.skrvp");
    EXPECT_EQ(chosen, wxString(path));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    EXPECT_TRUE(canvas->showLoadDialog(ID_MAINWIN_INSERT, payload, hardware, chosen));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 4);
    EXPECT_TRUE(canvas->showLoadDialog(ID_MAINWIN_LOADPENS, payload, hardware, chosen));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 4);
    // Saved just now (the loads leave the project unchanged): no question.
    EXPECT_TRUE(canvas->showLoadDialog(ID_MAINWIN_LOADVECDATA, payload, hardware, chosen));
    EXPECT_EQ(payload, "two.skrvp");
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    EXPECT_TRUE(canvas->showLoadDialog(ID_MAINWIN_OPEN, payload, hardware, chosen));
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 2);
    EXPECT_EQ(boxes.count(), boxesBefore);
    ruvoFileDialogSetTestHook(nullptr);

    const std::vector<std::pair<wxString, wxString>> expected = {
        {"Load payload data", "Vector data files|*.skrvv;*.SKRVV|All files|*"},
        {"Load hardware settings", "Hardware settings files|*.skrvh;*.SKRVH|All files|*"},
        {"Insert Project", ""},
        {"Load pens only", "Project files|*.skrvp;*.SKRVP|Vector data files|*.skrvv;*.SKRVV|All files|*"},
        {"Load payload data", ""},
        {"Load new project", ""}};
    ASSERT_EQ(asked.size(), expected.size());
    for (size_t i = 0; i < asked.size(); i++) {
        EXPECT_EQ(asked[i].title, expected[i].first);
        if (!expected[i].second.empty()) {
            EXPECT_EQ(asked[i].wildcard, expected[i].second);
        }
        EXPECT_TRUE(asked[i].style & wxFD_OPEN);
        EXPECT_EQ(asked[i].parent, canvas);
    }
    EXPECT_TRUE(asked.back().wildcard.StartsWith("Project files|*.skrvp;*.SKRVP|Hardware settings files"));
    // The dialog opens where the last file was chosen.
    EXPECT_EQ(asked.back().folder, wxString(out.string()));
}

TEST_F(CanvasWindowTest, PointEntriesWorkOnTheGridRows) {
    start(255);
    switcherPtr->mayEditGeometry = true;
    entityPrimary *e = square(0);  // (0,0) (10,0) (10,10) (0,10) (0,0 last)
    canvas->selectOnly(e);
    auto menu = [this](int id, std::vector<int> rows) {
        canvas->setPointGridRows(rows);
        wxCommandEvent event(wxEVT_MENU, id);
        canvas->ProcessWindowEvent(event);
    };
    // Before row 0 there is nothing; before row 1 the midpoint of 0 and 1.
    menu(CANVAS_MENU_INSERT_POINT_BEFORE, {0, 1});
    ASSERT_EQ(e->pointCount, 6u);
    EXPECT_DOUBLE_EQ(e->geometry[1].x, 5.0);
    EXPECT_DOUBLE_EQ(e->geometry[1].y, 0.0);
    // After the last row there is nothing; after row 2 the midpoint of 2 and 3.
    menu(CANVAS_MENU_INSERT_POINT_AFTER, {2, 5});
    ASSERT_EQ(e->pointCount, 7u);
    EXPECT_DOUBLE_EQ(e->geometry[3].x, 10.0);
    EXPECT_DOUBLE_EQ(e->geometry[3].y, 5.0);
    EXPECT_FALSE(projectSavedFlag);
    // One row is no line; two neighbouring rows cut the segment between them.
    menu(CANVAS_MENU_DELETE_LINES, {4});
    for (uint32_t i = 0; i + 1 < e->pointCount; i++) EXPECT_FALSE(e->geometry[i].flags & DRVX_POINT_LAST) << i;
    menu(CANVAS_MENU_DELETE_LINES, {4, 5});
    EXPECT_TRUE(e->geometry[4].flags & DRVX_POINT_LAST);
    // Deleting the last point of a stroke ends it one point earlier.
    menu(CANVAS_MENU_DELETE_POINTS, {6});
    ASSERT_EQ(e->pointCount, 6u);
    EXPECT_TRUE(e->geometry[5].flags & DRVX_POINT_LAST);
    // Without the editing right nothing changes.
    switcherPtr->mayEditGeometry = false;
    menu(CANVAS_MENU_INSERT_POINT_BEFORE, {1});
    EXPECT_EQ(e->pointCount, 6u);
}

TEST_F(CanvasWindowTest, LayerNamesLiveOnTheLayerPage) {
    start(255);
    wxString name;
    canvas->setLayerName(3, "Engraving");
    ASSERT_TRUE(canvas->getLayerName(3, name));
    EXPECT_EQ(name, "Engraving");
    // The names go into the file and come back from it.
    const std::string path = (out / "layers.skrvp").string();
    ASSERT_EQ(canvas->saveProject(path, PROJECT_SAVE_ALL), RUVO_OK);
    canvas->setLayerName(3, "Other");
    EXPECT_TRUE(canvas->loadProject(path, ID_MAINWIN_OPEN));
    ASSERT_TRUE(canvas->getLayerName(3, name));
    EXPECT_EQ(name, "Engraving");
    skrv_exit_if();
    skrvtest::drainEvents(200);

    start(255 | 0x40000000u);
    EXPECT_FALSE(hasPage("Layer"));
    EXPECT_FALSE(canvas->getLayerName(3, name));
}

TEST_F(CanvasWindowTest, ThicknessBecomesPassesOnAMillingHead) {
    start(255);
    projectData *p = projectDataPtr;
    auto openMilling = [p](int head) {
        p->cardState[head] = 1;
        p->cardInfo[head][112] = 0x80;
    };
    openMilling(1);
    entityPrimary *bound = square(0);
    bound->record.headFlags = ENTITY_HEAD_EXPLICIT | 1;
    bool applies = false;
    uint32_t head = 0;
    canvas->getDepthHead(bound, applies, &head);
    EXPECT_TRUE(applies);
    EXPECT_EQ(head, 1u);

    (*p->penLists[1])[0]->maxZIncrement = 1000;
    bound->record.pens[0] = 0;
    canvas->applyThickness(bound, 1, 2.5);
    EXPECT_EQ(bound->record.thickness, 2500);
    EXPECT_EQ(bound->record.repeatMarks, 2);
    EXPECT_EQ(bound->record.zOffsetPerRepeat, -833);
    canvas->applyThickness(bound, 1, 0.0);
    EXPECT_EQ(bound->record.repeatMarks, 0);
    EXPECT_EQ(bound->record.zOffsetPerRepeat, 0);

    // Two open milling heads: an unbound element never gets the split.
    openMilling(0);
    entityPrimary *unbound = square(20);
    canvas->getDepthHead(unbound, applies, &head);
    EXPECT_FALSE(applies);
    // A head that is open but no milling device does not take it either.
    p->cardInfo[1][112] = 0;
    canvas->getDepthHead(bound, applies, &head);
    EXPECT_FALSE(applies);
    for (int h = 0; h < 2; h++) p->cardState[h] = 0;
}

}  // namespace
