// The Motion axes page: the motion controllers on OUT2 and OUT3, what each
// of their axes A-D is used for, and the projects run around the slices of
// a sliced job. Directions and key control take effect at once (they keep
// the keys exclusive); the rest is taken over on OK.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cstdlib>

#include "marking/ExternalIOLib.h"
#include "marking/deviceProbe.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/deviceChoice.h"
#include "settings/project/pageRules.h"
#include "settings/project/projectSettingsServices.h"

namespace {

// Shows the axis settings of each motion controller, keeps them consistent while the user edits
// and writes them back. buildMotionPage creates the controls from the settings, handleMotionEvent
// reacts to them, and applyMotionStates paints the enable states it is handed. Direction and key
// control go straight into axisFlags, after which updateControlStates is called, while ticks,
// referencing order and alias wait in their controls for storeMotionPage. That method therefore
// starts from the current flags and replaces just the bits its boxes stand for.
// motionControllerSelection remembers the last plug-in entry, so that a real change can be told
// from choosing the same one again.
constexpr uint32_t INT_FLAG_SLICE_ENDS = 0x1;       // "Process before/after slices" shown
constexpr uint32_t INT_FLAG_NO_SLICE_BETWEEN = 0x8;  // "Process between slices" hidden
constexpr uint32_t SETTINGS_FLAG_NO_REFERENCE_WARNING = 0x20;
constexpr uint8_t AXIS_FLAG_REFERENCE = 0x01;
constexpr uint8_t AXIS_FLAG_BIND_Z = 0x08;
constexpr uint8_t AXIS_FLAG_AUTO_MOVE = 0x40;
// Index into the section array of a motion controller's runtime data, not a bit mask itself.
constexpr int MOTION_INFO_AXIS_MASK = 4;
constexpr int MOTION_INFO_ROTARY_MASK = 6;
const long readOnlyCombo = wxCB_READONLY | wxCB_DROPDOWN;

// Slice project rows: between, before, after.
const char *const sliceLabels[3] = {"Process between slices", "Process before slices", "Process after slices"};
// Indexed like sliceLabels and sliceField: 0 between, 1 before, 2 after. All three have to keep
// the same order.
const char *const sliceTitles[3] = {"Load slice process project", "Load slice group initialisation project",
                                    "Load slice group deinitialisation project"};

// Gives a bare pointer, so the size of the field is lost and the caller has to supply it. Any k
// other than 0 or 1 yields the field for after the slices.
uint8_t *sliceField(projectSettings &s, int k) {
    return k == 0 ? s.processBetweenSlicesProject : k == 1 ? s.processBeforeSlicesProject : s.processAfterSlicesProject;
}

// Releases a configuration block and resets pointer and size together, so that no size remains for
// memory that is gone. Calling it twice is harmless, since free accepts null. The block must come
// from malloc or its relatives, and the index is not checked.
void drop(projectData *p, int block) {
    std::free(p->deviceBlocks[block]);
    p->deviceBlocks[block] = nullptr;
    p->deviceBlockSizes[block] = 0;
}

}  // namespace

void DlgProjectSettings::buildMotionPage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    const projectSettings &s = project->settings;
    const uint8_t keyboard = init ? init->virtualKeyboard : 0;
    const uint32_t intFlags = init ? init->intFlags : 0;
    // First row of the current controller. Each one uses 12 rows: title, plug-in, five option
    // rows, four aliases and a separator, so the second controller starts at row 13.
    int r = 1;
    static const char *const rowTexts[5] = {"Bind axis to slices Z-distance", "Auto-move back to start position",
                                            "Key controlled", "Reference axis on startup", "Referencing order"};
    for (int j = 0; j < SKRV_MOTION_CONTROLLER_COUNT; ++j) {
        motionControllerControls &m = motion[j];
        grid->Add(new wxStaticText(page, wxID_ANY, wxString::Format("OUT%d", j + 2)), wxGBPosition(r, 0),
                  wxGBSpan(1, 6));
        grid->Add(new wxStaticText(page, wxID_ANY, translate("Motion Controller") + ":"), wxGBPosition(r + 1, 0),
                  wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        m.choice = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  deviceChoiceEntries(motionControllerLibs, translate("None")), readOnlyCombo);
        const int entry = deviceChoiceEntryOf(motionControllerLibs, s.motionControllerName[j]);
        m.choice->SetSelection(entry);
        // Remembered so that handleMotionEvent can compare a later choice with it and discard the
        // configuration only if the plug-in really differs.
        motionControllerSelection[j] = entry;
        grid->Add(m.choice, wxGBPosition(r + 1, 1), wxGBSpan(1, 4), wxEXPAND);
        m.configure = new wxButton(page, wxID_ANY, translate("Configure"));
        grid->Add(m.configure, wxGBPosition(r + 1, 5));
        for (int row = 0; row < 5; ++row) {
            m.rowLabels[row] = new wxStaticText(page, wxID_ANY, translate(rowTexts[row]) + ":");
            grid->Add(m.rowLabels[row], wxGBPosition(r + 2 + row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        }
        for (int k = 0; k < 4; ++k) {
            motionAxisControls &a = m.axes[k];
            const uint8_t flags = s.axisFlags[j][k];
            const wxString letter(wxUniChar('A' + k));
            a.bindZ = new wxCheckBox(page, wxID_ANY, letter);
            a.bindZ->SetValue(flags & AXIS_FLAG_BIND_Z);
            a.autoMove = new wxCheckBox(page, wxID_ANY, letter);
            a.autoMove->SetValue(flags & AXIS_FLAG_AUTO_MOVE);
            a.keyControlled = new wxCheckBox(page, wxID_ANY, letter);
            // One box stands for two bits: it is ticked if the axis has either the left/right or
            // the up/down keys.
            a.keyControlled->SetValue(flags & (AXIS_FLAG_KEYS_LEFT_RIGHT | AXIS_FLAG_KEYS_UP_DOWN));
            a.reference = new wxCheckBox(page, wxID_ANY, letter);
            a.reference->SetValue(flags & AXIS_FLAG_REFERENCE);
            const wxString orders[] = {"1.", "2.", "3.", "4."};
            a.referencingOrder = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 4,
                                                orders, readOnlyCombo);
            // The stored order counts from 0 while the list shows it from 1, so 2 appears as "3.".
            // A stored value of 4 or more has no entry and falls back to the first.
            a.referencingOrder->SetSelection(s.referencingOrder[j][k] < 4 ? s.referencingOrder[j][k] : 0);
            // The order must match rowTexts, because the index here selects the grid row next to
            // the label of the same index.
            wxWindow *column[] = {a.bindZ, a.autoMove, a.keyControlled, a.reference, a.referencingOrder};
            for (int row = 0; row < 5; ++row) grid->Add(column[row], wxGBPosition(r + 2 + row, 1 + k));
            a.aliasLabel = new wxStaticText(page, wxID_ANY, translate("Axis alias") + " (" + letter + "):");
            grid->Add(a.aliasLabel, wxGBPosition(r + 7 + k, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
            a.alias = new ruvoTextCtrl(page, wxID_ANY, readTextField(s.axisAlias[j][k], sizeof s.axisAlias[j][k]),
                                       wxDefaultPosition, wxDefaultSize, 0, keyboard);
            a.alias->SetMaxLength(5);
            grid->Add(a.alias, wxGBPosition(r + 7 + k, 1), wxGBSpan(1, 3), wxEXPAND);
            const wxString directions[] = {translate("horizontal"), translate("vertical"), translate("longitudinal")};
            a.direction = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 3,
                                         directions, readOnlyCombo);
            // Horizontal has no bit of its own, it is what remains when neither of the others is
            // set. If both are set, vertical wins.
            a.direction->SetSelection((flags & AXIS_FLAG_VERTICAL) ? 1 : (flags & AXIS_FLAG_LONGITUDINAL) ? 2 : 0);
            grid->Add(a.direction, wxGBPosition(r + 7 + k, 4));
        }
        grid->Add(new wxStaticLine(page), wxGBPosition(r + 11, 0), wxGBSpan(1, 6), wxEXPAND | wxTOP | wxBOTTOM, 4);
        // Must equal the number of rows used above, or the next controller would land in cells
        // that are already taken.
        r += 12;
    }
    noReferenceWarning = new wxCheckBox(page, wxID_ANY, translate("Don't show warning when referencing axes"));
    noReferenceWarning->SetValue(s.settingsFlags & SETTINGS_FLAG_NO_REFERENCE_WARNING);
    grid->Add(noReferenceWarning, wxGBPosition(r, 0), wxGBSpan(1, 6));
    grid->Add(new wxStaticLine(page), wxGBPosition(r + 1, 0), wxGBSpan(1, 6), wxEXPAND | wxTOP | wxBOTTOM, 4);
    int next = r + 2;
    // Indexed by k like the label tables, not by screen position. The two bits work in opposite
    // ways: with intFlags 0 the between row is shown and the other two are hidden.
    const bool shown[3] = {!(intFlags & INT_FLAG_NO_SLICE_BETWEEN), (intFlags & INT_FLAG_SLICE_ENDS) != 0,
                           (intFlags & INT_FLAG_SLICE_ENDS) != 0};
    // Rows in the order before, between, after.
    for (int k : {1, 0, 2}) {
        // A skipped row leaves its pointers unset and does not advance next, so the remaining rows
        // close up without a gap.
        if (!shown[k]) continue;
        grid->Add(new wxStaticText(page, wxID_ANY, translate(sliceLabels[k]) + ":"), wxGBPosition(next, 0),
                  wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        // The 700 stands in for the size that sliceField cannot pass on, and has to agree with the
        // length of all three project fields.
        sliceProject[k] = new ruvoTextCtrl(page, wxID_ANY, readTextField(sliceField(project->settings, k), 700),
                                           wxDefaultPosition, wxDefaultSize, 0, keyboard);
        grid->Add(sliceProject[k], wxGBPosition(next, 1), wxGBSpan(1, 4), wxEXPAND);
        sliceProjectBrowse[k] = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        grid->Add(sliceProjectBrowse[k], wxGBPosition(next, 5));
        ++next;
    }
}

wxString DlgProjectSettings::getChosenMotionController(int j) const {
    // An index out of range or a page that has not been built gives an empty string, so callers
    // need not check either beforehand.
    if (j < 0 || j >= SKRV_MOTION_CONTROLLER_COUNT || !motion[j].choice) return wxString();
    return deviceChoicePath(motionControllerLibs, motion[j].choice->GetSelection());
}

// Clears the bit on all axes of all controllers, directly in the settings and without touching the
// controls. For the reference, Z-distance and auto-move bits, storeMotionPage later writes the
// state of the boxes over the result.
void DlgProjectSettings::clearAxisFlag(uint8_t bit) {
    for (auto &controller : project->settings.axisFlags)
        for (int a = 0; a < 4; ++a) controller[a] = uint8_t(controller[a] & ~bit);
}

// Takes the finished decisions in e and only transfers them to the controls. The plug-in choice
// itself is left out, so a controller can still be picked while the rows below it are disabled.
void DlgProjectSettings::applyMotionStates(const projectControlEnables &e) {
    for (int j = 0; j < SKRV_MOTION_CONTROLLER_COUNT; ++j) {
        motionControllerControls &m = motion[j];
        if (!m.choice) continue;
        m.configure->Enable(e.motionRows[j]);
        for (wxStaticText *label : m.rowLabels) label->Enable(e.motionRows[j]);
        for (int k = 0; k < 4; ++k) {
            motionAxisControls &a = m.axes[k];
            const axisControlEnables &x = e.axes[j][k];
            a.aliasLabel->Enable(e.motionRows[j]);
            a.alias->Enable(e.motionRows[j]);
            a.reference->Enable(x.reference);
            a.referencingOrder->Enable(x.referencingOrder);
            a.bindZ->Enable(x.bindZ);
            a.autoMove->Enable(x.autoMove);
            a.direction->Enable(x.orientation);
            // Direction and key ticks are set again for every axis, since a change on one axis may
            // alter another. Setting them from code sends no event in wxWidgets, so this does not
            // lead back into handleMotionEvent.
            a.direction->SetSelection(x.orientationEntry);
            a.keyControlled->Enable(x.keyControlled);
            if (x.keyControlled) {
                a.keyControlled->SetValue(x.keyTicked);
                if (x.keyTicked) a.keyControlled->SetToolTip(translate(x.keyToolTip));
            } else {
                // The axis loses its key control on OK; Cancel keeps it.
                a.keyControlled->SetValue(false);
                // Removes a tip that was set while key control was still available for this axis.
                a.keyControlled->UnsetToolTip();
            }
        }
    }
    if (noReferenceWarning) noReferenceWarning->Enable(e.noReferenceWarning);
}

void DlgProjectSettings::configureMotionController(int j) {
    // Needs the page to be built, as choice is used without a check; handleMotionEvent makes sure
    // of that before calling.
    ExternalIOLib *lib = deviceChoicePlugin(motionControllerLibs, motion[j].choice->GetSelection());
    if (lib && projectSettingsHost.configureDevicePlugin) {
        // The device number is the output number as shown on the page: j = 0 is passed as 2 for
        // OUT2.
        projectSettingsHost.configureDevicePlugin(this, lib, 2 + j, project, nullptr, -1);
    } else if (!lib) {
        project->deviceRuntime.motionControllers[j].kind = 0;
    }
    // Reopening comes before the refresh, so that the control states are worked out after the new
    // configuration has been applied. Both steps also run when there was no plug-in to configure.
    openMotionControllers(project);
    updateControlStates();
}

bool DlgProjectSettings::handleMotionEvent(wxWindow *source) {
    projectSettings &s = project->settings;
    for (int j = 0; j < SKRV_MOTION_CONTROLLER_COUNT; ++j) {
        motionControllerControls &m = motion[j];
        if (!m.choice) continue;
        if (source == m.configure) {
            configureMotionController(j);
            return true;
        }
        if (source == m.choice) {
            const int entry = m.choice->GetSelection();
            // Without a selection the event still counts as handled, but the remembered entry and
            // the configuration stay as they are.
            if (entry < 0) return true;
            // Choosing the current entry again must not cost the user the existing configuration,
            // so the reset is limited to a different entry.
            if (entry != motionControllerSelection[j]) {
                // Another plug-in must not start with the previous one's
                // configuration or axes.
                project->deviceRuntime.motionControllers[j].kind = 0;
                motionControllerSelection[j] = entry;
                // The blocks of the controllers follow one another, so j picks the right one. This
                // acts on the project at once, not on OK.
                drop(project, DEVICE_BLOCK_MOTION2 + j);
                project->deviceRuntime.motionControllers[j].section[MOTION_INFO_AXIS_MASK] = 0;
            }
            updateControlStates();
            return true;
        }
        for (int k = 0; k < 4; ++k) {
            motionAxisControls &a = m.axes[k];
            if (source == a.direction) {
                setAxisDirection(&s.axisFlags[j][k], a.direction->GetSelection());
                updateControlStates();
                return true;
            }
            if (source == a.keyControlled) {
                // The whole flag table is passed, not one axis as for the direction, because
                // giving keys to one axis can take them from another on either controller. The
                // refresh afterwards shows the result on all axes.
                setAxisKeyControl(s.axisFlags, j, k, eventChecked);
                updateControlStates();
                return true;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        // Rows that were not built have no button and are passed over.
        if (!sliceProjectBrowse[k] || source != sliceProjectBrowse[k]) continue;
        const wxString folder = projectSettingsHost.projectDirectory ? projectSettingsHost.projectDirectory() : wxString();
        const wxString path = ruvoFileDialog(this, translate(sliceTitles[k]) + "...", folder, wxEmptyString,
                                             "Project files|*.skrvp;*.SKRVP|All files|*", wxFD_OPEN);
        // The chosen path goes into the text control only; the project field is not changed here.
        if (!path.empty()) sliceProject[k]->SetValue(path);
        return true;
    }
    return false;
}

void DlgProjectSettings::storeMotionPage() {
    projectSettings &s = project->settings;
    for (int j = 0; j < SKRV_MOTION_CONTROLLER_COUNT; ++j) {
        if (!motion[j].choice) continue;
        for (int k = 0; k < 4; ++k) {
            motionAxisControls &a = motion[j].axes[k];
            uint8_t flags = s.axisFlags[j][k];
            // A disabled box means that applyMotionStates found key control unavailable, and this
            // is where the axis loses both key bits. IsEnabled is also false while a parent window
            // is disabled, so this must run with the dialog enabled, or all key assignments would
            // be dropped.
            if (!a.keyControlled->IsEnabled())
                flags = uint8_t(flags & ~(AXIS_FLAG_KEYS_LEFT_RIGHT | AXIS_FLAG_KEYS_UP_DOWN));
            const struct {
                wxCheckBox *box;
                uint8_t bit;
            } bits[] = {{a.reference, AXIS_FLAG_REFERENCE}, {a.bindZ, AXIS_FLAG_BIND_Z}, {a.autoMove, AXIS_FLAG_AUTO_MOVE}};
            // Starting at 0x41 with reference unticked and the other two ticked, the steps give
            // 0x40, 0x48 and 0x48. Bits outside the table, such as the direction, pass through
            // unchanged.
            for (const auto &b : bits) flags = b.box->GetValue() ? uint8_t(flags | b.bit) : uint8_t(flags & ~b.bit);
            s.axisFlags[j][k] = flags;
            const int order = a.referencingOrder->GetSelection();
            // No selection is reported as -1, which would turn into 255 in a byte, so it is stored
            // as the first position.
            s.referencingOrder[j][k] = uint8_t(order < 0 ? 0 : order);
            writeTextField(s.axisAlias[j][k], sizeof s.axisAlias[j][k], a.alias->GetValue());
        }
    }
}
