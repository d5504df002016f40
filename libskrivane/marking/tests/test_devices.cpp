// Opening and closing the configured devices against the simulated
// plug-ins: the order, the callback ids and configuration texts each device
// sees, the failures that close everything again, and the operating hours.
#include <wx/filename.h>

#include <algorithm>
#include <ctime>

#include "markingTestEnv.h"
#include "model/machineSettings.h"

namespace {

using markingtest::engineTest;
using markingtest::simLine;

// Drives the engine's opening and closing of devices against simulated plug-ins and judges it
// mostly by the log those plug-ins write. A test configures devices through the fixture's helpers,
// calls open(), and then compares log lines, engine pointers and recorded message boxes. Two
// helpers condense the log into short words, one for setting up and one for tearing down, so that
// a whole sequence can be compared as one list. Configuration has to be finished before open(),
// and the closing calls appear in the log only after close() or the engine's deletion.
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_devices"));

// Converts to UTF-8 so that messages can be searched and printed as standard strings.
std::string text(const wxString &s) { return std::string(s.utf8_str()); }

// The calls that set devices up, one word each, in the order the
// simulators saw them.
std::vector<std::string> setupCalls(const std::vector<simLine> &lines) {
    // Events not named below are skipped, so a simulator may log more without breaking the
    // expected lists.
    std::vector<std::string> out;
    for (const simLine &l : lines) {
        // The prefix is the device kind without an id, so two heads both read "scanner:". In the
        // list they are told apart by their callback words, 10 and 11.
        std::string ev = l.ev(), d = l.dev() + ":";
        if (ev == "create")
            out.push_back(d + "create" + l.field("flags"));
        else if (ev == "callback")
            out.push_back(d + "callback" + std::to_string(l.id()));
        else if (ev == "loaded")
            out.push_back(d + "loaded " + l.field("text"));
        else if (ev == "config")
            out.push_back(d + l.field("name") + "=" + l.field("value"));
        else if (ev == "init")
            out.push_back(d + "init");
        else if (ev == "num")
            out.push_back(d + "num" + l.field("input") + "=" + l.field("value"));
    }
    return out;
}

// Unlike the setup words, these carry the callback id, as in "scanner10:exit", because the order
// between devices of the same kind matters when closing.
std::vector<std::string> teardownCalls(const std::vector<simLine> &lines) {
    std::vector<std::string> out;
    for (const simLine &l : lines)
        if (l.ev() == "exit" || l.ev() == "reset" || l.ev() == "delete")
            out.push_back(l.dev() + std::to_string(l.id()) + ":" + l.ev());
    return out;
}

class DevicesTest : public engineTest {};

// Covers the full sequence with two heads and one of each other device. The expected lists are
// exact, so a call that is added, lost or moved fails the test.
TEST_F(DevicesTest, OpensEveryConfiguredDeviceInItsOrderAndClosesThemAgain) {
    head(0, "busyms=1");
    head(1);
    laser(0, "version=L1");
    zShifter(0);
    motion(0);
    process(0);
    // Handed to the simulated card, which only records it (the network guard
    // would end the test if anything connected there).
    init.ifHead[0] = wxT("tcp://192.0.2.5");
    project->settings.settingsFlags |= 0x20000;   // hybrid mode
    // The maintenance entries are indexed by device: 0 is the motion controller here, 2 is head 0
    // and 3 is head 1.
    project->machine.maintenance[0].flags = 0x2;  // motion OUT2 counts open time
    project->machine.maintenance[2].flags = 0x2;  // head 0 too
    project->machine.maintenance[3].flags = 0x1;  // head 1 counts only working time

    ASSERT_TRUE(open(0, 0xFFFFFFFFu, wxT("/unused"), wxT("/data/corr.skc")));
    EXPECT_TRUE(engine->devicesOpen());
    EXPECT_EQ(dataProcessingPtr, engine);
    EXPECT_TRUE(engine->m_multiHead);
    EXPECT_EQ(boxes->count(), 0u);

    // Each device is finished, from create to init, before the next one starts, and its
    // configuration values arrive before its init. Head 1 has no "loaded" word because it was
    // given no configuration text, and no interface word because only head 0 has an address. The
    // correction file and hybrid mode go to both heads.
    std::vector<std::string> expected = {
        "scanner:create0",
        "scanner:callback10",
        "scanner:loaded busyms=1",
        "scanner:ruvo_correction_file_path=/data/corr.skc",
        "scanner:ruvo_communication_interface=tcp://192.0.2.5",
        "scanner:ruvo_hybrid_mode=1",
        "scanner:init",
        "scanner:num6=1",
        "scanner:num6=2",
        "scanner:num6=3",
        "scanner:num6=4",
        "scanner:create0",
        "scanner:callback11",
        "scanner:ruvo_correction_file_path=/data/corr.skc",
        "scanner:ruvo_hybrid_mode=1",
        "scanner:init",
        "scanner:num6=1",
        "scanner:num6=2",
        "scanner:num6=3",
        "scanner:num6=4",
        "laser:create0",
        "laser:callback200",
        "laser:loaded version=L1",
        "laser:init",
        "zshifter:create0",
        "zshifter:callback400",
        "zshifter:init",
        "process:create0",
        "process:callback600",
        "process:init",
        "motion:create0",
        "motion:callback2",
        "motion:init",
    };
    EXPECT_EQ(setupCalls(log()), expected);

    // Versions reported right after opening arrive although the devices
    // were still being opened.
    ASSERT_TRUE(markingtest::waitFor([&] { return !engine->copyHeadVersion(1).empty(); }));
    EXPECT_EQ(engine->copyHeadVersion(0), "Simulated scanner card 1.0");
    ASSERT_TRUE(markingtest::waitFor([&] { return !engine->copyAxisVersion(0).empty(); }));
    EXPECT_EQ(engine->copyAxisVersion(0), "Simulated motion controller 1.0");

    // Moving the opening times back stands in for waiting: on closing, the motion controller
    // appears to have been open for 100 s and the heads for 50 s.
    int64_t now = int64_t(std::time(nullptr));
    engine->getMotion(0)->openTime = now - 100;
    engine->getHead(0)->openTime = now - 50;
    engine->getHead(1)->openTime = now - 50;
    wxString settingsPath = getMachineSettingsPath();
    // Removing an older settings file first makes its presence after close() proof that closing
    // saved the settings.
    if (wxFileName::FileExists(settingsPath)) wxRemoveFile(settingsPath);

    close();
    EXPECT_FALSE(engine->devicesOpen());
    // Closing is not the reverse of opening. The process and motion controllers go first, then the
    // heads in rising order, then laser and Z-shifter, and each device gets its exit before its
    // delete.
    std::vector<std::string> closing = {"process600:exit", "process600:delete", "motion2:exit",
                                        "motion2:delete",  "scanner10:exit",    "scanner10:delete",
                                        "scanner11:exit",  "scanner11:delete",  "laser200:exit",
                                        "laser200:delete", "zshifter400:exit",  "zshifter400:delete"};
    EXPECT_EQ(teardownCalls(log()), closing);
    EXPECT_GE(project->machine.maintenance[0].hourCounter2, 100);
    // The upper bound leaves 100 s for a slow machine but still catches a counter in the wrong
    // unit or one counted several times.
    EXPECT_LT(project->machine.maintenance[0].hourCounter2, 200);
    EXPECT_GE(project->machine.maintenance[2].hourCounter2, 50);
    // Head 1 was moved back by 50 s as well, yet its entry lacks flag 0x2, so the open time must
    // not be added.
    EXPECT_EQ(project->machine.maintenance[3].hourCounter2, 0);
    EXPECT_TRUE(wxFileName::FileExists(settingsPath));
    for (int n = 0; n < 9; ++n) EXPECT_EQ(engine->getHead(n), nullptr);
}

// With mode 4 the first head writes to the given path itself and the second to the path with "_1"
// appended. The mode also reaches each scanner instance as its create flags. The motion and
// process controllers are configured, so their missing create calls come from the mode.
TEST_F(DevicesTest, DataStorageModesNumberTheWritePathsAndOpenNoMotion) {
    head(0);
    head(1);
    motion(0);
    process(0);
    ASSERT_TRUE(open(4, 0xFFFFFFFFu, wxT("/tmp/P")));
    std::vector<std::string> paths;
    for (const simLine &l : logOf("scanner", "config"))
        if (l.field("name") == "ruvo_write_data_path") paths.push_back(l.field("value"));
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/P", "/tmp/P_1"}));
    for (const simLine &l : logOf("scanner", "create")) EXPECT_EQ(l.field("flags"), "4");
    EXPECT_TRUE(logOf("motion", "create").empty());
    EXPECT_TRUE(logOf("process", "create").empty());
}

TEST_F(DevicesTest, AHeadMaskOpensOnlyItsHeadsWithTheirLaserAndZShifter) {
    for (int n = 0; n < 2; ++n) {
        head(n);
        laser(n);
        zShifter(n);
    }
    // Mask 0x2 has only bit 1 set, which selects head 1. With a single head open the engine does
    // not count as multi-head.
    ASSERT_TRUE(open(0, 0x2));
    EXPECT_EQ(engine->getHead(0), nullptr);
    EXPECT_NE(engine->getHead(1), nullptr);
    EXPECT_EQ(engine->getLaser(0), nullptr);
    EXPECT_NE(engine->getLaser(1), nullptr);
    EXPECT_NE(engine->getZShifter(1), nullptr);
    EXPECT_FALSE(engine->m_multiHead);
}

TEST_F(DevicesTest, TheHeadsEndAtTheFirstHeadWithoutScannerCard) {
    head(0);
    head(1);
    // Slot 2 is left empty on purpose: head 3 is configured, but the search ends at the gap before
    // reaching it.
    head(3);
    project->settings.multiheadFlags[1] = 0x2 | 0x4;
    ASSERT_TRUE(open());
    EXPECT_NE(engine->getHead(0), nullptr);
    EXPECT_NE(engine->getHead(1), nullptr);
    EXPECT_EQ(engine->getHead(3), nullptr);
    EXPECT_EQ(engine->m_contourHead, 1);
    EXPECT_EQ(engine->m_hatchHead, 1);
}

// Each row breaks the opening at a different stage. The lambdas reach the project through this, so
// they configure the one that is current when they run, not the one that existed when the table
// was built.
TEST_F(DevicesTest, AFailingDeviceClosesEverythingOpenedBefore) {
    const struct {
        const char *what;
        std::function<void()> configure;
        const char *message;  // empty: the code's error box
    } cases[] = {
        {"no card on head 0", [this] { laser(0); },
         "No scanner controller card configured, laser marking not possible!"},
        {"card not found", [this] { head(0, "", "sim_nowhere"); },
         "Configured scanner controller card could not be found, laser marking not possible!"},
        {"process controller not found",
         [this] {
             head(0);
             process(2);
             setName(project->settings.processControllerName[2], "sim_missing");
         },
         "Process controller could not be accessed!"},
        {"motion init fails",
         [this] {
             head(0);
             laser(0);
             // Motion opens after head and laser, so both are already open when this init fails
             // and have to be closed again.
             motion(1, "init=2");
         },
         "Could not access required connection!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up only once per test, so each row ends the previous round and begins
        // another by hand.
        TearDown();
        SetUp();
        c.configure();
        EXPECT_FALSE(open());
        EXPECT_EQ(dataProcessingPtr, nullptr);
        EXPECT_FALSE(engine->devicesOpen());
        for (int n = 0; n < 9; ++n) {
            EXPECT_EQ(engine->getHead(n), nullptr);
            EXPECT_EQ(engine->getLaser(n), nullptr);
        }
        EXPECT_EQ(engine->getMotion(1), nullptr);
        // Every instance that was created was deleted again.
        EXPECT_EQ(logOf("", "create").size(), logOf("", "delete").size());
        std::vector<ruvoMessageBoxCall> calls = boxes->calls();
        // This has to be fatal, since back() on an empty list is undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_NE(text(calls.back().message).find(c.message), std::string::npos) << text(calls.back().message);
    }
}

// A library that cannot be found is tolerated for laser and motion: opening succeeds, the pointer
// stays null and no box appears. For the scanner card and the process controller the same
// situation makes opening fail.
TEST_F(DevicesTest, AMissingLaserLibraryOnlyLeavesTheLaserOut) {
    head(0);
    laser(0);
    setName(project->settings.laserControllerName[0], "sim_no_laser");
    motion(0);
    setName(project->settings.motionControllerName[0], "sim_no_motion");
    ASSERT_TRUE(open());
    EXPECT_EQ(engine->getLaser(0), nullptr);
    EXPECT_EQ(engine->getMotion(0), nullptr);
    EXPECT_EQ(boxes->count(), 0u);
}

TEST_F(DevicesTest, ARefusedInstanceFailsWithItsMessage) {
    head(0);
    zShifter(0);
    // The library loads here but refuses to create an instance, which does fail the opening. The
    // variable is process-wide, so it is removed right after open(), whose check is non-fatal so
    // that the removal is reached.
    setenv("SKRV_SIM_CONFIG_ZSHIFTER", "createfail=1", 1);
    EXPECT_FALSE(open());
    unsetenv("SKRV_SIM_CONFIG_ZSHIFTER");
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_EQ(text(boxes->calls()[0].message), "Z-Shifter could not be accessed, separate Z control not possible!");
    EXPECT_EQ(engine->getHead(0), nullptr);
}

TEST_F(DevicesTest, ReadyOutputsGoOnWithTheirHandshakeAndOffWhenClosing) {
    head(0);
    project->settings.readyPort[0] = RUVO_PORT_DIGITAL8_1;
    project->settings.readyBit[0] = 3;
    // The engine is made here instead of being left to open(), because the time-out has to be set
    // before the devices open.
    engine = new dataProcessing(project, nullptr, &init);
    // A time-out far beyond the 30 s that only a hang takes.
    engine->setBusyWaitTimeout(120000);
    ASSERT_TRUE(open());
    // The head answered the end of its stream with busy and not busy; the
    // opening took neither reports that were dropped nor the time-out.
    EXPECT_EQ(engine->getLastResult(), RUVO_OK);
    close();
    std::vector<std::string> outputs;
    // Twenty hex digits are the first ten bytes of the block, enough to cover flags, digital value
    // and mask. Bit 3 gives 1 << 3 = 0x08.
    for (const simLine &l : logOf("scanner", "block"))
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL) outputs.push_back(l.field("data").substr(0, 20));
    // flags 0x2000, digital 1 = 0x08 with mask 0x08; then off with the mask.
    EXPECT_EQ(outputs, (std::vector<std::string>{"00002000000008000800", "00002000000000000800"}));
    std::vector<int> subtypes;
    for (const simLine &l : logOf("scanner", "block")) subtypes.push_back(l.sub());
    // Both switching on and switching off send the output block followed by an end block, which
    // closes the stream the head answers.
    EXPECT_EQ(subtypes, (std::vector<int>{RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL, RUVO_BIN_SUBTYPE_STRUCT_CTRLEND,
                                          RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL, RUVO_BIN_SUBTYPE_STRUCT_CTRLEND}));
}

TEST_F(DevicesTest, DeletingAnEngineWithOpenDevicesClosesThem) {
    head(0);
    laser(0);
    ASSERT_TRUE(open());
    delete engine;
    // The fixture's member must not keep pointing at the deleted engine when TearDown runs.
    engine = nullptr;
    EXPECT_EQ(dataProcessingPtr, nullptr);
    EXPECT_EQ(logOf("", "create").size(), logOf("", "delete").size());
}

}  // namespace
