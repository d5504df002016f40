// The "Scanner Info" window: for every head whose card is in use, what the
// card reports about the head and its ports. Nothing here polls: the engine
// asks every head once when the window opens, and the head's replies and
// port reports arrive from the plug-ins' threads through receiveHeadData,
// which only copies and queues; every window change happens in the GUI
// thread when the queued event is handled.
//
// Lock order: cardStateMutex (held by the engine around receiveHeadData)
// before the window's own m_mutex, never the other way round.
#pragma once

#include <wx/bitmap.h>

#include "dialogs/DlgBase.h"
#include "markui/info/headStateView.h"
#include "ruvo_device.h"

class wxBitmapButton;
class wxBoxSizer;
class wxGauge;
class wxGridBagSizer;
class wxScrolledWindow;
class wxStaticText;
class wxTextCtrl;
struct projectData;

constexpr int SCANNERINFO_HEADS = 9;
constexpr int SCANNERINFO_MAX_WIDTH = 430;

class DlgScannerInfo : public DlgBase {
  public:
    DlgScannerInfo(projectData *project, engineInitData *init);
    ~DlgScannerInfo() override;

    // A head's report (plug-in thread, cardStateMutex held by the caller):
    // 1 when taken, 16 when no window is open, the head has no page, the
    // block is no head-state reply or port report, or it is shorter than
    // its record.
    static int receiveHeadData(int head, ruvoBinHead *block);

    // Saves the position, unregisters the window (under cardStateMutex),
    // destroys it and saves the machine settings. GUI thread.
    void closeDialog();

    // Shows text (CR and LF made visible) when it differs from what is shown.
    static void setSerialText(wxTextCtrl *control, const uint8_t *text, size_t size);
    // Button i shows bit count-1-i of value; unchanged buttons are not touched.
    void setLeds(wxBitmapButton **buttons, uint32_t value, int count, bool input);
    // Lays the head's page out again and fits the window (at most 430 px
    // wide, never narrower than its tabs); wider rows scroll.
    void fitPage(int head);
    // Adds a page for every head whose card is in use and has none yet.
    void addHeadPages();

    // The head's page, or null when its card was not in use at opening.
    wxScrolledWindow *headPage(int head) const;
    // Which description set the head's newest state rows carry.
    int labelSet(int head) const;

  private:
    void OnButtonClick(wxCommandEvent &event);
    void showHeadState(int head);
    bool showInputs(int head);
    bool showOutputs(int head);

    wxStaticText *addText(int head, const wxString &text, int row, int column, int span = 1,
                          const wxColour &colour = wxNullColour);
    void addValueRow(int head, const wxString &label, const wxString &value);
    // An LED row of 8, 16 or 32 bits, starting in the next free grid row.
    void addLedRow(int head, const wxString &label, wxBitmapButton **buttons, int count);
    wxTextCtrl *addSerialRow(int head, const wxString &label);
    void addAnalogueRow(int head, const wxString &label, int index);

    struct headControls {
        wxBitmapButton *inDigital16[2][16];
        wxBitmapButton *inDigital8[2][8];
        wxBitmapButton *inDigital32[32];
        wxTextCtrl *serialTexts[2];
        wxGauge *analogueGauges[4];
        wxStaticText *analogueTexts[4];
        wxBitmapButton *outDigital8[2][8];
        wxBitmapButton *outLaserPort[2][8];
        wxBitmapButton *outDigital16[2][16];
        wxBitmapButton *outDigital32[32];
        wxStaticText *stateTexts[16];
        // "Nothing reported", while the page has no other row.
        wxStaticText *quietText;
        wxBitmapButton *stateLeds[16];
        wxGridBagSizer *sizer;
        int rowCount;
        wxScrolledWindow *page;
        headStateData headState;
        uint8_t outputState[RUVO_IO_CONTROL_SIZE];
        int labelSet;
        // The windows and grid rows of the newest head-state reply, which a
        // later reply replaces.
        std::vector<wxWindow *> stateWindows;
        int stateFirstRow;
        int stateEndRow;
    };

    headControls m_heads[SCANNERINFO_HEADS];
    projectData *m_projectData;
    wxBoxSizer *m_mainSizer;
    wxBitmap m_ledOutputOn, m_ledInputOn, m_ledOff;
    ruvoMutex *m_mutex;
    DlgBaseRootBook *m_notebook;

    wxDECLARE_EVENT_TABLE();
};

// The open scanner information window, or null; cleared only under
// cardStateMutex.
extern DlgScannerInfo *scannerInfoDialog;

// The "Show State" command: closes an open window, or opens one when
// openDevices (the shell's opener) leaves an engine; the opener's result.
int toggleScannerInfo(projectData *project, engineInitData *init, int (*openDevices)());
