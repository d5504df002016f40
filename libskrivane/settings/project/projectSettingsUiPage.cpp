// The User interface page: grid, colours and editing area of the drawing
// views, with a live preview drawn from a private copy of the project.
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include <cstring>

#include "dialogs/previewMaker.h"
#include "model/resource_bundle.h"
#include "ruvo_colourdlg.h"
#include "settings/admin/adminServices.h"
#include "ruvo_controls.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/headValues.h"
#include "settings/project/uiColours.h"

namespace {

// Lays out the page and runs its preview on uiPreviewProject, a project of its own, so edits show
// at once without touching the real settings. buildUserInterfacePage ends by calling
// buildUiPreview, which fills that project through prepareUiPreviewProject and tries a 3-D view.
// checkUiPreviewGL later swaps in a 2-D view if OpenGL did not come up. handleColourButton and
// handleUiPreviewValue write a changed value into the preview project, and where it applies into
// the capture preview's project, then redraw.
constexpr uint32_t PREVIEW_SHOW_UI = 0x8800;
constexpr long PREVIEW_STYLE = 0x2000000;
constexpr uint32_t INT_FLAG_NO_MESH_COLOURS = 0x8;

wxStaticText *fieldLabel(wxWindow *page, const char *text) {
    return new wxStaticText(page, wxID_ANY, translate(text) + ":");
}

// A button showing a colour word as its background.
wxButton *colourButton(wxWindow *page, uint32_t word) {
    // The background colour is also the button's stored value: handleColourButton reads it back as
    // the starting colour of the chooser.
    auto *button = new wxButton(page, wxID_ANY, wxEmptyString);
    button->SetBackgroundColour(colourOfWord(word));
    return button;
}

// The pictures of the zoom buttons: the tool bars' icons, or drawn ones
// when the shell has none.
wxBitmap zoomPicture(int kind) {
    // Indexed by kind: 0 zooms in, 1 zooms out, 2 shows the whole area.
    static const char *const names[] = {"zoomin", "zoomout", "zoomworkarea"};
    // Both the host entry and the picture it returns may be missing; either case falls through to
    // the drawn icon.
    if (adminHost.icon) {
        const wxBitmap icon = adminHost.icon(names[kind]);
        if (icon.IsOk()) return icon;
    }
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Kind 2 is a plain square. The other two share a circle with a horizontal bar, and kind 0
    // adds the vertical bar that turns the minus into a plus.
    if (kind == 2) {
        dc.DrawRectangle(2, 2, 12, 12);
    } else {
        dc.DrawCircle(7, 7, 5);
        dc.DrawLine(4, 7, 11, 7);
        if (kind == 0) dc.DrawLine(7, 4, 7, 11);
    }
    // The bitmap must be released from the DC before it is handed on, since a bitmap still
    // selected into a DC may not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

void DlgProjectSettings::buildUserInterfacePage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    const projectSettings &s = project->settings;
    const uint8_t keyboard = init ? init->virtualKeyboard : 0;
    grid->Add(fieldLabel(page, "Visual Grid Size"), wxGBPosition(1, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    // Lengths are stored as whole thousandths of a millimetre and shown in millimetres: 2500
    // appears as 2.5.
    const int32_t gridValues[3] = {s.gridSizeX, s.gridSizeY, s.gridSizeZ};
    for (int i = 0; i < 3; ++i) {
        gridSize[i] = new ruvoFloatCtrl(page, wxID_ANY, 0.0, -1, wxDefaultPosition, wxDefaultSize, 0, keyboard);
        gridSize[i]->SetValue(gridValues[i] / 1000.0);
        grid->Add(gridSize[i], wxGBPosition(1, 1 + i));
    }
    grid->Add(new wxStaticText(page, wxID_ANY, translate("mm")), wxGBPosition(1, 4), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    snapToGrid = new wxCheckBox(page, wxID_ANY, translate("Snap To Grid"));
    snapToGrid->SetValue((s.settingsFlags & 0x40) != 0);
    grid->Add(snapToGrid, wxGBPosition(2, 1), wxGBSpan(1, 3));

    // With a null init the mesh rows are shown.
    const bool meshRows = !(init && (init->intFlags & INT_FLAG_NO_MESH_COLOURS));
    struct colourRow {
        const char *label;
        wxButton **button;
        uint32_t word;
    };
    // Each row carries the address of the dialog's button member, so the loop below can create the
    // button and store it in the right member in one pass.
    std::vector<colourRow> rows = {{"Background colour", &backgroundColour, s.backgroundColour},
                                   {"Working area border", &workingAreaBorderColour, s.workingAreaBorderColour},
                                   {"Editing area border", &editingAreaBorderColour, s.editingAreaBorderColour}};
    if (meshRows) {
        rows.push_back({"3D mesh colour", &meshColour, s.meshColour});
        rows.push_back({"3D support mesh colour", &supportMeshColour, s.supportMeshColour});
    }
    // Counts on through the colour rows, since their number varies. Three colours put the editing
    // area at rows 6 and 7 and the preview at 8; five colours move them to 8, 9 and 10.
    int row = 3;
    for (const colourRow &r : rows) {
        grid->Add(fieldLabel(page, r.label), wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        *r.button = colourButton(page, r.word);
        grid->Add(*r.button, wxGBPosition(row, 1), wxGBSpan(1, 3), wxEXPAND);
        ++row;
    }

    const int32_t corner[3] = {s.editingAreaLeft, s.editingAreaTop, s.editingAreaZ};
    const int32_t size[3] = {s.editingAreaSizeX, s.editingAreaSizeY, s.editingAreaSizeZ};
    grid->Add(fieldLabel(page, "Editing area upper left"), wxGBPosition(row, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(fieldLabel(page, "Editing area size"), wxGBPosition(row + 1, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    for (int i = 0; i < 3; ++i) {
        editingAreaCorner[i] = new ruvoFloatCtrl(page, wxID_ANY, corner[i] / 1000.0, 3, wxDefaultPosition,
                                                 wxDefaultSize, 0, keyboard);
        grid->Add(editingAreaCorner[i], wxGBPosition(row, 1 + i));
        editingAreaSize[i] = new ruvoFloatCtrl(page, wxID_ANY, size[i] / 1000.0, 3, wxDefaultPosition,
                                               wxDefaultSize, 0, keyboard);
        grid->Add(editingAreaSize[i], wxGBPosition(row + 1, 1 + i));
    }
    grid->Add(new wxStaticText(page, wxID_ANY, translate("mm")), wxGBPosition(row, 4), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(page, wxID_ANY, translate("mm")), wxGBPosition(row + 1, 4), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    // Leaving a field is what reports a typed number, so a half-typed value does not reach the
    // preview.
    for (ruvoFloatCtrl *c : {gridSize[0], gridSize[1], gridSize[2], editingAreaCorner[0], editingAreaCorner[1],
                             editingAreaCorner[2], editingAreaSize[0], editingAreaSize[1], editingAreaSize[2]})
        c->Bind(wxEVT_KILL_FOCUS, &DlgProjectSettings::OnKillFocus, this);
    buildUiPreview(page, grid, row + 2);
}

// Fills the already allocated uiPreviewProject and is used for the first view and again for its
// 2-D replacement. On false the caller has to dispose of the project.
bool DlgProjectSettings::prepareUiPreviewProject() {
    projectData *preview = uiPreviewProject;
    if (initProjectData(init, preview) != RUVO_OK) return false;
    resetProjectData(preview, false, init);
    // Copied after the reset, so that the user's current settings are what remains and not the
    // defaults.
    preview->settings = project->settings;
    std::memcpy(preview->cardState, project->cardState, sizeof preview->cardState);
    // showUI is changed in the dialog's own copy, so the engine's init data keeps its value. The
    // views get a pointer to this copy, which is why it is a member and not a local.
    if (init) uiPreviewInitData = *init;
    uiPreviewInitData.showUI = PREVIEW_SHOW_UI;
    return true;
}

void DlgProjectSettings::buildUiPreview(wxScrolledWindow *page, wxGridBagSizer *grid, int row) {
    // Kept because checkUiPreviewGL needs the sizer later to put another view in the same cell.
    uiGrid = grid;
    uiPreviewProject = allocProjectData();
    if (!uiPreviewProject) return;
    // Each failure from here on drops the private project and leaves the page usable without a
    // preview; the zoom buttons are then not created either.
    if (!prepareUiPreviewProject()) {
        discardPreviewProject(uiPreviewProject);
        return;
    }
    uiPreviewCanvas = previews().make3D(page, uiPreviewProject, &uiPreviewInitData, PREVIEW_STYLE);
    if (!uiPreviewCanvas) {
        // No preview maker: the page goes without its preview.
        discardPreviewProject(uiPreviewProject);
        return;
    }
    grid->Add(fieldLabel(page, "Preview"), wxGBPosition(row, 0));
    uiPreviewCanvas->SetMinSize(wxSize(240, 240));
    grid->Add(uiPreviewCanvas, wxGBPosition(row, 1), wxGBSpan(12, 3), wxEXPAND);
    uiZoomIn = new wxBitmapButton(page, wxID_ANY, zoomPicture(0));
    uiZoomOut = new wxBitmapButton(page, wxID_ANY, zoomPicture(1));
    uiZoomArea = new wxBitmapButton(page, wxID_ANY, zoomPicture(2));
    grid->Add(uiZoomIn, wxGBPosition(row, 4));
    grid->Add(uiZoomOut, wxGBPosition(row + 1, 4));
    grid->Add(uiZoomArea, wxGBPosition(row + 2, 4));
}

// Decides whether the 3-D view stays. A flat or active view needs nothing, a pending one is asked
// again after its set-up, and in the remaining state the view is replaced by a 2-D one in the same
// place.
void DlgProjectSettings::checkUiPreviewGL() {
    wxWindow *view3d = uiPreviewCanvas;
    const previewGL state = previews().glState(view3d);
    if (!view3d || state == previewGL::flat || state == previewGL::active) return;
    if (state == previewGL::pending) {
        // However late the first paint comes (a page shown later, a busy
        // machine), it decides.
        previews().whenGLSetUp(view3d, [this] { CallAfter([this] { checkUiPreviewGL(); }); });
        return;
    }
    // Parent, size and grid cell must be read now: the sizer forgets the position on Detach, and
    // the window is gone after Destroy.
    wxWindow *page = view3d->GetParent();
    const wxSize size = view3d->GetSize();
    const wxGBPosition where = uiGrid->GetItemPosition(view3d);
    const wxGBSpan span = uiGrid->GetItemSpan(view3d);
    uiGrid->Detach(view3d);
    // The view goes before its project is released, so it cannot draw from freed data.
    view3d->Destroy();
    uiPreviewCanvas = nullptr;
    // A fresh private project for the 2-D view, as the 3-D one had.
    releaseProjectData(uiPreviewProject);
    if (!prepareUiPreviewProject()) {
        // The pointer is cleared along with the project because the handlers test it before
        // writing.
        freeProjectData(uiPreviewProject);
        uiPreviewProject = nullptr;
        return;
    }
    wxWindow *view2d = previews().make2D(page, uiPreviewProject, &uiPreviewInitData, PREVIEW_STYLE);
    // Without a 2-D view uiPreviewCanvas stays null, which makes handleUiPreviewValue ignore the
    // page's controls.
    if (!view2d) return;
    view2d->SetMinSize(size);
    uiGrid->Add(view2d, where, span, wxEXPAND);
    uiPreviewCanvas = view2d;
    // The new window was added after the page had been laid out, so it gets its place only through
    // a fresh layout, which has to precede the zoom.
    page->Layout();
    previews().zoomToEditingArea(view2d);
    previews().refresh(view2d);
}

// Returns true when the source is one of the colour buttons, even if the chooser was cancelled, so
// the caller can stop looking for a handler.
bool DlgProjectSettings::handleColourButton(wxWindow *source) {
    const struct {
        wxButton *button;
        const char *title;
        // Because 0 means no preview, a colour word at the very start of projectSettings could not
        // be listed here.
        size_t field;  // offset of the word in the settings; 0: none
        // The border colours need the scene built again; for the background a repaint is enough.
        bool rebuild;
    } buttons[] = {
        {backgroundColour, "Choose the background colour", offsetof(projectSettings, backgroundColour), false},
        {workingAreaBorderColour, "Choose the working area border colour",
         offsetof(projectSettings, workingAreaBorderColour), true},
        {editingAreaBorderColour, "Choose the editing area border colour",
         offsetof(projectSettings, editingAreaBorderColour), true},
        {meshColour, "Choose the 3D mesh colour", 0, false},
        {supportMeshColour, "Choose the 3D support mesh colour", 0, false},
    };
    for (const auto &b : buttons) {
        // The mesh buttons may not have been built, so a null entry is skipped.
        if (!b.button || source != b.button) continue;
        wxColour chosen;
        if (!ruvoColourDialog(this, translate(b.title), b.button->GetBackgroundColour(), &chosen)) return true;
        b.button->SetBackgroundColour(chosen);
        b.button->Refresh();
        // The settings take the colour on OK; the preview shows it at once.
        if (b.field && previewProject) {
            const uint32_t word = wordOfColour(chosen);
            // The offset is counted in bytes from the start of the settings, hence the byte
            // pointer and the copy of one 32-bit word.
            std::memcpy(reinterpret_cast<uint8_t *>(&previewProject->settings) + b.field, &word, sizeof word);
            if (capturePreviewCanvas) previews().refresh(capturePreviewCanvas);
        }
        if (b.field && uiPreviewProject) {
            const uint32_t word = wordOfColour(chosen);
            std::memcpy(reinterpret_cast<uint8_t *>(&uiPreviewProject->settings) + b.field, &word, sizeof word);
            if (uiPreviewCanvas) {
                if (b.rebuild) previews().rebuildScene(uiPreviewCanvas);
                previews().refresh(uiPreviewCanvas);
            }
        }
        return true;
    }
    return false;
}

// Called for a control that was pressed or left. False means the source is not one of this page's
// preview controls, or that there is no preview.
bool DlgProjectSettings::handleUiPreviewValue(wxWindow *source) {
    // This test also guards the use of uiPreviewProject below, which exists whenever the canvas
    // does.
    if (!uiPreviewCanvas) return false;
    if (source == uiZoomIn) {
        // The two factors nearly cancel: 1.15 times 0.87 is 1.0005, so one step in and one step
        // out return almost to the same view.
        previews().zoomBy(uiPreviewCanvas, 1.15);
        return true;
    }
    if (source == uiZoomOut) {
        previews().zoomBy(uiPreviewCanvas, 0.87);
        return true;
    }
    if (source == uiZoomArea) {
        previews().zoomToEditingArea(uiPreviewCanvas);
        return true;
    }
    projectSettings &p = uiPreviewProject->settings;
    struct liveField {
        ruvoFloatCtrl *control;
        int32_t *field;
        double min, max;
        bool rebuild;
    };
    // Limits are in millimetres and apply to the preview's value. The grid rows need just a
    // repaint, while a change of the editing area rebuilds the scene.
    const liveField fields[] = {
        {editingAreaSize[0], &p.editingAreaSizeX, 0.01, 2000, true},
        {editingAreaSize[1], &p.editingAreaSizeY, 0.01, 2000, true},
        {editingAreaSize[2], &p.editingAreaSizeZ, 0.01, 2000, true},
        {editingAreaCorner[0], &p.editingAreaLeft, -2000, 2000, true},
        {editingAreaCorner[1], &p.editingAreaTop, -2000, 2000, true},
        {editingAreaCorner[2], &p.editingAreaZ, -2000, 2000, true},
        {gridSize[0], &p.gridSizeX, 0.1, 1000, false},
        {gridSize[1], &p.gridSizeY, 0.1, 1000, false},
        {gridSize[2], &p.gridSizeZ, 0.1, 1000, false},
    };
    for (const liveField &f : fields) {
        if (source != f.control) continue;
        *f.field = storedThousandths(f.control->GetValue(f.min, f.max), f.min, f.max);
        // The capture preview is flat: it follows X and Y only.
        const bool depth = f.control == editingAreaSize[2] || f.control == editingAreaCorner[2] ||
                           f.control == gridSize[2];
        // Lets through the X and Y fields and the Z grid size; the Z corner and Z size of the
        // editing area stay out of the capture preview.
        if (previewProject && (!depth || f.control == gridSize[2])) {
            // The field's distance from the start of one settings block locates the same field in
            // the other, so the table needs one pointer per row.
            const size_t at = reinterpret_cast<uint8_t *>(f.field) - reinterpret_cast<uint8_t *>(&p);
            std::memcpy(reinterpret_cast<uint8_t *>(&previewProject->settings) + at, f.field, sizeof *f.field);
            if (capturePreviewCanvas) previews().refresh(capturePreviewCanvas);
        }
        if (f.rebuild) previews().rebuildScene(uiPreviewCanvas);
        previews().refresh(uiPreviewCanvas);
        return true;
    }
    return false;
}
