// The Misc page: IOSelect mode, run options, the mark dialogue's tab panes,
// the pen dialog's slider limits per head, the parts counter, the idle
// power-down of the lasers and the trace log. Only the limits move with the
// head choice; everything else is taken over on OK.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/headValues.h"
#include "settings/project/pageRules.h"
#include "settings/project/projectSettingsServices.h"

namespace {

// Builds the Misc page from the project settings, reacts to its controls and writes the IOSelect
// part back. buildMiscPage fills a grid whose row numbers are running counters, because some
// groups can be left out; the pointers of a group that was left out are tested before use
// elsewhere. The pen limits exist once on screen but once per head in the settings, so storeLimits
// and loadLimits move them between the spin controls and the array slot given by limitsHead.
// handleMiscEvent changes that index between the two calls, and this order is what keeps the
// limits of one head out of another's slot.
constexpr uint32_t INT_FLAG_NO_IOSELECT = 0x1;
constexpr uint32_t INT_FLAG_NO_AUTO_SLICE = 0x8;
const long readOnlyCombo = wxCB_READONLY | wxCB_DROPDOWN;

// The span of 5 covers columns 0 to 4, the full width used by the page's rows. The separator is a
// child of the page, which destroys it together with its other children.
void line(wxWindow *page, wxGridBagSizer *grid, int row) {
    grid->Add(new wxStaticLine(page), wxGBPosition(row, 0), wxGBSpan(1, 5), wxEXPAND | wxTOP | wxBOTTOM, 4);
}

// The six limit arrays in the order frequency, jump speed, mark speed.
int32_t *limitArray(projectSettings &s, int row, bool maximum) {
    // Returns the start of a per-head array, so the caller adds the head index. Row 2 and any
    // other number end in the mark speed case; the row order has to stay the same as in the rows
    // table of buildMiscPage.
    switch (row) {
        case 0:
            return maximum ? s.penFrequencyMax : s.penFrequencyMin;
        case 1:
            return maximum ? s.jumpSpeedMax : s.jumpSpeedMin;
        default:
            return maximum ? s.markSpeedMax : s.markSpeedMin;
    }
}

}  // namespace

void DlgProjectSettings::buildMiscPage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    projectSettings &s = project->settings;
    // Without an init structure the page gets no virtual keyboard and no hiding bits, which means
    // that the optional groups are all shown.
    const uint8_t keyboard = init ? init->virtualKeyboard : 0;
    const uint32_t intFlags = init ? init->intFlags : 0;
    // Row counter for the first line after the optional IOSelect group. That group occupies rows 1
    // to 5, so b becomes 6 when it is built and stays 1 otherwise.
    int b = 1;
    if (!(intFlags & INT_FLAG_NO_IOSELECT)) {
        ioSelectMode = new wxCheckBox(page, wxID_ANY, translate("Enable IOSelect-Mode"));
        ioSelectMode->SetValue(s.settingsFlags & 0x400);
        grid->Add(ioSelectMode, wxGBPosition(1, 0), wxGBSpan(1, 5));
        ioSelectLabels[0] = new wxStaticText(page, wxID_ANY, translate("Numbered projects directory") + ":");
        grid->Add(ioSelectLabels[0], wxGBPosition(2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        numberedProjects = new ruvoTextCtrl(page, wxID_ANY, readTextField(s.ioSelectFolder, sizeof s.ioSelectFolder),
                                            wxDefaultPosition, wxDefaultSize, 0, keyboard);
        grid->Add(numberedProjects, wxGBPosition(2, 1), wxGBSpan(1, 3), wxEXPAND);
        numberedProjectsBrowse = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        grid->Add(numberedProjectsBrowse, wxGBPosition(2, 4));
        ioSelectLabels[1] = new wxStaticText(page, wxID_ANY, translate("Card 1 Input Port") + ":");
        grid->Add(ioSelectLabels[1], wxGBPosition(3, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        // The port row is registered in the shared signals table instead of in members of its own.
        // The combo box is created without entries, so it has nothing to select until other code
        // fills it.
        signalControls &port = signals[PORT_SIGNAL_IOSELECT];
        port.portLabel = ioSelectLabels[1];
        port.port = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                   readOnlyCombo);
        grid->Add(port.port, wxGBPosition(3, 1), wxGBSpan(1, 4), wxEXPAND);
        ioSelectLabels[2] = new wxStaticText(page, wxID_ANY, translate("Auto-Start Marking") + ":");
        grid->Add(ioSelectLabels[2], wxGBPosition(4, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        autoStartMarking = new wxCheckBox(page, wxID_ANY, wxEmptyString);
        autoStartMarking->SetValue(s.settingsFlags & 0x800);
        grid->Add(autoStartMarking, wxGBPosition(4, 1), wxGBSpan(1, 4), wxEXPAND);
        line(page, grid, 5);
        b = 6;
    }
    autoOptimise = new wxCheckBox(page, wxID_ANY, translate("Auto-optimise vectors on marking"));
    // This bit is stored inverted: a set 0x1000 means that optimising is off, so a project with
    // the bit clear shows the box ticked.
    autoOptimise->SetValue(!(s.settingsFlags & 0x1000));
    grid->Add(autoOptimise, wxGBPosition(b, 0), wxGBSpan(1, 5));
    // f is the row of the next free line, and everything below is placed relative to it. With both
    // optional groups shown, b is 6, auto-slice takes row 7 and f ends at 8; with neither, f stays
    // at 2.
    int f = b + 1;
    if (!(intFlags & INT_FLAG_NO_AUTO_SLICE)) {
        autoSlice = new wxCheckBox(page, wxID_ANY, translate("Auto-slice 3D-meshes on change"));
        autoSlice->SetValue(s.settingsFlags & 0x8000);
        grid->Add(autoSlice, wxGBPosition(f, 0), wxGBSpan(1, 5));
        ++f;
    }
    unrestrictedDelays = new wxCheckBox(page, wxID_ANY, translate("Allow Unrestricted Laser On/Off Delays"));
    unrestrictedDelays->SetValue(s.settingsFlags & 0x4000);
    grid->Add(unrestrictedDelays, wxGBPosition(f, 0), wxGBSpan(1, 5));
    line(page, grid, f + 1);
    grid->Add(new wxStaticText(page, wxID_ANY, translate("Show Tab-Panes in Mark Dialogue") + ":"),
              wxGBPosition(f + 2, 0), wxGBSpan(1, 5));
    static const char *const tabs[7] = {"Pilot laser", "Manual", "Geometry", "Motion", "Parts", "Progress", "Feedback"};
    for (int t = 0; t < 7; ++t) {
        markTabBox[t] = new wxCheckBox(page, wxID_ANY, translate(tabs[t]));
        // Tab bits are inverted as well, a set bit hides the tab. For example, markDialogTabs 0x5
        // clears the ticks of bits 0 and 2, Pilot laser and Geometry, and leaves the other five
        // ticked.
        markTabBox[t]->SetValue(!(s.markDialogTabs & (1u << t)));
        // Three boxes go in each row: t = 4 lands in row f + 4, column 1, and the seventh box
        // stands alone in row f + 5. The separator at f + 6 relies on there being no more than
        // nine tabs.
        grid->Add(markTabBox[t], wxGBPosition(f + 3 + t / 3, t % 3));
    }
    line(page, grid, f + 6);
    static const char *const heads[5] = {"Limits", "Minimum", "Maximum", "Logarithmic", "Unit"};
    for (int c = 0; c < 5; ++c)
        grid->Add(new wxStaticText(page, wxID_ANY, translate(heads[c]) + (c == 0 ? ":" : "")), wxGBPosition(f + 7, c));
    limitsHeadChoice = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                      readOnlyCombo);
    // Heads are appended in index order, so the selected entry number is directly the head index
    // that handleMiscEvent puts into limitsHead.
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) limitsHeadChoice->Append(getHeadName(s, h));
    limitsHeadChoice->SetSelection(0);
    grid->Add(limitsHeadChoice, wxGBPosition(f + 8, 1), wxGBSpan(1, 4), wxEXPAND);
    static const char *const rows[3] = {"Pen Frequency", "Jump speed", "Mark speed"};
    // Each line holds the lowest and highest value of the Minimum control, then the lowest and
    // highest value of the Maximum control. The ranges overlap, so they do not by themselves keep
    // a minimum below its maximum.
    static const int ranges[3][4] = {{0, 999999, 1, 10000000}, {1, 999999, 2, 1000000}, {0, 999999, 1, 1000000}};
    // The bits are not in row order: jump speed uses 0x8 and mark speed 0x4. Reordering the rows
    // means reordering this table, the ranges and limitArray together.
    static const uint32_t logBits[3] = {0x2, 0x8, 0x4};
    for (int r = 0; r < 3; ++r) {
        const int row = f + 9 + r;
        grid->Add(new wxStaticText(page, wxID_ANY, translate(rows[r])), wxGBPosition(row, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL);
        // The frequency row takes any number so that its own limits can
        // correct what is typed.
        const int minTop = r == 0 ? 99999999 : ranges[r][1];
        const int maxTop = r == 0 ? 99999999 : ranges[r][3];
        // The start values 1 and the top of the range belong to no head; the stored limits reach
        // the controls through loadLimits.
        limitMin[r] = new ruvoSpinCtrl(page, wxID_ANY, 1, ranges[r][0], minTop, wxDefaultPosition, wxDefaultSize,
                                       wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, keyboard);
        limitMax[r] = new ruvoSpinCtrl(page, wxID_ANY, ranges[r][3], ranges[r][2], maxTop, wxDefaultPosition,
                                       wxDefaultSize, wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, keyboard);
        grid->Add(limitMin[r], wxGBPosition(row, 1));
        grid->Add(limitMax[r], wxGBPosition(row, 2));
        limitLogarithmic[r] = new wxCheckBox(page, wxID_ANY, wxEmptyString);
        limitLogarithmic[r]->SetValue(s.settingsFlags & logBits[r]);
        grid->Add(limitLogarithmic[r], wxGBPosition(row, 3), wxDefaultSpan, wxALIGN_CENTER);
        limitMin[r]->Bind(wxEVT_KILL_FOCUS, &DlgProjectSettings::OnKillFocus, this);
        limitMax[r]->Bind(wxEVT_KILL_FOCUS, &DlgProjectSettings::OnKillFocus, this);
    }
    const wxString units[] = {"Hz", "kHz"};
    frequencyUnit = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 2, units,
                                   readOnlyCombo);
    frequencyUnit->SetSelection((s.settingsFlags & 0x1) ? 1 : 0);
    grid->Add(frequencyUnit, wxGBPosition(f + 9, 4));
    line(page, grid, f + 12);
    int g = f + 13;
    // The same bit that hides the IOSelect group also hides the parts counter, in which case the
    // power-down row moves up into its place.
    if (!(intFlags & INT_FLAG_NO_IOSELECT)) {
        partsCounterBox = new wxCheckBox(page, wxID_ANY, translate("Parts Counter"));
        // The tick is derived from the number, no separate flag is read: a limit of 0 shows as
        // off, 1 or more as on. The power-down box below follows the same rule with its seconds.
        partsCounterBox->SetValue(s.partsCounterLimit > 0);
        grid->Add(partsCounterBox, wxGBPosition(g, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        partsCounterSpin = new ruvoSpinCtrl(page, wxID_ANY, s.partsCounterLimit, 0, 100000, wxDefaultPosition,
                                            wxDefaultSize, wxSP_ARROW_KEYS, keyboard);
        grid->Add(partsCounterSpin, wxGBPosition(g, 1), wxDefaultSpan, wxEXPAND);
        ++g;
    }
    powerDownBox = new wxCheckBox(page, wxID_ANY, translate("Power down laser"));
    powerDownBox->SetValue(s.laserPowerDownSeconds > 0);
    grid->Add(powerDownBox, wxGBPosition(g, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    powerDownSpin = new ruvoSpinCtrl(page, wxID_ANY, s.laserPowerDownSeconds, 0, 10000, wxDefaultPosition,
                                     wxDefaultSize, wxSP_ARROW_KEYS, keyboard);
    grid->Add(powerDownSpin, wxGBPosition(g, 1), wxDefaultSpan, wxEXPAND);
    powerDownLabel = new wxStaticText(page, wxID_ANY, translate("sec idle timeout"));
    grid->Add(powerDownLabel, wxGBPosition(g, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    line(page, grid, g + 1);
    grid->Add(new wxStaticText(page, wxID_ANY, translate("Trace log") + ":"), wxGBPosition(g + 2, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    traceLog = new ruvoTextCtrl(page, wxID_ANY, readTextField(s.traceLogFile, sizeof s.traceLogFile),
                                wxDefaultPosition, wxDefaultSize, 0, keyboard);
    grid->Add(traceLog, wxGBPosition(g + 2, 1), wxGBSpan(1, 3), wxEXPAND);
    traceLogBrowse = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    grid->Add(traceLogBrowse, wxGBPosition(g + 2, 4));
    traceLogNewLine = new wxCheckBox(page, wxID_ANY, "Add new line after referenced element");
    traceLogNewLine->SetValue(s.settingsFlags & 0x80000);
    grid->Add(traceLogNewLine, wxGBPosition(g + 3, 1));
    // Column 1 takes the spare width, so fields that start there and use wxEXPAND grow with the
    // page while the labels in column 0 keep their size.
    grid->AddGrowableCol(1);
}

void DlgProjectSettings::loadLimits() {
    // The limit controls exist only once the page has been built, so a call before that does
    // nothing. limitsHead must already name the head to be shown.
    if (!limitMin[0]) return;
    projectSettings &s = project->settings;
    for (int r = 0; r < 3; ++r) {
        limitMin[r]->SetValue(limitArray(s, r, false)[limitsHead]);
        limitMax[r]->SetValue(limitArray(s, r, true)[limitsHead]);
    }
}

// Writes the visible numbers into the settings of the head in limitsHead. It has to run before
// that index changes, and once more for the last head shown, whose edits otherwise stay in the
// controls.
void DlgProjectSettings::storeLimits() {
    if (!limitMin[0]) return;
    projectSettings &s = project->settings;
    for (int r = 0; r < 3; ++r) {
        limitArray(s, r, false)[limitsHead] = limitMin[r]->GetValue();
        limitArray(s, r, true)[limitsHead] = limitMax[r]->GetValue();
    }
}

// Returns true when the source belonged to this page and has been dealt with, false to let the
// caller look further. Before the page is built there is nothing to compare with, hence the early
// exit.
bool DlgProjectSettings::handleMiscEvent(wxWindow *source) {
    if (!limitsHeadChoice) return false;
    if (source == limitsHeadChoice) {
        // Save under the old index, switch, then load. If the user edits head 0 and picks head 1,
        // the numbers go to slot 0 first; switching earlier would copy them over the limits of
        // head 1.
        storeLimits();
        // A combo box without a selection reports -1, which would index in front of the limit
        // arrays, so it is taken as head 0.
        limitsHead = limitsHeadChoice->GetSelection() < 0 ? 0 : limitsHeadChoice->GetSelection();
        loadLimits();
        updateControlStates();
        return true;
    }
    if (source == limitMin[0]) {
        // Only the edited side is rewritten, the other limit serves as the reference. The speed
        // rows have no such branch and rely on the ranges of their spin controls.
        limitMin[0]->SetValue(limitedFrequencyMinimum(limitMin[0]->GetValue(), limitMax[0]->GetValue()));
        return true;
    }
    if (source == limitMax[0]) {
        limitMax[0]->SetValue(limitedFrequencyMaximum(limitMin[0]->GetValue(), limitMax[0]->GetValue()));
        return true;
    }
    if (autoStartMarking && source == autoStartMarking) {
        // The warning appears on ticking, not on unticking. It offers just OK and leaves the box
        // ticked.
        if (autoStartMarking->GetValue())
            ruvoMessageBox(nullptr, true,
                           translate("Attention! This option is dangerous, it lets marking start immediately and "
                                     "without further notice after mark-dialogue was opened!"),
                           translate("Warning"), wxOK | wxICON_EXCLAMATION, this);
        return true;
    }
    // The host callback may be unset; the directory chooser then starts with an empty default
    // path.
    const wxString folder = projectSettingsHost.projectDirectory ? projectSettingsHost.projectDirectory() : wxString();
    if (numberedProjectsBrowse && source == numberedProjectsBrowse) {
        wxDirDialog chooser(this, translate("Select directory containing numbered projects") + "...", folder,
                            wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER);
        if (chooser.ShowModal() == wxID_OK) numberedProjects->SetValue(chooser.GetPath());
        return true;
    }
    if (source == traceLogBrowse) {
        const wxFileName current(traceLog->GetValue());
        // GetName drops the directory and the extension, so an entry such as run1.txt is proposed
        // as run1.csv. An empty entry proposes no name, as otherwise the dialog would suggest a
        // bare ".csv".
        const wxString name = current.GetName().empty() ? wxString() : current.GetName() + ".csv";
        const wxString path = ruvoFileDialog(this, translate("Select CSV file to save trace data") + "...",
                                             current.GetPath(), name, "CSV|*.csv;*.CSV", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        // An empty path leaves the present entry alone.
        if (!path.empty()) traceLog->SetValue(path);
        return true;
    }
    return false;
}

void DlgProjectSettings::storeMiscPage() {
    projectSettings &s = project->settings;
    if (numberedProjects) writeTextField(s.ioSelectFolder, sizeof s.ioSelectFolder, numberedProjects->GetValue());
    // False both when the box is unticked and when the group was not built. The && below therefore
    // reaches autoStartMarking only if it exists, and auto-start is never stored as on without
    // IOSelect mode.
    const bool ioSelect = ioSelectMode && ioSelectMode->GetValue();
    setFlagBits(&s.settingsFlags, 0x400, ioSelect);
    setFlagBits(&s.settingsFlags, 0x800, ioSelect && autoStartMarking->GetValue());
}
