// The information windows on a display, fed by the real engine and the
// simulated devices: the scanner information window with the simulated
// card's state reply and port reports, the process information window with
// the simulated process controller's table and values, and the named-data
// dialog.
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <set>

#include "markingTestEnv.h"
#include "markui/info/DlgProcessInfo.h"
#include "markui/info/DlgScannerInfo.h"
#include "canvas/DlgSendNamedData.h"
#include "markui/info/infoWindowHooks.h"
#include "model/machineSettings.h"
#include "ruvo_controls.h"
#include "skrvtest/wx.h"

namespace {

using markingtest::engineTest;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("info_windows"));

std::string s(const wxString &text) { return std::string(text.utf8_str()); }

// Every text a page shows: static labels and text-control values.
std::vector<std::string> textsOf(wxWindow *page) {
    std::vector<std::string> out;
    if (!page) return out;
    for (wxWindow *child : page->GetChildren()) {
        if (auto *t = dynamic_cast<wxStaticText *>(child)) out.push_back(s(t->GetLabel()));
        if (auto *t = dynamic_cast<wxTextCtrl *>(child)) out.push_back(s(t->GetValue()));
    }
    return out;
}

bool shows(wxWindow *page, const std::string &text) {
    for (const std::string &t : textsOf(page))
        if (t == text) return true;
    return false;
}

int countOf(wxWindow *page, const std::string &text) {
    int n = 0;
    for (const std::string &t : textsOf(page)) n += t == text;
    return n;
}

// The simulated card with every value of its state reply 0 or empty: a card
// with nothing to show, so that the rows a test reports stand alone.
const char kQuietCard[] = "galvotemp=0;boardtemp=0;serialno=0;articleno=0;optime=0;aperture=0;wavelength=0;"
                          "cardtype=;headtype=;cardversion=;stateword=0";

class ScannerInfoTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        installInfoWindowHooks();
    }
    void TearDown() override {
        if (scannerInfoDialog) scannerInfoDialog->closeDialog();
        close();
        skrvtest::drainEvents(50);
        engineTest::TearDown();
    }
    // Opens head 0 and the window as the "Show State" command does.
    DlgScannerInfo *openWindow() {
        toggleScannerInfo(project, &init, []() -> int { return RUVO_OK; });
        return scannerInfoDialog;
    }
};

TEST_F(ScannerInfoTest, TheCardsStateReplyIsShownWithUnitsErrorsAndHeadState) {
    head(0,
         "stateerror=9;galvotemp=255;optime=3661;aperture=12500;wavelength=355000;stateword=0x0FFFFF;"
         "headtype=H20;cardtype=Sim card;boardtemp=0;serialno=0;cardversion=");
    ASSERT_TRUE(open());
    ASSERT_EQ(project->cardState[0], 1);
    DlgScannerInfo *dialog = openWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    wxWindow *page = dialog->headPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dialog->headPage(1), nullptr);
    ASSERT_TRUE(skrvtest::waitFor([&] { return dialog->labelSet(0) == HEAD_LABELS_HEAD_OK; }, 30000));
    for (const char *text : {"25.5 C", "1:01:01", "12.50 mm", "355.00 nm", "Board X Voltage", "Temperature Galvo X",
                             "Errors:", "Head OK", "H20", "Sim card", "S15", "S0"})
        EXPECT_TRUE(shows(page, text)) << text;
    // Zero fields give no rows (the simulated card's own values are set to
    // 0 and empty).
    EXPECT_FALSE(shows(page, "Board Temperature X:"));
    EXPECT_FALSE(shows(page, "Serial Number X:"));
    EXPECT_FALSE(shows(page, "Card Version:"));
    EXPECT_LE(dialog->GetSize().x, SCANNERINFO_MAX_WIDTH);

    // A second reply replaces the rows of the first, descriptions included.
    engine->requestScannerState();
    skrvtest::drainEvents(300);
    ASSERT_TRUE(skrvtest::waitFor([&] { return countOf(page, "S15") >= 1; }, 30000));
    skrvtest::drainEvents(300);
    EXPECT_EQ(countOf(page, "S15"), 1);
    EXPECT_EQ(countOf(page, "Head OK"), 1);
    EXPECT_EQ(countOf(page, "25.5 C"), 1);
}

TEST_F(ScannerInfoTest, PortReportsBuildTheirRowsOnceAndUpdateThem) {
    head(0, kQuietCard);
    ASSERT_TRUE(open());
    DlgScannerInfo *dialog = openWindow();
    ASSERT_NE(dialog, nullptr);
    wxWindow *page = dialog->headPage(0);
    pluginScannerProcessingData *h = engine->getHead(0);
    simCommand(h, "serialin=1,ab\\r\\n");
    simCommand(h, "analogue=2,4095");
    simCommand(h, "inputs=0x2000,0x81");
    ASSERT_TRUE(skrvtest::waitFor([&] { return shows(page, "Digital 1 (8 Bit) IN:"); }, 30000));
    EXPECT_TRUE(shows(page, "ab[CR][LF]"));
    EXPECT_TRUE(shows(page, "Serial Interface 1 IN:"));
    EXPECT_TRUE(shows(page, "4095"));
    EXPECT_FALSE(shows(page, "Laserport 1 :"));

    // Bit 7 first: the first and last LED of the row are on.
    auto ledsOf = [&]() {
        std::vector<wxBitmapButton *> leds;
        for (wxWindow *child : page->GetChildren())
            if (auto *b = dynamic_cast<wxBitmapButton *>(child)) leds.push_back(b);
        return leds;
    };
    std::vector<wxBitmapButton *> leds = ledsOf();
    ASSERT_EQ(leds.size(), 8u);
    auto tip = [](wxBitmapButton *b) { return b->GetToolTip() ? s(b->GetToolTip()->GetTip()) : std::string(); };
    EXPECT_EQ(tip(leds[0]), "on");
    EXPECT_EQ(tip(leds[1]), "off");
    EXPECT_EQ(tip(leds[7]), "on");

    // Outputs get rows of their own and never touch the input rows.
    simCommand(h, "outputs=0x1,0x02");
    ASSERT_TRUE(skrvtest::waitFor([&] { return shows(page, "Laserport 1 :"); }, 30000));
    leds = ledsOf();
    ASSERT_EQ(leds.size(), 16u);
    EXPECT_EQ(tip(leds[0]), "on");  // the input row is unchanged
    EXPECT_EQ(tip(leds[14]), "on");  // laser port bit 1
    EXPECT_EQ(tip(leds[15]), "off");

    // The same port again only changes its LEDs and texts.
    simCommand(h, "inputs=0x2000,0x00");
    simCommand(h, "serialin=1,plain");
    ASSERT_TRUE(skrvtest::waitFor([&] { return shows(page, "plain"); }, 30000));
    EXPECT_EQ(ledsOf().size(), 16u);
    EXPECT_EQ(countOf(page, "Digital 1 (8 Bit) IN:"), 1);
    EXPECT_EQ(tip(leds[0]), "off");
    EXPECT_LE(dialog->GetSize().x, SCANNERINFO_MAX_WIDTH);
}

TEST_F(ScannerInfoTest, ShortBlocksWrongKindsAndUnshownHeadsAreHandledAsTheySay) {
    head(0, kQuietCard);
    project->cardState[5] = 1;  // a page for head 6, which has no event of its own
    ASSERT_TRUE(open());
    project->cardState[5] = 1;
    DlgScannerInfo *dialog = openWindow();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->headPage(5), nullptr);

    auto block = [](int subtype, int size) {
        ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, uint8_t(subtype), 0, size);
        return std::shared_ptr<ruvoBinHead>(b, ruvo_util_release_bin_data);
    };
    auto reply = block(RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST, RUVO_HEAD_STATE_SIZE);
    uint32_t word = 0x0FFFFF;
    std::memcpy(RUVO_BIN_DATA(reply.get()) + RUVO_HEAD_STATE_OFS_STATE_WORD, &word, 4);
    EXPECT_EQ(DlgScannerInfo::receiveHeadData(5, reply.get()), RUVO_OK);
    EXPECT_EQ(DlgScannerInfo::receiveHeadData(2, reply.get()), RUVO_ERROR_INVALID_INPUT);  // no card in use
    EXPECT_EQ(DlgScannerInfo::receiveHeadData(9, reply.get()), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(DlgScannerInfo::receiveHeadData(0, block(RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST, 16).get()),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(DlgScannerInfo::receiveHeadData(0, block(RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL, 471).get()),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(DlgScannerInfo::receiveHeadData(0, block(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, 0).get()),
              RUVO_ERROR_INVALID_INPUT);
    skrvtest::drainEvents(300);
    EXPECT_TRUE(textsOf(dialog->headPage(5)).empty());

    // The card's own short reply (the old 16-byte block) shows nothing; the
    // page keeps saying that the card's real reply had nothing to show.
    // The replies come from the card's own thread: a loaded machine may take
    // well over a second to hand them to the window.
    simCommand(engine->getHead(0), "raw=7,7,18,0,0,16");
    const std::vector<std::string> quiet{"The card reports no state values."};
    skrvtest::waitFor([&] { return textsOf(dialog->headPage(0)) == quiet; }, 30000);
    skrvtest::drainEvents(300);
    EXPECT_EQ(textsOf(dialog->headPage(0)), std::vector<std::string>{"The card reports no state values."});
}

TEST_F(ScannerInfoTest, ShowStateTogglesSavesThePositionAndClosingTheDevicesClosesIt) {
    head(0, kQuietCard);
    ASSERT_TRUE(open());
    DlgScannerInfo *dialog = openWindow();
    ASSERT_NE(dialog, nullptr);
    dialog->Move(140, 120);
    skrvtest::drainEvents(200);
    const wxPoint where = dialog->GetScreenPosition();
    EXPECT_EQ(toggleScannerInfo(project, &init, []() -> int { return RUVO_OK; }), RUVO_OK);
    EXPECT_EQ(scannerInfoDialog, nullptr);
    EXPECT_EQ(project->machine.scannerInfoX, where.x);
    EXPECT_EQ(project->machine.scannerInfoY, where.y);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&project->machine);
    int32_t x, y;
    std::memcpy(&x, raw + 16, 4);
    std::memcpy(&y, raw + 20, 4);
    EXPECT_EQ(x, where.x);
    EXPECT_EQ(y, where.y);
    skrvtest::drainEvents(100);

    // Again: a new window and a new state request.
    const size_t requests = logOf("scanner", "block").size();
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_TRUE(markingtest::waitFor([&] {
        for (const auto &l : logOf("scanner", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST) return logOf("scanner", "block").size() > requests;
        return false;
    }));
    close();
    EXPECT_EQ(scannerInfoDialog, nullptr);
}

TEST_F(ScannerInfoTest, WithoutDevicesNothingIsShown) {
    head(0, kQuietCard);
    EXPECT_EQ(toggleScannerInfo(project, &init, [] { return int(RUVO_ERROR_NO_DEVICE); }), RUVO_ERROR_NO_DEVICE);
    EXPECT_EQ(scannerInfoDialog, nullptr);
}

class ProcessInfoTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        installInfoWindowHooks();
    }
    void TearDown() override {
        delete engine;  // closes the window
        engine = nullptr;
        skrvtest::drainEvents(50);
        engineTest::TearDown();
    }
};

TEST_F(ProcessInfoTest, TheControllersTableMakesTheCellsAndItsValuesFillThem) {
    head(0, kQuietCard);
    process(0);
    ASSERT_TRUE(open());
    DlgProcessInfo *dialog = engine->m_processInfoDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    for (int c = 0; c < 5; ++c) ASSERT_NE(dialog->valueCell(0, c), nullptr) << c;
    EXPECT_EQ(dialog->valueCell(1, 0), nullptr);
    EXPECT_EQ(s(dialog->valueCell(0, 0)->GetLabel()), "- - - - - -");
    pluginProcessingData *p = engine->getProcessController(0);
    simCommand(p, "numout=0,2.5");
    simCommand(p, "numout=1,7.5");
    simCommand(p, "numout=2,1");
    simCommand(p, "numout=4,-1.25");
    ASSERT_TRUE(skrvtest::waitFor([&] { return dialog->valueCell(0, 4)->GetLabel() == "-1.25"; }, 30000));
    EXPECT_EQ(s(dialog->valueCell(0, 0)->GetLabel()), "3");
    EXPECT_EQ(s(dialog->valueCell(0, 1)->GetLabel()), "7.50");
    EXPECT_EQ(s(dialog->valueCell(0, 2)->GetLabel()), "HIGH");

    // A result other than 1 resets every cell to red question marks.
    simCommand(p, "result=17");
    ASSERT_TRUE(skrvtest::waitFor([&] { return dialog->valueCell(0, 0)->GetLabel() == "???"; }, 30000));
    EXPECT_EQ(dialog->valueCell(0, 3)->GetForegroundColour(), *wxRED);
    simCommand(p, "numout=2,0");
    ASSERT_TRUE(skrvtest::waitFor([&] { return dialog->valueCell(0, 2)->GetLabel() == "LOW"; }, 30000));
    EXPECT_EQ(dialog->valueCell(0, 2)->GetForegroundColour(), *wxBLACK);
}

TEST_F(ProcessInfoTest, SetValueRefusesCellsThatDoNotExist) {
    static uint8_t tables[PROCESSINFO_ROWS][RUVO_PROCESS_INFO_SIZE] = {};
    uint32_t integer = 1, never = 3;
    std::memcpy(tables[9] + RUVO_PROCESS_INFO_OFS_DESCRIPTORS, &integer, 4);
    std::memcpy(tables[9] + RUVO_PROCESS_INFO_OFS_DESCRIPTORS + 8, &never, 4);
    std::memcpy(tables[9] + RUVO_PROCESS_INFO_OFS_NAMES, "Count", 5);
    auto *dialog = new DlgProcessInfo(nullptr, &init, project, tables);
    dialog->Show();
    EXPECT_EQ(dialog->setValue(10, 0, 1.0), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(dialog->setValue(0, 5, 1.0), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(dialog->setValue(9, 1, 1.0), RUVO_ERROR_INVALID_INPUT);  // format 0: no cell
    EXPECT_EQ(dialog->setValue(9, 0, -2.5), RUVO_OK);
    EXPECT_EQ(dialog->setValue(9, 2, 5.0), RUVO_OK);  // a cell that is never filled
    skrvtest::drainEvents(200);
    EXPECT_EQ(s(dialog->valueCell(9, 0)->GetLabel()), "-3");
    EXPECT_EQ(s(dialog->valueCell(9, 2)->GetLabel()), "- - - - - -");
    dialog->resetValues();
    skrvtest::drainEvents(200);
    EXPECT_EQ(s(dialog->valueCell(9, 0)->GetLabel()), "???");
    EXPECT_EQ(s(dialog->valueCell(9, 2)->GetLabel()), "???");
    dialog->Move(50, 60);
    dialog->closeDialog();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(project->machine.processInfoGeometry[0], dialog->GetPosition().x);
    dialog->Destroy();
}

// Runs the dialog modally and presses a button once it is up.
int runNamedData(DlgSendNamedData *dialog, int button, const std::function<void()> &beforePress = {}) {
    wxTheApp->CallAfter([dialog, button, beforePress] {
        if (beforePress) beforePress();
        wxCommandEvent press(wxEVT_BUTTON, button);
        dialog->GetEventHandler()->ProcessEvent(press);
    });
    return dialog->ShowModal();
}

class NamedDataTest : public engineTest {};

TEST_F(NamedDataTest, OptionsAreEnabledBySelectionAndCardsInUse) {
    // No selection group, one card: both options off limits, full data kept.
    project->cardState[0] = 1;
    {
        DlgSendNamedData dialog(project, nullptr, nullptr, "Name", "job", true);
        EXPECT_FALSE(dialog.m_selectedOnlyBox->IsEnabled());
        EXPECT_FALSE(dialog.m_fullDataBox->IsEnabled());
        EXPECT_TRUE(dialog.m_fullDataBox->GetValue());
        EXPECT_EQ(runNamedData(&dialog, wxID_OK), wxID_OK);
        EXPECT_TRUE(dialog.m_fullData);
        EXPECT_EQ(s(dialog.m_name), "job");
    }
    // An empty selection group still disables "Selected elements only".
    project->cardState[3] = 1;
    {
        DlgSendNamedData dialog(project, nullptr, project->selectionGroup, "Name", "", false);
        EXPECT_FALSE(dialog.m_selectedOnlyBox->IsEnabled());
        EXPECT_TRUE(dialog.m_fullDataBox->IsEnabled());
    }
    auto *child = new entityPrimary(&init, project, project->selectionGroup);
    project->selectionGroup->addChild(child, nullptr, false, false);
    {
        DlgSendNamedData dialog(project, nullptr, project->selectionGroup, "Name", "old", false);
        EXPECT_TRUE(dialog.m_selectedOnlyBox->IsEnabled());
        const int result = runNamedData(&dialog, wxID_OK, [&] {
            dialog.m_nameCtrl->SetValue("new name");
            dialog.m_selectedOnlyBox->SetValue(true);
            dialog.m_fullDataBox->SetValue(true);
            dialog.m_resetBox->SetValue(true);
        });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(s(dialog.m_name), "new name");
        EXPECT_TRUE(dialog.m_selectedOnly);
        EXPECT_TRUE(dialog.m_fullData);
        EXPECT_TRUE(dialog.m_resetAfterDownload);
    }
    project->selectionGroup->removeAllChildren(true);
}

TEST_F(NamedDataTest, CancelHandsBackNothing) {
    DlgSendNamedData dialog(project, nullptr, nullptr, "Name", "job", true);
    const int result = runNamedData(&dialog, wxID_CANCEL, [&] {
        dialog.m_nameCtrl->SetValue("other");
        dialog.m_resetBox->SetValue(true);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(dialog.m_name.empty());
    EXPECT_FALSE(dialog.m_fullData);
    EXPECT_FALSE(dialog.m_resetAfterDownload);
}

}  // namespace
