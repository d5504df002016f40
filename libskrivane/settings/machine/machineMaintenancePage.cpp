// The page "Predictive Maintenance": limits and counters of the scanner
// heads and of the motion outputs OUT2 and OUT3.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <map>

#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/machine/machineSettingsRules.h"

namespace {

// One quantity of a record: its bit, limits and counter.
struct quantity {
    // Mask within maintenanceRecord::flags. While it is set, the checkbox is ticked and the inputs
    // of the row are enabled.
    uint32_t bit;
    // The last two rows carry LIMIT_OPERATION merely as a filler, because motion rows end at index
    // 2.
    maintenanceLimit limit;  // for the motion rows
    // True for counters kept in seconds and shown in hours, false for counters kept in millimetres
    // and shown in metres.
    bool hours;
};
// Head rows, top to bottom; the first three are also the motion rows.
const quantity kRows[5] = {{MAINTENANCE_TOTAL_HOURS, LIMIT_TOTAL_HOURS, true},
                           {MAINTENANCE_WORKING_HOURS, LIMIT_WORKING_HOURS, true},
                           {MAINTENANCE_OPERATION, LIMIT_OPERATION, false},
                           {MAINTENANCE_MARKING_HOURS, LIMIT_OPERATION, true},
                           {MAINTENANCE_MARKING, LIMIT_OPERATION, false}};
// Runs parallel to kRows and kRowTips. The same row index also drives the switches in warningOf,
// haltOf, actualOf and setActual, so a new order has to be made in all of them.
const char *const kRowNames[5] = {"Total hours", "Working hours", "Operation", "Marking hours", "Marking"};
const char *const kRowTips[5] = {"Device initialised", "Marking, jumping and pilot laser movements",
                                 "Marking, jumping and pilot laser movements", "Marking", "Marking"};

// Returns a reference so that callers can both read and assign. Total hours, row 0, use the fields
// ending in 2 and working hours, row 1, those ending in 1, as in limitField. The casts let one
// return type serve all rows.
int32_t &warningOf(maintenanceRecord &r, int row) {
    switch (row) {
        case 0: return r.hourWarning2;
        case 1: return r.hourWarning1;
        case 2: return reinterpret_cast<int32_t &>(r.distanceWarning);
        case 3: return reinterpret_cast<int32_t &>(r.markHourWarning);
        default: return reinterpret_cast<int32_t &>(r.laserDistanceWarning);
    }
}
// Uses the same row mapping as warningOf; the two must stay in step, or a row would pair the
// warning of one quantity with the halt of another.
int32_t &haltOf(maintenanceRecord &r, int row) {
    switch (row) {
        case 0: return r.hourStop2;
        case 1: return r.hourStop1;
        case 2: return reinterpret_cast<int32_t &>(r.distanceStop);
        case 3: return reinterpret_cast<int32_t &>(r.markHourStop);
        default: return reinterpret_cast<int32_t &>(r.laserDistanceStop);
    }
}
// The counter shown as hours or metres.
double actualOf(const maintenanceRecord &r, int row) {
    // The divisors are doubles to keep fractions: 5400 seconds give 1.5 hours, 2500 millimetres
    // give 2.5 metres.
    switch (row) {
        case 0: return r.hourCounter2 / 3600.0;
        case 1: return r.hourCounter1 / 3600.0;
        case 2: return r.distanceCounter / 1000.0;
        case 3: return r.markHourCounter / 3600.0;
        default: return r.laserDistanceCounter / 1000.0;
    }
}
// Reverse of actualOf, with the input limited to 0 to 100000 first: 1.5 hours become 5400 seconds,
// and -3 becomes 0.
void setActual(maintenanceRecord &r, int row, double typed) {
    switch (row) {
        case 0: r.hourCounter2 = hoursToSeconds(typed); break;
        case 1: r.hourCounter1 = hoursToSeconds(typed); break;
        case 2: r.distanceCounter = metresToMillimetres(typed); break;
        case 3: r.markHourCounter = uint32_t(hoursToSeconds(typed)); break;
        default: r.laserDistanceCounter = metresToMillimetres(typed); break;
    }
}
// Fits a stored limit to the spin control's range: 0 is shown as 1 and 250000 as 100000.
int clampLimit(int32_t v) {
    return v < MAINTENANCE_LIMIT_MIN ? MAINTENANCE_LIMIT_MIN : v > MAINTENANCE_LIMIT_MAX ? MAINTENANCE_LIMIT_MAX : v;
}

// A counter is written back only when the user changed what the field
// shows: reading the shown value back would cut every counter above the
// input's limit and round away what the display leaves out.
void showActual(std::map<const wxWindow *, wxString> &shown, ruvoFloatCtrl *field, double value) {
    field->SetValue(value);
    // Reads the text back from the control instead of formatting the number again, so actualEdited
    // compares exactly what the field displayed.
    shown[field] = field->GetValue();
}
// A field without a remembered text counts as edited. An untouched one is skipped: a counter of
// 400000000 seconds is about 111111 hours, and writing it back would reduce it to 360000000.
bool actualEdited(const std::map<const wxWindow *, wxString> &shown, ruvoFloatCtrl *field) {
    auto at = shown.find(field);
    return at == shown.end() || field->GetValue() != at->second;
}

}  // namespace

// Builds one set of five rows that all heads share, then a fixed block each for OUT2 and OUT3.
// Motion rows get their values as they are made, while head rows start with placeholders that
// showMaintenanceValues replaces at the end. Building can change the records, because limits of 0
// are filled with defaults.
void DlgMachineSettings::buildMaintenancePage() {
    wxGridBagSizer *grid;
    maintenancePage = newPage(&grid);
    wxWindow *p = maintenancePage;
    machineSettings &m = project->machine;
    const uint8_t keys = init ? init->virtualKeyboard : 0;
    auto text = [&](const wxString &s) { return new wxStaticText(p, wxID_ANY, s); };
    const int centred = wxALIGN_CENTER_VERTICAL;
    grid->Add(text(translate("Warning")), wxGBPosition(1, 1), wxGBSpan(1, 2));
    grid->Add(text(translate("Halt")), wxGBPosition(1, 3), wxGBSpan(1, 2));
    grid->Add(text(translate("Actual")), wxGBPosition(1, 5));
    headChoice = new wxChoice(p, ID_HEAD_CHOICE);
    // The position in the list is the head's index: entry 3 edits maintenance record 2 + 3 = 5.
    for (int h = 0; h < 9; ++h) headChoice->Append(getHeadName(project->settings, h));
    // Does not touch headShown, which decides the record that is displayed, so headShown has to be
    // 0 when the page is built.
    headChoice->SetSelection(0);
    grid->Add(headChoice, wxGBPosition(2, 0), wxGBSpan(1, 6));

    // Each row owns four consecutive ids: the checkbox at idBase, then warning, halt and actual.
    // maintenanceCommand and maintenanceValueCommand compute the row and the part back from the
    // id, so this layout is fixed.
    auto makeRow = [&](maintenanceRow &r, int idBase, int row, int kind, const char *tip, int32_t warning,
                       int32_t halt, double actual) {
        r.check = new wxCheckBox(p, idBase, translate(kRowNames[kind]));
        if (tip) r.check->SetToolTip(translate(tip));
        r.warning = new ruvoSpinCtrl(p, idBase + 1, clampLimit(warning), MAINTENANCE_LIMIT_MIN, MAINTENANCE_LIMIT_MAX,
                                     wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, keys);
        r.halt = new ruvoSpinCtrl(p, idBase + 2, clampLimit(halt), MAINTENANCE_LIMIT_MIN, MAINTENANCE_LIMIT_MAX,
                                  wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, keys);
        r.actual = new ruvoFloatCtrl(p, idBase + 3, 0, kRows[kind].hours ? 4 : 3, wxDefaultPosition, wxSize(84, -1),
                                     wxTE_PROCESS_ENTER, keys);
        // Sets the value through showActual rather than the constructor, so that the displayed
        // text is remembered from the start.
        showActual(shownActuals, r.actual, actual);
        r.unit = text(kRows[kind].hours ? "h" : "m ");
        for (wxWindow *w : {static_cast<wxWindow *>(r.warning), static_cast<wxWindow *>(r.halt),
                            static_cast<wxWindow *>(r.actual)})
            connectInput(w);
        grid->Add(r.check, wxGBPosition(row, 0), wxDefaultSpan, centred);
        grid->Add(r.warning, wxGBPosition(row, 1), wxGBSpan(1, 2));
        grid->Add(r.halt, wxGBPosition(row, 3), wxGBSpan(1, 2));
        grid->Add(r.actual, wxGBPosition(row, 5));
        grid->Add(r.unit, wxGBPosition(row, 6), wxDefaultSpan, centred);
    };
    // Row k starts at ID_HEAD_ROW + 4 * k: marking hours, k = 3, use the offsets 12 to 15 and grid
    // row 6.
    for (int k = 0; k < 5; ++k) makeRow(headRows[k], ID_HEAD_ROW + 4 * k, 3 + k, k, kRowTips[k], 0, 0, 0);

    for (int c = 0; c < 2; ++c) {
        maintenanceRecord &r = m.maintenance[MAINTENANCE_RECORD_OUT2 + c];
        // Has to come before the rows are made, since clampLimit would show an hour limit of 0 as
        // 1 instead of its default. The argument false leaves the distance limits alone.
        applyMaintenanceDefaults(r, false);
        // A block takes six grid rows: heading, three quantities, axes and a spacer. OUT2 fills
        // rows 9 to 14 and OUT3 rows 15 to 20, which puts the separator at 21.
        int row = 9 + 6 * c;
        grid->Add(text(translate("Motion") + " " + wxString::Format("OUT%d", c + 2) + ":"), wxGBPosition(row++, 0),
                  wxGBSpan(1, 6));
        for (int k = 0; k < 3; ++k) {
            // The outputs are 20 ids apart but use only 12 of them. Operation of OUT3 begins at
            // offset 20 + 8 = 28.
            makeRow(motionRows[c][k], ID_MOTION_ROW + 20 * c + 4 * k, row++, k, k == 0 ? kRowTips[0] : nullptr,
                    warningOf(r, k), haltOf(r, k), actualOf(r, k));
            motionRows[c][k].check->SetValue(r.flags & kRows[k].bit);
        }
        grid->Add(text("      " + translate("Axes") + ":"), wxGBPosition(row, 0), wxDefaultSpan, centred);
        auto *axes = new wxBoxSizer(wxHORIZONTAL);
        for (int a = 0; a < 4; ++a) {
            motionAxes[c][a] = new wxCheckBox(p, ID_MOTION_AXIS + 4 * c + a,
                                              readTextField(project->settings.axisAlias[c][a], 32));
            // Axis a has the bit 0x10 << a, so the four boxes cover 0x10 to 0x80, together
            // MAINTENANCE_AXES. They are written back only in applyMaintenancePage.
            motionAxes[c][a]->SetValue(r.flags & (0x10u << a));
            axes->Add(motionAxes[c][a], 0, wxRIGHT, 8);
        }
        grid->Add(axes, wxGBPosition(row++, 1), wxGBSpan(1, 6));
        grid->Add(1, 8, wxGBPosition(row, 0));
    }
    grid->Add(new wxStaticLine(p), wxGBPosition(21, 0), wxGBSpan(1, 7), wxEXPAND);
    const char *const overall[3] = {"Overall total hours", "Overall marking time", "Overall pilot time"};
    const uint32_t seconds[3] = {m.operatingSeconds, m.markingSeconds, m.pilotSeconds};
    for (int i = 0; i < 3; ++i) {
        grid->Add(text(translate(overall[i]) + ":"), wxGBPosition(22 + i, 0), wxGBSpan(1, 2));
        grid->Add(text(wxString::Format("%.4f h", seconds[i] / 3600.0)), wxGBPosition(22 + i, 2), wxGBSpan(1, 4));
    }
    showMaintenanceValues();
    finishPage(maintenancePage, grid);
}

// Loads the record of headShown into the shared rows and overwrites what they contain. Pending
// input for another head must be stored beforehand.
void DlgMachineSettings::showMaintenanceValues() {
    maintenanceRecord &r = project->machine.maintenance[MAINTENANCE_RECORD_FIRST_HEAD + headShown];
    applyMaintenanceDefaults(r, true);
    for (int k = 0; k < 5; ++k) {
        headRows[k].check->SetValue(r.flags & kRows[k].bit);
        headRows[k].warning->SetValue(clampLimit(warningOf(r, k)));
        headRows[k].halt->SetValue(clampLimit(haltOf(r, k)));
        // Also replaces the remembered text, so the counter of the newly shown head starts out as
        // unedited.
        showActual(shownActuals, headRows[k].actual, actualOf(r, k));
    }
}

// Writes the shared rows into the record of headShown, so it must run before headShown changes.
// Limits are written even if untouched, which brings a stored value outside 1 to 100000 into
// range; counters are written only after an edit.
void DlgMachineSettings::storeMaintenanceValues() {
    maintenanceRecord &r = project->machine.maintenance[MAINTENANCE_RECORD_FIRST_HEAD + headShown];
    for (int k = 0; k < 5; ++k) {
        if (headRows[k].check->GetValue())
            r.flags |= kRows[k].bit;
        else
            r.flags &= ~kRows[k].bit;
        warningOf(r, k) = headRows[k].warning->GetValue();
        haltOf(r, k) = headRows[k].halt->GetValue();
        if (actualEdited(shownActuals, headRows[k].actual)) setActual(r, k, headRows[k].actual->GetValueUnlimited());
    }
}

// Quantity checkboxes take effect at once.
void DlgMachineSettings::maintenanceCommand(int id) {
    // Offsets divisible by four are the checkboxes: offset 8 is row 2, operation.
    if (id >= ID_HEAD_ROW && id < ID_HEAD_ROW + 20 && (id - ID_HEAD_ROW) % 4 == 0) {
        const int k = (id - ID_HEAD_ROW) / 4;
        maintenanceRecord &r = project->machine.maintenance[MAINTENANCE_RECORD_FIRST_HEAD + headShown];
        // The record has to change right away because updateMaintenanceControls takes the enabled
        // state from its flags, not from the checkbox.
        r.flags = headRows[k].check->GetValue() ? r.flags | kRows[k].bit : r.flags & ~kRows[k].bit;
    } else if (id >= ID_MOTION_ROW && id < ID_MOTION_ROW + 40 && (id - ID_MOTION_ROW) % 20 < 12 &&
               (id - ID_MOTION_ROW) % 4 == 0) {
        // Offset 24 gives c = 1 and k = 1, the working hours of OUT3. The test for less than 12
        // keeps out the unused ids, which would give a k of 3 or 4.
        const int c = (id - ID_MOTION_ROW) / 20, k = (id - ID_MOTION_ROW) % 20 / 4;
        maintenanceRecord &r = project->machine.maintenance[MAINTENANCE_RECORD_OUT2 + c];
        r.flags = motionRows[c][k].check->GetValue() ? r.flags | kRows[k].bit : r.flags & ~kRows[k].bit;
    }
}

// Motion limits and counters take effect at once; the head choice stores
// the head shown and shows the chosen one. True after a head change.
bool DlgMachineSettings::maintenanceValueCommand(int id) {
    if (id == ID_HEAD_CHOICE) {
        const int chosen = headChoice->GetSelection();
        // A negative value means no selection. Choosing the same head again stores nothing and
        // reloads nothing, so typed values stay in the inputs.
        if (chosen < 0 || chosen == headShown) return false;
        // The order matters: storing still needs the old headShown and showing needs the new one.
        // Swapped, the input of one head would land in the record of another.
        storeMaintenanceValues();
        headShown = chosen;
        showMaintenanceValues();
        return true;
    }
    if (id < ID_MOTION_ROW || id >= ID_MOTION_ROW + 40 || (id - ID_MOTION_ROW) % 20 >= 12) return false;
    // Offset 30 gives c = 1, k = 2 and part = 2, the halt limit of OUT3's operation. The part
    // needs no modulo 20 first, because 20 is a multiple of four.
    const int c = (id - ID_MOTION_ROW) / 20, k = (id - ID_MOTION_ROW) % 20 / 4, part = (id - ID_MOTION_ROW) % 4;
    maintenanceRecord &r = project->machine.maintenance[MAINTENANCE_RECORD_OUT2 + c];
    maintenanceRow &row = motionRows[c][k];
    if (part == 1 || part == 2) {
        ruvoSpinCtrl *spin = part == 1 ? row.warning : row.halt;
        // The stored value goes back into the input because it may differ from the typed one: a
        // warning of 1500 with a halt of 1100 becomes 1100.
        spin->SetValue(setMotionLimit(r, kRows[k].limit, part == 2, spin->GetValue()));
    } else if (part == 3 && actualEdited(shownActuals, row.actual)) {
        setActual(r, k, row.actual->GetValueUnlimited());
        // Shows the limited and rounded counter and remembers its text, so a further event without
        // new typing is not taken for an edit.
        showActual(shownActuals, row.actual, actualOf(r, k));
    }
    return false;
}

// Reads the flags in the records, so maintenanceCommand must have stored a click first. The
// checkboxes themselves stay enabled, otherwise a row could not be switched on again.
void DlgMachineSettings::updateMaintenanceControls() {
    const maintenanceRecord &head = project->machine.maintenance[MAINTENANCE_RECORD_FIRST_HEAD + headShown];
    auto enableRow = [](maintenanceRow &row, bool on) {
        row.warning->Enable(on);
        row.halt->Enable(on);
        row.actual->Enable(on);
        row.unit->Enable(on);
    };
    for (int k = 0; k < 5; ++k) enableRow(headRows[k], head.flags & kRows[k].bit);
    for (int c = 0; c < 2; ++c) {
        const maintenanceRecord &r = project->machine.maintenance[MAINTENANCE_RECORD_OUT2 + c];
        for (int k = 0; k < 3; ++k) enableRow(motionRows[c][k], r.flags & kRows[k].bit);
        // Axes count for working hours and operation, the two bits motionAxesMissing tests. With
        // total hours alone they are disabled.
        for (int a = 0; a < 4; ++a)
            motionAxes[c][a]->Enable(r.flags & (MAINTENANCE_WORKING_HOURS | MAINTENANCE_OPERATION));
    }
}

// Stores the head shown and the motion axes, and returns false at the first output that lacks an
// axis. The records are not rolled back: what was stored up to that point remains.
bool DlgMachineSettings::applyMaintenancePage() {
    storeMaintenanceValues();
    for (int c = 0; c < 2; ++c) {
        maintenanceRecord &r = project->machine.maintenance[MAINTENANCE_RECORD_OUT2 + c];
        for (int a = 0; a < 4; ++a)
            r.flags = motionAxes[c][a]->GetValue() ? r.flags | (0x10u << a) : r.flags & ~(0x10u << a);
        if (motionAxesMissing(r)) {
            // Brings this page to the front before the message, so the user sees the axes
            // concerned even if another page was open.
            book->SetSelection(book->FindPage(maintenancePage));
            ruvoMessageBox(nullptr, true,
                           translate("Motion maintenance has been activated but no axes have been configured."),
                           translate("Error"), wxOK | wxICON_ERROR | wxCENTRE);
            return false;
        }
    }
    return true;
}
