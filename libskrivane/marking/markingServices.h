// What the marking engine asks of the parts of the engine around it: the
// open mark dialog, the process and scanner information windows, the main
// canvas, the maintenance check and the factory links. Each part fills in
// its entries when it is built; an empty entry is skipped (a query answers
// as if everything were fine).
#pragma once

#include <wx/string.h>

#include <cstdint>

class DlgMarkBase;
class DlgProcessInfo;
class wxWindow;
struct projectData;
struct ruvoBinHead;
class dataProcessing;

// Commands queued to the open mark dialog, by the engine and by the
// dialogs' own worker threads (20009 and 20010 belong to the motion page).
enum markDialogCommand {
    MARKDLG_ID_PARTSREACHED = 20001,
    MARKDLG_ID_PROCERROR = 20002,
    MARKDLG_ID_MARKSTOP_ENABLE = 20003,
    MARKDLG_ID_MARKSTOP_DISABLE = 20004,
    MARKDLG_ID_PILOTLASER_ENABLE = 20005,
    MARKDLG_ID_PILOTLASER_DISABLE = 20006,
    MARKDLG_ID_ERRORMSG_NO_MEMORY = 20007,
    MARKDLG_ID_CLOSE_BY_IOSELECT = 20008,
    MARKDLG_ID_PROGRESS_VALUES = 20011,
    MARKDLG_ID_ENABLE_MARKING = 20012,
    MARKDLG_ID_START_MARKING = 20013,
    MARKDLG_ID_HERMES_INFO = 20014,
    MARKDLG_ID_SET_ERRORMSG = 20015,
    MARKDLG_ID_DISABLE_MARKING = 20016,
    MARKDLG_ID_SLICING_PROGRESS = 20017,
    MARKDLG_ID_SLICING_DONE = 20018,
    MARKDLG_ID_ERRORMSG_NO_SHAPE = 20019,
    MARKDLG_ID_INTERLOCK = 20020,
    MARKDLG_ID_CLEAR_ERRORMSG = 20021,
    MARKDLG_ID_POSITION_FEEDBACK = 20022,
};

struct markingServices {
    // The mark dialog (DlgMarkBase::sendCommand, setAxisPosition, isMarking,
    // isPilotRunning, hermesMarkingDone).
    void (*markDialogCommand)(DlgMarkBase *dialog, int id, void *clientData);
    void (*markDialogAxisPosition)(DlgMarkBase *dialog, double position, int controller, int axis);
    bool (*markDialogIsMarking)(DlgMarkBase *dialog);
    bool (*markDialogIsPilotRunning)(DlgMarkBase *dialog);
    // The pending error text the dialog shows on MARKDLG_ID_SET_ERRORMSG.
    void (*setMarkDialogErrorMessage)(const wxString &text);

    // The process-information window of the process controllers.
    DlgProcessInfo *(*createProcessInfoDialog)(dataProcessing *engine, projectData *project);
    void (*processInfoSetValue)(DlgProcessInfo *dialog, unsigned row, unsigned column, double value);
    void (*processInfoReset)(DlgProcessInfo *dialog);
    void (*processInfoClose)(DlgProcessInfo *dialog);

    // The scanner-information dialog: whether it is open, handing it a head's
    // report (called with cardStateMutex held) and closing it.
    bool (*scannerInfoOpen)();
    void (*scannerInfoReceive)(int head, ruvoBinHead *block);
    void (*scannerInfoClose)();

    // The main canvas: axis positions (-1.0, -1, 0 refreshes the display)
    // and refreshing every view.
    void (*canvasAxisPosition)(double position, int controller, int axis);
    void (*refreshViews)();

    // DrawCanvasSwitcher::checkMaintenance on the machine settings: 1 or 33.
    int (*checkMaintenance)(projectData *project);

    // Factory links (smart interface, MQTT): the current error text (empty:
    // none), a process value, the slices done.
    void (*publishError)(const wxString &text);
    void (*publishProcessValue)(unsigned controller, unsigned value, double v);
    void (*publishSlices)(int total, int done);

    // The axes a motion controller offers (bit i = axis i); 0x0F when empty.
    uint32_t (*motionAxisMask)(projectData *project, int controller);
    // Forwarding flags of a device (bit 0 its blocks to head 0, bit 1 head
    // 0's blocks to it, bit 2 head 0's busy state to its digital input 6),
    // for motion controllers (kind 2) and process controllers (kind 64);
    // lasers (kind 8) use bit 0 only. 0 when empty.
    uint32_t (*forwardingFlags)(projectData *project, uint32_t kind, int index);

    // The marking run: the status-bar text (DrawCanvasSwitcher::setProcessStatus),
    // a progress text for the mark dialog, the dialog's HERMES hand-over
    // after each run, closing the canvas's information window, the machine
    // state (0 idle, 1 ready, 2 marking) to the smart interface, MQTT and
    // the trace log, and the cycle time in ms to MQTT and the smart
    // interface.
    void (*setProcessStatus)(const wxString &text);
    void (*markDialogProgressText)(DlgMarkBase *dialog, const wxString &text);
    void (*hermesMarkingDone)(DlgMarkBase *dialog);
    void (*closeCanvasInfo)();
    void (*reportMachineState)(int state);
    void (*publishCycleTime)(int milliseconds);
    // The configuration flags of a head's laser controller (0x2 vector
    // blocks also go to it, 0x1-0x8 pen blocks also go to it); 0 when empty.
    uint32_t (*laserConfigFlags)(projectData *project, int index);
    // The configuration flags of a motion controller (0x4 wait for head 0
    // before each motion); 0 when empty.
    uint32_t (*motionConfigFlags)(projectData *project, int controller);
};

extern markingServices markingHost;
