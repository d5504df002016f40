// The main canvas's commands as a host reaches them: the engine runs its own
// GUI thread, a host thread hands canvas commands to it through the command
// relay and waits for each result. Project files are written by the engine's
// own writer; data inputs are the host-text stand-in, whose hand-overs are
// logged to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "drvx/drvx_geom_array.h"
#include "marking/dataProcessing.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_device.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/keyValueElements.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::mutex eventLock;
std::vector<std::pair<int, int>> events;  // (event, a)

void onResult(int code, int a, int, int, int, double, void *, void *) {
    std::lock_guard<std::mutex> lock(eventLock);
    events.push_back({code, a});
}

int countEvents(int code) {
    std::lock_guard<std::mutex> lock(eventLock);
    int n = 0;
    for (const auto &e : events) n += e.first == code;
    return n;
}

// Runs fn in a host thread of its own; a deadlock fails the program instead
// of hanging it.
void inHostThread(const std::function<void()> &fn) {
    auto task = std::make_shared<std::packaged_task<void()>>(fn);
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "host thread did not finish: deadlock";
        std::fflush(nullptr);
        _exit(3);
    }
    done.get();
}

void onGui(const std::function<void()> &fn) { runInEngineThread(fn); }

int rootCount() {
    int n = 0;
    onGui([&] { n = projectDataPtr->rootGroup->getChildCount(); });
    return n;
}

bool savedFlag() {
    bool b = false;
    onGui([&] { b = projectSavedFlag; });
    return b;
}

entityPrimary *square(double x) {
    projectData *p = projectDataPtr;
    auto *e = new entityPrimary(engineInitPtr, p, p->rootGroup);
    const drvx_point points[] = {{x, 0, 0, 0}, {x + 10, 0, 0, 0}, {x + 10, 10, 0, 0}, {x, 10, 0, 0},
                                 {x, 0, 0, DRVX_POINT_LAST}};
    e->geometry = drvx_geom_realloc(nullptr, 5);
    std::memcpy(e->geometry, points, sizeof points);
    e->pointCount = 5;
    p->rootGroup->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    return e;
}

// A record of the host-text input that answers code.
std::vector<uint8_t> hostTextRecord(int answer) {
    std::vector<uint8_t> r(264, 0);
    r[1] = 1;      // version 1
    r[2] = 264 >> 8;
    r[3] = 264 & 0xFF;
    r[4] = uint8_t(answer >> 24);
    r[5] = uint8_t(answer >> 16);
    r[6] = uint8_t(answer >> 8);
    r[7] = uint8_t(answer);
    return r;
}

std::string inputLog() { return (fs::path(skrvtest::outDir("canvas_commands")) / "inputs.log").string(); }

std::vector<std::string> takeInputLog() {
    std::vector<std::string> lines;
    std::ifstream in(inputLog());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();
    fs::remove(inputLog());
    return lines;
}

int countPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
    int n = 0;
    for (const auto &l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

class CanvasCommandTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const fs::path out = skrvtest::outDir("canvas_commands");
        const fs::path home = out / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("SKRV_STANDIN_INPUT_LOG", inputLog().c_str(), 1);
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitResCallback2", &onResult, NULL), 1);
        ASSERT_NE(switcherPtr, nullptr);
        ASSERT_NE(switcherPtr->getDrawCanvas(), nullptr);
    }
    static void TearDownTestSuite() { skrv_exit_if(); }

    void SetUp() override {
        ASSERT_EQ(skrv_is_active(), 1);
        onGui([] {
            switcherPtr->getDrawCanvas()->deleteAllElements();
            switcherPtr->mayEditGeometry = true;
        });
        dir = fs::path(skrvtest::outDir("canvas_commands")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        takeInputLog();
    }

    // Three squares with host-text inputs answering the given codes (0: no input).
    std::vector<entityBase *> squaresWithInputs(const std::vector<int> &answers, const char *library) {
        std::vector<entityBase *> made;
        for (size_t i = 0; i < answers.size(); i++) {
            entityBase *e = nullptr;
            onGui([&] { e = square(20.0 * i); });
            made.push_back(e);
            if (!answers[i]) continue;
            const std::vector<uint8_t> record = hostTextRecord(answers[i]);
            unsigned uid = 0;
            elementCommandRequest request;
            request.parentUid = static_cast<int>(e->uid);
            request.uid = &uid;
            request.data = record.data();
            request.size = static_cast<int>(record.size());
            request.library = library;
            inHostThread([&] {
                EXPECT_EQ(canvasCommandRelay().execute(TOOLBAR_CMD_CREATE_INPUT_ELEMENT, static_cast<void *>(&request)),
                          RUVO_OK);
            });
            EXPECT_NE(uid, 0u);
        }
        return made;
    }

    fs::path dir;
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(CanvasCommandTest, LoadsAndSavesFromAHostThread) {
    onGui([] {
        square(0);
        square(20);
    });
    const std::string saved = (dir / "two.skrvp").string();
    const std::string payload = (dir / "two.skrvv").string();
    const std::string text = (dir / "notes.txt").string();
    std::ofstream(text) << "not a project\n";
    commandRelay &relay = canvasCommandRelay();
    inHostThread([&] {
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_SAVE_PROJECT, wxString(saved)), RUVO_OK);
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_SAVE_PAYLOAD, wxString(payload)), RUVO_OK);
    });
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_TRUE(savedFlag());

    // A third element, unsaved: failing loads keep it and the changed state.
    onGui([] {
        square(40);
        projectSavedFlag = false;
    });
    inHostThread([&] {
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PROJECT, wxString((dir / "missing.skrvp").string())),
                  RUVO_ERROR_OPEN_FILE);
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PROJECT, wxString(text)), RUVO_ERROR_READ_FILE);
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT, wxString(text)), RUVO_ERROR_READ_FILE);
    });
    EXPECT_EQ(rootCount(), 3);
    EXPECT_FALSE(savedFlag());

    // The saved project comes back whole and unchanged.
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PROJECT, wxString(saved)), RUVO_OK); });
    EXPECT_EQ(rootCount(), 2);
    EXPECT_TRUE(savedFlag());
    EXPECT_EQ(getProjectFilePath(), wxString(saved));

    // Append adds, hardware settings keep every element, payload and
    // geometry replace them.
    const int loadedBefore = countEvents(SKRV_EVENT_PROJECT_LOADED);
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_APPEND_PROJECT, wxString(saved)), RUVO_OK); });
    EXPECT_EQ(rootCount(), 4);
    EXPECT_EQ(countEvents(SKRV_EVENT_PROJECT_LOADED), loadedBefore + 1);
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_HW_PROJECT, wxString(saved)), RUVO_OK); });
    EXPECT_EQ(rootCount(), 4);
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT, wxString(payload)), RUVO_OK); });
    EXPECT_EQ(rootCount(), 2);
    onGui([] { square(60); });
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_GEOMETRY_PROJECT, wxString(saved)), RUVO_OK); });
    EXPECT_EQ(rootCount(), 2);

    // The process sub-project: the loader's code, the elements in their group.
    inHostThread([&] {
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PROC_PROJECT, wxString((dir / "missing.skrvp").string())),
                  RUVO_ERROR_OPEN_FILE);
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PROC_PROJECT, wxString(saved)), RUVO_OK);
    });
    int processChildren = 0;
    onGui([&] { processChildren = projectDataPtr->sliceProcessGroup->getChildCount(); });
    EXPECT_EQ(processChildren, 2);

    // A folder that cannot be written: the writer's code, and the project
    // still counts as changed.
    onGui([] { projectSavedFlag = false; });
    const std::string blocked = (fs::path(text) / "sub.skrvp").string();
    inHostThread([&] {
        EXPECT_NE(relay.execute(TOOLBAR_CMD_SAVE_PROJECT, wxString(blocked)), RUVO_OK);
        EXPECT_NE(relay.execute(TOOLBAR_CMD_SAVE_PENS, wxString(blocked)), RUVO_OK);
        EXPECT_NE(relay.execute(TOOLBAR_CMD_SAVE_PAYLOAD, wxString(blocked)), RUVO_OK);
    });
    EXPECT_FALSE(savedFlag());
}

TEST_F(CanvasCommandTest, PensOnlyKeepsThePensBeyondTheFile) {
    commandRelay &relay = canvasCommandRelay();
    const std::string pens = (dir / "three.skrvp").string();
    auto powers = [] {
        std::vector<int> out;
        onGui([&] {
            for (penData *p : *projectDataPtr->penLists[0]) out.push_back(p->power);
        });
        return out;
    };
    onGui([] {
        wxString name;
        while (projectDataPtr->penLists[0]->size() < 3) addPen(&name, projectDataPtr);
        for (int i = 0; i < 3; i++) (*projectDataPtr->penLists[0])[i]->power = 10 + i;
    });
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SAVE_PENS, wxString(pens)), RUVO_OK); });
    onGui([] {
        wxString name;
        addPens(2, projectDataPtr, &name);
        for (int i = 0; i < 5; i++) (*projectDataPtr->penLists[0])[i]->power = 100 + i;
    });
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PENS, wxString(pens)), RUVO_OK); });
    EXPECT_EQ(powers(), (std::vector<int>{10, 11, 12, 103, 104}));
}

TEST_F(CanvasCommandTest, InputsReachTheDataInputs) {
    commandRelay &relay = canvasCommandRelay();
    // Nothing to take the text: 5, also on an empty root.
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SET_INPUT_2, wxString("x")), RUVO_ERROR_NO_MORE_DATA); });
    squaresWithInputs({0, 0}, "pexo_input_hosttext");
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SET_INPUT_2, wxString("x")), RUVO_ERROR_NO_MORE_DATA); });

    // One answering 1 among 3 and 7: 1; every input got the text, and the
    // elements were refreshed.
    onGui([] { switcherPtr->getDrawCanvas()->deleteAllElements(); });
    squaresWithInputs({3, 1, 7}, "pexo_input_hosttext");
    takeInputLog();
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SET_INPUT_2, wxString("abc")), RUVO_OK); });
    std::vector<std::string> log = takeInputLog();
    EXPECT_EQ(countPrefix(log, "set 0x40000 0 abc"), 3);
    EXPECT_GE(countPrefix(log, "output abc"), 3);

    // Queued: the text arrives, nothing is refreshed.
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_QUEUE_INPUT_3, wxString("q")), RUVO_OK); });
    log = takeInputLog();
    EXPECT_EQ(countPrefix(log, "set 0x80000 1 q"), 3);
    EXPECT_EQ(countPrefix(log, "output"), 0);

    // Without a 1 the last answer counts.
    onGui([] { switcherPtr->getDrawCanvas()->deleteAllElements(); });
    squaresWithInputs({3, 7}, "pexo_input_hosttext");
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SET_INPUT_5, wxString("z")), 7); });
    EXPECT_EQ(countPrefix(takeInputLog(), "set 0x200000 0 z"), 2);

    // A value the marking run passes on from its own thread: the elements
    // are refreshed in the GUI thread.
    int fromRun = 0;
    inHostThread([&] {
        fromRun = DrawCanvas::setInputs(nullptr, projectDataPtr->rootGroup, 2, "m", false);
    });
    onGui([] {});
    EXPECT_EQ(fromRun, 7);
    log = takeInputLog();
    EXPECT_EQ(countPrefix(log, "set 0x40000 0 m"), 2);
    EXPECT_GE(countPrefix(log, "output m"), 2);

    // Type 7 goes on the channel of type 5; a null element is 24.
    int typeSeven = 0, none = 0;
    onGui([&] {
        typeSeven = DrawCanvas::setInputs(switcherPtr->getDrawCanvas(), projectDataPtr->rootGroup, 7, "s", true);
        none = DrawCanvas::setInputs(switcherPtr->getDrawCanvas(), nullptr, 2, "s", true);
    });
    EXPECT_EQ(typeSeven, 7);
    EXPECT_EQ(none, RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(countPrefix(takeInputLog(), "set 0x200000 1 s"), 2);

    // A data input without the entry is passed over with 5.
    onGui([] { switcherPtr->getDrawCanvas()->deleteAllElements(); });
    squaresWithInputs({1}, "pexo_input_serialnum");
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SET_INPUT_2, wxString("x")), RUVO_ERROR_NO_MORE_DATA); });
}

TEST_F(CanvasCommandTest, ARunRefusesWhatWouldDisturbIt) {
    commandRelay &relay = canvasCommandRelay();
    squaresWithInputs({1}, "pexo_input_hosttext");
    const std::string saved = (dir / "one.skrvp").string();
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SAVE_PROJECT, wxString(saved)), RUVO_OK); });
    // A run that lasts until the test lets it end.
    std::promise<void> release;
    std::shared_future<void> ended = release.get_future().share();
    ASSERT_TRUE(startMarkingRunThread([ended] { ended.wait(); }));
    inHostThread([&] {
        for (int id : {TOOLBAR_CMD_SET_INPUT_2, TOOLBAR_CMD_SET_INPUT_3, TOOLBAR_CMD_SET_INPUT_4, TOOLBAR_CMD_SET_INPUT_5})
            EXPECT_EQ(relay.execute(id, wxString("r")), RUVO_ERROR_BUSY) << id;
        for (int id : {TOOLBAR_CMD_QUEUE_INPUT_2, TOOLBAR_CMD_QUEUE_INPUT_3, TOOLBAR_CMD_QUEUE_INPUT_4,
                       TOOLBAR_CMD_QUEUE_INPUT_5})
            EXPECT_EQ(relay.execute(id, wxString("r")), RUVO_OK) << id;
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_CLOSE_DEVICES, static_cast<void *>(nullptr)), RUVO_ERROR_BUSY);
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_PROJECT, wxString(saved)), RUVO_ERROR_BUSY);
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_LOAD_HW_PROJECT, wxString(saved)), RUVO_ERROR_BUSY);
    });
    EXPECT_EQ(countPrefix(takeInputLog(), "set"), 4);
    release.set_value();
    onGui([] { switcherPtr->endMarkingRuns(); });
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_SET_INPUT_2, wxString("r")), RUVO_OK); });
}

TEST_F(CanvasCommandTest, ViewsEngineAndPens) {
    commandRelay &relay = canvasCommandRelay();
    inHostThread([&] {
        EXPECT_EQ(relay.execute(1057, static_cast<void *>(nullptr)), RUVO_OK);
        EXPECT_EQ(relay.execute(1056, static_cast<void *>(nullptr)), RUVO_OK);
        // An id the canvas does not carry out ends the wait at once.
        EXPECT_EQ(relay.execute(1099, static_cast<void *>(nullptr)), RUVO_ERROR_INVALID_INPUT);
    });
    int view = 0;
    onGui([&] { view = switcherPtr->getViewType(); });
    EXPECT_EQ(view, 1);

    // Closing the devices deletes the marking engine object.
    onGui([] {
        if (!dataProcessingPtr) dataProcessingPtr = new dataProcessing(projectDataPtr, nullptr, engineInitPtr);
    });
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_CLOSE_DEVICES, static_cast<void *>(nullptr)), RUVO_OK); });
    EXPECT_EQ(dataProcessingPtr, nullptr);

    // Marking a slice without a ready engine says why and starts nothing.
    entityBase *e = nullptr;
    onGui([&] { e = square(0); });
    relay.executeAsync(TOOLBAR_CMD_MARK_SLICE, e, 0);
    onGui([] {});
    bool errorShown = false;
    for (const ruvoMessageBoxCall &call : boxes.calls()) errorShown |= call.caption == "Error";
    EXPECT_TRUE(errorShown);
    EXPECT_FALSE(isMarkingRunActive());

    // Deleting the default pen 0 moves every element onto the pens that remain.
    std::vector<uint16_t> pens;
    onGui([&] {
        DrawCanvas *canvas = switcherPtr->getDrawCanvas();
        canvas->deleteAllElements();
        wxString name;
        while (projectDataPtr->penLists[0]->size() < 3) addPen(&name, projectDataPtr);
        for (uint16_t pen : {0, 1, 2}) square(pen * 20.0)->record.pens[0] = pen;
        DrawCanvas::deletePen(projectDataPtr, 0);
        for (entityBase *c : projectDataPtr->rootGroup->children) pens.push_back(c->record.pens[0]);
    });
    EXPECT_EQ(pens, (std::vector<uint16_t>{0, 0, 1}));
}

TEST_F(CanvasCommandTest, EstimatedTimeInMilliseconds) {
    // A square and a focus move of 15 mm at 10 mm/s: 1.5 s of axis time,
    // the square's own time, and the time the walk itself takes.
    onGui([] { square(0); });
    int squareMs = -1, ms = -1, rc = 0;
    long long commandMs = 0;
    inHostThread([&] {
        ASSERT_EQ(canvasCommandRelay().execute(TOOLBAR_CMD_GET_EST_MARK_TIME, &squareMs), RUVO_OK);
        unsigned uid = 0;
        ASSERT_EQ(skrv_create_element(&uid, "PriZShifter", 0, "HeadNum", 0, "MoveX", 15000, "SpeedX", 10000, "Delay",
                                      0, "Flags", "XEnable", nullptr),
                  RUVO_OK);
        const auto start = std::chrono::steady_clock::now();
        rc = canvasCommandRelay().execute(TOOLBAR_CMD_GET_EST_MARK_TIME, &ms);
        commandMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    });
    EXPECT_EQ(rc, RUVO_OK);
    // The walk is part of the command (each element's share is counted in
    // whole milliseconds), and the square's estimate alone is at least its
    // own time.
    EXPECT_GE(ms, 1500);
    EXPECT_LE(ms, 1500 + squareMs + commandMs + 5);
}

}  // namespace

// A host's import command reads a drawing into the project; a silent import
// of a broken or missing file gives its code and leaves the project alone.
TEST_F(CanvasCommandTest, ImportFromAHostThread) {
    const std::string plt = (dir / "square.plt").string();
    std::ofstream(plt) << "IN;SP1;PU0,0;PD1000,0,1000,1000,0,1000,0,0;PU;";
    const std::string truncated = (dir / "cut.plt").string();
    std::ofstream(truncated) << "IN;SP1;PU0,0;PD400,";
    commandRelay &relay = canvasCommandRelay();
    onGui([] { projectSavedFlag = true; });
    inHostThread([&] {
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_IMPORT, 137, wxString(truncated)), RUVO_ERROR_READ_FILE);
        EXPECT_NE(relay.execute(TOOLBAR_CMD_IMPORT, 137, wxString((dir / "missing.plt").string())), RUVO_OK);
    });
    EXPECT_EQ(rootCount(), 0);
    EXPECT_TRUE(savedFlag());
    inHostThread([&] { EXPECT_EQ(relay.execute(TOOLBAR_CMD_IMPORT, 137, wxString(plt)), RUVO_OK); });
    ASSERT_EQ(rootCount(), 1);
    EXPECT_FALSE(savedFlag());
    // 100 units are 1 mm: the square's box is 10 mm wide.
    double width = 0;
    onGui([&] {
        entityBase *e = projectDataPtr->rootGroup->children.front();
        width = e->cornerBottomRight.x - e->cornerTopLeft.x;
    });
    EXPECT_NEAR(width, 10.0, 0.01);
}
