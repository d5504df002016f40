/*
 * Builds a panel with two labelled number fields and passes values, visibility and enabling on to
 * them. The constructor creates the labels and fields, places them in a grid sizer and fits the
 * panel round them. After that the panel keeps no numbers of its own: what is read or set lives in
 * the two fields.
 */
#include "coordField.h"

#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/stattext.h>

#include "ruvo_controls.h"

namespace tarvisk {

coordField::coordField(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, double x, double y,
                       int spacerSize, bool fieldFlag)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER) {
    // Labels and fields take rows 1 and 2 of columns 1 and 2; the empty texts in cells (0, 0) and
    // (3, 3) only give the outer rows and columns their size.
    auto *grid = new wxGridBagSizer(1, 1);
    const wxSize corner(spacerSize, spacerSize);
    // The toolkit's own catalogue, not the editor's: "X:" and "Y:" stand as
    // they are unless a toolkit translation names them.
    labelX = new wxStaticText(this, wxID_ANY, _("X:"));
    labelY = new wxStaticText(this, wxID_ANY, _("Y:"));
    fieldX = new ruvoFloatCtrl(this, wxID_ANY, x, 3, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE,
                               fieldFlag ? 1 : 0);
    fieldY = new ruvoFloatCtrl(this, wxID_ANY, y, 3, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE,
                               fieldFlag ? 1 : 0);
    grid->Add(new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, corner), wxGBPosition(0, 0),
              wxDefaultSpan, wxEXPAND);
    grid->Add(labelX, wxGBPosition(1, 1), wxDefaultSpan, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    grid->Add(labelY, wxGBPosition(2, 1), wxDefaultSpan, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    grid->Add(fieldX, wxGBPosition(1, 2));
    grid->Add(fieldY, wxGBPosition(2, 2));
    grid->Add(new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, corner), wxGBPosition(3, 3),
              wxDefaultSpan, wxEXPAND);
    // Fits the panel to its children, so the size passed to the constructor does not last, and
    // hands it the sizer to delete.
    SetSizerAndFit(grid);
}

double coordField::getX(double min, double max) { return fieldX->GetValue(min, max); }
double coordField::getY(double min, double max) { return fieldY->GetValue(min, max); }
void coordField::setX(double value) { fieldX->SetValue(value); }
void coordField::setY(double value) { fieldY->SetValue(value); }

// The panel's own visibility is untouched, so its IsShown() does not tell whether the fields are
// hidden.
bool coordField::Show(bool show) {
    labelX->Show(show);
    labelY->Show(show);
    fieldX->Show(show);
    return fieldY->Show(show);
}

bool coordField::Enable(bool enable) {
    labelX->Enable(enable);
    labelY->Enable(enable);
    fieldX->Enable(enable);
    return fieldY->Enable(enable);
}

}  // namespace tarvisk
