// Run control against the simulated devices: halts from several sources,
// stops in the middle of a run, skip counters, the laser standby delay and
// the idle time-out threads, axis referencing and moves through the motion
// element record, hybrid mode's field and trigger, and pilot outlines.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "drvx/drvx_geom_array.h"
#include "marking/elementPluginCalls.h"
#include "model/plugins/motionRecord.h"
#include "marking/pilotOutline.h"
#include "markingTestEnv.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"

namespace {

using markingtest::engineTest;
using markingtest::simLine;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_run_control"));

using markingtest::polyline;

class RunControlTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        elementCalls = elementPluginCalls{};
        savedHost = entityHost;
    }
    void TearDown() override {
        entityHost = savedHost;
        elementCalls = elementPluginCalls{};
        engineTest::TearDown();
    }

    entityGroup *root() { return project->rootGroup; }

    entityPrimary *add(entityGroup *parent, const std::vector<polyline> &strokes) {
        return markingtest::addPrimary(project, parent, strokes);
    }

    int mark() {
        return engine->generateControlData(root(), project, nullptr, true, -1, false, false, true, true, -1, false,
                                           false);
    }

    std::vector<simLine> blocks(const std::string &dev, int sub) const {
        std::vector<simLine> out;
        for (const simLine &l : logOf(dev, "block"))
            if (l.sub() == sub) out.push_back(l);
        return out;
    }
    // Output blocks that switch an output on (a port byte set).
    static bool switchesOn(const simLine &l) {
        std::string data = l.field("data");
        return data.size() > 8 && data.find_first_not_of('0', 8) != std::string::npos;
    }

    void setCaps(int h, uint32_t caps) { std::memcpy(&project->cardInfo[h][RUVO_SCANNER_INFO_CAPS], &caps, 4); }

    entityHostServices savedHost;
};

// ---- Halts and stops ----

TEST_F(RunControlTest, AHaltHoldsUntilEverySourceHasResumed) {
    head(0);
    setCaps(0, RUVO_SCANNER_CAP_HALT);
    ASSERT_TRUE(open());
    struct step {
        bool on;
        int source;
        bool clearAll;
        bool halted;    // afterwards
        int sentParam;  // HALT block sent with this param1, 0 none
    };
    // Two sources; a repeated halt; a resume from a source that holds none
    // while another still holds; the last resume; a clear-all.
    const step steps[] = {
        {true, 601, false, true, 1},  {true, 7, false, true, 1},   {true, 601, false, true, 0},
        {false, 601, false, true, 0}, {false, 42, false, true, 0}, {false, 7, false, false, 2},
        {false, 42, false, false, 2}, {true, 3, false, true, 1},   {false, 0, true, false, 2},
    };
    size_t seen = 0;
    int n = 0;
    for (const step &s : steps) {
        engine->halt(s.on, s.source, s.clearAll, nullptr, wxT("held"));
        EXPECT_EQ(bool(engine->m_halted), s.halted) << "step " << n;
        std::vector<simLine> sent = blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_HALT);
        if (s.sentParam) {
            ASSERT_EQ(sent.size(), seen + 1) << "step " << n;
            EXPECT_EQ(sent.back().field("p1"), std::to_string(s.sentParam)) << "step " << n;
        } else {
            EXPECT_EQ(sent.size(), seen) << "step " << n;
        }
        seen = sent.size();
        ++n;
    }
    EXPECT_TRUE(engine->m_haltSources.empty());
}

// A run of 600 elements that each take 100 ms would last a minute: its stop
// must end it long before the 30 s that only a hang takes.
TEST_F(RunControlTest, AStopEndsALongRunAndTheDevicesSeeItEnd) {
    struct stopCase {
        const char *what;
        bool halted;  // the run waits in a halt when the stop comes
    };
    for (const stopCase &c : {stopCase{"while halted", true}, stopCase{"while marking", false}}) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 600; ++i)
            add(root(), {{{-40.0 + (i % 80), -40.0 + i / 10.0}, {-39.5 + (i % 80), -40.0 + i / 10.0}}})->name =
                wxT("e");
        // A slow status display makes every element take 100 ms.
        markingHost.setProcessStatus = [](const wxString &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        head(0, "busyms=2");
        laser(0);
        ASSERT_TRUE(open());
        if (c.halted) engine->halt(true, 5, false, nullptr, wxT("held"));
        std::atomic<int> result{-1};
        std::thread run([&] { result = mark(); });
        // The head's job start comes right before the walk, which then
        // waits in the halt; without a halt, some vectors are out.
        const bool underWay = markingtest::waitFor([&] {
            if (c.halted) return !blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_JOBSTART).empty();
            return blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_CTRL).size() > 3;
        });
        engine->stop(99);
        run.join();
        ASSERT_TRUE(underWay);
        EXPECT_EQ(result, RUVO_ERROR_STOPPED);
        EXPECT_FALSE(engine->isRunning());
        // The head was told to switch off, the laser saw the job end.
        EXPECT_GE(blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT).size(), 1u);
        EXPECT_EQ(blocks("laser", RUVO_BIN_SUBTYPE_STRUCT_JOBEND).size(), 1u);
        if (!c.halted) {
            EXPECT_LT(blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_CTRL).size(), 1200u);
        }
        engine->halt(false, 0, true, nullptr, wxString());
        close();
        delete engine;
        engine = nullptr;
        root()->removeAllChildren(true);
        std::filesystem::remove(simDir / "sim_log.jsonl");
    }
}

// A head on a slow link answers the stream end of a stopped run only after
// the next run has begun. Those late reports belong to the stopped run: the
// next run must not take them for its own and end while the head still
// works through its stream, and it ends its own stream as usual.
TEST_F(RunControlTest, LateReportsOfAStoppedRunAreNotTakenForTheNextRun) {
    add(root(), {{{-10.0, -10.0}, {10.0, -10.0}, {10.0, 10.0}}});
    head(0, "busyms=1500;lagms=300");
    laser(0);
    ASSERT_TRUE(open());
    auto streamEnds = [&](bool reports) {
        std::vector<uint32_t> jobs;
        for (const simLine &l : logOf("scanner", reports ? "report" : "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRLEND && l.field("p1") != "0")
                jobs.push_back(uint32_t(std::stoul(l.field("p1"))));
        return jobs;
    };
    std::atomic<int> first{-1};
    std::thread run([&] { first = mark(); });
    // Stopped once its stream end is out, before the head reported anything.
    ASSERT_TRUE(markingtest::waitFor([&] { return !streamEnds(false).empty(); }));
    engine->stop(99);
    run.join();
    EXPECT_EQ(first, RUVO_ERROR_STOPPED);
    ASSERT_TRUE(streamEnds(true).empty()) << "the head answered before the lag was over";

    ASSERT_EQ(mark(), RUVO_OK);
    // The run ended after the head answered its own stream end, not the
    // stopped one's.
    const std::vector<uint32_t> sent = streamEnds(false), answered = streamEnds(true);
    ASSERT_EQ(sent.size(), 2u);
    const bool ownAnswered = std::find(answered.begin(), answered.end(), sent.back()) != answered.end();
    EXPECT_TRUE(ownAnswered) << "the run ended before the head finished its stream";
}

TEST_F(RunControlTest, SkipCountersStepThroughTheirCycle) {
    engine = new dataProcessing(project, nullptr, &init);
    auto *group = new entityGroup(nullptr, project, root(), false);
    root()->addChild(group, nullptr, false, false);
    entityPrimary *child = add(group, {{{0, 0}, {1, 0}}});
    for (entityBase *e : {static_cast<entityBase *>(group), static_cast<entityBase *>(child)}) {
        e->record.skipMarks = 2;
        e->record.skipOffset = 1;
    }
    EXPECT_EQ(engine->resetSkipCount(group, RUVO_OK), RUVO_OK);
    struct stepCase {
        int step, counter;
    };
    // Offset 1: the first pass is skipped; then marked once in three.
    const stepCase sequence[] = {{1, 0}, {1, 1}, {1, 2}, {1, 0}, {-2, 1}, {-2, 2}, {0, -1}};
    for (const stepCase &s : sequence) {
        if (s.step == 0)
            engine->resetSkipCount(group, RUVO_OK);
        else
            EXPECT_EQ(engine->triggerSkipCount(group, s.step), RUVO_OK);
        EXPECT_EQ(child->skipCounter, s.counter) << s.step;
        EXPECT_EQ(group->skipCounter, s.counter) << s.step;
        EXPECT_EQ(child->isSkipped(), s.counter != 0);
    }
    EXPECT_EQ(engine->triggerSkipCount(nullptr, 1), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(engine->resetSkipCount(nullptr, RUVO_OK), RUVO_ERROR_NOT_APPLICABLE);
}

TEST_F(RunControlTest, InputTriggersStepBackOneAtATime) {
    engine = new dataProcessing(project, nullptr, &init);
    add(root(), {{{0, 0}, {1, 0}}});
    static std::vector<int> calls;
    calls.clear();
    elementCalls.hasEntry = [](entityBase *, int entry) { return entry == ELEMENT_ENTRY_TRIGGER_INPUT; };
    elementCalls.triggerInput = [](entityBase *, int value) -> int {
        calls.push_back(value);
        return RUVO_OK;
    };
    EXPECT_EQ(engine->triggerInputEntities(root(), -3, 1), RUVO_OK);
    EXPECT_EQ(calls, (std::vector<int>{-1, -1, -1}));
    calls.clear();
    EXPECT_EQ(engine->triggerInputEntities(root(), 2, 1), RUVO_OK);
    EXPECT_EQ(calls, (std::vector<int>{2}));
    EXPECT_EQ(engine->triggerInputEntities(nullptr, 1, 1), RUVO_ERROR_NOT_APPLICABLE);
}

// ---- Laser standby and idle time-out ----

// The delays are two minutes: an end that waited for one would exceed the
// 30 s that only a hang takes.
TEST_F(RunControlTest, AStandbyDelayIsCancelledByReopeningAndCutShortByClosing) {
    head(0);
    laser(0);
    ASSERT_TRUE(open());
    dataProcessing::laserControlOutput output;
    output.port = RUVO_PORT_LASER1;
    output.bit = 1;
    output.standbySeconds = 3600;
    engine->setLaserControlConfig(0, output);
    auto outputs = [&] { return blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL); };

    engine->standbyLasers(true);
    EXPECT_EQ(engine->m_laserStandbyState[0], 0);
    EXPECT_TRUE(outputs().empty());  // the delay runs; nothing is switched yet
    EXPECT_EQ(blocks("laser", RUVO_BIN_SUBTYPE_STRUCT_LASERSTANDBY).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine->startLasers(true);
    EXPECT_EQ(engine->m_laserStandbyState[0], 3);
    std::vector<simLine> sent = outputs();
    ASSERT_EQ(sent.size(), 1u);  // only the switch-on; no switch-off went out
    EXPECT_TRUE(switchesOn(sent[0]));
    EXPECT_EQ(blocks("laser", RUVO_BIN_SUBTYPE_STRUCT_LASERSTART).size(), 1u);

    // Closing during a delay switches the output off at once.
    engine->standbyLasers(true);
    close();
    EXPECT_EQ(engine->m_laserStandbyState[0], 3);
    sent = outputs();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_FALSE(switchesOn(sent[1]));
}

TEST_F(RunControlTest, DeletingTheEngineDuringAStandbyDelayJoinsItsThreadFirst) {
    head(0);
    laser(0);
    ASSERT_TRUE(open());
    dataProcessing::laserControlOutput output;
    output.port = RUVO_PORT_LASER1;
    output.bit = 1;
    output.standbySeconds = 3600;
    engine->setLaserControlConfig(0, output);
    engine->standbyLasers(true);
    ASSERT_NE(engine->m_standbyThreads[0], nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No close first: the thread must not outlive the engine it reads, nor
    // hold up its deletion for the hour of its delay (30 s here is a hang).
    const auto start = std::chrono::steady_clock::now();
    delete engine;
    engine = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(RunControlTest, WithoutAConfiguredOutputTheLaserIsSwitchedOffAtOnce) {
    head(0);
    ASSERT_TRUE(open());
    dataProcessing::laserControlOutput output;
    output.standbySeconds = 5;  // a delay, but no output to hold
    engine->setLaserControlConfig(0, output);
    engine->standbyLasers(true);
    EXPECT_EQ(engine->m_laserStandbyState[0], 3);
    EXPECT_EQ(engine->m_standbyThreads[0], nullptr);
    // A stop requested before stays requested.
    engine->m_stopRequested = true;
    engine->standbyLasers(false);
    EXPECT_TRUE(engine->isStopRequested());
}

TEST_F(RunControlTest, TheIdleTimeOutSendsExactlyOneBlock) {
    head(0);
    add(root(), {{{0, 0}, {5, 0}}});
    project->settings.laserPowerDownSeconds = 0;
    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);
    EXPECT_EQ(engine->m_idleThread, nullptr);  // no time-out: no thread

    project->settings.laserPowerDownSeconds = 1;
    ASSERT_EQ(mark(), RUVO_OK);
    EXPECT_TRUE(engine->m_idleTimeoutRunning);
    const std::vector<simLine> runBlocks = logOf("scanner", "block");
    ASSERT_FALSE(runBlocks.empty());
    const long long runEnded = std::atoll(runBlocks.back().field("t").c_str());
    ASSERT_TRUE(markingtest::waitFor([&] { return !blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_IDLETIMEOUT).empty(); }));
    const long long timedOut =
        std::atoll(blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_IDLETIMEOUT).front().field("t").c_str());
    EXPECT_GT(timedOut - runEnded, 1000);  // strictly more than 1 s after the run, by the head's clock
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_IDLETIMEOUT).size(), 1u);
    EXPECT_FALSE(engine->m_idleTimeoutRunning);

    // A new run ends a time-out under way; deleting the engine joins the thread.
    ASSERT_EQ(mark(), RUVO_OK);
    EXPECT_TRUE(engine->m_idleTimeoutRunning);
    ASSERT_EQ(mark(), RUVO_OK);
    EXPECT_EQ(blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_IDLETIMEOUT).size(), 1u);
    delete engine;
    engine = nullptr;
}

TEST_F(RunControlTest, StopOutputGoesOnlyAfterAStop) {
    head(0);
    ASSERT_TRUE(open());
    EXPECT_EQ(engine->sendStopOutput(), RUVO_OK);
    EXPECT_TRUE(blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT).empty());
    engine->m_stopRequested = true;
    engine->sendStopOutput();
    EXPECT_EQ(blocks("scanner", RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT).size(), 1u);
}

// ---- Axes ----

struct attachRecord {
    static std::vector<std::vector<uint8_t>> records;
    static std::vector<std::string> libraries;
    static int answer;
    static int attach(entityBase *, entityGroup *, const wxString &library, uint32_t size, const void *data, bool, bool,
                      bool) {
        libraries.push_back(std::string(library.utf8_str()));
        records.emplace_back(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
        return answer;
    }
};
std::vector<std::vector<uint8_t>> attachRecord::records;
std::vector<std::string> attachRecord::libraries;
int attachRecord::answer = RUVO_OK;

uint32_t hostFlags(const std::vector<uint8_t> &r) {
    uint32_t f;
    std::memcpy(&f, r.data() + 4, 4);
    return f;
}
int32_t be(const std::vector<uint8_t> &r, size_t at) { return int32_t(ruvo_util_get_be32(r.data() + at)); }

TEST_F(RunControlTest, MotionRecordsCarryTheAxisFlagsPositionsAndSpeeds) {
    struct moveCase {
        int controller, axis;
        double position, speed;
        bool relative;
        uint32_t flags;
        int32_t micrometres, speedUm;
        size_t positionAt, speedAt;
    };
    // The relative bit means relative: an absolute move carries only "used".
    const moveCase cases[] = {
        {0, 1, -12.3456, 50.0, true, 0x12, -12346, 50000, 16, 28},
        {0, 1, -12.3456, 50.0, false, 0x10, -12346, 50000, 16, 28},
        {1, 0, 0.0005, 1.0, false, 0x8, 1, 1000, 12, 24},
        {0, 5, -0.0005, 2.5, true, 0x9000, -1, 2500, 40, 44},  // above 2: the fourth axis
    };
    for (const moveCase &c : cases) {
        motionRecord r(MOTION_RECORD_MOVE, c.controller);
        r.setMove(c.axis, c.position, c.speed, c.relative);
        std::vector<uint8_t> bytes(r.bytes, r.bytes + MOTION_RECORD_SIZE);
        EXPECT_EQ(ruvo_util_get_be16(r.bytes), 2);
        uint16_t length;
        std::memcpy(&length, r.bytes + 2, 2);
        EXPECT_EQ(length, 48);
        EXPECT_EQ(hostFlags(bytes), c.flags);
        EXPECT_EQ(be(bytes, 8), c.controller + 1);
        EXPECT_EQ(be(bytes, c.positionAt), c.micrometres);
        EXPECT_EQ(be(bytes, c.speedAt), c.speedUm);
    }
}

TEST_F(RunControlTest, ReferencingMarksAxesOnlyAfterItWentThrough) {
    head(0);
    motion(1);
    ASSERT_TRUE(open()) << (boxes->count() ? std::string(boxes->calls().back().message.utf8_str()) : "");
    entityHost.attachPlugin = attachRecord::attach;
    attachRecord::records.clear();
    attachRecord::libraries.clear();
    pluginMotionProcessingData *out3 = engine->getMotion(1);
    ASSERT_NE(out3, nullptr);
    for (bool &r : out3->referenced) r = false;

    // A refusing plug-in: its code comes back, nothing counts as referenced.
    attachRecord::answer = RUVO_ERROR_INVALID_INPUT;
    EXPECT_EQ(engine->referenceAxes(1, true, false, false, true, nullptr), RUVO_ERROR_INVALID_INPUT);
    for (bool r : out3->referenced) EXPECT_FALSE(r);

    attachRecord::answer = RUVO_OK;
    EXPECT_EQ(engine->referenceAxes(1, true, false, false, true, nullptr), RUVO_OK);
    ASSERT_EQ(attachRecord::records.size(), 2u);
    const std::vector<uint8_t> &r = attachRecord::records.back();
    EXPECT_EQ(attachRecord::libraries.back(), "pexo_pri_motion");
    EXPECT_EQ(ruvo_util_get_be16(r.data()), 1);
    EXPECT_EQ(hostFlags(r), 0x208208u);
    EXPECT_EQ(be(r, 8), 2);  // OUT3
    EXPECT_TRUE(out3->referenced[0]);
    EXPECT_FALSE(out3->referenced[1]);
    EXPECT_FALSE(out3->referenced[2]);
    EXPECT_TRUE(out3->referenced[3]);

    // A referencing run that does not go through: stopped while it waits in
    // a halt. The axis it was for stays unreferenced.
    engine->halt(true, 5, false, nullptr, wxT("held"));
    std::atomic<int> stopped{-1};
    std::thread run([&] { stopped = engine->referenceAxes(1, false, true, false, false, nullptr); });
    // A stop counts once the run shows itself running.
    const bool running = markingtest::waitFor([&] { return engine->isRunning(); });
    engine->stop(99);
    run.join();
    engine->halt(false, 0, true, nullptr, wxString());
    ASSERT_TRUE(running);
    EXPECT_EQ(stopped, RUVO_ERROR_STOPPED);
    EXPECT_FALSE(out3->referenced[1]);
    EXPECT_TRUE(out3->referenced[0]);  // what went through before stays
    ASSERT_EQ(attachRecord::records.size(), 3u);

    // A controller that is not open.
    EXPECT_EQ(engine->referenceAxes(0, true, true, true, true, nullptr), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(engine->moveAxis(0, 1, 1.0, 1.0, false, false, -1, false), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(attachRecord::records.size(), 3u);
    EXPECT_EQ(engine->referenceAxes(1, false, false, false, false, nullptr), RUVO_OK);
}

TEST_F(RunControlTest, AMoveInsideARunLeavesTheRunsFlagsAsTheyWere) {
    head(0);
    motion(0);
    ASSERT_TRUE(open());
    entityHost.attachPlugin = attachRecord::attach;
    attachRecord::records.clear();
    attachRecord::answer = RUVO_OK;
    struct flagCase {
        bool running, internal, viaSubList;
    };
    for (const flagCase &c : {flagCase{true, false, true}, flagCase{true, false, false}, flagCase{false, false, false},
                              flagCase{true, true, true}}) {
        engine->m_running = c.running;
        engine->m_internalRun = c.internal;
        EXPECT_EQ(engine->moveAxis(0, 1, -12.3456, 50.0, false, c.viaSubList, -1, false), RUVO_OK);
        EXPECT_EQ(bool(engine->m_running), c.running);
        EXPECT_EQ(bool(engine->m_internalRun), c.internal);
        EXPECT_EQ(engine->moveHybridAxes(10.0, -20.0), RUVO_OK);
        EXPECT_EQ(bool(engine->m_running), c.running);
        EXPECT_EQ(bool(engine->m_internalRun), c.internal);
        EXPECT_EQ(engine->referenceAxes(0, true, false, false, false, nullptr), RUVO_OK);
        EXPECT_EQ(bool(engine->m_running), c.running);
        EXPECT_EQ(bool(engine->m_internalRun), c.internal);
    }
    engine->m_running = false;
    engine->m_internalRun = false;
    const std::vector<uint8_t> stage = attachRecord::records[attachRecord::records.size() - 2];
    EXPECT_EQ(engine->moveAxis(0, 1, -12.3456, 50.0, false, false, -1, false), RUVO_OK);
    EXPECT_DOUBLE_EQ(engine->getMotion(0)->speed[1], 50.0);
    // The stage goes absolutely to minus the field centre at 2000 mm/s.
    EXPECT_EQ(hostFlags(stage), 0x18u);
    EXPECT_EQ(be(stage, 8), 1);
    EXPECT_EQ(be(stage, 12), -10000);
    EXPECT_EQ(be(stage, 16), 20000);
    EXPECT_EQ(be(stage, 24), 2000000);
    EXPECT_EQ(be(stage, 28), 2000000);
}

// ---- Hybrid mode ----

TEST_F(RunControlTest, TheHybridFieldIsNinetyFivePercentOfHalfTheHeadsField) {
    engine = new dataProcessing(project, nullptr, &init);
    engine->m_fieldLeft[0] = -50.0;
    engine->m_fieldRight[0] = 50.0;
    EXPECT_DOUBLE_EQ(engine->getHybridFieldHalfSize(0), 47.5);
    project->settings.settingsFlags |= 0x20000;
    EXPECT_TRUE(engine->isHybridMode(0));
    for (int h = 1; h < SKRV_MAX_HEADS; ++h) EXPECT_FALSE(engine->isHybridMode(h));

    engine->m_hybridAxisX = 10.0;
    engine->m_hybridAxisY = -5.0;
    struct pointCase {
        double x, y;
        bool inside;
    };
    const pointCase points[] = {{10, -5, true},     {57.4, -5, true},   {57.5, -5, false},   {10, 42.5, false},
                                {-37.5, -5, false}, {10, -52.49, true}, {57.5001, 30, false}};
    for (const pointCase &p : points) {
        drvx_point q{p.x, p.y, 0, 0};
        EXPECT_EQ(engine->isInHybridField(&q, 47.5), p.inside) << p.x << "," << p.y;
    }
}

TEST_F(RunControlTest, AHeadDrivingItsOwnStageIsReleasedAfterAThousandPoints) {
    head(0);
    project->settings.settingsFlags |= 0x20000;
    ASSERT_TRUE(open());
    setCaps(0, RUVO_SCANNER_CAP_HALT | RUVO_SCANNER_CAP_OWN_HYBRID);
    EXPECT_FALSE(engine->isHybridMode(0));  // the head moves the stage itself
    struct triggerCase {
        int points;
        bool releasedByCount;
    };
    for (const triggerCase &c : {triggerCase{1000, false}, triggerCase{1001, true}}) {
        root()->removeAllChildren(true);
        std::filesystem::remove(simDir / "sim_log.jsonl");
        polyline line;
        for (int i = 0; i < c.points; ++i) line.push_back({-40.0 + i * 0.05, (i % 2) * 0.5});
        add(root(), {line});
        ASSERT_EQ(mark(), RUVO_OK);
        std::vector<simLine> order = logOf("scanner", "block");
        std::vector<std::string> triggers;
        size_t lastVector = 0, firstRelease = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i].sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL) lastVector = i;
            if (order[i].sub() == RUVO_BIN_SUBTYPE_STRUCT_WAITTRIG) {
                triggers.push_back(order[i].field("p2"));
                if (order[i].field("p2") == "1" && !firstRelease) firstRelease = i;
            }
        }
        ASSERT_FALSE(triggers.empty());
        EXPECT_EQ(triggers.front(), "0");
        if (c.releasedByCount) {
            ASSERT_GE(triggers.size(), 2u);
            EXPECT_EQ(triggers[1], "1");
            EXPECT_GT(firstRelease, 0u);
            EXPECT_FALSE(engine->isTriggerPending());
        } else {
            EXPECT_EQ(std::count(triggers.begin(), triggers.end(), "1"), 0) << "no release by count";
        }
        (void)lastVector;
    }
}

struct stageLog {
    static std::filesystem::path logFile;
    static std::vector<std::pair<size_t, std::array<double, 2>>> moves;  // vector blocks sent before, centre
    static int attach(entityBase *, entityGroup *, const wxString &, uint32_t, const void *data, bool, bool, bool) {
        const uint8_t *r = static_cast<const uint8_t *>(data);
        size_t sent = 0;
        std::ifstream in(logFile);
        for (std::string line; std::getline(in, line);)
            if (simLine{line}.dev() == "scanner" && simLine{line}.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL &&
                simLine{line}.ev() == "block")
                ++sent;
        moves.push_back(
            {sent, {-int32_t(ruvo_util_get_be32(r + 12)) / 1000.0, -int32_t(ruvo_util_get_be32(r + 16)) / 1000.0}});
        return RUVO_OK;
    }
};
std::filesystem::path stageLog::logFile;
std::vector<std::pair<size_t, std::array<double, 2>>> stageLog::moves;

TEST_F(RunControlTest, TheStageCarriesALongLineThroughTheHeadsField) {
    head(0);
    motion(0);
    project->settings.settingsFlags |= 0x20000;
    project->settings.fieldOffsetX[0] = -50000;
    project->settings.fieldOffsetY[0] = 50000;
    project->settings.fieldSizeX[0] = project->settings.fieldSizeY[0] = 100000;
    ASSERT_TRUE(open());
    ASSERT_TRUE(engine->isHybridMode(0));
    stageLog::logFile = simDir / "sim_log.jsonl";
    stageLog::moves.clear();
    entityHost.attachPlugin = stageLog::attach;
    add(root(), {{{-100, 0}, {100, 0}}, {{-10, 30}, {10, 30}}});
    ASSERT_EQ(mark(), RUVO_OK);

    // Every vector point lies inside the field; put back at the centre the
    // stage held when it was sent, the points cover the line end to end.
    std::vector<simLine> ctrl;
    for (const simLine &l : logOf("scanner", "block"))
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL) ctrl.push_back(l);
    ASSERT_GE(stageLog::moves.size(), 4u);  // the start and at least three fields along the line
    EXPECT_EQ(stageLog::moves.front().first, 0u);
    EXPECT_DOUBLE_EQ(stageLog::moves.front().second[0], 0.0);  // the run starts at the field's middle
    std::vector<double> xs;
    size_t move = 0;
    for (size_t b = 0; b < ctrl.size(); ++b) {
        while (move + 1 < stageLog::moves.size() && stageLog::moves[move + 1].first <= b) ++move;
        const std::array<double, 2> centre = stageLog::moves[move].second;
        size_t at = ctrl[b].raw.find("\"points\":[");
        ASSERT_NE(at, std::string::npos);
        const char *p = ctrl[b].raw.c_str() + at + 10;
        while (*p == '[') {
            char *end = nullptr;
            long long px = std::strtoll(p + 1, &end, 10);
            long long py = std::strtoll(end + 1, &end, 10);
            std::strtoll(end + 1, &end, 10);
            p = end + 1;
            if (*p == ',') ++p;
            EXPECT_LT(std::llabs(px), 47500);
            EXPECT_LT(std::llabs(py), 47500);
            if (std::fabs(py / 1000.0 + centre[1]) < 1e-6) xs.push_back(px / 1000.0 + centre[0]);
        }
    }
    ASSERT_FALSE(xs.empty());
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs.front(), -100.0, 1e-3);
    EXPECT_NEAR(xs.back(), 100.0, 1e-3);
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_LE(xs[i] - xs[i - 1], 47.5 + 1e-6);  // no gap left unmarked
}

// ---- Pilot outlines ----

double ringArea(const drvx_point *p, int n) {
    double a = 0;
    for (int i = 0; i + 1 < n; ++i) a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return std::fabs(a) / 2.0;
}

TEST_F(RunControlTest, PilotOutlinesOfAnArrayAreOneRectanglePerCopy) {
    entityPrimary *rect = add(root(), {{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}}});
    rect->record.copiesX = 2;
    rect->record.copiesY = 3;
    rect->record.copyDistanceX = 100000;  // 10 mm
    rect->record.copyDistanceY = 50000;   // 5 mm
    PilotVectorData pilot(&init, project);
    entityBase *target = pilot.addElementOutlines(nullptr, root(), 0, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->pointCount, 30u);
    std::set<std::pair<double, double>> corners;
    for (int k = 0; k < 6; ++k) {
        const drvx_point *r = target->geometry + 5 * k;
        EXPECT_EQ(r[0].x, r[4].x);
        EXPECT_EQ(r[0].y, r[4].y);
        EXPECT_TRUE(r[4].flags & DRVX_POINT_LAST);
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(r[i].flags & DRVX_POINT_LAST);
        EXPECT_NEAR(ringArea(r, 5), 8.0, 1e-9);
        corners.insert({std::round(r[0].x * 1000) / 1000, std::round(r[0].y * 1000) / 1000});
    }
    std::set<std::pair<double, double>> expected;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) expected.insert({10.0 * i, 2.0 + 5.0 * j});  // left, top of each copy
    EXPECT_EQ(corners, expected);

    double lo[2] = {1e9, -1e9}, hi[2] = {-1e9, 1e9};
    pilot.getTotalOutline(lo, hi, root(), 0, 0);
    EXPECT_DOUBLE_EQ(lo[0], 0.0);
    EXPECT_DOUBLE_EQ(hi[0], 14.0);
    EXPECT_DOUBLE_EQ(lo[1], 12.0);
    EXPECT_DOUBLE_EQ(hi[1], 0.0);
    delete target;
}

// Copies tens of metres apart: the third copy's offset (index times copy
// distance) passes the range of an int, and the outline still lies where the
// copies are.
TEST_F(RunControlTest, PilotOutlinesOfFarApartCopiesLieWhereTheCopiesAre) {
    entityPrimary *rect = add(root(), {{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}}});
    rect->record.copiesX = 3;
    rect->record.copiesY = 3;
    rect->record.copyDistanceX = 1500000000;   // 150 m
    rect->record.copyDistanceY = -1200000000;  // 120 m down
    PilotVectorData pilot(&init, project);
    entityBase *target = pilot.addElementOutlines(nullptr, root(), 0, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->pointCount, 45u);
    std::set<std::pair<double, double>> corners, expected;
    for (int k = 0; k < 9; ++k)
        corners.insert({std::round(target->geometry[5 * k].x), std::round(target->geometry[5 * k].y)});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) expected.insert({150000.0 * i, 2.0 - 120000.0 * j});
    EXPECT_EQ(corners, expected);

    double lo[2] = {1e9, -1e9}, hi[2] = {-1e9, 1e9};
    pilot.getTotalOutline(lo, hi, root(), 0, 0);
    EXPECT_DOUBLE_EQ(lo[0], 0.0);
    EXPECT_DOUBLE_EQ(hi[0], 300004.0);
    EXPECT_DOUBLE_EQ(lo[1], 2.0);
    EXPECT_DOUBLE_EQ(hi[1], -240000.0);
    delete target;
}

TEST_F(RunControlTest, PilotOutlinesKeepDotsLeaveOutExcludedElementsAndEndAtThePark) {
    auto *group = new entityGroup(nullptr, project, root(), false);
    root()->addChild(group, nullptr, false, false);
    group->record.copiesX = 2;
    group->record.copyDistanceX = 200000;  // 20 mm
    add(group, {{{3, 4}}});                // a dot
    entityPrimary *hidden = add(root(), {{{50, 50}, {60, 50}, {60, 60}}});
    hidden->record.flags |= ENTITY_FLAG_NOT_MARKED;

    PilotVectorData pilot(&init, project);
    pilot.park.enabled = true;
    pilot.park.x = -30;
    pilot.park.y = -40;
    entityBase *target = pilot.addRealShapes(nullptr, root(), 0, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->pointCount, 2u);  // the dot of each copy, no rectangle, nothing of the hidden one
    EXPECT_DOUBLE_EQ(target->geometry[0].x, 3.0);
    EXPECT_DOUBLE_EQ(target->geometry[1].x, 23.0);
    pilot.appendParkPoint(target);
    ASSERT_EQ(target->pointCount, 3u);
    EXPECT_FALSE(target->geometry[1].flags & DRVX_POINT_LAST);  // runs on to the park point
    EXPECT_DOUBLE_EQ(target->geometry[2].x, -30.0);
    EXPECT_DOUBLE_EQ(target->geometry[2].y, -40.0);
    EXPECT_TRUE(target->geometry[2].flags & DRVX_POINT_LAST);

    // "Drop home position" leaves the park point out.
    project->settings.pilotFlags[0] |= 0x4;
    pilot.appendParkPoint(target);
    EXPECT_EQ(target->pointCount, 3u);

    // The total outline tests no flags: the hidden element's box counts.
    double lo[2] = {1e9, -1e9}, hi[2] = {-1e9, 1e9};
    pilot.getTotalOutline(lo, hi, root(), 0, 0);
    EXPECT_DOUBLE_EQ(hi[0], 60.0);
    EXPECT_DOUBLE_EQ(lo[1], 60.0);
    delete target;
}

}  // namespace
