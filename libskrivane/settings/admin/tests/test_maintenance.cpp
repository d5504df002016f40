// The maintenance status window: panels for due and overdue devices, the
// reports a smart-interface listener on loopback receives, masks handed in
// from another thread, and the operator's confirmation.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "marking/links/factoryLinks.h"
#include "marking/markingServices.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "settings/admin/DlgMaintenanceInfo.h"
#include "model/engine_init_data.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// A smart-interface endpoint on loopback: one connection, JSON lines.
class smartListener {
  public:
    // The address starts zeroed, so bind() gets port 0 and the system picks a free port;
    // getsockname() then reads back which one it was. The socket already listens when the
    // constructor returns, so a client may connect before lines() accepts it: the connection waits
    // in the backlog.
    smartListener() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_listen, 1);
        socklen_t n = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~smartListener() {
        if (m_peer >= 0) close(m_peer);
        close(m_listen);
    }
    // Every line received until ms pass without a new one.
    std::vector<std::string> lines(int ms = 400) {
        // The connection is accepted on the first call, with up to 2 s for the client to appear;
        // without one the result is empty and the next call tries again. Once accepted, the same
        // peer serves every later call.
        if (m_peer < 0) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return {};
            m_peer = accept(m_listen, nullptr, nullptr);
        }
        std::vector<std::string> out;
        // TCP keeps no message borders, so the bytes are collected first and cut into lines
        // afterwards. The loop ends after ms of silence, or when the peer has closed or recv()
        // fails.
        for (;;) {
            pollfd p{m_peer, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            char b[4096];
            const ssize_t got = recv(m_peer, b, sizeof b, 0);
            if (got <= 0) break;
            m_buffer.append(b, size_t(got));
        }
        // Only text up to a newline is handed out, without the newline. An unfinished tail stays
        // in m_buffer and is completed by the next call.
        for (size_t nl; (nl = m_buffer.find('\n')) != std::string::npos; m_buffer.erase(0, nl + 1))
            out.push_back(m_buffer.substr(0, nl));
        return out;
    }
    int port = 0;

  private:
    // A peer of -1 means that nobody has been accepted yet; lines() and the destructor both test
    // for it.
    int m_listen = -1, m_peer = -1;
    std::string m_buffer;
};

class MaintenanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The home directory is emptied for each test, because the test of the Done button expects
        // no settings file until the operator answers Yes.
        const fs::path home = fs::path(skrvtest::outDir("maintenance")) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        init.resetDefaults();
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(&init, project), RUVO_OK);
        resetMachineSettings(&project->machine);
        project->settings.version = 1;
        // Head 0: 1100 working hours allowed, 1000.5 worked; 60 km of
        // marking allowed, 59.5 km marked (500 m left). Motion output OUT2: 2200 total
        // hours allowed, 2199 counted.
        maintenanceRecord &head0 = project->machine.maintenance[2];
        // The masks given to status() use the same bits: 0x1 stands for the working hours and
        // 0x200 for the marking distance of the head, 0x2 for the total hours of OUT2.
        head0.flags = 0x201;
        head0.hourStop1 = 1100;
        // Limits are in hours but counters in seconds: 1000.5 h are stored as 3601800.
        head0.hourCounter1 = int64_t(1000.5 * 3600);
        head0.laserDistanceStop = 60000;
        // The distance limit is in metres and its counter in millimetres: 59500000 mm are 59500 m,
        // which leaves 500 m of the 60000.
        head0.laserDistanceCounter = 59500000;
        maintenanceRecord &out2 = project->machine.maintenance[0];
        out2.flags = 0x2;
        out2.hourStop2 = 2200;
        out2.hourCounter2 = 2199 * 3600;

        // The endpoint has to be in the environment before the socket is created and opened.
        setenv("ORVENEX_IF_ENDPOINT", ("127.0.0.1:" + std::to_string(listener.port)).c_str(), 1);
        smartSocket = new SmartSocket;
        smartSocket->open();
        dialog = new DlgMaintenanceInfo(nullptr, project, &init);
    }
    // The hook goes first, since a test may have left one there that reaches the dialog. Destroy()
    // only queues the deletion of a top-level window, so the events are drained before the socket
    // and the project that the dialog was given are released.
    void TearDown() override {
        markingHost.checkMaintenance = nullptr;
        dialog->Destroy();
        skrvtest::drainEvents();
        delete smartSocket;
        smartSocket = nullptr;
        releaseProjectData(project);
        freeProjectData(project);
    }
    void status(uint32_t head0Due, uint32_t head0Over, uint32_t out2Due, bool refresh = false) {
        // Elements without a value become zero, so only the first word of each mask array can
        // report anything. The expected result is 1 in every case, also for unchanged masks and
        // with the checks switched off.
        uint32_t mDue[2] = {out2Due, 0}, mOver[2] = {0, 0}, hDue[9] = {head0Due}, hOver[9] = {head0Over};
        EXPECT_EQ(dialog->setStatus(mDue, mOver, hDue, hOver, nullptr, refresh), 1);
    }
    // A missing text yields "(none)", so a comparison fails with a readable message instead of
    // dereferencing null.
    static std::string label(wxStaticText *t) { return t ? t->GetLabel().utf8_string() : std::string("(none)"); }
    static std::string panelText(wxPanel *panel) {
        std::string all;
        for (wxWindow *child : panel->GetChildren())
            if (auto *t = dynamic_cast<wxStaticText *>(child)) all += t->GetLabel().utf8_string() + "|";
        return all;
    }

    // As a member it exists before SetUp() runs, which needs its port.
    smartListener listener;
    engineInitData init;
    projectData *project = nullptr;
    DlgMaintenanceInfo *dialog = nullptr;
};

TEST_F(MaintenanceTest, DueAndOverdueDevicesGetTheirPanelsAndReports) {
    // Handed in from another thread; the window changes only in the GUI thread.
    std::thread checker([this] { status(0x200, 0, 0x2); });
    // After the join setStatus() has surely returned, so a panel found now would have been built
    // in the wrong thread.
    checker.join();
    EXPECT_EQ(dialog->getPanel(1, 0), nullptr);  // nothing until the queued rebuild runs
    ASSERT_TRUE(skrvtest::waitFor([&] { return dialog->IsShown(); }, 30000));

    wxPanel *head = dialog->getPanel(1, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetBackgroundColour(), *wxYELLOW);
    EXPECT_NE(panelText(head).find("Warning: Maintenance is due for Scanhead 1"), std::string::npos) << panelText(head);
    EXPECT_EQ(label(dialog->getRemainingText(1, 0)), "500.00 m ");
    ASSERT_NE(dialog->getPanel(2, 0), nullptr);
    EXPECT_EQ(label(dialog->getRemainingText(2, 0)), "1.00 h ");
    EXPECT_NE(panelText(dialog->getPanel(2, 0)).find("Motion Controller OUT2"), std::string::npos);
    // Bit 0x2 is the only one set for the motion outputs, so there is just one panel of this kind.
    EXPECT_EQ(dialog->getPanel(2, 1), nullptr);

    std::string received;
    // The reports are searched as one text, so their order does not matter here.
    for (const std::string &line : listener.lines()) received += line + "\n";
    EXPECT_NE(received.find("\"event\":\"maintenance_due\""), std::string::npos) << received;
    EXPECT_NE(received.find("\"device\":\"Scanhead 1\""), std::string::npos) << received;
    EXPECT_NE(received.find("\"device\":\"Motion Controller OUT2\""), std::string::npos) << received;

    // Overdue on working hours beats due on marking distance: red, no time left shown.
    status(0x200, 0x1, 0x2);
    skrvtest::drainEvents();
    // The panel is fetched again, since the pointer from before the new masks may no longer be
    // valid.
    head = dialog->getPanel(1, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetBackgroundColour(), *wxRED);
    EXPECT_NE(panelText(head).find("Error: Maintenance is overdue for Scanhead 1"), std::string::npos);
    EXPECT_EQ(dialog->getRemainingText(1, 0), nullptr);
    // lines() has already removed the earlier reports from its buffer; clearing the text as well
    // leaves only those sent for the second status.
    received.clear();
    for (const std::string &line : listener.lines()) received += line + "\n";
    EXPECT_NE(received.find("\"event\":\"maintenance_overdue\",\"machine\":"), std::string::npos) << received;

    // Everything done: the window hides.
    status(0, 0, 0);
    skrvtest::drainEvents();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->getPanel(1, 0), nullptr);
}

TEST_F(MaintenanceTest, EqualMasksChangeNothingOrWithRefreshOnlyTheTexts) {
    status(0x200, 0, 0);
    skrvtest::drainEvents();
    wxPanel *panel = dialog->getPanel(1, 0);
    ASSERT_NE(panel, nullptr);
    // Now 59750 m are marked and 250 m are left, but the label must go on showing 500 until a
    // status with refresh arrives.
    project->machine.maintenance[2].laserDistanceCounter = 59750000;

    status(0x200, 0, 0);
    skrvtest::drainEvents();
    EXPECT_EQ(dialog->getPanel(1, 0), panel);
    EXPECT_EQ(label(dialog->getRemainingText(1, 0)), "500.00 m ");

    status(0x200, 0, 0, true);
    skrvtest::drainEvents();
    EXPECT_EQ(dialog->getPanel(1, 0), panel);  // the same panel, new text
    EXPECT_EQ(label(dialog->getRemainingText(1, 0)), "250.00 m ");

    // Zero masks would otherwise remove the panel, as at the end of the test above; with this bit
    // set it has to stay.
    init.showUI2 = 0x20;  // no maintenance checks: nothing happens at all
    status(0, 0, 0);
    skrvtest::drainEvents();
    EXPECT_EQ(dialog->getPanel(1, 0), panel);
    init.showUI2 = 0;
}

TEST_F(MaintenanceTest, DoneAnsweredYesResetsTheCountersAndSaves) {
    // Working hours and marking distance are both due, so a single confirmation has to reset both
    // counters.
    status(0x201, 0, 0);
    skrvtest::drainEvents();
    ASSERT_NE(dialog->getDoneButton(1, 0), nullptr);
    // A static pointer can be used in the hook below without a capture.
    static DlgMaintenanceInfo *current;
    current = dialog;
    markingHost.checkMaintenance = [](projectData *) {
        // The hook reports nothing due whatever the counters say, and these zero masks are what
        // lets the window hide after the Yes.
        uint32_t zero2[2] = {}, zero9[9] = {};
        current->setStatus(zero2, zero2, zero9, zero9, nullptr, false);
        return 1;
    };
    skrvtest::MessageBoxRecorder boxes;
    auto press = [&] {
        // The button is looked up at each press in case the panel was rebuilt in between.
        // ProcessEvent() runs the handler before it returns, so the counters can be checked right
        // after press().
        wxCommandEvent click(wxEVT_BUTTON, dialog->getDoneButton(1, 0)->GetId());
        click.SetEventObject(dialog->getDoneButton(1, 0));
        dialog->getDoneButton(1, 0)->GetEventHandler()->ProcessEvent(click);
    };

    boxes.pushAnswer(wxNO);
    press();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].caption, "Question");
    EXPECT_EQ(boxes.calls()[0].message,
              "Scanhead 1:\r\nHas the maintenance at the device really been completed successfully?");
    // After a No neither the counter nor the disk may have changed.
    EXPECT_EQ(project->machine.maintenance[2].hourCounter1, int64_t(1000.5 * 3600));
    EXPECT_FALSE(fs::exists(getMachineSettingsPath().utf8_string()));

    boxes.pushAnswer(wxYES);
    press();
    const maintenanceRecord &r = project->machine.maintenance[2];
    EXPECT_EQ(r.hourCounter1, 0);
    EXPECT_EQ(r.laserDistanceCounter, 0u);
    skrvtest::drainEvents();
    EXPECT_FALSE(dialog->IsShown());
    // Reading into a separate object shows that the reset reached the file and not just the
    // project in memory.
    machineSettings stored;
    ASSERT_TRUE(loadMachineSettings(&stored, false));
    EXPECT_EQ(stored.maintenance[2].hourCounter1, 0);
    EXPECT_EQ(stored.maintenance[2].laserDistanceCounter, 0u);
}

}  // namespace
