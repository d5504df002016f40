// The frame's life: the engine started inside it, the grid element, menus,
// toolbar and window place, and the order of the shutdown.
#include "MainWin.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "corrGrid.h"
#include "corrUiSettings.h"
#include "drvx/drvx_geom_array.h"
#include "editorFiles.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "skrivane.h"

namespace tarvisk {

namespace {

MainWin *theMainWin = nullptr;

// A picture from "icons/<name>.png" beside the program, else the fallback.
wxBitmap toolPicture(const char *name, const wxBitmap &fallback) {
    wxImage image;
    const wxString path = editorDataPath(wxString::Format("icons/%s.png", name));
    if (wxFileName::FileExists(path) && image.LoadFile(path, wxBITMAP_TYPE_PNG)) return wxBitmap(image);
    return fallback;
}

wxBitmap artPicture(const char *name, const wxArtID &art) {
    return toolPicture(name, wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(24, 24)));
}

// The built-in pictures of the view tools: a plus, a minus and a cross hair.
wxBitmap drawnPicture(char kind) {
    wxImage image(24, 24);
    image.SetRGB(wxRect(0, 0, 24, 24), 240, 240, 240);
    image.SetRGB(wxRect(4, 11, 16, 2), 30, 30, 30);
    if (kind != '-') image.SetRGB(wxRect(11, 4, 2, 16), 30, 30, 30);
    if (kind == 'c') image.SetRGB(wxRect(9, 9, 6, 6), 200, 40, 40);
    return wxBitmap(image);
}

}  // namespace

MainWin *mainWindow() { return theMainWin; }

void corrResultCallback(int event, int, int uid, int, int, double, void *, void *) {
    if (event != SKRV_EVENT_SELECTION || !theMainWin) return;
    theMainWin->enableTool(ID_CENTRE, uid != 0);
}

MainWin::MainWin(wxWindow *splash) : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxPoint(20, 10), wxSize(1000, 600)) {
    SetTitle("Tarvisk");
    const wxString iconPath = editorDataPath("icons/corr_icon.png");
    if (wxFileName::FileExists(iconPath)) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(wxImage(iconPath, wxBITMAP_TYPE_PNG)));
        if (icon.IsOk()) SetIcon(icon);
    }
    std::memset(&correctionTable, 0, sizeof correctionTable);
    correctionHead = corrHead{0, 0, 0, {0, 0, 0}, 100000};
    readCorrUiSettings(uiSettings(), corrUiSettingsPath());
    menuBar = new wxMenuBar;

    const wxString oemPath = editorDataPath("skrv.oem");
    const wxCharBuffer oem = oemPath.utf8_str();
    int count = 0;
    engineStart = skrv_init_if(&count, "InitCustomParent", static_cast<wxWindow *>(this), "InitDisableUndo", 0,
                               "InitShowUI", int(0xF8409605u), "InitShowUI2", 0x30, "InitWAX", -32000, "InitWAY",
                               32000, "InitWAZ", 32000, "InitWAWidth", 64000, "InitWAHeight", 64000, "InitWADepth",
                               64000, "InitGridWidth", 1000, "InitGridHeight", 1000, "InitNoPlugins", 1,
                               "InitNoElements", 1, "InitAppName", "Tarvisk", "SplashScreen", splash,
                               "InitOEMFilePath", oem.data(), NULL);
    if (engineStart == RUVO_OK) {
        unsigned uid = 0;
        skrv_create_element(&uid, "PriEmpty", 0, NULL);
        gridElementUid = uid;
        drvx_corr_set_neutral(&correctionTable);
        tableToGeometry(correctionTable);
    }
    tempCorrectionPath = createTemporaryTablePath();

    char language[16] = {};
    count = 0;
    skrv_exec_cmds(&count, "CmdGetMachLocale", language, "CmdSetResCallback2", &corrResultCallback, NULL);
    language[12] = '\0';
    // The editor's own catalogue; the engine keeps its own.
    const wxString code = wxString::FromAscii(language);
    delete resourceBundle;
    resourceBundle = new ruvoResourceBundle(editorDataPath("translations/skrivcore"), code);
    resourceBundle->loadFile(editorDataPath("translations/common"), code);
    resourceBundle->loadFile(editorDataPath("translations/pelmora"), code);

    buildMenus();
    buildToolBar();
    enableTool(ID_CENTRE, false);
    placeWindow();
    count = 0;
    skrv_exec_cmds(&count, "CmdSetEAX", -32000, "CmdSetEAY", 32000, "CmdSetEAZ", 32000, "CmdSetEAWidth", 64000,
                   "CmdSetEAHeight", 64000, "CmdSetEADepth", 64000, "CmdZoomWA", 0, NULL);
    Bind(wxEVT_MENU, &MainWin::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &MainWin::OnUpdateUndoRedo, this, ID_UNDO);
    Bind(wxEVT_UPDATE_UI, &MainWin::OnUpdateUndoRedo, this, ID_REDO);
    Bind(wxEVT_CLOSE_WINDOW, &MainWin::OnClose, this);
    Bind(wxEVT_IDLE, &MainWin::OnStartIdle, this);
    rememberSavedTable();
    Raise();
    theMainWin = this;
    if (wxTheApp) wxTheApp->SetTopWindow(this);
}

MainWin::~MainWin() {
    if (theMainWin == this) theMainWin = nullptr;
    if (!tempCorrectionPath.empty()) wxRemoveFile(tempCorrectionPath);
    corrUiSettings &s = uiSettings();
    const wxRect place = GetRect();
    s.windowX = place.x;
    s.windowY = place.y;
    s.windowWidth = place.width;
    s.windowHeight = place.height;
    writeCorrUiSettings(s, corrUiSettingsPath());
    int count = 0;
    skrv_exec_cmds(&count, "CmdRestartUNDO", 1, "CmdSelEnt", int(gridElementUid), "CmdDeleteEnt", 1, NULL);
    skrv_exit_if();
    delete resourceBundle;
    resourceBundle = nullptr;
}

void MainWin::buildMenus() {
    struct item {
        int menu;
        int id;
        const char *label;
        const char *shortcut;
        const char *help;
    };
    static const item items[] = {
        {0, ID_CALCULATE_NEW, "Calculate new", "", ""},
        {0, ID_INTERPOLATE_NEW, "Interpolate new", "", ""},
        {0, ID_OPEN, "Open correction file", "\tCtrl-L", ""},
        {0, ID_SAVE, "Save correction file", "\tCtrl-S", ""},
        {0, ID_SAVE_AS, "Save correction file as", "\tCtrl-A", ""},
        {0, 0, nullptr, nullptr, nullptr},
        {0, ID_QUIT, "Quit", "", "Quits the application"},
        {1, ID_CORRECT_SINGLE, "Correct single point", "", ""},
        {1, ID_CORRECT_MULTI, "Correct multiple points", "", ""},
        {1, ID_SWAP_XY, "Swap X and Y", "", ""},
        {1, ID_RECALC_FOCAL, "Recalc focal correction", "", ""},
        {1, ID_SPATIAL, "Apply spatial correction", "", ""},
        {1, ID_RISING_SCALE, "Apply rising scale", "", ""},
        {1, ID_SCANNED_GRID, "Apply scanned grid", "\tCtrl-I", ""},
        {1, 0, nullptr, nullptr, nullptr},
        {1, ID_UNDO, "Undo", "\tCtrl-Z", ""},
        {1, ID_REDO, "Redo", "\tCtrl-Y", ""},
        {2, ID_TRY_CORRECTION, "Try current correction", "", ""},
        {3, ID_ABOUT, "About", "", "Displays the program information"},
    };
    const char *titles[] = {"&Project", "Edit", "Process", "Help"};
    wxMenu *menus[4];
    for (wxMenu *&m : menus) m = new wxMenu;
    for (const item &i : items) {
        if (!i.label) {
            menus[i.menu]->AppendSeparator();
            continue;
        }
        const wxString help = *i.help ? translate(i.help) : wxString();
        menus[i.menu]->Append(i.id, translate(i.label) + i.shortcut, help);
    }
    for (int m = 0; m < 4; ++m) menuBar->Append(menus[m], translate(titles[m]));
    SetMenuBar(menuBar);
}

void MainWin::buildToolBar() {
    toolBar = new wxToolBar(this, wxID_ANY);
    toolBar->AddTool(ID_OPEN, translate("Load project"), artPicture("openprj", wxART_FILE_OPEN));
    toolBar->AddTool(ID_SAVE, translate("Save project"), artPicture("saveprj", wxART_FILE_SAVE));
    toolBar->AddTool(ID_SAVE_AS, translate("Save project as"), artPicture("saveprjas", wxART_FILE_SAVE_AS));
    toolBar->AddTool(ID_QUIT, translate("Quit application"), artPicture("quit", wxART_QUIT));
    toolBar->AddSeparator();
    toolBar->AddTool(ID_ZOOM_IN, translate("Zoom into view"), toolPicture("zoomin", drawnPicture('+')));
    toolBar->AddTool(ID_ZOOM_OUT, translate("Zoom out of view"), toolPicture("zoomout", drawnPicture('-')));
    toolBar->AddTool(ID_CENTRE, translate("Centre"), toolPicture("centreboth", drawnPicture('c')));
    toolBar->Realize();
    SetToolBar(toolBar);
}

void MainWin::placeWindow() {
    corrUiSettings &s = uiSettings();
    if (s.windowX > 10000 || s.windowX < -300) s.windowX = 10;
    if (s.windowY > 10000 || s.windowY < -200) s.windowY = 10;
    if (s.windowWidth < 300 || s.windowWidth > 10000) s.windowWidth = 1010;
    if (s.windowHeight < 200 || s.windowHeight > 10000) s.windowHeight = 600;
    SetSize(s.windowX, s.windowY, s.windowWidth, s.windowHeight);
}

void MainWin::OnStartIdle(wxIdleEvent &event) {
    event.Skip();
    if (!IsShown()) return;
    const wxSize now = GetClientSize();
    // The menu bar and the toolbar take their room only once the frame is
    // on the screen; the first idle time at an unchanged size ends the start.
    if (now == fittedSize) {
        Unbind(wxEVT_IDLE, &MainWin::OnStartIdle, this);
        return;
    }
    fittedSize = now;
    fitGridToView();
    event.RequestMore();
}

void MainWin::fitGridToView() {
    if (engineStart != RUVO_OK) return;
    // The working area (64000 micrometres) is fitted first; the neutral
    // table reaches 65535 galvo units, 65.535 mm, across the same centre, so
    // the view then zooms out by their ratio, rounded down.
    constexpr int kTableInArea = int(1000LL * 64000 / 65535);
    int count = 0;
    skrv_exec_cmds(&count, "CmdZoomWA", 0, "CmdSetZoom", kTableInArea, NULL);
}

int MainWin::engineSteps(bool redo) const {
    if (engineStart != RUVO_OK) return 0;
    int steps = 0, count = 0;
    // 5 (no list yet) leaves 0: nothing to take back.
    skrv_exec_cmds(&count, redo ? "CmdGetREDOStepNum" : "CmdGetUNDOStepNum", &steps, NULL);
    return steps;
}

void MainWin::OnUpdateUndoRedo(wxUpdateUIEvent &event) { event.Enable(engineSteps(event.GetId() == ID_REDO) > 0); }

void MainWin::enableTool(int id, bool enable) {
    if (toolBar) toolBar->EnableTool(id, enable);
}

int MainWin::tableToGeometry(const corrTable65 &table) {
    drvx_point *points = drvx_geom_realloc(nullptr, GRID_POINT_COUNT);
    if (!points) return RUVO_ERROR_NO_MEMORY;
    tableToPoints(table, points);
    int count = 0;
    const int rc = skrv_exec_cmds(&count, "CmdSelEnt", int(gridElementUid), "CmdSetEntGeomData", points,
                                  "CmdSetEntGeomSize", int(GRID_POINT_COUNT), "CmdRedraw", 0, NULL);
    // The engine owns the array once it took it; before that it is ours.
    if (count < 2 || (count == 2 && rc != RUVO_OK)) drvx_geom_release(points);
    return rc;
}

bool MainWin::geometryToTable(corrTable65 &table) {
    drvx_point *points = nullptr;
    int size = 0;
    int count = 0;
    const int rc = skrv_exec_cmds(&count, "CmdSelEnt", int(gridElementUid), "CmdGetEntGeomSize", &size,
                                  "CmdGetEntTransGeomData", &points, "CmdResetEntMtx", 0, NULL);
    if (rc != RUVO_OK || !points) {
        drvx_geom_release(points);
        return false;
    }
    const bool taken = size > 0 && pointsToTable(points, size_t(size), table);
    count = 0;
    if (skrv_exec_cmds(&count, "CmdSetEntGeomData", points, NULL) != RUVO_OK) drvx_geom_release(points);
    return taken;
}

void MainWin::rememberSavedTable() {
    savedTable = correctionTable;
    savedHead = correctionHead;
}

bool MainWin::mayDiscardTable() {
    if (engineStart == RUVO_OK) geometryToTable(correctionTable);
    bool same = std::memcmp(&savedHead, &correctionHead, sizeof savedHead) == 0;
    for (int r = 0; same && r < CORR_TABLE_DIM; ++r)
        for (int c = 0; same && c < CORR_TABLE_DIM; ++c) {
            const corrNode &a = savedTable.node[r][c], &b = correctionTable.node[r][c];
            // The engine keeps its geometry to a tenth of a micrometre:
            // smaller differences are its rounding, not an edit.
            same = std::fabs(a.x - b.x) < 0.1 && std::fabs(a.y - b.y) < 0.1 && std::fabs(a.z - b.z) < 0.1;
        }
    if (same) return true;
    return ruvoMessageBox(nullptr, true, translate("The correction table was changed and not saved. Discard it?"),
                          translate("Question"), wxYES_NO | wxICON_QUESTION, this) == wxYES;
}

void MainWin::OnClose(wxCloseEvent &event) {
    if (event.CanVeto() && !mayDiscardTable()) {
        event.Veto();
        return;
    }
    Destroy();
}

}  // namespace tarvisk
