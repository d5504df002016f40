// The Custom dot page: twenty named dot shapes (polygon or spiral), one at a
// time, with a preview of the shape drawn from a private project.
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include "drvx/drvx_geom_array.h"
#include "dialogs/previewMaker.h"
#include "drvx/drvx_geom_shape.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/headValues.h"
#include "settings/project/pageRules.h"

namespace {

// The choice gets this many entries, and their positions serve directly as indexes into
// customDots.
constexpr int PAGE_DOTS = 20;
constexpr uint32_t PREVIEW_SHOW_UI = 0x9800;
constexpr long PREVIEW_STYLE = 0x2000000;
const long readOnlyCombo = wxCB_READONLY | wxCB_DROPDOWN;

// The text is the untranslated key; the colon is added after translation and so must not be part
// of it.
wxStaticText *label(wxWindow *page, const char *text, bool colon = true) {
    return new wxStaticText(page, wxID_ANY, translate(text) + (colon ? ":" : ""));
}

pluginUiParameters *previewUi() {
    // A function-level static is built on the first call and lives until the program ends, so the
    // pointer given to a preview element outlasts the dialog.
    static pluginUiParameters shared(false);
    return &shared;
}

}  // namespace

// The controls must all exist before the calls at the end, which fill them. The preview comes last
// because it can fail, and the page then works without it.
void DlgProjectSettings::buildCustomDotPage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    const uint8_t keyboard = init ? init->virtualKeyboard : 0;
    grid->Add(label(page, "Custom dot"), wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    customDotChoice = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0, nullptr,
                                     readOnlyCombo);
    grid->Add(customDotChoice, wxGBPosition(0, 1), wxGBSpan(1, 3));
    grid->Add(label(page, "Custom dot name"), wxGBPosition(1, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    customDotName = new ruvoTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxTE_PROCESS_ENTER, keyboard);
    customDotName->Bind(wxEVT_KILL_FOCUS, &DlgProjectSettings::OnKillFocus, this);
    grid->Add(customDotName, wxGBPosition(1, 1), wxGBSpan(1, 3), wxEXPAND);
    grid->Add(label(page, "Custom dot style"), wxGBPosition(2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    const wxString styles[] = {translate("Polygon"), translate("Spiral")};
    customDotStyle = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 2, styles,
                                    readOnlyCombo);
    grid->Add(customDotStyle, wxGBPosition(2, 1), wxGBSpan(1, 3), wxEXPAND);
    grid->Add(label(page, "Edges/Segments"), wxGBPosition(3, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    customDotEdges = new ruvoSpinCtrl(page, wxID_ANY, 3, 3, 32, wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, keyboard);
    grid->Add(customDotEdges, wxGBPosition(3, 1), wxGBSpan(1, 2), wxEXPAND);
    const char *const lengths[3] = {"Outer radius", "Inner radius", "Slope"};
    const char *const units[3] = {"mm", "mm", "mm/rot"};
    for (int i = 0; i < 3; ++i) {
        wxStaticText *name = label(page, lengths[i]);
        wxStaticText *unit = label(page, units[i], false);
        grid->Add(name, wxGBPosition(4 + i, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        customDotRadius[i] = new ruvoFloatCtrl(page, wxID_ANY, 0.0, 3, wxDefaultPosition, wxDefaultSize,
                                               wxTE_PROCESS_ENTER, keyboard);
        customDotRadius[i]->Bind(wxEVT_KILL_FOCUS, &DlgProjectSettings::OnKillFocus, this);
        grid->Add(customDotRadius[i], wxGBPosition(4 + i, 1), wxGBSpan(1, 2), wxEXPAND);
        grid->Add(unit, wxGBPosition(4 + i, 3), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        // The labels of the inner radius and the slope are kept as pairs of name and unit: i = 1
        // fills places 0 and 1, i = 2 fills places 2 and 3. The outer radius is not among them.
        if (i > 0) {
            spiralOnly[2 * (i - 1)] = name;
            spiralOnly[2 * (i - 1) + 1] = unit;
        }
    }
    customDotCcw = new wxCheckBox(page, wxID_ANY, translate("Draw CCW"));
    grid->Add(customDotCcw, wxGBPosition(7, 0), wxGBSpan(1, 3));
    customDotInsideOut = new wxCheckBox(page, wxID_ANY, translate("Inside to outside"));
    grid->Add(customDotInsideOut, wxGBPosition(8, 0), wxGBSpan(1, 3));
    // The order matters: fillCustomDotChoice sets currentDot, and loadCustomDot then reads the dot
    // at that index.
    fillCustomDotChoice();
    loadCustomDot();
    buildDotPreview(page, grid, 9);
}

// Sets up a private project with a single element whose geometry redrawDotPreview replaces, so
// that drawing a dot adds nothing to the user's project. Each early return gives up the preview
// only, and a project already allocated by then is discarded.
void DlgProjectSettings::buildDotPreview(wxScrolledWindow *page, wxGridBagSizer *grid, int row) {
    dotPreviewProject = allocProjectData();
    if (!dotPreviewProject) return;
    if (initProjectData(init, dotPreviewProject) != RUVO_OK || !dotPreviewProject->rootGroup) {
        discardPreviewProject(dotPreviewProject);
        return;
    }
    resetProjectData(dotPreviewProject, false, init);
    projectSettings &s = dotPreviewProject->settings;
    // The offsets are half the field size, which centres the field on the origin, where
    // redrawDotPreview places the dot.
    s.fieldOffsetX[0] = -10000;
    s.fieldOffsetY[0] = 10000;
    s.fieldSizeX[0] = 20000;
    s.fieldSizeY[0] = 20000;
    // The preview works with its own copy of the init data, so the changed showUI value does not
    // reach the data of the application.
    if (init) dotPreviewInitData = *init;
    dotPreviewInitData.showUI = PREVIEW_SHOW_UI;
    dotPreviewElement = new entityPrimary(&dotPreviewInitData, dotPreviewProject, dotPreviewProject->rootGroup);
    dotPreviewElement->setUiParameters(previewUi());
    dotPreviewProject->rootGroup->addChild(dotPreviewElement, nullptr, false, false);
    dotPreviewCanvas = previews().make2D(page, dotPreviewProject, &dotPreviewInitData, PREVIEW_STYLE);
    // The element belongs to the group of the project about to be discarded. Its pointer is
    // cleared first, so that redrawDotPreview finds null and returns instead of using it.
    if (!dotPreviewCanvas) {
        // No preview maker: the page goes without its preview.
        dotPreviewElement = nullptr;
        discardPreviewProject(dotPreviewProject);
        return;
    }
    dotPreviewCanvas->SetMinSize(wxSize(300, 300));
    dotPreviewCanvas->SetSize(wxSize(300, 300));
    // The canvas spans ten rows, which lets the three zoom buttons stand below each other in the
    // column beside it.
    grid->Add(dotPreviewCanvas, wxGBPosition(row, 1), wxGBSpan(10, 2), wxEXPAND);
    // The pictures are borrowed from the application's zoom buttons; where one is missing, a 16 x
    // 16 bitmap takes its place.
    dotZoomIn = new wxBitmapButton(page, wxID_ANY, uiZoomIn ? uiZoomIn->GetBitmapLabel() : wxBitmap(16, 16));
    dotZoomOut = new wxBitmapButton(page, wxID_ANY, uiZoomOut ? uiZoomOut->GetBitmapLabel() : wxBitmap(16, 16));
    dotZoomArea = new wxBitmapButton(page, wxID_ANY, uiZoomArea ? uiZoomArea->GetBitmapLabel() : wxBitmap(16, 16));
    grid->Add(dotZoomIn, wxGBPosition(row, 3));
    grid->Add(dotZoomOut, wxGBPosition(row + 1, 3));
    grid->Add(dotZoomArea, wxGBPosition(row + 2, 3));
}

// Draws the dot from the settings, not from the controls, so edited values have to go through
// storeCustomDot before they can show up here.
void DlgProjectSettings::redrawDotPreview() {
    if (!dotPreviewElement) return;
    // The old points are released and both pointer and count reset, because the new shape is built
    // from a null array and counted from zero.
    drvx_geom_release(dotPreviewElement->geometry);
    dotPreviewElement->geometry = nullptr;
    dotPreviewElement->pointCount = 0;
    const drvx_vector3d origin = {0.0, 0.0, 0.0};
    dotPreviewElement->geometry = drvx_geom_append_dot2(nullptr, &dotPreviewElement->pointCount, &origin, true,
                                                        &project->settings.customDots[currentDot]);
    // When no geometry comes back, the count must not claim points that do not exist.
    if (!dotPreviewElement->geometry) dotPreviewElement->pointCount = 0;
    dotPreviewElement->markStale();
    dotPreviewElement->updateOutput(true, false, false);
    if (dotPreviewCanvas) previews().refresh(dotPreviewCanvas);
}

void DlgProjectSettings::fillCustomDotChoice() {
    // Clear drops the selection, so it is read beforehand and set again at the end. On the first
    // fill nothing is selected and dot 0 is taken.
    const int selected = customDotChoice->GetSelection();
    currentDot = selected < 0 ? 0 : selected;
    customDotChoice->Freeze();
    customDotChoice->Clear();
    const wxString unnamed = translate("Custom dot");
    for (int i = 0; i < PAGE_DOTS; ++i) {
        const customDot &dot = project->settings.customDots[i];
        // Unnamed dots are numbered from zero, so the first one is listed with the number 0.
        customDotChoice->Append(customDotTitle(readTextField(dot.name, sizeof dot.name), i, unnamed));
    }
    customDotChoice->Thaw();
    // Setting the selection from code sends no event, so a refill does not come back as a choice
    // by the user.
    customDotChoice->SetSelection(currentDot);
}

void DlgProjectSettings::loadCustomDot() {
    const customDot &dot = project->settings.customDots[currentDot];
    // ChangeValue sends no text event, unlike SetValue, so loading a dot is not mistaken for
    // typing.
    customDotName->ChangeValue(
        customDotTitle(readTextField(dot.name, sizeof dot.name), currentDot, translate("Custom dot")));
    // Any style other than 0 is shown as a spiral, and storeCustomDot then writes it as 1.
    customDotStyle->SetSelection(dot.style == 0 ? 0 : 1);
    customDotEdges->SetValue(int(dot.segments));
    // The lengths are stored in micrometres: 250 is shown as 0.25 mm.
    customDotRadius[0]->SetValue(dot.outerRadius / 1000.0);
    customDotRadius[1]->SetValue(dot.innerRadius / 1000.0);
    customDotRadius[2]->SetValue(dot.slope / 1000.0);
    customDotCcw->SetValue(dot.flags & 0x1);
    customDotInsideOut->SetValue(dot.flags & 0x2);
}

// Writes the controls into the dot at currentDot, so currentDot must still name the dot they show.
// The OK handler calls this as well, which is why a page that was never built has to be accepted.
void DlgProjectSettings::storeCustomDot() {
    if (!customDotChoice) return;
    customDot &dot = project->settings.customDots[currentDot];
    writeTextField(dot.name, sizeof dot.name, customDotName->GetValue());
    dot.style = uint16_t(customDotStyle->GetSelection() == 1 ? 1 : 0);
    // The lower limit means that a field showing 0 is stored as 1 micrometre, for the inner radius
    // and slope too.
    dot.outerRadius = storedDotLength(customDotRadius[0]->GetValue(0.001, 100));
    dot.innerRadius = storedDotLength(customDotRadius[1]->GetValue(0.001, 100));
    dot.slope = storedDotLength(customDotRadius[2]->GetValue(0.001, 100));
    dot.segments = uint32_t(customDotEdges->GetValue());
    setFlagBits(&dot.flags, 0x1, customDotCcw->GetValue());
    setFlagBits(&dot.flags, 0x2, customDotInsideOut->GetValue());
}

// Returns true when the event came from a control of this page and was dealt with, and false for
// any other source or when the page was not built.
bool DlgProjectSettings::handleCustomDotEvent(wxWindow *source) {
    if (!customDotChoice) return false;
    if (source == customDotChoice) {
        // The choice already shows the new dot while the controls still hold the old one. Going
        // from dot 2 to dot 5, the controls are first written to dot 2; only then does currentDot
        // become 5 and its values are loaded.
        storeCustomDot();
        currentDot = customDotChoice->GetSelection() < 0 ? 0 : customDotChoice->GetSelection();
        updateControlStates();
        loadCustomDot();
        return true;
    }
    if (source == customDotName) {
        customDot &dot = project->settings.customDots[currentDot];
        // Only the name is written, and the list is refilled so that its entry shows the new text;
        // the refill keeps the selection.
        writeTextField(dot.name, sizeof dot.name, customDotName->GetValue());
        fillCustomDotChoice();
        return true;
    }
    wxWindow *const shapeControls[] = {customDotStyle,     customDotEdges,     customDotRadius[0], customDotRadius[1],
                                       customDotRadius[2], customDotCcw,       customDotInsideOut};
    // A change to any of these stores the whole dot, not just the one value, so a single path
    // serves all seven controls.
    for (wxWindow *w : shapeControls) {
        if (source != w) continue;
        storeCustomDot();
        updateControlStates();
        return true;
    }
    // The zoom buttons are created only after the canvas, so without a canvas there is nothing to
    // compare the source with.
    if (dotPreviewCanvas) {
        // The two factors nearly cancel out: 1.15 x 0.87 = 1.0005, so one step in and one step out
        // lead back to almost the same scale.
        if (source == dotZoomIn) previews().zoomBy(dotPreviewCanvas, 1.15);
        else if (source == dotZoomOut) previews().zoomBy(dotPreviewCanvas, 0.87);
        else if (source == dotZoomArea) previews().zoomToWorkingAreas(dotPreviewCanvas);
        else return false;
        return true;
    }
    return false;
}
