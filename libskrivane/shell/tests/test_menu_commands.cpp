// The Edit menu's align and centre, the import and export commands, the
// fiducial files and camera dialogs of the Vision menu and the tool
// pictures and names, as a user reaches them: menu events in the
// engine's own main window, files chosen through the file-dialog hook (which
// also records titles and wildcards), the parameter dialogs as real
// windows, and exported files read back by the importers. The program has a
// folder of its own: the "icons" folder beside it belongs to these tests.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/window/buildMainUi.h"
#include "canvas/EntityPanel.h"
#include "canvas/DrawCanvas.h"
#include "drvx/drvx_geom_array.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "import/importDispatcher.h"
#include "import/text/ui/DlgImportCSV.h"
#include "import/text/ui/DlgImportHPGL.h"
#include "import/ui/DlgImportBase.h"
#include "marking/vision/fiducialDef.h"
#include "marking/vision/visionRecords.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_filedlg.h"
#include "model/engine_init_data.h"
#include "settings/tests/languageDialogCloser.h"
#include "shell/commands/rasterImport.h"
#include "shell/interface/pendingCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "shell/window/toolBitmaps.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

const char allFormats[] =
    "All files|*|   3D Manufacturing Format (3MF)|*.3mf;*.3MF|   3D Studio (3DS/ASE)|*.3ds;*.3DS;*ase;*AS"
    "E|   Additive Manufacturing Format (AMF)|*.amf;*.AMF;*.zip.amf;*.ZIP.AMF|   Biovision (BVH)|*.bvh;*."
    "BVH|   Comma Separated Values (CSV)|*.csv;*.CSV|   Common Layer Interface (CLI)|*.cli;*.CLI|   DXF|*"
    ".dxf;*.DXF|   GCode (GCODE/CNC/NCC)|*.gcode;*.GCODE;*.cnc;*.CNC;*.ncc;*.NCC|   Gerber RS-247-X2|*.st"
    "c;*.STC;*.sts;*.STS;*.gbr;*.GBR;|   HPGL|*.plt;*.PLT;*.hpgl;*.HPGL|   LightWave (LWO/LWS)|*.lwo;*.LW"
    "O;*.lws;*.LWS|   Object File Format (OFF)|*.off;*.OFF;*.coff;*.COFF;*.noff;*.NOFF;*.cnoff;*.CNOFF;| "
    "  Polygon / Stanford Triangle (PLY)|*.ply;*.PLY|   Raster Images|*.bmp;*.BMP;*.gif;*.GIF;*.ico;*.ICO"
    ";*.iff;*.IFF;*.ilbm;*.ILBM;*.jpg;*.JPG;*.jpeg;*.JPEG;*.pcx;*.PCX;*.png;*.PNG;*.pnm;*.PNM;*.tga;*.TGA"
    ";*.tif;*.TIF;*.tiff;*.TIFF;*.xpm;*.XPM|   RenderWare(tm) (RWX)|*.rwx;*.RWX|   Scalable Vector Graphi"
    "cs (SVG)|*.svg;*.SVG|   Sense8 WorldToolkit / Neutral File Format (NFF)|*.nff;*.NFF|   Surface Tesse"
    "lation Language (STL)|*.stl;*.STL|   WaveFront OBJ Files|*.obj;*.OBJ|   XYZ|*.xyz;*.XYZ|   XML Paper"
    " Specification (XPS)|*.xps;*.XPS;*.oxps;*.OXPS;*.fpage";
const char twoDFormats[] =
    "All files|*|Comma Separated Values (CSV)|*.csv;*.CSV|DXF|*.dxf;*.DXF|GCode|*.gcode;*.GCODE;*.cnc;*.C"
    "NC;*.ncc;*.NCC|HPGL|*.plt;*.PLT;*.hpgl;*.HPGL|Raster Images|*.bmp;*.BMP;*.gif;*.GIF;*.ico;*.ICO;*.if"
    "f;*.IFF;*.ilbm;*.ILBM;*.jpg;*.JPG;*.jpeg;*.JPEG;*.pcx;*.PCX;*.png;*.PNG;*.pnm;*.PNM;*.tga;*.TGA;*.ti"
    "f;*.TIF;*.tiff;*.TIFF;*.xpm;*.XPM|Scalable Vector Graphics (SVG)|*.svg;*.SVG|XML Paper Specification"
    " (XPS)|*.xps;*.XPS;*.oxps;*.OXPS;*.fpage";
const char threeDFormats[] =
    "All files|*|   3D Manufacturing Format (3MF)|*.3mf;*.3MF|   3D Studio (3DS/ASE)|*.3ds;*.3DS;*ase;*AS"
    "E|   Additive Manufacturing Format (AMF)|*.amf;*.AMF;*.zip.amf;*.ZIP.AMF|   Biovision (BVH)|*.bvh;*."
    "BVH|   Common Layer Interface (CLI)|*.cli;*.CLI|   LightWave (LWO/LWS)|*.lwo;*.LWO;*.lws;*.LWS|   Ob"
    "ject File Format (OFF)|*.off;*.OFF;*.coff;*.COFF;*.noff;*.NOFF;*.cnoff;*.CNOFF;|   Polygon / Stanfor"
    "d Triangle (PLY)|*.ply;*.PLY|   RenderWare(tm) (RWX)|*.rwx;*.RWX|   Sense8 WorldToolkit / Neutral Fi"
    "le Format (NFF)|*.nff;*.NFF|   Surface Tesselation Language (STL)|*.stl;*.STL|   WaveFront OBJ Files"
    "|*.obj;*.OBJ";

std::vector<int> events;
std::vector<int> eventValues;
void onResult(int code, int a, int, int, int, double, void *, void *) {
    events.push_back(code);
    eventValues.push_back(a);
}

std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Answers the file dialogs from a script (a path, or "" for Cancel) and
// records what they were asked with.
class FileDialogScript {
  public:
    FileDialogScript() {
        ruvoFileDialogSetTestHook([this](const ruvoFileDialogCall &call) {
            calls.push_back(call);
            wxArrayString answer;
            if (!answers.empty()) {
                if (!answers.front().empty()) answer.Add(wxString::FromUTF8(answers.front().c_str()));
                answers.pop_front();
            }
            return answer;
        });
    }
    ~FileDialogScript() { ruvoFileDialogSetTestHook(ruvoFileDialogHook()); }
    void push(const std::string &path) { answers.push_back(path); }
    std::deque<std::string> answers;
    std::vector<ruvoFileDialogCall> calls;
};

// Answers every parameter dialog of the filters that comes up with the next
// button of its script (OK when the script is empty), after an optional act.
class ParameterDialogScript : public wxEventFilter {
  public:
    std::deque<int> buttons;
    std::function<void(DlgImportBase *)> act;
    std::vector<wxString> titles;
    std::vector<wxWindow *> seen;
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *dialog = dynamic_cast<DlgImportBase *>(event.GetEventObject())) {
                // The dialog is shown, then shown modally: answered once.
                if (std::find(seen.begin(), seen.end(), dialog) != seen.end()) return Event_Skip;
                seen.push_back(dialog);
                titles.push_back(dialog->GetTitle());
                int button = wxID_OK;
                if (!buttons.empty()) {
                    button = buttons.front();
                    buttons.pop_front();
                }
                dialog->CallAfter([this, dialog, button] {
                    seen.erase(std::find(seen.begin(), seen.end(), dialog));
                    if (!dialog->IsModal()) return;
                    if (act) act(dialog);
                    wxWindow *w = dialog->FindWindow(button);
                    wxCommandEvent press(wxEVT_BUTTON, button);
                    press.SetEventObject(w);
                    (w ? w : dialog)->GetEventHandler()->ProcessEvent(press);
                });
            }
        return Event_Skip;
    }
};

class MenuCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&languageCloser);
        wxEvtHandler::AddFilter(&parameters);
        home = fs::path(skrvtest::outDir("menu_commands")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        events.clear();
        eventValues.clear();
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
        int count = 0;
        const std::string noBranding = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", showUI(), "InitOEMFilePath", noBranding.c_str(),
                               "InitResCallback2", &onResult, NULL),
                  1);
        project = projectDataPtr;
    }
    virtual unsigned showUI() const { return 255u; }
    void TearDown() override {
        skrv_exit_if();
        skrvtest::drainEvents(200);
        wxEvtHandler::RemoveFilter(&parameters);
        wxEvtHandler::RemoveFilter(&languageCloser);
        delete wxConfigBase::Set(nullptr);
    }
    void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        mainWindowPtr->GetEventHandler()->ProcessEvent(event);
    }
    static void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
    }
    // A rectangle from the host's keys (mm), selected in addition.
    entityBase *rectangle(double left, double bottom, double right, double top, bool select = true) {
        unsigned uid = 0;
        EXPECT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", int(left * 1000), "Y", int(bottom * 1000), "X",
                                      int(right * 1000), "Y", int(top * 1000), NULL),
                  1);
        entityBase *e = project->rootGroup->findByUid(uid, false);
        EXPECT_NE(e, nullptr);
        if (e && select) switcherPtr->setSelection(e, false, true);
        return e;
    }
    size_t elementCount() const { return project->rootGroup->children.size(); }
    size_t undoSteps() const { return project->undoStepNames->size(); }

    skrvtest::languageDialogCloser languageCloser;
    ParameterDialogScript parameters;
    skrvtest::MessageBoxRecorder boxes;
    FileDialogScript files;
    fs::path home;
    projectData *project = nullptr;
};

struct edges {
    double left, top, right, bottom;
};
edges edgesOf(const entityBase *e) {
    return {e->cornerTopLeft.x, e->cornerTopLeft.y, e->cornerBottomRight.x, e->cornerBottomRight.y};
}

// Three rectangles of known boxes; the selection's box is (-15, 25) to
// (40, -30). Each command puts every edge or middle on the selection's.
TEST_F(MenuCommandTest, AlignAndCentreMoveEverySelectedElementOntoTheSelection) {
    struct row {
        int id;
        double expected[3];  // per rectangle: the new left (x commands) or top (y commands)
        bool horizontal;
    };
    // Rectangles: A 10 x 10 at (0..10, 0..10), B 20 x 20 at (20..40, -30..-10),
    // C 10 x 20 at (-15..-5, 5..25).
    const row rows[] = {
        {ID_MAINWIN_ALIGN_LEFT, {-15, -15, -15}, true},
        {ID_MAINWIN_CENTRE_HORIZ, {7.5, 2.5, 7.5}, true},
        {ID_MAINWIN_ALIGN_RIGHT, {30, 20, 30}, true},
        {ID_MAINWIN_ALIGN_TOP, {25, 25, 25}, false},
        {ID_MAINWIN_CENTRE_VERT, {2.5, 7.5, 7.5}, false},
        {ID_MAINWIN_ALIGN_BOTTOM, {-20, -10, -10}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        // A fresh set for every command.
        switcherPtr->selectElement(nullptr, false, true);
        entityBase *set[3] = {rectangle(0, 0, 10, 10), rectangle(20, -30, 40, -10), rectangle(-15, 5, -5, 25)};
        edges before[3];
        for (int i = 0; i < 3; ++i) before[i] = edgesOf(set[i]);
        menu(r.id);
        for (int i = 0; i < 3; ++i) {
            const edges now = edgesOf(set[i]);
            // Moved along one axis only, the size kept.
            EXPECT_NEAR(now.right - now.left, before[i].right - before[i].left, 1e-6);
            EXPECT_NEAR(now.top - now.bottom, before[i].top - before[i].bottom, 1e-6);
            if (r.horizontal) {
                EXPECT_NEAR(now.left, r.expected[i], 1e-6) << i;
                EXPECT_NEAR(now.top, before[i].top, 1e-6);
            } else {
                EXPECT_NEAR(now.top, r.expected[i], 1e-6) << i;
                EXPECT_NEAR(now.left, before[i].left, 1e-6);
            }
        }
        // The property itself: one common edge or middle.
        auto key = [&](const edges &e) {
            switch (r.id) {
                case ID_MAINWIN_ALIGN_LEFT: return e.left;
                case ID_MAINWIN_CENTRE_HORIZ: return (e.left + e.right) / 2;
                case ID_MAINWIN_ALIGN_RIGHT: return e.right;
                case ID_MAINWIN_ALIGN_TOP: return e.top;
                case ID_MAINWIN_CENTRE_VERT: return (e.top + e.bottom) / 2;
                default: return e.bottom;
            }
        };
        EXPECT_NEAR(key(edgesOf(set[0])), key(edgesOf(set[1])), 1e-6);
        EXPECT_NEAR(key(edgesOf(set[0])), key(edgesOf(set[2])), 1e-6);
        for (entityBase *e : set) project->rootGroup->removeChild(e, true, true);
        switcherPtr->clearSelection();
    }
}

// One element alone is centred in the working area; an empty selection
// moves nothing.
TEST_F(MenuCommandTest, CentreOfOneElementUsesTheWorkingAreaAndAnEmptySelectionMovesNothing) {
    entityBase *a = rectangle(100, 100, 110, 120);
    entityBase *b = rectangle(0, 0, 10, 10, false);
    const edges beforeA = edgesOf(a);
    menu(ID_MAINWIN_CENTRE_HORIZ);
    const edges h = edgesOf(a);
    EXPECT_GT(std::fabs(h.left - beforeA.left), 1.0) << "not left where it was";
    EXPECT_NEAR(h.top, beforeA.top, 1e-6);
    menu(ID_MAINWIN_CENTRE_VERT);
    const edges v = edgesOf(a);
    EXPECT_NEAR(v.left, h.left, 1e-6);
    EXPECT_GT(std::fabs(v.top - beforeA.top), 1.0);

    switcherPtr->selectElement(nullptr, false, true);
    const edges beforeB = edgesOf(b), stillA = edgesOf(a);
    for (int id = ID_MAINWIN_ALIGN_LEFT; id <= ID_MAINWIN_ALIGN_BOTTOM; ++id) {
        menu(id);
        EXPECT_NEAR(edgesOf(b).left, beforeB.left, 1e-9);
        EXPECT_NEAR(edgesOf(b).top, beforeB.top, 1e-9);
        EXPECT_NEAR(edgesOf(a).left, stillA.left, 1e-9);
    }
}

// With the 3-D views on, the view commands (from toolbars and hosts: the
// menus have no view items) switch the views; the split view and back.
class MenuViewTest : public MenuCommandTest {
  protected:
    unsigned showUI() const override { return 255u | 0x4000u; }
};

TEST_F(MenuViewTest, ViewCommandsSwitchTheViews) {
    const std::pair<int, int> views[] = {{ID_MAINWIN_VIEW_FRONT, VIEW_FRONT},
                                         {ID_MAINWIN_VIEW_RIGHT, VIEW_RIGHT},
                                         {ID_MAINWIN_VIEW_SPLIT, VIEW_SPLIT},
                                         {ID_MAINWIN_VIEW_TOP, VIEW_TOP}};
    for (const auto &v : views) {
        command(v.first);
        skrvtest::waitFor([&] { return switcherPtr->getViewType() == v.second; }, 30000);
        EXPECT_EQ(switcherPtr->getViewType(), v.second) << v.first;
    }
}

// The import dialogs' titles and wildcards as the file dialog receives
// them; Cancel changes nothing and records no step.
TEST_F(MenuCommandTest, ImportDialogsAskWithTheirTitlesAndWildcards) {
    const struct {
        int id;
        const char *title;
        const char *wildcard;
    } rows[] = {{ID_MAINWIN_IMPORT, "Import data", allFormats},
                {ID_MAINWIN_IMPORT_SLICE, "Import data", allFormats},
                {ID_MAINWIN_IMPORT_2D, "Import 2D data", twoDFormats},
                {ID_MAINWIN_IMPORT_3D, "Import 3D model", threeDFormats},
                {ID_MAINWIN_IMPORT_3D_SLICE, "Import 3D model", threeDFormats}};
    for (const auto &r : rows) {
        files.push("");
        const size_t steps = undoSteps();
        command(r.id);
        ASSERT_FALSE(files.calls.empty()) << r.id;
        const ruvoFileDialogCall &call = files.calls.back();
        EXPECT_EQ(call.title, r.title);
        EXPECT_EQ(std::string(call.wildcard.utf8_str()), std::string(r.wildcard)) << r.id;
        EXPECT_EQ(call.style, 1);
        EXPECT_EQ(call.parent, switcherPtr);
        EXPECT_EQ(elementCount(), 0u);
        EXPECT_EQ(undoSteps(), steps);
    }
    // The canvas's "Import image" tool asks as the raster import does.
    files.push("");
    wxCommandEvent tool(wxEVT_MENU, TOOLBAR_CMD_IMPORT_IMAGE);
    switcherPtr->getDrawCanvas()->processCommand(tool);
    ASSERT_FALSE(files.calls.empty());
    EXPECT_EQ(files.calls.back().title, "Import raster image");
    EXPECT_EQ(elementCount(), 0u);
}

// An HPGL file through the menu: the element, event 12 with its uid and one
// undo step that takes it away again.
TEST_F(MenuCommandTest, ImportAddsTheElementWithItsEventAndUndoStep) {
    const fs::path file = home / "square.plt";
    std::ofstream(file) << "IN;SP1;PU0,0;PD400,0,400,400,0,400,0,0;PU;\n";
    for (int id : {ID_MAINWIN_IMPORT, ID_MAINWIN_IMPORT_2D}) {
        SCOPED_TRACE(id);
        const size_t before = elementCount(), steps = undoSteps();
        events.clear();
        eventValues.clear();
        files.push(file.string());
        command(id);
        ASSERT_EQ(elementCount(), before + 1);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(project->undoStepNames->back(), "Import data");
        ASSERT_EQ(std::count(events.begin(), events.end(), 12), 1);
        const size_t at = std::find(events.begin(), events.end(), 12) - events.begin();
        EXPECT_EQ(unsigned(eventValues[at]), 1u);
    }
    EXPECT_EQ(parameters.titles.size(), 2u);
    EXPECT_EQ(parameters.titles.front(), "HPGL Import Parameters");
    // Undo takes the last import away.
    const size_t before = elementCount();
    menu(ID_MAINWIN_UNDO);
    EXPECT_EQ(elementCount(), before - 1);
}

// The place flag centres the new element; a slice mesh of its own then
// starts at x = 0 with its largest x, one in a slice group is only centred.
TEST_F(MenuCommandTest, PlacedImportsAreCentredAndASliceMeshOfItsOwnShifted) {
    static entityGroup *seenTarget;
    static bool seenExclude2D, seenExclude3D;
    const importFileFn dispatcher = importFileService;
    importFileService = [](const wxString &, const wxString &, projectData *p, bool exclude2D, bool exclude3D, bool,
                           entityGroup *target, bool, int *code, engineInitData *init, bool *place) -> entityBase * {
        seenTarget = target;
        seenExclude2D = exclude2D;
        seenExclude3D = exclude3D;
        entityGroup *parent = target ? target->ensureSubElements() : p->rootGroup;
        auto *mesh = new entitySliceMesh(init, p, target ? static_cast<entityBase *>(target) : p->rootGroup);
        // Two triangles of a 30 x 20 mm square at (100..130, 50..70).
        const drvx_point corners[] = {{100, 50, 0, 0},  {130, 50, 0, 0}, {130, 70, 0, 0}, {100, 50, 0, DRVX_POINT_LAST},
                                      {100, 50, 0, 0},  {130, 70, 0, 0}, {100, 70, 0, 0}, {100, 50, 0, DRVX_POINT_LAST}};
        mesh->geometry = drvx_geom_realloc(nullptr, 8);
        for (int i = 0; i < 8; ++i) mesh->geometry[i] = corners[i];
        mesh->pointCount = 8;
        // Readers turn about the middle of what they read.
        mesh->centre = {115, 60, 0, 0};
        mesh->centreSet = true;
        parent->addChild(mesh, nullptr, false, false);
        *code = RUVO_OK;
        *place = true;
        return mesh;
    };
    files.push((home / "part.stl").string());
    command(ID_MAINWIN_IMPORT);
    ASSERT_EQ(elementCount(), 1u);
    entityBase *own = project->rootGroup->children.back();
    EXPECT_EQ(seenTarget, nullptr);
    EXPECT_FALSE(seenExclude2D || seenExclude3D);
    EXPECT_NEAR(own->cornerBottomRight.x, 0.0, 1e-6);
    EXPECT_NEAR(own->cornerBottomRight.x - own->cornerTopLeft.x, 30.0, 1e-6);
    const double centreY = (own->cornerTopLeft.y + own->cornerBottomRight.y) / 2;
    EXPECT_NE(centreY, 60.0) << "centred";

    // No slice group yet: the slice import passes none.
    currentSliceGroup = nullptr;
    files.push((home / "part.stl").string());
    command(ID_MAINWIN_IMPORT_SLICE);
    EXPECT_EQ(seenTarget, nullptr);
    EXPECT_TRUE(seenExclude2D);
    EXPECT_FALSE(seenExclude3D);

    auto *group = new entitySliceGroup(engineInitPtr, project, project->rootGroup);
    project->rootGroup->addChild(group, nullptr, false, false);
    ASSERT_EQ(currentSliceGroup, group);
    files.push((home / "part.stl").string());
    command(ID_MAINWIN_IMPORT_SLICE);
    importFileService = dispatcher;
    EXPECT_EQ(seenTarget, group);
    ASSERT_NE(group->getSubElements(), nullptr);
    entityBase *inGroup = group->getSubElements()->children.back();
    inGroup->updateOutput(true, true, false);
    // Centred like the mesh of its own, but not shifted.
    EXPECT_NEAR((inGroup->cornerTopLeft.y + inGroup->cornerBottomRight.y) / 2, centreY, 1e-6);
    EXPECT_NEAR(inGroup->cornerBottomRight.x - inGroup->cornerTopLeft.x, 30.0, 1e-6);
    EXPECT_GT(std::fabs(inGroup->cornerBottomRight.x), 1.0) << "not shifted";
}

// CSV and HPGL exports write what the importers read back; Cancel in the
// parameter dialog leaves an existing file as it was; titles, wildcards and
// the unwritable folder's error box.
TEST_F(MenuCommandTest, ExportsWriteFilesThatReadBack) {
    rectangle(-10, -5, 20, 15, false);
    const fs::path csv = home / "points.csv", plt = home / "plot.plt";
    files.push(csv.string());
    menu(ID_MAINWIN_EXPORT_CSV);
    ASSERT_TRUE(fs::exists(csv));
    files.push(plt.string());
    menu(ID_MAINWIN_EXPORT_HPGL);
    ASSERT_TRUE(fs::exists(plt));
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[0].title, "Export as CSV data");
    EXPECT_EQ(files.calls[0].wildcard, "CSV|*.csv;*.CSV|All files|*");
    EXPECT_EQ(files.calls[0].style, 6);
    EXPECT_EQ(files.calls[1].title, "Export as HPGL data");
    EXPECT_EQ(files.calls[1].wildcard, "HPGL|*.plt;*.PLT|All files|*");
    ASSERT_EQ(parameters.titles.size(), 2u);
    EXPECT_EQ(parameters.titles[0], "CSV Export Parameters");
    EXPECT_EQ(parameters.titles[1], "HPGL Export Parameters");

    // Read back: the corners within the formats' resolution (1 um for CSV,
    // one plotter unit of 0.01 mm for HPGL).
    for (const fs::path &p : {csv, plt}) {
        int code = 0;
        entityBase *e = importFile("back", wxString::FromUTF8(p.string()), project, false, true, false, nullptr, true,
                                   &code, engineInitPtr, nullptr);
        ASSERT_NE(e, nullptr) << p << " " << code;
        e->updateOutput(true, true, false);
        EXPECT_NEAR(e->cornerTopLeft.x, -10, 0.011) << p;
        EXPECT_NEAR(e->cornerTopLeft.y, 15, 0.011) << p;
        EXPECT_NEAR(e->cornerBottomRight.x, 20, 0.011) << p;
        EXPECT_NEAR(e->cornerBottomRight.y, -5, 0.011) << p;
        project->rootGroup->removeChild(e, true, true);
    }

    // Cancel in either parameter dialog: the file stays as it was.
    for (int id : {ID_MAINWIN_EXPORT_CSV, ID_MAINWIN_EXPORT_HPGL}) {
        const fs::path p = id == ID_MAINWIN_EXPORT_CSV ? csv : plt;
        std::ofstream(p, std::ios::trunc) << "keep";
        parameters.buttons.push_back(wxID_CANCEL);
        files.push(p.string());
        menu(id);
        EXPECT_EQ(readFile(p), "keep") << id;
    }

    // A folder that cannot be written: the error box names folder and file.
    const fs::path nowhere = home / "missing" / "folder" / "out.csv";
    files.push(nowhere.string());
    const size_t shown = boxes.count();
    menu(ID_MAINWIN_EXPORT_CSV);
    EXPECT_FALSE(fs::exists(nowhere));
    ASSERT_EQ(boxes.count(), shown + 1);
    EXPECT_NE(boxes.calls().back().message.Find(wxString::FromUTF8(nowhere.string())), wxNOT_FOUND)
        << boxes.calls().back().message;
}

// A path longer than 250 bytes of UTF-8 is written where it names.
TEST_F(MenuCommandTest, ExportWritesTheFullPath) {
    rectangle(0, 0, 5, 5, false);
    fs::path folder = home;
    for (int i = 0; i < 6; ++i) folder /= std::string(40, char('a' + i));
    fs::create_directories(folder);
    const fs::path target = folder / "\xC3\xA4rger-with-a-long-name.plt";
    ASSERT_GT(target.string().size(), 250u);
    files.push(target.string());
    menu(ID_MAINWIN_EXPORT_HPGL);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// CLI export writes the selected slice group; without one it reports 9
// with the file's name.
TEST_F(MenuCommandTest, CliExportUsesTheSelectedSliceGroup) {
    const fs::path cli = home / "layers.cli";
    files.push(cli.string());
    const size_t shown = boxes.count();
    menu(ID_MAINWIN_EXPORT_CLI);
    EXPECT_EQ(files.calls.back().title, "Export as CLI model");
    EXPECT_EQ(files.calls.back().wildcard, "Common Layer Interface CLI|*.cli;*.CLI|All files|*");
    EXPECT_EQ(boxes.count(), shown + 1);
    EXPECT_FALSE(fs::exists(cli));

    auto *group = new entitySliceGroup(engineInitPtr, project, project->rootGroup);
    project->rootGroup->addChild(group, nullptr, false, false);
    switcherPtr->setSelection(group, false, true);
    menu(ID_MAINWIN_VIEW_SPLIT);
    files.push(cli.string());
    menu(ID_MAINWIN_EXPORT_CLI);
    EXPECT_EQ(boxes.count(), shown + 1);
    ASSERT_TRUE(fs::exists(cli));
    EXPECT_NE(readFile(cli).find("$$HEADERSTART"), std::string::npos);
}

// A 3-D model through the menu: the mesh joins the project with its event
// and one undo step; the slice variant puts it into the slice group made
// last. The RWX export writes the meshes so that the reader takes them
// back, and refuses a project without mesh with 5 and no file.
TEST_F(MenuCommandTest, ThreeDModelsImportAndExportAsRwx) {
    const fs::path stl = fs::path(SKRV_MESH_FIXTURES) / "box.stl";
    const fs::path rwx = home / "model.rwx";
    const size_t shown = boxes.count();
    files.push(rwx.string());
    menu(ID_MAINWIN_EXPORT_RWX);
    ASSERT_FALSE(files.calls.empty());
    EXPECT_EQ(files.calls.back().title, "Export as RWX model");
    EXPECT_EQ(files.calls.back().wildcard, "RenderWare(tm) (RWX)|*.rwx;*.RWX|All files|*");
    EXPECT_EQ(files.calls.back().style, 6);
    EXPECT_FALSE(fs::exists(rwx));
    ASSERT_EQ(boxes.count(), shown + 1);
    EXPECT_NE(boxes.calls().back().message.Find(wxString::FromUTF8(rwx.string())), wxNOT_FOUND);

    events.clear();
    const size_t steps = undoSteps();
    files.push(stl.string());
    command(ID_MAINWIN_IMPORT_3D);
    ASSERT_EQ(elementCount(), 1u);
    // The model comes in a slice group of its own.
    entityBase *mesh = project->rootGroup->children.back();
    EXPECT_EQ(mesh->type, ENTITY_TYPE_SLICE_GROUP);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(project->undoStepNames->back(), "Import data");
    EXPECT_EQ(std::count(events.begin(), events.end(), 12), 1);

    files.push(rwx.string());
    menu(ID_MAINWIN_EXPORT_RWX);
    EXPECT_EQ(boxes.count(), shown + 1);
    ASSERT_TRUE(fs::exists(rwx));
    int code = 0;
    entityBase *back = importFile("back", wxString::FromUTF8(rwx.string()), project, false, false, false, nullptr,
                                  true, &code, engineInitPtr, nullptr);
    ASSERT_NE(back, nullptr) << code;
    // The meshes themselves come back as wide (a group's own box is the
    // layer it shows, and the two groups are sliced apart).
    entityGroup *backMeshes = static_cast<entitySliceGroup *>(back)->meshList();
    entityGroup *meshes = static_cast<entitySliceGroup *>(mesh)->meshList();
    ASSERT_TRUE(backMeshes && meshes);
    backMeshes->updateOutput(true, true, false);
    meshes->updateOutput(true, true, false);
    EXPECT_NEAR(backMeshes->cornerBottomRight.x - backMeshes->cornerTopLeft.x,
                meshes->cornerBottomRight.x - meshes->cornerTopLeft.x, 1e-3);
    if (back->parent) static_cast<entityGroup *>(back->parent)->removeChild(back, true, true);

    // Into the slice group made last.
    auto *group = new entitySliceGroup(engineInitPtr, project, project->rootGroup);
    project->rootGroup->addChild(group, nullptr, false, false);
    ASSERT_EQ(currentSliceGroup, group);
    const size_t before = elementCount();
    files.push(stl.string());
    command(ID_MAINWIN_IMPORT_3D_SLICE);
    EXPECT_EQ(elementCount(), before);
    ASSERT_NE(group->getSubElements(), nullptr);
    ASSERT_EQ(group->getSubElements()->children.size(), 1u);
    EXPECT_EQ(group->getSubElements()->children.back()->type, ENTITY_TYPE_SLICE_MESH);
}

// The fiducial files through the menu: save, drop and load give the taught
// fiducial back; a file that does not load shows its code and keeps the
// fiducial the project had; a failed save is reported.
TEST_F(MenuCommandTest, FiducialFilesRoundTrip) {
    const uint32_t flags = 0x21;
    auto *taught = new fiducialDef;
    taught->setFlags(flags);
    setProjectFiducial(project, taught);
    const fs::path fidd = home / "mark.fidd";
    const size_t shown = boxes.count();
    files.push(fidd.string());
    menu(ID_MAINWIN_SAVE_FIDU);
    ASSERT_FALSE(files.calls.empty());
    EXPECT_EQ(files.calls.back().title, "Save fiducial");
    EXPECT_EQ(files.calls.back().wildcard, "Fiducial Definition File|*.fidd;*.FIDD|All files|*");
    EXPECT_EQ(files.calls.back().style, 6);
    ASSERT_TRUE(fs::exists(fidd));
    EXPECT_EQ(boxes.count(), shown);

    size_t steps = undoSteps();
    menu(ID_MAINWIN_DROP_FIDU);
    EXPECT_EQ(project->fiducial, nullptr);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(project->undoStepNames->back(), "Drop Fiducial");
    EXPECT_FALSE(mainWindowPtr->GetMenuBar()->IsEnabled(ID_MAINWIN_SAVE_FIDU));
    EXPECT_FALSE(mainWindowPtr->GetMenuBar()->IsEnabled(ID_MAINWIN_DROP_FIDU));

    steps = undoSteps();
    files.push(fidd.string());
    menu(ID_MAINWIN_LOAD_FIDU);
    EXPECT_EQ(files.calls.back().title, "Load fiducial");
    EXPECT_EQ(files.calls.back().style, 1);
    ASSERT_NE(project->fiducial, nullptr);
    EXPECT_EQ(project->fiducial->getFlags(), flags);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(project->undoStepNames->back(), "Load Fiducial");
    EXPECT_EQ(boxes.count(), shown);
    EXPECT_TRUE(mainWindowPtr->GetMenuBar()->IsEnabled(ID_MAINWIN_SAVE_FIDU));
    EXPECT_TRUE(mainWindowPtr->GetMenuBar()->IsEnabled(ID_MAINWIN_DROP_FIDU));

    // Unreadable files: the loaded fiducial stays, the box tells why.
    const fiducialDef *kept = project->fiducial;
    const fs::path junk = home / "junk.fidd", truncated = home / "short.fidd";
    std::ofstream(junk, std::ios::binary) << "not a fiducial at all";
    {
        const std::string whole = readFile(fidd);
        std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    for (const fs::path &bad : {junk, truncated, home / "absent.fidd"}) {
        const size_t before = boxes.count();
        files.push(bad.string());
        menu(ID_MAINWIN_LOAD_FIDU);
        EXPECT_EQ(project->fiducial, kept) << bad;
        EXPECT_EQ(project->fiducial->getFlags(), flags) << bad;
        EXPECT_EQ(boxes.count(), before + 1) << bad;
    }

    // A folder that does not exist: the save is reported, nothing written.
    const fs::path nowhere = home / "missing" / "mark.fidd";
    const size_t before = boxes.count();
    files.push(nowhere.string());
    menu(ID_MAINWIN_SAVE_FIDU);
    EXPECT_FALSE(fs::exists(nowhere));
    ASSERT_EQ(boxes.count(), before + 1);
    EXPECT_NE(boxes.calls().back().message.Find(wxString::FromUTF8(nowhere.string())), wxNOT_FOUND);

    // Cancel changes nothing and records no step.
    steps = undoSteps();
    files.push("");
    menu(ID_MAINWIN_LOAD_FIDU);
    EXPECT_EQ(project->fiducial, kept);
    EXPECT_EQ(undoSteps(), steps);
}

// Without video the camera dialogs and teaching refuse and say so.
TEST_F(MenuCommandTest, CameraDialogsRefuseWithoutVideo) {
    for (int id : {ID_MAINWIN_CALIB_CAMERA, ID_MAINWIN_CROP_CAMERA, ID_MAINWIN_TEACH_FIDU}) {
        const size_t before = boxes.count(), steps = undoSteps();
        switcherPtr->resetCommandResult();
        menu(id);
        EXPECT_NE(switcherPtr->getCommandResult(), RUVO_ERROR_NOT_SUPPORTED) << id;
        ASSERT_EQ(boxes.count(), before + 1) << id;
        EXPECT_NE(boxes.calls().back().message.Find("camera is not running"), wxNOT_FOUND) << id;
        EXPECT_EQ(undoSteps(), steps) << id;
        EXPECT_EQ(project->cameraCalib, nullptr) << id;
        EXPECT_EQ(project->fiducial, nullptr) << id;
    }
    // A host waiting for Teach Fiducial learns that nothing was taught.
    switcherPtr->resetCommandResult();
    menu(ID_MAINWIN_TEACH_FIDU);
    EXPECT_EQ(switcherPtr->getCommandResult(), RUVO_ERROR_NO_DEVICE);
}

// Tool pictures and names: built-in tools with and without icon files, the
// three tools without a label, unknown ids and an element plug-in's tool.
TEST_F(MenuCommandTest, ToolPicturesAndNames) {
    const fs::path icons = fs::path(engineLibraryDir().ToStdString()) / "icons";
    fs::create_directories(icons);
    wxImage small(5, 7);
    ASSERT_TRUE(small.SaveFile(wxString::FromUTF8((icons / "merge.png").string()), wxBITMAP_TYPE_PNG));
    std::ofstream(icons / "undo.png");   // empty: counts as missing
    std::ofstream(icons / "group.png");  // likewise
    const wxBitmap merge = getToolBitmap(TOOL_MERGE);
    const wxBitmap undo = getToolBitmap(TOOL_UNDO);
    const wxBitmap group = getToolBitmap(TOOL_GROUP);
    fs::remove_all(icons);
    EXPECT_EQ(merge.GetSize(), wxSize(5, 7));
    EXPECT_TRUE(undo.IsOk());
    EXPECT_TRUE(group.IsOk());
    EXPECT_EQ(group.GetSize(), getToolBitmap(TOOL_GROUP).GetSize()) << "the built-in picture";

    const struct {
        int id;
        const char *name;
        bool picture;
    } rows[] = {
        {TOOL_MERGE, "Merge", true},        {TOOL_UNDO, "Undo", true},
        {1500, "???", false},               {10500, "?????", false},
        {TOOL_CONTROL_ELEMENTS, "???", true}, {TOOL_GEOMETRY_ELEMENTS, "???", true},
        {TOOL_IMPORT_IMAGE, "???", true},   {ID_MAINWIN_PROC_MARKSTART, "Open mark dialogue", true},
        {ID_MAINWIN_NEW, "New project", true},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(getToolName(nullptr, r.id), r.name) << r.id;
        EXPECT_EQ(getToolBitmap(r.id).IsOk(), r.picture) << r.id;
    }
    // The line stand-in reports tool 11009: its name and small icon.
    EXPECT_EQ(getToolName(nullptr, 11009), "Line");
    EXPECT_TRUE(getToolBitmap(11009).IsOk());
}

// Three imported models merged through the element tree: one slice group is
// left, selected, holding the three meshes' triangles, with one undo step
// that brings the three back.
TEST_F(MenuCommandTest, TreeMergesSliceGroupMeshes) {
    const fs::path stl = fs::path(SKRV_MESH_FIXTURES) / "box.stl";
    for (int i = 0; i < 3; ++i) {
        files.push(stl.string());
        command(ID_MAINWIN_IMPORT_3D);
    }
    ASSERT_EQ(elementCount(), 3u);
    std::vector<entitySliceGroup *> groups;
    for (entityBase *e : project->rootGroup->children) {
        ASSERT_EQ(e->type, ENTITY_TYPE_SLICE_GROUP);
        groups.push_back(static_cast<entitySliceGroup *>(e));
    }
    auto meshPoints = [](entitySliceGroup *g) {
        entityBase *mesh = g->meshList() && !g->meshList()->children.empty() ? g->meshList()->children[0] : nullptr;
        return mesh ? mesh->meshCount : 0u;
    };
    const uint32_t one = meshPoints(groups[0]);
    ASSERT_GT(one, 0u);
    EntityPanel *tree = shellLayout.entityPanel;
    tree->unselectAll();
    for (entitySliceGroup *g : groups) tree->selectItem(g->treeItem, false);
    const size_t steps = undoSteps();
    tree->runCommand(1011);
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(project->rootGroup->children[0], groups[0]);
    EXPECT_EQ(meshPoints(groups[0]), 3 * one);
    ASSERT_EQ(project->selectionGroup->getChildCount(), 1u);
    EXPECT_EQ(project->selectionGroup->children[0], groups[0]);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(project->undoStepNames->back(), "Merge 3D meshes");
    menu(ID_MAINWIN_UNDO);
    EXPECT_EQ(elementCount(), 3u);
}

}  // namespace
