/*
 * Builds the rows that the group pages put into their grids and translates between those controls
 * and the stored record: numbers as thousandths, the process order as flag bits, motion axes as
 * bytes 0 to 7. For the axes, build creates the radio buttons under computed ids, decode turns
 * such an id back into axis and role, and show selects, enables and renames the buttons from the
 * axis bytes and the project.
 */
#include "elements/ui/groupPageKit.h"

#include <algorithm>

#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstring>

#include "elements/splitGroupParams.h"
#include "marking/markingServices.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_device.h"
#include "model/accounts/user_accounts.h"

namespace {

constexpr int FIELD_WIDTH = 90;
// Axis names where the project settings leave an alias empty.
const char *const AXIS_NAMES[4] = {"X", "Y", "Z", "U"};
// Indexed by the role number, which is also part of the button ids.
const char *const ROLE_NAMES[3] = {"X", "Y", "Rotation"};
// The position is the index of the choice in the process-order combo, so moving an entry changes
// what a selection stores.
const int32_t ORDER_FLAGS[4] = {SPLIT_FLAG_LEFT_TO_RIGHT, SPLIT_FLAG_RIGHT_TO_LEFT, SPLIT_FLAG_ZIGZAG_LEFT,
                                SPLIT_FLAG_ZIGZAG_RIGHT};

// Bit n stands for axis n of the controller. Without the host hook, 0x0F takes four axes as
// present.
uint32_t axisMask(projectData *project, int controller) {
    return markingHost.motionAxisMask ? markingHost.motionAxisMask(project, controller) : 0x0F;
}

// The name the user gave the axis on the motion axes page of the project
// settings, else its letter.
wxString axisName(const projectData *project, int controller, int axis) {
    wxString name;
    if (project) {
        // The alias is a fixed-size byte field, so the read is bounded by the size of the array.
        const uint8_t *alias = project->settings.axisAlias[controller][axis];
        name = readTextField(alias, sizeof project->settings.axisAlias[controller][axis]);
    }
    return name.empty() ? wxString(AXIS_NAMES[axis]) : name;
}

}  // namespace

// The grid must have three columns, since a row adds three cells. The field itself is not put into
// labels; a caller that wants to switch it with them adds it to the list.
ruvoFloatCtrl *addFloatRow(wxWindow *page, wxFlexGridSizer *grid, int id, const wxString &label, const wxString &unit,
                           std::vector<wxWindow *> *labels) {
    auto *text = new wxStaticText(page, wxID_ANY, translate(label));
    auto *field = new ruvoFloatCtrl(page, id, 0.0, 3, wxDefaultPosition, wxSize(FIELD_WIDTH, -1), wxTE_PROCESS_ENTER);
    auto *units = new wxStaticText(page, wxID_ANY, translate(unit));
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(field);
    grid->Add(units, 0, wxALIGN_CENTER_VERTICAL);
    if (labels) {
        labels->push_back(text);
        labels->push_back(units);
    }
    return field;
}

// choices must not be empty, because its first text is the initial value. As in addFloatRow, the
// control itself stays out of labels.
wxComboBox *addComboRow(wxWindow *page, wxFlexGridSizer *grid, int id, const wxString &label,
                        const std::vector<const char *> &choices, std::vector<wxWindow *> *labels) {
    wxArrayString texts;
    for (const char *c : choices) texts.Add(translate(c));
    auto *text = new wxStaticText(page, wxID_ANY, label.empty() ? wxString() : translate(label));
    // As wide as its longest choice needs, at least as wide as the fields.
    auto *combo = new wxComboBox(page, id, texts[0], wxDefaultPosition, wxDefaultSize, texts, wxCB_READONLY);
    combo->SetMinSize(wxSize(std::max(FIELD_WIDTH, combo->GetBestSize().x), -1));
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(combo);
    // Fills the unit column, so that the next row starts in the first one.
    grid->AddSpacer(1);
    if (labels) labels->push_back(text);
    return combo;
}

// 0.0625 becomes 62.5 and is stored as 63.
int32_t thousandthsOf(ruvoFloatCtrl *field, double min, double max) {
    return static_cast<int32_t>(std::llround(field->GetValue(min, max) * 1000.0));
}

// Tests three bits and takes the fourth order as the fallback, so flags without an order bit also
// give 3. With several bits set the lowest index wins.
int processOrderIndex(int32_t flags) {
    for (int i = 0; i < 3; ++i)
        if (flags & ORDER_FLAGS[i]) return i;
    return 3;
}

// The old order is cleared first, since the bits would otherwise add up. An index outside 0 to 3,
// such as the -1 of a combo without a selection, stores the first order.
int32_t withProcessOrder(int32_t flags, int index) {
    flags &= ~SPLIT_ORDER_FLAGS;
    return flags | ORDER_FLAGS[index < 0 || index > 3 ? 0 : index];
}

void axisRadioRows::build(wxWindow *page, wxSizer *sizer, const std::vector<int> &roles, int firstId, bool withButtons,
                          projectData *project) {
    for (int controller = 0; controller < 2; ++controller) {
        sizer->Add(new wxStaticText(page, wxID_ANY, controller == 0 ? "OUT2" : "OUT3"), 0, wxALL, 2);
        for (int role : roles) {
            auto *row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(page, wxID_ANY, translate(ROLE_NAMES[role]) + ":", wxDefaultPosition,
                                      wxSize(70, -1)),
                     0, wxALIGN_CENTER_VERTICAL);
            if (withButtons)
                for (int a = 0; a < 4; ++a) {
                    // The second output continues the numbering: controller 1 with a = 2 is axis
                    // 6, and for role 1 its id is firstId + 19.
                    const int axis = controller * 4 + a;
                    // Each role is one group across both outputs.
                    const long style = axis == 0 ? wxRB_GROUP : 0;
                    buttons[axis][role] =
                        new wxRadioButton(page, firstId + axis * 3 + role, axisName(project, controller, a),
                                          wxDefaultPosition, wxDefaultSize, style);
                    row->Add(buttons[axis][role], 0, wxRIGHT, 6);
                }
            sizer->Add(row, 0, wxLEFT, 8);
        }
    }
}

bool axisRadioRows::decode(int id, int firstId, int *axis, int *role) const {
    // Reverses the numbering of build: offset 17 gives axis 17 / 3 = 5 and role 17 % 3 = 2. A role
    // that was not built has null buttons and gives false.
    const int at = id - firstId;
    if (at < 0 || at >= 24) return false;
    *axis = at / 3;
    *role = at % 3;
    return buttons[*axis][*role] != nullptr;
}

void axisRadioRows::show(const uint8_t axes[3], const bool active[3], projectData *project) {
    const uint32_t masks[2] = {axisMask(project, 0), axisMask(project, 1)};
    // The aliases may have changed in the project settings since the page was built.
    wxWindow *relabelled = nullptr;
    for (int role = 0; role < 3; ++role)
        for (int axis = 0; axis < 8; ++axis) {
            wxRadioButton *b = buttons[axis][role];
            if (!b) continue;
            const wxString name = axisName(project, axis / 4, axis % 4);
            if (b->GetLabel() != name) {
                b->SetLabel(name);
                // The buttons share the page as their parent, so one layout after the loop is
                // enough.
                relabelled = b->GetParent();
            }
            b->SetValue(axes[role] == axis);
            // Axis 6, for example, tests bit 2 of the second controller's mask.
            b->Enable(active[role] && (masks[axis / 4] & (1u << (axis % 4))));
        }
    if (relabelled) {
        relabelled->InvalidateBestSize();
        relabelled->Layout();
    }
    // Has to follow the loop, which may have selected the same axis in the other rows. It changes
    // the buttons, not the axis bytes; the range test keeps a byte above 7 from indexing past the
    // array.
    if (!active[0] || axes[0] > 7) return;
    for (int role = 1; role < 3; ++role)
        if (wxRadioButton *b = buttons[axes[0]][role]) b->SetValue(false);
}

double motionSpeedLimit(projectData *project, const uint8_t axes[3]) {
    double limit = 1000.0;
    if (!project) return limit;
    for (int role = 0; role < 3; ++role) {
        // Axis bytes 0-3 are OUT2's axes, 4-7 OUT3's.
        const int controller = axes[role] > 3 ? 1 : 0;
        if (!(axisMask(project, controller) & (1u << role))) continue;
        const uint8_t *section = project->deviceRuntime.motionControllers[controller].section;
        // The controllers report their limits in host order.
        int32_t speed = 0;
        // section points to raw bytes, so the value is copied out instead of being read through a
        // cast pointer that could be misaligned.
        std::memcpy(&speed, section + RUVO_MOTION_INFO_MAX_SPEED + 4 * role, 4);
        if (speed > 0) limit = speed / 1000.0;
    }
    return limit;
}

bool mayWriteDefaults() { return isPrivilegeAllowed(PRIVILEGE_MODIFY_SETTINGS); }
