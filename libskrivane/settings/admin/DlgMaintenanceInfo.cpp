/*
 * Keeps a window with one panel for each head or motion output whose maintenance is due or
 * overdue. setStatus stores the masks under maskLock and queues an event; rebuild then runs in the
 * GUI thread, copies the masks and either replaces the panels or only renews their texts.
 * Confirming a panel's button clears the device's counters, asks for a new check and saves the
 * settings. The settings pointer leads into the project, so the project must outlive the window,
 * whose destructor still writes the position there.
 */
#include "settings/admin/DlgMaintenanceInfo.h"

#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cstring>

#include "marking/links/factoryLinks.h"
#include "marking/markingServices.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "settings/admin/adminServices.h"
#include "model/engine_init_data.h"

namespace {

// The same two numbers are passed to the smart interface and taken by the public getters, so they
// cannot be changed here alone.
constexpr int KIND_HEAD = 1;
constexpr int KIND_MOTION = 2;
// Records 0 and 1 are the motion outputs OUT2 and OUT3, 2 to 10 the heads.
constexpr int FIRST_HEAD_RECORD = 2;
// Heads use the ids 21000 to 21008 and motion outputs 21100 and 21101. The offset of 100 keeps the
// groups apart as long as there are fewer than 100 heads.
constexpr int DONE_BUTTON_BASE = 21000;
constexpr uint32_t NO_MAINTENANCE_CHECKS = 0x20;  // bit of showUI2

// Head 3 gets 21003 and motion index 1 gets 21101; onDone turns the id back into kind and index,
// so both must change together.
int doneButtonId(int kind, int index) { return DONE_BUTTON_BASE + (kind == KIND_HEAD ? index : 100 + index); }

// Without init data the checks count as switched on.
bool checksOff(const engineInitData *init) { return init && (init->showUI2 & NO_MAINTENANCE_CHECKS); }

// A check mark on a light disc: the done button's picture.
wxBitmap doneBitmap() {
    wxBitmap bitmap(32, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(wxBrush(wxColour(220, 240, 220)));
    dc.SetPen(wxPen(wxColour(40, 140, 40), 1));
    dc.DrawCircle(16, 16, 14);
    dc.SetPen(wxPen(wxColour(20, 120, 20), 4));
    dc.DrawLine(8, 17, 14, 23);
    dc.DrawLine(14, 23, 24, 9);
    // The bitmap must be released from the memory DC before it is used elsewhere, such as in the
    // button.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

DlgMaintenanceInfo::DlgMaintenanceInfo(wxWindow *parent, projectData *project, engineInitData *init)
    : wxDialog(parent, wxID_ANY, translate("Maintenance"), wxDefaultPosition, wxSize(425, 250),
               wxCAPTION | wxSTAY_ON_TOP | wxRESIZE_BORDER),
      project(project),
      init(init),
      settings(project ? &project->machine : nullptr) {
    sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    // Without a project there are no settings, and the window keeps its default position.
    if (settings) {
        Move(settings->maintenanceDialogX, settings->maintenanceDialogY);
        // The stored position may come from another screen layout, so it is corrected at once.
        keepOnScreen();
    }
    Bind(wxEVT_BUTTON, &DlgMaintenanceInfo::onRebuild, this, kRebuildId);
    // One handler serves the whole range, 21000 to 21102. The range includes ids that belong to no
    // device; onDone drops those through find.
    Bind(wxEVT_BUTTON, &DlgMaintenanceInfo::onDone, this, DONE_BUTTON_BASE, DONE_BUTTON_BASE + 100 + kMotionCount);
}

DlgMaintenanceInfo::~DlgMaintenanceInfo() {
    // These tests must come before the settings are touched: without a project the settings
    // pointer is null. With the checks off or a project version of 0 the position is not stored
    // either.
    if (checksOff(init) || !project || project->settings.version == 0) return;
    const wxPoint at = GetPosition();
    settings->maintenanceDialogX = at.x;
    settings->maintenanceDialogY = at.y;
    saveMachineSettings(init, settings);
}

int DlgMaintenanceInfo::setStatus(const uint32_t newMotionDue[kMotionCount],
                                  const uint32_t newMotionOverdue[kMotionCount], const uint32_t newHeadsDue[kHeadCount],
                                  const uint32_t newHeadsOverdue[kHeadCount], void *, bool refresh) {
    // With the checks off the masks are not even stored, so the window is never rebuilt from them.
    if (checksOff(init)) return 1;
    {
        std::lock_guard<std::mutex> lock(maskLock);
        textsOnly = false;
        // The sizes are taken from the members, because the array parameters are really pointers
        // and sizeof would give only the size of a pointer.
        const bool same = std::memcmp(motionDue, newMotionDue, sizeof motionDue) == 0 &&
                          std::memcmp(motionOverdue, newMotionOverdue, sizeof motionOverdue) == 0 &&
                          std::memcmp(headsDue, newHeadsDue, sizeof headsDue) == 0 &&
                          std::memcmp(headsOverdue, newHeadsOverdue, sizeof headsOverdue) == 0;
        if (same) {
            // Unchanged masks without refresh queue nothing, so a check that repeats the same
            // result causes no work in the GUI thread.
            if (!refresh) return 1;
            textsOnly = true;
        } else {
            std::memcpy(motionDue, newMotionDue, sizeof motionDue);
            std::memcpy(motionOverdue, newMotionOverdue, sizeof motionOverdue);
            std::memcpy(headsDue, newHeadsDue, sizeof headsDue);
            std::memcpy(headsOverdue, newHeadsOverdue, sizeof headsOverdue);
        }
    }
    // Queued, never run here: the caller may be any thread, and the window
    // belongs to the GUI thread.
    wxQueueEvent(this, new wxCommandEvent(wxEVT_BUTTON, kRebuildId));
    return 1;
}

wxString DlgMaintenanceInfo::remainingText(const maintenanceRecord &r, uint32_t due, bool isHead, bool report, int kind,
                                           int index) {
    wxString text;
    // Appends one value to the text and, if reporting is wanted and a smart interface exists,
    // sends the same value with the mask bit that names its limit.
    auto add = [&](uint32_t bit, double left, const char *format) {
        text += wxString::Format(format, left) + " ";
        if (report && smartSocket) smartSocket->setMaintenanceDue(kind, index, left, static_cast<int>(bit));
    };
    // Hour counters are in seconds and their limits in hours: a limit of 100 with a counter of
    // 342000 gives 100 - 95, so "5.00 h ". The 0x2 limit is listed before the 0x1 limit.
    if (due & 0x2) add(0x2, r.hourStop2 - r.hourCounter2 / 3600.0, "%.2f h");
    if (due & 0x1) add(0x1, r.hourStop1 - r.hourCounter1 / 3600.0, "%.2f h");
    // The counter is divided by 1000 to match the limit in metres: a limit of 500 and a counter of
    // 480000 leave "20.00 m ".
    if (due & 0x4) add(0x4, static_cast<int32_t>(r.distanceStop) - r.distanceCounter / 1000.0, "%.2f m");
    // The marking time and laser distance limits apply to heads only; for a motion output these
    // bits are ignored even when set.
    if (isHead && (due & 0x100)) add(0x100, static_cast<int32_t>(r.markHourStop) - r.markHourCounter / 3600.0, "%.2f h");
    if (isHead && (due & 0x200))
        add(0x200, static_cast<int32_t>(r.laserDistanceStop) - r.laserDistanceCounter / 1000.0, "%.2f m");
    return text;
}

// The range check for the getters and for onDone: an unknown kind or an index out of range gives
// null instead of an access beyond the arrays.
const DlgMaintenanceInfo::device *DlgMaintenanceInfo::find(int kind, int index) const {
    if (kind == KIND_HEAD && index >= 0 && index < kHeadCount) return &heads[index];
    if (kind == KIND_MOTION && index >= 0 && index < kMotionCount) return &motion[index];
    return nullptr;
}

wxPanel *DlgMaintenanceInfo::getPanel(int kind, int index) const {
    const device *d = find(kind, index);
    return d ? d->panel : nullptr;
}
wxBitmapButton *DlgMaintenanceInfo::getDoneButton(int kind, int index) const {
    const device *d = find(kind, index);
    return d ? d->done : nullptr;
}
wxStaticText *DlgMaintenanceInfo::getRemainingText(int kind, int index) const {
    const device *d = find(kind, index);
    return d ? d->remaining : nullptr;
}

// Head 0 maps to record 2 and head 8 to record 10, while motion indexes are used as they are.
// Neither the index nor the settings pointer is checked here, so callers must have done so.
maintenanceRecord &DlgMaintenanceInfo::record(int kind, int index) const {
    return settings->maintenance[kind == KIND_HEAD ? FIRST_HEAD_RECORD + index : index];
}

wxString DlgMaintenanceInfo::deviceTitle(int kind, int index) const {
    if (kind == KIND_HEAD) return getHeadName(project->settings, index);
    // Motion index 0 is OUT2 and index 1 is OUT3.
    return translate("Motion Controller") + wxString::Format(" OUT%d", index + 2);
}

void DlgMaintenanceInfo::onRebuild(wxCommandEvent &) { rebuild(); }

void DlgMaintenanceInfo::refreshTexts() {
    uint32_t hDue[kHeadCount], mDue[kMotionCount];
    {
        // The lock covers only the copy. The labels and the reports to the smart interface work on
        // the copies, so a thread in setStatus does not wait for them.
        std::lock_guard<std::mutex> lock(maskLock);
        std::memcpy(hDue, headsDue, sizeof hDue);
        std::memcpy(mDue, motionDue, sizeof mDue);
    }
    for (int i = 0; i < kMotionCount; ++i)
        if (motion[i].remaining)
            motion[i].remaining->SetLabel(remainingText(record(KIND_MOTION, i), mDue[i], false, true, KIND_MOTION, i));
    for (int i = 0; i < kHeadCount; ++i)
        if (heads[i].remaining)
            heads[i].remaining->SetLabel(remainingText(record(KIND_HEAD, i), hDue[i], true, true, KIND_HEAD, i));
}

// Replaces a device's panel completely instead of changing it. The slot always matches what is on
// screen: its pointers are either those of the new panel or null.
void DlgMaintenanceInfo::buildPanel(device &slot, int kind, int index, uint32_t due, uint32_t overdue) {
    if (slot.panel) {
        // Detached first so that the sizer keeps no entry for the old panel. Destroying it also
        // deletes its button and text, which is why the whole slot is reset next.
        sizer->Detach(slot.panel);
        slot.panel->Destroy();
    }
    slot = device{};
    // A device with nothing to report keeps an empty slot, which rebuild later reads as no panel.
    if (!due && !overdue) return;

    auto *panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto *grid = new wxGridBagSizer(4, 4);
    const wxString title = deviceTitle(kind, index);
    // Overdue wins when both masks are set. Such a panel gets no remaining-time text, so
    // refreshTexts passes over it.
    if (overdue) {
        panel->SetBackgroundColour(*wxRED);
        grid->Add(new wxStaticText(panel, wxID_ANY,
                                   translate("Error") + ": " + translate("Maintenance is overdue for") + " " + title),
                  wxGBPosition(0, 0), wxGBSpan(1, 1), wxALL | wxALIGN_CENTER_VERTICAL, 4);
        if (smartSocket) smartSocket->setMaintenanceOverdue(kind, index);
    } else {
        panel->SetBackgroundColour(*wxYELLOW);
        grid->Add(new wxStaticText(panel, wxID_ANY,
                                   translate("Warning") + ": " + translate("Maintenance is due for") + " " + title),
                  wxGBPosition(0, 0), wxGBSpan(1, 1), wxALL | wxALIGN_CENTER_VERTICAL, 4);
        grid->Add(new wxStaticText(panel, wxID_ANY, translate("Remaining until full stop:")), wxGBPosition(1, 0),
                  wxGBSpan(1, 1), wxLEFT | wxRIGHT, 4);
        // Building the text also reports the values to the smart interface, as the report argument
        // is true.
        slot.remaining = new wxStaticText(
            panel, wxID_ANY, remainingText(record(kind, index), due, kind == KIND_HEAD, true, kind, index));
        grid->Add(slot.remaining, wxGBPosition(2, 0), wxGBSpan(1, 1), wxLEFT | wxRIGHT, 4);
    }
    slot.done = new wxBitmapButton(panel, doneButtonId(kind, index), doneBitmap());
    grid->Add(slot.done, wxGBPosition(0, 1), wxGBSpan(3, 1), wxALL | wxALIGN_CENTER_VERTICAL, 4);
    grid->Add(0, 0, wxGBPosition(3, 0));
    grid->Add(new wxStaticLine(panel), wxGBPosition(4, 0), wxGBSpan(1, 2), wxEXPAND);
    grid->AddGrowableCol(0);
    panel->SetSizer(grid);
    slot.panel = panel;
    sizer->Add(panel, 1, wxEXPAND);
}

// Runs in the GUI thread from the queued event and works on the state stored at that time, so
// several queued events may find the same, latest masks.
void DlgMaintenanceInfo::rebuild() {
    uint32_t mDue[kMotionCount], mOver[kMotionCount], hDue[kHeadCount], hOver[kHeadCount];
    bool onlyTexts;
    {
        std::lock_guard<std::mutex> lock(maskLock);
        std::memcpy(mDue, motionDue, sizeof mDue);
        std::memcpy(mOver, motionOverdue, sizeof mOver);
        std::memcpy(hDue, headsDue, sizeof hDue);
        std::memcpy(hOver, headsOverdue, sizeof hOver);
        onlyTexts = textsOnly;
    }
    if (!settings) return;
    if (onlyTexts) {
        refreshTexts();
        return;
    }
    // Each pass replaces all panels, heads first. As buildPanel appends to the sizer, this keeps
    // the order on screen fixed.
    for (int i = 0; i < kHeadCount; ++i) buildPanel(heads[i], KIND_HEAD, i, hDue[i], hOver[i]);
    for (int i = 0; i < kMotionCount; ++i) buildPanel(motion[i], KIND_MOTION, i, mDue[i], mOver[i]);

    bool any = false;
    for (const device &d : heads) any |= d.panel != nullptr;
    for (const device &d : motion) any |= d.panel != nullptr;
    // The window is only hidden, so a later status can show it again.
    if (!any) {
        Hide();
        return;
    }
    sizer->Layout();
    Fit();
    // The fitted window may have grown past the screen edge, so the position is checked after Fit
    // and before it is shown.
    keepOnScreen();
    Show();
    Refresh();
}

void DlgMaintenanceInfo::onDone(wxCommandEvent &event) {
    const int id = event.GetId();
    // The offset from the base decides: 21101 gives 101, so motion index 1; 21003 gives 3, so head
    // 3.
    const int kind = id - DONE_BUTTON_BASE >= 100 ? KIND_MOTION : KIND_HEAD;
    const int index = kind == KIND_MOTION ? id - DONE_BUTTON_BASE - 100 : id - DONE_BUTTON_BASE;
    if (!find(kind, index) || !settings) return;
    wxWindow *view = adminHost.mainWindow ? adminHost.mainWindow() : GetParent();
    const wxString question = deviceTitle(kind, index) + ":\r\n" +
                              translate("Has the maintenance at the device really been completed successfully?");
    // Any answer other than Yes leaves the counters untouched.
    if (ruvoMessageBox(nullptr, true, question, translate("Question"), wxYES_NO | wxICON_QUESTION | wxCENTRE, view) !=
        wxYES)
        return;
    // The counters must be zero before the check below runs, or it would find the same limits
    // reached again. setStatus only queues the rebuild, so the clicked button is not destroyed
    // while its own handler is still running.
    maintenanceRecord &r = record(kind, index);
    r.hourCounter1 = 0;
    r.hourCounter2 = 0;
    r.distanceCounter = 0;
    r.markHourCounter = 0;
    r.laserDistanceCounter = 0;
    // The check hands the new state back through setStatus, which rebuilds.
    if (markingHost.checkMaintenance) markingHost.checkMaintenance(project);
    saveMachineSettings(init, settings);
}

void DlgMaintenanceInfo::keepOnScreen() {
    // A window outside every display is treated as being on the first one; if there is no display
    // at all, it stays where it is.
    int display = wxDisplay::GetFromWindow(this);
    if (display == wxNOT_FOUND) display = 0;
    if (static_cast<unsigned>(display) >= wxDisplay::GetCount()) return;
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const wxSize size = GetSize();
    wxPoint at = GetPosition();
    if (at.x < 0) at.x = 0;
    // With an area 1920 wide, a window 425 wide at x 1700 moves to 1495. This runs after the test
    // for negative values, so a window wider than the area ends with a negative x.
    if (at.x + size.x > area.width) at.x = area.width - size.x;
    if (at.y < 0) at.y = 0;
    if (at.y + size.y > area.height) at.y = area.height - size.y - 1;
    Move(at);
}
