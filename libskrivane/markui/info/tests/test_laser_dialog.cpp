// The laser toggle dialog as the user reaches it: the toggle-laser menu
// command of the view switcher, inside the engine started in this test's own
// wxWidgets application with the default-settings project, whose scanner
// card and laser controller are the simulated ones.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "marking/dataProcessing.h"
#include "markui/info/DlgLaser.h"
#include "markui/pens/DlgPenSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "dialogs/penComboBox.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// Drives the laser toggle dialog through menu and button events and judges it by its controls
// while it is open and by the block lines the simulated scanner logs. SetUp gives the test its own
// folders and then starts the engine, so the environment must be set before skrv_init_if.
// toggleLaser sends the menu command, which stays inside the dialog's modal loop, while a queued
// poll runs the test's steps from within that loop. Afterwards scannerBlocks reads the log and
// laserSwitches reduces it to on and off entries with their power.
class LaserDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("laser_dialog")) / name;
        // The folder is named after the test and emptied first, so a log left by an earlier run
        // cannot be read as this one's.
        fs::remove_all(base);
        fs::create_directories(base / "home");
        fs::create_directories(base / "sim");
        setenv("HOME", (base / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base / "home").c_str(), 1);
        setenv("SKRV_SIM_DIR", (base / "sim").c_str(), 1);
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "wxApp", wxTheApp, "InitPostDefault", 1, NULL), 1);
        project = projectDataPtr;
        ASSERT_NE(project, nullptr);
        ASSERT_NE(switcherPtr, nullptr);
    }
    void TearDown() override {
        skrvtest::drainEvents(50);
        skrv_exit_if();
        unsetenv("SKRV_SIM_DIR");
    }

    // The scanner's vector blocks: their laser byte, in order.
    std::vector<std::string> scannerBlocks() const {
        std::vector<std::string> out;
        // Whole log lines come back, picked by a text search. If the log does not exist the loop
        // ends at once and the list is empty.
        std::ifstream log(base / "sim" / "sim_log.jsonl");
        for (std::string line; std::getline(log, line);)
            if (line.find("\"ev\":\"block\"") != std::string::npos) out.push_back(line);
        return out;
    }

    // Runs the toggle-laser command; steps act on the open dialog once its
    // modal loop runs, and must leave it closed. The command's result.
    int toggleLaser(const std::function<void(DlgLaser *)> &steps) {
        // Shared, because a queued call can still be waiting when the command returns. Once the
        // flag is set such a call leaves before it touches steps, which is only a reference to the
        // caller's function.
        auto done = std::make_shared<bool>(false);
        auto poll = std::make_shared<std::function<void()>>();
        // The queued calls keep the poll alive, the poll itself only knows it.
        std::weak_ptr<std::function<void()>> self = poll;
        *poll = [done, self, &steps] {
            if (*done) return;
            auto dialog = dynamic_cast<DlgLaser *>(switcherPtr->getMarkDialog());
            // The dialog may be registered before its modal loop runs, and EndModal needs that
            // loop, so the poll queues itself again until both hold.
            if (!dialog || !dialog->IsModal()) {
                if (auto again = self.lock()) wxTheApp->CallAfter([again] { (*again)(); });
                return;
            }
            *done = true;
            skrvtest::drainEvents(100);
            steps(dialog);
            // A failed ASSERT in steps returns from the steps alone. Without this the dialog would
            // stay open and the command would never come back.
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        };
        // Queued before the command is sent, since ProcessEvent returns only after the dialog has
        // closed.
        wxTheApp->CallAfter([poll] { (*poll)(); });
        // Clears what an earlier command left, so that a command which sets no result is not
        // credited with the old one.
        switcherPtr->resetCommandResult();
        wxCommandEvent menu(wxEVT_MENU, ID_MAINWIN_PROC_TOGGLE_LASER);
        switcherPtr->GetEventHandler()->ProcessEvent(menu);
        *done = true;
        skrvtest::drainEvents(20);
        return switcherPtr->getCommandResult();
    }
    // The handlers run before ProcessEvent returns, so callers can check the effect on the next
    // line. The event goes in directly and does not ask whether the control is enabled; tests
    // check that separately.
    static void press(wxWindow *control) {
        ASSERT_NE(control, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, control->GetId());
        e.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(e);
    }

    fs::path base;
    projectData *project = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

// The scanner's blocks that switch the laser: 1 on, 0 off, in order; the
// power each on-block carried.
struct laserSwitch {
    int laser;
    std::string power;
};
std::vector<laserSwitch> laserSwitches(const std::vector<std::string> &blocks) {
    std::vector<laserSwitch> out;
    for (const std::string &l : blocks) {
        // The comma belongs to the match: it keeps a value such as 20 from passing as 2.
        if (l.find("\"sub\":2,") == std::string::npos) continue;
        const bool on = l.find("\"laser\":1") != std::string::npos;
        std::string power;
        const size_t at = l.find("\"power\":");
        // The key with its quotes and colon is 8 characters long, and the value runs to the next
        // comma or brace: "power":43210, gives 43210. Without the key the power stays empty.
        if (at != std::string::npos) power = l.substr(at + 8, l.find_first_of(",}", at + 8) - at - 8);
        out.push_back({on ? 1 : 0, power});
    }
    return out;
}

TEST_F(LaserDialogTest, TwoPressesSwitchOnAndOffWithOnePenAndClosingSwitchesOff) {
    // Pen 1 gets the power 43210, by which the log shows that the chosen pen was used, so the list
    // must hold at least two pens.
    ASSERT_GE(project->penLists[0]->size(), 2u);
    (*project->penLists[0])[1]->power = 43210;
    wxPoint shownAt;
    const int result = toggleLaser([&](DlgLaser *d) {
        // One head open: the head choice is locked on the first head.
        EXPECT_FALSE(d->m_headChoice->IsEnabled());
        EXPECT_EQ(d->m_headChoice->GetSelection(), 0);
        EXPECT_FALSE(d->laserOffButton()->IsEnabled());
        ASSERT_TRUE(d->m_laserOn->IsEnabled()) << d->getMessageText();
        EXPECT_TRUE(d->m_penEdit->IsEnabled());
        EXPECT_TRUE(skrvtest::saveScreenshot(d, skrvtest::outDir("laser_dialog") + "/dlglaser.png"));

        d->m_penChoice->SetSelection(1);
        press(d->m_laserOn);
        EXPECT_TRUE(d->isLaserOn());
        EXPECT_TRUE(d->laserOffButton()->IsEnabled());
        EXPECT_FALSE(d->m_penChoice->IsEnabled());
        EXPECT_FALSE(d->m_penEdit->IsEnabled());
        EXPECT_EQ(d->m_penChoice->GetSelection(), 1) << "the locked choice shows the pen in use";
        press(d->m_laserOn);
        EXPECT_FALSE(d->isLaserOn());
        EXPECT_TRUE(d->m_penChoice->IsEnabled());
        EXPECT_EQ(d->m_penChoice->GetSelection(), 1);

        // On again, then the close box: the laser goes off with the dialog.
        press(d->m_laserOn);
        EXPECT_TRUE(d->isLaserOn());
        d->Move(40, 30);
        // The position is read back instead of assumed to be 40,30, as a window manager may place
        // the window elsewhere.
        shownAt = d->GetPosition();
        wxCloseEvent close(wxEVT_CLOSE_WINDOW, d->GetId());
        close.SetCanVeto(true);
        d->GetEventHandler()->ProcessEvent(close);
        EXPECT_TRUE(skrvtest::waitFor([d] { return !d->IsModal(); }, 30000)) << "the close box ends the dialog";
    });
    EXPECT_EQ(result, RUVO_OK);
    EXPECT_EQ(switcherPtr->getMarkDialog(), nullptr);
    const std::vector<laserSwitch> switches = laserSwitches(scannerBlocks());
    // On, off, on and the closing off make four entries. The size is asserted because the lines
    // below index the list.
    ASSERT_EQ(switches.size(), 4u);
    EXPECT_EQ(switches[0].laser, 1);
    EXPECT_EQ(switches[0].power, "43210") << "the laser goes on with the chosen pen";
    EXPECT_EQ(switches[1].laser, 0);
    EXPECT_EQ(switches[2].laser, 1);
    EXPECT_EQ(switches[3].laser, 0) << "closing switches the laser off";
    EXPECT_EQ(project->machine.laserDialogPosition[0], shownAt.x);
    EXPECT_EQ(project->machine.laserDialogPosition[1], shownAt.y);

    // The next opening comes up where the last one was left.
    toggleLaser([&](DlgLaser *d) { EXPECT_EQ(d->GetPosition(), shownAt); });
}

TEST_F(LaserDialogTest, EditOpensThePenDialogOnTheChosenPenOnlyWithTheRight) {
    ASSERT_GE(project->penLists[0]->size(), 2u);
    UserData operatorUser("op", "Operator", "x", PRIVILEGE_CONTROL_MARKING);
    userPrivilegeInfo.userManagementEnabled = true;
    currentUser = &operatorUser;
    toggleLaser([&](DlgLaser *d) { EXPECT_FALSE(d->m_penEdit->IsEnabled()); });
    currentUser = nullptr;
    // The steps run only if a dialog opens, so reaching them is the failure; the refusal must show
    // in the command's result.
    EXPECT_EQ(toggleLaser([](DlgLaser *) { ADD_FAILURE() << "opened without the right to mark"; }),
              RUVO_ERROR_AUTHENTICATION);
    operatorUser.rights |= PRIVILEGE_EDIT_PEN_SETTINGS;
    currentUser = &operatorUser;

    int shownPen = -1, shownHead = -1;
    bool secondEditIgnored = false;
    toggleLaser([&](DlgLaser *d) {
        ASSERT_TRUE(d->m_penEdit->IsEnabled());
        d->m_penChoice->SetSelection(1);
        std::function<void()> poll;
        // Capturing locals by reference works because the press that opens the pen dialog returns
        // only after this poll has ended that dialog.
        poll = [&] {
            if (!penSettingsDialog || !penSettingsDialog->IsModal()) {
                wxTheApp->CallAfter(poll);
                return;
            }
            shownPen = penSettingsDialog->getPenIndex();
            shownHead = penSettingsDialog->getHead();
            DlgPenSettings *open = penSettingsDialog;
            press(d->m_penEdit);  // one is open: nothing happens
            secondEditIgnored = penSettingsDialog == open;
            open->EndModal(wxID_OK);
        };
        wxTheApp->CallAfter(poll);
        press(d->m_penEdit);
        EXPECT_EQ(penSettingsDialog, nullptr);
    });
    // currentUser points at a local object, so it is reset before that object goes out of scope
    // and before TearDown shuts the engine down.
    currentUser = nullptr;
    userPrivilegeInfo.userManagementEnabled = false;
    EXPECT_EQ(shownPen, 1);
    EXPECT_EQ(shownHead, 0);
    EXPECT_TRUE(secondEditIgnored);
}

}  // namespace
