// The mark dialogs as windows under the test display: the full dialog with
// its keys and pages against the real engine and the simulated scanner, and
// the compact dialog. Message boxes go to the recorder; the machine states
// go to a real MQTT broker.
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "hermes_peer.h"
#include "markingTestEnv.h"
#include "marking/links/factoryLinks.h"
#include "markui/mark/DlgMark.h"
#include "markui/mark/DlgMarkSimple.h"
#include "shell/startup/elementPluginStartup.h"
#include "ruvo_controls.h"
#include "model/result_callback.h"
#include "skrvtest/mosquitto.h"
#include "skrvtest/events.h"
#include "skrvtest/mqtt_subscriber.h"
#include "skrvtest/wx.h"

namespace {

using markingtest::engineTest;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("markui_dialogs"));

// The mark thread and the dialog in the GUI thread both report: the
// callback records under a lock, and the test keeps what it took.
skrvtest::ResultEvents g_events;
std::vector<skrvtest::resultEvent> g_seen;
void recordEvent(int event, int a, int b, int, int, double) {
    if (event == 8 || event == 21 || event == 9) g_events.add(event, a, b);
}
bool sawEvent(int event, int a) {
    for (const skrvtest::resultEvent &e : g_events.take()) g_seen.push_back(e);
    return std::any_of(g_seen.begin(), g_seen.end(),
                       [&](const skrvtest::resultEvent &e) { return e.code == event && e.a == a; });
}

class MarkDialogTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        g_events.take();
        g_seen.clear();
        setResultCallback(recordEvent);
        installMarkDialogServices();
        installFactoryLinkHooks();
        // A 10 mm square about the field's centre.
        markingtest::addPrimary(project, project->rootGroup, {{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}}});
    }
    void TearDown() override {
        setResultCallback(nullptr);
        engineTest::TearDown();
    }
    int jobPictures() const {
        int n = 0;
        for (const auto &l : logOf("scanner", "png"))
            if (l.field("path").find("_job") != std::string::npos) ++n;
        return n;
    }
    static void key(wxWindow *w, int code, int modifiers = 0) {
        wxKeyEvent k(wxEVT_CHAR_HOOK);
        k.m_keyCode = code;
        k.SetEventObject(w);
        k.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        k.m_altDown = (modifiers & wxMOD_ALT) != 0;
        w->GetEventHandler()->ProcessEvent(k);
    }
    static void click(wxWindow *control) {
        ASSERT_NE(control, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, control->GetId());
        e.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(e);
    }
};

TEST_F(MarkDialogTest, F3MarksTheSquareCountsThePartAndReportsTheStates) {
    if (!skrvtest::MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    skrvtest::MosquittoBroker broker;
    std::string why;
    ASSERT_TRUE(broker.start(&why)) << why;
    MqttSubscriber sub(broker.host(), broker.port());
    ASSERT_TRUE(sub.waitSubscribed());
    machineSettings &m = project->machine;
    writeTextField(m.mqttBroker, sizeof m.mqttBroker, broker.host());
    m.mqttPort = broker.port();
    writeTextField(m.mqttTopicBase, sizeof m.mqttTopicBase, "/line/");
    projectDataPtr = project;  // the link reads its broker from the machine settings
    mqttSocket = new MQTTSocket;
    mqttSocket->setClientId("M1");
    mqttSocket->setTopicBase(m.mqttTopicBase);
    ASSERT_EQ(mqttSocket->open(), RUVO_OK);

    head(0);
    ASSERT_TRUE(open());
    m.partsCounter = 7;
    auto *dialog = new DlgMark(project, nullptr, project->selectionGroup, false, &init, false, 0, 0);
    dialog->Show();
    skrvtest::drainEvents(300);
    EXPECT_TRUE(sawEvent(8, 1)) << "opening reports the parts counter";
    EXPECT_TRUE(skrvtest::saveScreenshot(dialog, skrvtest::outDir("markui_dialogs") + "/dlgmark.png"));

    key(dialog, WXK_F3);
    ASSERT_TRUE(skrvtest::waitFor([&] { return jobPictures() == 1 && !dialog->isMarking(); }, 30000));
    skrvtest::drainEvents(200);
    EXPECT_EQ(m.partsCounter, 8);
    auto *counter = dynamic_cast<wxStaticText *>(dialog->findControl("m_partsCounterText"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->GetLabel(), "8");
    // The run's blocks: the square's corners went to the scanner.
    bool corner = false;
    for (const auto &l : logOf("scanner", "block")) corner = corner || l.raw.find("[5000,5000,") != std::string::npos;
    EXPECT_TRUE(corner);

    // Esc closes the dialog (it is not modal here: the cancel only ends it).
    key(dialog, WXK_ESCAPE);
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    dialog->OnButtonClick(cancel);
    delete dialog;
    EXPECT_TRUE(sawEvent(21, 1));
    std::vector<std::string> states;
    skrvtest::waitFor(
        [&] {
            states.clear();
            for (auto &msg : sub.waitFor(0, 0))
                if (msg.first == "/line/M1/state/") states.push_back(msg.second);
            return !states.empty() && states.back() == "IDLE";
        },
        30000);
    // READY when the dialog opens, MARKING and READY for the run, IDLE at the end.
    std::vector<std::string> expected = {"READY", "MARKING", "READY", "IDLE"};
    EXPECT_EQ(states, expected);
    delete mqttSocket;
    mqttSocket = nullptr;
    projectDataPtr = nullptr;
}

TEST_F(MarkDialogTest, ASecondStartStopsTheRunAndCancelDuringARunKeepsTheDialog) {
    head(0, "busyms=1500");
    ASSERT_TRUE(open());
    auto *dialog = new DlgMark(project, nullptr, project->selectionGroup, false, &init, false, 0, 0);
    dialog->Show();
    skrvtest::drainEvents(100);
    wxCommandEvent start(wxEVT_BUTTON, MARKDLG_ID_START_MARKING);
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    // A run holds the head busy for 1.5 s after the end of its data: the
    // clicks below land in that time, while the run still runs.
    auto streamEnds = [&] {
        size_t n = 0;
        for (const auto &l : logOf("scanner", "block")) n += l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRLEND;
        return n;
    };
    auto startAndWaitForTheHead = [&] {
        const size_t before = streamEnds();
        dialog->OnButtonClick(start);
        return skrvtest::waitFor([&] { return streamEnds() > before && dialog->isMarking(); }, 30000);
    };
    ASSERT_TRUE(startAndWaitForTheHead());
    dialog->OnButtonClick(start);  // a second start stops, starts nothing
    ASSERT_TRUE(skrvtest::waitFor([&] { return !dialog->isMarking(); }, 30000));
    EXPECT_EQ(project->machine.partsCounter, 0);

    ASSERT_TRUE(startAndWaitForTheHead());
    dialog->OnButtonClick(cancel);  // only stops the run
    EXPECT_TRUE(dialog->IsShown());
    ASSERT_TRUE(skrvtest::waitFor([&] { return !dialog->isMarking(); }, 30000));
    skrvtest::drainEvents(100);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(project->machine.partsCounter, 0);
    delete dialog;
}

TEST_F(MarkDialogTest, PauseSensorHaltResumeRefusedAndOverride) {
    head(0, "busyms=2000");
    process(0);  // the external sensor's controller
    const uint32_t caps = RUVO_SCANNER_CAP_HALT;
    std::memcpy(&project->cardInfo[0][RUVO_SCANNER_INFO_CAPS], &caps, 4);
    ASSERT_TRUE(open());
    auto *dialog = new DlgMark(project, nullptr, project->selectionGroup, false, &init, false, 0, 0);
    dialog->Show();
    skrvtest::drainEvents(100);
    key(dialog, WXK_F3);
    ASSERT_TRUE(skrvtest::waitFor([&] { return dataProcessingPtr->isRunning(); }, 30000));
    // A progress start enables pause and override.
    dialog->setProgressValues(10, 0, wxString());
    auto *pause = dialog->findControl("m_pauseSlices");
    auto *status = dynamic_cast<wxStaticText *>(dialog->findControl("m_pauseStatus"));
    ASSERT_TRUE(pause && status);
    click(pause);
    EXPECT_TRUE(dialog->isPaused());
    EXPECT_EQ(status->GetLabel(), "Paused");
    // The external sensor halts too.
    simCommand(dataProcessingPtr->getProcessController(0), "halt=1");
    ASSERT_TRUE(skrvtest::waitFor(
        [&] {
            const wxString text = getMarkDlgErrorMessage();
            return !text.empty() && !text.Contains("Manual interruption");
        },
        30000));
    const wxString sensorText = getMarkDlgErrorMessage();
    click(pause);  // resume: refused while the sensor holds
    skrvtest::drainEvents(200);
    EXPECT_EQ(dialog->getMessageText(), sensorText) << "the sensor's text, not the resume";
    // Override: confirm, every halt released, "Running".
    boxes->pushAnswer(wxYES);
    click(dialog->findControl("m_overrideHalt"));
    EXPECT_EQ(status->GetLabel(), "Running");
    EXPECT_FALSE(dialog->isPaused());
    dataProcessingPtr->stop(15);
    ASSERT_TRUE(skrvtest::waitFor([&] { return !dialog->isMarking(); }, 30000));
    delete dialog;
}

TEST_F(MarkDialogTest, ManualLimitsJumpAndGeometryShift) {
    head(0);
    project->settings.fieldOffsetX[0] = -50000;
    project->settings.fieldSizeX[0] = 100000;
    ASSERT_TRUE(open());
    auto *dialog = new DlgMark(project, nullptr, project->selectionGroup, false, &init, false, 0, 0);
    dialog->Show();
    skrvtest::drainEvents(100);
    // X 60 becomes 50 for a head from -50 mm, 100 mm wide; the jump lands there.
    auto *x = dynamic_cast<ruvoFloatCtrl *>(dialog->findControl("m_manualXField"));
    ASSERT_NE(x, nullptr);
    x->wxTextCtrl::SetValue("60");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, x->GetId());
    dialog->OnButtonClick(enter);
    EXPECT_DOUBLE_EQ(dialog->manualX(), 50.0);
    click(dialog->findControl("m_manualJump"));
    bool landed = false;
    for (const auto &l : logOf("scanner", "block")) landed = landed || l.raw.find("[50000,") != std::string::npos;
    EXPECT_TRUE(landed);

    // Shift right by 0.1 mm: the next run's vectors move by 0.1 mm.
    click(dialog->findControl("m_shiftRight"));
    {
        drvx_matrix m;
        ASSERT_TRUE(copyOutMtx(&m));
        EXPECT_NEAR(m.e[3], 0.1, 1e-9);
    }
    const int before = jobPictures();
    key(dialog, WXK_F3);
    ASSERT_TRUE(skrvtest::waitFor([&] { return jobPictures() == before + 1 && !dialog->isMarking(); }, 30000));
    bool shifted = false;
    for (const auto &l : logOf("scanner", "block")) shifted = shifted || l.raw.find("[5100,5000,") != std::string::npos;
    EXPECT_TRUE(shifted);
    skrvtest::drainEvents(100);
    // Reset drops the correction.
    click(dialog->findControl("m_geometryReset"));
    drvx_matrix none;
    EXPECT_FALSE(copyOutMtx(&none));
    delete dialog;
}

TEST_F(MarkDialogTest, SimpleDialogWithTheTargetReachedClosesWithoutARun) {
    head(0);
    ASSERT_TRUE(open());
    project->settings.partsCounterLimit = 3;
    project->machine.partsCounter = 3;
    auto *dialog = new DlgMarkSimple(project, nullptr, project->selectionGroup, true, &init, false);
    dialog->Show();
    wxCommandEvent start(wxEVT_BUTTON, MARKDLG_ID_START_MARKING);
    dialog->OnButtonClick(start);
    ASSERT_TRUE(skrvtest::waitFor([&] { return !dialog->isMarking(); }, 30000));
    skrvtest::drainEvents(200);
    EXPECT_EQ(jobPictures(), 0);
    delete dialog;
    EXPECT_TRUE(sawEvent(21, 1));
}

TEST_F(MarkDialogTest, TheCloseBoxIsRefusedDuringAHermesTransport) {
    head(0);
    ASSERT_TRUE(open());
    auto *dialog = new DlgMark(project, nullptr, project->selectionGroup, false, &init, false, 0, 0);
    dialog->Show();
    wxCloseEvent idle(wxEVT_CLOSE_WINDOW);
    idle.SetCanVeto(true);
    dialog->GetEventHandler()->ProcessEvent(idle);
    EXPECT_FALSE(idle.GetVeto()) << "no hand-over: the close box turns into the cancel";
    // The previous machine offers a board: the transport runs.
    dialog->setHermesPrevState(4, false);
    wxCloseEvent busy(wxEVT_CLOSE_WINDOW);
    busy.SetCanVeto(true);
    dialog->GetEventHandler()->ProcessEvent(busy);
    EXPECT_TRUE(busy.GetVeto());
    delete dialog;
}

// A whole board cycle of the mark dialog in a line, against a previous
// and a next machine on loopback that speak the line protocol: the board is
// offered, taken in, marked, offered on and moved out with the conveyor.
TEST_F(MarkDialogTest, AHermesBoardCycleWithBothNeighbours) {
    head(0);
    motion(0);
    // The conveyor moves through the motion element, as in the designer.
    ASSERT_GT(createEngineElementPlugins(project, &init, true, wxString::FromUTF8(ELEMENT_PLUGIN_BASE)), 0);
    machineSettings &m = project->machine;
    HermesPeer prev, next;
    writeTextField(m.hermesPreviousHost, sizeof m.hermesPreviousHost, "127.0.0.1");
    m.hermesPreviousPort = prev.listenAny();
    {
        HermesPeer probe;
        m.hermesNextPort = probe.listenAny();
    }
    m.factoryLinkFlags = FACTORY_LINK_HERMES;
    m.conveyorOutput = 0;
    m.conveyorAxis = 0;
    m.transportFinishedDistance = 50000;
    projectDataPtr = project;  // the link reads its neighbours from the machine settings
    ASSERT_TRUE(open());
    hermesSocket = new HermesSocket;
    ASSERT_EQ(hermesSocket->open(), RUVO_OK);
    ASSERT_TRUE(prev.accept());
    ASSERT_NE(prev.receiveNotPing().find("<ServiceDescription"), std::string::npos);
    ASSERT_TRUE(prev.sendMessage("<ServiceDescription MachineId=\"UP\" LaneId=\"1\" Version=\"1.2\"/>"));
    ASSERT_TRUE(next.connectTo(m.hermesNextPort));
    ASSERT_TRUE(next.sendMessage("<ServiceDescription MachineId=\"DOWN\" LaneId=\"1\" Version=\"1.2\"/>"));
    ASSERT_NE(next.receiveNotPing().find("<ServiceDescription"), std::string::npos);
    ASSERT_TRUE(skrvtest::waitFor([] { return hermesSocket->getPrevState() == 3 && hermesSocket->getNextState() == 3; },
                                  30000));

    auto *dialog = new DlgMark(project, nullptr, project->selectionGroup, false, &init, false, 0, 0);
    // The dialog's enabling and disabling of marking, in the order it
    // handles them: both come in queued, and one can follow the other
    // before the test looks at the state.
    std::vector<int> switches;
    dialog->Bind(wxEVT_BUTTON, [&](wxCommandEvent &e) {
        if (e.GetId() == MARKDLG_ID_ENABLE_MARKING || e.GetId() == MARKDLG_ID_DISABLE_MARKING)
            switches.push_back(e.GetId());
        e.Skip();
    });
    dialog->Show();
    EXPECT_NE(prev.receiveNotPing().find("<MachineReady"), std::string::npos) << "ready as the dialog opens";
    // Whatever the dialog does happens on its queued commands.
    auto pump = [](const std::function<bool()> &until, int ms) { return skrvtest::waitFor(until, ms); };
    // Conveyor moves the motion controller took: open-ended, relative, axis 0.
    auto moves = [this] {
        int n = 0;
        for (const auto &l : logOf("motion", "block"))
            if (l.sub() == 5) ++n;
        return n;
    };

    // The previous machine offers a board: the conveyor starts, the
    // transport is asked for; "transport finished" stops it and starts the run.
    ASSERT_TRUE(prev.sendMessage("<BoardAvailable BoardId=\"B-1\" BoardIdCreatedBy=\"UP\" FailedBoard=\"1\"/>"));
    std::string start;
    ASSERT_TRUE(pump([&] { return !(start = prev.receiveNotPing(50)).empty(); }, 30000));
    EXPECT_NE(start.find("<StartTransport"), std::string::npos) << start;
    ASSERT_TRUE(pump([&] { return moves() == 1; }, 30000)) << "the conveyor takes the board in";
    ASSERT_TRUE(prev.sendMessage("<TransportFinished TransferState=\"3\" BoardId=\"B-1\"/>"));
    std::string stop;
    ASSERT_TRUE(pump([&] { return !(stop = prev.receiveNotPing(50)).empty(); }, 30000));
    EXPECT_NE(stop.find("<StopTransport"), std::string::npos) << stop;
    ASSERT_TRUE(pump([&] { return jobPictures() == 1 && !dialog->isMarking(); }, 30000)) << "the board is marked";
    ASSERT_TRUE(pump([&] { return dialog->getHermes()->boardDone(); }, 30000));
    EXPECT_FALSE(dialog->isMarkingEnabled()) << "no second run while the marked board waits";
    ASSERT_TRUE(pump([&] { return !switches.empty() && switches.back() == MARKDLG_ID_DISABLE_MARKING; }, 30000));
    skrvtest::drainEvents(0);  // what the ended loop queued before it ended
    EXPECT_EQ(switches.back(), MARKDLG_ID_DISABLE_MARKING);
    EXPECT_FALSE(dialog->isMarkingEnabled());
    const size_t firstBoardSwitches = switches.size();

    // The previous machine has the next board; the next machine is ready:
    // the board is offered on, and the next machine's transport moves it out.
    ASSERT_TRUE(prev.sendMessage("<BoardAvailable BoardId=\"B-2\" BoardIdCreatedBy=\"UP\" FailedBoard=\"1\"/>"));
    ASSERT_TRUE(next.sendMessage("<MachineReady FailedBoard=\"0\"/>"));
    std::string available;
    ASSERT_TRUE(pump([&] { return !(available = next.receiveNotPing(50)).empty(); }, 30000));
    EXPECT_NE(available.find("<BoardAvailable"), std::string::npos) << available;
    ASSERT_TRUE(next.sendMessage("<StartTransport BoardId=\"B-1\"/>"));
    // The marked board leaves before the new one is reported in (the
    // crossed order has a test of its own).
    ASSERT_TRUE(pump([&] { return !dialog->getHermes()->boardPresent(); }, 30000));
    // The same move takes the next board in: the previous machine hears
    // this machine is ready again and is asked for the transport.
    std::string ready;
    ASSERT_TRUE(pump([&] { return !(ready = prev.receiveNotPing(50)).empty(); }, 30000));
    EXPECT_NE(ready.find("<MachineReady"), std::string::npos) << ready;
    ASSERT_TRUE(pump([&] { return !(start = prev.receiveNotPing(50)).empty(); }, 30000));
    EXPECT_NE(start.find("<StartTransport"), std::string::npos) << start;
    ASSERT_TRUE(pump([&] { return moves() == 2; }, 30000)) << "one move takes the marked board out and the next in";
    ASSERT_TRUE(prev.sendMessage("<TransportFinished TransferState=\"3\" BoardId=\"B-2\"/>"));
    std::string finished;
    ASSERT_TRUE(pump([&] { return !(finished = next.receiveNotPing(50)).empty(); }, 30000));
    EXPECT_NE(finished.find("<TransportFinished"), std::string::npos) << finished;
    ASSERT_TRUE(next.sendMessage("<StopTransport TransferState=\"3\" BoardId=\"B-1\"/>"));
    std::string stopped;
    ASSERT_TRUE(pump([&] { return !(stopped = prev.receiveNotPing(50)).empty(); }, 30000));
    EXPECT_NE(stopped.find("<StopTransport"), std::string::npos) << stopped;
    EXPECT_TRUE(pump([&] { return jobPictures() == 2 && !dialog->isMarking(); }, 30000)) << "the next board is marked";
    // The board that left enabled marking; the next one, marked, disables
    // it again until it has left in its turn.
    ASSERT_TRUE(pump([&] { return dialog->getHermes()->boardDone() && switches.size() >= firstBoardSwitches + 2; },
                     30000));
    skrvtest::drainEvents(0);  // what the ended loop queued before it ended
    const std::vector<int> secondBoard(switches.begin() + firstBoardSwitches, switches.end());
    EXPECT_EQ(secondBoard, (std::vector<int>{MARKDLG_ID_ENABLE_MARKING, MARKDLG_ID_DISABLE_MARKING}))
        << "the board has left: marking again, until the next board is marked";
    EXPECT_FALSE(dialog->isMarkingEnabled());

    // Both moves: axis 0 only, relative, 100000 mm at 1000 mm/s (in µm).
    for (const auto &l : logOf("motion", "block")) {
        if (l.sub() == 5) {
            EXPECT_EQ(l.field("data").substr(0, 24), "010100000000000005f5e100") << l.raw;
        }
    }
    EXPECT_EQ(moves(), 2);
    wxCloseEvent idle(wxEVT_CLOSE_WINDOW);
    idle.SetCanVeto(true);
    dialog->GetEventHandler()->ProcessEvent(idle);
    EXPECT_FALSE(idle.GetVeto()) << "no hand-over in progress: the close box closes";

    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    dialog->OnButtonClick(cancel);
    delete dialog;
    delete hermesSocket;
    hermesSocket = nullptr;
    projectDataPtr = nullptr;
    delete engine;
    engine = nullptr;
    releaseEngineElementPlugins();
}

}  // namespace
