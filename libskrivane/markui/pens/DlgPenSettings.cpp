/*
 * Shows the pen settings dialog and edits the pens of one head directly in the project's lists.
 * The constructor works out the head's scales, builds a header and a page per topic, and binds the
 * events; headChanged then loads the ranges and the laser kind, and showPen copies the selected
 * pen into the controls. Some values are written back while being shown, so that the stored pen
 * obeys the same limits. updateEnabling comes after that, since it reads the boxes. The methods
 * share m_head and m_penIndex, from which currentPen finds the pen, and m_showing, set while code
 * fills the controls.
 */
#include "markui/pens/DlgPenSettings.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>

#include "markui/pens/DlgPenSettingsIds.h"
#include "markui/pens/ruvoGreyMapPanel.h"
#include "marking/deviceSettings.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "dialogs/penComboBox.h"
#include "ruvo_controls.h"
#include "ruvo_margin.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"
#include "model/shellUndoSteps.h"
#include "dialogs/windowPlacement.h"

// The one open dialog, or null. Both functions below set it and refuse or close when it is set, so
// two dialogs never edit the same pens.
DlgPenSettings *penSettingsDialog = nullptr;

// Closes the dialog if it is open, otherwise opens it without blocking the caller.
void togglePenSettingsDialog(wxWindow *parent, projectData *project, engineInitData *init, int pen, int head) {
    if (penSettingsDialog) {
        penSettingsDialog->Destroy();
        // Destroy may delete the window later, so the pointer is cleared at once and the next call
        // can open a new dialog.
        penSettingsDialog = nullptr;
        return;
    }
    // The dialog needs at least one pen in the first list: the constructor reads that list's size
    // and falls back to pen 0.
    if (!project || !project->penLists[0] || project->penLists[0]->empty()) return;
    penSettingsDialog = new DlgPenSettings(parent, translate("Pen settings"), project, pen, head, init);
    penSettingsDialog->Show();
}

// Returns false if a dialog is already open or there is no pen to edit. True means that the dialog
// was shown, not that anything was changed.
bool editPenSettingsModal(wxWindow *parent, projectData *project, int pen, int head, engineInitData *init) {
    if (penSettingsDialog || !project || !project->penLists[0] || project->penLists[0]->empty()) return false;
    // The undo step has to be taken before the dialog exists, because the dialog changes the pens
    // in place, in part while merely showing them.
    shellUndoSteps().addUndoStep(translate("Pens"), true, -1, nullptr);
    auto *dialog = new DlgPenSettings(parent, translate("Pen settings"), project, pen, head, init);
    penSettingsDialog = dialog;
    dialog->ShowModal();
    // The comparison leaves the pointer alone if it no longer refers to this dialog by the time
    // the modal loop ends.
    if (penSettingsDialog == dialog) penSettingsDialog = nullptr;
    dialog->Destroy();
    return true;
}

namespace {

const char *const kWizardXpm[] = {"16 16 2 1", ". c None", "# c #2266CC", "................", "......####......",
                                  ".....#....#.....", "....#......#....", "....#......#....", ".....#....#.....",
                                  "......####......", ".......##.......", ".......##.......", "......####......",
                                  ".....######.....", "....########....", "...##########...", "..############..",
                                  "................", "................"};

// A square with the contour drawn outside of, on or inside its edge.
wxBitmap makeCompensationPicture(int side) {
    wxBitmap bitmap(24, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(6, 6, 12, 12);
    dc.SetPen(wxPen(wxColour(220, 40, 40), 2));
    // The black square covers 6 to 18. Inset 3 gives a red square 18 wide around it, inset 6 one
    // of 12 on its edge, and inset 9 one of 6 inside it.
    const int inset = side == 0 ? 3 : side == 1 ? 6 : 9;
    dc.DrawRectangle(inset, inset, 24 - 2 * inset, 24 - 2 * inset);
    // The bitmap must be released from the device context before it can be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Adds the colon after translating, so the lookup text stays the same with and without it.
wxString colon(const char *text) { return translate(text) + ":"; }

// Red sits in the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
wxColour colourOfWord(uint32_t word) { return wxColour(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF); }

}  // namespace

// Builds the dialog in an order that later steps rely on: pictures and scales before the pages,
// selections before headChanged, and values before updateEnabling. A negative head or pen means
// the one remembered in the machine settings.
DlgPenSettings::DlgPenSettings(wxWindow *parent, const wxString &title, projectData *project, int pen, int head,
                               engineInitData *init)
    : DlgBase(parent, wxID_ANY, title, init, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER),
      m_projectData(project),
      m_init(init) {
    // These must exist before buildLaser, which puts the centred one on its button.
    m_bitmapOutside = makeCompensationPicture(0);
    m_bitmapCentred = makeCompensationPicture(1);
    m_bitmapInside = makeCompensationPicture(2);
    machineSettings &machine = project->machine;
    if (head < 0) head = machine.currentHead;
    // Keeps the head usable as an array index, whatever the caller or the settings contain.
    m_head = std::clamp(head, 0, SKRV_HEAD_COUNT - 1);

    wxBoxSizer *box = new wxBoxSizer(wxVERTICAL);
    SetSizer(box);
    // Created ahead of the pages because it is their parent window. Its place below the header
    // comes from the order in the sizer.
    m_notebook = new DlgBaseRootBook(this, wxID_ANY);
    wxScrolledWindow *header = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                    wxHSCROLL | wxVSCROLL);
    buildHeader(header, box);
    box->Add(header, 0, wxEXPAND | wxALL, 4);
    box->Add(m_notebook, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK);

    // Bit 0 of the init flags selects a reduced dialog without the bitmap page and the rows for
    // coloured bitmaps.
    const bool full = !(init && (init->intFlags & 0x1));
    // Computes the scales alone. The sliders do not exist yet, but their constructors need the
    // ranges.
    setSliderRanges(false);
    struct page {
        wxScrolledWindow *window;
        wxString title;
    };
    std::vector<page> pages;
    pages.push_back({buildGeneral(), translate("General")});
    pages.push_back({buildScanner(full), translate("Scanner")});
    // In the reduced dialog bitmapPage stays null, and the other methods test it before they touch
    // the grey controls.
    if (full) pages.push_back({bitmapPage = buildBitmap(), translate("Bitmap")});
    pages.push_back({laserPage = buildLaser(), translate("Laser")});
    pages.push_back({laser2Page = buildLaser2(), translate("Laser") + " 2"});
    sensorsPage = buildSensors();
    // There is no sensor page unless buildSensors found something to put on it.
    if (sensorsPage) pages.push_back({sensorsPage, translate("Sensors")});
    for (const page &p : pages) {
        m_notebook->AddPage(p.window, p.title);
        ruvoKeepOffBorder(p.window);
        fitScrolledPage(this, p.window, p.window->GetSizer());
    }
    Layout();
    Fit();
    int32_t x = machine.penDialogX, y = machine.penDialogY;
    placeDialog(this, &x, &y);

    const int listSize = static_cast<int>(project->penLists[0]->size());
    if (pen < 0) {
        pen = machine.currentPen;
        // A stored row past the list shows pen 0; only the "Append new pen"
        // item ever appends.
        if (pen < 0 || pen >= listSize) pen = 0;
    }
    if (pen >= listSize) pen = 0;
    // With at most one head open there is nothing to choose, so the first head whose card state is
    // 1 replaces the requested one. If there is none, the requested head stays.
    if (project->openHeadCount <= 1)
        for (int h2 = 0; h2 < SKRV_HEAD_COUNT; ++h2)
            if (project->cardState[h2] == 1) {
                m_head = h2;
                break;
            }
    // headChanged reads both boxes back, so they have to be set before it is called.
    headChoice->SetSelection(m_head);
    penChoice->SetSelection(pen);
    m_penIndex = pen;

    // Bound after the controls are built, so events raised during construction do not reach the
    // handlers. One handler serves many controls and can separate them by id.
    Bind(wxEVT_BUTTON, &DlgPenSettings::onCommand, this);
    Bind(wxEVT_CHECKBOX, &DlgPenSettings::onCommand, this);
    Bind(wxEVT_COMBOBOX, &DlgPenSettings::onCommand, this);
    Bind(wxEVT_TEXT, &DlgPenSettings::onCommand, this);
    Bind(wxEVT_TEXT_ENTER, &DlgPenSettings::onCommand, this);
    Bind(wxEVT_SPINCTRL, &DlgPenSettings::onSpinChanged, this);
    Bind(wxEVT_SCROLL_TOP, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_BOTTOM, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_LINEUP, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_LINEDOWN, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_PAGEUP, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_PAGEDOWN, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_THUMBTRACK, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_THUMBRELEASE, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_SCROLL_CHANGED, &DlgPenSettings::onSliderScroll, this);
    Bind(wxEVT_CLOSE_WINDOW, &DlgPenSettings::onClose, this);

    // Fills the controls first; updateEnabling then works from the boxes that this has ticked.
    headChanged();
    updateEnabling();
}

DlgPenSettings::~DlgPenSettings() {
    // Deletion can come after a newer dialog has been opened, so the pointer is cleared just when
    // it still means this one.
    if (penSettingsDialog == this) penSettingsDialog = nullptr;
}

// Typed values have to be taken over when the user leaves the control, not just on Enter, so
// editable fields are passed through here.
void DlgPenSettings::watch(wxWindow *control) {
    control->Bind(wxEVT_KILL_FOCUS, &DlgPenSettings::onValueKillFocus, this);
}

// Fills the area above the pages with the choice of head and pen. The sizer argument is unused,
// since the caller adds the header itself.
void DlgPenSettings::buildHeader(wxWindow *parent, wxSizer *) {
    wxGridBagSizer *grid = new wxGridBagSizer(4, 4);
    parent->SetSizer(grid);
    wizardButton = new wxBitmapButton(parent, ID_PEN_WIZARD, shellMainWindow().loadIcon("penwizard", kWizardXpm));
    wizardButton->SetToolTip(translate("Parameter wizard"));
    grid->Add(wizardButton, wxGBPosition(0, 0), wxGBSpan(2, 1));
    headChoice = new wxComboBox(parent, ID_PEN_HEAD, "", wxDefaultPosition, wxSize(330, -1), 0, nullptr,
                                wxCB_READONLY);
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) headChoice->Append(getHeadName(m_projectData->settings, h));
    // With a single open head the box merely displays it.
    headChoice->Enable(m_projectData->openHeadCount > 1);
    grid->Add(headChoice, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    toAllHeads = new wxButton(parent, ID_PEN_TO_ALL_HEADS, translate("To all heads"), wxDefaultPosition,
                              wxDefaultSize, wxBU_EXACTFIT);
    grid->Add(toAllHeads, wxGBPosition(0, 2));
    penChoice = new drvxPenComboBox(parent, 0, wxCB_READONLY, m_projectData, wxSize(330, -1));
    // The id is set afterwards, so that the box's events can be recognised like those of the other
    // controls.
    penChoice->SetId(ID_PEN_CHOICE);
    // Only this box offers appending; the shared append goes to every box.
    static_cast<wxBitmapComboBox *>(penChoice)->Append(translate("Append new pen") + "...");
    grid->Add(penChoice, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    deletePenButton = new wxButton(parent, ID_PEN_DELETE, translate("Delete pen"), wxDefaultPosition, wxDefaultSize,
                                   wxBU_EXACTFIT);
    grid->Add(deletePenButton, wxGBPosition(1, 2));
    grid->AddGrowableCol(1);
    parent->FitInside();
}

// Adds one line with label, number field, optional unit and optional copy button, and records them
// in rows under the field's number. Pages leave out the unit or button by passing an empty text or
// false; those pointers then stay unset and setRow skips them.
void DlgPenSettings::addFieldRow(wxWindow *page, wxGridBagSizer *grid, int row, int field, const wxString &label,
                                 const wxString &unit, int decimals, bool toAll) {
    fieldRow &r = rows[field];
    r.label = new wxStaticText(page, wxID_ANY, label);
    grid->Add(r.label, wxGBPosition(row, 0), wxGBSpan(1, 3), wxALIGN_CENTER_VERTICAL);
    // The id is a base plus the field number, and the copy button follows the same scheme, so the
    // field can be worked out from an event's id.
    r.field = new ruvoFloatCtrl(page, ID_PEN_FIELD + field, 0, decimals, wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER);
    watch(r.field);
    grid->Add(r.field, wxGBPosition(row, 3), wxDefaultSpan, wxEXPAND);
    if (!unit.empty()) {
        r.unit = new wxStaticText(page, wxID_ANY, unit);
        grid->Add(r.unit, wxGBPosition(row, 4), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    }
    if (toAll) {
        r.toAll = new wxButton(page, ID_PEN_TO_ALL + field, translate("To all pens"));
        grid->Add(r.toAll, wxGBPosition(row, 5), wxGBSpan(1, 2));
    }
}

// Builds the page for power, frequency and speeds, each with a slider above its number fields,
// followed by the pen's flags and colours. It needs m_scales to be computed already.
wxScrolledWindow *DlgPenSettings::buildGeneral() {
    wxScrolledWindow *page = new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  wxHSCROLL | wxVSCROLL);
    // Kept as a member because headChanged must lay the page out again after changing the
    // headings.
    wxGridBagSizer *g = m_generalSizer = new wxGridBagSizer(4, 10);
    page->SetSizer(g);
    g->Add(new wxStaticText(page, wxID_ANY, colon("Pen name")), wxGBPosition(1, 0), wxGBSpan(1, 2));
    nameField = new wxTextCtrl(page, ID_PEN_NAME, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    watch(nameField);
    g->Add(nameField, wxGBPosition(1, 2), wxGBSpan(1, 6), wxEXPAND);
    powerHeading = new wxStaticText(page, wxID_ANY, translate("Power"));
    freqHeading = new wxStaticText(page, wxID_ANY, translate("Frequency"));
    markHeading = new wxStaticText(page, wxID_ANY, translate("Mark speed"));
    jumpHeading = new wxStaticText(page, wxID_ANY, translate("Jump speed"));
    powerUnit = new wxStaticText(page, wxID_ANY, "%");
    // The unit follows the scale's kHz setting, as do the slider and spin ranges; they have to
    // change together.
    freqUnit = new wxStaticText(page, wxID_ANY, m_scales.kHz ? "kHz" : "Hz");
    markUnit = new wxStaticText(page, wxID_ANY, translate("mm/sec"));
    jumpUnit = new wxStaticText(page, wxID_ANY, translate("mm/sec"));
    wxStaticText *headings[4] = {powerHeading, freqHeading, markHeading, jumpHeading};
    wxStaticText *units[4] = {powerUnit, freqUnit, markUnit, jumpUnit};
    for (int i = 0; i < 4; ++i) {
        g->Add(headings[i], wxGBPosition(2, 2 * i), wxGBSpan(1, 2));
        g->Add(units[i], wxGBPosition(3, 2 * i), wxGBSpan(1, 2));
    }
    const long sliderStyle = wxSL_VERTICAL | wxSL_RIGHT | wxSL_INVERSE;
    // Sliders start at their lower end and take up grid rows 4 to 12, which leaves row 13 for the
    // first number field below them.
    auto slider = [&](int id, int lo, int hi, int col, int span) {
        wxSlider *s = new wxSlider(page, id, lo, lo, hi, wxDefaultPosition, wxSize(-1, 220), sliderStyle);
        g->Add(s, wxGBPosition(4, col), wxGBSpan(9, span), wxALIGN_CENTER_HORIZONTAL);
        return s;
    };
    // The power sliders work in steps of 100 stored units: showRangedValues shows a stored 50000
    // at position 500.
    powerSlider = slider(ID_PEN_POWER_SLIDER, 0, 1000, 0, 1);
    power2Slider = slider(ID_PEN_POWER2_SLIDER, 0, 1000, 1, 1);
    freqSlider = slider(ID_PEN_FREQ_SLIDER, m_scales.freqMin, m_scales.freqMax, 2, 1);
    freq2Slider = slider(ID_PEN_FREQ2_SLIDER, m_scales.freqMin, m_scales.freqMax, 3, 1);
    markSlider = slider(ID_PEN_MARK_SLIDER, static_cast<int>(m_scales.markMin), m_scales.markMax, 4, 2);
    jumpSlider = slider(ID_PEN_JUMP_SLIDER, m_scales.jumpMin, m_scales.jumpMax, 6, 2);

    // Registers the field in rows without a label or unit. The headings above are shared by a
    // slider and its fields, so updateEnabling switches them separately.
    auto field = [&](int f, int row, int col) {
        rows[f].field = new ruvoFloatCtrl(page, ID_PEN_FIELD + f, 0, 3, wxDefaultPosition, wxDefaultSize,
                                          wxTE_PROCESS_ENTER);
        watch(rows[f].field);
        g->Add(rows[f].field, wxGBPosition(row, col), wxGBSpan(1, 2), wxEXPAND);
    };
    field(PEN_FIELD_POWER, 13, 0);
    field(PEN_FIELD_MARK_SPEED, 13, 4);
    field(PEN_FIELD_JUMP_SPEED, 13, 6);
    field(PEN_FIELD_POWER2, 14, 0);
    // Frequencies use whole-number spin controls instead of entries in rows, so showField does not
    // cover them and showRangedValues sets them directly.
    auto spin = [&](int id, int row) {
        wxSpinCtrl *s = new ruvoSpinCtrl(page, id, m_scales.freqMin, m_scales.freqMin, m_scales.freqMax,
                                         wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        watch(s);
        g->Add(s, wxGBPosition(row, 2), wxGBSpan(1, 2), wxEXPAND);
        return s;
    };
    freqSpin = spin(ID_PEN_FREQ_SPIN, 13);
    freq2Spin = spin(ID_PEN_FREQ2_SPIN, 14);
    markToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_FIELD_MARK_SPEED, translate("To all pens"));
    jumpToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_FIELD_JUMP_SPEED, translate("To all pens"));
    // The button is reachable under two names. Both refer to the same control, which the page
    // owns.
    rows[PEN_FIELD_MARK_SPEED].toAll = markToAll;
    rows[PEN_FIELD_JUMP_SPEED].toAll = jumpToAll;
    g->Add(markToAll, wxGBPosition(14, 4), wxGBSpan(1, 2));
    g->Add(jumpToAll, wxGBPosition(14, 6), wxGBSpan(1, 2));
    g->Add(new wxStaticLine(page), wxGBPosition(15, 0), wxGBSpan(1, 8), wxEXPAND);
    defaultBox = new wxCheckBox(page, ID_PEN_DEFAULT, translate("Use as default pen"));
    pilotBox = new wxCheckBox(page, ID_PEN_PILOT, translate("Use for pilot-laser"));
    g->Add(defaultBox, wxGBPosition(16, 0), wxGBSpan(1, 4));
    g->Add(pilotBox, wxGBPosition(16, 4), wxGBSpan(1, 4));
    g->Add(new wxStaticLine(page), wxGBPosition(17, 0), wxGBSpan(1, 8), wxEXPAND);
    g->Add(new wxStaticText(page, wxID_ANY, colon("Pen on colour")), wxGBPosition(18, 0), wxGBSpan(1, 3));
    // The colour is shown as the button's background, so the button needs no text.
    colourButton = new wxButton(page, ID_PEN_COLOUR, "");
    g->Add(colourButton, wxGBPosition(18, 3), wxGBSpan(1, 3), wxEXPAND);
    drawOffBox = new wxCheckBox(page, ID_PEN_DRAW_OFF, translate("Draw off-movements"));
    drawOffToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_COPY_DRAW_OFF, translate("To all pens"));
    g->Add(drawOffBox, wxGBPosition(19, 0), wxGBSpan(1, 6));
    g->Add(drawOffToAll, wxGBPosition(19, 6), wxGBSpan(1, 2));
    offColourLabel = new wxStaticText(page, wxID_ANY, colon("Pen off colour"));
    offColourButton = new wxButton(page, ID_PEN_OFF_COLOUR, "");
    offColourToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_COPY_OFF_COLOUR, translate("To all pens"));
    g->Add(offColourLabel, wxGBPosition(20, 0), wxGBSpan(1, 3));
    g->Add(offColourButton, wxGBPosition(20, 3), wxGBSpan(1, 3), wxEXPAND);
    g->Add(offColourToAll, wxGBPosition(20, 6), wxGBSpan(1, 2));
    // These controls are left null in the reduced dialog. Code that reads colouredBox has to test
    // it first.
    if (!(m_init && (m_init->intFlags & 0x1))) {
        colouredBox = new wxCheckBox(page, ID_PEN_COLOURED, translate("Use for coloured scanner-bitmaps"));
        colouredToAllHeads = new wxButton(page, ID_PEN_COLOURED_TO_ALL_HEADS, translate("To all heads"));
        g->Add(colouredBox, wxGBPosition(21, 0), wxGBSpan(1, 6));
        g->Add(colouredToAllHeads, wxGBPosition(21, 6), wxGBSpan(1, 2));
        afterColourLabel = new wxStaticText(page, wxID_ANY, colon("Colour after marking"));
        afterColourButton = new wxButton(page, ID_PEN_AFTER_COLOUR, "");
        toPenColour = new wxButton(page, ID_PEN_TO_PEN_COLOUR, translate("To pen colour"));
        g->Add(afterColourLabel, wxGBPosition(22, 0), wxGBSpan(1, 3));
        g->Add(afterColourButton, wxGBPosition(22, 3), wxGBSpan(1, 3), wxEXPAND);
        g->Add(toPenColour, wxGBPosition(22, 6), wxGBSpan(1, 2));
    }
    return page;
}

// Builds the page for delays, wobble, sky-writing and overspeed. full decides whether the button
// for bitmap defaults is added.
wxScrolledWindow *DlgPenSettings::buildScanner(bool full) {
    wxScrolledWindow *page = new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  wxHSCROLL | wxVSCROLL);
    wxGridBagSizer *g = new wxGridBagSizer(4, 4);
    page->SetSizer(g);
    const wxString msec = translate("msec");
    addFieldRow(page, g, 0, PEN_FIELD_JUMP_DELAY, colon("Jump delay"), msec, 3);
    addFieldRow(page, g, 1, PEN_FIELD_MARK_DELAY, colon("Mark delay"), msec, 3);
    addFieldRow(page, g, 2, PEN_FIELD_POLYGON_DELAY, colon("Polygon delay"), msec, 3);
    variablePolygonBox = new wxCheckBox(page, ID_PEN_VARIABLE_POLYGON, translate("Use variable polygon delay"));
    variablePolygonToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_COPY_VARIABLE_POLYGON, translate("To all pens"));
    g->Add(variablePolygonBox, wxGBPosition(3, 3), wxGBSpan(1, 2));
    g->Add(variablePolygonToAll, wxGBPosition(3, 5), wxGBSpan(1, 2));
    autoDelays = new wxButton(page, ID_PEN_AUTO_DELAYS, translate("Auto-generate delays"));
    g->Add(autoDelays, wxGBPosition(4, 3), wxGBSpan(1, 4), wxEXPAND);
    // From here on rows are counted, because the optional button shifts everything below it by
    // one.
    int r = 5;
    if (full) {
        bitmapDefaults = new wxButton(page, ID_PEN_BITMAP_DEFAULTS, translate("Set defaults for bitmap marking"));
        g->Add(bitmapDefaults, wxGBPosition(r++, 3), wxGBSpan(1, 4), wxEXPAND);
    }
    g->Add(new wxStaticLine(page), wxGBPosition(r++, 0), wxGBSpan(1, 8), wxEXPAND);
    wobbleModeLabel = new wxStaticText(page, wxID_ANY, colon("Wobble mode"));
    g->Add(wobbleModeLabel, wxGBPosition(r, 0), wxGBSpan(1, 3));
    const wxString modes[3] = {translate("stable"), translate("fuzzy"), translate("sweep")};
    // The list positions 0, 1 and 2 stand for the stored modes 1, 2 and 3; showPen translates them
    // back.
    wobbleMode = new wxComboBox(page, ID_PEN_WOBBLE_MODE, modes[0], wxDefaultPosition, wxDefaultSize, 3, modes,
                                wxCB_READONLY);
    wobbleMode->SetSelection(0);
    g->Add(wobbleMode, wxGBPosition(r, 3));
    wobbleModeToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_COPY_WOBBLE_MODE, translate("To all pens"));
    g->Add(wobbleModeToAll, wxGBPosition(r++, 5), wxGBSpan(1, 2));
    addFieldRow(page, g, r++, PEN_FIELD_WOBBLE_FREQ, colon("Wobble frequency"), "Hz", 3);
    addFieldRow(page, g, r++, PEN_FIELD_WOBBLE_FREQ_FUZZ, "+-", "Hz", 3);
    addFieldRow(page, g, r++, PEN_FIELD_WOBBLE_AMP, colon("Wobble amplitude"), "mm", 3);
    addFieldRow(page, g, r++, PEN_FIELD_WOBBLE_AMP_FUZZ, "+-", "mm", 3);
    addFieldRow(page, g, r++, PEN_FIELD_WOBBLE_UPDATE, colon("Wobble update"), "Hz", 3);
    g->Add(new wxStaticLine(page), wxGBPosition(r++, 0), wxGBSpan(1, 8), wxEXPAND);
    skyBox = new wxCheckBox(page, ID_PEN_SKY, translate("Enable sky-writing"));
    g->Add(skyBox, wxGBPosition(r++, 0), wxGBSpan(1, 7));
    addFieldRow(page, g, r++, PEN_FIELD_SKY_ANGLE, colon("Activation threshold"), translate("deg"), 2);
    addFieldRow(page, g, r++, PEN_FIELD_FADE_IN, colon("Fade-in distance"), "mm", 3);
    addFieldRow(page, g, r++, PEN_FIELD_FADE_OUT, colon("Fade-out distance"), "mm", 3);
    g->Add(new wxStaticLine(page), wxGBPosition(r++, 0), wxGBSpan(1, 8), wxEXPAND);
    overspeedBox = new wxCheckBox(page, ID_PEN_OVERSPEED, translate("Enable overspeed"));
    g->Add(overspeedBox, wxGBPosition(r++, 0), wxGBSpan(1, 7));
    addFieldRow(page, g, r++, PEN_FIELD_TRACKING_ERROR, colon("Tracking error"), msec, 4);
    addFieldRow(page, g, r++, PEN_FIELD_JUMP_FACTOR, colon("Jump speed factor"), "", 3);
    return page;
}

// Builds the page that maps seven grey levels to new ones. Each level has a slider and a number
// field, while two bars and a curve picture show the result.
wxScrolledWindow *DlgPenSettings::buildBitmap() {
    wxScrolledWindow *page = new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  wxHSCROLL | wxVSCROLL);
    wxGridBagSizer *g = new wxGridBagSizer(4, 4);
    page->SetSizer(g);
    greyBox = new wxCheckBox(page, ID_PEN_GREY, colon("Bitmap greyscale mapping"));
    g->Add(greyBox, wxGBPosition(0, 0), wxGBSpan(1, 7));
    greyInput = new ruvoGreyMapPanel(page, wxSize(-1, 40), 0);
    // Seven evenly spaced input levels cover the grey range: 0, 42.5, 85 and so on up to 6 x 42.5
    // = 255.
    for (int k = 0; k < 7; ++k) greyInput->setOutputLevel(k, k * 42.5);
    g->Add(greyInput, wxGBPosition(1, 0), wxGBSpan(1, 7), wxEXPAND);
    for (int k = 0; k < 7; ++k) {
        // Sliders count tenths of a grey level, as the pen's curve does, so 2550 stands for 255.
        // The field below shows the value divided by ten.
        greySliders[k] = new wxSlider(page, ID_PEN_GREY_SLIDER + k, 0, 0, 2550, wxDefaultPosition, wxSize(-1, 220),
                                      wxSL_VERTICAL | wxSL_RIGHT | wxSL_INVERSE);
        g->Add(greySliders[k], wxGBPosition(2, k), wxDefaultSpan, wxALIGN_CENTER_HORIZONTAL);
        greyFields[k] = new ruvoFloatCtrl(page, ID_PEN_GREY_FIELD + k, 0, 0, wxDefaultPosition, wxSize(62, -1),
                                          wxTE_PROCESS_ENTER);
        watch(greyFields[k]);
        g->Add(greyFields[k], wxGBPosition(3, k));
    }
    greyOutput = new ruvoGreyMapPanel(page, wxSize(-1, 40), 0);
    g->Add(greyOutput, wxGBPosition(4, 0), wxGBSpan(1, 7), wxEXPAND);
    greyCurve = new ruvoGreyMapPanel(page, wxSize(190, 190), 1);
    // The curve uses the same input levels as the bar above, so both pictures agree.
    for (int k = 0; k < 7; ++k) greyCurve->setInputLevel(k, k * 42.5);
    g->Add(greyCurve, wxGBPosition(5, 1), wxGBSpan(4, 4));
    greyReset = new wxButton(page, ID_PEN_GREY_RESET, translate("Reset"), wxDefaultPosition, wxSize(70, -1));
    greyToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_COPY_GREY_MAP, translate("To all pens"));
    g->Add(greyReset, wxGBPosition(5, 5), wxGBSpan(1, 2), wxALIGN_RIGHT);
    g->Add(greyToAll, wxGBPosition(6, 5), wxGBSpan(1, 2), wxALIGN_RIGHT);
    return page;
}

// The dot length of a laser page: pulses in a spin (row 2) and the time
// they take (row 3).
void DlgPenSettings::addDotRows(wxWindow *page, wxGridBagSizer *g, int spinId, int maxPulses, wxStaticText *&label,
                                wxSpinCtrl *&pulses, wxStaticText *&unit, wxStaticText *&labelMs,
                                wxStaticText *&length, wxStaticText *&unitMs) {
    // The controls go back through references, so each of the two laser pages keeps its own set
    // for updateDotLength and updateEnabling.
    label = new wxStaticText(page, wxID_ANY, colon("Dot-length"));
    g->Add(label, wxGBPosition(2, 0), wxGBSpan(1, 3));
    pulses = new ruvoSpinCtrl(page, spinId, 0, 0, maxPulses, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    watch(pulses);
    g->Add(pulses, wxGBPosition(2, 3), wxDefaultSpan, wxEXPAND);
    unit = new wxStaticText(page, wxID_ANY, translate("pulses"));
    g->Add(unit, wxGBPosition(2, 4));
    labelMs = new wxStaticText(page, wxID_ANY, colon("Dot-length"));
    g->Add(labelMs, wxGBPosition(3, 0), wxGBSpan(1, 3));
    // A text rather than a field: the time is worked out from the pen and cannot be typed.
    // updateDotLength replaces this start text.
    length = new wxStaticText(page, wxID_ANY, "  0.000");
    g->Add(length, wxGBPosition(3, 3));
    unitMs = new wxStaticText(page, wxID_ANY, translate("msec"));
    g->Add(unitMs, wxGBPosition(3, 4));
}

// Builds the page for laser timing, spot size, pulses, stand-by, ramping, Z limits and tabs. Rows
// that a given laser cannot use are still built, and updateEnabling disables them.
wxScrolledWindow *DlgPenSettings::buildLaser() {
    wxScrolledWindow *page = new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  wxHSCROLL | wxVSCROLL);
    wxGridBagSizer *g = new wxGridBagSizer(4, 4);
    page->SetSizer(g);
    const wxString msec = translate("msec"), usec = translate("usec");
    addFieldRow(page, g, 0, PEN_FIELD_LASER_ON, colon("Laser on delay"), msec, 3);
    addFieldRow(page, g, 1, PEN_FIELD_LASER_OFF, colon("Laser off delay"), msec, 3);
    // Up to 100000 pulses are allowed here, against 100 on the second laser page.
    addDotRows(page, g, ID_PEN_DOT_PULSES, 100000, dotLabel, dotPulses, dotUnit, dotLabelMs, dotLength, dotUnitMs);
    addFieldRow(page, g, 4, PEN_FIELD_PIERCE, colon("Pierce time"), msec, 3);
    g->Add(new wxStaticLine(page), wxGBPosition(5, 0), wxGBSpan(1, 8), wxEXPAND);
    addFieldRow(page, g, 6, PEN_FIELD_SPOT, colon("Spot size"), "mm", 3);
    // Kept under its own name because headChanged switches this label between spot and tool.
    spotLabel = rows[PEN_FIELD_SPOT].label;
    compensationLabel = new wxStaticText(page, wxID_ANY, colon("Align spot to vectors"));
    g->Add(compensationLabel, wxGBPosition(7, 0), wxGBSpan(1, 3));
    const wxString sides[3] = {translate("Outside of polygons"), translate("Centred on vector"),
                               translate("Inside of polygons")};
    // The order outside, centred, inside matches the numbers that compensationOf returns and
    // makeCompensationPicture takes.
    compensation = new wxComboBox(page, ID_PEN_COMPENSATION, sides[1], wxDefaultPosition, wxDefaultSize, 3, sides,
                                  wxCB_READONLY);
    g->Add(compensation, wxGBPosition(7, 3));
    compensationPicture = new wxBitmapButton(page, ID_PEN_COMPENSATION_PICTURE, m_bitmapCentred,
                                             wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    g->Add(compensationPicture, wxGBPosition(7, 4));
    addFieldRow(page, g, 8, PEN_FIELD_PULSE, colon("Pulse length"), usec, 3);
    addFieldRow(page, g, 9, PEN_FIELD_FIRST_PULSE, colon("First pulse"), usec, 3);
    addFieldRow(page, g, 10, PEN_FIELD_STANDBY_PULSE, colon("Stand-by pulse width"), usec, 3);
    standbyLabel = new wxStaticText(page, wxID_ANY, colon("Stand-by frequency"));
    g->Add(standbyLabel, wxGBPosition(11, 0), wxGBSpan(1, 3));
    standbyFreq = new ruvoSpinCtrl(page, ID_PEN_STANDBY_FREQ, 0, 0, 100000000, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    watch(standbyFreq);
    g->Add(standbyFreq, wxGBPosition(11, 3), wxDefaultSpan, wxEXPAND);
    standbyUnit = new wxStaticText(page, wxID_ANY, "Hz");
    g->Add(standbyUnit, wxGBPosition(11, 4));
    standbyFreqToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_COPY_STANDBY_FREQUENCY, translate("To all pens"));
    g->Add(standbyFreqToAll, wxGBPosition(11, 5), wxGBSpan(1, 2));
    waveformLabel = new wxStaticText(page, wxID_ANY, colon("Waveform / APD-index"));
    g->Add(waveformLabel, wxGBPosition(12, 0), wxGBSpan(1, 3));
    waveform = new ruvoSpinCtrl(page, ID_PEN_WAVEFORM, 0, 0, 64, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    watch(waveform);
    g->Add(waveform, wxGBPosition(12, 3), wxDefaultSpan, wxEXPAND);
    waveformToAll = new wxButton(page, ID_PEN_TO_ALL + PEN_COPY_WAVEFORM, translate("To all pens"));
    g->Add(waveformToAll, wxGBPosition(12, 5), wxGBSpan(1, 2));
    addFieldRow(page, g, 13, PEN_FIELD_SIMMER, colon("Simmer current"), "%", 3);
    addFieldRow(page, g, 14, PEN_FIELD_RAMP, "", msec, 3);
    // Ramping has a check box where other rows have a label. The label must be destroyed before
    // the box is added, since a grid cell holds one item, and its pointer cleared so that nothing
    // uses the deleted window.
    rows[PEN_FIELD_RAMP].label->Destroy();
    rows[PEN_FIELD_RAMP].label = nullptr;
    rampBox = new wxCheckBox(page, ID_PEN_RAMP, translate("Enable power-ramping"));
    g->Add(rampBox, wxGBPosition(14, 0), wxGBSpan(1, 3));
    // The copy button belongs with the box, not the time field: updateEnabling switches box and
    // button together and the field on its own.
    rampToAll = rows[PEN_FIELD_RAMP].toAll;
    addFieldRow(page, g, 15, PEN_FIELD_MAX_Z_SPEED, colon("Maximum Z speed"), translate("mm/sec"), 3);
    addFieldRow(page, g, 16, PEN_FIELD_MAX_Z_INCREMENT, colon("Maximum Z increment"), "mm", 3);
    g->Add(new wxStaticLine(page), wxGBPosition(17, 0), wxGBSpan(1, 8), wxEXPAND);
    addFieldRow(page, g, 18, PEN_FIELD_TAB_DEPTH, colon("Tab-thickness"), "mm", 3);
    addFieldRow(page, g, 19, PEN_FIELD_TAB_WIDTH, colon("Tab-width"), "mm", 3);
    return page;
}

// Builds the small page with the second set of laser delays and dot length. It shares addDotRows
// with the first laser page.
wxScrolledWindow *DlgPenSettings::buildLaser2() {
    wxScrolledWindow *page = new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  wxHSCROLL | wxVSCROLL);
    wxGridBagSizer *g = new wxGridBagSizer(4, 4);
    page->SetSizer(g);
    const wxString msec = translate("msec");
    addFieldRow(page, g, 0, PEN_FIELD_LASER_ON2, colon("Laser on delay"), msec, 3);
    addFieldRow(page, g, 1, PEN_FIELD_LASER_OFF2, colon("Laser off delay"), msec, 3);
    addDotRows(page, g, ID_PEN_DOT_PULSES2, 100, dot2Label, dotPulses2, dot2Unit, dot2LabelMs, dotLength2, dot2UnitMs);
    return page;
}

// Builds a page from the project's sensor table and returns null if the table has nothing to show.
// The control arrays are indexed by slot number, not by row, so that showPen can match them to the
// table again.
wxScrolledWindow *DlgPenSettings::buildSensors() {
    wxScrolledWindow *page = nullptr;
    wxGridBagSizer *g = nullptr;
    int row = 0;
    sensorEntry e;
    // Ends at the first slot for which no entry is found.
    for (int n = 0; n < SENSOR_SLOTS && findSensorEntry(m_projectData, n, &e); ++n) {
        if (e.type != 1 && e.type != 2 && e.type != 4) continue;
        // The page is created at the first usable entry, so an unsuitable table leaves no empty
        // window behind.
        if (!page) {
            page = new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxHSCROLL | wxVSCROLL);
            g = new wxGridBagSizer(4, 4);
            page->SetSizer(g);
        }
        // Type 4 has no control. It just advances the row, which leaves a gap between groups.
        if (e.type != 4) {
            g->Add(new wxStaticText(page, wxID_ANY, translate(e.name) + ":"), wxGBPosition(row, 0), wxGBSpan(1, 3));
            wxWindow *control;
            if (e.type == 1) {
                // Type 1 is a whole number within the entry's own limits.
                control = sensorSpins[n] = new ruvoSpinCtrl(page, ID_PEN_SENSOR + n, e.defaultValue, e.minimum,
                                                            e.maximum, wxDefaultPosition, wxDefaultSize,
                                                            wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
            } else {
                // Type 2 is stored in thousandths: 2500 is shown as 2.5.
                control = sensorFields[n] = new ruvoFloatCtrl(page, ID_PEN_SENSOR + n, e.defaultValue / 1000.0, 3,
                                                              wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
            }
            watch(control);
            g->Add(control, wxGBPosition(row, 3), wxDefaultSpan, wxEXPAND);
            g->Add(new wxStaticText(page, wxID_ANY, translate(e.unit)), wxGBPosition(row, 4));
            sensorToAll[n] = new wxButton(page, ID_PEN_SENSOR_TO_ALL + n, translate("To all pens"));
            g->Add(sensorToAll[n], wxGBPosition(row, 5), wxGBSpan(1, 2));
        }
        ++row;
    }
    return page;
}

// Finds the pen from the chosen head and index each time, so no pointer outlives a change to the
// list. Null means that the head has no list or the index lies outside it; callers must test for
// that.
penData *DlgPenSettings::currentPen() const {
    penList *list = m_projectData->penLists[m_head];
    if (!list || m_penIndex < 0 || m_penIndex >= static_cast<int>(list->size())) return nullptr;
    return (*list)[m_penIndex];
}

// Gathers what the conversion of a field depends on besides the pen. It copies the current scales
// and laser kind, so a context must be made anew after the head changes.
penFieldContext DlgPenSettings::fieldContext() const {
    penFieldContext c;
    c.scales = m_scales;
    c.unrestrictedDelays = (m_projectData->settings.settingsFlags & PEN_SETTINGS_UNRESTRICTED_DELAYS) != 0;
    c.laserType2 = m_kind.type2;
    return c;
}

// Does nothing if there is no pen or if the page with the field was not built.
void DlgPenSettings::showField(int field) {
    const penData *p = currentPen();
    if (p && rows[field].field) rows[field].field->SetValue(penFieldShown(field, *p));
}

// Recomputes the scales for the current head. With apply it also passes them to the sliders and
// spins, which must exist by then.
void DlgPenSettings::setSliderRanges(bool apply) {
    m_scales = computePenScales(m_projectData->settings, m_head);
    if (!apply) return;
    freqSlider->SetRange(m_scales.freqMin, m_scales.freqMax);
    freq2Slider->SetRange(m_scales.freqMin, m_scales.freqMax);
    freqSpin->SetRange(m_scales.freqMin, m_scales.freqMax);
    freq2Spin->SetRange(m_scales.freqMin, m_scales.freqMax);
    markSlider->SetRange(static_cast<int>(m_scales.markMin), m_scales.markMax);
    jumpSlider->SetRange(m_scales.jumpMin, m_scales.jumpMax);
}

// Depends on m_head, so it has to be repeated whenever the head changes.
void DlgPenSettings::updateLaserKind() { m_kind = laserKindOfHead(m_projectData, m_head); }

// Adapts the whole dialog to the head in the box: first ranges and laser kind, then the wording,
// and last the pen, which is shown with those ranges.
void DlgPenSettings::headChanged() {
    const int sel = headChoice->GetSelection();
    // Without a selection the previous head stays in use.
    if (sel >= 0) m_head = sel;
    setSliderRanges(true);
    updateLaserKind();
    const bool tool = m_kind.tool;
    spotLabel->SetLabel(colon(tool ? "Tool size" : "Spot size"));
    compensationLabel->SetLabel(colon(tool ? "Align tool to vectors" : "Align spot to vectors"));
    // The laser page comes after General, Scanner and, if present, Bitmap. That makes it page 3
    // with the bitmap page and page 2 without.
    m_notebook->SetPageText(bitmapPage ? 3 : 2, translate(tool ? "Tool" : "Laser"));
    markHeading->SetLabel(translate(tool ? "Feed speed" : "Mark speed"));
    jumpHeading->SetLabel(translate(tool ? "Rapid speed" : "Jump speed"));
    // The new headings can have other widths.
    m_generalSizer->Layout();
    const int row = penChoice->GetSelection();
    showPen(row < 0 ? 0 : row);
}

// Copies a pen into the controls and makes it the current one. A row past the end of the list
// means the append item, so a new pen is created first. Several values are limited here and stored
// back, which means that showing a pen can change it.
void DlgPenSettings::showPen(unsigned row) {
    penList *list = m_projectData->penLists[m_head];
    m_penIndex = static_cast<int>(row);
    // With 5 pens the rows are 0 to 4, and row 5 is the append item.
    if (row >= list->size()) {
        wxString name;
        // The new pen is inserted in every pen box at its row, before this
        // box's own "Append new pen" item.
        if (addPen(&name, m_projectData)) penChoice->SetSelection(row);
        // If no pen was added for this head, the dialog falls back to the first pen.
        if (row >= list->size()) m_penIndex = row = 0;
    }
    penData *p = currentPen();
    if (!p) return;
    // Setting a control can raise the same event as a user's edit. The flag marks such changes
    // until the pen is fully shown.
    m_showing = true;
    // The name is read from the first head's list, whichever head is shown. ChangeValue, unlike
    // SetValue, sends no text event.
    nameField->ChangeValue(getPenName(*(*m_projectData->penLists[0])[row]));
    // Done before the first field reads the pen.
    correctShownPen(*p, m_scales);
    showField(PEN_FIELD_JUMP_SPEED);
    // Disabled overspeed and sky-writing controls are skipped. At the first call they are still
    // enabled, because the constructor runs updateEnabling later.
    if (overspeedBox->IsEnabled()) {
        overspeedBox->SetValue(p->flags & PEN_FLAG_OVERSPEED);
        showField(PEN_FIELD_TRACKING_ERROR);
        showField(PEN_FIELD_JUMP_FACTOR);
        // Read back with limits of 1.1 to 20 and stored in thousandths, so a factor of 1.5 becomes
        // 1500.
        p->jumpSpeedFactor = static_cast<int32_t>(rows[PEN_FIELD_JUMP_FACTOR].field->GetValue(1.1, 20) * 1000);
    }
    showRangedValues(row);
    if (bitmapPage) {
        for (int k = 0; k < 7; ++k) {
            // The slider takes the stored tenths as they are, while field and pictures take grey
            // levels: 1275 is shown as 127.5.
            greySliders[k]->SetValue(p->greyCurve[k]);
            greyFields[k]->SetValue(p->greyCurve[k] / 10.0);
            greyOutput->setOutputLevel(k, p->greyCurve[k] / 10.0);
            greyCurve->setOutputLevel(k, p->greyCurve[k] / 10.0);
        }
        greyBox->SetValue(p->flags & PEN_FLAG_GREY_MAPPING);
    }
    // Speeds are stored in thousandths of the shown unit, and the scale turns the shown value into
    // a slider position.
    jumpSlider->SetValue(m_scales.jumpSpeed.position(p->jumpSpeed / 1000.0));
    showField(PEN_FIELD_POLYGON_DELAY);
    showField(PEN_FIELD_SPOT);
    variablePolygonBox->SetValue(p->flags & PEN_FLAG_VARIABLE_POLYGON);
    colourButton->SetBackgroundColour(colourOfWord(p->colour));
    offColourButton->SetBackgroundColour(colourOfWord(p->offColour));
    drawOffBox->SetValue(p->flags & PEN_FLAG_DRAW_OFF);
    const int side = compensationOf(*p);
    compensation->SetSelection(side);
    compensationPicture->SetBitmap(side == 0 ? m_bitmapOutside : side == 2 ? m_bitmapInside : m_bitmapCentred);
    if (colouredBox) {
        colouredBox->SetValue(p->flags & PEN_FLAG_COLOURED_BITMAP);
        afterColourButton->SetBackgroundColour(
            wxColour(p->afterMarkColour[0], p->afterMarkColour[1], p->afterMarkColour[2]));
    }
    defaultBox->SetValue(p->flags & PEN_FLAG_DEFAULT);
    pilotBox->SetValue(p->flags & PEN_FLAG_PILOT);
    // These fields need nothing beyond their stored value, so a single loop covers them.
    for (int f : {PEN_FIELD_FIRST_PULSE, PEN_FIELD_STANDBY_PULSE, PEN_FIELD_SIMMER, PEN_FIELD_MAX_Z_SPEED,
                  PEN_FIELD_MAX_Z_INCREMENT, PEN_FIELD_RAMP, PEN_FIELD_WOBBLE_FREQ, PEN_FIELD_WOBBLE_FREQ_FUZZ,
                  PEN_FIELD_WOBBLE_AMP, PEN_FIELD_WOBBLE_AMP_FUZZ, PEN_FIELD_WOBBLE_UPDATE, PEN_FIELD_TAB_DEPTH,
                  PEN_FIELD_TAB_WIDTH})
        showField(f);
    standbyFreq->SetValue(p->standbyFrequency);
    waveform->SetValue(p->waveform);
    rampBox->SetValue(p->flags & PEN_FLAG_POWER_RAMPING);
    // The stored modes 2 and 3 are list positions 1 and 2. Any other number is shown as stable.
    wobbleMode->SetSelection(p->wobbleMode == 2 ? 1 : p->wobbleMode == 3 ? 2 : 0);
    if (skyBox->IsEnabled()) {
        skyBox->SetValue(p->flags & PEN_FLAG_SKY_WRITING);
        showField(PEN_FIELD_SKY_ANGLE);
        showField(PEN_FIELD_FADE_IN);
        showField(PEN_FIELD_FADE_OUT);
        // The max keeps the upper limit from dropping below the lower one when the longest
        // possible fade-out is under 0.001. The result is not used here.
        rows[PEN_FIELD_FADE_OUT].field->GetValue(0.001, std::max(0.001, maxFadeOutDistance(*p)));
    }
    if (sensorsPage) {
        sensorEntry e;
        for (int n = 0; n < SENSOR_SLOTS && findSensorEntry(m_projectData, n, &e); ++n) {
            // A reference into the pen's table, so the limits below change the stored value as
            // well.
            int32_t &v = p->processControllerTable[e.tableIndex()];
            if (sensorSpins[n]) {
                // std::clamp needs an upper limit that is not below the lower one. An entry with
                // minimum 10 and maximum 0 is therefore treated as fixed at 10.
                v = std::clamp(v, e.minimum, std::max(e.minimum, e.maximum));
                sensorSpins[n]->SetValue(v);
            } else if (sensorFields[n]) {
                sensorFields[n]->SetValue(v / 1000.0);
                // Limits and value are in thousandths and are divided for the field. Rounding on
                // the way back avoids losing one when the product falls just short of a whole
                // number.
                v = static_cast<int32_t>(roundAway(
                    sensorFields[n]->GetValue(e.minimum / 1000.0, std::max(e.minimum, e.maximum) / 1000.0) * 1000));
            }
        }
    }
    // Comes late because the dot length depends on values that were corrected above.
    updateDotLength();
    m_showing = false;
}

// Shows the values whose limits depend on the head's scales or the laser kind, and stores the
// limited frequencies and mark speed. The row argument is unused; the pen comes from currentPen.
void DlgPenSettings::showRangedValues(unsigned) {
    penData *p = currentPen();
    if (!p) return;
    // showPen calls this with the flag already set, so the old state is put back at the end
    // instead of false.
    const bool wasShowing = m_showing;
    m_showing = true;
    freqSpin->SetValue(frequencySpinValue(*p, false, m_scales));
    // Takes what the spin control holds after applying its range, so the pen cannot keep a
    // frequency that the control does not show.
    storeFrequencySpin(*p, false, freqSpin->GetValue(), m_scales.kHz);
    freq2Spin->SetValue(frequencySpinValue(*p, true, m_scales));
    storeFrequencySpin(*p, true, freq2Spin->GetValue(), m_scales.kHz);
    // A logarithmic scale gets the exact value, a linear one whole units. In kHz mode, 1500
    // becomes 1.5 for the first and 1 for the second.
    auto freqPos = [&](int32_t f) {
        if (m_scales.frequency.logarithmic) return m_scales.frequency.position(m_scales.kHz ? f / 1000.0 : f);
        return m_scales.frequency.position(m_scales.kHz ? f / 1000 : f);
    };
    freqSlider->SetValue(freqPos(p->frequency));
    // The second power and second frequency are kept in furtherValues, at 0 and 1 in that order.
    freq2Slider->SetValue(freqPos(p->furtherValues[1]));
    powerSlider->SetValue(p->power / 100);
    power2Slider->SetValue(p->furtherValues[0] / 100);
    showField(PEN_FIELD_POWER);
    showField(PEN_FIELD_POWER2);
    markSlider->SetValue(m_scales.markSpeed.position(p->markSpeed / 1000.0));
    // Raised to the smallest stored speed before the field is filled, so field and pen agree.
    if (p->markSpeed < 1) p->markSpeed = 1;
    for (int f : {PEN_FIELD_MARK_SPEED, PEN_FIELD_PULSE, PEN_FIELD_JUMP_DELAY, PEN_FIELD_MARK_DELAY,
                  PEN_FIELD_LASER_ON, PEN_FIELD_LASER_OFF, PEN_FIELD_LASER_ON2, PEN_FIELD_LASER_OFF2, PEN_FIELD_PIERCE})
        showField(f);
    updateDotLength();
    m_showing = wasShowing;
}

// Recomputes the dot length of both laser pages from the pen. It also runs inside showPen and
// showRangedValues, since other values feed into it.
void DlgPenSettings::updateDotLength() {
    penData *p = currentPen();
    if (!p) return;
    // The pulse length is limited just for a type 2 laser on a head whose card state is 1. The
    // field is shown again if the limit changed something, and this has to happen before the dot
    // length is computed.
    if (m_projectData->cardState[m_head] == 1 && m_kind.type2 && limitPulseLength(*p)) showField(PEN_FIELD_PULSE);
    int pulses;
    double msec;
    // The flag picks the delay set: false for the first laser page, true for the second.
    penDotLength(*p, false, &pulses, &msec);
    dotPulses->SetValue(pulses);
    dotLength->SetLabel(wxString::Format("  %.3f", msec));
    penDotLength(*p, true, &pulses, &msec);
    dotPulses2->SetValue(pulses);
    dotLength2->SetLabel(wxString::Format("  %.3f", msec));
}

// Accepts null, so updateEnabling can list optional controls without testing each one.
void DlgPenSettings::enableControl(wxWindow *w, bool enable) {
    if (w) w->Enable(enable);
}

// Missing parts of a row are skipped by enableControl.
void DlgPenSettings::setRow(const fieldRow &r, bool enable) {
    enableControl(r.label, enable);
    enableControl(r.field, enable);
    enableControl(r.unit, enable);
    enableControl(r.toAll, enable);
}

// Collects the state of pen, card, laser and boxes, lets computePenEnabling decide, and applies
// the answer control by control. Some answers also change the pen, where a setting is not possible
// with this head. It must run after the controls are filled, because it takes several inputs from
// the boxes rather than from the pen.
void DlgPenSettings::updateEnabling() {
    updateLaserKind();
    penData *p = currentPen();
    if (!p) return;
    const deviceSection24 &lc = m_projectData->deviceRuntime.laserControllers[m_head];
    // Stays 0 without a laser controller, so neither capability below is set.
    uint32_t lcCaps = 0;
    // Copied bytewise, because the section is raw memory that need not be aligned for a 32-bit
    // read.
    if (lc.kind != 0) std::memcpy(&lcCaps, lc.section, sizeof lcCaps);
    // Bit 0x4 means that the controller handles the frequency, bit 0x8 the power. Both are kept as
    // members as well as passed on below.
    m_lcFrequency = lc.kind != 0 && (lcCaps & 0x4);
    m_lcPower = lc.kind != 0 && (lcCaps & 0x8);

    penEnablingInput in;
    in.active = m_projectData->cardState[m_head] == 1;
    in.caps = devset::cardCapabilities(m_projectData, m_head);
    in.kind = m_kind;
    in.pilot = (p->flags & PEN_FLAG_PILOT) != 0;
    in.lcPower = m_lcPower;
    in.lcFrequency = m_lcFrequency;
    in.is3D = is3DEnabled(m_projectData, m_init);
    in.drawOff = drawOffBox->GetValue();
    in.defaultBox = defaultBox->GetValue();
    in.pilotBox = pilotBox->GetValue();
    // The bitmap boxes are missing from the reduced dialog and then count as not ticked.
    in.colouredBitmap = colouredBox && colouredBox->GetValue();
    in.skyWriting = skyBox->GetValue();
    in.overspeed = overspeedBox->GetValue();
    in.greyMapping = greyBox && greyBox->GetValue();
    in.powerRamping = rampBox->GetValue();
    // A missing selection counts as stable too.
    in.wobbleStable = wobbleMode->GetSelection() <= 0;
    const penEnabling e = computePenEnabling(in);

    enableControl(offColourLabel, e.offColour);
    enableControl(offColourButton, e.offColour);
    enableControl(offColourToAll, e.offColour);
    enableControl(defaultBox, e.defaultPen);
    setRow(rows[PEN_FIELD_SPOT], e.spot);
    enableControl(compensationLabel, e.spot);
    enableControl(compensation, e.spot);
    enableControl(compensationPicture, e.spot);
    // Both side flags are removed from the pen as well, so that the pen and the picture keep
    // saying the same. The test avoids touching a pen that is already centred.
    if (e.forceCentred && (p->flags & (PEN_FLAG_OUTSIDE | PEN_FLAG_INSIDE))) {
        p->flags &= ~(PEN_FLAG_OUTSIDE | PEN_FLAG_INSIDE);
        compensation->SetSelection(1);
        compensationPicture->SetBitmap(m_bitmapCentred);
    }
    enableControl(deletePenButton, e.deletePen);
    setRow(rows[PEN_FIELD_JUMP_DELAY], e.jumpDelay);
    setRow(rows[PEN_FIELD_POLYGON_DELAY], e.polygonDelay);
    setRow(rows[PEN_FIELD_MARK_DELAY], e.markDelay);
    // Has to follow setRow, which has just switched the same button along with its row; the button
    // has a condition of its own.
    enableControl(rows[PEN_FIELD_MARK_DELAY].toAll, e.markDelayToAll);
    enableControl(variablePolygonBox, e.variablePolygon);
    enableControl(variablePolygonToAll, e.variablePolygon);
    for (int f : {PEN_FIELD_LASER_ON, PEN_FIELD_LASER_OFF, PEN_FIELD_LASER_ON2, PEN_FIELD_LASER_OFF2})
        setRow(rows[f], e.laserDelays);
    for (wxWindow *w : {static_cast<wxWindow *>(dotLabel), static_cast<wxWindow *>(dotPulses),
                        static_cast<wxWindow *>(dotUnit), static_cast<wxWindow *>(dotLabelMs),
                        static_cast<wxWindow *>(dotLength), static_cast<wxWindow *>(dotUnitMs),
                        static_cast<wxWindow *>(dot2Label), static_cast<wxWindow *>(dotPulses2),
                        static_cast<wxWindow *>(dot2Unit), static_cast<wxWindow *>(dot2LabelMs),
                        static_cast<wxWindow *>(dotLength2), static_cast<wxWindow *>(dot2UnitMs)})
        enableControl(w, e.laserDelays);
    enableControl(laser2Page, e.laserDelays);
    setRow(rows[PEN_FIELD_PIERCE], e.pierce);
    // The speed controls are listed one by one because their headings and units are not part of
    // rows.
    for (wxWindow *w : {static_cast<wxWindow *>(jumpSlider), static_cast<wxWindow *>(rows[PEN_FIELD_JUMP_SPEED].field),
                        static_cast<wxWindow *>(jumpHeading), static_cast<wxWindow *>(jumpUnit),
                        static_cast<wxWindow *>(jumpToAll)})
        enableControl(w, e.jumpSpeed);
    for (wxWindow *w : {static_cast<wxWindow *>(markSlider), static_cast<wxWindow *>(rows[PEN_FIELD_MARK_SPEED].field),
                        static_cast<wxWindow *>(markHeading), static_cast<wxWindow *>(markUnit)})
        enableControl(w, e.markSpeed);
    // Left out of the loop above because copying the mark speed has its own condition.
    enableControl(markToAll, e.markSpeedToAll);
    setRow(rows[PEN_FIELD_WOBBLE_FREQ], e.wobble);
    setRow(rows[PEN_FIELD_WOBBLE_AMP], e.wobble);
    enableControl(wobbleModeLabel, e.wobbleMode);
    enableControl(wobbleMode, e.wobbleMode);
    enableControl(wobbleModeToAll, e.wobbleMode);
    // Sets the list to its first entry and the pen to the matching stored mode 1.
    if (e.forceStable) {
        wobbleMode->SetSelection(0);
        p->wobbleMode = 1;
    }
    for (int f : {PEN_FIELD_WOBBLE_FREQ_FUZZ, PEN_FIELD_WOBBLE_AMP_FUZZ, PEN_FIELD_WOBBLE_UPDATE})
        setRow(rows[f], e.wobbleFine);
    enableControl(pilotBox, e.pilotPen);
    for (wxWindow *w : {static_cast<wxWindow *>(powerSlider), static_cast<wxWindow *>(power2Slider),
                        static_cast<wxWindow *>(rows[PEN_FIELD_POWER].field),
                        static_cast<wxWindow *>(rows[PEN_FIELD_POWER2].field), static_cast<wxWindow *>(powerHeading),
                        static_cast<wxWindow *>(powerUnit)})
        enableControl(w, e.power);
    for (wxWindow *w : {static_cast<wxWindow *>(freqSlider), static_cast<wxWindow *>(freq2Slider),
                        static_cast<wxWindow *>(freqSpin), static_cast<wxWindow *>(freq2Spin),
                        static_cast<wxWindow *>(freqHeading), static_cast<wxWindow *>(freqUnit)})
        enableControl(w, e.frequency);
    setRow(rows[PEN_FIELD_PULSE], e.pulse);
    enableControl(wizardButton, e.wizard);
    if (colouredBox) {
        // The box and the pen's flag are cleared together, otherwise the next showPen would tick
        // the box again.
        if (e.untickColouredBitmap && colouredBox->GetValue()) {
            colouredBox->SetValue(false);
            p->flags &= ~PEN_FLAG_COLOURED_BITMAP;
        }
        enableControl(colouredBox, e.colouredBitmap);
        // Read after the possible clearing above, so the colour controls follow the final state.
        const bool after = colouredBox->GetValue();
        for (wxWindow *w : {static_cast<wxWindow *>(afterColourLabel), static_cast<wxWindow *>(afterColourButton),
                            static_cast<wxWindow *>(colouredToAllHeads), static_cast<wxWindow *>(toPenColour)})
            enableControl(w, after);
    }
    setRow(rows[PEN_FIELD_FIRST_PULSE], e.firstPulse);
    setRow(rows[PEN_FIELD_STANDBY_PULSE], e.standby);
    for (wxWindow *w : {static_cast<wxWindow *>(standbyLabel), static_cast<wxWindow *>(standbyFreq),
                        static_cast<wxWindow *>(standbyUnit), static_cast<wxWindow *>(standbyFreqToAll)})
        enableControl(w, e.standby);
    for (wxWindow *w : {static_cast<wxWindow *>(waveformLabel), static_cast<wxWindow *>(waveform),
                        static_cast<wxWindow *>(waveformToAll)})
        enableControl(w, e.waveform);
    setRow(rows[PEN_FIELD_SIMMER], e.simmer);
    for (int f : {PEN_FIELD_MAX_Z_SPEED, PEN_FIELD_MAX_Z_INCREMENT, PEN_FIELD_TAB_DEPTH, PEN_FIELD_TAB_WIDTH})
        setRow(rows[f], e.zAndTabs);
    enableControl(rampBox, e.powerRamping);
    enableControl(rampToAll, e.powerRamping);
    // The ramp row is not passed to setRow, because its copy button goes with the box while field
    // and unit wait until ramping is possible and ticked.
    enableControl(rows[PEN_FIELD_RAMP].field, e.rampTime);
    enableControl(rows[PEN_FIELD_RAMP].unit, e.rampTime);
    enableControl(bitmapDefaults, e.bitmapDefaults);
    enableControl(autoDelays, e.autoDelays);
    enableControl(skyBox, e.skyWriting);
    for (int f : {PEN_FIELD_SKY_ANGLE, PEN_FIELD_FADE_IN, PEN_FIELD_FADE_OUT}) setRow(rows[f], e.skyRows);
    if (e.untickOverspeed) overspeedBox->SetValue(false);
    enableControl(overspeedBox, e.overspeed);
    // These rows follow the box itself, so they must come after it may have been cleared.
    setRow(rows[PEN_FIELD_TRACKING_ERROR], overspeedBox->GetValue());
    setRow(rows[PEN_FIELD_JUMP_FACTOR], overspeedBox->GetValue());
    // The grey controls exist just when the bitmap page was built. Each slider is switched
    // together with its number field.
    if (bitmapPage) {
        enableControl(greyBox, e.greyMapping);
        for (wxWindow *w : {static_cast<wxWindow *>(greyInput), static_cast<wxWindow *>(greyOutput),
                            static_cast<wxWindow *>(greyCurve), static_cast<wxWindow *>(greyReset),
                            static_cast<wxWindow *>(greyToAll)})
            enableControl(w, e.greyRows);
        for (int k = 0; k < 7; ++k) {
            enableControl(greySliders[k], e.greyRows);
            enableControl(greyFields[k], e.greyRows);
        }
    }
}
