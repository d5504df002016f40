// The pen parameter wizard on a display, inside the engine started in this
// test's own wxWidgets application: the offered kinds, the range checks,
// the result menu's entries, and a test run that marks every cell into the
// simulated scanner and gives the user's project back unchanged.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/tooltip.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "markui/pens/DlgPenParamWizard.h"
#include "marking/dataProcessing.h"
#include "ruvo_device.h"
#include "markui/pens/penWizardRanges.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

std::string s(const wxString &t) { return std::string(t.utf8_str()); }

class PenWizardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("pen_wizard")) / name;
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
        ASSERT_FALSE(project->penLists[0]->empty());
    }
    void TearDown() override {
        DlgPenParamWizard::resultMenuAnswer = nullptr;
        if (wizard) wizard->Destroy();
        skrvtest::drainEvents(50);
        skrv_exit_if();
        unsetenv("SKRV_SIM_DIR");
    }

    DlgPenParamWizard *open(bool all = true) {
        wizard = new DlgPenParamWizard(nullptr, project, 0, (*project->penLists[0])[0], all, all, all, all, all,
                                       engineInitPtr);
        wizard->Show();
        return wizard;
    }
    void press(wxWindow *control) {
        wxCommandEvent e(wxEVT_BUTTON, control->GetId());
        e.SetEventObject(control);
        wizard->GetEventHandler()->ProcessEvent(e);
    }
    void choose(int axis, int kind) {
        wizard->m_axisChoice[axis]->SetSelection(wizard->findParamIndex(kind));
        wxCommandEvent e(wxEVT_COMBOBOX, wizard->m_axisChoice[axis]->GetId());
        wizard->GetEventHandler()->ProcessEvent(e);
    }
    void enter(ruvoFloatCtrl *control, double value) {
        control->SetValue(value);
        wxCommandEvent e(wxEVT_TEXT_ENTER, control->GetId());
        wizard->GetEventHandler()->ProcessEvent(e);
    }
    void clickCell(int row, int col, int answer) {
        static int chosen;
        chosen = answer;
        DlgPenParamWizard::resultMenuAnswer = [] { return chosen; };
        press(wizard->m_matrixButtons[row][col]);
        skrvtest::drainEvents(100);
    }

    std::vector<std::string> pensOf(const projectData *p) {
        std::vector<std::string> out;
        for (const penList *list : p->penLists)
            for (const penData *pen : *list)
                out.push_back(std::string(reinterpret_cast<const char *>(pen), sizeof *pen));
        return out;
    }
    std::vector<int> uids() {
        std::vector<int> out;
        int uid = 0;
        for (int i = 0; skrv_list_element_uids(i, &uid) == 1; ++i) out.push_back(uid);
        return out;
    }

    bool logOfScannerIsEmpty() const {
        std::ifstream log(base / "sim" / "sim_log.jsonl");
        for (std::string line; std::getline(log, line);)
            if (line.find("\"points\"") != std::string::npos) return false;
        return true;
    }

    fs::path base;
    projectData *project = nullptr;
    DlgPenParamWizard *wizard = nullptr;
};

TEST_F(PenWizardTest, KindsRangesAndTheResultMenu) {
    project->machine.penWizardParam1 = WIZARD_PARAM_FREQUENCY;
    project->machine.penWizardParam2 = WIZARD_PARAM_POWER;
    project->machine.penWizardMatrixSize = 6;
    open(false);
    // Without flags only the repeat count and the hatch distance (and the Z
    // offset in 3-D) are offered; a stored kind not offered selects the first.
    EXPECT_EQ(s(wizard->m_axisChoice[0]->GetString(0)), "Repeat Mark Range");
    EXPECT_EQ(s(wizard->m_axisChoice[0]->GetString(1)), "Hatch distance range");
    EXPECT_EQ(wizard->m_axisChoice[0]->GetSelection(), 0);
    wizard->Destroy();
    wizard = nullptr;

    open();
    EXPECT_EQ(wizard->m_axisChoice[1]->GetSelection(), wizard->findParamIndex(WIZARD_PARAM_POWER));
    EXPECT_TRUE(wizard->m_matrixButtons[9][9]->IsShown());
    // Typing a first power above the last: the first becomes last - 0.1.
    enter(wizard->m_axisTo[1], 50);
    enter(wizard->m_axisFrom[1], 70);
    EXPECT_DOUBLE_EQ(wizard->m_axisFrom[1]->GetValueUnlimited(), 49.9);
    // Hatch distance on axis 2: the gap is 0.0001 and the box is cleared and
    // disabled until the next refresh.
    wizard->m_hatchDistanceCheck->SetValue(true);
    choose(1, WIZARD_PARAM_HATCH_DISTANCE);
    EXPECT_FALSE(wizard->m_hatchDistanceCheck->GetValue());
    EXPECT_FALSE(wizard->m_hatchDistanceCheck->IsEnabled());
    enter(wizard->m_axisTo[1], 0.5);
    enter(wizard->m_axisFrom[1], 0.7);
    EXPECT_NEAR(wizard->m_axisFrom[1]->GetValueUnlimited(), 0.5, 1e-9);  // 0.4999 shown with 3 decimals
    EXPECT_TRUE(wizard->m_hatchDistanceCheck->IsEnabled());

    // Refine on cell (2, 3) of a 10 x 10 frequency/power matrix.
    choose(1, WIZARD_PARAM_POWER);
    wizard->m_start[0] = 1000;
    wizard->m_step[0] = 1000;
    wizard->m_start[1] = 10;
    wizard->m_step[1] = 10;
    for (auto &row : wizard->m_matrixButtons)
        for (wxBitmapButton *b : row) b->Enable(true);
    clickCell(2, 3, WIZARD_MENU_REFINE);
    EXPECT_EQ(wizard->m_selRow, 2);
    EXPECT_EQ(wizard->m_selCol, 3);
    EXPECT_DOUBLE_EQ(wizard->m_axisFrom[0]->GetValueUnlimited(), std::max(1000.0, project->settings.penFrequencyMin[0] * 1.0));
    EXPECT_DOUBLE_EQ(wizard->m_axisTo[0]->GetValueUnlimited(), std::min(5000.0, project->settings.penFrequencyMax[0] * 1.0));
    EXPECT_DOUBLE_EQ(wizard->m_axisFrom[1]->GetValueUnlimited(), 20);
    EXPECT_DOUBLE_EQ(wizard->m_axisTo[1]->GetValueUnlimited(), 60);
    EXPECT_FALSE(wizard->m_matrixButtons[0][0]->IsEnabled());

    // Use parameters with the hatch distance on both axes: the sum, and the
    // choices stored at bytes 50, 52 and 53 of the machine settings.
    choose(0, WIZARD_PARAM_HATCH_DISTANCE);
    choose(1, WIZARD_PARAM_HATCH_DISTANCE);
    wizard->m_matrixSizeChoice->SetSelection(2);
    wizard->m_start[0] = 0.1;
    wizard->m_step[0] = 0.05;
    wizard->m_start[1] = 0.2;
    wizard->m_step[1] = 0.01;
    clickCell(1, 2, WIZARD_MENU_USE);
    double f, pw, sp, pl, z, jd, md, lon, loff, hd;
    int repeat;
    wizard->getResults(&f, &pw, &sp, &pl, &repeat, &z, &jd, &md, &lon, &loff, &hd);
    EXPECT_NEAR(hd, 0.15 + 0.22, 1e-12);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(repeat, -1);
    EXPECT_EQ(z, -100000);
    EXPECT_EQ(wizard->GetReturnCode(), 2);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&project->machine);
    EXPECT_EQ(raw[50], 2);
    EXPECT_EQ(raw[52], WIZARD_PARAM_HATCH_DISTANCE);
    EXPECT_EQ(raw[53], WIZARD_PARAM_HATCH_DISTANCE);
}

TEST_F(PenWizardTest, ATestRunMarksEveryCellAndGivesTheProjectBack) {
    unsigned rect = 0;
    ASSERT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", -3000, "Y", -3000, "X", 3000, "Y", 3000, NULL), 1);
    const std::vector<int> uidsBefore = uids();
    const std::vector<std::string> pensBefore = pensOf(project);
    project->machine.penWizardParam1 = WIZARD_PARAM_POWER;
    project->machine.penWizardParam2 = WIZARD_PARAM_REPEAT;
    project->machine.penWizardMatrixSize = 0;
    open();
    enter(wizard->m_axisFrom[0], 10);
    enter(wizard->m_axisTo[0], 40);
    enter(wizard->m_axisFrom[1], 2.7);
    enter(wizard->m_axisTo[1], 10);
    press(wizard->m_markButton);
    EXPECT_FALSE(wizard->m_asProjectButton->IsEnabled());
    ASSERT_TRUE(skrvtest::waitFor([&] { return wizard->m_markButton->IsEnabled(); }, 60000));
    EXPECT_EQ(wizard->m_markThread.load(), nullptr);
    EXPECT_DOUBLE_EQ(wizard->m_start[1], 2);  // the repeat axis starts truncated

    // Every cell got its label; the repeat counts 2, 5, 7, 10 along the columns.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) ASSERT_NE(wizard->m_matrixButtons[i][j]->GetToolTip(), nullptr) << i << j;
    EXPECT_EQ(s(wizard->m_matrixButtons[0][0]->GetToolTip()->GetTip()), "10 % 2x");
    EXPECT_EQ(s(wizard->m_matrixButtons[3][1]->GetToolTip()->GetTip()), "40 % 5x");
    EXPECT_EQ(s(wizard->m_matrixButtons[3][2]->GetToolTip()->GetTip()), "40 % 7x");
    EXPECT_EQ(s(wizard->m_matrixButtons[1][3]->GetToolTip()->GetTip()), "20 % 10x");
    EXPECT_TRUE(wizard->m_matrixButtons[3][3]->IsEnabled());
    EXPECT_TRUE(wizard->m_asProjectButton->IsEnabled());

    // The scanner got vector blocks with the four powers of the rows.
    std::ifstream log(base / "sim" / "sim_log.jsonl");
    std::set<std::string> powers;
    size_t vectorBlocks = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find("\"dev\":\"scanner\"") == std::string::npos || line.find("\"points\"") == std::string::npos)
            continue;
        ++vectorBlocks;
        const size_t at = line.find("\"power\":");
        if (at != std::string::npos) powers.insert(line.substr(at + 8, line.find_first_of(",}", at) - at - 8));
    }
    EXPECT_GE(vectorBlocks, 16u);
    EXPECT_GE(powers.size(), 4u);

    // The user's project is back exactly as it was.
    EXPECT_EQ(uids(), uidsBefore);
    EXPECT_EQ(pensOf(project), pensBefore);
}

// An interlock the card never reports closed ends the run with 29: the
// devices close, the project comes back and the user sees the error.
TEST_F(PenWizardTest, AnInterlockEndsTheRunClosesTheDevicesAndTheDialog) {
    // With message boxes on, so that the user is told.
    skrv_exit_if();
    skrvtest::MessageBoxRecorder boxes;
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 128, "wxApp", wxTheApp, "InitPostDefault", 1, NULL), 1);
    project = projectDataPtr;
    const std::vector<std::string> pensBefore = pensOf(project);
    const std::vector<int> uidsBefore = uids();
    project->settings.interlockPort = RUVO_PORT_DIGITAL8_1;
    project->settings.interlockBit = 0;
    open();
    press(wizard->m_markButton);
    ASSERT_TRUE(skrvtest::waitFor([&] { return wizard->GetReturnCode() == wxID_CANCEL; }, 60000));
    EXPECT_EQ(dataProcessingPtr, nullptr);
    EXPECT_EQ(wizard->m_markThread.load(), nullptr);
    bool told = false;
    for (const ruvoMessageBoxCall &call : boxes.calls()) told = told || (call.shown && (call.style & wxICON_ERROR));
    EXPECT_TRUE(told);
    EXPECT_EQ(pensOf(project), pensBefore);
    EXPECT_EQ(uids(), uidsBefore);
}

// Devices that do not open: nothing is built and the project stays. The
// test project is set aside and put back only under the tree's lock, which
// is all that the camera thread holds while it reads elements and pens.
TEST_F(PenWizardTest, WithoutDevicesNothingIsBuiltAndTheProjectStays) {
    skrv_exit_if();
    setenv("SKRV_SIM_CONFIG_SCANNER", "init=3", 1);
    int count = 0;
    skrvtest::MessageBoxRecorder boxes;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "wxApp", wxTheApp, "InitPostDefault", 1, NULL), 1);
    project = projectDataPtr;
    const std::vector<std::string> pensBefore = pensOf(project);
    const std::vector<int> uidsBefore = uids();
    open();
    // A reader holds the tree's lock until the press is over or long
    // enough for it to have been blocked; under that lock the pens and the
    // root must not change.
    std::atomic<bool> holding{false}, pressed{false}, changedUnderLock{false};
    std::thread reader([&] {
        ruvoMutexLocker tree(project->entityMutex);
        const penList *pens = project->penLists[0];
        const entityGroup *root = project->rootGroup;
        holding = true;
        for (int i = 0; i < 150 && !pressed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        changedUnderLock = project->penLists[0] != pens || project->rootGroup != root;
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    press(wizard->m_markButton);
    pressed = true;
    reader.join();
    EXPECT_FALSE(changedUnderLock);
    ASSERT_TRUE(skrvtest::waitFor([&] { return wizard->m_markButton->IsEnabled(); }, 30000));
    unsetenv("SKRV_SIM_CONFIG_SCANNER");
    EXPECT_EQ(wizard->m_matrixButtons[0][0]->GetToolTip(), nullptr);
    EXPECT_TRUE(wizard->m_matrixButtons[0][0]->IsEnabled());  // as after a run, without labels
    EXPECT_EQ(pensOf(project), pensBefore);
    EXPECT_EQ(uids(), uidsBefore);
}

// "As project" asks first; on Yes the matrix replaces the project for good,
// one shape and one pen per cell, and nothing is marked.
TEST_F(PenWizardTest, AsProjectReplacesTheProjectAfterTheQuestion) {
    unsigned rect = 0;
    ASSERT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", -3000, "Y", -3000, "X", 3000, "Y", 3000, NULL), 1);
    skrvtest::MessageBoxRecorder boxes;
    project->machine.penWizardMatrixSize = 0;
    open();
    boxes.pushAnswer(wxNO);
    press(wizard->m_asProjectButton);
    EXPECT_EQ(uids().size(), 1u);
    EXPECT_NE(wizard->GetReturnCode(), wxID_CANCEL);
    boxes.pushAnswer(wxYES);
    press(wizard->m_asProjectButton);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(s(boxes.calls()[1].caption), "Question");
    EXPECT_EQ(wizard->GetReturnCode(), wxID_CANCEL);
    const std::vector<int> now = uids();
    EXPECT_EQ(now.size(), 32u);  // 4 x 4 shapes and their hatches
    EXPECT_EQ(std::count(now.begin(), now.end(), int(rect)), 0);
    EXPECT_EQ(project->penLists[0]->size(), 17u);  // the wizard's pen and one per cell
    EXPECT_TRUE(logOfScannerIsEmpty());
}

// The Z offset on both axes adds the two values into the shapes' Z.
TEST_F(PenWizardTest, ZOffsetOnBothAxesAddsUp) {
    skrvtest::MessageBoxRecorder boxes;
    project->machine.penWizardMatrixSize = 1;  // 5 x 5
    project->machine.penWizardParam1 = WIZARD_PARAM_Z_OFFSET;
    project->machine.penWizardParam2 = WIZARD_PARAM_Z_OFFSET;
    engineInitPtr->showUI |= SHOWUI_3D;  // the Z offset is offered in 3-D only
    open();
    engineInitPtr->showUI &= ~uint32_t(SHOWUI_3D);
    ASSERT_EQ(wizard->getParamKind(wizard->m_axisChoice[0]->GetSelection()), WIZARD_PARAM_Z_OFFSET);
    enter(wizard->m_axisFrom[0], -1);
    enter(wizard->m_axisTo[0], 1);
    enter(wizard->m_axisFrom[1], -1);
    enter(wizard->m_axisTo[1], 1);
    boxes.pushAnswer(wxYES);
    press(wizard->m_asProjectButton);
    ASSERT_NE(wizard->m_matrixButtons[4][4]->GetToolTip(), nullptr);
    EXPECT_EQ(s(wizard->m_matrixButtons[0][0]->GetToolTip()->GetTip()), "-2 mm");
    EXPECT_EQ(s(wizard->m_matrixButtons[4][4]->GetToolTip()->GetTip()), "2 mm");
    EXPECT_EQ(s(wizard->m_matrixButtons[2][1]->GetToolTip()->GetTip()), "-0.5 mm");
}

}  // namespace
