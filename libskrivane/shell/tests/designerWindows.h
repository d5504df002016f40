// The designer as a user meets its windows: the engine started in the test's
// own wxWidgets application with the default-settings project and the
// simulated devices (the program lies beside the engine's plug-in folders),
// commands given through the main window's menus, and the modal dialogs they
// open driven from inside their own modal loop and then closed.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "model/projectData.h"
#include "settings/tests/languageDialogCloser.h"
#include "shell/window/MainWin.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace skrvtest {

// Runs a script on every dialog of kind Dialog once it shows (for a modal
// one inside its modal loop), then ends it with Cancel, unless the script
// ended it itself. Lives while the command that opens the dialog runs.
template <class Dialog>
class DialogScript : public wxEventFilter {
  public:
    explicit DialogScript(std::function<void(Dialog *)> script) : m_script(std::move(script)) {
        wxEvtHandler::AddFilter(this);
    }
    ~DialogScript() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *dialog = dynamic_cast<Dialog *>(event.GetEventObject());
        if (!dialog) return Event_Skip;
        ++shown;
        dialog->CallAfter([this, dialog] {
            skrvtest::drainEvents(200);
            m_script(dialog);
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
        return Event_Skip;
    }
    int shown = 0;

  private:
    std::function<void(Dialog *)> m_script;
};

class DesignerWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A program run on a screen of its own writes beside the others.
        const char *screen = std::getenv("SKRV_TEST_SCREEN");
        base = std::filesystem::path(skrvtest::outDir("designer_windows")) /
               (screen ? name + "_" + std::string(screen) : name);
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base / "home");
        std::filesystem::create_directories(base / "sim");
        setenv("HOME", (base / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base / "home").c_str(), 1);
        setenv("SKRV_SIM_DIR", (base / "sim").c_str(), 1);
        beforeStart();
        if (closeLanguageQuestion) wxEvtHandler::AddFilter(&languageCloser);
        boxes = std::make_unique<skrvtest::MessageBoxRecorder>();
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "wxApp", wxTheApp, "InitPostDefault", 1, NULL), 1);
        project = projectDataPtr;
        ASSERT_NE(project, nullptr);
        ASSERT_NE(mainWindowPtr, nullptr);
        skrvtest::drainEvents(200);
    }
    void TearDown() override {
        skrvtest::drainEvents(50);
        if (project) skrv_exit_if();
        skrvtest::drainEvents(50);
        boxes.reset();
        if (closeLanguageQuestion) wxEvtHandler::RemoveFilter(&languageCloser);
        unsetenv("SKRV_SIM_DIR");
    }
    // A menu command of the main window, as a click on its item gives it.
    static void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(mainWindowPtr);
        mainWindowPtr->GetEventHandler()->ProcessEvent(event);
    }

    // Runs in the fresh home before the engine starts: a test writes the
    // files a user's machine holds there, or watches the start itself.
    virtual void beforeStart() {}
    // The first start's language question is closed with Cancel, unless a
    // test clears this in beforeStart to meet the question itself.
    bool closeLanguageQuestion = true;

    std::filesystem::path base;
    projectData *project = nullptr;
    skrvtest::languageDialogCloser languageCloser;
    std::unique_ptr<skrvtest::MessageBoxRecorder> boxes;
};

}  // namespace skrvtest
