// The maintenance status window: lists every device whose maintenance is due
// (yellow, with the time or distance left until the machine stops) or
// overdue (red), reports the same to the smart interface, and lets the
// operator confirm a finished maintenance, which resets the device's
// counters. Not modal; it shows itself while something is due and hides
// when nothing is.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <mutex>

class wxBitmapButton;
class wxBoxSizer;
class wxPanel;
class wxStaticText;
struct engineInitData;
struct machineSettings;
struct maintenanceRecord;
struct projectData;

class DlgMaintenanceInfo : public wxDialog {
  public:
    static constexpr int kMotionCount = 2;
    static constexpr int kHeadCount = 9;
    static constexpr int kRebuildId = 65537;

    DlgMaintenanceInfo(wxWindow *parent, projectData *project, engineInitData *init);
    ~DlgMaintenanceInfo() override;

    // Hands over the masks of the maintenance check (bits of a maintenance
    // record's flags: due = warning limit reached, overdue = halt limit
    // reached). Callable from any thread: it only stores the masks and
    // queues the rebuild, which runs in the GUI thread. The same masks again
    // change nothing, or with refresh only the remaining-time texts.
    // unused is not read. Always 1.
    int setStatus(const uint32_t motionDue[kMotionCount], const uint32_t motionOverdue[kMotionCount],
                  const uint32_t headsDue[kHeadCount], const uint32_t headsOverdue[kHeadCount], void *unused,
                  bool refresh);

    // The remaining-time text of a device that is due: each checked value
    // left until its halt limit, "%.2f h" or "%.2f m" followed by a blank.
    // With report, each value also goes to the smart interface (kind 1 a
    // head, 2 a motion output).
    static wxString remainingText(const maintenanceRecord &record, uint32_t dueMask, bool isHead, bool report, int kind,
                                  int index);

    // The device's panel, done button and remaining-time text (null when
    // absent); kind 1 a head, 2 a motion output.
    wxPanel *getPanel(int kind, int index) const;
    wxBitmapButton *getDoneButton(int kind, int index) const;
    wxStaticText *getRemainingText(int kind, int index) const;

  private:
    struct device {
        wxPanel *panel = nullptr;
        wxBitmapButton *done = nullptr;
        wxStaticText *remaining = nullptr;
    };
    const device *find(int kind, int index) const;
    maintenanceRecord &record(int kind, int index) const;
    wxString deviceTitle(int kind, int index) const;
    void onRebuild(wxCommandEvent &event);
    void onDone(wxCommandEvent &event);
    void rebuild();
    void refreshTexts();
    void buildPanel(device &slot, int kind, int index, uint32_t due, uint32_t overdue);
    void keepOnScreen();

    projectData *project;
    engineInitData *init;
    machineSettings *settings;
    wxBoxSizer *sizer = nullptr;

    std::mutex maskLock;  // the masks and the texts-only flag, set from any thread
    uint32_t motionDue[kMotionCount] = {}, motionOverdue[kMotionCount] = {};
    uint32_t headsDue[kHeadCount] = {}, headsOverdue[kHeadCount] = {};
    bool textsOnly = false;

    device motion[kMotionCount];
    device heads[kHeadCount];
};
