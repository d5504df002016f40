// Every window of the designer opened the way a user opens it, every page
// of every notebook in it brought to the front, and the toolkit kept quiet:
// a control laid out below the size it needs, a notebook without a best
// size or a spin button given a negative size makes GTK print a CRITICAL or
// WARNING line on stderr, which is a fault of the window even when it looks
// right. The windows come from the main window's menus (all of their
// commands, with files for the import filters), from the buttons that open
// the further dialogs, and the element pages from selecting one element of
// every kind in the element tree. Modal dialogs are ended by the sweep
// from inside their own loop, other windows closed, so nothing stays open.
// The commands that leave or replace the project, the devices' windows and
// the first start are swept in test_dialog_sweep_project.cpp.
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/ProjectionWin.h"
#include "canvas/viewTransform.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/shellIds.h"
#include "ruvo_controls.h"
#include "settings/admin/DlgProjection.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/project/DlgProjectSettings.h"
#include "shell/tests/dialogSweep.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/mainMenu.h"

namespace {

using namespace dialogsweep;
namespace fs = std::filesystem;

TEST_F(DialogSweep, EveryWindowAndPageOpensWithoutToolkitComplaints) {
    sweeper.start();
    auto projectButton = [](wxButton *DlgProjectSettings::*member) {
        return subDialog{"DlgProjectSettings",
                         [member](wxDialog *d) -> wxWindow * { return static_cast<DlgProjectSettings *>(d)->*member; }};
    };
    sweeper.subDialogs = {byId("DlgPenSettings", ID_PEN_WIZARD), byId("DlgPenSettings", ID_PEN_AUTO_DELAYS),
                          projectButton(&DlgProjectSettings::scannerConfigure),
                          projectButton(&DlgProjectSettings::laserConfigure),
                          projectButton(&DlgProjectSettings::zShifterConfigure),
                          projectButton(&DlgProjectSettings::videoConfigure),
                          // A scanner's configuration: its working area.
                          subDialog{"DlgVodododevaExternalIOLib",
                                    [](wxDialog *d) -> wxWindow * { return buttonLabelled(d, "..."); }},
                          // The machine's users while their management is
                          // on: the password of the first.
                          subDialog{"DlgMachineSettings", [](wxDialog *d) -> wxWindow * {
                                        auto *machine = static_cast<DlgMachineSettings *>(d);
                                        hmiUserMgmntPanel *users = machine->userPanel;
                                        if (!users) return nullptr;
                                        reveal(users);
                                        wxCheckBox *on = machine->userManagement;
                                        if (!on->GetValue() && on->IsEnabled()) {
                                            on->SetValue(true);
                                            wxCommandEvent checked(wxEVT_CHECKBOX, on->GetId());
                                            checked.SetEventObject(on);
                                            checked.SetInt(1);
                                            on->ProcessWindowEvent(checked);
                                            skrvtest::drainEvents(50);
                                        }
                                        wxListBox *list = users->getList();
                                        if (list->IsEmpty()) {
                                            if (wxButton *add = buttonLabelled(users, "Add new user")) click(add);
                                            skrvtest::drainEvents(50);
                                        }
                                        if (list->IsEmpty()) return nullptr;
                                        list->SetSelection(0);
                                        wxCommandEvent chosen(wxEVT_LISTBOX, list->GetId());
                                        chosen.SetEventObject(list);
                                        chosen.SetInt(0);
                                        list->ProcessWindowEvent(chosen);
                                        skrvtest::drainEvents(50);
                                        return buttonLabelled(users, "Set password");
                                    }}};

    // Elements of every kind: the primaries, what hangs below a closed
    // shape, the imported drawings, pictures and meshes, and the groups the
    // Edit menu makes.
    step("elements", [&] {
        for (const char *kind : {"PriBarcode", "PriBezier", "PriCircle", "PriDelay", "PriDot", "PriExtTrig",
                                 "PriLaserOut", "PriLaserIn", "PriLine", "PriMotion", "PriPolygon",
                                 "PriSpiral", "PriText", "PriTriangle", "PriZShifter", "PriEmpty"})
            create(kind, 0);
        unsigned square = 0;
        ASSERT_EQ(skrv_create_element(&square, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000,
                                      nullptr),
                  1);
        for (const char *kind : {"AddHatch", "PostCurve", "PostSine", "InSerial"}) create(kind, square);
        skrvtest::drainEvents(100);
    });
    sweeper.acceptImports = true;
    for (const std::string &file : importFiles(base)) {
        fileAnswers = {file};
        command(ID_MAINWIN_IMPORT, "import " + fs::path(file).filename().string());
    }
    sweeper.acceptImports = false;
    fileAnswers.clear();

    // The groups of the Edit menu, each from a fresh pair of shapes.
    for (int id : {ID_MAINWIN_GROUP, ID_MAINWIN_GROUP_SPLIT, ID_MAINWIN_GROUP_ROT_SPLIT, ID_MAINWIN_GROUP_MOVE}) {
        unsigned a = 0, b = 0;
        ASSERT_EQ(skrv_create_element(&a, "PriRectangle", 0, "X", 0, "Y", 0, "X", 2000, "Y", 2000, nullptr), 1);
        ASSERT_EQ(skrv_create_element(&b, "PriCircle", 0, "X", 8000, "Y", 0, "Radius", 1000, nullptr), 1);
        switcherPtr->selectElement(nullptr, true, false);
        for (unsigned uid : {a, b}) switcherPtr->selectElement(project->rootGroup->findByUid(uid, false), true, false);
        skrvtest::drainEvents(50);
        command(id, "group " + std::to_string(id));
    }

    // The element pages: every element selected in the tree, as a click
    // selects it, and every page the notebook then holds shown.
    EntityPanel *tree = shellLayout.entityPanel;
    ASSERT_NE(tree, nullptr);
    std::vector<wxTreeItemId> items;
    std::function<void(const wxTreeItemId &)> collect = [&](const wxTreeItemId &parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = tree->GetFirstChild(parent, cookie); i.IsOk(); i = tree->GetNextChild(parent, cookie)) {
            items.push_back(i);
            collect(i);
        }
    };
    collect(tree->GetRootItem());
    EXPECT_GE(items.size(), 30u);
    std::set<std::string> kinds;
    for (const wxTreeItemId &item : items) {
        const std::string label = utf8(tree->GetItemText(item));
        step("element " + label, [&] {
            tree->unselectAll();
            tree->selectItem(item, true);
            skrvtest::drainEvents(100);
            std::vector<std::string> pages;
            showEveryPage(shellLayout.notebook->GetParent(), "element " + label, pages);
            for (const std::string &p : pages) kinds.insert(p.substr(p.find(" / ")));
        });
    }
    for (const std::string &k : kinds) sweeper.seen.push_back("element page" + k);
    tree->unselectAll();
    // The tree itself with every group open, as "Expand all" opens it: each
    // name whole, or reached by the tree's scroll bar; a name the tree's
    // edge cuts (the imported mesh's among them) shows whole in its
    // tooltip, a name shown whole has none.
    step("element tree, all expanded", [&] {
        tree->runCommand(EntityPanel::TREE_EXPAND_ALL);
        skrvtest::drainEvents(150);
        checkLayout(tree->GetParent(), "element tree");
        std::set<std::string> cut;
        for (const wxTreeItemId &item : items) {
            const std::string name = utf8(tree->GetItemText(item));
            wxRect text;
            ASSERT_TRUE(tree->GetBoundingRect(item, text, true)) << name;
            const bool whole = text.x >= 0 && text.GetRight() < tree->GetClientSize().x;
            if (!whole) cut.insert(name);
            wxTreeEvent ask(wxEVT_TREE_ITEM_GETTOOLTIP, tree, item);
            tree->GetEventHandler()->ProcessEvent(ask);
            EXPECT_EQ(ask.IsAllowed() ? utf8(ask.GetLabel()) : "", whole ? "" : name) << "tooltip of " << name;
        }
        EXPECT_TRUE(cut.count("3DSMaxExport.STL")) << "the tree showed the long name whole";
    });
    sweeper.seen.push_back("element tree");

    // Every command of every menu, but the ones that leave the program or
    // start another, the ones that throw the project away, and the About
    // box, which is GTK's own (swept below).
    static const std::set<int> leaves = {ID_MAINWIN_EXIT, ID_MAINWIN_FIRMWARE_TOOL, ID_MAINWIN_NEW, ID_MAINWIN_OPEN,
                                         ID_MAINWIN_ABOUT};
    std::vector<std::pair<int, std::string>> commands;
    wxMenuBar *bar = mainWindowPtr->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) menuCommands(bar->GetMenu(m), utf8(bar->GetMenuLabelText(m)), commands);
    EXPECT_GE(commands.size(), 60u);
    for (const auto &c : commands) {
        if (leaves.count(c.first) || (c.first >= ID_MAINWIN_RECENT_FIRST && c.first <= ID_MAINWIN_RECENT_LAST) ||
            (c.first >= ID_MAINWIN_CUSTOM_PROGRAM_FIRST && c.first <= ID_MAINWIN_CUSTOM_PROGRAM_LAST))
            continue;
        // The Edit commands work on a selection: one shape is selected.
        switcherPtr->selectElement(nullptr, true, false);
        if (!project->rootGroup->children.empty())
            switcherPtr->selectElement(project->rootGroup->children.front(), true, false);
        command(c.first, c.second);
    }

    // The windows a user opens from the context menus of a view and of
    // the element tree, from the tool bars, and from the Vision menu while
    // the camera runs, each through the command its menu or tool gives.
    DrawCanvas *canvas = switcherPtr->getDrawCanvas();
    ASSERT_NE(canvas, nullptr);
    auto inTree = [&](entityBase *element) {
        tree->unselectAll();
        tree->selectItem(element->treeItem, true);
        skrvtest::drainEvents(50);
    };
    entityBase *group = firstOfType(ENTITY_TYPE_GROUP);
    ASSERT_NE(group, nullptr);
    inTree(group);
    contextCommand(canvas, canvas->buildContextMenu(false), ID_MAINWIN_RESORT, "view menu > Resort elements");
    // Two shapes chosen in the tree, as Ctrl+click adds the second.
    tree->unselectAll();
    int shapes = 0;
    for (entityBase *e : project->rootGroup->children)
        if (e->type == ENTITY_TYPE_PRIMARY && shapes < 2) {
            tree->selectItem(e->treeItem, true);
            ++shapes;
        }
    ASSERT_EQ(shapes, 2);
    skrvtest::drainEvents(50);
    contextCommand(tree, tree->buildContextMenu(), EntityPanel::TREE_AUTO_ARRANGE, "tree menu > Auto-arrange");
    entityBase *slices = firstOfType(ENTITY_TYPE_SLICE_GROUP);
    ASSERT_NE(slices, nullptr) << "the mesh import made no slice group";
    inTree(slices);
    contextCommand(tree, tree->buildContextMenu(), EntityPanel::TREE_AUTO_ARRANGE,
                   "tree menu > Auto-arrange (slice group)");
    // A point's coordinates: a new square chosen, the point-drag tool on,
    // the pointer over the square's first corner, "Edit Coordinates" from
    // the view's menu.
    unsigned squareUid = 0;
    ASSERT_EQ(skrv_create_element(&squareUid, "PriRectangle", 0, "X", 0, "Y", 0, "X", 2000, "Y", 2000, nullptr), 1);
    skrvtest::drainEvents(50);
    entityBase *square = project->rootGroup->findByUid(squareUid, false);
    ASSERT_NE(square, nullptr);
    inTree(square);
    tool(TOOLBAR_CMD_POINT_DRAG, "tool > Point drag on");
    {
        ASSERT_TRUE(square->output && square->pointCount > 0);
        const viewTransform &t = canvas->getTransform();
        const int H = canvas->GetClientSize().y;
        skrvtest::sendMouse(canvas, wxEVT_MOTION, t.worldToScreenX(square->output[0].x),
                            H - t.worldToScreenY(square->output[0].y), false);
        skrvtest::drainEvents(50);
    }
    contextCommand(canvas, canvas->buildContextMenu(false), CANVAS_MENU_EDIT_COORDINATES,
                   "view menu > Edit Coordinates");
    tool(TOOLBAR_CMD_POINT_DRAG, "tool > Point drag off", false);

    // An element tool with the slice group selected: placed into the slice
    // group (Yes), the slices it goes to are asked.
    int commandTool = 0;
    ASSERT_NE(priPluginLibs, nullptr);
    for (drvxExternalIOLib *lib : priPluginLibs->libs)
        if (lib && lib->isCommandElement() && lib->getToolId() > 0) {
            commandTool = lib->getToolId();
            break;
        }
    ASSERT_NE(commandTool, 0) << "no element plug-in that is a command";
    step("select slice group", [&] { inTree(slices); skrvtest::drainEvents(150); });
    replies = {wxID_YES};
    tool(commandTool, "element tool into the slice group");
    // The camera windows with the camera's picture in the top view.
    ASSERT_NE(startVideoItem, nullptr);
    startVideoItem->Check(true);
    menu(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 30000)) << "no camera picture";
    for (int id : {ID_MAINWIN_CALIB_CAMERA, ID_MAINWIN_CROP_CAMERA, ID_MAINWIN_TEACH_FIDU})
        command(id, "Vision " + std::to_string(id) + " with the camera running");
    startVideoItem->Check(false);
    menu(ID_MAINWIN_START_VIDEO);
    skrvtest::drainEvents(100);
    // The projector and the user management, switched on in the machine
    // settings (checked, Apply): the projector's adjustment window from the
    // menu, the login from its tool, a user's password in the machine
    // settings; then both switched off again.
    auto machine = [&](bool projectorOn, bool usersOn, const std::string &name) {
        sweeper.answers["DlgMachineSettings"] = [=](wxDialog *d) {
            auto *settings = static_cast<DlgMachineSettings *>(d);
            for (auto [box, on] : {std::pair{settings->previewProjector, projectorOn},
                                   std::pair{settings->userManagement, usersOn}}) {
                reveal(box);
                box->SetValue(on);
                wxCommandEvent checked(wxEVT_CHECKBOX, box->GetId());
                checked.SetEventObject(box);
                checked.SetInt(on);
                box->ProcessWindowEvent(checked);
            }
            if (auto *apply = dynamic_cast<wxButton *>(d->FindWindow(wxID_APPLY))) click(apply);
        };
        command(ID_MAINWIN_MACHINE_SETTINGS, name);
        sweeper.answers.erase("DlgMachineSettings");
    };
    machine(true, false, "projector on");
    EXPECT_NE(switcherPtr->getProjectorWindow(), nullptr) << "no projector window";
    // The alignment dialog shows and moves the projector window the
    // machine settings made (the canvas's, driven through the preview maker).
    sweeper.answers["DlgProjection"] = [](wxDialog *d) {
        auto *dialog = static_cast<DlgProjection *>(d);
        ProjectionWin *projector = switcherPtr->getProjectorWindow();
        ASSERT_NE(projector, nullptr);
        EXPECT_NEAR(dialog->getInput(DlgProjection::ROW_ZOOM)->GetValue(-1e9, 1e9), projector->getZoom() * 100.0,
                    1e-3);
        const double before = projector->getOffsetX();
        click(dynamic_cast<wxButton *>(dialog->FindWindow(DlgProjection::plusId(DlgProjection::ROW_OFFSET_X))));
        EXPECT_NEAR(projector->getOffsetX(), before + 0.1, 1e-6) << "the projector did not move";
    };
    command(ID_MAINWIN_ADJUST_PROJECTOR, "Adjust projector");
    sweeper.answers.erase("DlgProjection");
    // The user management stays as it was after the users page was tried
    // and cancelled, so the settings still open for everyone.
    machine(false, true, "projector off, users on");
    EXPECT_EQ(switcherPtr->getProjectorWindow(), nullptr);
    tool(TOOL_USER_LOGIN, "tool > User login");

    // The About box, shown and closed.
    step("Help > About", [&] {
        menu(ID_MAINWIN_ABOUT);
        skrvtest::drainEvents(150);
        EXPECT_EQ(closeGtkAboutBoxes(), 1) << "no About box showed";
        skrvtest::drainEvents(50);
        EXPECT_EQ(closeGtkAboutBoxes(), 0) << "the About box stayed";
    });
    sweeper.seen.push_back("About box (GTK)");

    // What was swept, for the record of the run.
    std::ofstream list(base / "swept.txt");
    for (const std::string &s : sweeper.seen) list << s << "\n";
    for (size_t i = 0; i < asked.size(); ++i) list << "asked in " << askedIn[i] << ": " << asked[i] << "\n";
    for (const std::string &s : sweeper.skipped) list << "not opened (button off): " << s << "\n";
    std::set<std::string> dialogs;
    for (const std::string &s : sweeper.seen)
        if (s.find(" / ") == std::string::npos) dialogs.insert(s.substr(0, s.find(' ')));
    for (const char *expected : {"DlgProjectSettings", "DlgPenSettings", "DlgPenParamWizard", "DlgMachineSettings",
                                 "DlgImportDXF", "DlgImportSVG", "DlgImportHPGL", "DlgImportCSV", "DlgImportIMG",
                                 "DlgImportSliceable", "DlgMark", "DlgLaser", "DlgReduceParams",
                                 "DlgAutoResortParams", "DlgAutoArrangeParams", "DlgRange", "DlgLoginUser",
                                 "DlgCameraCalib", "DlgCameraCrop", "DlgFiducialDef", "DlgWorkingArea",
                                 "ChangePwdDlg", "DlgProjection", "DlgPointCoordinate"})
        EXPECT_TRUE(dialogs.count(expected)) << expected << " was not swept";
}

}  // namespace
