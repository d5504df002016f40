// The project settings dialog in a started engine, driven as a user drives
// it: choices picked, boxes ticked, numbers typed and left, heads switched,
// boxes answered. The simulated devices are told by their stored
// configuration what they offer.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawGLContext.h"
#include "marking/ExternalIOLib.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_colourdlg.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/tests/languageDialogCloser.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// Starts a full engine in a private home directory for each test and offers helpers that act on
// the dialog through its events. SetUp prepares the environment, the machine settings and the
// message box recorder before the engine starts, then loads the simulated plug-ins and clears
// every head. A test then usually calls setHead to describe the devices, open to show the dialog,
// and pick, tick or type to operate it. TearDown takes things down in the opposite direction, the
// dialog before the engine.
std::vector<std::string> entries(const wxComboBox *choice) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < choice->GetCount(); ++i) out.push_back(choice->GetString(i).utf8_string());
    return out;
}

std::string shown(const wxComboBox *choice) {
    return choice->GetSelection() < 0 ? std::string("<none>") : choice->GetString(choice->GetSelection()).utf8_string();
}

class ProjectSettingsDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before the engine starts, so that it also sees events from start-up.
        wxEvtHandler::AddFilter(&closer);
        home = fs::path(skrvtest::outDir("project_settings")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removes what an earlier run of the same test left behind; the directory is named after
        // the test, so tests do not share files.
        fs::remove_all(home);
        fs::create_directories(home);
        // Points both variables at the test's directory before the start, so that paths derived
        // from them do not lead to the real user's files.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        unsetenv("SKRV_SIM_CONFIG_SCANNER");
        // Set returns the previous configuration object, which now belongs to the caller and is
        // deleted here.
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
        boxes.reset(new skrvtest::MessageBoxRecorder());
        int count = 0;
        const std::string oem = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255, "InitOEMFilePath", oem.c_str(), NULL), 1);
        skrvtest::drainEvents(200);
        project = projectDataPtr;
        ASSERT_NE(project, nullptr);
        // Loads the simulated plug-ins only when the start has left the list missing or empty.
        if (!scannerControllerLibs || scannerControllerLibs->size() == 0)
            loadDevicePluginsFrom(wxString::FromUTF8(SIM_PLUGIN_DIR), nullptr);
        ASSERT_NE(scannerControllerLibs, nullptr);
        // Added by its path, and only if absent, so the list does not hold it twice.
        if (!scannerControllerLibs->hasLib("sim_scanner_unusable"))
            scannerControllerLibs->addLib(wxString(SIM_VARIANT_DIR) + "/sim_scanner_unusable.so", 0, nullptr);
        for (int h = 0; h < SKRV_HEAD_COUNT; ++h) setHead(h, "", "");
    }
    void TearDown() override {
        // The pointer may be null: TearDown also runs when an assertion in SetUp failed or a test
        // never opened the dialog.
        if (dialog) {
            dialog->Hide();
            delete dialog;
        }
        ruvoColourDialogSetTestHook(nullptr);
        glSeams() = glTestSeams();
        // The dialog works on the engine's project, so it has to be deleted before the engine
        // ends.
        skrv_exit_if();
        skrvtest::drainEvents(200);
        boxes.reset();
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }

    // Names a head's controller and stores the card's configuration string.
    void setHead(int h, const char *lib, const std::string &config) {
        writeTextField(project->settings.scannerControllerName[h], SKRV_NAME_FIELD_BYTES, lib);
        // A reference to the slot itself, so freeing, clearing and allocating below change the
        // project's own pointer.
        void *&block = project->deviceBlocks[DEVICE_BLOCK_SCANNER + h];
        std::free(block);
        block = nullptr;
        project->deviceBlockSizes[DEVICE_BLOCK_SCANNER + h] = 0;
        // With an empty string the head is left with a null block and size 0.
        if (config.empty()) return;
        // Allocated with malloc because the block is released with free. Only the characters are
        // stored, without a closing zero: "abc" gives a block of 3 bytes, and the size has to be
        // passed along.
        block = std::malloc(config.size());
        std::memcpy(block, config.data(), config.size());
        project->deviceBlockSizes[DEVICE_BLOCK_SCANNER + h] = uint32_t(config.size());
    }

    void open() {
        dialog = new DlgProjectSettings(project, nullptr, "Project settings", false, engineInitPtr);
        dialog->Show();
        skrvtest::drainEvents(200);
    }
    // Setting a control from code sends no event, so the helpers set the value first and then send
    // the event a user's action would cause. The value travels as the event's integer, which is
    // the entry for a choice and 0 or 1 for a box.
    void send(wxWindow *control, wxEventType type, int value = 0) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        event.SetInt(value);
        control->GetEventHandler()->ProcessEvent(event);
    }
    void pick(wxComboBox *choice, int entry) {
        // Fails the test where a user could not have made the choice; without it the event would
        // reach the dialog regardless.
        ASSERT_TRUE(choice->IsEnabled()) << "a disabled choice cannot be picked";
        choice->SetSelection(entry);
        send(choice, wxEVT_COMBOBOX, entry);
    }
    void pickText(wxComboBox *choice, const char *text) {
        const int entry = choice->FindString(text, true);
        ASSERT_GE(entry, 0) << text;
        pick(choice, entry);
    }
    void tick(wxCheckBox *box, bool on) {
        box->SetValue(on);
        send(box, wxEVT_CHECKBOX, on);
    }
    // Types into a number field and leaves it, as the user does.
    void type(ruvoFloatCtrl *field, const char *text) {
        // ChangeValue sends no text event, so the dialog learns of the number when the focus
        // leaves.
        field->ChangeValue(text);
        wxFocusEvent leave(wxEVT_KILL_FOCUS, field->GetId());
        leave.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(leave);
    }
    void switchHead(int h) { pick(dialog->headChoice, h); }
    void pressOk() {
        wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }

    skrvtest::languageDialogCloser closer;
    std::unique_ptr<skrvtest::MessageBoxRecorder> boxes;  // start-up's boxes too
    fs::path home;
    projectData *project = nullptr;
    // Deleted by TearDown; a test that deletes the dialog itself must set this back to null.
    DlgProjectSettings *dialog = nullptr;
};

}  // namespace
