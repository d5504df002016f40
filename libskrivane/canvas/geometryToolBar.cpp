// The geometry controls (mirror, centre, scale, position, size, rotation)
// as one control on the main tool bar, for hosts that start the engine
// without the "Geometry" page. The controls are the same members the page
// fills, so the property panel treats both forms alike.
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/gbsizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "canvas/DrawCanvas.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"

namespace {

constexpr int kControlWidth = 820;
constexpr int kMinimumHeight = 45;

}  // namespace

// Builds the whole row once: a second call, or a call without a main tool bar, returns at once.
// The lambdas below fill a two-row grid, captions above and controls beneath, and store the
// controls in m_geometry; then the control is put on the bar and both are sized to fit.
void DrawCanvas::createPropertyToolbar() {
    wxToolBar *bar = shellMainWindow().mainToolbar();
    if (!bar || m_propertyToolbar) return;
    // Bit 0 of intFlags selects the plain form, which keeps the default background and gets a
    // strut tool at the end. Without init data the bar counts as not plain.
    const bool plainBar = init && (init->intFlags & 0x1);
    auto *control = new wxControl(bar, wxID_ANY, wxDefaultPosition, wxSize(kControlWidth, -1), wxBORDER_SIMPLE);
    if (!plainBar && project) control->SetBackgroundColour(wxColour(static_cast<unsigned long>(project->machine.toolbarColour)));
    auto *grid = new wxGridBagSizer(0, 1);
    control->SetSizer(grid);

    int column = 0;
    auto separate = [&] {
        // As wide as the theme draws a separator, or GTK complains.
        auto *line = new wxStaticLine(control, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
        line->SetMinSize(wxSize(14, -1));
        grid->Add(line, wxGBPosition(0, column), wxGBSpan(2, 1), wxEXPAND);
        column++;
    };
    // Spans the three columns of its group but leaves column alone, so the controls added next
    // land right beneath it.
    auto caption = [&](wxWindow *w) {
        grid->Add(w, wxGBPosition(0, column), wxGBSpan(1, 3), wxALIGN_CENTER_HORIZONTAL);
    };
    auto buttons = [&](const char *title, wxButton **out) {
        caption(new wxStaticText(control, wxID_ANY, translate(title)));
        const char *labels[] = {"X", "Y", "Z"};
        for (int i = 0; i < 3; i++) {
            out[i] = new wxButton(control, wxID_ANY, translate(labels[i]), wxDefaultPosition, wxSize(30, -1),
                                  wxBU_EXACTFIT);
            grid->Add(out[i], wxGBPosition(1, column + i), wxGBSpan(1, 1), wxEXPAND);
        }
        column += 3;
    };
    // Takes a finished window as title instead of a text, so that a check box can stand there too.
    auto fields = [&](wxWindow *title, ruvoFloatCtrl **out) {
        caption(title);
        for (int i = 0; i < 3; i++) {
            // Without wxTE_PROCESS_ENTER the Enter key would not arrive as a text event of the
            // field.
            out[i] = new ruvoFloatCtrl(control, wxID_ANY, 0.0, 3, wxDefaultPosition, wxSize(48, -1),
                                       wxTE_PROCESS_ENTER);
            grid->Add(out[i], wxGBPosition(1, column + i), wxGBSpan(1, 1), wxALIGN_CENTER);
        }
        column += 3;
    };

    buttons("Mirror", m_geometry.mirror);
    separate();
    buttons("Centre", m_geometry.centre);
    separate();
    fields(new wxStaticText(control, wxID_ANY, translate("Scale")), m_geometry.scale);
    separate();
    fields(new wxStaticText(control, wxID_ANY, translate("Top left pos [mm]")), m_geometry.position);
    separate();
    // The check box doubles as the caption of the size fields.
    m_geometry.keepAspect = new wxCheckBox(control, wxID_ANY, translate("Size [mm]"));
    fields(m_geometry.keepAspect, m_geometry.size);
    separate();
    fields(new wxStaticText(control, wxID_ANY, translate("Rotation")), m_geometry.rotation);

    // Comes after all the groups, when every m_geometry control made here exists.
    connectGeometryControls();
    control->Layout();
    bar->AddControl(control, wxEmptyString);
    const wxSize fitted = grid->Fit(control);
    // The width follows the grid, but the height has a floor: a fitted height of 38 becomes 45,
    // one of 52 stays, and the bar gets two pixels more, 47 or 54.
    const int height = std::max(fitted.y, kMinimumHeight);
    control->SetSize(fitted.x, height);
    control->SetMinSize(wxSize(fitted.x, height));
    bar->SetSize(-1, height + 2);
    bar->SetMinSize(wxSize(-1, height + 2));
    if (bar->GetParent()) bar->GetParent()->Layout();
    if (plainBar) {
        // Keeps the tool bar as high as the control.
        wxBitmap strut(1, height, -1);
        bar->AddTool(wxID_ANY, wxEmptyString, strut, wxEmptyString);
    }
    // Marks the bar as built, which is what the check at the top tests.
    m_propertyToolbar = control;
    updatePropertyPanel(nullptr);
}
