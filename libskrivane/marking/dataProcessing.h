// The marking engine: one object owns every opened device plug-in instance,
// the per-device busy queues, the halt sources and the state of a marking
// run. dataProcessingPtr points at it while devices are open or being
// opened.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "drvx/drvx_types.h"
#include "marking/pluginProcessingData.h"
#include "ruvo_dataproc.h"
#include "ruvo_device.h"

class DlgMarkBase;
class DlgProcessInfo;
class ExternalIOLib;
class entityBase;
class wxWindow;
struct engineInitData;
struct projectData;
struct ruvoMutex;
struct ruvoSignal;
struct ruvoTime;
struct sliceJob;

// Kinds of busy wait.
enum { WAIT_BUSY_SCANNER = 1, WAIT_BUSY_LASER = 2, WAIT_BUSY_MOTION = 3, WAIT_BUSY_ZSHIFTER = 4 };

// Callback ids handed to ruvo_set_io_callback.
enum {
    IO_CALLBACK_MOTION = 2,   // + controller (OUT2, OUT3)
    IO_CALLBACK_HEAD = 10,    // + head
    IO_CALLBACK_LASER = 200,  // + laser controller
    IO_CALLBACK_ZSHIFTER = 400,
    IO_CALLBACK_PROCESS = 600,
};

constexpr int SKRV_MAX_HEADS = 9;
constexpr int SKRV_MAX_PROCESS = 10;
constexpr int SKRV_MAX_MOTION = 2;

class dataProcessing : public ruvoDataProcessingBase {
  public:
    dataProcessing(projectData *project, wxWindow *parent, engineInitData *init);
    ~dataProcessing() override;

    // ---- Engine state ----
    double getProcessTime() const { return m_processTime; }
    bool isRunning() const { return m_running; }
    bool isStopRequested() const { return m_stopRequested; }
    void clearStopFlag() { m_stopRequested = false; }
    bool devicesOpen() const { return m_devicesOpened; }
    int getOpenMode() const { return m_openMode; }
    bool isInterlockPending() const { return m_notInRun; }
    void clearInterlockPending() { m_notInRun = false; }
    int getLastResult() const { return m_lastResult; }
    // Runs checkInterlock(false) and returns the status text.
    wxString getStatusText();
    // The project number last selected through the inputs; -1 none.
    int getSelectedProject() const { return m_selectedProject; }

    // The input capability word of the head's card; 16 for head > 8.
    static int getCardInputCaps(unsigned head, unsigned *caps);
    // The inputs the head last reported; 16 for head > 8, 3 when no engine
    // exists or the head is not open.
    static int getCardIOState(unsigned head, ioControlData *out);
    // Adds the open time of the heads and motion controllers to their
    // maintenance records and runs the maintenance check.
    int updateOperatingTimes();
    // 1, 29 when the interlock is open (latched once tripped), 9 for an
    // unknown input kind.
    int checkInterlock(bool notifyDialog);
    int checkConfirmInput();
    int setCardOutputs(unsigned head, const ioControlData *values);

    // ---- Blocks ----
    // Sends a block to a device, retrying every 10 ms while it answers busy;
    // 2 while the devices close, 26 after a stop, 9 without a device.
    int setBinValue(pluginProcessingData *device, ruvoBinHead *block);
    // Ends the control data of a head (-1: every head).
    int sendStructCtrlEnd(int head, int jobCounter, bool force);
    bool setOutputImmediate(bool on, int head, bool invert, int portKind, int bit);
    bool setOutputQueued(bool on, int head, bool invert, int portKind, int bit);
    int setMarkingReadyOutput(bool on, int head);
    int requestScannerState();

    // ---- Opening and closing ----
    bool openDevices(wxWindow **progress, int mode, const wxString &progressText, const wxString &writeDataPath,
                     const wxString &correctionFile, uint32_t headMask, engineInitData *init);
    void closeDevices(wxWindow *progress, bool outputsOff, bool useReset);
    bool setWriteDataPath(const wxString &path, int head, bool numbered);
    bool setDeviceConfigString(const wxString &value, int head, const char *name);
    void setHybridMode(int value, int head);
    bool checkOpenCancelled(bool keepGoing, wxWindow **progress);

    // ---- Device feedback ----
    int waitUntilNotBusy(int kind, int index, bool checkIdle, int timeoutCount);
    int waitUntilBusy(int kind, int index, bool checkIdle, bool withTimeout);
    void reportResult(pluginProcessingData *device, int code, int index);
    void setAxisPosition(double position, int controller, int axis);
    double getAxisPosition(int controller, int axis) const;
    bool isAxisReferenced(int controller, int axis) const;
    // The version texts last reported (empty when none). A device may
    // report a new one while the text is read; the copies below are taken
    // under the lock the reports are stored under.
    const char *getAxisVersion(int controller) const;
    const char *getHeadVersion(int head) const;
    std::string copyAxisVersion(int controller) const;
    std::string copyHeadVersion(int head) const;
    void requestAxisPositions();
    bool isReadyToMark();
    void setMarkDialog(DlgMarkBase *dialog);
    int getHeadForScanhead(int scanhead) const;
    void takeHeadPositions(double out[SKRV_MAX_HEADS][4]);
    void checkIOSelectChange();
    void clearBusyQueues();
    bool areHeadsIdle();
    // Longest silence a device may keep while the engine waits for its busy
    // report, in ms; the wait then reports 13 for the device.
    void setBusyWaitTimeout(int ms) { m_busyWaitTimeoutMs = ms; }

    // ---- Halt and stop ----
    void halt(bool on, int sourceId, bool clearAll, ExternalIOLib *source, const wxString &text);
    void stop(int reason);
    void stopFromSource(const char *file, int line);
    int stopMotionController(int controller, bool out1, bool out3, bool out5, bool sendStop);
    void stopAllMotion();
    void referenceHeadAxes(int head);
    int referenceAxes(int controller, bool axis0, bool axis1, bool axis2, bool axis3, wxWindow *progress);
    void postSliceProgress(entityBase *element, int total, int done);

    // ---- Devices (null: not open) ----
    pluginScannerProcessingData *getHead(int n) const;
    pluginMotionProcessingData *getMotion(int c) const;
    pluginProcessingData *getLaser(int n) const;
    pluginProcessingData *getZShifter(int n) const;
    pluginProcessingData *getProcessController(int n) const;
    projectData *getProject() const { return m_projectData; }

    // The IO callback reaches the members below.
    friend void pluginIOCallback(uint32_t outputFlags, uint32_t callbackId);

  private:
    struct callbackTarget;
    void handleCallback(uint32_t outputFlags, uint32_t callbackId);
    void handleBlock(const callbackTarget &target, uint32_t output, ruvoBinHead *block);
    void handleHeadBlock(int head, ruvoBinHead *block);
    void handleInputState(int head, ruvoBinHead *block);
    void handleProcessValue(int controller, unsigned output, double value);
    std::deque<bool> *busyQueue(int kind, int index);
    void pushBusy(std::deque<bool> *queue, bool busy);
    bool waitDeadlinePassed(int64_t lastSign, const char *what, pluginProcessingData *device, int index);
    int busyWaitTimedOut(pluginProcessingData *device, int index, const char *what);
    void postToMarkDialog(int id, void *data = nullptr);
    void setStatusText(const wxString &text);
    bool readConfiguredInput(int portKind, int bit, bool *set, bool *reported, int *inputValue);
    bool fillOutputControl(int subtype, bool level, int head, int portKind, int bit);
    void failOpen(wxWindow **progress, const wxString &message, bool outputsOff, bool warning = false);
    void failOpenWithCode(wxWindow **progress, int code, pluginProcessingData *device, bool outputsOff);
    bool pulseOpen(wxWindow **progress, const wxString &text);
    void waitForCallbacksToDrain();
    void waitForSendsToDrain();
    void deleteDevice(pluginProcessingData *&device);

  public:
    // Members in the order of the engine's record.
    std::atomic<bool> m_halted;
    DlgProcessInfo *m_processInfoDialog;
    pluginScannerProcessingData *m_heads[SKRV_MAX_HEADS];
    pluginMotionProcessingData *m_motion[SKRV_MAX_MOTION];
    pluginProcessingData *m_lasers[SKRV_MAX_HEADS];
    pluginProcessingData *m_zShifters[SKRV_MAX_HEADS];
    pluginProcessingData *m_processControllers[SKRV_MAX_PROCESS];
    std::deque<bool> m_scannerBusyQueue[SKRV_MAX_HEADS];
    std::deque<bool> m_laserBusyQueue[SKRV_MAX_HEADS];
    std::deque<bool> m_zShifterBusyQueue[SKRV_MAX_HEADS];
    std::deque<bool> m_motionBusyQueue;
    ruvoMutex *m_busyQueueMutex;
    ruvoMutex *m_openMutex;
    ruvoSignal *m_busySignal;
    std::atomic<bool> m_opening;
    std::atomic<bool> m_closing;
    std::atomic<bool> m_devicesOpened;
    ruvoSignal *m_inputSignal;
    ruvoTime *m_processStart;
    ruvoMutex *m_timeMutex;
    std::atomic<bool> m_idleTimeoutRunning;
    ruvoSignal *m_idleTimeoutSignal;
    std::atomic<bool> m_isIdle[SKRV_MAX_HEADS];
    std::atomic<int32_t> m_laserStandbyState[SKRV_MAX_HEADS];
    std::atomic<uint32_t> m_finishedJobCount;
    projectData *m_projectData;
    char m_axisVersionText[SKRV_MAX_MOTION][RUVO_VERSION_TEXT_MAX + 1];
    char m_headVersionText[SKRV_MAX_HEADS][RUVO_VERSION_TEXT_MAX + 1];
    DlgMarkBase *m_markDialog;
    double m_sliceLayerThickness;
    std::atomic<bool> m_destroying;
    double m_processTime;
    entityBase *m_sliceGroup;
    entityBase *m_sliceCleaner;
    ruvoMutex *m_sliceMutex;
    ruvoSignal *m_sliceSignal;
    std::map<int, sliceJob *> m_sliceJobs;
    std::set<int> m_slicePending;
    ruvoMutex *m_haltMutex;
    std::map<int, wxString> m_haltSources;
    wxWindow *m_parentWindow;
    bool m_pilotOn;
    std::atomic<bool> m_interlockTripped;
    std::atomic<bool> m_stopRequested;
    std::atomic<bool> m_notInRun;
    bool m_headHasData[SKRV_MAX_HEADS];
    bool m_headUsedInPass[SKRV_MAX_HEADS];
    std::atomic<bool> m_running;
    std::atomic<bool> m_internalRun;
    int32_t m_currentPen[SKRV_MAX_HEADS];
    int32_t m_openMode;
    int32_t m_wantedPen[SKRV_MAX_HEADS];
    drvx_point *m_headPoints[SKRV_MAX_HEADS];
    int32_t m_headPointCount[SKRV_MAX_HEADS];
    int32_t m_headPointCapacity[SKRV_MAX_HEADS];
    wxString m_statusText;
    std::atomic<int32_t> m_lastResult;
    bool m_multiHead;
    bool m_triggerPending;
    uint32_t m_sliceCount;
    int32_t m_jobCounter;
    uint64_t m_recoatHeight;
    int32_t m_hatchHead;
    int32_t m_contourHead;
    int32_t m_lastTriggerHead;
    int32_t m_hybridPointCount;
    double m_sliceZ;
    double m_fieldTop[SKRV_MAX_HEADS], m_fieldLeft[SKRV_MAX_HEADS], m_fieldRight[SKRV_MAX_HEADS],
        m_fieldBottom[SKRV_MAX_HEADS];
    drvx_point m_fieldCorners[SKRV_MAX_HEADS][4];
    double m_hybridAxisX, m_hybridAxisY;
    ruvoBinHead *m_inputText;
    engineInitData *m_initData;

    // Beside the record.
    wxWindow **m_progressWindow;  // the caller's progress window while opening
    std::mutex m_statusLock;      // m_statusText is written from device threads
    wxString m_openStatusText;    // a device's text for the next pulse of the opening; under m_statusLock
    std::atomic<int> m_selectedProject;
    int m_lastSelectedProject;
    std::atomic<int> m_busyWaitTimeoutMs;
    std::atomic<int> m_sendsInFlight;  // sends and waits under way; closing waits for them
};

// The one engine; set when its devices start to open (before any plug-in
// can call back), cleared when it is deleted or its opening failed.
extern dataProcessing *dataProcessingPtr;
// Guards the input states the heads report; created with the first engine.
extern ruvoMutex *cardStateMutex;

// The global output matrix applied to every point sent to a head (null:
// identity); released when the devices close.
extern drvx_matrix *g_outMtx;
void ensureOutMtx();

// The function every device plug-in calls back through.
void pluginIOCallback(uint32_t outputFlags, uint32_t callbackId);

// ORs update's flags into state's and copies the fields update flags.
void mergeIOControl(ioControlData *state, const ioControlData *update);

// Progress window helpers of the opening.
void closeProgressWindow(wxWindow **window);
void pulseProgressWindow(wxWindow *window, ruvoMutex *mutex);
