// What the devices report back, and the sending side that waits for it:
// the busy retry, the busy waits and their ends, the interlock, device
// results, halts, forwarding, and reports that must not be trusted.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "marking/commandBlocks.h"
#include "markingTestEnv.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_util.h"
#include "model/result_callback.h"

namespace {

using markingtest::engineTest;
using markingtest::simLine;
using markingtest::waitFor;
using clock_ = std::chrono::steady_clock;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_feedback"));

std::string text(const wxString &s) { return std::string(s.utf8_str()); }

long long msSince(clock_::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_::now() - t).count();
}

// Only a hang takes this long. Waits that must not run into a time limit
// are given limits beyond it (the engine's busy waits last two minutes).
constexpr long long kHangMs = 30000;

// Commands queued to the mark dialog, and result events, as the hooks saw
// them.
std::mutex g_seenLock;
std::vector<int> g_dialogCommands;
std::vector<std::vector<double>> g_events;
DlgMarkBase *const kDialog = reinterpret_cast<DlgMarkBase *>(0x1);

void recordCommand(DlgMarkBase *, int id, void *) {
    std::lock_guard<std::mutex> lock(g_seenLock);
    g_dialogCommands.push_back(id);
}
void recordEvent(int event, int a, int b, int c, int d, double e) {
    std::lock_guard<std::mutex> lock(g_seenLock);
    g_events.push_back({double(event), double(a), double(b), double(c), double(d), e});
}
bool dialogGot(int id) {
    std::lock_guard<std::mutex> lock(g_seenLock);
    return std::find(g_dialogCommands.begin(), g_dialogCommands.end(), id) != g_dialogCommands.end();
}

class FeedbackTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        std::lock_guard<std::mutex> lock(g_seenLock);
        g_dialogCommands.clear();
        g_events.clear();
    }
    void TearDown() override {
        setResultCallback(nullptr);
        engineTest::TearDown();
    }
    ruvoBinHead *jobStart() { return allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, 0); }
    // Sends the command to a head and waits until every report it caused
    // was handled. A simulator reports one thing after the other, so once
    // it has reached the marker's report, the engine has handled the
    // command's reports and queued whatever it sent back. Those answers may
    // report again (an idle report sets the finished-job count to 0), so a
    // second marker behind them ends the wait on a state that stays.
    void reportAndSettle(pluginProcessingData *head, const std::string &command, uint32_t marker) {
        simCommand(head, command + ";jobdone=" + std::to_string(marker));
        ASSERT_TRUE(waitFor([&] { return markerReported(marker); })) << command;
        simCommand(head, "jobdone=" + std::to_string(marker));
        ASSERT_TRUE(waitFor([&] { return engine->m_finishedJobCount == marker; })) << command;
    }
    bool markerReported(uint32_t marker) const {
        for (const simLine &l : logOf("", "report"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_JOBDONE && l.field("p1") == std::to_string(marker)) return true;
        return false;
    }
    size_t queued(int head) {
        ruvoMutexLocker lock(engine->m_busyQueueMutex);
        return engine->m_scannerBusyQueue[head].size();
    }
};

TEST_F(FeedbackTest, ABusyDeviceIsAskedAgainUntilItTakesTheBlock) {
    head(0);
    ASSERT_TRUE(open());
    simCommand(engine->getHead(0), "busy=3");
    ruvoBinHead *block = jobStart();
    EXPECT_EQ(engine->setBinValue(engine->getHead(0), block), RUVO_OK);
    ruvo_util_release_bin_data(block);
    std::vector<simLine> busy = logOf("scanner", "busy"), taken = logOf("scanner", "block");
    EXPECT_EQ(busy.size(), 3u);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().sub(), RUVO_BIN_SUBTYPE_STRUCT_JOBSTART);
}

TEST_F(FeedbackTest, AStopOrTheClosingEndsTheRetries) {
    head(0);
    ASSERT_TRUE(open());
    simCommand(engine->getHead(0), "busy=-1");
    ruvoBinHead *block = jobStart();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        engine->stopFromSource(__FILE__, __LINE__);
    });
    EXPECT_EQ(engine->setBinValue(engine->getHead(0), block), RUVO_ERROR_STOPPED);
    stopper.join();
    EXPECT_TRUE(engine->isStopRequested());
    engine->clearStopFlag();

    // The closing ends a retry in another thread before the device goes.
    std::atomic<int> result{0};
    std::thread sender([&] { result = engine->setBinValue(engine->getHead(0), block); });
    ASSERT_TRUE(waitFor([&] { return logOf("scanner", "busy").size() > 10; }));
    auto start = clock_::now();
    close();
    sender.join();
    EXPECT_LT(msSince(start), kHangMs);  // the device stays busy for ever
    EXPECT_EQ(result, RUVO_ERROR_NO_CONNECTION);
    EXPECT_EQ(engine->setBinValue(engine->getHead(0), block), RUVO_ERROR_NO_CONNECTION);
    ruvo_util_release_bin_data(block);
}

TEST_F(FeedbackTest, WaitsTakeBusyReportsThatCameBeforeThem) {
    head(0);
    ASSERT_TRUE(open());
    simCommand(engine->getHead(0), "busystate=1;busystate=0");
    ASSERT_TRUE(waitFor([&] { return queued(0) == 2; }));
    EXPECT_EQ(engine->waitUntilBusy(WAIT_BUSY_SCANNER, 0, false, false), RUVO_OK);
    EXPECT_EQ(engine->waitUntilNotBusy(WAIT_BUSY_SCANNER, 0, false, -1), RUVO_OK);
    EXPECT_EQ(queued(0), 0u);
    // The end of a stream starts the head's own busy hand-shake.
    EXPECT_EQ(engine->sendStructCtrlEnd(0, 0, true), RUVO_OK);
    EXPECT_EQ(engine->waitUntilBusy(WAIT_BUSY_SCANNER, 0, false, false), RUVO_OK);
    EXPECT_EQ(engine->waitUntilNotBusy(WAIT_BUSY_SCANNER, 0, true, -1), RUVO_OK);
    // No end block for a head whose newest state is "not busy", unless forced.
    simCommand(engine->getHead(0), "busystate=0");
    ASSERT_TRUE(waitFor([&] { return queued(0) == 1; }));
    size_t ends = logOf("scanner", "block").size();
    EXPECT_EQ(engine->sendStructCtrlEnd(0, 0, false), RUVO_OK);
    EXPECT_EQ(logOf("scanner", "block").size(), ends);
}

// The "not busy" of a head's last stream end can come after the next run
// has cleared the busy queues (here while the run waits for the laser's job
// start): the run has nothing to end on that head and must not wait for a
// "busy" that no block will bring.
TEST_F(FeedbackTest, ALateNotBusyOfTheLastStreamEndDoesNotHoldTheNextRun) {
    head(0, "busyms=150");
    laser(0, "busyms=500");
    ASSERT_TRUE(open());
    engine->setBusyWaitTimeout(120000);
    ASSERT_EQ(engine->sendStructCtrlEnd(0, 0, true), RUVO_OK);
    ASSERT_TRUE(waitFor([&] { return queued(0) == 1; })) << "the head is busy";
    const auto start = clock_::now();
    EXPECT_EQ(engine->prepareControlData(project->rootGroup, true, -1, false, -1), RUVO_OK);
    EXPECT_LT(msSince(start), kHangMs) << "no wait for the busy wait's time limit";
    EXPECT_EQ(engine->getHead(0)->state, RUVO_OK);
}

TEST_F(FeedbackTest, AWaitForASilentDeviceEndsWithAnError) {
    head(0, "handshake=none");
    ASSERT_TRUE(open());
    engine->setBusyWaitTimeout(300);
    EXPECT_EQ(engine->waitUntilNotBusy(WAIT_BUSY_SCANNER, 0, false, -1), RUVO_ERROR_RECEIVE);
    EXPECT_EQ(engine->getHead(0)->state, RUVO_ERROR_RECEIVE);
    EXPECT_NE(text(engine->getStatusText()).find("Simulated scanner card: Could not receive data"), std::string::npos)
        << text(engine->getStatusText());
    EXPECT_FALSE(engine->isReadyToMark());

    // A motion wait with a poll limit ends quietly after that many polls:
    // only a hang runs into its time limit. Without a poll limit it times
    // out as well.
    motion(0);
    delete engine;
    engine = nullptr;
    ASSERT_TRUE(open());
    engine->setBusyWaitTimeout(int(kHangMs));
    EXPECT_EQ(engine->waitUntilNotBusy(WAIT_BUSY_MOTION, 0, false, 5), RUVO_OK);
    EXPECT_EQ(engine->getMotion(0)->state, RUVO_OK);
    engine->setBusyWaitTimeout(300);
    EXPECT_EQ(engine->waitUntilBusy(WAIT_BUSY_MOTION, 0, false, false), RUVO_ERROR_RECEIVE);
}

TEST_F(FeedbackTest, ClosingTheDevicesEndsAWait) {
    head(0, "handshake=none");
    ASSERT_TRUE(open());
    std::atomic<int> result{0};
    std::thread waiter([&] { result = engine->waitUntilNotBusy(WAIT_BUSY_SCANNER, 0, false, -1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = clock_::now();
    close();
    waiter.join();
    EXPECT_LT(msSince(start), kHangMs);  // not the wait's own limit of two minutes
    EXPECT_EQ(result, RUVO_ERROR_NO_CONNECTION);
}

TEST_F(FeedbackTest, TheInterlockIsOpenUntilReportedAndATripStays) {
    head(0);
    project->settings.interlockPort = RUVO_PORT_DIGITAL8_1;
    project->settings.interlockBit = 3;
    project->settings.readyPort[0] = RUVO_PORT_DIGITAL8_2;
    project->settings.readyBit[0] = 0;
    ASSERT_TRUE(open());
    markingHost.markDialogCommand = recordCommand;
    engine->setMarkDialog(kDialog);

    // No input report yet: open, but nothing latched.
    EXPECT_EQ(engine->checkInterlock(false), RUVO_ERROR_INTERLOCK);
    EXPECT_FALSE(engine->m_interlockTripped);
    EXPECT_FALSE(engine->isReadyToMark());

    pluginScannerProcessingData *h = engine->getHead(0);
    reportAndSettle(h, "inputs=0x2000,0x08", 1);
    EXPECT_EQ(engine->checkInterlock(false), RUVO_OK);
    EXPECT_TRUE(engine->isReadyToMark());

    // The circuit opens: the report trips the interlock from the device's
    // thread, which switches the ready output off without waiting for
    // itself.
    size_t outputs = logOf("scanner", "block").size();
    auto start = clock_::now();
    reportAndSettle(h, "inputs=0x2000,0x00", 2);
    EXPECT_LT(msSince(start), kHangMs);
    EXPECT_TRUE(engine->m_interlockTripped);
    EXPECT_TRUE(engine->isStopRequested());
    EXPECT_TRUE(dialogGot(MARKDLG_ID_INTERLOCK));
    std::vector<simLine> blocks = logOf("scanner", "block");
    ASSERT_GT(blocks.size(), outputs);
    EXPECT_EQ(blocks[outputs].sub(), RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL);
    EXPECT_EQ(blocks[outputs].field("data").substr(0, 20), "00004000000000000001");

    // Closed again: still tripped until the engine is made anew.
    reportAndSettle(h, "inputs=0x2000,0x08", 3);
    EXPECT_EQ(engine->checkInterlock(false), RUVO_ERROR_INTERLOCK);
    EXPECT_EQ(text(engine->getStatusText()), "Interlock/Emergency stop triggered, all operations stopped!");
    close();
    delete engine;
    engine = nullptr;
    ASSERT_TRUE(open());
    reportAndSettle(engine->getHead(0), "inputs=0x2000,0x08", 4);
    EXPECT_EQ(engine->checkInterlock(false), RUVO_OK);
}

TEST_F(FeedbackTest, InterlockConfigurations) {
    head(0);
    ASSERT_TRUE(open());
    const struct {
        int port, bit, result;
    } cases[] = {
        {0, 0, RUVO_OK},                                  // a new project: no interlock
        {RUVO_PORT_DIGITAL8_1, -1, RUVO_OK},              // no input number
        {0x40, 1, RUVO_ERROR_UNDEFINED},                  // not an input port
        {RUVO_PORT_DIGITAL8_1, 8, RUVO_ERROR_UNDEFINED},  // beyond the port
        {RUVO_PORT_DIGITAL32, 31, RUVO_ERROR_INTERLOCK},  // never reported
    };
    for (const auto &c : cases) {
        project->settings.interlockPort = c.port;
        project->settings.interlockBit = c.bit;
        EXPECT_EQ(engine->checkInterlock(false), c.result) << c.port << " " << c.bit;
    }
    EXPECT_FALSE(engine->m_interlockTripped);
}

TEST_F(FeedbackTest, InputReportsAreMergedAndRaiseEvents) {
    head(0);
    ASSERT_TRUE(open());
    setResultCallback(recordEvent);
    reportAndSettle(engine->getHead(0), "inputs=0x22000,0x81,0,0,0,0x12345678", 1);
    ioControlData io;
    ASSERT_EQ(dataProcessing::getCardIOState(0, &io), RUVO_OK);
    EXPECT_EQ(ruvo_util_get_be32(io.flags), 0x22000u);
    EXPECT_EQ(io.digital1, 0x81);
    EXPECT_EQ(ruvo_util_get_be32(io.digital32), 0x12345678u);
    std::vector<std::vector<double>> inputs;
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        for (const auto &e : g_events)
            if (e[0] == 3) inputs.push_back(e);
    }
    EXPECT_EQ(inputs,
              (std::vector<std::vector<double>>{{3, 1, 0x2000, 0x81, 0, 0}, {3, 1, 0x20000, 0x12345678, 0, 0}}));
    EXPECT_EQ(dataProcessing::getCardIOState(9, &io), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(dataProcessing::getCardIOState(1, &io), RUVO_ERROR_NO_DEVICE);
}

TEST_F(FeedbackTest, ReportsAreCheckedBeforeTheyAreUsed) {
    head(0);
    motion(0);
    ASSERT_TRUE(open());
    pluginScannerProcessingData *h = engine->getHead(0);

    // An input report too short for its record is dropped.
    reportAndSettle(h, "raw=7,7,7,0,0,10", 1);
    ioControlData io;
    ASSERT_EQ(dataProcessing::getCardIOState(0, &io), RUVO_OK);
    EXPECT_EQ(ruvo_util_get_be32(io.flags), 0u);

    // A position report too short for its point is dropped; a full one is
    // taken once.
    double positions[9][4] = {};
    reportAndSettle(h, "raw=7,7,2,0,0,20", 2);
    engine->takeHeadPositions(positions);
    EXPECT_EQ(positions[0][3], 0.0);
    reportAndSettle(h, "position=1500,-250,0", 3);
    engine->takeHeadPositions(positions);
    EXPECT_DOUBLE_EQ(positions[0][0], 1.5);
    EXPECT_DOUBLE_EQ(positions[0][1], -0.25);
    EXPECT_DOUBLE_EQ(positions[0][2], 0.0);
    positions[0][0] = 99;
    engine->takeHeadPositions(positions);
    EXPECT_EQ(positions[0][0], 99);

    // A long version text is cut at 1000 characters.
    reportAndSettle(h, "versionlen=5000", 4);
    EXPECT_EQ(engine->copyHeadVersion(0), std::string(1000, 'V'));

    // A finished job of 0xFFFFFFFF leaves the count alone; an idle report
    // marks the head idle.
    simCommand(h, "jobdone=4294967295");
    reportAndSettle(h, "idle", 5);
    EXPECT_EQ(engine->m_finishedJobCount, 5u);
    EXPECT_TRUE(engine->m_isIdle[0]);

    // An axis that does not exist is not stored; one that does is.
    setResultCallback(recordEvent);
    simCommand(engine->getMotion(0), "raw=7,7,22,7,100,0;axis=1,2.5");
    // (The position is stored before its event is raised: both are waited for.)
    ASSERT_TRUE(waitFor([&] {
        if (engine->getAxisPosition(0, 1) != 2.5) return false;
        std::lock_guard<std::mutex> lock(g_seenLock);
        return !g_events.empty();
    }));
    EXPECT_EQ(engine->getAxisPosition(0, 0), pluginMotionProcessingData::kNoPosition);
    EXPECT_EQ(engine->getAxisPosition(1, 0), -1111.0);
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0], (std::vector<double>{6, 1, 2, 1, 0, 2.5}));
    }

    // Ids of devices that are not open, and words naming several outputs.
    pluginIOCallback(RUVO_BIN_IO7, IO_CALLBACK_HEAD + 9);
    pluginIOCallback(RUVO_BIN_IO7, IO_CALLBACK_HEAD + 1);
    pluginIOCallback(RUVO_BIN_IO7, 999);
    pluginIOCallback(RUVO_DIGI_IO0 | RUVO_DIGI_IO6, IO_CALLBACK_HEAD);
    pluginIOCallback(RUVO_NUM_IO5 | RUVO_NUM_IO0, IO_CALLBACK_HEAD);
    EXPECT_EQ(queued(0), 0u);
    EXPECT_EQ(engine->getHeadForScanhead(9), -2);
    EXPECT_EQ(engine->getHeadForScanhead(-1), -2);
    EXPECT_EQ(engine->getHeadForScanhead(-2), -2);
}

TEST_F(FeedbackTest, ADeviceResultBecomesTheStatusAndReachesTheDialog) {
    head(0);
    laser(0);
    ASSERT_TRUE(open());
    markingHost.markDialogCommand = recordCommand;
    engine->setMarkDialog(kDialog);
    pluginProcessingData *l = engine->getLaser(0);
    simCommand(l, "errortext=Laser too hot;result=17");
    ASSERT_TRUE(waitFor([&] { return dialogGot(MARKDLG_ID_ENABLE_MARKING); }));
    EXPECT_EQ(l->state, RUVO_ERROR_CUSTOM);
    EXPECT_EQ(text(engine->getStatusText()), "Simulated laser controller: Laser too hot");
    EXPECT_FALSE(engine->isReadyToMark());
    EXPECT_EQ(engine->getLastResult(), RUVO_OK);  // no run: the last result stays

    simCommand(l, "result=1");
    ASSERT_TRUE(waitFor([&] { return text(engine->getStatusText()) == "0.0000 sec"; }));
    EXPECT_EQ(l->state, RUVO_OK);
    EXPECT_TRUE(engine->isReadyToMark());

    // A result that is no number is an undefined error.
    simCommand(l, "numout=5,nan");
    ASSERT_TRUE(waitFor([&] { return l->state == RUVO_ERROR_UNDEFINED; }));
}

TEST_F(FeedbackTest, HaltsFromProcessControllersHoldUntilEverySourceResumes) {
    head(0);
    process(0);
    uint32_t caps = RUVO_SCANNER_CAP_HALT;
    std::memcpy(&project->cardInfo[0][RUVO_SCANNER_INFO_CAPS], &caps, 4);
    static std::atomic<int> lastValue{-1};
    lastValue = -1;
    markingHost.createProcessInfoDialog = [](dataProcessing *, projectData *) {
        return reinterpret_cast<DlgProcessInfo *>(0x1);
    };
    markingHost.processInfoSetValue = [](DlgProcessInfo *, unsigned, unsigned, double v) { lastValue = int(v); };
    ASSERT_TRUE(open());
    pluginProcessingData *p = engine->getProcessController(0);
    // The controller's process value 0 marks that its earlier reports were handled.
    auto reportAndSettle = [&](pluginProcessingData *device, const std::string &command, int marker) {
        simCommand(device, command + ";numout=0," + std::to_string(marker));
        ASSERT_TRUE(waitFor([&] { return lastValue == marker; })) << command;
    };
    auto halts = [&] {
        std::vector<std::string> out;
        for (const simLine &l : logOf("scanner", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_HALT) out.push_back(l.field("p1"));
        return out;
    };
    reportAndSettle(p, "halt=1", 1);
    EXPECT_TRUE(engine->m_halted);
    engine->halt(true, -2, false, nullptr, wxT("Halt by user"));
    reportAndSettle(p, "halt=1", 2);  // a second halt of the same source adds nothing
    reportAndSettle(p, "halt=0", 3);
    EXPECT_TRUE(engine->m_halted);  // the user still holds it
    engine->halt(false, -2, false, nullptr, wxString());
    EXPECT_FALSE(engine->m_halted);
    EXPECT_EQ(halts(), (std::vector<std::string>{"1", "1", "2"}));
}

TEST_F(FeedbackTest, BlocksAreForwardedAsTheSettingsSay) {
    head(0);
    laser(0);
    motion(0);
    markingHost.forwardingFlags = [](projectData *, uint32_t kind, int) -> uint32_t {
        return kind == RUVO_DEVICE_KIND_MOTION ? 0x2u : kind == RUVO_DEVICE_KIND_LASER ? 0x1u : 0u;
    };
    ASSERT_TRUE(open());
    simCommand(engine->getLaser(0), "raw=7,7,99,5,0,0");
    ASSERT_TRUE(waitFor([&] {
        for (const simLine &l : logOf("scanner", "block"))
            if (l.sub() == 99 && l.field("p1") == "5") return true;
        return false;
    }));
    // Head 0's own reports go on to the motion controller, in their order:
    // the idle report, then the finished job. The engine counts the job as
    // finished before the forwarded copy reaches the controller, so the
    // test waits for the copy.
    reportAndSettle(engine->getHead(0), "idle", 1);
    EXPECT_TRUE(waitFor([&] {
        bool idle = false;
        for (const simLine &l : logOf("motion", "block")) {
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRLEND && l.field("p1") == "4294967295") idle = true;
            if (idle && l.sub() == RUVO_BIN_SUBTYPE_STRUCT_JOBDONE && l.field("p1") == "1") return true;
        }
        return false;
    }));
}

TEST_F(FeedbackTest, AStopRequestOfAHeadStopsTheEngine) {
    head(0);
    ASSERT_TRUE(open());
    reportAndSettle(engine->getHead(0), "stop", 1);
    EXPECT_TRUE(engine->isStopRequested());
    std::vector<simLine> nums = logOf("scanner", "num");
    ASSERT_FALSE(nums.empty());
    EXPECT_EQ(nums.back().field("value"), "0");
}

TEST_F(FeedbackTest, SettingCardOutputsEndsTheStream) {
    head(0);
    ASSERT_TRUE(open());
    ioControlData io = {};
    ruvo_util_put_be32(io.flags, RUVO_PORT_DIGITAL8_1);
    io.digital1 = 0x55;
    io.digital1Mask = 0xFF;
    EXPECT_EQ(engine->setCardOutputs(0, &io), RUVO_OK);
    std::vector<simLine> blocks = logOf("scanner", "block");
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[blocks.size() - 2].sub(), RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL);
    EXPECT_EQ(blocks.back().sub(), RUVO_BIN_SUBTYPE_STRUCT_CTRLEND);
    EXPECT_EQ(engine->setCardOutputs(9, &io), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(engine->setCardOutputs(1, &io), RUVO_ERROR_UNDEFINED);  // not open
}

}  // namespace

namespace {

int g_maintenance = RUVO_OK;
int checkMaintenanceHook(projectData *) { return g_maintenance; }

TEST_F(FeedbackTest, OperatingTimesAndOverdueMaintenance) {
    head(0);
    uint32_t inputs = RUVO_PORT_DIGITAL8_1 | RUVO_PORT_DIGITAL32;
    std::memcpy(&project->cardInfo[0][RUVO_SCANNER_INFO_INPUT_CAPS], &inputs, 4);
    project->machine.maintenance[2].flags = 0x2;
    markingHost.checkMaintenance = checkMaintenanceHook;
    markingHost.markDialogCommand = recordCommand;
    g_maintenance = RUVO_ERROR_MAINTENANCE_DUE;
    ASSERT_TRUE(open());
    engine->setMarkDialog(kDialog);
    unsigned caps = 0;
    EXPECT_EQ(dataProcessing::getCardInputCaps(0, &caps), RUVO_OK);
    EXPECT_EQ(caps, inputs);
    EXPECT_EQ(dataProcessing::getCardInputCaps(9, &caps), RUVO_ERROR_INVALID_INPUT);

    engine->getHead(0)->openTime -= 30;
    EXPECT_EQ(engine->updateOperatingTimes(), RUVO_ERROR_MAINTENANCE_DUE);
    EXPECT_GE(project->machine.maintenance[2].hourCounter2, 30);
    EXPECT_EQ(engine->getLastResult(), RUVO_ERROR_MAINTENANCE_DUE);
    EXPECT_EQ(text(engine->getStatusText()), "Maintenance is overdue!");
    EXPECT_TRUE(dialogGot(MARKDLG_ID_ENABLE_MARKING));
    EXPECT_FALSE(engine->isReadyToMark());

    // Once the maintenance was done the next count clears the error.
    g_maintenance = RUVO_OK;
    int64_t counted = project->machine.maintenance[2].hourCounter2;
    EXPECT_EQ(engine->updateOperatingTimes(), RUVO_OK);
    EXPECT_LE(project->machine.maintenance[2].hourCounter2 - counted, 1);  // counted once, not again
    EXPECT_EQ(engine->getLastResult(), RUVO_OK);
    EXPECT_TRUE(engine->isReadyToMark());
}

}  // namespace
