// The engine's user interface in a wxWidgets host: the own main frame with
// its panes, menus, toolbars and status bar, the split view, branding, the
// hidden-menu file, the embedded build into a host's window, and the end of
// the interface when the frame is closed. Screenshots go to the test output
// folder (shell_window/*.png).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/ProjectionWin.h"
#include "marking/dataProcessing.h"
#include "marking/links/factoryLinks.h"
#include "model/elements/entityGroup.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "settings/language_settings.h"
#include "settings/tests/languageDialogCloser.h"
#include "shell/interface/pendingCommands.h"
#include "shell/startup/startupLinks.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/keyProfile.h"
#include "shell/window/mainMenu.h"
#include "shell/window/recentProjects.h"
#include "shell/window/screenGrab.h"
#include "model/shellIds.h"
#include "shell/window/toolBitmaps.h"
#include "dialogs/windowPlacement.h"
#include "ruvo_filedlg.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// The engine must never end the test's process: a process that ends before
// every test ran fails instead of passing by accident.
bool allTestsRan = false;
void failOnEarlyExit() {
    if (!allTestsRan) {
        std::fprintf(stderr, "the process ended before the tests finished\n");
        std::_Exit(3);
    }
}
class EarlyExitGuard : public ::testing::Environment {
  public:
    void SetUp() override { std::atexit(failOnEarlyExit); }
    void TearDown() override { allTestsRan = true; }
};
const auto *guard = ::testing::AddGlobalTestEnvironment(new EarlyExitGuard);

std::vector<int> events;
void onResult(int code, int, int, int, int, double, void *, void *) { events.push_back(code); }
int countEvents(int code) { return static_cast<int>(std::count(events.begin(), events.end(), code)); }

std::string readFile(const fs::path &p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeFile(const fs::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class ShellWindowTest : public ::testing::Test {
  protected:
    skrvtest::languageDialogCloser languageCloser;
    void SetUp() override {
        wxEvtHandler::AddFilter(&languageCloser);
        out = skrvtest::outDir("shell_window");
        home = fs::path(out) / "home" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        config = new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string());
        delete wxConfigBase::Set(config);
        hiddenMenuIds.clear();
        events.clear();
        noBranding = (home / "no-skrv.oem").string();
    }
    void TearDown() override {
        skrv_exit_if();
        skrvtest::drainEvents(300);
        wxEvtHandler::RemoveFilter(&languageCloser);
        hiddenMenuIds.clear();
        delete wxConfigBase::Set(nullptr);
    }

    // A machine-settings file with the window's place and size.
    void storeWindowPlace(int x, int y, int w, int h, int32_t flags = 0) {
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;  // as on a first start
        m.mainWindowX = x;
        m.mainWindowY = y;
        m.mainWindowWidth = w;
        m.mainWindowHeight = h;
        m.flags = flags;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    }

    int start(uint32_t showUI, const std::string &oem, int intFlags = 0) {
        int count = 0;
        return skrv_init_if(&count, "InitShowUI", showUI, "InitIntFlags", intFlags, "InitOEMFilePath", oem.c_str(),
                            "InitResCallback2", &onResult, NULL);
    }

    // The whole frame as it is on the screen (menu bar, toolbars and status
    // bar included), through the engine's own window snapshot.
    void screenshot(wxWindow *window, const char *name) {
        ASSERT_NE(window, nullptr);
        window->Raise();
        window->Refresh();
        window->Update();
        // A window that just changed its size is painted on the next frames.
        for (int i = 0; i < 30; ++i) {
            skrvtest::drainEvents(100);
            wxMilliSleep(40);
        }
        const fs::path path = fs::path(out) / name;
        fs::remove(path);
        if (window == mainWindowPtr) {
            saveMainWindowSnapshot(path.string());
        } else if (window->IsTopLevel()) {
            const wxImage image = grabScreen(wxRect(window->GetScreenPosition(), window->GetSize()));
            EXPECT_TRUE(image.IsOk() && image.SaveFile(path.string(), wxBITMAP_TYPE_PNG)) << name;
        } else {
            EXPECT_TRUE(skrvtest::saveScreenshot(window, path.string())) << name;
        }
        EXPECT_TRUE(fs::exists(path)) << name;
    }

    std::string out;
    fs::path home;
    std::string noBranding;
    wxFileConfig *config = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

wxString menuTitles(wxMenuBar *bar) {
    wxString titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) titles += bar->GetMenuLabelText(i) + "|";
    return titles;
}

// Default start values: the notebook on the left, the element tree on the
// right, toolbars, three status fields, the laser-safety warning.
TEST_F(ShellWindowTest, OwnFrameWithTheDefaultLayout) {
    storeWindowPlace(20, 10, 1010, 600);
    ASSERT_EQ(start(255, noBranding), 1);
    MainWin *win = mainWindowPtr;
    ASSERT_NE(win, nullptr);
    skrvtest::drainEvents(300);
    EXPECT_TRUE(win->IsShown());
    EXPECT_EQ(win->GetSize(), wxSize(1010, 600));
    EXPECT_EQ(win->GetTitle(), "Skrivane ");

    const auto calls = boxes.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].caption, "Security Warning");
    EXPECT_TRUE(calls[0].message.StartsWith("Attention: This application is designed to control laser"));

    wxSplitterWindow *outer = shellLayout.outerSplitter;
    wxSplitterWindow *inner = shellLayout.innerSplitter;
    ASSERT_TRUE(outer && inner && shellLayout.notebook && shellLayout.treePanel && shellLayout.entityPanel);
    EXPECT_EQ(outer->GetWindow1(), shellLayout.notebook);
    EXPECT_EQ(outer->GetWindow2(), inner);
    EXPECT_EQ(outer->GetSashPosition(), 314);
    EXPECT_EQ(inner->GetWindow1(), switcherPtr);
    EXPECT_EQ(inner->GetWindow2(), shellLayout.treePanel);
    EXPECT_EQ(inner->GetSize().x - inner->GetSashPosition(), 200);
    EXPECT_EQ(shellLayout.notebook->GetPageText(0), "None");
    EXPECT_EQ(shellLayout.entityPanel->GetItemText(shellLayout.entityPanel->GetRootItem()), "Project");

    ASSERT_NE(shellLayout.statusBar, nullptr);
    EXPECT_EQ(shellLayout.statusBar->GetFieldsCount(), 3);
    EXPECT_EQ(win->GetStatusBar(), shellLayout.statusBar);

    wxToolBar *tools = shellLayout.mainToolbar;
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(win->GetToolBar(), tools);
    for (int id : {5002, 5000, 5003, 1087, 1089, 1090, 1103, 1092, 2005, 2040, 2045, 1024})
        EXPECT_NE(tools->FindById(id), nullptr) << id;
    EXPECT_FALSE(tools->GetToolEnabled(TOOL_ZOOM_SELECTED));
    EXPECT_EQ(tools->FindById(ID_MAINWIN_PROC_MARKSTART)->GetShortHelp(), "Open mark dialogue");
    wxToolBar *edit = shellLayout.editToolbar;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetToolsCount(), 17u + 5u);  // 17 tools, a separator after each group
    EXPECT_FALSE(edit->GetToolEnabled(ID_MAINWIN_UNDO));
    // The edit toolbar floats at the right edge, over the tree pane.
    EXPECT_EQ(edit->GetPosition().x + edit->GetSize().x, win->GetClientSize().x);

    wxMenuBar *bar = win->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(menuTitles(bar), "Project|Edit|Process|Help|");
    ASSERT_NE(bar->FindItem(ID_MAINWIN_PROC_MARKSTART), nullptr);
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_PROC_MARKSTART)->GetItemLabel(), "Mark\tF2");
    EXPECT_FALSE(bar->IsEnabled(ID_MAINWIN_UNDO));  // needs an undo step
    EXPECT_TRUE(bar->IsEnabled(ID_MAINWIN_NEW));
    screenshot(win, "main_window.png");
}

// A first start (no machine-settings file) shows the frame at its own size,
// not past the display's edges.
TEST_F(ShellWindowTest, FirstStartKeepsTheFrameOnTheDisplay) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    ASSERT_NE(mainWindowPtr, nullptr);
    EXPECT_EQ(mainWindowPtr->GetSize(), wxSize(1010, 600));
    EXPECT_EQ(mainWindowPtr->GetPosition(), wxPoint(20, 10));
    // The first start's defaults of the machine settings.
    const machineSettings &m = projectDataPtr->machine;
    EXPECT_EQ(m.startCounter, 1);
    EXPECT_EQ(m.hermesPreviousPort, 50101);
    EXPECT_EQ(m.hermesNextPort, 50101);
    EXPECT_EQ(m.mqttPort, 1883);
    EXPECT_EQ(readTextField(m.mqttTopicBase, sizeof m.mqttTopicBase), "/production/line/");
    EXPECT_EQ(m.factoryLinkFlags, FACTORY_LINK_SMART_OFF);
    EXPECT_EQ(shellLayout.statusBar->GetFieldsCount(), 3);  // no link opened
}

TEST_F(ShellWindowTest, StoredWindowPlaceIsKeptOnTheDisplay) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    wxFrame *frame = mainWindowPtr;
    ASSERT_NE(frame, nullptr);
    // The test display is 1280 x 1024: a window stored far to the left comes
    // back to x 10, a too narrow one gets the display width plus 50.
    int x = -500, y = 40, width = 250, height = 300;
    fitWindowToDisplay(frame, &x, &y, &width, &height);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, wxDisplay(0u).GetGeometry().width + 50);
    EXPECT_EQ(height, 300);
    EXPECT_EQ(frame->GetPosition(), wxPoint(10, 40));
    EXPECT_EQ(frame->GetSize().GetWidth(), width);

    // Only the size, or only the place.
    width = 640;
    height = 480;
    fitWindowToDisplay(frame, nullptr, nullptr, &width, &height);
    EXPECT_EQ(frame->GetSize(), wxSize(640, 480));
    x = 20;
    y = 30;
    fitWindowToDisplay(frame, &x, &y, nullptr, nullptr);
    EXPECT_EQ(frame->GetPosition(), wxPoint(20, 30));
}

// The four-way split at 801 x 601: four quadrants of 400 x 300, one pixel apart.
TEST_F(ShellWindowTest, SplitLayoutAt801x601) {
    storeWindowPlace(20, 10, 1010, 600);
    ASSERT_EQ(start(255, noBranding), 1);
    skrvtest::drainEvents(300);
    DrawCanvasSwitcher *sw = switcherPtr;
    ASSERT_NE(sw, nullptr);
    // Grow the frame so that the switcher's pane becomes 801 x 601; the panes
    // beside it keep their widths.
    for (int round = 0; round < 3 && sw->GetClientSize() != wxSize(801, 601); ++round) {
        const wxSize was = sw->GetClientSize();
        mainWindowPtr->SetSize(mainWindowPtr->GetSize() + wxSize(801, 601) - was);
        skrvtest::waitFor([&] { return sw->GetClientSize() != was; }, 30000);
    }
    ASSERT_EQ(sw->GetClientSize(), wxSize(801, 601));
    postMenuCommand(sw, ID_MAINWIN_VIEW_SPLIT);
    skrvtest::waitFor([&] { return sw->getViewType() == VIEW_SPLIT; }, 30000);
    ASSERT_EQ(sw->getViewType(), VIEW_SPLIT);
    ASSERT_TRUE(sw->getRightView() && sw->getFrontView() && sw->get3DView());
    EXPECT_EQ(sw->getDrawCanvas()->GetRect(), wxRect(0, 0, 400, 300));
    EXPECT_EQ(sw->getRightView()->GetRect(), wxRect(401, 0, 400, 300));
    EXPECT_EQ(sw->getFrontView()->GetRect(), wxRect(0, 301, 400, 300));
    EXPECT_EQ(sw->get3DView()->GetRect(), wxRect(401, 301, 400, 300));
    screenshot(sw, "split_view.png");  // the frame is now wider than the test screen

    // Back to the top view: the main view fills the switcher again.
    postMenuCommand(sw, ID_MAINWIN_VIEW_TOP);
    skrvtest::waitFor([&] { return sw->getViewType() == VIEW_TOP; }, 30000);
    EXPECT_EQ(sw->getDrawCanvas()->GetRect(), wxRect(0, 0, 801, 601));
    EXPECT_FALSE(sw->getRightView()->IsShown());
}

// The branding file names the application and colours the main toolbar.
TEST_F(ShellWindowTest, BrandingFromTheOemFile) {
    storeWindowPlace(20, 10, 1010, 600);
    const fs::path oem = home / "skrv.oem";
    writeFile(oem, "Acme Marker\nhttps://acme.example\n\n\nAcme notice\nFF8000\n");
    ASSERT_EQ(start(255, oem.string()), 1);
    skrvtest::drainEvents(300);
    ASSERT_NE(mainWindowPtr, nullptr);
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Acme Marker");
    ASSERT_NE(shellLayout.mainToolbar, nullptr);
    EXPECT_EQ(shellLayout.mainToolbar->GetBackgroundColour(), wxColour(255, 128, 0));
    screenshot(mainWindowPtr, "branded_window.png");
}

// "skrvmenu.oem" hides "New project" (key 1001); the command itself still
// reaches the switcher, posted to it or sent through the frame.
TEST_F(ShellWindowTest, HiddenNewProjectStillWorksWhenPosted) {
    const fs::path menuFile = home / "skrvmenu.oem";
    writeFile(menuFile, "1001\n");
    ASSERT_TRUE(loadHiddenMenuFileAt(menuFile.string(), hiddenMenuIds));
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);  // no message boxes
    skrvtest::drainEvents(200);
    wxMenuBar *bar = mainWindowPtr->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_NEW), nullptr);
    EXPECT_NE(bar->FindItem(ID_MAINWIN_OPEN), nullptr);

    // The new project resets the project (result event 19) and the title.
    mainWindowPtr->SetTitle("something else");
    events.clear();
    postMenuCommand(switcherPtr, ID_MAINWIN_NEW);
    skrvtest::waitFor([] { return countEvents(19) == 1; }, 30000);
    EXPECT_EQ(countEvents(19), 1);
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane ");

    wxCommandEvent viaFrame(wxEVT_MENU, ID_MAINWIN_NEW);
    mainWindowPtr->GetEventHandler()->ProcessEvent(viaFrame);
    EXPECT_EQ(countEvents(19), 2);
    EXPECT_NE(readFile(home / "skrvlog").find("Menu wxID_NEW"), std::string::npos);
}

// The commands of the camera and of 3-D models act (the import and the
// export ask for their file, calibration refuses without video) and no
// longer answer "not available yet"; ids that are no command do nothing.
TEST_F(ShellWindowTest, CommandsActAndUnknownIdsDoNothing) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    skrvtest::drainEvents(200);
    int fileDialogs = 0;
    ruvoFileDialogSetTestHook([&fileDialogs](const ruvoFileDialogCall &) {
        ++fileDialogs;
        return wxArrayString();
    });
    const int before = notAvailableCount();
    // Through the frame as menu items send them; the 3-D model import,
    // which has no item, goes to the switcher as a host would send it.
    for (int id : {ID_MAINWIN_CALIB_CAMERA, ID_MAINWIN_EXPORT_RWX, ID_MAINWIN_IMPORT_3D}) {
        const int asked = fileDialogs;
        switcherPtr->resetCommandResult();
        wxCommandEvent event(wxEVT_MENU, id);
        wxWindow *target =
            id == ID_MAINWIN_IMPORT_3D ? static_cast<wxWindow *>(switcherPtr) : static_cast<wxWindow *>(mainWindowPtr);
        target->GetEventHandler()->ProcessEvent(event);
        EXPECT_NE(switcherPtr->getCommandResult(), RUVO_ERROR_NOT_SUPPORTED) << id;
        EXPECT_EQ(fileDialogs, asked + (id == ID_MAINWIN_CALIB_CAMERA ? 0 : 1)) << id;
    }
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
    EXPECT_EQ(notAvailableCount(), before);
    // Not a command at all: nothing happens.
    wxCommandEvent unknown(wxEVT_MENU, 4321);
    switcherPtr->GetEventHandler()->ProcessEvent(unknown);
    EXPECT_EQ(notAvailableCount(), before);
    // Zooming is the canvas's own and works.
    const double zoom = switcherPtr->getDrawCanvas()->getZoom();
    wxCommandEvent zoomIn(wxEVT_MENU, TOOL_ZOOM_IN);
    mainWindowPtr->GetEventHandler()->ProcessEvent(zoomIn);
    EXPECT_GT(switcherPtr->getDrawCanvas()->getZoom(), zoom);
}

// The surface built into a host's window: the host's frame gets the
// toolbars and the status bar, and gives them back at exit.
TEST_F(ShellWindowTest, EmbeddedIntoAHostWindow) {
    auto *hostFrame = new wxFrame(nullptr, wxID_ANY, "Host", wxPoint(40, 40), wxSize(900, 560));
    auto *hostPanel = new wxPanel(hostFrame);
    hostFrame->Show();
    skrvtest::drainEvents(200);
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255, "InitCustomParent", hostPanel, "InitOEMFilePath",
                           noBranding.c_str(), "InitResCallback2", &onResult, NULL),
              1);
    skrvtest::drainEvents(300);
    EXPECT_EQ(mainWindowPtr, nullptr);
    ASSERT_NE(switcherPtr, nullptr);
    EXPECT_EQ(wxGetTopLevelParent(switcherPtr), hostFrame);
    EXPECT_EQ(shellLayout.host, hostPanel);
    ASSERT_NE(shellLayout.outerSplitter, nullptr);
    EXPECT_EQ(shellLayout.outerSplitter->GetParent(), hostPanel);
    EXPECT_EQ(shellLayout.outerSplitter->GetWindow1(), shellLayout.notebook);
    EXPECT_NE(shellLayout.entityPanel, nullptr);
    EXPECT_EQ(hostFrame->GetToolBar(), shellLayout.mainToolbar);
    ASSERT_NE(hostFrame->GetStatusBar(), nullptr);
    EXPECT_EQ(hostFrame->GetStatusBar()->GetFieldsCount(), 3);
    EXPECT_TRUE(boxes.calls().empty());  // the warning belongs to the own frame
    hostPanel->SetSize(hostFrame->GetClientSize());
    skrvtest::drainEvents(200);
    screenshot(hostFrame, "embedded_host.png");

    skrv_exit_if();
    skrvtest::drainEvents(200);
    EXPECT_EQ(switcherPtr, nullptr);
    EXPECT_EQ(hostFrame->GetToolBar(), nullptr);
    EXPECT_EQ(hostFrame->GetStatusBar(), nullptr);
    EXPECT_TRUE(hostPanel->GetChildren().empty());
    hostFrame->Destroy();
}

// Closing the frame ends the engine's user interface and tells the host;
// the host's process goes on, and the host then ends the engine.
TEST_F(ShellWindowTest, ClosingTheFrameEndsTheInterfaceNotTheProcess) {
    storeWindowPlace(30, 20, 900, 540);
    ASSERT_EQ(start(255, noBranding), 1);
    skrvtest::drainEvents(300);
    ASSERT_NE(mainWindowPtr, nullptr);
    mainWindowPtr->Move(60, 40);
    skrvtest::drainEvents(100);
    EXPECT_TRUE(mainWindowPtr->Close(false));
    skrvtest::waitFor([] { return mainWindowPtr == nullptr; }, 30000);
    EXPECT_EQ(countEvents(SKRV_EVENT_ENGINE_ENDED), 1);
    EXPECT_EQ(mainWindowPtr, nullptr);
    EXPECT_EQ(switcherPtr, nullptr);
    EXPECT_EQ(shellLayout.statusBar, nullptr);
    // The frame's place went into the machine settings on the way out.
    machineSettings stored;
    ASSERT_TRUE(loadMachineSettings(&stored, false));
    EXPECT_EQ(stored.mainWindowX, 60);
    EXPECT_EQ(stored.mainWindowY, 40);
    EXPECT_EQ(stored.mainWindowWidth, 900);
    EXPECT_NE(readFile(home / "skrvlog").find("MainWin destroy"), std::string::npos);
    EXPECT_EQ(skrv_exit_if(), 1);
    // A new start builds a new frame.
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    EXPECT_NE(mainWindowPtr, nullptr);
}

// "Quit" (5006) closes the frame as its close box does.
TEST_F(ShellWindowTest, QuitCommandClosesTheFrame) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    postMenuCommand(switcherPtr, ID_MAINWIN_EXIT);
    skrvtest::waitFor([] { return mainWindowPtr == nullptr; }, 30000);
    EXPECT_EQ(mainWindowPtr, nullptr);
    EXPECT_EQ(countEvents(SKRV_EVENT_ENGINE_ENDED), 1);
}

// Without the quit permission the close is refused; a close in the split view
// first leaves the split view.
TEST_F(ShellWindowTest, CloseLeavesTheSplitViewAndNeedsThePermission) {
    ASSERT_EQ(start((255 & ~0x80u) | SHOWUI_NO_EXIT, noBranding), 1);
    skrvtest::drainEvents(200);
    switcherPtr->switchToView(VIEW_SPLIT);
    ASSERT_EQ(switcherPtr->getViewType(), VIEW_SPLIT);
    EXPECT_FALSE(mainWindowPtr->Close(false));
    ASSERT_NE(mainWindowPtr, nullptr);
    EXPECT_EQ(switcherPtr->getViewType(), VIEW_TOP);
    EXPECT_EQ(countEvents(SKRV_EVENT_ENGINE_ENDED), 0);
    // A close that cannot be refused goes through.
    EXPECT_TRUE(mainWindowPtr->Close(true));
    skrvtest::waitFor([] { return mainWindowPtr == nullptr; }, 30000);
    EXPECT_EQ(mainWindowPtr, nullptr);
    EXPECT_EQ(countEvents(SKRV_EVENT_ENGINE_ENDED), 1);
}

// An empty project closes without a question, whatever the saved flag says.
TEST_F(ShellWindowTest, EmptyProjectClosesWithoutAQuestion) {
    ASSERT_EQ(start(255, noBranding), 1);
    const size_t before = boxes.count();
    projectSavedFlag = false;
    EXPECT_TRUE(mainWindowPtr->Close(false));
    EXPECT_EQ(boxes.count(), before);
    projectSavedFlag = true;
}

// Unsaved changes: the close asks; Cancel keeps the window, and so does a
// save that does not succeed; No closes.
TEST_F(ShellWindowTest, CloseWithElementsAndUnsavedChanges) {
    ASSERT_EQ(start(255, noBranding), 1);
    entityGroup *root = projectDataPtr->rootGroup;
    root->addChild(new entityPrimary(engineInitPtr, projectDataPtr, root), nullptr, false, false);
    projectSavedFlag = false;
    // Yes saves: the project has no name yet, and the file dialog is cancelled.
    ruvoFileDialogSetTestHook([](const ruvoFileDialogCall &) { return wxArrayString(); });
    const size_t before = boxes.count();
    for (int answer : {wxCANCEL, wxYES}) {
        boxes.pushAnswer(answer);
        EXPECT_FALSE(mainWindowPtr->Close(false)) << answer;
        ASSERT_NE(mainWindowPtr, nullptr);
    }
    const auto calls = boxes.calls();
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls.back().caption, "Question");
    EXPECT_EQ(calls.back().message, "Current changes have not been saved!\nSave project before exiting?");
    EXPECT_EQ(calls.back().style, wxYES_NO | wxCANCEL | wxICON_QUESTION);
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
    boxes.pushAnswer(wxNO);
    EXPECT_TRUE(mainWindowPtr->Close(false));
    skrvtest::waitFor([] { return mainWindowPtr == nullptr; }, 30000);
    EXPECT_EQ(mainWindowPtr, nullptr);
    EXPECT_EQ(countEvents(SKRV_EVENT_ENGINE_ENDED), 1);
    projectSavedFlag = true;
}

// Field 1: permanent and temporary texts; field 2: the process status, also
// from a worker thread.
TEST_F(ShellWindowTest, StatusTexts) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    wxStatusBar *bar = shellLayout.statusBar;
    ASSERT_NE(bar, nullptr);
    setStatusText("x", false);
    setStatusText("y", true);
    EXPECT_EQ(bar->GetStatusText(1), "y");
    setStatusText("", true);
    EXPECT_EQ(bar->GetStatusText(1), "x");

    switcherPtr->setProcessStatus("Processing: READY");
    EXPECT_EQ(bar->GetStatusText(2), "Processing: READY");
    std::thread worker([] { switcherPtr->setProcessStatus("Processing: MARKING"); });
    worker.join();
    EXPECT_EQ(bar->GetStatusText(2), "Processing: READY");  // handed over, not written
    skrvtest::waitFor([&] { return bar->GetStatusText(2) == "Processing: MARKING"; }, 30000);
    EXPECT_EQ(bar->GetStatusText(2), "Processing: MARKING");
}

// A worker thread's group request runs in the GUI thread and hands the
// result back (nothing selected: 16).
TEST_F(ShellWindowTest, GroupRequestFromAWorkerThread) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    std::atomic<int> result{0};
    std::thread worker([&] { result = switcherPtr->groupIntoRequest(nullptr, nullptr); });
    skrvtest::waitFor([&] { return result.load() != 0; }, 30000);
    worker.join();
    EXPECT_EQ(result.load(), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(switcherPtr->groupIntoRequest(nullptr, nullptr), RUVO_ERROR_INVALID_INPUT);  // GUI thread: at once
}

// The key profile under "MainMenu": a stored binding replaces the menu's own
// key; without one the menu keeps F2 for "Mark".
TEST_F(ShellWindowTest, KeyProfileFromTheConfiguration) {
    config->Write("/MainMenu/name", "MainMenu");
    config->Write("/MainMenu/bind1024-type4660", "Mark||Ctrl+M|");
    config->Write("/MainMenu/bind5003-type4660", "Save project||");
    config->Flush();
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    wxMenuBar *bar = mainWindowPtr->GetMenuBar();
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_PROC_MARKSTART)->GetItemLabel(), "Mark\tCtrl+M");
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_SAVE)->GetItemLabel(), "Save project");
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_OPEN)->GetItemLabel(), "Open project\tCtrl+L");  // not in the profile

    // The panel changes a key; the key's former holder loses it.
    auto *frame = new wxFrame(nullptr, wxID_ANY, "Keys");
    auto *panel = new KeyProfilePanel(frame, bar);
    ASSERT_TRUE(panel->selectCommand(ID_MAINWIN_NEW));
    panel->setKeyText("ctrl-m");
    ASSERT_TRUE(panel->assignToSelection());
    EXPECT_EQ(panel->profile().shortcutOf(ID_MAINWIN_NEW), "Ctrl+M");
    EXPECT_EQ(panel->profile().shortcutOf(ID_MAINWIN_PROC_MARKSTART), "");
    panel->setKeyText("no such key");
    EXPECT_FALSE(panel->assignToSelection());
    ASSERT_TRUE(panel->save(config));
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_NEW)->GetItemLabel(), "New project\tCtrl+M");
    KeyProfile reloaded;
    ASSERT_TRUE(reloaded.load(config, "MainMenu"));
    EXPECT_EQ(reloaded.commandWithShortcut("Ctrl+M"), ID_MAINWIN_NEW);
    EXPECT_EQ(reloaded.shortcutOf(ID_MAINWIN_SAVEAS), "Ctrl+A");
    frame->Destroy();
}

TEST_F(ShellWindowTest, NoStoredProfileKeepsTheMenuKeys) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    wxMenuBar *bar = mainWindowPtr->GetMenuBar();
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_PROC_MARKSTART)->GetItemLabel(), "Mark\tF2");
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_SAVE)->GetItemLabel(), "Save project\tCtrl-S");
    KeyProfile none;
    EXPECT_FALSE(none.load(config, "MainMenu"));
}

// Hidden keys and host flags change which items the menus hold.
TEST_F(ShellWindowTest, MenuItemsFollowTheHiddenSetAndTheHostFlags) {
    struct variant {
        std::vector<int> hidden;
        int intFlags;
        std::vector<int> absent;
        std::vector<int> present;
        std::vector<const char *> absentMenus;
        std::vector<const char *> presentMenus;
    };
    const variant variants[] = {
        // All of 2101-2113 hidden: no "Non-Destructive" submenu.
        {{2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109, 2110, 2111, 2112, 2113},
         0,
         {1007, 1010, 1070},
         {1009},
         {"Non-Destructive"},
         {"Destructive"}},
        // 2201-2206 hidden: "Destructive" keeps the Boolean items.
        {{2201, 2202, 2203, 2204, 2205, 2206}, 0, {1009, 1054, 1034}, {1094, 1095, 1096, 1097}, {}, {"Destructive"}},
        // No hardware files: the five load/save items and Extrude go.
        {{}, INTFLAG_NO_HW_FILES, {1066, 1067, 1113, 1068, 1069, 1034}, {5000, 1004}, {}, {}},
        // The export formats all hidden: no "Export as".
        {{1101, 1102, 1103, 1104}, 0, {1005, 1006, 1033, 1099}, {5022}, {"Export as"}, {}},
    };
    for (const variant &v : variants) {
        hiddenMenuIds.clear();
        hiddenMenuIds.insert(v.hidden.begin(), v.hidden.end());
        ASSERT_EQ(start(255 & ~0x80u, noBranding, v.intFlags), 1);
        wxMenuBar *bar = mainWindowPtr->GetMenuBar();
        for (int id : v.absent) EXPECT_EQ(bar->FindItem(id), nullptr) << id;
        for (int id : v.present) EXPECT_NE(bar->FindItem(id), nullptr) << id;
        for (const char *label : v.absentMenus)
            EXPECT_EQ(bar->FindMenuItem("Project", label), wxNOT_FOUND) << label;  // top level of Project
        for (const char *label : v.absentMenus) EXPECT_EQ(bar->FindMenuItem("Edit", label), wxNOT_FOUND) << label;
        for (const char *label : v.presentMenus) EXPECT_NE(bar->FindMenuItem("Edit", label), wxNOT_FOUND) << label;
        // Hidden items' commands still reach the switcher: the file commands
        // ask for their file (cancelled here), the edit commands run (with
        // nothing selected they change nothing), the others are not there yet.
        int fileDialogs = 0;
        ruvoFileDialogSetTestHook([&fileDialogs](const ruvoFileDialogCall &) {
            ++fileDialogs;
            return wxArrayString();
        });
        for (int id : v.absent) {
            const int asked = fileDialogs;
            const int unavailable = notAvailableCount();
            wxCommandEvent event(wxEVT_MENU, id);
            mainWindowPtr->GetEventHandler()->ProcessEvent(event);
            const bool editRow = id == 1007 || id == 1009 || id == 1010 || id == 1034 || id == 1054 || id == 1070;
            if ((id >= 1066 && id <= 1069) || id == 1113 || id == 1005 || id == 1006 || id == 1033 || id == 1099)
                EXPECT_EQ(fileDialogs, asked + 1) << id;
            else if (editRow)
                EXPECT_EQ(notAvailableCount(), unavailable) << id;
            else
                EXPECT_EQ(lastNotAvailableId(), id);
        }
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        skrv_exit_if();
        skrvtest::drainEvents(100);
    }
}

// Custom programs: an item only with name and path; one separator before the first.
TEST_F(ShellWindowTest, CustomProgramItems) {
    machineSettings m;
    resetMachineSettings(&m);
    writeTextField(m.customProgramText[0], 80, "Only a name");
    writeTextField(m.customProgramText[1], 80, "Editor");
    writeTextField(m.customProgramPath[1], 700, "/usr/bin/editor");
    writeTextField(m.customProgramText[3], 80, "Viewer");
    writeTextField(m.customProgramPath[3], 700, "/usr/bin/viewer");
    ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    wxMenuBar *bar = mainWindowPtr->GetMenuBar();
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_CUSTOM_PROGRAM_FIRST), nullptr);
    ASSERT_NE(bar->FindItem(ID_MAINWIN_CUSTOM_PROGRAM_FIRST + 1), nullptr);
    EXPECT_EQ(bar->FindItem(ID_MAINWIN_CUSTOM_PROGRAM_FIRST + 1)->GetHelp(), "/usr/bin/editor");
    EXPECT_NE(bar->FindItem(ID_MAINWIN_CUSTOM_PROGRAM_FIRST + 3), nullptr);
    wxMenu *help = bar->GetMenu(3);
    int separators = 0;
    for (wxMenuItem *item : help->GetMenuItems()) separators += item->IsSeparator();
    EXPECT_EQ(separators, 1);
}

// The factory links the machine settings enable, in a running engine.
TEST_F(ShellWindowTest, StartupLinksFollowTheMachineSettings) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    machineSettings &m = projectDataPtr->machine;
    writeTextField(m.mqttUser, sizeof m.mqttUser, "line-7");
    // The first start's defaults name plant addresses: the links go to closed
    // loopback ports instead, and the next machine gets no listener.
    writeTextField(m.mqttBroker, sizeof m.mqttBroker, "127.0.0.1");
    m.mqttPort = 1;
    writeTextField(m.hermesPreviousHost, sizeof m.hermesPreviousHost, "127.0.0.1");
    m.hermesPreviousPort = 1;
    writeTextField(m.hermesNextHost, sizeof m.hermesNextHost, "127.0.0.1");
    m.hermesNextPort = 0;
    const struct {
        int32_t flags;
        uint32_t showUI;
        int mqtt, smart, hermes;
    } cases[] = {
        {0, 255, 0, 1, 0},                               // only the smart interface
        {0x0B, 255, 1, 0, 1},                            // MQTT and HERMES, no smart interface
        {0x0B, 255 | SHOWUI_NO_FACTORY_LINKS, 0, 0, 0},  // links off for this host
    };
    for (const auto &c : cases) {
        resetLinkOpenCounts();
        m.factoryLinkFlags = c.flags;
        engineInitPtr->showUI = c.showUI;
        EXPECT_EQ(startExternalConnections(), RUVO_OK);
        EXPECT_EQ(linkOpenCount(0), c.mqtt) << c.flags;
        EXPECT_EQ(linkOpenCount(1), c.smart) << c.flags;
        EXPECT_EQ(linkOpenCount(2), c.hermes) << c.flags;
    }
    EXPECT_EQ(mqttSocket->getUser(), "line-7");
    // A link that did not connect shows its state in a fourth status field.
    EXPECT_EQ(shellLayout.statusBar->GetFieldsCount(), 4);
    EXPECT_NE(DrawCanvasBase::getCommunicationState(0), RUVO_OK);
}

// Stored sash positions come back at the first layout, an inner one of 20
// or less does not; the right-hand pane never gets narrower than 180 pixels.
TEST_F(ShellWindowTest, SashPositionsAreRestoredAndTheRightPaneKeptWide) {
    machineSettings m;
    resetMachineSettings(&m);
    m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
    m.mainWindowX = 20;
    m.mainWindowY = 10;
    m.mainWindowWidth = 1010;
    m.mainWindowHeight = 600;
    m.outerSashPosition = 250;
    m.innerSashPosition = 15;
    ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    wxSplitterWindow *outer = shellLayout.outerSplitter, *inner = shellLayout.innerSplitter;
    skrvtest::waitFor([&] { return outer->GetSashPosition() == 250; }, 30000);
    EXPECT_EQ(outer->GetSashPosition(), 250);
    EXPECT_EQ(inner->GetSize().x - inner->GetSashPosition(), 200);
    EXPECT_EQ(projectDataPtr->machine.outerSashPosition, 250);

    inner->SetSashPosition(inner->GetSize().x - 100);
    wxSplitterEvent moved(wxEVT_SPLITTER_SASH_POS_CHANGED, inner);
    moved.SetEventObject(inner);
    mainWindowPtr->OnSplitterMoved(moved);
    EXPECT_EQ(inner->GetSize().x - inner->GetSashPosition(), 180);
    EXPECT_EQ(projectDataPtr->machine.innerSashPosition, inner->GetSashPosition());
    machineSettings stored;
    ASSERT_TRUE(loadMachineSettings(&stored, false));  // saved with every sash move
    EXPECT_EQ(stored.innerSashPosition, inner->GetSashPosition());
}

// "InitShowUI" 0 keeps the frame hidden, and raising it hides it again.
TEST_F(ShellWindowTest, HiddenFrameStaysHidden) {
    ASSERT_EQ(start(0, noBranding), 1);
    ASSERT_NE(mainWindowPtr, nullptr);
    EXPECT_FALSE(mainWindowPtr->IsShown());
    EXPECT_EQ(mainWindowPtr->GetMenuBar(), nullptr);  // no menu without bit 0x10
    EXPECT_EQ(shellLayout.mainToolbar, nullptr);
    EXPECT_EQ(shellLayout.statusBar, nullptr);
    EXPECT_EQ(shellLayout.outerSplitter, nullptr);
    // The notebook exists all the same, in the hidden parking frame.
    ASSERT_NE(shellLayout.notebook, nullptr);
    EXPECT_EQ(shellLayout.notebook->GetParent(), shellLayout.parkingFrame);
    mainWindowPtr->Show();
    mainWindowPtr->Raise();
    EXPECT_FALSE(mainWindowPtr->IsShown());
    setStatusText("nothing to show it on", false);  // no status bar: nothing happens
}

// Toolbar forms: at the right without the project tools, the build mode with
// its drop-down tools and no edit toolbar, and hidden tools and groups.
TEST_F(ShellWindowTest, ToolbarVariants) {
    {
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255 & ~0x80u, "InitShowUI2", 0x2, "InitOEMFilePath",
                               noBranding.c_str(), NULL),
                  1);
        wxToolBar *bar = shellLayout.mainToolbar;
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->HasFlag(wxTB_RIGHT));
        for (int id : {5002, 5000, 5003}) EXPECT_EQ(bar->FindById(id), nullptr) << id;
        ASSERT_NE(shellLayout.editToolbar, nullptr);
        EXPECT_TRUE(shellLayout.editToolbar->HasFlag(wxTB_LEFT));
        skrv_exit_if();
        skrvtest::drainEvents(100);
    }
    {
        ASSERT_EQ(start(255 & ~0x80u, noBranding, INTFLAG_BUILD_MODE), 1);
        wxToolBar *bar = shellLayout.mainToolbar;
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(shellLayout.editToolbar, nullptr);
        EXPECT_EQ(layoutTimer, nullptr);
        EXPECT_EQ(bar->FindById(ID_MAINWIN_PROC_MARKSTART)->GetShortHelp(), "Open build dialogue");
        ASSERT_NE(bar->FindById(ID_MAINWIN_PROC_CLOSE_DEVS), nullptr);
        EXPECT_EQ(bar->FindById(ID_MAINWIN_PROC_CLOSE_DEVS)->GetShortHelp(), "Close connections to devices");
        ASSERT_NE(bar->FindById(TOOL_CONTROL_ELEMENTS), nullptr);
        EXPECT_EQ(bar->FindById(TOOL_CONTROL_ELEMENTS)->GetKind(), wxITEM_DROPDOWN);
        EXPECT_NE(bar->FindById(TOOL_GEOMETRY_ELEMENTS), nullptr);
        skrv_exit_if();
        skrvtest::drainEvents(100);
    }
    {
        // 2114 hides the UnGroup tool but not the menu item (key 2104); 1101
        // hides Mirror X and the CSV export alike; the undo group goes whole.
        hiddenMenuIds = {2114, 1101, 2001, 2002};
        ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
        wxToolBar *edit = shellLayout.editToolbar;
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->FindById(ID_MAINWIN_UNGROUP), nullptr);
        EXPECT_NE(mainWindowPtr->GetMenuBar()->FindItem(ID_MAINWIN_UNGROUP), nullptr);
        EXPECT_EQ(edit->FindById(ID_MAINWIN_MIRROR_X), nullptr);
        EXPECT_EQ(mainWindowPtr->GetMenuBar()->FindItem(ID_MAINWIN_EXPORT_CSV), nullptr);
        EXPECT_EQ(edit->FindById(ID_MAINWIN_UNDO), nullptr);
        ASSERT_GT(edit->GetToolsCount(), 0u);
        EXPECT_FALSE(edit->GetToolByPos(0)->IsSeparator());  // no separator of an empty group
        EXPECT_EQ(edit->GetToolsCount(), 13u + 4u);          // four groups left, each with its separator
    }
}

// The recent-project list: a known path moves to the top, a new one pushes
// the oldest out, long paths are cut to 300 characters.
TEST_F(ShellWindowTest, RecentProjects) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    MainWin *win = mainWindowPtr;
    ASSERT_NE(win->recentMenu, nullptr);
    for (int i = 7; i >= 0; --i) addRecentProject(wxString::Format("/jobs/p%d.skrvp", i));
    EXPECT_EQ(win->recentNames[0], "/jobs/p0.skrvp");
    EXPECT_EQ(win->recentNames[7], "/jobs/p7.skrvp");
    addRecentProject("/jobs/p3.skrvp");
    const char *expected[] = {"p3", "p0", "p1", "p2", "p4", "p5", "p6", "p7"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(win->recentNames[i], wxString::Format("/jobs/%s.skrvp", expected[i])) << i;
    addRecentProject("/jobs/new.skrvp");
    EXPECT_EQ(win->recentNames[0], "/jobs/new.skrvp");
    EXPECT_EQ(win->recentNames[7], "/jobs/p6.skrvp");  // p7 fell out
    EXPECT_EQ(win->recentMenu->GetMenuItemCount(), 8u);
    EXPECT_EQ(win->recentItems[0]->GetId(), ID_MAINWIN_RECENT_FIRST);
    const wxString longPath = "/" + wxString('x', 320);
    addRecentProject(longPath);
    EXPECT_EQ(win->recentNames[0], longPath.Left(300));
    machineSettings stored;
    ASSERT_TRUE(loadMachineSettings(&stored, false));
    EXPECT_EQ(readTextField(stored.recentProjects[1], 602), "/jobs/new.skrvp");
}

TEST(ProjectFileName, FolderAndNameMakeThePath) {
    setProjectFile("/jobs", "a.skrvp");
    EXPECT_EQ(getProjectFileName(), "a.skrvp");
    EXPECT_EQ(getProjectDirectory(), "/jobs");
    EXPECT_EQ(getProjectFilePath(), "/jobs/a.skrvp");
    setProjectFile("/jobs/", "a.skrvp");
    EXPECT_EQ(getProjectFilePath(), "/jobs/a.skrvp");
    // Named relative to the working directory: the folder is kept absolute.
    const wxString cwd = wxGetCwd();
    setProjectFile(wxString(), "b.skrvp");
    EXPECT_EQ(getProjectDirectory(), cwd);
    EXPECT_EQ(getProjectFilePath(), cwd + "/b.skrvp");
    setProjectFile("sub", "b.skrvp");
    EXPECT_EQ(getProjectDirectory(), cwd + "/sub");
    setProjectFile(wxString(), wxString());
    EXPECT_EQ(getProjectFilePath(), "");
}

// The projector window follows "Use preview-projector"; a size never stored
// becomes 400 x 300.
TEST_F(ShellWindowTest, ProjectorWindowWithTheOption) {
    machineSettings m;
    resetMachineSettings(&m);
    m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
    m.projectionFlags = 0x1;
    ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    ASSERT_NE(switcherPtr->getProjectorWindow(), nullptr);
    EXPECT_EQ(projectDataPtr->machine.projectorWidth, 400);
    EXPECT_EQ(projectDataPtr->machine.projectorHeight, 300);
    EXPECT_EQ(switcherPtr->getProjectorWindow()->GetSize(), wxSize(400, 300));
    projectDataPtr->machine.projectionFlags = 0;
    switcherPtr->updateProjectorWindow();
    EXPECT_EQ(switcherPtr->getProjectorWindow(), nullptr);
}

// Devices open at start-up only when the project settings ask for it; a
// project without a scanner card cannot open them, and no marking engine is
// left behind.
TEST_F(ShellWindowTest, DevicesOpenWhenTheProjectAsks) {
    ASSERT_EQ(start(255 & ~0x80u, noBranding), 1);
    EXPECT_EQ(dataProcessingPtr, nullptr);
    openDevicesIfConfigured(engineInitPtr);
    EXPECT_EQ(dataProcessingPtr, nullptr);
    projectDataPtr->settings.settingsFlags |= 0x2000;
    openDevicesIfConfigured(engineInitPtr);
    EXPECT_EQ(dataProcessingPtr, nullptr);
    EXPECT_EQ(switcherPtr->getDrawCanvas() != nullptr, true);
    skrv_exit_if();
    EXPECT_EQ(dataProcessingPtr, nullptr);
}

// Tool pictures and labels, with the built-in pictures when no icon file is there.
TEST(ToolPictures, LabelsAndFallbacks) {
    EXPECT_EQ(getToolName(nullptr, 1500), "???");
    EXPECT_EQ(getToolName(nullptr, 10500), "?????");
    EXPECT_EQ(getToolName(nullptr, TOOL_CONTROL_ELEMENTS), "???");
    EXPECT_EQ(getToolName(nullptr, TOOL_UNGROUP), "UnGroup");
    const wxBitmap group = getToolBitmap(TOOL_GROUP);
    ASSERT_TRUE(group.IsOk());
    EXPECT_EQ(group.GetSize(), wxSize(24, 24));
    EXPECT_TRUE(getToolBitmap(TOOL_UNDO).IsOk());  // the toolkit's undo picture
    EXPECT_FALSE(getToolBitmap(9999).IsOk());
    EXPECT_FALSE(getToolBitmap(10500).IsOk());
    for (int id : {1024, 1087, 1089, 1090, 1092, 1101, 1102, 1103, 2005, 2024, 2025, 2036, 2040,
                   2045, 2106, 2107, 2108, 2109, 2110, 2111, 2114, 2201, 2202, 2207, 2208, 2209})
        EXPECT_TRUE(getToolBitmap(id).IsOk()) << id;
}

}  // namespace
