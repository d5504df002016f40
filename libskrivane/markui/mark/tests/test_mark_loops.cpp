// The mark dialogs' worker loops against the real engine and the simulated
// devices, and the small rules beside them (durations, the pilot throttle
// and time limit, the Progress page's texts). No window is involved: the
// loops' commands are recorded as the dialog would receive them.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "markingTestEnv.h"
#include "marking/markingServices.h"
#include "markui/mark/markLoops.h"
#include "markui/mark/markProgress.h"
#include "model/result_callback.h"

namespace {

using markingtest::engineTest;

// Checks the marking and pilot loops by calling their runner directly and reading what they leave
// behind. The plain tests feed the small rule functions and objects by hand. The fixture's tests
// build a fresh project with one square, start the simulated head before opening the engine, and
// hook the runner's commands into a recorder and the host's events into a global list. A loop that
// ends by itself runs on the test's own thread; one that may go on runs on a second thread and is
// ended with a stop request, an engine stop and a join. Results come from the recorder, the parts
// counter and the simulated scanner's log.
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("markui_loops"));

// Hours are not wrapped into days: 360000 / 3600 gives 100. 3725 splits into 1 * 3600 + 2 * 60 +
// 5, and the largest unsigned value stands for a duration that is not known.
TEST(MarkLoopRules, FormatDurationCases) {
    const struct {
        unsigned seconds;
        const char *text;
    } cases[] = {{0, "0:00:00 (0 sec)"}, {3725, "1:02:05 (3725 sec)"}, {59, "0:00:59 (59 sec)"},
                 {360000, "100:00:00 (360000 sec)"}, {0xFFFFFFFFu, "Unknown"}};
    for (const auto &c : cases) EXPECT_EQ(formatDuration(c.seconds), wxString(c.text)) << c.seconds;
}

// The setting is in minutes and the result in seconds, so 1 gives 60, while 0 gives 250 * 60 =
// 15000 rather than no time at all.
TEST(MarkLoopRules, PilotLimitOfZeroMeansTheDefault) {
    projectData *p = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, p), RUVO_OK);
    p->settings.pilotTimeoutMinutes[0] = 0;
    EXPECT_EQ(pilotLimitSeconds(p), 250 * 60);
    p->settings.pilotTimeoutMinutes[0] = 1;
    EXPECT_EQ(pilotLimitSeconds(p), 60);
    releaseProjectData(p);
    freeProjectData(p);
}

TEST(MarkLoopRules, PilotThrottleEndsBlocksAndWaitsAboveAThousand) {
    pilotThrottle t;
    // 5 points repeated 6 times: 30 per repetition; the fourth passes 100.
    EXPECT_EQ(t.add(5, 5), pilotThrottle::KEEP_SENDING);
    EXPECT_EQ(t.add(5, 5), pilotThrottle::KEEP_SENDING);
    EXPECT_EQ(t.add(5, 5), pilotThrottle::KEEP_SENDING);
    EXPECT_EQ(t.add(5, 5), pilotThrottle::END_AND_PAUSE);
    // The pause leaves the sum standing: 4 * 30 = 120.
    EXPECT_EQ(t.runningSum(), 120u);
    // A large outline goes over 1000 at once and restarts the sum.
    EXPECT_EQ(t.add(1000, 0), pilotThrottle::END_AND_WAIT_IDLE);
    // The second argument counts extra repetitions, so 0 means the 1000 points go out once. 120 +
    // 1000 = 1120 is above the higher limit, and this outcome clears the sum where the pause did
    // not.
    EXPECT_EQ(t.runningSum(), 0u);
}

TEST(MarkLoopRules, ProgressDisplayResetStartAndUpdate) {
    markProgressDisplay d;
    int64_t now = 1000;
    // The clock is read through a reference, so the test moves time on by changing the local
    // variable.
    d.nowSeconds = [&] { return now; };
    auto v = d.apply(0, 0, wxString(), false);
    EXPECT_EQ(v.slice, "---");
    EXPECT_EQ(v.elapsed, "---");
    EXPECT_EQ(v.pauseStatus, "---");
    EXPECT_FALSE(v.buttonsEnabled);
    EXPECT_EQ(v.percentEvent, 0);
    v = d.apply(10, 0, wxString(), false);  // start
    EXPECT_TRUE(v.buttonsEnabled);
    EXPECT_EQ(v.pauseStatus, "Running");
    EXPECT_EQ(v.gaugeRange, 10);
    EXPECT_EQ(v.slice, "---");
    now += 20;
    // 4 of 10 slices in 20 seconds is 5 seconds a slice: 50 for the whole job, of which 30 are
    // left.
    v = d.apply(10, 4, wxString(), false);
    EXPECT_EQ(v.slice, "4 / 10");
    EXPECT_EQ(v.elapsed, "0:00:20 (20 sec)");
    EXPECT_EQ(v.estimated, "0:00:50 (50 sec)");
    EXPECT_EQ(v.remaining, "0:00:30 (30 sec)");
    EXPECT_EQ(v.gaugeValue, 4);
    // The same second again changes nothing.
    v = d.apply(10, 5, wxString(), false);
    // The slice went from 4 to 5, yet the display waits for the clock to move before it reports a
    // change.
    EXPECT_FALSE(v.changed);
    // A total of 0 puts the dashes back, also after a job has been running.
    v = d.apply(0, 0, wxString(), false);
    EXPECT_EQ(v.slice, "---");
    EXPECT_EQ(v.remaining, "---");
}

// Records what the loops queue to the dialog and how the host is told.
struct loopRecorder {
    std::mutex lock;
    std::vector<int> ids;
    // The lock does not cover this list; the tests that read it run the loop on their own thread
    // and look after it has returned.
    std::vector<bool> busy;
    void add(int id, void *client) {
        // The recorder stands in for the dialog as the owner of the progress values and frees them
        // here. With another id the pointer is replaced by null, and deleting null does nothing.
        delete static_cast<DlgMarkProgressValues *>(id == MARKDLG_ID_PROGRESS_VALUES ? client : nullptr);
        std::lock_guard<std::mutex> g(lock);
        ids.push_back(id);
    }
    // Takes the lock because tests poll this while a loop on another thread is still adding ids.
    int count(int id) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (int i : ids) n += i == id;
        return n;
    }
};

std::vector<int> g_events;
void recordEvent(int event, int a, int b, int, int, double) {
    // Packs the event and one argument into a single number. Event 8 keeps its second argument, so
    // a count of 5 becomes 8005; events 24 and 5 keep the first, so 24 with 1 becomes 24001.
    if (event == 8 || event == 24 || event == 5) g_events.push_back(event * 1000 + (event == 8 ? b : a));
}

// Gives each test a reset project holding one closed square, whose first point is repeated as its
// last, and an empty event list. A test calls head() and open() before it makes a runner.
class MarkLoopTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        g_events.clear();
        setResultCallback(recordEvent);
        markingtest::addPrimary(project, project->rootGroup, {{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}}});
    }
    void TearDown() override {
        // Unhooked first, so events raised while the base fixture tears down no longer reach the
        // list.
        setResultCallback(nullptr);
        engineTest::TearDown();
    }
    // The hooks hold a pointer to the fixture and write into its recorder, so the runner must not
    // outlive the test that made it.
    std::unique_ptr<markLoopRunner> runner(bool autoStart) {
        std::unique_ptr<markLoopRunner> r(new markLoopRunner(project, &init, autoStart));
        r->sendCommand = [this](int id, void *client) { rec.add(id, client); };
        r->busy = [this](bool on) { rec.busy.push_back(on); };
        return r;
    }
    int jobPictures() const {
        int n = 0;
        for (const auto &l : logOf("scanner", "png"))
            if (l.field("path").find("_job") != std::string::npos) ++n;
        return n;
    }
    loopRecorder rec;
};

TEST_F(MarkLoopTest, TargetFiveWithCounterFourMarksOnceAndReportsTheTarget) {
    head(0);
    ASSERT_TRUE(open());
    // The limit is set in the project and again in the runner's options below, with the counter
    // one short of it. One pass brings 4 to 5 and ends the loop in spite of the repeat option.
    project->settings.partsCounterLimit = 5;
    project->machine.partsCounter = 4;
    auto r = runner(false);
    r->options.markRepeatedly = true;
    r->options.partsLimit = 5;
    r->markLoop();
    EXPECT_EQ(project->machine.partsCounter, 5);
    EXPECT_EQ(jobPictures(), 1);
    EXPECT_EQ(rec.count(MARKDLG_ID_PARTSREACHED), 1);
    EXPECT_EQ(rec.count(MARKDLG_ID_MARKSTOP_DISABLE), 1);
    EXPECT_EQ(rec.count(wxID_CANCEL), 0);  // the full dialog stays open
    // Checked with an assertion that leaves the test, because back() on an empty list is
    // undefined.
    ASSERT_FALSE(rec.busy.empty());
    EXPECT_FALSE(rec.busy.back());
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), 8005), g_events.end());
}

TEST_F(MarkLoopTest, SimpleLoopWithTheTargetReachedMarksNothingAndCloses) {
    head(0);
    ASSERT_TRUE(open());
    project->settings.partsCounterLimit = 3;
    project->machine.partsCounter = 3;
    auto r = runner(true);
    r->simpleLoop(false);
    EXPECT_EQ(jobPictures(), 0);
    EXPECT_EQ(project->machine.partsCounter, 3);
    // Compares the last three commands and their order, whatever was queued before them: the close
    // request has to come last.
    std::vector<int> tail(rec.ids.end() - 3, rec.ids.end());
    EXPECT_EQ(tail, (std::vector<int>{MARKDLG_ID_PARTSREACHED, MARKDLG_ID_MARKSTOP_DISABLE, wxID_CANCEL}));
}

TEST_F(MarkLoopTest, AutoStartSimpleLoopMarksOnceAndCloses) {
    head(0);
    ASSERT_TRUE(open());
    auto r = runner(true);
    r->simpleLoop(false);
    EXPECT_EQ(jobPictures(), 1);
    EXPECT_EQ(project->machine.partsCounter, 1);
    EXPECT_EQ(rec.ids.back(), wxID_CANCEL);
    // The host is told exactly once that marking begins and once that it is over.
    EXPECT_EQ(rec.busy, (std::vector<bool>{true, false}));
}

TEST_F(MarkLoopTest, FastRepeatTakesBackTheJobsTheHeadsDidNotFinish) {
    // The head never reports a finished job: every queued pass is unfinished
    // when the parts limit ends the loop.
    head(0, "idle=0;quiet=1");
    const uint32_t caps = 0x2400;  // as the head's information record tells
    // The capabilities lie at a byte offset in a raw record, hence the copy. They are put there
    // before the engine is opened and asked whether it can repeat fast.
    std::memcpy(&project->cardInfo[0][RUVO_SCANNER_INFO_CAPS], &caps, 4);
    ASSERT_TRUE(open());
    engine->setBusyWaitTimeout(200);
    // Without fast repeat no passes would be queued ahead, and the counts below would prove
    // nothing about taking them back.
    ASSERT_TRUE(engine->canFastRepeat());
    project->settings.partsCounterLimit = 10;
    auto r = runner(false);
    r->options.markRepeatedly = true;
    r->options.fastRepeat = true;
    r->options.partsLimit = 10;
    r->markLoop();
    // Ten passes were sent and counted, then all ten taken back.
    EXPECT_EQ(project->machine.partsCounter, 0);
    EXPECT_EQ(project->rootGroup->children.front()->skipCounter, 0)
        << "skip counters back by the unfinished jobs";
    EXPECT_EQ(rec.busy, (std::vector<bool>{true, false}));
}

TEST_F(MarkLoopTest, ErrorsEndTheLoopUnlessTheMachineContinues) {
    for (bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        head(0, "fail=17");
        ASSERT_TRUE(open());
        // This bit makes the loop carry on after an error; with the flags at 0 the first failure
        // ends it.
        project->machine.flags = keepGoing ? 0x1000 : 0;
        auto r = runner(false);
        r->options.markRepeatedly = true;
        std::atomic<bool> ended{false};
        std::thread t([&] {
            r->markLoop();
            ended = true;
        });
        // The loop ends by itself, or marks again after the error.
        if (keepGoing)
            EXPECT_TRUE(markingtest::waitFor([&] { return rec.count(MARKDLG_ID_ENABLE_MARKING) >= 2; }));
        else
            EXPECT_TRUE(markingtest::waitFor([&] { return ended.load(); }));
        EXPECT_EQ(ended.load(), !keepGoing);
        // The request is set before the engine is stopped, so a run cut short by the stop finds it
        // already there. In the round where the loop has ended both calls change nothing that is
        // checked.
        r->stopRequested = true;
        engine->stop(15);
        t.join();
        EXPECT_EQ(project->machine.partsCounter, 0);
        close();
        // The second round starts a new head and opens a new engine, so the old one goes here and
        // its pointer is cleared.
        delete engine;
        engine = nullptr;
        // The second round waits for two enable commands; ids left from the first would count
        // towards them.
        rec.ids.clear();
    }
}

// Marking again and again a project whose only element is switched off
// ends after the first run (24, nothing to mark) instead of running empty
// passes until the user stops it; no part is counted.
TEST_F(MarkLoopTest, ARepeatedLoopWithNothingToMarkEndsAfterItsFirstRun) {
    head(0);
    ASSERT_TRUE(open());
    project->rootGroup->children.front()->record.flags |= 0x1;  // switched off
    auto r = runner(false);
    r->options.markRepeatedly = true;
    std::atomic<bool> ended{false};
    std::thread t([&] {
        r->markLoop();
        ended = true;
    });
    EXPECT_TRUE(markingtest::waitFor([&] { return ended.load(); }));
    // If the wait ran out the loop is still going, and the join below would hang without this
    // stop.
    if (!ended) {
        r->stopRequested = true;
        engine->stop(15);
    }
    t.join();
    EXPECT_EQ(project->machine.partsCounter, 0);
    EXPECT_EQ(jobPictures(), 0);
    int jobStarts = 0;
    // Adds 1 for each block of subtype 13, which a run sends once at its start, so the sum is the
    // number of runs.
    for (const auto &l : logOf("scanner", "block")) jobStarts += l.field("sub") == "13";
    EXPECT_EQ(jobStarts, 1) << "one run";
}

TEST_F(MarkLoopTest, PilotTimeLimitEndsAutomaticPilotByTheInjectedClock) {
    head(0, "quiet=1");
    ASSERT_TRUE(open());
    project->settings.pilotTimeoutMinutes[0] = 1;
    auto r = runner(false);
    r->options.pilotMode = 2;
    std::atomic<int64_t> now{0};
    r->nowMs = [&] { return now.load(); };
    // Advances the injected clock by the time asked for but really sleeps 1 ms, so a minute's
    // limit does not take a minute.
    r->sleepMs = [&](int ms) {
        now += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread t([&] { r->pilotLoop(); });
    // The clock moves only when the loop sleeps, so a value above 0 shows that the pilot is under
    // way.
    ASSERT_TRUE(markingtest::waitFor([&] { return now.load() > 0; }));
    EXPECT_TRUE(r->pilotRunning);
    // One minute is 60 seconds; a jump of 61 passes the limit whatever the loop has slept so far.
    now += 61 * 1000;
    ASSERT_TRUE(markingtest::waitFor([&] { return !r->pilotRunning; }));
    t.join();
    EXPECT_TRUE(r->pilotStop);
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), 24001), g_events.end());
}

TEST_F(MarkLoopTest, HostPilotRequestOfTwoPassesEndsAfterTwo) {
    head(0, "quiet=1");
    ASSERT_TRUE(open());
    auto r = runner(false);
    r->options.pilotMode = 2;
    r->pilotRequestKind = 1;
    r->pilotRequestCount = 2;
    // No waiting is needed here: the request runs down from 2 to 0 and ends the loop by itself, so
    // it can run on the test's thread.
    r->sleepMs = [](int) {};
    r->pilotLoop();
    EXPECT_TRUE(r->pilotStop);
    EXPECT_EQ(r->pilotRequestCount.load(), 0);
    EXPECT_EQ(rec.count(MARKDLG_ID_PILOTLASER_ENABLE), 1);
}

TEST_F(MarkLoopTest, StartDuringAutomaticPilotMarksThenResumesThePilot) {
    head(0);
    ASSERT_TRUE(open());
    auto r = runner(false);
    r->options.pilotMode = 2;
    // Pilot outlines, the marked job (its picture: pilot passes end with
    // job 0 and draw none), pilot outlines again.
    struct passes {
        int pilotBefore = 0, pictures = 0, pilotAfter = 0;
    };
    // Reads the log from its start at each call. The first job picture is the divider: outlines
    // logged before it go to one counter, those after it to the other, chosen by the conditional
    // that the increment applies to.
    auto seen = [&] {
        passes p;
        for (const auto &l : logOf("scanner", "")) {
            if (l.ev() == "png" && l.field("path").find("_job") != std::string::npos) ++p.pictures;
            if (l.ev() == "block" && l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL && l.field("flags") == "8")
                ++(p.pictures ? p.pilotAfter : p.pilotBefore);
        }
        return p;
    };
    std::thread t([&] { r->pilotLoop(); });
    ASSERT_TRUE(markingtest::waitFor([&] { return r->pilotRunning.load() && seen().pilotBefore > 0; }));
    // Requested once an outline has been logged, so the count before the picture cannot be 0.
    r->startMarkRequested = true;
    ASSERT_TRUE(markingtest::waitFor([&] { return project->machine.partsCounter == 1; }));
    // The pilot goes on after the marked job.
    EXPECT_TRUE(markingtest::waitFor([&] { return seen().pilotAfter > 0; }));
    EXPECT_TRUE(r->pilotRunning);
    r->stopRequested = true;
    engine->stop(15);
    t.join();
    // Counted again after the join, when the loop can add nothing more.
    const passes p = seen();
    EXPECT_GT(p.pilotBefore, 0);
    EXPECT_EQ(p.pictures, 1);
    EXPECT_GT(p.pilotAfter, 0);
}

}  // namespace
