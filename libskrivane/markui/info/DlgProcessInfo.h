// The "Process Info" window: the live values of the process controllers
// while the devices are open. The engine hands it every value a controller
// reports, from whatever thread the report arrives in; setValue and
// resetValues only queue an event, so the cells change in the GUI thread.
#pragma once

#include <wx/dialog.h>

#include "ruvo_device.h"

class wxStaticText;
struct engineInitData;
struct projectData;

constexpr int PROCESSINFO_ROWS = 10;
constexpr int PROCESSINFO_COLUMNS = RUVO_PROCESS_INFO_VALUES;

enum processInfoCommand { PROCESSINFO_ID_RESET = 30001, PROCESSINFO_ID_VALUE = 30002 };

// One value on its way to the GUI thread; deleted by the handler.
class DlgProcessInfoData : public wxObject {
  public:
    DlgProcessInfoData(int row, int column, double value) : row(row), column(column), value(value) {}
    int row;
    int column;
    double value;
};

class DlgProcessInfo : public wxDialog {
  public:
    DlgProcessInfo(wxWindow *parent, engineInitData *init, projectData *project,
                   const uint8_t (*tables)[RUVO_PROCESS_INFO_SIZE]);
    ~DlgProcessInfo() override;

    void AddPendingEvent(const wxEvent &event) override;

    // Any thread: 16 for a row above 9, a column above 4 or a value the
    // table does not describe; otherwise queues the value and gives 1.
    int setValue(unsigned row, unsigned column, double value);
    // Any thread: every cell shows "???" in red.
    void resetValues();
    // GUI thread: stores the geometry, hides the window, saves the settings.
    void closeDialog();

    // The cell of a value, or null where the table has none.
    wxStaticText *valueCell(int row, int column) const;

  private:
    void OnCommand(wxCommandEvent &event);

    projectData *m_project;
    wxStaticText *m_valueCells[PROCESSINFO_ROWS][PROCESSINFO_COLUMNS];
    uint8_t m_rowDefinitions[PROCESSINFO_ROWS][RUVO_PROCESS_INFO_SIZE];
    engineInitData *m_init;

    wxDECLARE_EVENT_TABLE();
};
