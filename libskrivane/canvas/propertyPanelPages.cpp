// The controls of the element property panel: the "Geometry", "Element" and
// "Layer" pages of the notebook beside the main view. Every control reports
// to the one panel handler; the layer names live in the "Layer" page's
// fields, which the project files read and write.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/grid.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawGLContext.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "dialogs/penComboBox.h"
#include "ruvo_controls.h"
#include "ruvo_margin.h"
#include "model/engine_init_data.h"
#include "model/shellViews.h"

namespace {

// "InitShowUI" bits of the panel's optional parts.
constexpr uint32_t kNoUnitLabels = 0x200;
// With this bit set, buildGeometryPage assigns neither m_pointGrid nor m_coordinatesLabel.
constexpr uint32_t kNoPointGrid = 0x8000000;
// Takes away the repeat count as well as the edit button of each pen row, and the pen box then
// spreads over columns 1 to 3.
constexpr uint32_t kNoPenEditButtons = 0x2000000;
// On the element page this bit leaves out the "Layer" choice, so e.layer is not assigned there.
constexpr uint32_t kNoLayerPage = 0x40000000;

constexpr int kFieldWidth = 70;

// The parent window owns the field, as with any wxWidgets child, so callers keep a plain pointer
// and never delete it. wxTE_PROCESS_ENTER is needed for the Enter event that connectPanelControl
// binds.
ruvoFloatCtrl *numberField(wxWindow *parent, int decimals, bool readOnly = false) {
    auto *field = new ruvoFloatCtrl(parent, wxID_ANY, 0.0, decimals, wxDefaultPosition, wxSize(kFieldWidth, -1),
                                    wxTE_PROCESS_ENTER | (readOnly ? wxTE_READONLY : 0));
    // Wide enough for a value of four digits before the point, a sign and
    // all its decimals: a narrower field cut the last ones ("-53.312").
    field->FitWidthTo(-8888.8888);
    return field;
}

// The value starts at min, so a count with the range 1 to 500 begins at 1 and a repeat with the
// range 0 to 10000 begins at 0.
wxSpinCtrl *spinField(wxWindow *parent, int min, int max) {
    return new ruvoSpinCtrl(parent, wxID_ANY, min, min, max, wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
}

// The list starts empty and read-only: the user can pick an entry but not type one, so
// wxEVT_COMBOBOX is the one event it needs.
wxComboBox *choiceField(wxWindow *parent) {
    return new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                          wxCB_READONLY);
}

}  // namespace

// Chooses the events by the control's runtime class, so callers can pass any panel control as a
// plain wxWindow. A class that matches none of the first three tests is treated as a text field.
// Bind adds to earlier bindings, so connecting the same control twice would run the handler twice
// per event.
void DrawCanvas::connectPanelControl(wxWindow *control) {
    // Optional controls that were not built arrive here as null, which lets callers list them
    // without testing the panel's flags.
    if (!control) return;
    if (dynamic_cast<wxButton *>(control)) {
        control->Bind(wxEVT_BUTTON, &DrawCanvas::OnPanelCommand, this);
    } else if (dynamic_cast<wxCheckBox *>(control)) {
        control->Bind(wxEVT_CHECKBOX, &DrawCanvas::OnPanelCommand, this);
    } else if (dynamic_cast<wxComboBox *>(control)) {
        control->Bind(wxEVT_COMBOBOX, &DrawCanvas::OnPanelCommand, this);
    } else {
        // A typed value is reported on Enter and also when the user leaves the field, so an edit
        // is not lost by clicking elsewhere.
        control->Bind(wxEVT_TEXT_ENTER, &DrawCanvas::OnPanelCommand, this);
        control->Bind(wxEVT_KILL_FOCUS, &DrawCanvas::OnPanelKillFocus, this);
        // The arrows of a spin control change its value without Enter or a loss of focus, so they
        // need an event of their own.
        if (dynamic_cast<wxSpinCtrl *>(control)) control->Bind(wxEVT_SPINCTRL, &DrawCanvas::OnPanelSpin, this);
    }
}

void DrawCanvas::connectGeometryControls() {
    geometryControls &g = m_geometry;
    // The casts give the braced list one common element type; buttons and number fields have
    // different pointer types, and the list could not be deduced from them.
    for (int i = 0; i < 3; i++)
        for (wxWindow *w : {static_cast<wxWindow *>(g.mirror[i]), static_cast<wxWindow *>(g.centre[i]),
                            static_cast<wxWindow *>(g.scale[i]), static_cast<wxWindow *>(g.position[i]),
                            static_cast<wxWindow *>(g.size[i]), static_cast<wxWindow *>(g.rotation[i])})
            connectPanelControl(w);
}

// Lays the page out in five columns: the label in 0, X, Y and Z in 1 to 3, the unit in 4. Controls
// are created first and connected at the end, because connectPanelControl silently passes over a
// null pointer.
void DrawCanvas::buildGeometryPage(wxScrolledWindow *page) {
    // Without init data no bit is set, so every optional part is built.
    const uint32_t show = init ? init->showUI : 0;
    m_geometryPage = page;
    // Deletes a sizer the page may already have, but not the windows it held; those stay children
    // of the page.
    page->SetSizer(nullptr);
    auto *grid = new wxGridBagSizer(4, 4);
    page->SetSizer(grid);
    geometryControls &g = m_geometry;
    const char *axes[] = {"X", "Y", "Z"};
    auto label = [&](int row, const char *text) {
        grid->Add(new wxStaticText(page, wxID_ANY, translate(text)), wxGBPosition(row, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL);
    };
    // When unit labels are switched off column 4 simply stays empty; the other columns keep their
    // positions.
    auto unit = [&](int row, const char *text) {
        if (!(show & kNoUnitLabels))
            grid->Add(new wxStaticText(page, wxID_ANY, translate(text)), wxGBPosition(row, 4), wxDefaultSpan,
                      wxALIGN_CENTER_VERTICAL);
    };
    auto buttons = [&](int row, const char *text, wxButton **out) {
        label(row, text);
        for (int i = 0; i < 3; i++) {
            out[i] = new wxButton(page, wxID_ANY, translate(axes[i]), wxDefaultPosition, wxDefaultSize,
                                  wxBU_EXACTFIT);
            grid->Add(out[i], wxGBPosition(row, i + 1), wxDefaultSpan, wxEXPAND);
        }
    };
    // Axis i goes to column i + 1, so X stands in column 1 and Z in column 3. Scale starts at 1.0,
    // the factor that changes nothing, and the lengths and angles at 0.0.
    auto fields = [&](int row, ruvoFloatCtrl **out, double initial) {
        for (int i = 0; i < 3; i++) {
            out[i] = numberField(page, 4);
            out[i]->SetValue(initial);
            grid->Add(out[i], wxGBPosition(row, i + 1), wxDefaultSpan, wxEXPAND);
        }
    };
    buttons(0, "Mirror", g.mirror);
    buttons(1, "Centre", g.centre);
    label(2, "Scale");
    fields(2, g.scale, 1.0);
    label(3, "Top Left");
    fields(3, g.position, 0.0);
    unit(3, "mm");
    // This button takes the place of the row's label. It and the three fields beside it are not
    // part of m_geometry, so they are connected separately below.
    m_centrePointButton = new wxButton(page, wxID_ANY, translate("Centre pt"), wxDefaultPosition, wxDefaultSize,
                                       wxBU_EXACTFIT);
    grid->Add(m_centrePointButton, wxGBPosition(4, 0), wxDefaultSpan, wxALIGN_LEFT);
    fields(4, m_centreField, 0.0);
    unit(4, "mm");
    label(5, "Bottom Right");
    fields(5, g.bottomRight, 0.0);
    unit(5, "mm");
    label(6, "Size");
    fields(6, g.size, 0.0);
    unit(6, "mm");
    g.keepAspect = new wxCheckBox(page, wxID_ANY, translate("Keep aspect ratio"));
    grid->Add(g.keepAspect, wxGBPosition(7, 1), wxGBSpan(1, 4));
    label(8, "Rotation");
    fields(8, g.rotation, 0.0);
    unit(8, "deg");
    if (!(show & kNoPointGrid)) {
        m_coordinatesLabel = new wxStaticText(page, wxID_ANY, translate("Coordinates"));
        grid->Add(m_coordinatesLabel, wxGBPosition(9, 0));
        m_pointGrid = new wxGrid(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 200));
        m_pointGrid->CreateGrid(1, 3);
        m_pointGrid->HideRowLabels();
        m_pointGrid->HideColLabels();
        grid->Add(m_pointGrid, wxGBPosition(10, 0), wxGBSpan(1, 5), wxEXPAND);
        // The grid does not pass through connectPanelControl; a changed cell goes to a handler of
        // its own.
        m_pointGrid->Bind(wxEVT_GRID_CELL_CHANGED, &DrawCanvas::OnGridCellChanged, this);
        // The view menu's point entries work on the rows selected here.
        auto takeRows = [this](wxEvent &event) {
            // Skipping lets the grid carry on with its own handling of the selection.
            event.Skip();
            // wxGrid sends the select-cell event before it moves its cursor, so reading the cursor
            // row at once would give the old row. The read is put off until the event has been
            // handled, and the grid pointer is tested again then.
            CallAfter([this] {
                if (!m_pointGrid) return;
                std::vector<int> rows;
                for (int r : m_pointGrid->GetSelectedRows()) rows.push_back(r);
                // GetSelectedRows lists only rows selected as a whole. With just the cursor in row
                // 4 it is empty and row 4 is used instead; with no cursor the row is -1 and an
                // empty list is passed on.
                if (rows.empty() && m_pointGrid->GetGridCursorRow() >= 0)
                    rows.push_back(m_pointGrid->GetGridCursorRow());
                setPointGridRows(rows);
            });
        };
        m_pointGrid->Bind(wxEVT_GRID_RANGE_SELECTED, takeRows);
        m_pointGrid->Bind(wxEVT_GRID_SELECT_CELL, takeRows);
        m_pointGrid->Bind(wxEVT_GRID_CELL_LEFT_CLICK, [this](wxGridEvent &event) {
            event.Skip();
            if (switcher) shellViews().refreshViews(true, false);
        });
        // The event is not skipped, so the menu replaces the grid's own handling of a right click.
        m_pointGrid->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, [this](wxGridEvent &) { showContextMenu(true); });
    }
    // Extra width goes to the three axis columns; labels and units keep their natural width.
    for (int c = 1; c <= 3; c++) grid->AddGrowableCol(size_t(c));
    connectGeometryControls();
    connectPanelControl(m_centrePointButton);
    for (ruvoFloatCtrl *f : m_centreField) connectPanelControl(f);
    ruvoKeepOffBorder(page);
    page->Layout();
    page->EnableScrolling(true, true);
    page->SetScrollRate(10, 10);
    // Measured once all rows are in the sizer, then used as both minimum and maximum. A row added
    // after this point would not be counted in the fixed size.
    const wxSize fit = page->GetSizer()->GetMinSize();
    page->SetMinSize(fit);
    page->SetMaxSize(fit);
}

// Builds the page from top to bottom with a running row number. In the reduced form there is one
// pen row and no reference copies, mark repeats, invisible box or loop marker, and the members for
// those controls are not assigned.
void DrawCanvas::buildElementPage(wxScrolledWindow *page) {
    const uint32_t show = init ? init->showUI : 0;
    const bool reduced = init && (init->intFlags & 0x1);
    m_elementPage = page;
    page->SetSizer(nullptr);
    auto *grid = new wxGridBagSizer(4, 4);
    page->SetSizer(grid);
    elementControls &e = m_element;
    // Shared by reference with the helpers below. Each finished row must advance it exactly once,
    // since wxGridBagSizer does not accept two items in one cell.
    int row = 0;
    // Leaves the row number alone so that a field can follow in the same row; separator, by
    // contrast, moves on by itself.
    auto label = [&](const wxString &text, int span = 1) {
        grid->Add(new wxStaticText(page, wxID_ANY, text), wxGBPosition(row, 0), wxGBSpan(1, span),
                  wxALIGN_CENTER_VERTICAL);
    };
    auto wide = [&](wxWindow *w) { grid->Add(w, wxGBPosition(row, 1), wxGBSpan(1, 3), wxEXPAND); };
    auto separator = [&] { grid->Add(new wxStaticLine(page), wxGBPosition(row++, 0), wxGBSpan(1, 5), wxEXPAND); };

    label(translate("Type"));
    e.type = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    wide(e.type);
    row++;
    label(translate("Name"));
    e.name = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    wide(e.name);
    row++;
    label(translate("Head"));
    e.head = choiceField(page);
    wide(e.head);
    row++;
    const int penRows = reduced ? 1 : 5;
    // A long translation keeps the button narrow.
    wxString editText = translate("Edit");
    // An 11-letter word becomes its first 7 letters and three dots, 10 characters in all; a word
    // of 10 letters stays whole.
    if (editText.length() > 10) editText = editText.Left(7) + "...";
    // The row advances together with k. Type, name and head fill rows 0 to 2, so five pens take
    // rows 3 to 7 and the alignment lands in row 8; with one pen it lands in row 4.
    for (int k = 0; k < penRows; k++, row++) {
        // The first pen has a plain label and no check box, so e.penUsed[0] is not assigned.
        if (k == 0) {
            e.penLabel = new wxStaticText(page, wxID_ANY, translate("Pen"));
            grid->Add(e.penLabel, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        } else {
            e.penUsed[k] = new wxCheckBox(page, wxID_ANY, translate("Pen"));
            grid->Add(e.penUsed[k], wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        }
        e.pen[k] = new drvxPenComboBox(page, 0, wxCB_READONLY, project, wxDefaultSize);
        if (show & kNoPenEditButtons) {
            grid->Add(e.pen[k], wxGBPosition(row, 1), wxGBSpan(1, 3), wxEXPAND);
        } else {
            grid->Add(e.pen[k], wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND);
            e.penEdit[k] = new wxButton(page, wxID_ANY, editText, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
            grid->Add(e.penEdit[k], wxGBPosition(row, 2), wxDefaultSpan, wxEXPAND);
            e.penRepeat[k] = spinField(page, 0, 10000);
            grid->Add(e.penRepeat[k], wxGBPosition(row, 3), wxDefaultSpan, wxEXPAND);
        }
    }
    label(translate("Alignment"));
    e.alignment = choiceField(page);
    for (const char *a : {"From pen settings", "Outside of polygons", "Centred on vector", "Inside of polygons"})
        e.alignment->Append(translate(a));
    wide(e.alignment);
    row++;
    if (!(show & kNoLayerPage)) {
        label(translate("Layer"));
        e.layer = choiceField(page);
        // Entry index and layer number are the same, 0 to 9. The entries show the number, not the
        // name typed on the layer page.
        for (int i = 0; i < 10; i++) e.layer->Append(wxString::Format("%d", i));
        wide(e.layer);
        row++;
    }
    // Puts one or two boxes in a row. With a null right the left box spans all five columns and
    // rightText is not read, so a text may still be passed.
    auto checkPair = [&](wxCheckBox **left, const char *leftText, wxCheckBox **right, const char *rightText) {
        *left = new wxCheckBox(page, wxID_ANY, translate(leftText));
        grid->Add(*left, wxGBPosition(row, 0), wxGBSpan(1, right ? 2 : 5));
        if (right) {
            *right = new wxCheckBox(page, wxID_ANY, translate(rightText));
            grid->Add(*right, wxGBPosition(row, 2), wxGBSpan(1, 3));
        }
        row++;
    };
    checkPair(&e.process, "Process element", &e.contourFirst, "Mark contour first");
    checkPair(&e.trace, "Trace data", reduced ? nullptr : &e.invisible, "Set invisible");
    if (!reduced) checkPair(&e.loopMarker, "Set loop-marker", nullptr, nullptr);
    if (!reduced) {
        separator();
        label(translate("Reference copies") + ":", 5);
        row++;
        label(translate("Count"));
        for (int i = 0; i < 3; i++) {
            e.count[i] = spinField(page, 1, 500);
            grid->Add(e.count[i], wxGBPosition(row, i + 1), wxDefaultSpan, wxEXPAND);
        }
        row++;
        label(translate("Distance"));
        for (int i = 0; i < 3; i++) {
            e.distance[i] = numberField(page, 4);
            grid->Add(e.distance[i], wxGBPosition(row, i + 1), wxDefaultSpan, wxEXPAND);
        }
        row++;
        e.fade = new wxCheckBox(page, wxID_ANY, translate("Fade out references"));
        // The old row number is used for the position and then raised, so this one call also
        // finishes the row.
        grid->Add(e.fade, wxGBPosition(row++, 1), wxGBSpan(1, 4));
        separator();
        // The label covers columns 0 to 2 and the field sits in column 3; the helper advances the
        // row itself.
        auto numberRow = [&](const char *text, ruvoFloatCtrl **out) {
            label(translate(text) + ":", 3);
            *out = numberField(page, 3);
            grid->Add(*out, wxGBPosition(row++, 3), wxDefaultSpan, wxEXPAND);
        };
        auto spinRow = [&](const char *text, wxSpinCtrl **out, int max) {
            label(translate(text) + ":", 3);
            *out = spinField(page, 0, max);
            grid->Add(*out, wxGBPosition(row++, 3), wxDefaultSpan, wxEXPAND);
        };
        numberRow("Thickness", &e.thickness);
        spinRow("Repeat marks", &e.repeat, 10000);
        numberRow("Z-offset per repeat", &e.zOffset);
        spinRow("Skip marks", &e.skipMarks, 99);
        spinRow("Skip offset", &e.skipOffset, 99);
    }
    separator();
    label(translate("Characteristics") + ":", 5);
    row++;
    label(translate("Number of points"), 3);
    e.points = new wxTextCtrl(page, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(e.points, wxGBPosition(row++, 3), wxDefaultSpan, wxEXPAND);
    // These fields only display results, so they are not connected to the panel handler below.
    auto readOnlyRow = [&](const wxString &text, ruvoFloatCtrl **out) {
        label(text, 3);
        *out = numberField(page, 3, true);
        grid->Add(*out, wxGBPosition(row++, 3), wxDefaultSpan, wxEXPAND);
    };
    readOnlyRow(translate("Total line length"), &e.length);
    readOnlyRow(translate("Process time"), &e.time);
    readOnlyRow(translate("Width") + " (X)", &e.extent[0]);
    readOnlyRow(translate("Height") + " (Y)", &e.extent[1]);
    readOnlyRow(translate("Depth") + " (Z)", &e.extent[2]);
    for (int c = 1; c <= 3; c++) grid->AddGrowableCol(size_t(c));

    // Relies on the members of controls that were not built being null, for example e.layer
    // without the layer choice or e.thickness in the reduced form.
    for (wxWindow *w : {static_cast<wxWindow *>(e.name), static_cast<wxWindow *>(e.head),
                        static_cast<wxWindow *>(e.alignment), static_cast<wxWindow *>(e.layer),
                        static_cast<wxWindow *>(e.process), static_cast<wxWindow *>(e.contourFirst),
                        static_cast<wxWindow *>(e.trace), static_cast<wxWindow *>(e.invisible),
                        static_cast<wxWindow *>(e.loopMarker), static_cast<wxWindow *>(e.fade),
                        static_cast<wxWindow *>(e.thickness), static_cast<wxWindow *>(e.zOffset),
                        static_cast<wxWindow *>(e.repeat), static_cast<wxWindow *>(e.skipMarks),
                        static_cast<wxWindow *>(e.skipOffset)})
        connectPanelControl(w);
    for (int i = 0; i < 3; i++) {
        connectPanelControl(e.count[i]);
        connectPanelControl(e.distance[i]);
    }
    // Runs over all five slots even when one pen row was built; the empty slots are null and are
    // passed over.
    for (int k = 0; k < 5; k++) {
        // Bound directly, so the pen box does not depend on the class tests in
        // connectPanelControl, where an unmatched class would get the text and focus events
        // instead.
        if (e.pen[k]) e.pen[k]->Bind(wxEVT_COMBOBOX, &DrawCanvas::OnPanelCommand, this);
        connectPanelControl(e.penRepeat[k]);
        connectPanelControl(e.penEdit[k]);
        connectPanelControl(e.penUsed[k]);
    }
    ruvoKeepOffBorder(page);
    // Sets the scrollable area from the sizer's minimum size, so a long page scrolls instead of
    // being held to a fixed size like the geometry page.
    page->FitInside();
    page->SetScrollRate(10, 10);
}

// Builds one row per layer, a box and a name, below the "All layers" box. At the end it gives
// DrawGLContext a callback that reads these boxes; the callback belongs to the class, so the layer
// page built last is the one that answers.
void DrawCanvas::buildLayerPage(wxScrolledWindow *page) {
    page->SetSizer(nullptr);
    auto *grid = new wxGridBagSizer(4, 4);
    page->SetSizer(grid);
    page->SetMinSize(wxSize(280, 600));
    m_allLayers = new wxCheckBox(page, wxID_ANY, translate("All layers"));
    // SetValue on a check box sends no event, so setting the start state does not run the panel
    // handler.
    m_allLayers->SetValue(true);
    grid->Add(m_allLayers, wxGBPosition(0, 0), wxGBSpan(1, 2));
    connectPanelControl(m_allLayers);
    for (int i = 0; i < 10; i++) {
        m_layerShown[i] = new wxCheckBox(page, wxID_ANY, wxEmptyString);
        m_layerShown[i]->SetValue(true);
        // Row 0 holds "All layers", so layer i stands in row i + 1 and layer 9 in row 10.
        grid->Add(m_layerShown[i], wxGBPosition(i + 1, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        // Until a name is entered or loaded, a layer is called by its number.
        m_layerName[i] = new wxTextCtrl(page, wxID_ANY, wxString::Format("%d", i), wxDefaultPosition, wxDefaultSize,
                                        wxTE_PROCESS_ENTER);
        grid->Add(m_layerName[i], wxGBPosition(i + 1, 1), wxDefaultSpan, wxEXPAND);
        connectPanelControl(m_layerShown[i]);
        connectPanelControl(m_layerName[i]);
    }
    // Layer 0 is always drawn.
    m_layerShown[0]->Disable();
    grid->AddGrowableCol(1);
    ruvoKeepOffBorder(page);
    page->FitInside();
    page->SetScrollRate(10, 10);
    // The 3-D view asks the same boxes as the 2-D views.
    DrawGLContext::layerShown = [this](int layer) { return isLayerShown(layer); };
}

// Anything without a usable box counts as shown: layer 0, negative numbers, 10 and above, and
// every layer while the page is not yet built. Layer 12 therefore gives true, while layer 3 gives
// the state of its box. The range test comes first, so the array is not read outside its bounds.
bool DrawCanvas::isLayerShown(int layer) const {
    if (layer <= 0 || layer >= 10 || !m_layerShown[layer]) return true;
    return m_layerShown[layer]->GetValue();
}
