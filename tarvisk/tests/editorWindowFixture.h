// What the editor's window tests share: the main window with the engine
// embedded, driven as a user does (menu and tool events, dialog fields by
// text and Enter, the file dialogs and message boxes through the
// platform's test hooks). Screenshots go to the test output folder.
#pragma once
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "DlgAngleWizard.h"
#include "DlgCorrGrid.h"
#include "DlgCorrParams.h"
#include "DlgCorrSingle.h"
#include "DlgCorrSpatial.h"
#include "DlgGridCorrect.h"
#include "DlgScaleParams.h"
#include "DlgTryCorrection.h"
#include "MainWin.h"
#include "coordField.h"
#include "corrGrid.h"
#include "corrUiSettings.h"
#include "corr_test_util.h"
#include "correctionDialogs.h"
#include "drvx/drvx_geom_array.h"
#include "pointCorrection.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;
using namespace tarvisk;
using corrtest::Bytes;

namespace {

// Drives the editor's main window and dialogs from inside the test process. Because a modal dialog
// blocks its caller, a test queues its steps with onModal first and then triggers the dialog. The
// small helpers set a control's value and send the matching event themselves. EditorWindowTest
// gives each test its own home folder, fresh settings and a queue of file dialog answers; open()
// and close() hold the window's life between them. The function below tells EngineDialogCloser
// which dialogs belong to the test.
inline bool isEditorDialog(wxDialog *d) {
    return dynamic_cast<DlgPointBase *>(d) || dynamic_cast<DlgTryCorrection *>(d) || dynamic_cast<DlgCorrParams *>(d) ||
           dynamic_cast<DlgAngleWizard *>(d) || dynamic_cast<DlgCorrGrid *>(d) || dynamic_cast<DlgCorrSpatial *>(d) ||
           dynamic_cast<DlgGridCorrect *>(d) || dynamic_cast<DlgScaleParams *>(d) || dynamic_cast<DlgScaleWizard *>(d);
}

// The engine's own modal dialogs (the language choice of a first start)
// are answered with Cancel; the editor's are left to the test.
class EngineDialogCloser : public wxEventFilter {
  public:
    // Event_Skip is returned on both paths, so the filter watches events without taking them from
    // their handlers.
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject());
        if (dialog && !isEditorDialog(dialog))
            dialog->CallAfter([dialog] {
                // Runs later from the event queue, since the init event arrives before the
                // dialog's modal loop is there to be ended. A dialog that is no longer modal is
                // left alone.
                if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
            });
        return Event_Skip;
    }
};

// Runs act on the next modal dialog of type T once it is shown.
template <class T>
void onModal(std::function<void(T *)> act, int triesLeft = 400) {
    // The first look happens at once, so a dialog of type T that is already modal gets act
    // immediately.
    for (wxWindow *w : wxTopLevelWindows)
        if (auto *d = dynamic_cast<T *>(w); d && d->IsModal()) {
            act(d);
            return;
        }
    // Queues the next look, which the dialog's own modal loop then carries out. With the default
    // count there are at most 401 looks; after that act is dropped.
    if (triesLeft > 0) wxTheApp->CallAfter([act, triesLeft] { onModal<T>(act, triesLeft - 1); });
}

void type(ruvoFloatCtrl *field, double value) {
    field->SetValue(wxString::Format("%.6f", value));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(enter);
}

// Goes straight to the dialog with the id alone, so no button has to be found; click() below looks
// the button up instead.
void press(wxDialog *dialog, int id) {
    wxCommandEvent button(wxEVT_BUTTON, id);
    button.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(button);
}

inline void loseFocus(wxWindow *field) {
    wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
    lost.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(lost);
}

inline void typeAndLeave(ruvoFloatCtrl *field, double value) {
    field->SetValue(wxString::Format("%.6f", value));
    loseFocus(field);
}

inline void check(wxCheckBox *box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    // IsChecked() of a command event reads this integer, so a handler would see the old default of
    // 0 without it.
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

inline void choose(wxRadioButton *button) {
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

inline void slide(wxSlider *slider, int value) {
    slider->SetValue(value);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetEventObject(slider);
    event.SetInt(value);
    slider->GetEventHandler()->ProcessEvent(event);
}

inline void spin(wxSpinCtrl *control, int value) {
    control->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, control->GetId());
    event.SetEventObject(control);
    event.SetPosition(value);
    control->GetEventHandler()->ProcessEvent(event);
}

// A button of the dialog pressed where it sits (picture and label buttons
// included).
inline void click(wxWindow *dialog, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    wxWindow *button = dialog->FindWindow(id);
    event.SetEventObject(button ? static_cast<wxObject *>(button) : dialog);
    (button ? button : dialog)->GetEventHandler()->ProcessEvent(event);
}

// The engine keeps transformed geometry to a tenth of a micrometre, which
// is 0.1 galvo units of the table.
constexpr double kRounding = 0.051;

// The largest single x or y difference, not the length of the offset: nodes apart by (3, -4) give
// 4. Differences in z are not seen, so callers that care compare z themselves.
double nodeDistance(const corrTable65 &a, const corrTable65 &b) {
    double d = 0;
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c)
            d = std::max(
                d, std::max(std::fabs(a.node[r][c].x - b.node[r][c].x), std::fabs(a.node[r][c].y - b.node[r][c].y)));
    return d;
}

class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        out = skrvtest::outDir("tarvisk");
        home = fs::path(out) / "home" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Set returns the previous configuration object and passes its ownership to the caller,
        // hence the delete. TearDown frees this one the same way.
        delete wxConfigBase::Set(new wxFileConfig("tarvisktest", wxEmptyString, (home / "keys.ini").string()));
        uiSettings() = corrUiSettings();
        ruvoFileDialogSetTestHook([this](const ruvoFileDialogCall &call) {
            fileCalls.push_back(call);
            wxArrayString answer;
            // Each call uses up one queued answer. An empty string, like an empty queue, gives
            // back an empty list of paths.
            if (!fileAnswers.empty()) {
                if (!fileAnswers.front().empty()) answer.Add(wxString::FromUTF8(fileAnswers.front().c_str()));
                fileAnswers.pop_front();
            }
            return answer;
        });
    }
    void TearDown() override {
        // The window goes first, while the hook and the filter it may still need are in place. The
        // hook captures this and the filter is a member, so both must be gone before the fixture
        // is.
        close();
        ruvoFileDialogSetTestHook({});
        dialogEntries() = standardDialogs();
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }

    void open() {
        win = new MainWin(nullptr);
        win->Show();
        skrvtest::drainEvents(300);
        ASSERT_EQ(win->engineStart, RUVO_OK);
        ASSERT_NE(win->gridElementUid, 0u);
    }
    void close() {
        if (!win) return;
        // Destroy only schedules the deletion of a top-level window; the events drained below let
        // it happen. With win cleared, TearDown may call close() again after a test has done so.
        win->Destroy();
        win = nullptr;
        skrvtest::drainEvents(300);
    }

    // A menu item chosen (or a tool pressed) as the toolkit delivers it.
    void menu(int id) {
        // FindItem fills in the menu that holds the item. If no menu has the id, owner stays null
        // and the tool bar stands as the sender.
        wxMenu *owner = nullptr;
        win->menuBar->FindItem(id, &owner);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(owner ? static_cast<wxObject *>(owner) : win->toolBar);
        win->GetEventHandler()->ProcessEvent(event);
        skrvtest::drainEvents(50);
    }

    // Returns the one scratch table, refilled on each call. A reference kept from an earlier call
    // shows the new contents, so copy the table to compare two states.
    corrTable65 &shown() {
        win->geometryToTable(*scratch);
        return *scratch;
    }
    int undoSteps() {
        // Starts at -1 so that a command which writes nothing cannot pass for an empty history.
        int n = -1, count = 0;
        skrv_exec_cmds(&count, "CmdGetUNDOStepNum", &n, NULL);
        return n;
    }
    fs::path corrui() const { return home / ".corrui"; }

    EngineDialogCloser closer;
    skrvtest::MessageBoxRecorder boxes;
    std::string out;
    fs::path home;
    MainWin *win = nullptr;
    std::vector<ruvoFileDialogCall> fileCalls;
    std::deque<std::string> fileAnswers;
    std::unique_ptr<corrTable65> scratch = corrtest::newTable();
};

}  // namespace
