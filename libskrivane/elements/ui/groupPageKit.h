// Pieces the split and move group pages share: labelled number rows, the
// process-order choices, the axis radio rows of the two motion outputs, the
// speed limit the controllers allow and the "Save as default" right.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

class ruvoFloatCtrl;
class wxComboBox;
class wxFlexGridSizer;
class wxRadioButton;
class wxSizer;
class wxWindow;
struct projectData;

// A labelled float field ("label" [field] "unit"); the label and unit go
// into labels when given, so that they can be enabled with the field.
ruvoFloatCtrl *addFloatRow(wxWindow *page, wxFlexGridSizer *grid, int id, const wxString &label, const wxString &unit,
                           std::vector<wxWindow *> *labels);
// A read-only choice of the given (untranslated) texts.
wxComboBox *addComboRow(wxWindow *page, wxFlexGridSizer *grid, int id, const wxString &label,
                        const std::vector<const char *> &choices, std::vector<wxWindow *> *labels);

// The value of a field limited to its range, in thousandths, halves away from zero.
int32_t thousandthsOf(ruvoFloatCtrl *field, double min, double max);

// The four process orders: the choice shown for flags, and flags with the chosen order.
int processOrderIndex(int32_t flags);
int32_t withProcessOrder(int32_t flags, int index);

// Axis radio buttons: 8 axes (0-3 of OUT2, 4-7 of OUT3) by 3 roles (X, Y,
// rotation); the roles not built stay null.
struct axisRadioRows {
    wxRadioButton *buttons[8][3] = {};
    // Rows "OUT2" and "OUT3" with one line per role in roles (0 X, 1 Y, 2
    // rotation); ids are firstId + axis * 3 + role. Without withButtons the
    // titles stand alone.
    void build(wxWindow *page, wxSizer *sizer, const std::vector<int> &roles, int firstId, bool withButtons,
               projectData *project);
    // The axis and role of a button id; false for another id.
    bool decode(int id, int firstId, int *axis, int *role) const;
    // Selects each role's axis; enables a button only while its role is
    // active and its controller has the axis. While X is active a selected
    // axis clears the same axis in the other rows.
    void show(const uint8_t axes[3], const bool active[3], projectData *project);
};

// The upper limit of the motion speed in mm/s from the speeds the
// controllers report for the roles' axes; 1000 when none applies.
double motionSpeedLimit(projectData *project, const uint8_t axes[3]);
// "Save as default" is allowed for the current user.
bool mayWriteDefaults();
