// The element property panel in the engine's own window, driven as a user
// drives it: values typed and taken with Enter or by leaving the field,
// check boxes, choices and spins, with the selection made in the canvas.
// What the pages show, which controls are on for view, selection and
// rights, the undo steps and the events a host receives.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/grid.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstring>
#include <thread>
#include <filesystem>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawGLContext.h"
#include "canvas/EntityPanel.h"
#include "canvas/entityNotebookPages.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityAttached.h"
#include "model/accounts/user_accounts.h"
#include "markui/pens/DlgPenSettings.h"
#include "model/elements/entityPrimary.h"
#include "model/files/drvxProject.h"
#include "model/elements/entityServices.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include <wx/toolbar.h>
#include "model/linkedFileWatch.h"
#include "model/penData.h"
#include "dialogs/penComboBox.h"
#include "elements/entityScannerBitmap.h"
#include "elements/entitySliceGroup.h"
#include "elements/ui/scannerBitmapPages.h"
#include <wx/notebook.h>
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/modal.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using modalCloser = skrvtest::ModalCanceller;

struct hostEvent {
    int event, a, b, c;
};
std::vector<hostEvent> events;
void onResult(int event, int a, int b, int c, int, double) { events.push_back({event, a, b, c}); }

int countEvents(int code) {
    int n = 0;
    for (const hostEvent &e : events) n += e.event == code;
    return n;
}

// A box of 10 x 10 mm at (x, 0) with depth from 0 to depth.
entityPrimary *box(double x, double depth = 0) {
    projectData *p = projectDataPtr;
    auto *e = new entityPrimary(engineInitPtr, p, p->rootGroup);
    const drvx_point points[] = {{x, 0, 0, 0}, {x + 10, 0, depth, 0}, {x + 10, 10, depth, 0}, {x, 10, 0, 0},
                                 {x, 0, 0, DRVX_POINT_LAST}};
    e->geometry = drvx_geom_realloc(nullptr, 5);
    std::memcpy(e->geometry, points, sizeof points);
    e->pointCount = 5;
    e->name = "box";
    // An element kind with geometry of its own.
    e->newUiParameters();
    p->rootGroup->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    return e;
}

size_t undoSteps() { return projectDataPtr->undoStepNames ? projectDataPtr->undoStepNames->size() : 0; }
wxString lastUndoStep() { return undoSteps() ? projectDataPtr->undoStepNames->back() : wxString(); }

class PropertyPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        out = fs::path(skrvtest::outDir("property_panel")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home = out / "home";
        fs::remove_all(out);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        events.clear();
    }
    void TearDown() override {
        if (skrv_is_active() == 1) skrv_exit_if();
        skrvtest::drainEvents(300);
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }
    void start(unsigned showUI = 255 | SHOWUI_3D) {
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", showUI & ~0x80u, "InitOEMFilePath", (home / "none.oem").c_str(),
                               "InitResCallback", &onResult, NULL),
                  1);
        for (int i = 0; i < 5; i++) skrvtest::drainEvents(40);
        ASSERT_NE(switcherPtr, nullptr);
        canvas = switcherPtr->getDrawCanvas();
        ASSERT_NE(canvas, nullptr);
        switcherPtr->mayEditGeometry = true;
        // The per-element reports of the selection come only on request.
        ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetCallbackElemParam", 1, NULL), 1);
    }
    // Types text into a field and presses Enter (or leaves the field).
    static void enter(ruvoFloatCtrl *field, double value, bool byFocus = false) {
        ASSERT_NE(field, nullptr);
        field->SetValue(value);
        if (byFocus) {
            wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
            lost.SetEventObject(field);
            field->ProcessWindowEvent(lost);
        } else {
            wxCommandEvent enterKey(wxEVT_TEXT_ENTER, field->GetId());
            enterKey.SetEventObject(field);
            field->ProcessWindowEvent(enterKey);
        }
    }
    static void enterText(wxTextCtrl *field, const wxString &text) {
        field->ChangeValue(text);
        wxCommandEvent enterKey(wxEVT_TEXT_ENTER, field->GetId());
        enterKey.SetEventObject(field);
        field->ProcessWindowEvent(enterKey);
    }
    static void click(wxCheckBox *box, bool checked) {
        ASSERT_NE(box, nullptr);
        box->SetValue(checked);
        wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
        e.SetInt(checked);
        e.SetEventObject(box);
        box->ProcessWindowEvent(e);
    }
    static void choose(wxComboBox *choice, int item) {
        ASSERT_NE(choice, nullptr);
        choice->SetSelection(item);
        wxCommandEvent e(wxEVT_COMBOBOX, choice->GetId());
        e.SetInt(item);
        e.SetEventObject(choice);
        choice->ProcessWindowEvent(e);
    }
    void select(entityBase *e) {
        canvas->clearSelection();
        switcherPtr->selectElement(e, true, false);
    }

    modalCloser closer;
    fs::path out, home;
    DrawCanvas *canvas = nullptr;
};

TEST_F(PropertyPanelTest, GeometryFieldsMoveScaleAndRotateTheSelection) {
    start();
    const DrawCanvas::geometryControls &g = canvas->getGeometryControls();
    entityPrimary *e = box(10, 4);
    select(e);
    EXPECT_DOUBLE_EQ(g.position[0]->GetValueUnlimited(), 10.0);

    // 20 where it shows 10: moved by 10 mm, one step, event 27 for the element.
    const size_t before = undoSteps();
    events.clear();
    enter(g.position[0], 20);
    EXPECT_DOUBLE_EQ(e->cornerTopLeft.x, 20.0);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(lastUndoStep(), "Translate");
    ASSERT_EQ(countEvents(27), 1);
    EXPECT_EQ(events.back().b, int(e->uid));
    EXPECT_FALSE(projectSavedFlag);
    // The value shown changes nothing; leaving the field after Enter applies nothing twice.
    enter(g.position[0], 20);
    enter(g.position[0], 20, true);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(e->cornerTopLeft.x, 20.0);
    // A value typed and then left by a click applies once.
    enter(g.position[1], 15, true);
    EXPECT_DOUBLE_EQ(e->cornerTopLeft.y, 15.0);
    EXPECT_EQ(undoSteps(), before + 2);

    // Size Z scales about the Z centre.
    const double zCentre = (e->cornerTopLeft.z + e->cornerBottomRight.z) / 2;
    enter(g.size[2], 8);
    EXPECT_NEAR(e->cornerTopLeft.z - e->cornerBottomRight.z, 8.0, 1e-4);
    EXPECT_NEAR((e->cornerTopLeft.z + e->cornerBottomRight.z) / 2, zCentre, 1e-4);
    EXPECT_EQ(lastUndoStep(), "Scale");

    // Scale above the range is clamped to 5000.
    enter(g.scale[0], 6000);
    double sx = 0, sy = 0, sz = 0;
    drvx_matrix_get_scaling(e->matrix, &sx, &sy, &sz);
    EXPECT_NEAR(sx, 5000.0, 1e-6);
    enter(g.scale[0], 1);

    // Size X with "Keep aspect ratio" scales every axis.
    g.keepAspect->SetValue(true);
    enter(g.size[0], 20);
    EXPECT_NEAR(e->cornerBottomRight.x - e->cornerTopLeft.x, 20.0, 1e-4);
    EXPECT_NEAR(e->cornerTopLeft.y - e->cornerBottomRight.y, 20.0, 1e-4);
    EXPECT_NEAR(e->cornerTopLeft.z - e->cornerBottomRight.z, 16.0, 1e-4);
    g.keepAspect->SetValue(false);

    // The angle entered is the angle read back after the refill.
    switcherPtr->switchToView(VIEW_3D);
    for (int axis = 0; axis < 3; axis++) {
        select(e);
        enter(g.rotation[axis], 30);
        select(e);
        EXPECT_NEAR(g.rotation[axis]->GetValueUnlimited(), 30.0, 1e-3) << axis;
        enter(g.rotation[axis], 0);
    }
}

TEST_F(PropertyPanelTest, ToolBarFormEditsLikeThePage) {
    start(255 | SHOWUI_3D | SHOWUI_NO_PROPERTY_PANEL);
    ASSERT_NE(canvas->getPropertyToolbarControl(), nullptr);
    const DrawCanvas::geometryControls &g = canvas->getGeometryControls();
    entityPrimary *e = box(10);
    select(e);
    EXPECT_DOUBLE_EQ(g.position[0]->GetValueUnlimited(), 10.0);
    const size_t before = undoSteps();
    enter(g.position[0], 20);
    EXPECT_DOUBLE_EQ(e->cornerTopLeft.x, 20.0);
    EXPECT_EQ(undoSteps(), before + 1);
    enter(g.size[1], 5);
    EXPECT_NEAR(e->cornerTopLeft.y - e->cornerBottomRight.y, 5.0, 1e-4);
    enter(g.rotation[2], 30);
    select(e);
    EXPECT_NEAR(g.rotation[2]->GetValueUnlimited(), 30.0, 1e-3);
}

TEST_F(PropertyPanelTest, EnableRulesFollowViewSelectionAndRights) {
    start();
    const DrawCanvas::geometryControls &g = canvas->getGeometryControls();
    const DrawCanvas::elementControls &c = canvas->getElementControls();
    entityPrimary *e = box(0, 2);
    struct row {
        int view;
        bool mirror[3], centre[3], rotation[3];
    } rows[] = {
        {VIEW_TOP, {true, true, false}, {true, true, false}, {false, false, true}},
        {VIEW_RIGHT, {false, true, true}, {false, true, true}, {true, false, false}},
        {VIEW_FRONT, {true, false, true}, {true, false, true}, {false, true, false}},
        {VIEW_3D, {true, true, true}, {true, true, true}, {true, true, true}},
        {VIEW_SPLIT, {true, true, true}, {true, true, true}, {true, true, true}},
    };
    for (const row &r : rows) {
        switcherPtr->switchToView(r.view);
        select(e);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(g.mirror[i]->IsEnabled(), r.mirror[i]) << r.view << " mirror " << i;
            EXPECT_EQ(g.centre[i]->IsEnabled(), r.centre[i]) << r.view << " centre " << i;
            EXPECT_EQ(g.rotation[i]->IsEnabled(), r.rotation[i]) << r.view << " rotation " << i;
        }
        // "Head" is off in the 3-D view (the main tool bar exists).
        EXPECT_EQ(c.head->IsEnabled(), r.view != VIEW_3D) << r.view;
    }
    switcherPtr->switchToView(VIEW_TOP);

    // Nothing selected: active controls off, values reset.
    canvas->clearSelection();
    canvas->updatePropertyPanel(nullptr);
    EXPECT_FALSE(g.position[0]->IsEnabled());
    EXPECT_FALSE(c.name->IsEnabled());
    EXPECT_TRUE(c.type->GetValue().empty());

    // Without the editing right no editing control is on (the selection
    // is shown, as for a viewing host).
    select(e);
    switcherPtr->mayEditGeometry = false;
    canvas->updatePropertyPanel(nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(g.position[i]->IsEnabled());
        EXPECT_FALSE(g.size[i]->IsEnabled());
        EXPECT_FALSE(g.rotation[i]->IsEnabled());
        EXPECT_FALSE(g.mirror[i]->IsEnabled());
    }
    EXPECT_FALSE(c.name->IsEnabled());
    EXPECT_FALSE(c.head->IsEnabled());
    EXPECT_FALSE(c.layer->IsEnabled());
    EXPECT_EQ(c.type->GetValue(), "Primary Element");
    // ... nor a tool that attaches elements to the selection.
    wxToolBar *bar = shellLayout.mainToolbar;
    for (drvxExternalIOLibs *libs : {addPluginLibs, postPluginLibs, inputPluginLibs})
        for (drvxExternalIOLib *lib : libs ? libs->libs : std::list<drvxExternalIOLib *>())
            if (bar && bar->FindById(lib->getToolId())) {
                EXPECT_FALSE(bar->GetToolEnabled(lib->getToolId()));
            }
    switcherPtr->mayEditGeometry = true;
    canvas->updatePropertyPanel(nullptr);
    int on = 0;
    for (drvxExternalIOLib *lib : addPluginLibs ? addPluginLibs->libs : std::list<drvxExternalIOLib *>())
        on += bar && bar->FindById(lib->getToolId()) && bar->GetToolEnabled(lib->getToolId());
    if (addPluginLibs && !addPluginLibs->libs.empty()) {
        EXPECT_GT(on, 0);
    }
}

TEST_F(PropertyPanelTest, ElementPageEditsTheSelectedElement) {
    start();
    const DrawCanvas::elementControls &c = canvas->getElementControls();
    entityPrimary *e = box(0);
    e->record.pens[0] = 0;
    select(e);
    EXPECT_EQ(c.type->GetValue(), "Primary Element");
    EXPECT_EQ(c.name->GetValue(), "box");

    // Head: item k sets (k - 1) | 0x80 and reports 'e'; "Automatic" clears.
    events.clear();
    choose(c.head, 3);
    EXPECT_EQ(e->record.headFlags, 0x82);
    ASSERT_EQ(countEvents('e'), 1);
    EXPECT_EQ(events.back().c, 0x82);
    choose(c.head, 0);
    EXPECT_EQ(e->record.headFlags & 0x9F, 0);

    // "Mark contour first" sets 0x200 and stays checked after a refill.
    click(c.contourFirst, true);
    EXPECT_TRUE(e->record.flags & 0x200);
    canvas->updatePropertyPanel(nullptr);
    EXPECT_TRUE(c.contourFirst->GetValue());
    EXPECT_FALSE(projectSavedFlag);
    // With repeats the box is off and unchecked; the flag stays.
    e->record.repeatMarks = 2;
    canvas->updatePropertyPanel(nullptr);
    EXPECT_FALSE(c.contourFirst->IsEnabled());
    EXPECT_FALSE(c.contourFirst->GetValue());
    EXPECT_TRUE(e->record.flags & 0x200);
    e->record.repeatMarks = 0;

    // Unchecking pen row 3 frees slots 3 to 5.
    for (int k = 0; k < 5; k++) e->record.pens[k] = 0;
    canvas->updatePropertyPanel(nullptr);
    ASSERT_TRUE(c.penUsed[2]->IsEnabled());
    const size_t steps = undoSteps();
    click(c.penUsed[2], false);
    EXPECT_EQ(e->record.pens[1], 0);
    for (int k = 2; k < 5; k++) EXPECT_EQ(e->record.pens[k], 0xFFFF) << k;
    EXPECT_EQ(undoSteps(), steps + 1);

    // A new name renames the element and reports 'd'.
    events.clear();
    enterText(c.name, "renamed");
    EXPECT_EQ(e->name, "renamed");
    EXPECT_EQ(countEvents('d'), 1);
    EXPECT_EQ(lastUndoStep(), "Name");

    // An out-of-range layer is shown clamped and not stored.
    e->record.layer = 14;
    canvas->updatePropertyPanel(nullptr);
    EXPECT_EQ(c.layer->GetSelection(), 9);
    EXPECT_EQ(e->record.layer, 14);
    choose(c.layer, 4);
    EXPECT_EQ(e->record.layer, 4);

    // Thickness on a milling head becomes passes, reported as 'y', 'z', '{'.
    projectData *p = projectDataPtr;
    p->cardState[1] = 1;
    p->cardInfo[1][112] = 0x80;
    (*p->penLists[1])[0]->maxZIncrement = 1000;
    e->record.headFlags = ENTITY_HEAD_EXPLICIT | 1;
    e->record.pens[0] = 0;
    select(e);
    EXPECT_TRUE(c.thickness->IsEnabled());
    events.clear();
    enter(c.thickness, 2.5);
    EXPECT_EQ(e->record.thickness, 2500);
    EXPECT_EQ(e->record.repeatMarks, 2);
    EXPECT_EQ(e->record.zOffsetPerRepeat, -833);
    EXPECT_EQ(countEvents('y') + countEvents('z') + countEvents('{'), 3);
    p->cardState[1] = 0;
}

TEST_F(PropertyPanelTest, LayerPageHidesLayersButNeverLayerZero) {
    start();
    wxCheckBox *all = canvas->getAllLayersBox();
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(canvas->getLayerCheckBox(0)->IsEnabled());
    click(all, false);
    EXPECT_TRUE(canvas->isLayerShown(0));
    for (int i = 1; i < 10; i++) {
        EXPECT_FALSE(canvas->getLayerCheckBox(i)->GetValue()) << i;
        EXPECT_FALSE(canvas->isLayerShown(i)) << i;
    }
    ASSERT_TRUE(DrawGLContext::layerShown);
    EXPECT_FALSE(DrawGLContext::layerShown(3));
    click(all, true);
    EXPECT_TRUE(canvas->isLayerShown(3));

    // A layer name typed on the page renames the item of the "Layer" choice.
    wxTextCtrl *name = canvas->getLayerNameField(2);
    name->ChangeValue("Cut");
    wxCommandEvent enterKey(wxEVT_TEXT_ENTER, name->GetId());
    enterKey.SetEventObject(name);
    name->ProcessWindowEvent(enterKey);
    EXPECT_EQ(canvas->getElementControls().layer->GetString(2), "Cut");
    wxString stored;
    ASSERT_TRUE(canvas->getLayerName(2, stored));
    EXPECT_EQ(stored, "Cut");
}

TEST_F(PropertyPanelTest, PointGridEditsTheOutputPoint) {
    start();
    entityPrimary *e = box(0);
    {
        const drvx_vector3d c{0, 0, 0};
        drvx_matrix_rotate(e->matrix, &c, 0, 0, 90);
        e->updateOutput(true, false, false);
    }
    select(e);
    wxGrid *grid = nullptr;
    for (wxWindow *w : canvas->getGeometryControls().mirror[0]->GetParent()->GetChildren())
        if ((grid = dynamic_cast<wxGrid *>(w))) break;
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->GetNumberRows(), 2);
    auto edit = [&](int row, int col, const wxString &text) {
        grid->SetCellValue(row, col, text);
        wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, col);
        grid->ProcessWindowEvent(changed);
    };
    edit(1, 0, "3,5");
    e->updateOutput(true, false, false);
    EXPECT_NEAR(e->output[1].x, 3.5, 1e-4);
    // Not a number: ignored.
    const drvx_point kept = e->geometry[2];
    edit(2, 0, "abc");
    EXPECT_EQ(e->geometry[2].x, kept.x);
    // Without the editing right the cells are refused.
    switcherPtr->mayEditGeometry = false;
    edit(2, 0, "7");
    EXPECT_EQ(e->geometry[2].x, kept.x);
}

// Records the menu commands that reach the view switcher.
class menuRecorder : public wxEventFilter {
  public:
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_MENU && event.GetEventObject() == nullptr) ids.push_back(event.GetId());
        if (event.GetEventType() == wxEVT_MENU && (event.GetId() == 1008 || event.GetId() == 1086)) {
            ids.push_back(event.GetId());
            return Event_Processed;
        }
        return Event_Skip;
    }
    std::vector<int> ids;
};

bool pageShown(const wxString &title) {
    wxNotebook *book = shellLayout.notebook;
    for (size_t i = 0; book && i < book->GetPageCount(); i++)
        if (book->GetPageText(i) == title) return true;
    return false;
}

TEST_F(PropertyPanelTest, GroupAndImportPagesFollowTheSelection) {
    start();
    projectData *p = projectDataPtr;
    auto *group = new entityGroup(engineInitPtr, p, p->rootGroup, true);
    p->rootGroup->addChild(group, nullptr, false, false);
    ASSERT_NE(group->panel, nullptr);
    auto *page = dynamic_cast<entityGroupNotebookPage *>(group->panel);
    ASSERT_NE(page, nullptr);
    select(group);
    EXPECT_TRUE(pageShown("Group"));
    EXPECT_TRUE(page->ungroupButton()->IsEnabled());
    EXPECT_TRUE(page->resortButton()->IsEnabled());

    // The buttons queue "UnGroup" and "Resort" as menu commands.
    menuRecorder recorder;
    wxEvtHandler::AddFilter(&recorder);
    for (wxButton *b : {page->ungroupButton(), page->resortButton()}) {
        wxCommandEvent pressed(wxEVT_BUTTON, b->GetId());
        pressed.SetEventObject(b);
        b->ProcessWindowEvent(pressed);
    }
    skrvtest::drainEvents(50);
    wxEvtHandler::RemoveFilter(&recorder);
    EXPECT_NE(std::find(recorder.ids.begin(), recorder.ids.end(), 1008), recorder.ids.end());
    EXPECT_NE(std::find(recorder.ids.begin(), recorder.ids.end(), 1086), recorder.ids.end());

    // "Cluster elements" sets the group's flag.
    click(page->clusterCheck(), true);
    EXPECT_TRUE(group->record.flags & ENTITY_FLAG_CLUSTER);
    click(page->clusterCheck(), false);
    EXPECT_FALSE(group->record.flags & ENTITY_FLAG_CLUSTER);

    // A slice shows the page with both buttons off.
    auto *slices = new entitySliceGroup(engineInitPtr, p, p->rootGroup);
    p->rootGroup->addChild(slices, nullptr, false, false);
    auto *slice = new entitySlice(engineInitPtr, p, slices);
    slices->addChild(slice, nullptr, false, false);
    page->setEntity(slice);
    EXPECT_FALSE(page->ungroupButton()->IsEnabled());
    EXPECT_FALSE(page->resortButton()->IsEnabled());

    // A primary element gets the import page; "Reload on file change" is on
    // only with an import source and watches the file while ticked.
    entityPrimary *plain = box(0);
    select(plain);
    EXPECT_TRUE(pageShown("Import"));
    entityPrimaryNotebookPage *import = primaryNotebookPage(nullptr, nullptr);
    ASSERT_NE(import, nullptr);
    EXPECT_FALSE(import->reloadCheck()->IsEnabled());
    entityPrimary *imported = box(20);
    const std::string source = (out / "drawing.plt").string();
    { FILE *f = fopen(source.c_str(), "w"); fputs("IN;", f); fclose(f); }
    const uint8_t parameters[4] = {1, 2, 3, 4};
    ASSERT_EQ(imported->setImportSource(3, source, parameters, sizeof parameters), 1);
    select(imported);
    ASSERT_TRUE(import->reloadCheck()->IsEnabled());
    EXPECT_FALSE(import->reloadCheck()->GetValue());
    const size_t watched = watchedFileCount();
    click(import->reloadCheck(), true);
    EXPECT_TRUE(imported->importSource.flags & IMPORT_SOURCE_WATCH);
    EXPECT_EQ(watchedFileCount(), watched + 1);
    click(import->reloadCheck(), false);
    EXPECT_FALSE(imported->importSource.flags & IMPORT_SOURCE_WATCH);
    EXPECT_EQ(watchedFileCount(), watched);
    // Nothing selected: the import page goes.
    canvas->clearSelection();
    EXPECT_FALSE(pageShown("Import"));
}

// Every scanner bitmap shares one page, every coloured one another; the
// selection shows the page of its kind, pointed at the selected element,
// and the page edits that element.
TEST_F(PropertyPanelTest, ScannerBitmapPagesFollowTheSelection) {
    start();
    projectData *p = projectDataPtr;
    (*p->penLists[0])[0]->spotSize = 1000;
    auto bitmap = [p](entityScannerBitmap *e) {
        e->record.pens[0] = 0;
        wxImage picture(40, 20);
        std::memset(picture.GetData(), 120, 40 * 20 * 3);
        EXPECT_EQ(e->setImage(new wxImage(picture), false), 1);
        p->rootGroup->addChild(e, nullptr, false, false);
        return e;
    };
    entityScannerBitmap *first = bitmap(new entityScannerBitmap(engineInitPtr, p, p->rootGroup));
    entityScannerBitmap *second = bitmap(new entityScannerBitmap(engineInitPtr, p, p->rootGroup));
    entityScannerBitmap *coloured = bitmap(new entityColourScannerBitmap(engineInitPtr, p, p->rootGroup));
    auto *page = dynamic_cast<scannerBitmapNotebookPage *>(first->panel);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(second->panel, first->panel);
    auto *colourPage = dynamic_cast<colourScannerBitmapNotebookPage *>(coloured->panel);
    ASSERT_NE(colourPage, nullptr);

    select(second);
    EXPECT_TRUE(pageShown("Scanner Bitmap"));
    EXPECT_EQ(page->getEntity(), second);
    page->sliders[0]->SetValue(40);
    wxCommandEvent moved(wxEVT_SLIDER, page->sliders[0]->GetId());
    moved.SetEventObject(page->sliders[0]);
    page->sliders[0]->ProcessWindowEvent(moved);
    EXPECT_EQ(second->brightness, 40);
    EXPECT_EQ(first->brightness, 0);
    EXPECT_EQ(page->spins[0]->GetValue(), 40);
    // A new rendering of the shown element shows its size on the page.
    ASSERT_EQ(second->updateRendering(false, true), 1);
    const auto rendered = second->getRenderedImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(page->outputSize->GetLabel(),
              wxString::Format("%d x %d px", rendered->GetWidth(), rendered->GetHeight()));
    EXPECT_EQ(page->outputDensity->GetLabel(), "254 dpi");

    select(coloured);
    EXPECT_TRUE(pageShown("Coloured Scanner Bitmap"));
    EXPECT_FALSE(pageShown("Scanner Bitmap"));
    EXPECT_EQ(colourPage->getEntity(), coloured);
    select(first);
    EXPECT_TRUE(pageShown("Scanner Bitmap"));
    EXPECT_FALSE(pageShown("Coloured Scanner Bitmap"));
    EXPECT_EQ(page->getEntity(), first);
    EXPECT_EQ(page->sliders[0]->GetValue(), 0);
}

// An element listed in the tree as the tools add them.
entityPrimary *listed(const char *name, double x) {
    projectData *p = projectDataPtr;
    entityPrimary *e = box(x);
    p->rootGroup->removeChild(e, false, true);
    e->name = name;
    pluginUiParameters ui;
    ui.name = "Square";
    p->rootGroup->addChild(e, &ui, true, false);
    return e;
}

std::vector<wxString> topLevelTexts(EntityPanel *tree) {
    std::vector<wxString> texts;
    wxTreeItemIdValue cookie;
    const wxTreeItemId root = tree->GetRootItem();
    for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk(); c = tree->GetNextChild(root, cookie))
        texts.push_back(tree->GetItemText(c));
    return texts;
}

bool ctrlKey(EntityPanel *tree, int key) {
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key;
    press.m_controlDown = true;
    press.SetEventObject(tree);
    tree->ProcessWindowEvent(press);
    return press.GetSkipped();
}

TEST_F(PropertyPanelTest, TreeMirrorsTheProjectAndMovesElements) {
    start();
    EntityPanel *tree = shellLayout.entityPanel;
    ASSERT_NE(tree, nullptr);
    entityPrimary *a = listed("a", 0), *b = listed("b", 20), *c = listed("c", 40);
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"a", "b", "c"}));

    // Tree selection selects in the canvas, and back.
    tree->SelectItem(b->treeItem);
    ASSERT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);
    EXPECT_EQ(projectDataPtr->selectionGroup->children.front(), b);
    EXPECT_EQ(canvas->getElementControls().name->GetValue(), "b");
    select(c);
    EXPECT_TRUE(tree->IsSelected(c->treeItem));

    // Ctrl+Up on the first element does nothing and is consumed.
    tree->UnselectAll();
    tree->selectItem(a->treeItem, false);
    EXPECT_FALSE(ctrlKey(tree, WXK_UP));
    EXPECT_EQ(projectDataPtr->rootGroup->children.front(), a);
    // Ctrl+Down moves it; Ctrl+PageDown to the bottom; the tree follows.
    ctrlKey(tree, WXK_DOWN);
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"b", "a", "c"}));
    ctrlKey(tree, WXK_PAGEDOWN);
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"b", "c", "a"}));
    EXPECT_EQ(projectDataPtr->rootGroup->children.back(), a);
    EXPECT_TRUE(tree->IsSelected(a->treeItem));
    ctrlKey(tree, WXK_PAGEUP);
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"a", "b", "c"}));
    // With two items selected nothing moves and the key is consumed.
    tree->selectItem(b->treeItem, false);
    EXPECT_FALSE(ctrlKey(tree, WXK_DOWN));
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"a", "b", "c"}));
    // Without the editing right nothing moves.
    tree->UnselectAll();
    tree->selectItem(b->treeItem, false);
    switcherPtr->mayEditGeometry = false;
    ctrlKey(tree, WXK_DOWN);
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"a", "b", "c"}));
    switcherPtr->mayEditGeometry = true;

    // A renamed element renames its item.
    select(b);
    enterText(canvas->getElementControls().name, "bee");
    EXPECT_EQ(tree->GetItemText(b->treeItem), "bee");

    // Deleted: the item goes.
    canvas->clearSelection();
    projectDataPtr->rootGroup->removeChild(c, true, true);
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"a", "bee"}));

    // Saved and loaded again: the tree lists the loaded elements.
    const std::string path = (out / "tree.skrvp").string();
    ASSERT_EQ(canvas->saveProject(path, PROJECT_SAVE_ALL), RUVO_OK);
    ASSERT_TRUE(canvas->loadProject(path, ID_MAINWIN_OPEN));
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"a", "bee"}));
    // A plug-in's refresh from another thread renames the item in the GUI thread.
    entityBase *second = projectDataPtr->rootGroup->children.back();
    second->name = "from thread";
    std::thread worker([second] { entityHost.updateElementItem(second); });
    worker.join();
    EXPECT_EQ(tree->GetItemText(second->treeItem), "bee");
    skrvtest::drainEvents(50);
    EXPECT_EQ(tree->GetItemText(second->treeItem), "from thread");
    second->name = "bee";
    tree->updateElementItem(second, false);

    // And after an undo.
    select(projectDataPtr->rootGroup->children.front());
    enterText(canvas->getElementControls().name, "first");
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"first", "bee"}));
    wxCommandEvent undo(wxEVT_MENU, 5007);
    shellLayout.frame->ProcessWindowEvent(undo);
    EXPECT_EQ(topLevelTexts(tree), (std::vector<wxString>{"a", "bee"}));
}

// "InitIntFlags" 0x1 keeps the element page short: one pen row, no
// "Set invisible" or "Set loop-marker", no reference copies or repeats.
TEST_F(PropertyPanelTest, PlainHostsGetTheShortElementPage) {
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", (255 | SHOWUI_3D) & ~0x80u, "InitIntFlags", 1, "InitOEMFilePath",
                           (home / "none.oem").c_str(), NULL),
              1);
    for (int i = 0; i < 5; i++) skrvtest::drainEvents(40);
    ASSERT_NE(switcherPtr, nullptr);
    const DrawCanvas::elementControls &c = switcherPtr->getDrawCanvas()->getElementControls();
    EXPECT_NE(c.pen[0], nullptr);
    EXPECT_NE(c.penEdit[0], nullptr);
    for (int k = 1; k < 5; k++) {
        EXPECT_EQ(c.pen[k], nullptr) << k;
        EXPECT_EQ(c.penEdit[k], nullptr) << k;
        EXPECT_EQ(c.penUsed[k], nullptr) << k;
    }
    EXPECT_EQ(c.invisible, nullptr);
    EXPECT_EQ(c.loopMarker, nullptr);
    EXPECT_EQ(c.count[0], nullptr);
    EXPECT_EQ(c.fade, nullptr);
    EXPECT_EQ(c.thickness, nullptr);
    EXPECT_EQ(c.zOffset, nullptr);
    EXPECT_NE(c.trace, nullptr);
}

// The "Edit" beside a pen opens the pen settings on that pen, and closes
// them when they are open; each press is an undo step "Pens". Without the
// right to edit pens the buttons stay off.
TEST_F(PropertyPanelTest, PenEditButtonsOpenAndCloseThePenSettings) {
    start();
    projectData *p = projectDataPtr;
    while (p->penLists[0]->size() < 3) ASSERT_TRUE(addPen(nullptr, p));
    entityPrimary *e = box(0);
    e->record.pens[0] = 2;
    select(e);
    const DrawCanvas::elementControls &c = canvas->getElementControls();
    ASSERT_NE(c.penEdit[0], nullptr);
    EXPECT_TRUE(c.penEdit[0]->IsEnabled());
    EXPECT_FALSE(c.penEdit[1]->IsEnabled()) << "slot 2 is not used";
    EXPECT_EQ(c.pen[0]->GetSelection(), 2);

    const size_t steps = undoSteps();
    wxCommandEvent press(wxEVT_BUTTON, c.penEdit[0]->GetId());
    press.SetEventObject(c.penEdit[0]);
    c.penEdit[0]->ProcessWindowEvent(press);
    ASSERT_NE(penSettingsDialog, nullptr);
    EXPECT_TRUE(penSettingsDialog->IsShown());
    EXPECT_EQ(penSettingsDialog->getPenIndex(), 2);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(lastUndoStep(), "Pens");
    c.penEdit[0]->ProcessWindowEvent(press);
    EXPECT_EQ(penSettingsDialog, nullptr) << "the second press closes the dialog";
    skrvtest::drainEvents(50);

    UserData user("op", "Operator", "x", PRIVILEGE_EDIT_GEOMETRY);
    userPrivilegeInfo.userManagementEnabled = true;
    currentUser = &user;
    select(e);
    EXPECT_FALSE(c.penEdit[0]->IsEnabled());
    currentUser = nullptr;
    userPrivilegeInfo.userManagementEnabled = false;
}

// "Auto-arrange" asks first: Cancel leaves the elements and the undo list
// alone, OK arranges them as one undo step.
TEST_F(PropertyPanelTest, AutoArrangeTakesAnUndoStepOnlyWhenItArranges) {
    start();
    EntityPanel *tree = shellLayout.entityPanel;
    ASSERT_NE(tree, nullptr);
    entityPrimary *a = listed("a", 0), *b = listed("b", 0);
    tree->UnselectAll();
    tree->selectItem(a->treeItem, true);
    tree->selectItem(b->treeItem, true);
    const size_t steps = undoSteps();
    const double ax = a->cornerTopLeft.x, bx = b->cornerTopLeft.x;
    tree->runCommand(1010);  // the fixture's filter cancels the dialog
    skrvtest::drainEvents(50);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(a->cornerTopLeft.x, ax);
    EXPECT_EQ(b->cornerTopLeft.x, bx);

    wxEvtHandler::RemoveFilter(&closer);
    skrvtest::ModalEnder<> accepter(wxID_OK);  // every dialog answered OK
    wxEvtHandler::AddFilter(&accepter);
    tree->runCommand(1010);
    skrvtest::drainEvents(50);
    wxEvtHandler::RemoveFilter(&accepter);
    wxEvtHandler::AddFilter(&closer);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(lastUndoStep(), "Auto-arrange");
}

// An undo reloads every element; the tree keeps what was expanded and
// selects again what was selected, in the tree and in the canvas.
TEST_F(PropertyPanelTest, UndoKeepsTheExpandedAndSelectedItems) {
    start();
    projectData *p = projectDataPtr;
    EntityPanel *tree = shellLayout.entityPanel;
    pluginUiParameters groupUi, ui;
    groupUi.name = "Group";
    ui.name = "Square";
    auto *open = new entityGroup(engineInitPtr, p, p->rootGroup, true);
    auto *closed = new entityGroup(engineInitPtr, p, p->rootGroup, true);
    p->rootGroup->addChild(open, &groupUi, true, false);
    p->rootGroup->addChild(closed, &groupUi, true, false);
    entityPrimary *inner = box(0), *other = box(20);
    p->rootGroup->removeChild(inner, false, true);
    p->rootGroup->removeChild(other, false, true);
    inner->name.clear();
    inner->parent = open;
    other->parent = closed;
    open->addChild(inner, &ui, true, false);
    closed->addChild(other, &ui, true, false);
    ASSERT_TRUE(open->treeItem.IsOk() && closed->treeItem.IsOk() && inner->treeItem.IsOk());
    ASSERT_EQ(tree->GetItemParent(inner->treeItem), open->treeItem);
    const wxString innerName = inner->name;
    tree->Expand(open->treeItem);
    tree->Collapse(closed->treeItem);
    const uint32_t innerUid = inner->uid, openUid = open->uid, closedUid = closed->uid;
    tree->UnselectAll();
    tree->selectItem(inner->treeItem, true);
    ASSERT_EQ(p->selectionGroup->getChildCount(), 1u);

    enterText(canvas->getElementControls().name, "renamed");
    wxCommandEvent undo(wxEVT_MENU, 5007);
    shellLayout.frame->ProcessWindowEvent(undo);
    entityGroup *root = projectDataPtr->rootGroup;
    entityBase *openAgain = root->findByUid(openUid, false), *closedAgain = root->findByUid(closedUid, false);
    entityBase *innerAgain = root->findByUid(innerUid, false);
    ASSERT_TRUE(openAgain && closedAgain && innerAgain);
    EXPECT_EQ(innerAgain->name, innerName);
    EXPECT_TRUE(tree->IsExpanded(openAgain->treeItem));
    EXPECT_FALSE(tree->IsExpanded(closedAgain->treeItem));
    EXPECT_TRUE(tree->IsSelected(innerAgain->treeItem));
    EXPECT_FALSE(tree->IsSelected(openAgain->treeItem));
    ASSERT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1u);
    EXPECT_EQ(projectDataPtr->selectionGroup->children[0], innerAgain);
}

// A run's trigger progress reaches the data input's item from the run's
// thread, in the GUI thread.
TEST_F(PropertyPanelTest, TheDataInputShowsItsTriggerProgress) {
    start();
    projectData *p = projectDataPtr;
    EntityPanel *tree = shellLayout.entityPanel;
    entityPrimary *owner = listed("serial", 0);
    auto *input = new entityInput(engineInitPtr, p, owner);
    input->name = "Counter";
    pluginUiParameters ui;
    ui.name = "Counter";
    owner->setInputElement(input, &ui, true, false);
    ASSERT_TRUE(input->treeItem.IsOk());
    const wxString before = tree->GetItemText(input->treeItem);
    std::thread untouched([owner] { entityHost.showProgressLabel(owner); });  // no progress yet
    untouched.join();
    skrvtest::drainEvents(50);
    EXPECT_EQ(tree->GetItemText(input->treeItem), before);

    const int32_t progress[2] = {10, 3};  // total, current count
    std::memcpy(&input->inputValue, progress, sizeof progress);
    std::thread run([owner] { entityHost.showProgressLabel(owner); });
    run.join();
    skrvtest::drainEvents(50);
    EXPECT_EQ(tree->GetItemText(input->treeItem), "3/10 - Counter");
}

TEST_F(PropertyPanelTest, PlainTreeListsTheFirstSliceOnly) {
    start();
    engineInitPtr->intFlags = 0x1;
    projectData *p = projectDataPtr;
    pluginUiParameters ui;
    ui.name = "Slices";
    auto *slices = new entitySliceGroup(engineInitPtr, p, p->rootGroup);
    for (int i = 0; i < 3; i++) slices->addChild(new entitySlice(engineInitPtr, p, slices), &ui, false, false);
    p->rootGroup->addChild(slices, &ui, true, false);
    EntityPanel *tree = shellLayout.entityPanel;
    ASSERT_TRUE(slices->treeItem.IsOk());
    EXPECT_EQ(tree->GetChildrenCount(slices->treeItem, false), 1u);
    engineInitPtr->intFlags = 0;
    tree->rebuildFromProject();
    EXPECT_EQ(tree->GetChildrenCount(slices->treeItem, false), 3u);
}

}  // namespace

// A host that did not ask for the per-element reports gets none, and a
// report for a field carries each selected element's own value.
TEST_F(PropertyPanelTest, SelectionReportsFollowTheHostsSwitch) {
    start();
    const DrawCanvas::elementControls &c = canvas->getElementControls();
    entityPrimary *a = box(0);
    select(a);
    int count = 0;
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetCallbackElemParam", 0, NULL), 1);
    events.clear();
    choose(c.head, 3);
    EXPECT_EQ(a->record.headFlags, 0x82);
    EXPECT_EQ(countEvents('e'), 0);
    ASSERT_EQ(skrv_exec_cmds(&count, "CmdSetCallbackElemParam", 1, NULL), 1);
    choose(c.head, 2);
    ASSERT_EQ(countEvents('e'), 1);
    EXPECT_EQ(events.back().b, static_cast<int>(a->uid));
    EXPECT_EQ(events.back().c, 0x81);
}
