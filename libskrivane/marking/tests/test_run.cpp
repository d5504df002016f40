// Marking runs against the simulated devices: a designed square end to end,
// arrays and repeats, flow commands of data inputs, two heads sharing a
// line at their field border, pens and the blocks of one stroke.
#include <wx/image.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "drvx/drvx_geom_array.h"
#include "marking/elementPluginCalls.h"
#include "marking/penSwitch.h"
#include "markingTestEnv.h"
#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/penData.h"
#include "ruvo_util.h"
#include "model/result_callback.h"

namespace {

using markingtest::engineTest;
using markingtest::simLine;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_run"));

using markingtest::polyline;

// Vector blocks as the simulator logged them: laser byte and points (um).
struct vectorBlock {
    long long device;
    int laser;
    std::vector<std::array<long long, 3>> points;
};

std::vector<std::array<long long, 3>> parsePoints(const std::string &raw) {
    std::vector<std::array<long long, 3>> out;
    size_t at = raw.find("\"points\":[");
    if (at == std::string::npos) return out;
    at += 10;
    while (at < raw.size() && raw[at] == '[') {
        std::array<long long, 3> p{};
        char *end = nullptr;
        const char *s = raw.c_str() + at + 1;
        for (int k = 0; k < 3; ++k) {
            p[size_t(k)] = std::strtoll(s, &end, 10);
            s = end + 1;
        }
        out.push_back(p);
        at = size_t(s - raw.c_str());
        if (at < raw.size() && raw[at] == ',') ++at;
    }
    return out;
}

struct runEvents {
    std::vector<std::array<double, 3>> list;  // event, a, e
} g_events;

void recordEvent(int event, int a, int, int, int, double e) {
    if (event == 1 || event == 24 || event == 25) g_events.list.push_back({double(event), double(a), e});
}

class RunTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        g_events.list.clear();
        elementCalls = elementPluginCalls{};
        setResultCallback(recordEvent);
    }
    void TearDown() override {
        setResultCallback(nullptr);
        elementCalls = elementPluginCalls{};
        engineTest::TearDown();
    }

    entityGroup *root() { return project->rootGroup; }

    entityPrimary *add(entityGroup *parent, const std::vector<polyline> &strokes) {
        return markingtest::addPrimary(project, parent, strokes);
    }

    int mark(bool withDevices = true) {
        return engine->generateControlData(root(), project, nullptr, withDevices, -1, false, false, true, true, -1,
                                           false, false);
    }

    std::vector<vectorBlock> vectors() const {
        std::vector<vectorBlock> out;
        for (const simLine &l : logOf("scanner", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL)
                out.push_back({l.id(), std::atoi(l.field("laser").c_str()), parsePoints(l.raw)});
        return out;
    }
    std::vector<int> subtypes(const std::string &dev) const {
        std::vector<int> out;
        for (const simLine &l : logOf(dev, "block")) out.push_back(l.sub());
        return out;
    }
};

TEST_F(RunTest, ADesignedSquareIsMarkedEndToEnd) {
    head(0);
    laser(0);
    add(root(), {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);

    std::vector<int> expected = {RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, RUVO_BIN_SUBTYPE_STRUCT_TOOLCHANGE,
                                 RUVO_BIN_SUBTYPE_STRUCT_PENEXT,   RUVO_BIN_SUBTYPE_STRUCT_PENPARAMS,
                                 RUVO_BIN_SUBTYPE_STRUCT_CTRL,     RUVO_BIN_SUBTYPE_STRUCT_CTRL,
                                 RUVO_BIN_SUBTYPE_STRUCT_CTRLEND};
    EXPECT_EQ(subtypes("scanner"), expected);
    std::vector<int> laserBlocks = {RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, RUVO_BIN_SUBTYPE_STRUCT_JOBEND};
    EXPECT_EQ(subtypes("laser"), laserBlocks);

    std::vector<vectorBlock> v = vectors();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].laser, 1);
    std::vector<std::array<long long, 3>> corners = {{0, 0, 0}, {10000, 0, 0}, {10000, 10000, 0}, {0, 10000, 0}};
    EXPECT_EQ(v[0].points, corners);
    EXPECT_EQ(v[1].laser, 0);
    std::vector<std::array<long long, 3>> closing = {{0, 0, 0}};
    EXPECT_EQ(v[1].points, closing);

    // The first vector block carries the default pen's values.
    std::vector<simLine> ctrl;
    for (const simLine &l : logOf("scanner", "block"))
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL) ctrl.push_back(l);
    EXPECT_NE(ctrl[0].raw.find("\"markSpeed\":2500000"), std::string::npos);
    EXPECT_EQ(ctrl[1].raw.find("\"pen\""), std::string::npos);
    std::vector<simLine> ends;
    for (const simLine &l : logOf("scanner", "block"))
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRLEND) ends.push_back(l);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].field("p1"), "1");  // the job counter of the pass

    // The picture of the pass shows the square: its edges black, inside
    // and outside white (the field of 100 mm is 512 pixels, centred).
    std::filesystem::path png = simDir / "scanner_10_job1.png";
    ASSERT_TRUE(std::filesystem::exists(png));
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(png.c_str()), wxBITMAP_TYPE_PNG));
    auto px = [](double mm) { return int(std::floor((mm + 50.0) * 5.12)); };
    auto py = [](double mm) { return int(std::floor((50.0 - mm) * 5.12)); };
    auto black = [&](double x, double y) {
        return image.GetRed(px(x), py(y)) == 0 && image.GetGreen(px(x), py(y)) == 0 && image.GetBlue(px(x), py(y)) == 0;
    };
    for (double t : {2.0, 5.0, 8.0}) {
        EXPECT_TRUE(black(t, 0)) << t;
        EXPECT_TRUE(black(10, t)) << t;
        EXPECT_TRUE(black(t, 10)) << t;
        EXPECT_TRUE(black(0, t)) << t;
    }
    EXPECT_EQ(image.GetRed(px(5), py(5)), 255);
    EXPECT_EQ(image.GetRed(px(20), py(20)), 255);

    // The result callback reports the run's end with its cycle time.
    ASSERT_FALSE(g_events.list.empty());
    EXPECT_EQ(g_events.list.front()[0], 24);
    const auto &last = g_events.list.back();
    EXPECT_EQ(last[0], 1);
    EXPECT_EQ(last[1], RUVO_OK);
    EXPECT_GT(last[2], 0.0);
    EXPECT_DOUBLE_EQ(last[2], engine->getProcessTime());
    EXPECT_EQ(engine->getJobCount(), 1);
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(RunTest, ArraysAndRepeatsWalkTheirContentWithTheirOffsets) {
    struct arrayCase {
        int nx, ny, repeats;
        size_t marks;
    } cases[] = {{2, 3, 0, 6}, {2, 3, 1, 12}, {1, 1, 2, 3}};
    head(0);
    ASSERT_TRUE(open());
    for (const arrayCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << " repeat " << c.repeats);
        std::filesystem::remove(simDir / "sim_log.jsonl");
        root()->removeAllChildren(true);
        entityGroup *group = new entityGroup(nullptr, project, root(), false);
        root()->addChild(group, nullptr, false, false);
        add(group, {{{1, 1}, {2, 1}}});
        group->record.copiesX = c.nx;
        group->record.copiesY = c.ny;
        group->record.copyDistanceX = 200000;  // 20 mm
        group->record.copyDistanceY = -150000;
        group->record.repeatMarks = uint16_t(c.repeats);
        ASSERT_EQ(mark(), RUVO_OK);
        std::vector<std::array<long long, 3>> starts;
        for (const vectorBlock &b : vectors())
            if (b.laser == 1) starts.push_back(b.points.at(0));
        ASSERT_EQ(starts.size(), c.marks);
        size_t at = 0;
        for (int i = 0; i < c.nx; ++i)
            for (int j = 0; j < c.ny; ++j)
                for (int k = 0; k <= c.repeats; ++k) {
                    std::array<long long, 3> want = {1000 + 20000LL * i, 1000 - 15000LL * j, 0};
                    EXPECT_EQ(starts[at++], want);
                }
    }
}

TEST_F(RunTest, ASkippedElementIsLeftOutUntilItsTurn) {
    head(0);
    entityPrimary *e = add(root(), {{{1, 1}, {2, 1}}});
    e->record.skipMarks = 1;  // marked every second part
    ASSERT_TRUE(open());
    std::vector<size_t> perRun;
    for (int run = 0; run < 4; ++run) {
        std::filesystem::remove(simDir / "sim_log.jsonl");
        ASSERT_EQ(mark(), RUVO_OK);
        perRun.push_back(vectors().size());
    }
    EXPECT_EQ(perRun, (std::vector<size_t>{2, 0, 2, 0}));
}

// A run whose elements give the head nothing ends with 24, not success: an
// empty tree and one whose only element is switched off. The estimate
// without devices and a part that skip counts leave empty (above) still
// answer 1.
TEST_F(RunTest, ARunWithNothingToMarkEndsWith24) {
    head(0);
    ASSERT_TRUE(open());
    EXPECT_EQ(mark(), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(mark(false), RUVO_OK);
    entityPrimary *e = add(root(), {{{1, 1}, {2, 1}}});
    e->record.flags |= 0x1;  // switched off
    EXPECT_EQ(mark(), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_TRUE(vectors().empty());
    e->record.flags &= ~0x1u;
    EXPECT_EQ(mark(), RUVO_OK);
    EXPECT_EQ(vectors().size(), 2u);
}

// A data-input element answering a flow command, one per pass in turn.
std::vector<std::array<uint32_t, 2>> g_flow;
size_t g_flowAt = 0;

void installFlowInput() {
    elementCalls.hasEntry = [](entityBase *, int entry) { return entry == ELEMENT_ENTRY_CHECK_INPUT_VALUE; };
    elementCalls.checkInputValue = [](entityBase *, const ioControlData *, int, ruvoBinHead *text) {
        if (g_flowAt >= g_flow.size()) return int(RUVO_OK);
        text->param1 = g_flow[g_flowAt][0];
        text->param2 = g_flow[g_flowAt][1];
        ++g_flowAt;
        return 31;
    };
}

TEST_F(RunTest, FlowCommandsOfADataInputRestartEndOrGoOnAtAnElement) {
    head(0);
    entityPrimary *first = add(root(), {{{1, 1}, {2, 1}}});
    entityPrimary *input = new entityPrimary(nullptr, project, root());
    root()->addChild(input, nullptr, false, false);
    input->newUiParameters()->capabilities2 = 0x80;
    input->uiParameters->capabilities1 = PLUGIN_CAP1_COMMAND_ELEMENT;
    entityPrimary *after = add(root(), {{{5, 5}, {6, 5}}});
    installFlowInput();
    ASSERT_TRUE(open());

    struct flowCase {
        std::vector<std::array<uint32_t, 2>> commands;
        int result;
        int passes;
        size_t firstMarks, lastMarks;  // vector blocks of the element before and after the input
    } cases[] = {
        {{{2, 0}}, RUVO_OK, 1, 2, 0},                            // end: the rest of the pass is not marked
        {{{1, 0}, {2, 0}}, RUVO_OK, 2, 4, 0},                    // restart, then end
        {{{3, after->uid}}, RUVO_OK, 2, 2, 2},                   // goto: the second pass starts there
        {{{3, 999999}}, RUVO_ERROR_ELEMENT_NOT_FOUND, 1, 2, 0},  // goto a missing element
        {{{7, 0}}, RUVO_ERROR_UNDEFINED, 1, 2, 0},               // unknown command
    };
    for (const flowCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "first command " << c.commands[0][0]);
        std::filesystem::remove(simDir / "sim_log.jsonl");
        g_flow = c.commands;
        g_flowAt = 0;
        int jobsBefore = engine->getJobCount();
        EXPECT_EQ(mark(), c.result);
        EXPECT_EQ(engine->getJobCount() - jobsBefore, c.passes);
        size_t firstMarks = 0, lastMarks = 0;
        for (const vectorBlock &b : vectors()) {
            if (b.points.at(0)[0] < 4000)
                ++firstMarks;
            else
                ++lastMarks;
        }
        EXPECT_EQ(firstMarks, c.firstMarks);
        EXPECT_EQ(lastMarks, c.lastMarks);
        size_t jobStarts = 0;
        for (int s : subtypes("scanner")) jobStarts += s == RUVO_BIN_SUBTYPE_STRUCT_JOBSTART;
        EXPECT_EQ(int(jobStarts), c.passes);
        engine->m_lastResult = RUVO_OK;
    }
    (void)first;
}

TEST_F(RunTest, TwoHeadsSplitALineAtTheirFieldBorder) {
    head(0);
    head(1);
    project->settings.fieldSizeX[1] = 100000;
    project->settings.fieldSizeY[1] = 100000;  // head 1: x 50..150 mm, head 0: -50..50 mm
    add(root(), {{{40, 0}, {60, 0}}, {{70, 5}, {80, 5}}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(engine->m_multiHead);
    ASSERT_EQ(mark(), RUVO_OK);
    std::vector<vectorBlock> v = vectors();
    std::vector<vectorBlock> h0, h1;
    for (const vectorBlock &b : v) (b.device == 10 ? h0 : h1).push_back(b);
    ASSERT_EQ(h0.size(), 2u);
    EXPECT_EQ(h0[0].laser, 1);
    EXPECT_EQ(h0[0].points, (std::vector<std::array<long long, 3>>{{40000, 0, 0}}));
    EXPECT_EQ(h0[1].points, (std::vector<std::array<long long, 3>>{{50000, 0, 0}}));
    ASSERT_EQ(h1.size(), 4u);
    EXPECT_EQ(h1[0].points, (std::vector<std::array<long long, 3>>{{50000, 0, 0}}));
    EXPECT_EQ(h1[1].points, (std::vector<std::array<long long, 3>>{{60000, 0, 0}}));
    EXPECT_EQ(h1[2].points, (std::vector<std::array<long long, 3>>{{70000, 5000, 0}}));
    EXPECT_EQ(h1[3].points, (std::vector<std::array<long long, 3>>{{80000, 5000, 0}}));
}

TEST_F(RunTest, OneStrokeBecomesALaserOnBlockAndAClosingJump) {
    head(0);
    ASSERT_TRUE(open());
    engine->prepareControlData(root(), true, -1, false, -1);
    // Four points: three with the laser on, the fourth ends the stroke.
    drvx_point four[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, DRVX_POINT_LAST}};
    project->settings.settingsFlags |= 0x1000;  // as they are, no thinning
    ASSERT_EQ(engine->sendVectorData(project, nullptr, 0, four, 4, 0, 0, true, 0, 0, 0, true, false, false), RUVO_OK);
    // A stroke longer than a block's 16-bit count goes out in several
    // laser-on blocks that continue each other.
    std::vector<drvx_point> longStroke(70001);
    for (size_t i = 0; i < longStroke.size(); ++i) longStroke[i] = drvx_point{i * 0.001, 0, 0, 0};
    longStroke.back().flags = DRVX_POINT_LAST;
    ASSERT_EQ(engine->sendVectorData(project, nullptr, 0, longStroke.data(), int(longStroke.size()), 0, 0, true, 0, 0,
                                     0, true, false, false),
              RUVO_OK);
    std::vector<vectorBlock> v = vectors();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].points.size(), 3u);
    EXPECT_EQ(v[1].laser, 0);
    EXPECT_EQ(v[1].points, (std::vector<std::array<long long, 3>>{{0, 1000, 0}}));
    EXPECT_EQ(v[2].laser, 1);
    EXPECT_EQ(v[2].points.size(), 65535u);
    EXPECT_EQ(v[3].laser, 1);
    EXPECT_EQ(v[3].points.size(), 70000u - 65535u);
    EXPECT_EQ(v[3].points[0][0], 65535);
    EXPECT_EQ(v[4].laser, 0);
    EXPECT_EQ(v[4].points[0][0], 70000);
    EXPECT_TRUE(logOf("scanner", "malformed").empty());
}

TEST_F(RunTest, APenIsSwitchedOnceUntilTheHeadForgetsIt) {
    head(0);
    process(0);
    process(1);
    (*project->penLists[0])[1]->processControllerTable[20 * 1 + 0] = 4242;
    entityPrimary *a = add(root(), {{{1, 1}, {2, 1}}});
    entityPrimary *b = add(root(), {{{3, 1}, {4, 1}}});
    a->record.pens[0] = b->record.pens[0] = 1;
    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);
    auto count = [&](int sub) {
        auto s = subtypes("scanner");
        return std::count(s.begin(), s.end(), sub);
    };
    EXPECT_EQ(count(RUVO_BIN_SUBTYPE_STRUCT_TOOLCHANGE), 1);
    EXPECT_EQ(count(RUVO_BIN_SUBTYPE_STRUCT_PENPARAMS), 1);
    EXPECT_EQ(count(RUVO_BIN_SUBTYPE_STRUCT_PENEXT), 1);
    // Each process controller gets the pen's parameter set of its index.
    std::vector<simLine> pens = logOf("process", "block");
    std::vector<std::string> sets;
    for (const simLine &l : pens)
        if (l.sub() == RUVO_BIN_SUBTYPE_PROCESS_PEN) sets.push_back(l.field("data").substr(0, 8));
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1], "00001092");  // 4242
    // The CTRLEND of the pass makes the head forget the pen.
    std::filesystem::remove(simDir / "sim_log.jsonl");
    ASSERT_EQ(mark(), RUVO_OK);
    EXPECT_EQ(count(RUVO_BIN_SUBTYPE_STRUCT_TOOLCHANGE), 1);
}

TEST_F(RunTest, AnElementNamingAHeadBeyondTheLastLosesIt) {
    head(0);
    entityPrimary *e = add(root(), {{{1, 1}, {2, 1}}});
    e->record.headFlags = 0x8A;
    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);
    EXPECT_EQ(e->record.headFlags, 0x00);
    EXPECT_EQ(vectors().size(), 2u);
}

TEST_F(RunTest, SpeedsOfZeroNeitherDivideNorStopTheEstimate) {
    penData &pen = *(*project->penLists[0])[0];
    pen.jumpSpeed = 0;
    pen.markSpeed = 0;
    pen.flags |= 0x10;  // start extension: its delays divide by the speeds
    pen.laserOffDelay = 500;
    add(root(), {{{0, 0}, {10, 0}}});
    engine = new dataProcessing(project, nullptr, &init);
    ASSERT_EQ(mark(false), RUVO_OK);
    EXPECT_TRUE(std::isfinite(engine->getProcessTime()));
    EXPECT_GT(engine->getProcessTime(), 0.0);

    uint8_t data[RUVO_CTRL_HEAD_SIZE] = {};
    fillVectorPenFields(data, &pen, false, 0, 0);
    int32_t laserOn = int32_t(ruvo_util_get_be32(data + RUVO_CTRL_OFS_LASER_ON_DELAY));
    int32_t laserOff = int32_t(ruvo_util_get_be32(data + RUVO_CTRL_OFS_LASER_OFF_DELAY));
    // At the minimum speed of 1 um/s the lead-in of 3 mm takes 3 s.
    EXPECT_EQ(laserOn, INT32_MAX);  // 3e9 us does not fit: the field holds its largest value
    EXPECT_LT(laserOff, pen.laserOffDelay);
}

TEST_F(RunTest, TabsLeaveGapsAndSharpCornersGetTheirOwnLeadIn) {
    head(0);
    engine = new dataProcessing(project, nullptr, &init);
    penData &pen = *(*project->penLists[0])[0];
    pen.tabWidth = 2000;  // 2 mm
    entityPrimary *e = add(root(), {{{0, 0}, {10, 0}, {20, 0}}});
    drvx_point tabbed[3] = {{0, 0, 0, 0}, {10, 0, 0, 0x2000}, {20, 0, 0, DRVX_POINT_LAST}};
    int n = 0;
    drvx_point *cut = engine->cutTabGaps(e, 0, &n, tabbed, 3);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_DOUBLE_EQ(cut[1].x, 9.0);
    EXPECT_TRUE(cut[1].flags & DRVX_POINT_LAST);
    EXPECT_DOUBLE_EQ(cut[2].x, 11.0);
    EXPECT_FALSE(cut[2].flags & DRVX_POINT_LAST);
    drvx_geom_release(cut);
    drvx_point plain[2] = {{0, 0, 0, 0}, {1, 0, 0, DRVX_POINT_LAST}};
    EXPECT_EQ(engine->cutTabGaps(e, 0, &n, plain, 2), nullptr);

    // Start extension: lead-in 3 mm, lead-out limited by the laser-off delay.
    pen.flags |= 0x10;
    pen.laserOffDelay = 100;
    pen.jumpSpeed = 10000000;           // 10 m/s: 1 mm in 100 us
    pen.skyActivationThreshold = 4500;  // corners of 45 degrees or more
    drvx_point corner[3] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, DRVX_POINT_LAST}};
    drvx_point *ext = engine->extendVectorStart(project, 0, 0, corner, 3, &n);
    ASSERT_NE(ext, nullptr);
    ASSERT_EQ(n, 4);  // the sharp corner grows the list by one point
    EXPECT_DOUBLE_EQ(ext[0].x, -3.0);
    EXPECT_DOUBLE_EQ(ext[1].x, 11.0);  // lead-out 1 mm past the corner
    EXPECT_TRUE(ext[1].flags & DRVX_POINT_LAST);
    EXPECT_DOUBLE_EQ(ext[2].y, -3.0);  // the next stroke starts 3 mm before it
    EXPECT_DOUBLE_EQ(ext[3].y, 11.0);
    EXPECT_EQ(pen.fadeOutDistance, 1000);  // the limited lead-out is kept
    drvx_geom_release(ext);
}

// A stop pressed once the run shows itself running ends that run, even
// while the run is still being prepared; a stop from before the run is
// forgotten.
TEST_F(RunTest, AStopDuringThePreparationEndsTheRunAndAnEarlierOneIsForgotten) {
    head(0);
    add(root(), {{{0, 0}, {10, 0}, {10, 10}}});
    ASSERT_TRUE(open());
    static dataProcessing *running;
    running = engine;
    engine->stop(5);  // before the run
    ASSERT_EQ(mark(), RUVO_OK);
    const size_t marked = vectors().size();
    ASSERT_GT(marked, 0u);
    // The preparation reports its progress while the run already runs.
    markingHost.publishSlices = [](int, int) {
        if (running->isRunning()) running->stop(5);
    };
    EXPECT_EQ(mark(), RUVO_ERROR_STOPPED);
    EXPECT_EQ(vectors().size(), marked) << "nothing more was sent";
    markingHost.publishSlices = nullptr;
}

// The motion stop gives a pass under way up to half a second to end, and
// waits no longer than the pass.
TEST_F(RunTest, TheStopPauseWaitsForARunningPassOnly) {
    engine = new dataProcessing(project, nullptr, &init);
    EXPECT_EQ(engine->waitForRunningPass(51), 0) << "no run: no pause";

    engine->m_running = true;
    EXPECT_EQ(engine->waitForRunningPass(51), 51) << "a pass that goes on gets its half second, no more";

    // With no limit in sight the pause ends when the pass does.
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        engine->m_running = false;
    });
    engine->waitForRunningPass(1 << 30);
    EXPECT_FALSE(engine->isRunning());
    ender.join();

    // The stop itself, with and without a pass, ends and stops nothing twice.
    engine->m_running = false;
    for (int i = 0; i < 100; ++i) engine->stopAllMotion();
}

TEST_F(RunTest, TheDesignersDefaultSettingsMarkIntoTheSimulatedDevices) {
    ASSERT_TRUE(std::filesystem::exists(DEFAULT_SETTINGS_FILE));
    ASSERT_EQ(loadDefaultSettingsProject(project, wxString::FromUTF8(DEFAULT_SETTINGS_FILE), &init), RUVO_OK);
    EXPECT_EQ(std::string(readTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES).utf8_str()),
              "sim_scanner");
    EXPECT_EQ(std::string(readTextField(project->settings.laserControllerName[0], SKRV_NAME_FIELD_BYTES).utf8_str()),
              "sim_laser");
    // What probing the configured plug-ins after a load records.
    project->cardState[0] = DEVICE_PLUGIN_SCANNER;
    project->deviceRuntime.laserControllers[0].kind = DEVICE_PLUGIN_LASER;
    add(root(), {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);
    EXPECT_EQ(vectors().size(), 2u);
    EXPECT_EQ(subtypes("laser"), (std::vector<int>{RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, RUVO_BIN_SUBTYPE_STRUCT_JOBEND}));
    EXPECT_TRUE(std::filesystem::exists(simDir / "scanner_10_job1.png"));
}

}  // namespace
