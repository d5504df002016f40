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
#include "model/outputMatrix.h"  // the output matrix every head applies
#include "ruvo_dataproc.h"
#include "ruvo_device.h"

class DlgMarkBase;
class DlgProcessInfo;
class ExternalIOLib;
class entityBase;
class wxWindow;
struct engineInitData;
struct projectData;
struct penData;
struct ruvoMutex;
struct ruvoSignal;
struct ruvoTime;
class deferredSlicer;
class entitySliceGroup;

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
    // Stops counted so far. A caller that prepares a run for long (a pilot
    // outline) hands the count it read before preparing to countStopsFrom(),
    // so that a stop requested meanwhile ends the next run instead of being
    // forgotten as an old one.
    uint64_t stopCount() const { return m_stopCount; }
    void countStopsFrom(uint64_t count) { m_stopBase = count; }
    bool devicesOpen() const { return m_devicesOpened; }
    int getOpenMode() const { return m_openMode; }
    bool isInterlockPending() const { return m_notInRun; }
    void clearInterlockPending() { m_notInRun = false; }
    // No run is going on after all (a run a host asked for did not start).
    void setInterlockPending() { m_notInRun = true; }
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
    // Sends the extended pen fields that go with a vector block's flags.
    void sendPenExtension(int head, const uint8_t *vectorData, const penData *pen);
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
    // Waits in 10 ms steps while a pass runs, at most maxPolls steps; answers
    // the steps taken. The motion stop gives a pass half a second this way.
    int waitForRunningPass(int maxPolls);
    void referenceHeadAxes(int head);
    int referenceAxes(int controller, bool axis0, bool axis1, bool axis2, bool axis3, wxWindow *progress);
    void postSliceProgress(entityBase *element, int total, int done);

    // ---- The marking run ----
    // One run over element (the root group marks the project): prepares the
    // devices, sends the passes and finishes the devices. 1, 26 stopped, 29
    // interlock, 32 a goto named a missing element, 9 an unknown flow
    // command, or a device or plug-in result.
    int generateControlData(entityBase *element, projectData *project, wxWindow *progress, bool withDevices,
                            int pilotPen, bool internalRun, bool waitTrigger, bool countParts, bool returnHome,
                            int sliceIndex, bool ignoreHalt, bool triggerInputs);
    int prepareControlData(entityBase *element, bool withDevices, int pilotPen, bool internalRun, int sliceIndex);
    // One pass; startUid -1 walks everything, another uid starts there.
    int doGenerateControlData(entityBase *element, projectData *project, wxWindow *progress, bool withDevices,
                              int pilotPen, int sliceIndex, bool waitTrigger, bool ignoreHalt, bool triggerInputs,
                              int startUid);
    // Ends a run. With announce, the host's result callback gets the
    // result and cycle time before the run reads as finished.
    int finishControlData(int result, entityBase *element, bool withDevices, int pilotPen, bool internalRun,
                          bool countParts, bool returnHome, int sliceIndex, bool announce = false);
    void showRunResult(int result, entityBase *element, bool withDevices, int pilotPen, int sliceIndex);
    int waitHeadsNotBusy();
    // Before a run: waits (bounded) until the heads have answered the stream
    // ends of earlier runs; a stop counted after stopsBefore ends the wait.
    void waitForEndedStreams(uint64_t stopsBefore);
    // Waits until head has answered the stream end that brought its count of
    // sent ends to `end` and carried `job`: 1 once answered; 26 on a stop;
    // a device result, or 13 when the head gave no sign for the busy time-out.
    int waitForStreamAnswer(int head, uint32_t end, uint32_t job);
    // A stop was requested since the running (or last) run was asked for.
    bool stoppedSinceRunStart() const { return m_stopCount != m_runStopBase; }
    int getJobCount() const { return m_jobCounter; }
    void setJobCount(int count) { m_jobCounter = count; }
    uint32_t getFinishedJobCount() const { return m_finishedJobCount; }
    bool canFastRepeat() const;
    // Skip counters: steps the element (groups: every child first, then the
    // group) by step; resets them to minus their skip offset. 24 for null.
    int triggerSkipCount(entityBase *element, int step);
    int resetSkipCount(entityBase *element, int result);
    int triggerInputEntities(entityBase *element, int count, int reportErrors);
    int sendStopOutput();
    void ensurePilotOff(bool wait);
    void postProgressText(const wxString &text);

    // ---- The element walk ----
    int executeSubList(entityBase *element, projectData *project, wxWindow *progress, bool withDevices, int pilotPen,
                       double x, double y, double z, int repeatIndex, int sliceIndex, int motionTimeout,
                       bool ignoreHalt, bool triggerInputs, bool lastRepeat, int startUid);
    int executeRepeatedGroup(entityBase *element, projectData *project, wxWindow *progress, bool withDevices,
                             int pilotPen, double x, double y, double z, int sliceIndex, int motionTimeout,
                             bool triggerInputs, bool lastRepeat, int startUid);
    int executeElement(projectData *project, entityBase *element, bool withDevices, int motionTimeout,
                       bool triggerInputs, wxWindow *progress, int pilotPen, double x, double y, double z,
                       int repeatIndex, int sliceIndex, bool ignoreHalt, bool lastRepeat);
    int executeGroupSubList(entityBase *group, projectData *project, wxWindow *progress, bool withDevices, int pilotPen,
                            bool triggerInputs);
    int executeAdditionalElements(entityBase *element, projectData *project, bool withDevices, int pilotPen, double x,
                                  double y, double z, wxWindow *progress, bool tabs);
    int executePenGeometry(entityBase *element, projectData *project, bool withDevices, int pilotPen, double x,
                           double y, double z, int pen, int entry, bool ignoreHalt, bool tabs);
    int executeMotionElement(entityBase *element, bool withDevices, int motionTimeout, bool triggerInputs);
    int sendElementBinData(entityBase *element, bool withDevices, bool triggerInputs);
    int executeInputElement(entityBase *element, bool withDevices, bool triggerInputs);
    int waitInputValueDone(entityBase *element);
    int prepareNextSlice(int layer);
    // After a slice of a group with a slice motion: the heads finish the
    // layer, and once the layers add up to the motion distance the chosen
    // axis moves by it. 1, or the code of the move.
    int performSliceMotion();
    // The slice group steps around its layers: at its start, before and
    // after a slice is marked, and at its end.
    void startSliceGroupRun(entitySliceGroup *group);
    void beforeSlice(entityBase *slice);
    int afterSlice(entityBase *slice, projectData *project, wxWindow *progress, bool withDevices, int pilotPen,
                   bool triggerInputs);
    void endSliceGroupRun();
    // Waits of 75 ms a motion may take (-1: no limit); 0xFFFFFF when the
    // controller is not open.
    int estimateMotionTimeout(int controller, const uint8_t *data);
    void storeMotionTargets(int controller, const uint8_t *data);
    int waitHeadBeforeMotion(int controller, int timeout);
    int addElementMarkTime(entityBase *element);
    int updateHeadUsage(int head, bool withDevices, const ruvoBinHead *block, bool marking);
    int updateAxisUsage(int controller, bool withDevices, const uint8_t *data, int64_t startMs);
    // The input-text block a data-input element filled last (param1 the
    // flow command or target flags, param2 the length).
    const ruvoBinHead *getInputText() const { return m_inputText; }

    // ---- Element geometry to vector blocks ----
    int sendElementGeometry(entityBase *element, projectData *project, bool withDevices, int pilotPen, double x,
                            double y, double z, int preferredHead, int pen, int entry, bool ignoreHalt, bool secondPen,
                            bool tabs);
    // The outline moved by half the spot size; points itself when nothing
    // changes, a new array (the caller's) otherwise, null on failure.
    drvx_point *offsetElementGeometry(entityBase *element, projectData *project, drvx_point *points, int count, int pen,
                                      int *newCount, int head, bool tabs);
    int splitGeometryToHeads(entityBase *element, projectData *project, drvx_point *points, int count, double x,
                             double y, double z, int pen, int head, bool tabs, bool pilot);
    int clipLineToField(int *index, drvx_point *current, const drvx_point *points, int count, int currentHead, double x,
                        double y, double z, int explicitHead, bool pilot);
    int sendVectorData(projectData *project, entityBase *element, int head, const drvx_point *points, int count,
                       int pen, int entry, bool withDevices, double x, double y, double z, bool ignoreHalt,
                       bool secondPen, bool tabs);
    // The start extension of the pen; points itself when not extended, a new
    // array (the caller's) otherwise, null without memory.
    drvx_point *extendVectorStart(projectData *project, int head, int pen, const drvx_point *points, int count,
                                  int *newCount);
    // The points with gaps at the tab points (a new array, the caller's);
    // null when no point is a tab or without memory.
    drvx_point *cutTabGaps(entityBase *element, int head, int *newCount, const drvx_point *points, int count);
    // Sends and releases the block.
    int sendLaserOffVector(int head, ruvoBinHead *block);
    int sendWaitTrigger(entityBase *element, int head, bool ignoreHalt);
    int sendWaitTriggerBlock(int head, int value);
    bool isHybridMode(int head) const;

    // ---- Pens, outputs and pilot laser ----
    // Sends the vector block (released here), switching the head's pen first
    // when needed; 16 for a pen beyond the head's list, 11 without memory.
    int sendPenVectors(entityBase *element, int head, int pen, const drvx_point *firstPoint, ruvoBinHead *vectorBlock,
                       bool secondPen);
    int changeTool(int head, int pen);
    int setLaser(bool on, int head, int pen);
    int sendPilotVectors(projectData *project, int head, const drvx_point *points, int count, int pen, bool correct,
                         bool useOutMatrix, int lastPass, int pass);
    int togglePilotLaser(int head);
    // The pen of a head's list; null beyond its end.
    penData *headPen(int head, int pen) const;

    // ---- Devices (null: not open) ----
    pluginScannerProcessingData *getHead(int n) const;
    pluginMotionProcessingData *getMotion(int c) const;
    pluginProcessingData *getLaser(int n) const;
    pluginProcessingData *getZShifter(int n) const;
    pluginProcessingData *getProcessController(int n) const;
    projectData *getProject() const { return m_projectData; }

    // ---- Run control: laser standby, idle time-out, axes, hybrid stage ----
    // The laser-control output of laser n on head n's card and its standby
    // delay (s, 0 none); port kind 0 means none is configured.
    struct laserControlOutput {
        int32_t port = 0, bit = 0;
        uint32_t flags = 0;  // 0x1 invert
        uint32_t standbySeconds = 0;
    };
    void setLaserControlConfig(int laser, const laserControlOutput &config);
    int setLaserControlOutput(bool on, int laser);
    void startLasers(bool withOutput);
    void standbyLasers(bool delayed);
    // Starts the idle time-out after a run when the settings hold one.
    void startIdleTimeout();
    // Ends and joins the idle and standby threads; with switchOff a running
    // standby delay switches its output off first.
    void endWorkerThreads(bool switchOff);
    // Axis referencing and moves through a temporary motion element; the
    // outer run's flags are kept.
    int moveAxis(int controller, int axis, double position, double speed, bool relative, bool viaSubList,
                 int subListArgument, bool runFlag);
    bool isTriggerPending() const { return m_triggerPending; }
    double getHybridFieldHalfSize(int head) const;
    bool isInHybridField(const drvx_point *p, double margin) const;
    int moveHybridAxes(double x, double y);
    int moveHybridTowards(const drvx_point *points, int count, int index, double distance);
    // Counts points sent to head 0 while it waits for its trigger; releases
    // it above 1000.
    void countHybridPoints(int head, int count);
    // Geometry of head 0 in engine-driven hybrid mode: runs that fit the
    // field, the stage moved on between them; 24 when a point cannot be
    // brought into the field.
    int sendHybridGeometry(projectData *project, entityBase *element, int head, const drvx_point *points, int count,
                           int pen, int entry, bool withDevices, double x, double y, double z, bool ignoreHalt,
                           bool secondPen);

    laserControlOutput m_laserControl[SKRV_MAX_HEADS];
    struct ruvoThread *m_idleThread = nullptr;
    struct ruvoThread *m_standbyThreads[SKRV_MAX_HEADS] = {};
    std::mutex m_workerThreadLock;  // the thread handles above

    // The IO callback reaches the members below.
    friend void pluginIOCallback(uint32_t outputFlags, uint32_t callbackId);

  private:
    // A run forgets the stops requested before it began, never one that
    // came while it already showed itself running.
    void requestStop() {
        ++m_stopCount;
        m_stopRequested = true;
    }
    int prepareRun(entityBase *element, bool withDevices, int pilotPen, bool internalRun, int sliceIndex,
                   uint64_t stopsBefore);
    std::atomic<uint64_t> m_stopCount{0};
    static constexpr uint64_t kNoStopBase = ~uint64_t(0);
    std::atomic<uint64_t> m_stopBase{kNoStopBase};  // set by countStopsFrom(), taken by the next run
    std::atomic<uint64_t> m_runStopBase{0};          // the stop count the running run began with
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
    // Ends a head's data, waits for its busy hand-shake and closes its
    // usage interval.
    void flushHead(int head);
    // Sends a block to a device and waits for its busy, then not busy.
    int sendAndWait(pluginProcessingData *device, int waitKind, int index, ruvoBinHead *block);
    // The head's card: kind 3 is a 3-D head.
    uint32_t headBlockFlags(int head) const;
    // One stroke of a vector list as blocks; 1, or the first failure.
    int sendStroke(projectData *project, entityBase *element, int head, const drvx_point *points, int from, int to,
                   int pen, bool ignoreHalt, bool secondPen, double x, double y, double z, bool transform);
    void addToProcessTime(entityBase *element, const drvx_point *points, int count, const penData *pen, int head);
    bool fieldContains(int head, double x, double y) const;
    int executeAttachedOfGroup(entityBase *child, projectData *project, wxWindow *progress, bool withDevices,
                               int pilotPen, double x, double y, double z, int sliceIndex, int motionTimeout,
                               bool triggerInputs, bool lastRepeat);
    int routeElementBlock(entityBase *element, uint32_t routing, ruvoBinHead *block, int head, int scanhead,
                          int motionTimeout);
    bool progressCancelled(wxWindow *progress, const wxString &name);
    void appendHeadPoint(int head, const drvx_point &p);

  public:
    // ---- Scanner bitmaps and stored elements ----
    // Sends a scanner bitmap's rendered image to every head that covers a
    // part of it (pen block, position, grey image; later heads first their
    // mask); 1 also when nothing was sent, 16 without an image, 11 without memory.
    int sendScannerBitmap(projectData *project, entityBase *element, const struct scannerBitmapImage &image);
    // The same with the element's rendered image (rendered first when it has
    // none), placed at its first corner under the output matrix.
    int sendScannerBitmap(projectData *project, entityBase *element);
    // Sends an element to the controller's storage (record, origin, its
    // contours with their hatch or its point data, end); false when it is
    // not a stored element and goes out as vectors.
    bool sendStoredElement(projectData *project, entityBase *element, bool secondCopy, int head);
    // Each closed contour of element, the hatch blocks of that contour, a
    // contour end; 11 without memory, else 1.
    int sendStoredContours(projectData *project, entityBase *element, int head);
    // The point-data points of element relative to origin.
    void sendStoredPoints(projectData *project, entityBase *element, const drvx_point *origin, int head);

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
    // Stream ends sent to each head and idle reports it answered them with:
    // while they differ, reports of an ended stream may still arrive.
    std::atomic<uint32_t> m_streamEndsSent[SKRV_MAX_HEADS];
    std::atomic<uint32_t> m_idleReports[SKRV_MAX_HEADS];
    std::atomic<bool> m_noIdleReports[SKRV_MAX_HEADS];  // left a stream end unanswered
    // The head has answered a stream end with an idle report since it was
    // opened, and the job its last idle report named.
    std::atomic<bool> m_answersStreamEnds[SKRV_MAX_HEADS];
    std::atomic<uint32_t> m_answeredJob[SKRV_MAX_HEADS];
    // A freshly opened (or closed) head has no stream ends behind it.
    void forgetStreamHistory(int head);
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
    // Slices the layers of a group sliced during marking, one ahead.
    deferredSlicer *m_deferredSlicer;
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
    std::atomic<int> m_sendsInFlight;              // sends and waits under way; closing waits for them
    std::atomic<uint64_t> m_blocksSent{0};         // blocks the devices took, for telling an empty run
    bool m_walkHadWork = false;                    // a pass sent something, ran a machine-control element, or skipped one
    bool m_nothingMarked = false;                  // this run ended with 24: its elements gave nothing to mark
    double m_usageDistance[SKRV_MAX_HEADS];        // travel not yet counted in whole mm
    double m_usageLaserDistance[SKRV_MAX_HEADS];   // laser-on travel not yet counted
    bool m_usageHasPoint[SKRV_MAX_HEADS];          // lastPoint of the head is set
    double m_axisTarget[SKRV_MAX_MOTION][4] = {};  // last motion targets, for the travel counters
};

// The one engine; set when its devices start to open (before any plug-in
// can call back), cleared when it is deleted or its opening failed.
extern dataProcessing *dataProcessingPtr;
// Guards the input states the heads report; created with the first engine.
extern ruvoMutex *cardStateMutex;

// Set while a run asks the camera capture to pause (project setting 0x100).
extern std::atomic<bool> imageCaptureSuspended;

// The list with no segment longer than maxLength (equal steps); points
// itself when nothing is split, else a new array (*owned set, the caller's;
// an owned input is released).
drvx_point *splitLongSegments(drvx_point *points, int *count, bool *owned, double maxLength);

// The function every device plug-in calls back through.
void pluginIOCallback(uint32_t outputFlags, uint32_t callbackId);

// ORs update's flags into state's and copies the fields update flags.
void mergeIOControl(ioControlData *state, const ioControlData *update);

// Progress window helpers of the opening.
void closeProgressWindow(wxWindow **window);
void pulseProgressWindow(wxWindow *window, ruvoMutex *mutex);
