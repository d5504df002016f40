// The pen settings dialog as a user reaches it: the Project menu's "Pen
// settings" in the designer's own main window, values typed into its
// fields and taken when they lose the focus, spins, sliders and check
// boxes, the commands with their questions answered through the message-box
// recorder, and the edited pens saved and loaded again.
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "markui/pens/DlgPenSettings.h"
#include "markui/pens/DlgPenTrackingError.h"
#include "markui/pens/ruvoGreyMapPanel.h"
#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "dialogs/penComboBox.h"
#include "ruvo_colourdlg.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "model/engine_init_data.h"
#include "settings/tests/languageDialogCloser.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> events;
void onResult(int code, int, int, int, int, double, void *, void *) { events.push_back(code); }

// Picks a built-in scanhead in every tracking-error dialog that comes up.
class TrackingErrorScript : public wxEventFilter {
  public:
    int choice = 0;  // -1: Cancel
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *d = dynamic_cast<DlgPenTrackingError *>(event.GetEventObject()))
                d->CallAfter([this, d] {
                    if (choice >= 0) d->m_typeButtons[choice]->SetValue(true);
                    wxWindow *b = d->FindWindow(choice >= 0 ? wxID_OK : wxID_CANCEL);
                    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
                    e.SetEventObject(b);
                    b->GetEventHandler()->ProcessEvent(e);
                });
        return Event_Skip;
    }
};

// Presses OK in every modal pen settings dialog that comes up, noting the
// pen and head it shows.
class PenDialogScript : public wxEventFilter {
  public:
    int shownPen = -1, shownHead = -1;
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *d = dynamic_cast<DlgPenSettings *>(event.GetEventObject()))
                d->CallAfter([this, d] {
                    if (!d->IsModal()) return;
                    shownPen = d->getPenIndex();
                    shownHead = d->getHead();
                    wxWindow *b = d->FindWindow(wxID_OK);
                    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
                    e.SetEventObject(b);
                    b->GetEventHandler()->ProcessEvent(e);
                });
        return Event_Skip;
    }
};

class PenSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&languageCloser);
        wxEvtHandler::AddFilter(&tracking);
        home = fs::path(skrvtest::outDir("pen_settings")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home / "sim");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("SKRV_SIM_DIR", (home / "sim").c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        events.clear();
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
        int count = 0;
        const std::string noBranding = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255 & ~0x80u, "InitOEMFilePath", noBranding.c_str(),
                               "InitResCallback2", &onResult, NULL),
                  1);
        project = projectDataPtr;
        ASSERT_NE(mainWindowPtr, nullptr);
        wxString name;
        while (project->penLists[0]->size() < 7) ASSERT_TRUE(addPen(&name, project));
        project->settings.penFrequencyMin[0] = 1000;
        project->settings.penFrequencyMax[0] = 100000;
    }
    void TearDown() override {
        if (penSettingsDialog) penSettingsDialog->Destroy();
        penSettingsDialog = nullptr;
        ruvoColourDialogSetTestHook(ruvoColourDialogHook());
        skrv_exit_if();
        skrvtest::drainEvents(200);
        wxEvtHandler::RemoveFilter(&tracking);
        wxEvtHandler::RemoveFilter(&languageCloser);
        delete wxConfigBase::Set(nullptr);
        unsetenv("SKRV_SIM_DIR");
    }

    void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        mainWindowPtr->GetEventHandler()->ProcessEvent(event);
    }
    DlgPenSettings *open() {
        menu(ID_MAINWIN_PEN_SETTINGS);
        EXPECT_NE(penSettingsDialog, nullptr);
        skrvtest::drainEvents(50);
        return penSettingsDialog;
    }
    static void send(wxWindow *control, wxEventType type) {
        wxCommandEvent e(type, control->GetId());
        e.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(e);
    }
    // Typing into a field and leaving it.
    static void type(wxTextCtrl *field, const char *text) {
        field->ChangeValue(text);
        wxFocusEvent e(wxEVT_KILL_FOCUS, field->GetId());
        e.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(e);
    }
    static void spin(wxSpinCtrl *control, int value) {
        control->SetValue(value);
        wxSpinEvent e(wxEVT_SPINCTRL, control->GetId());
        e.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(e);
    }
    static void slide(wxSlider *slider, int position) {
        slider->SetValue(position);
        wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position, wxVERTICAL);
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    }
    static void tick(wxCheckBox *box, bool on) {
        box->SetValue(on);
        send(box, wxEVT_CHECKBOX);
    }
    template <class Box>
    static void choose(Box *box, int item) {
        box->SetSelection(item);
        send(box, wxEVT_COMBOBOX);
    }
    penData &pen(int head, int row) { return *(*project->penLists[head])[row]; }
    penData &shown() { return *penSettingsDialog->currentPen(); }

    skrvtest::languageDialogCloser languageCloser;
    TrackingErrorScript tracking;
    skrvtest::MessageBoxRecorder boxes;
    projectData *project = nullptr;
    fs::path home;
};

}  // namespace

TEST_F(PenSettingsTest, MenuOpensTheDialogWithItsPagesAndTogglesItClosed) {
    const size_t undo = project->undoStepNames->size();
    // A stored pen row at or past the end shows pen 0; opening never appends.
    const size_t pens = project->penLists[0]->size();
    project->machine.currentPen = static_cast<int32_t>(pens);
    DlgPenSettings *d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getPenIndex(), 0);
    EXPECT_EQ(project->penLists[0]->size(), pens);
    EXPECT_TRUE(d->IsShown());
    EXPECT_EQ(project->undoStepNames->size(), undo + 1);
    EXPECT_EQ(project->undoStepNames->back(), "Pen Settings");
    std::vector<std::string> titles;
    for (size_t i = 0; i < d->m_notebook->GetPageCount(); ++i) {
        titles.push_back(d->m_notebook->GetPageText(i).ToStdString());
        d->m_notebook->SetSelection(i);
        skrvtest::drainEvents(30);
        skrvtest::saveScreenshot(d, (home / ("page" + std::to_string(i) + ".png")).string());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Scanner", "Bitmap", "Laser", "Laser 2"}));
    EXPECT_EQ(d->sensorsPage, nullptr);
    // One open head: the head choice is disabled.
    EXPECT_FALSE(d->headChoice->IsEnabled());
    // The menu again closes it.
    menu(ID_MAINWIN_PEN_SETTINGS);
    EXPECT_EQ(penSettingsDialog, nullptr);

    // A load replaces the pen lists the dialog edits: it closes the dialog
    // before asking for the file, also when the user then cancels.
    ASSERT_NE(open(), nullptr);
    ruvoFileDialogSetTestHook([](const ruvoFileDialogCall &) { return wxArrayString(); });
    menu(ID_MAINWIN_OPEN);
    ruvoFileDialogSetTestHook(ruvoFileDialogHook());
    EXPECT_EQ(penSettingsDialog, nullptr);
}

TEST_F(PenSettingsTest, ConfigurationFixesThePagesAtConstruction) {
    // Start-up flag 0x1 takes the bitmap page and its rows away; a process
    // controller with parameters adds the sensors page with a row each.
    engineInitData init = *engineInitPtr;
    init.intFlags |= 0x1;
    processDeviceInfo &pc = project->deviceRuntime.processControllers[1];
    pc.kind = DEVICE_PLUGIN_PROCESS;
    const int32_t types[3] = {1, 4, 2}, mins[3] = {0, 0, 1000}, maxs[3] = {50, 0, 9000}, defs[3] = {5, 0, 2500};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(pc.section + 4 * i, &types[i], 4);
        std::memcpy(pc.section + 80 + 4 * i, &mins[i], 4);
        std::memcpy(pc.section + 160 + 4 * i, &maxs[i], 4);
        std::memcpy(pc.section + 240 + 4 * i, &defs[i], 4);
    }
    std::strcpy(reinterpret_cast<char *>(pc.section + 320), "Gas flow");
    pen(0, 2).processControllerTable[20] = 80;  // above the maximum: shown limited
    pen(0, 2).processControllerTable[22] = 500;
    DlgPenSettings *d = new DlgPenSettings(mainWindowPtr, "Pen settings", project, 2, 0, &init);
    penSettingsDialog = d;
    d->Show();
    std::vector<std::string> titles;
    for (size_t i = 0; i < d->m_notebook->GetPageCount(); ++i)
        titles.push_back(d->m_notebook->GetPageText(i).ToStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Scanner", "Laser", "Laser 2", "Sensors"}));
    EXPECT_EQ(d->bitmapDefaults, nullptr);
    EXPECT_EQ(d->colouredBox, nullptr);
    ASSERT_NE(d->sensorSpins[0], nullptr);
    ASSERT_NE(d->sensorFields[2], nullptr);
    EXPECT_EQ(pen(0, 2).processControllerTable[20], 50);
    EXPECT_EQ(pen(0, 2).processControllerTable[22], 1000);
    type(d->sensorFields[2], "3.25");
    EXPECT_EQ(pen(0, 2).processControllerTable[22], 3250);
    boxes.pushAnswer(wxYES);
    send(d->sensorToAll[2], wxEVT_BUTTON);
    EXPECT_EQ(pen(0, 6).processControllerTable[22], 3250);
    EXPECT_EQ(pen(1, 6).processControllerTable[22], 0);
}

TEST_F(PenSettingsTest, ValueHandlingThroughTheControls) {
    penData &p0 = pen(0, 1);
    for (int h = 0; h < 9; ++h) pen(h, 1).flags &= ~PEN_FLAG_PILOT;
    p0.laserOnDelay = 10;
    p0.laserOffDelay = 50;
    p0.markDelay = 200;
    p0.frequency = 20000;
    project->machine.currentPen = 1;
    DlgPenSettings *d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->getPenIndex(), 1);
    // Laser on delay kept before the off delay; the field shows the result.
    type(d->rows[PEN_FIELD_LASER_ON].field, "0.2");
    EXPECT_EQ(p0.laserOnDelay, 49);
    EXPECT_EQ(d->rows[PEN_FIELD_LASER_ON].field->GetValue(), "0.049");
    // Dot length: 5 pulses at 20 kHz.
    type(d->rows[PEN_FIELD_LASER_ON].field, "0.01");
    spin(d->dotPulses, 5);
    EXPECT_EQ(p0.laserOffDelay, 260);
    EXPECT_EQ(d->rows[PEN_FIELD_LASER_OFF].field->GetValue(), "0.260");
    EXPECT_EQ(d->dotLength->GetLabel(), "  0.250");
    // Mark delay raised past the burn time.
    type(d->rows[PEN_FIELD_MARK_DELAY].field, "0.05");
    EXPECT_EQ(p0.markDelay, 251);
    // Frequency spin and power slider.
    spin(d->freqSpin, 30000);
    EXPECT_EQ(p0.frequency, 30000);
    EXPECT_EQ(d->freqSlider->GetValue(), 30000);
    slide(d->powerSlider, 555);
    EXPECT_EQ(p0.power, 55500);
    EXPECT_EQ(d->rows[PEN_FIELD_POWER].field->GetValue(), "55.500");
    // Grey-map slider in tenths.
    tick(d->greyBox, true);
    EXPECT_TRUE(p0.flags & PEN_FLAG_GREY_MAPPING);
    slide(d->greySliders[2], 1275);
    EXPECT_EQ(p0.greyCurve[2], 1275);
    EXPECT_EQ(d->greyFields[2]->GetValue(), "128");  // no decimals: 127.5 shown rounded
    EXPECT_DOUBLE_EQ(d->greyOutput->outputLevels[2], 127.5);
    // Compensation on the same row of every head.
    choose(d->compensation, 2);
    for (int h = 0; h < 9; ++h) EXPECT_TRUE(pen(h, 1).flags & PEN_FLAG_INSIDE) << h;
    // A pilot-laser pen: most rows disabled, mark speed and delay stay.
    boxes.pushAnswer(wxYES);
    tick(d->pilotBox, true);
    EXPECT_TRUE(p0.flags & PEN_FLAG_PILOT);
    EXPECT_FALSE(d->rows[PEN_FIELD_POWER].field->IsEnabled());
    EXPECT_FALSE(d->rows[PEN_FIELD_LASER_ON].field->IsEnabled());
    EXPECT_TRUE(d->rows[PEN_FIELD_MARK_SPEED].field->IsEnabled());
    EXPECT_TRUE(d->rows[PEN_FIELD_MARK_DELAY].field->IsEnabled());
    EXPECT_FALSE(p0.flags & PEN_FLAG_INSIDE);  // forced to centred
}

TEST_F(PenSettingsTest, ChecksGuardPenSwitchCloseAndOk) {
    DlgPenSettings *d = open();
    ASSERT_NE(d, nullptr);
    penData &p = shown();
    const int row = d->getPenIndex();
    p.flags &= ~PEN_FLAG_PILOT;
    p.laserOnDelay = 100;
    p.laserOffDelay = 100;
    choose(d->penChoice, row + 1);
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().caption, "Error");
    EXPECT_EQ(d->getPenIndex(), row);
    EXPECT_EQ(d->penChoice->GetSelection(), row);
    // The close box runs the same checks and stays open.
    d->Close();
    skrvtest::drainEvents(50);
    EXPECT_EQ(penSettingsDialog, d);
    // Corrected, OK closes, stores the pen and head and reports event 16.
    p.laserOffDelay = 300;
    p.markDelay = 400;
    p.pulseLengthNs = 0;
    p.standbyFrequency = 0;
    events.clear();
    send(d->FindWindow(wxID_OK), wxEVT_BUTTON);
    skrvtest::drainEvents(50);
    EXPECT_EQ(penSettingsDialog, nullptr);
    EXPECT_EQ(project->machine.currentPen, row);
    EXPECT_NE(std::find(events.begin(), events.end(), 16), events.end());
}

TEST_F(PenSettingsTest, CommandsChangeThePenListsAndSurviveSaveAndLoad) {
    DlgPenSettings *d = open();
    ASSERT_NE(d, nullptr);
    choose(d->penChoice, 3);
    ASSERT_EQ(d->getPenIndex(), 3);
    // Default pen row 3 in all nine heads.
    tick(d->defaultBox, true);
    for (int h = 0; h < 9; ++h)
        for (int r = 0; r < 7; ++r) EXPECT_EQ((pen(h, r).flags & PEN_FLAG_DEFAULT) != 0, r == 3) << h << " " << r;
    // Auto delays from the first built-in scanhead.
    tracking.choice = 0;
    send(d->autoDelays, wxEVT_BUTTON);
    EXPECT_EQ(pen(0, 3).laserOnDelay, 108);
    EXPECT_EQ(pen(0, 3).jumpDelay, 356);
    EXPECT_EQ(d->rows[PEN_FIELD_JUMP_DELAY].field->GetValue(), "0.356");
    tracking.choice = -1;
    send(d->autoDelays, wxEVT_BUTTON);
    EXPECT_EQ(pen(0, 3).laserOnDelay, 108);
    // "To all pens" asks; No changes nothing, Yes copies within the head.
    type(d->rows[PEN_FIELD_POLYGON_DELAY].field, "0.077");
    boxes.pushAnswer(wxNO);
    send(d->rows[PEN_FIELD_POLYGON_DELAY].toAll, wxEVT_BUTTON);
    EXPECT_NE(pen(0, 0).polygonDelay, 77);
    boxes.pushAnswer(wxYES);
    send(d->rows[PEN_FIELD_POLYGON_DELAY].toAll, wxEVT_BUTTON);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(pen(0, r).polygonDelay, 77);
    EXPECT_NE(pen(1, 0).polygonDelay, 77);
    // "To all heads" copies whole records.
    boxes.pushAnswer(wxYES);
    send(d->toAllHeads, wxEVT_BUTTON);
    EXPECT_EQ(pen(5, 3).polygonDelay, 77);
    EXPECT_EQ(pen(5, 3).laserOnDelay, 108);
    pen(0, 3).polygonDelay = 78;
    EXPECT_EQ(pen(5, 3).polygonDelay, 77);
    // Pen colour through the one colour chooser.
    ruvoColourDialogSetTestHook([](const ruvoColourDialogCall &) { return wxColour(10, 20, 30); });
    send(d->colourButton, wxEVT_BUTTON);
    EXPECT_EQ(pen(0, 3).colour, 10u + 20u * 256 + 30u * 65536);
    // Renaming touches list 0 only.
    const wxString oldName = getPenName(pen(4, 3));
    d->nameField->SetValue("Engrave deep");
    EXPECT_EQ(getPenName(pen(0, 3)), "Engrave deep");
    EXPECT_EQ(getPenName(pen(4, 3)), oldName);
    EXPECT_EQ(d->penChoice->GetString(3), "Engrave deep");
    // Deleting row 5 shows row 4; deleting row 0 shows the default pen.
    choose(d->penChoice, 5);
    boxes.pushAnswer(wxYES);
    send(d->deletePenButton, wxEVT_BUTTON);
    EXPECT_EQ(d->getPenIndex(), 4);
    EXPECT_EQ(project->penLists[0]->size(), 6u);
    EXPECT_EQ(project->penLists[8]->size(), 6u);
    choose(d->penChoice, 0);
    boxes.pushAnswer(wxYES);
    send(d->deletePenButton, wxEVT_BUTTON);
    EXPECT_EQ(d->getPenIndex(), getDefaultPenIndex(project));
    EXPECT_EQ(getPenName(pen(0, d->getPenIndex())), "Engrave deep");
    // The "Append new pen" item appends a pen.
    const unsigned count = project->penLists[0]->size();
    choose(d->penChoice, count);
    EXPECT_EQ(project->penLists[0]->size(), count + 1);
    EXPECT_EQ(d->getPenIndex(), static_cast<int>(count));
    EXPECT_EQ(d->penChoice->GetString(count + 1), "Append new pen...");

    // Every change is in the pen lists and survives a save and reload.
    const wxString path = wxString::FromUTF8((home / "pens.skrvp").string());
    {
        drvxProject writer(engineInitPtr);
        ASSERT_EQ(writer.saveProject(path, project, PROJECT_SAVE_ALL), RUVO_OK);
    }
    std::vector<penData> before;
    for (penData *p : *project->penLists[0]) before.push_back(*p);
    send(d->FindWindow(wxID_OK), wxEVT_BUTTON);
    for (penData *p : *project->penLists[0]) p->polygonDelay = 1;
    {
        drvxProject reader(engineInitPtr);
        ASSERT_EQ(reader.loadProject(path, project, project->rootGroup, false, false, true, false, false, false),
                  RUVO_OK);
    }
    ASSERT_EQ(project->penLists[0]->size(), before.size());
    for (size_t r = 0; r < before.size(); ++r) {
        EXPECT_EQ(pen(0, r).polygonDelay, before[r].polygonDelay) << r;
        EXPECT_EQ(getPenName(pen(0, r)), getPenName(before[r])) << r;
        EXPECT_EQ(pen(0, r).laserOnDelay, before[r].laserOnDelay) << r;
    }
}

TEST_F(PenSettingsTest, HostCommandOpensTheDialogModally) {
    PenDialogScript script;
    wxEvtHandler::AddFilter(&script);
    int count = 0;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdDlgPen", 2, NULL), 1);
    EXPECT_EQ(script.shownPen, 2);
    EXPECT_EQ(penSettingsDialog, nullptr);
    // While the menu's dialog is open the command refuses a second one.
    ASSERT_NE(open(), nullptr);
    script.shownPen = -1;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdDlgPen", -1, NULL), 7);
    EXPECT_EQ(script.shownPen, -1);
    wxEvtHandler::RemoveFilter(&script);
}
