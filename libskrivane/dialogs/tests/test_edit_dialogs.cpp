// The edit parameter dialogs on a display: how each opens the first time
// and after an accepted value, what OK, Cancel and the close box keep, and
// the edit commands of a started engine asking through them.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "canvas/DrawCanvas.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "dialogs/edit/editParameters.h"
#include "dialogs/edit/DlgAutoResortParams.h"
#include "dialogs/edit/DlgDoubleValueInput.h"
#include "dialogs/edit/DlgExtrudeParams.h"
#include "dialogs/edit/DlgPointCoordinate.h"
#include "dialogs/edit/DlgRange.h"
#include "dialogs/edit/DlgReduceParams.h"
#include "drvx/drvx_geom_array.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "dialogs/edit/DlgAutoArrangeParams.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// Shows dialog modally; act runs once it is modal and must end it.
template <class D>
int runModal(D &dialog, const std::function<void(D &)> &act) {
    // The timer is local and started before ShowModal, which blocks until the dialog ends. Its
    // ticks are therefore delivered by the dialog's own modal loop, which is the only place act
    // can run.
    wxTimer timer;
    bool done = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        // A tick that comes before the dialog is modal is ignored and the next one tries again.
        // The flag is set before act runs, so act happens once even if it lets further events
        // through.
        if (done || !dialog.IsModal()) return;
        done = true;
        timer.Stop();
        act(dialog);
    });
    timer.Start(20);
    // Returns only when act has ended the dialog. An act that neither presses a closing button nor
    // closes the box would leave the test hanging here.
    const int rc = dialog.ShowModal();
    timer.Stop();
    return rc;
}

// The button (or a field's Enter / focus loss) as the dialog receives it.
void press(wxDialog &dialog, int id) {
    // ProcessEvent handles the event before it returns, so a check on the line after press already
    // sees the result. The same event type is used with a field's id, which makes the dialog read
    // that field again.
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(dialog.FindWindow(id));
    dialog.GetEventHandler()->ProcessEvent(event);
}
void toggle(wxDialog &dialog, wxCheckBox *box, bool on) {
    // SetValue changes the box without sending an event, so the dialog would not notice and
    // dependent fields would keep their enabled state. The event sent by hand starts at the box
    // and travels up to the dialog as a real click does.
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on);
    box->GetEventHandler()->ProcessEvent(event);
    (void)dialog;
}
// Goes through the dialog's close event, not through a button press, so the tests can check that
// this way out also ends with wxID_CANCEL.
void closeBox(wxDialog &dialog) { dialog.Close(); }

// Only the two fields the dialogs are tested with are set; the rest of engineInitData keeps its
// defaults. Callers hold the result in a local, since the dialogs receive its address.
engineInitData engineWith(uint32_t showUI, uint32_t intFlags = 0) {
    engineInitData e;
    e.showUI = showUI;
    e.intFlags = intFlags;
    return e;
}

class EditDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both functions hand out settings that outlive a dialog and carry accepted values to the
        // next one. Without this reset, the values a test expects on first opening would depend on
        // which tests ran before it.
        editParameters() = editParameterValues();
        autoArrangeSettings() = autoArrangeParams();
    }
    void TearDown() override { skrvtest::drainEvents(50); }
};

// Covers the first opening with 3-D on, then the link between check boxes and fields, then what OK
// stores. The dialog is filled by its constructor, so the opening state is checked without showing
// it.
TEST_F(EditDialogTest, ArrangeOpensAsFirstSetAndOkStoresWhatIsShown) {
    engineInitData threeD = engineWith(SHOWUI_3D);
    DlgAutoArrangeParams dialog(nullptr, "Auto-Arrange Elements", nullptr, &threeD);
    EXPECT_EQ(dialog.GetTitle(), "Auto-Arrange Elements");
    EXPECT_TRUE(dialog.arrangeXY->GetValue());
    EXPECT_TRUE(dialog.arrangeZ->GetValue());
    EXPECT_TRUE(dialog.alignBottom->GetValue());
    EXPECT_FALSE(dialog.alignTop->GetValue());
    EXPECT_DOUBLE_EQ(dialog.borderDistance->GetValueUnlimited(), 5.0);
    EXPECT_DOUBLE_EQ(dialog.elementDistance->GetValueUnlimited(), 3.0);
    EXPECT_FALSE(dialog.zPosition->GetValue());
    EXPECT_TRUE(dialog.zPosition->IsEnabled());
    EXPECT_DOUBLE_EQ(dialog.zValue->GetValueUnlimited(), 0.0);
    EXPECT_FALSE(dialog.zValue->IsEnabled());

    const int rc = runModal<DlgAutoArrangeParams>(dialog, [](DlgAutoArrangeParams &d) {
        // Each toggle is followed by the field it governs: zPosition switches zValue on, and
        // clearing arrangeXY switches borderDistance off.
        toggle(d, d.zPosition, true);
        EXPECT_TRUE(d.zValue->IsEnabled());
        toggle(d, d.arrangeXY, false);
        EXPECT_FALSE(d.borderDistance->IsEnabled());
        d.zValue->ChangeValue("-12345");  // read for -10000 .. 10000
        d.alignTop->SetValue(true);
        press(d, wxID_OK);
    });
    EXPECT_EQ(rc, wxID_OK);
    const autoArrangeParams &p = autoArrangeSettings();
    // Compared as a whole, so a surplus bit fails too. XY was cleared, Z stayed on from the
    // defaults, Z_POSITION was ticked, and ALIGN_TOP replaced ALIGN_BOTTOM although the test never
    // cleared alignBottom itself.
    EXPECT_EQ(p.flags, uint32_t(AUTO_ARRANGE_Z | AUTO_ARRANGE_Z_POSITION | AUTO_ARRANGE_ALIGN_TOP));
    EXPECT_DOUBLE_EQ(p.zValue, -10000.0);
}

// Opening without 3-D shows the Z boxes cleared and disabled, but the stored flags change only on
// OK. The first dialog is closed and still leaves AUTO_ARRANGE_Z stored; the second is accepted
// and drops it.
TEST_F(EditDialogTest, ArrangeWithoutThreeDClearsBothZFlagsAndTheCloseBoxKeepsAll) {
    engineInitData flat = engineWith(0);
    {
        DlgAutoArrangeParams dialog(nullptr, "t", nullptr, &flat);
        EXPECT_FALSE(dialog.arrangeZ->GetValue());
        EXPECT_FALSE(dialog.arrangeZ->IsEnabled());
        EXPECT_FALSE(dialog.zPosition->GetValue());
        EXPECT_FALSE(dialog.zPosition->IsEnabled());
        EXPECT_EQ(runModal<DlgAutoArrangeParams>(dialog,
                                                 [](DlgAutoArrangeParams &d) {
                                                     // A changed field makes the close box meaningful:
                                                     // the 7 must not reach the settings, which stay at
                                                     // 5.0.
                                                     d.borderDistance->ChangeValue("7");
                                                     closeBox(d);
                                                 }),
                  wxID_CANCEL);
        EXPECT_EQ(autoArrangeSettings().flags, uint32_t(AUTO_ARRANGE_XY | AUTO_ARRANGE_Z | AUTO_ARRANGE_ALIGN_BOTTOM));
        EXPECT_DOUBLE_EQ(autoArrangeSettings().borderDistance, 5.0);
    }
    DlgAutoArrangeParams dialog(nullptr, "t", nullptr, &flat);
    runModal<DlgAutoArrangeParams>(dialog, [](DlgAutoArrangeParams &d) { press(d, wxID_OK); });
    EXPECT_EQ(autoArrangeSettings().flags, uint32_t(AUTO_ARRANGE_XY | AUTO_ARRANGE_ALIGN_BOTTOM));
}

// The four rows pair m_check[r] with m_field[r]. Row 0 starts unticked with its field disabled,
// rows 1 to 3 start ticked, and each check box enables its own field.
TEST_F(EditDialogTest, ReduceOpensWithThreeStepsAndKeepsTheAcceptedOnes) {
    DlgReduceParams dialog(nullptr, "Geometry Reduction Parameters");
    EXPECT_FALSE(dialog.m_check[0]->GetValue());
    EXPECT_FALSE(dialog.m_field[0]->IsEnabled());
    EXPECT_DOUBLE_EQ(dialog.m_field[0]->GetValueUnlimited(), 0.5);
    for (int r = 1; r < 4; r++) {
        EXPECT_TRUE(dialog.m_check[r]->GetValue()) << r;
        EXPECT_TRUE(dialog.m_field[r]->IsEnabled()) << r;
    }
    runModal<DlgReduceParams>(dialog, [](DlgReduceParams &d) {
        toggle(d, d.m_check[0], true);
        EXPECT_TRUE(d.m_field[0]->IsEnabled());
        toggle(d, d.m_check[1], false);
        EXPECT_FALSE(d.m_field[1]->IsEnabled());
        d.m_field[0]->ChangeValue("0.25");
        d.m_field[2]->ChangeValue("60");  // Enter reads it for 0.0001 .. 45
        // Sending the field's own id makes the dialog read and limit it while still open, so 60
        // shows as 45 before OK is pressed.
        press(d, d.m_field[2]->GetId());
        EXPECT_DOUBLE_EQ(d.m_field[2]->GetValueUnlimited(), 45.0);
        press(d, wxID_OK);
    });
    // The smoothing length is read from the dialog object, which still exists after the modal
    // loop. A caller has to take it from there before the dialog goes away.
    EXPECT_DOUBLE_EQ(dialog.m_smoothLength, 0.25);
    // Row 0 was ticked and row 1 unticked, so the default of three steps turns into smoothing plus
    // the two untouched ones, angle and close.
    EXPECT_EQ(editParameters().reduceFlags, uint32_t(REDUCE_SMOOTH | REDUCE_ANGLE | REDUCE_CLOSE));
    EXPECT_DOUBLE_EQ(editParameters().reduceAngle, 45.0);

    // The smoothing length is not kept; the steps are.
    DlgReduceParams again(nullptr, "t");
    EXPECT_DOUBLE_EQ(again.m_field[0]->GetValueUnlimited(), 0.5);
    EXPECT_TRUE(again.m_check[0]->GetValue());
    EXPECT_FALSE(again.m_check[1]->GetValue());
    EXPECT_EQ(runModal<DlgReduceParams>(again, [](DlgReduceParams &d) { closeBox(d); }), wxID_CANCEL);
}

// The arrays count from 0 while the stored values count from 1: choosing m_axis[0] and
// m_direction[0] is kept as extrudeAxis 1 and extrudeDirection 1.
TEST_F(EditDialogTest, ExtrudeOpensOnZNegativeAndReadsTheLengthForOneRange) {
    engineInitData plain = engineWith(0);
    DlgExtrudeParams dialog(nullptr, "Extrusion Parameters", &plain);
    EXPECT_TRUE(dialog.m_axis[2]->GetValue());
    EXPECT_TRUE(dialog.m_direction[1]->GetValue());
    EXPECT_DOUBLE_EQ(dialog.m_step->GetValueUnlimited(), 1.0);
    EXPECT_DOUBLE_EQ(dialog.m_length->GetValueUnlimited(), 10.0);
    EXPECT_FALSE(dialog.m_createMesh->GetValue());
    EXPECT_FALSE(dialog.m_closeMesh->GetValue());
    EXPECT_FALSE(dialog.m_closeMesh->IsEnabled());
    EXPECT_TRUE(dialog.m_step->IsEnabled());
    runModal<DlgExtrudeParams>(dialog, [](DlgExtrudeParams &d) {
        d.m_length->ChangeValue("500");
        press(d, d.m_length->GetId());  // Enter: what the field shows is what OK takes
        EXPECT_DOUBLE_EQ(d.m_length->GetValueUnlimited(), 100.0);
        d.m_axis[0]->SetValue(true);
        d.m_direction[0]->SetValue(true);
        // Creating a mesh and stepping exclude each other in the dialog: ticking m_createMesh
        // disables m_step and makes m_closeMesh available, the reverse of the opening state.
        toggle(d, d.m_createMesh, true);
        EXPECT_FALSE(d.m_step->IsEnabled());
        EXPECT_TRUE(d.m_closeMesh->IsEnabled());
        press(d, wxID_OK);
    });
    const editParameterValues &v = editParameters();
    EXPECT_EQ(v.extrudeAxis, 1);
    EXPECT_EQ(v.extrudeDirection, 1);
    EXPECT_DOUBLE_EQ(v.extrudeLength, 100.0);
    EXPECT_TRUE(v.extrudeCreateMesh);

    // With 0x1 in intFlags the mesh choice is fixed: the box is ticked and cannot be changed. The
    // OK above already stored extrudeCreateMesh as true, so the disabled box is what the flag adds
    // here.
    engineInitData sibling = engineWith(0, 0x1);
    DlgExtrudeParams meshOnly(nullptr, "t", &sibling);
    EXPECT_TRUE(meshOnly.m_createMesh->GetValue());
    EXPECT_FALSE(meshOnly.m_createMesh->IsEnabled());
    EXPECT_EQ(runModal<DlgExtrudeParams>(meshOnly, [](DlgExtrudeParams &d) { closeBox(d); }), wxID_CANCEL);
}

// The same 9 is entered twice. The close box leaves the stored count at 3, and OK in a fresh
// dialog changes it to 9.
TEST_F(EditDialogTest, ResortKeepsTheCountOnOkOnly) {
    DlgAutoResortParams dialog(nullptr, "Rearrange Elements");
    EXPECT_EQ(dialog.m_skipCount->GetValue(), 3);
    EXPECT_EQ(runModal<DlgAutoResortParams>(dialog,
                                            [](DlgAutoResortParams &d) {
                                                d.m_skipCount->SetValue(9);
                                                closeBox(d);
                                            }),
              wxID_CANCEL);
    EXPECT_EQ(editParameters().resortSkipCount, 3);
    DlgAutoResortParams again(nullptr, "t");
    runModal<DlgAutoResortParams>(again, [](DlgAutoResortParams &d) {
        d.m_skipCount->SetValue(9);
        press(d, wxID_OK);
    });
    EXPECT_EQ(editParameters().resortSkipCount, 9);
}

TEST_F(EditDialogTest, ValueDialogReopensAtTheAcceptedValue) {
    // Returns what the field showed on opening, not what was typed, so each call checks what the
    // call before it left behind.
    auto ask = [](const char *typed, bool ok) {
        DlgDoubleValueInput dialog(nullptr, "Resolution", "Vector length", "mm", 0, 0.0001, 100, 0);
        const double shown = dialog.m_field->GetValueUnlimited();
        const int rc = runModal<DlgDoubleValueInput>(dialog, [&](DlgDoubleValueInput &d) {
            d.m_field->ChangeValue(typed);
            press(d, ok ? wxID_OK : wxID_CANCEL);
        });
        // The caller keeps the value after OK.
        if (rc == wxID_OK) editParameters().groundVectorLength = dialog.m_value;
        return shown;
    };
    // The first opening shows the default 0.3 and accepts 0.05. The second shows 0.05 and cancels
    // the 7, so the third shows 0.05 again. Its 500 lies above the limit of 100 and is stored as
    // 100.
    EXPECT_DOUBLE_EQ(ask("0.05", true), 0.3);
    EXPECT_DOUBLE_EQ(ask("7", false), 0.05);
    EXPECT_DOUBLE_EQ(ask("500", true), 0.05);
    EXPECT_DOUBLE_EQ(editParameters().groundVectorLength, 100.0);
}

// The dialog gets the addresses of start and end and writes to them on OK alone. The end field
// opens at the maximum 12 and not at the 7 passed in, so accepting it unchanged would alter end.
TEST_F(EditDialogTest, RangeOpensAtStartAndMaximumAndCancelLeavesBoth) {
    int start = 4, end = 7;
    DlgRange dialog(nullptr, "Add element to slices", &start, &end, 0, 12);
    EXPECT_EQ(dialog.GetParent(), nullptr);
    EXPECT_EQ(dialog.m_start->GetValue(), 4);
    EXPECT_EQ(dialog.m_end->GetValue(), 12);
    runModal<DlgRange>(dialog, [](DlgRange &d) {
        d.m_start->SetValue(9);
        press(d, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.m_lastButton, wxID_CANCEL);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 7);

    // OK takes what is shown, even an end before the start.
    DlgRange again(nullptr, "t", &start, &end, 0, 12);
    runModal<DlgRange>(again, [](DlgRange &d) {
        d.m_start->SetValue(10);
        d.m_end->SetValue(2);
        press(d, wxID_OK);
    });
    // The values are stored as entered, neither swapped nor raised, so a caller of DlgRange has to
    // cope with a range such as 10 to 2.
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 2);
}

TEST_F(EditDialogTest, PointCentreTakesTheMiddleOfTheSelectionAndOkWritesThePoint) {
    // The project is built without an engine, in the order allocate, initialise, reset; at the end
    // it is released before it is freed.
    projectData *project = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
    resetProjectData(project, false, nullptr);
    auto *e = new entityPrimary(nullptr, project, project->rootGroup);
    e->geometry = drvx_geom_realloc(nullptr, 2);
    e->geometry[0] = drvx_point{10, 5, 0, 0};
    // The last point carries DRVX_POINT_LAST and pointCount matches the allocated number. Both
    // have to be kept in step when points are added here.
    e->geometry[1] = drvx_point{30, 9, 0, DRVX_POINT_LAST};
    e->pointCount = 2;
    project->rootGroup->addChild(e, nullptr, false, false);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    // The element joins the selection as well as the root group, because the centre buttons work
    // from the selected elements.
    project->selectionGroup->addChild(e, nullptr, false, false);

    engineInitData flat = engineWith(0);
    // A project with no open card edits in 3-D; without a project the Z column is off.
    {
        double point[3] = {1, 2, 3};
        DlgPointCoordinate noProject(nullptr, nullptr, "Coordinates", point, &flat);
        EXPECT_FALSE(noProject.m_field[2]->IsEnabled());
        EXPECT_FALSE(noProject.m_centre[2]->IsEnabled());
    }
    double point[3] = {1, 2, 3};
    DlgPointCoordinate dialog(project, nullptr, "Centre point position", point, &flat);
    EXPECT_DOUBLE_EQ(dialog.m_field[1]->GetValueUnlimited(), 2.0);
    runModal<DlgPointCoordinate>(dialog, [](DlgPointCoordinate &d) {
        // The points span x from 10 to 30, so the button for column 0 gives 20. The y button is
        // not pressed, and y keeps its 2 instead of the middle value 7. The 25000 typed for z is
        // limited to 20000 on OK.
        press(d, d.m_centre[0]->GetId());
        EXPECT_DOUBLE_EQ(d.m_field[0]->GetValueUnlimited(), 20.0);
        d.m_field[2]->ChangeValue("25000");
        press(d, wxID_OK);
    });
    EXPECT_TRUE(dialog.m_accepted);
    EXPECT_DOUBLE_EQ(point[0], 20.0);
    EXPECT_DOUBLE_EQ(point[1], 2.0);
    EXPECT_DOUBLE_EQ(point[2], 20000.0);

    // A fresh array, since OK above has already written to the first one. Cancel has to leave both
    // the array and m_accepted untouched.
    double kept[3] = {1, 2, 3};
    DlgPointCoordinate cancelled(project, nullptr, "t", kept, &flat);
    runModal<DlgPointCoordinate>(cancelled, [](DlgPointCoordinate &d) {
        d.m_field[0]->ChangeValue("9");
        press(d, wxID_CANCEL);
    });
    EXPECT_FALSE(cancelled.m_accepted);
    EXPECT_DOUBLE_EQ(kept[0], 1.0);
    releaseProjectData(project);
    freeProjectData(project);
}

// A first start asks for the language: that dialog (and any but the edit
// dialogs) is closed unanswered.
class otherDialogCloser : public wxEventFilter {
  public:
    int FilterEvent(wxEvent &event) override {
        // The filter is handed the events of the whole application, so everything but a dialog's
        // opening is passed on at once.
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject());
        // Dialogs of these types are left for the tests to answer. A test that opens another type,
        // such as DlgRange, has to add it here or the dialog is cancelled before the test can act
        // on it.
        if (!dialog || dynamic_cast<DlgReduceParams *>(dialog) || dynamic_cast<DlgExtrudeParams *>(dialog) ||
            dynamic_cast<DlgAutoResortParams *>(dialog) || dynamic_cast<DlgDoubleValueInput *>(dialog) ||
            dynamic_cast<DlgPointCoordinate *>(dialog))
            return Event_Skip;
        // At the opening event the dialog is not yet in its modal loop, so ending it is put off
        // until that loop handles pending events. The IsModal check spares dialogs shown without
        // blocking.
        dialog->CallAfter([dialog] {
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
        return Event_Skip;
    }
};

// The engine as a host starts it: its edit commands ask through the dialogs.
struct hostEvent {
    int event, a;
};
// Kept at file level because onResult is a plain function passed to the engine and has no fixture
// to write to.
std::vector<hostEvent> events;
// The field a of hostEvent receives the callback's b, not its a. The centre point test relies on
// this when it compares h.a with the element's uid.
void onResult(int event, int a, int b, int, int, double) { events.push_back({event, b}); (void)a; }

class EngineDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before the engine starts, since dialogs can open during the start and would
        // block it for good.
        wxEvtHandler::AddFilter(&closer);
        fs::path out = fs::path(skrvtest::outDir("edit_dialogs")) /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::path home = out / "home";
        // Emptying the folder makes every run a first start. HOME and XDG_CONFIG_HOME point into
        // it before the engine is started, so no settings of an earlier run or of the real user
        // are picked up.
        fs::remove_all(out);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Set returns the configuration object that was active before, which the caller then owns
        // and deletes. TearDown does the same with nullptr to delete the one created here.
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        events.clear();
        editParameters() = editParameterValues();
        int count = 0;
        // The arguments are name and value pairs closed by NULL; a pair added after the NULL would
        // not be read. The mask turns 255 into 0x7F, all of the low eight bits except 0x80.
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255 & ~0x80u, "InitOEMFilePath", (home / "none.oem").c_str(),
                               "InitResCallback", &onResult, NULL),
                  1);
        for (int i = 0; i < 5; i++) skrvtest::drainEvents(40);
        ASSERT_NE(switcherPtr, nullptr);
        switcherPtr->mayEditGeometry = true;
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, so the engine is stopped only
        // if it is active. The filter goes last, to cover dialogs during shutdown, and must go
        // before closer is destroyed with the fixture.
        if (skrv_is_active() == 1) skrv_exit_if();
        skrvtest::drainEvents(300);
        delete wxConfigBase::Set(nullptr);
        wxEvtHandler::RemoveFilter(&closer);
    }
    otherDialogCloser closer;
    // Takes x and y alternately, so {10, 0, 30, 10} becomes the points (10, 0) and (30, 10). At
    // least one pair is needed, as the last point is flagged through index n - 1; an odd number at
    // the end is dropped.
    entityPrimary *addLine(std::initializer_list<double> xy) {
        projectData *p = projectDataPtr;
        auto *e = new entityPrimary(engineInitPtr, p, p->rootGroup);
        std::vector<double> v(xy);
        const uint32_t n = uint32_t(v.size() / 2);
        e->geometry = drvx_geom_realloc(nullptr, n);
        for (uint32_t i = 0; i < n; i++) e->geometry[i] = drvx_point{v[2 * i], v[2 * i + 1], 0, 0};
        e->geometry[n - 1].flags = DRVX_POINT_LAST;
        e->pointCount = n;
        e->newUiParameters();
        p->rootGroup->addChild(e, nullptr, false, false);
        e->updateOutput(true, false, false);
        switcherPtr->selectElement(nullptr, true, true);
        switcherPtr->selectElement(e, true, false);
        return e;
    }
    // The command runs inside ProcessEvent, including any modal dialog it opens, so menu returns
    // only after that dialog has ended. The answer object must therefore exist before menu is
    // called.
    static void menu(int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        switcherPtr->GetEventHandler()->ProcessEvent(command);
    }
    // Acts on the first modal dialog of type D that appears.
    template <class D>
    struct answer {
        explicit answer(std::function<void(D &)> act) : act(std::move(act)) {
            // The handler keeps a pointer to this object, which therefore has to stay where it was
            // created until the dialog has been answered. Leaving its scope ends the timer.
            timer.Bind(wxEVT_TIMER, [this](wxTimerEvent &) {
                for (wxWindow *w : wxTopLevelWindows)
                    if (auto *d = dynamic_cast<D *>(w))
                        if (d->IsModal() && !seen) {
                            // Set before act runs, so a dialog is answered once. The return
                            // afterwards matters because act may close windows and change the list
                            // being walked.
                            seen = true;
                            timer.Stop();
                            this->act(*d);
                            return;
                        }
            });
            timer.Start(20);
        }
        std::function<void(D &)> act;
        wxTimer timer;
        // Stays false if no dialog of type D came up, so tests check it to tell a command that
        // asked nothing from one that was answered.
        bool seen = false;
    };
};

TEST_F(EngineDialogTest, ReduceAndExtrudeFromTheMenuTakeTheTypedValuesAndTheCloseBoxChangesNothing) {
    // Ends 0.5 mm apart; a point 0.3 mm from its neighbour.
    entityPrimary *e = addLine({0, 0, 10, 0, 10.3, 0, 10, 10, 0, 10, 0, 0.5});
    {
        answer<DlgReduceParams> closing([](DlgReduceParams &d) { closeBox(d); });
        menu(ID_MAINWIN_REDUCE);
        EXPECT_TRUE(closing.seen);
        EXPECT_EQ(e->pointCount, 6u);
    }
    {
        answer<DlgReduceParams> typed([](DlgReduceParams &d) {
            // The step from (10, 0) to (10.3, 0) is 0.3 long and falls below the 0.4 entered here.
            // The ends (0, 0) and (0, 0.5) are 0.5 apart, within the 1 entered for closing.
            d.m_field[1]->ChangeValue("0.4");
            d.m_field[3]->ChangeValue("1");
            press(d, wxID_OK);
        });
        menu(ID_MAINWIN_REDUCE);
        EXPECT_TRUE(typed.seen);
        EXPECT_DOUBLE_EQ(editParameters().reduceRemoveLength, 0.4);
        // The short step is gone and the gap is closed.
        for (uint32_t i = 0; i < e->pointCount; i++) EXPECT_NE(e->output[i].x, 10.3) << i;
        EXPECT_NEAR(e->output[e->pointCount - 1].y, e->output[0].y, 1e-9);
    }
    const size_t children = projectDataPtr->rootGroup->children.size();
    {
        answer<DlgExtrudeParams> closing([](DlgExtrudeParams &d) { closeBox(d); });
        menu(ID_MAINWIN_EXTRUDE);
        EXPECT_TRUE(closing.seen);
        EXPECT_EQ(projectDataPtr->rootGroup->children.size(), children);
    }
    {
        answer<DlgExtrudeParams> typed([](DlgExtrudeParams &d) {
            d.m_step->ChangeValue("2");
            d.m_length->ChangeValue("6");
            press(d, wxID_OK);
        });
        menu(ID_MAINWIN_EXTRUDE);
        EXPECT_TRUE(typed.seen);
        // The extruded element takes the place of the one selected.
        ASSERT_EQ(projectDataPtr->rootGroup->children.size(), children);
        entityBase *x = projectDataPtr->rootGroup->children.back();
        // Axis and direction are left at their defaults, z and negative, so a length of 6 reaches
        // down to z = -6.
        EXPECT_NEAR(x->cornerBottomRight.z, -6.0, 1e-9);
    }
}

TEST_F(EngineDialogTest, ResortCloseKeepsTheOrderAndGroundCancelGivesNine) {
    DrawCanvasEdit *edit = switcherPtr->getEdit();
    ASSERT_NE(edit, nullptr);
    {
        answer<DlgDoubleValueInput> cancel([](DlgDoubleValueInput &d) { press(d, wxID_CANCEL); });
        // Called directly instead of through the menu, so the return value shows how a cancelled
        // question is reported to the caller.
        EXPECT_EQ(edit->projectOntoGround(), RUVO_ERROR_UNDEFINED);
        EXPECT_TRUE(cancel.seen);
    }
    projectData *p = projectDataPtr;
    auto *g = new entityGroup(engineInitPtr, p, p->rootGroup, true);
    p->rootGroup->addChild(g, g->getUiParameters(), false, false);
    // Remembers the elements by address in the order they were added; after the close box the
    // group's children must be the same objects in the same order.
    std::vector<entityBase *> order;
    for (int i = 0; i < 5; i++) {
        auto *e = new entityPrimary(engineInitPtr, p, g);
        e->geometry = drvx_geom_realloc(nullptr, 2);
        e->geometry[0] = drvx_point{double(i), 0, 0, 0};
        e->geometry[1] = drvx_point{double(i) + 1, 0, 0, DRVX_POINT_LAST};
        e->pointCount = 2;
        g->addChild(e, nullptr, false, false);
        order.push_back(e);
    }
    switcherPtr->selectElement(nullptr, true, true);
    switcherPtr->selectElement(g, true, false);
    answer<DlgAutoResortParams> closing([](DlgAutoResortParams &d) { closeBox(d); });
    menu(ID_MAINWIN_RESORT);
    EXPECT_TRUE(closing.seen);
    EXPECT_EQ(std::vector<entityBase *>(g->children.begin(), g->children.end()), order);
}

TEST_F(EngineDialogTest, CentrePointButtonSetsTheEnteredCentreAndTellsTheHost) {
    entityPrimary *e = addLine({10, 0, 30, 10});
    // The button is looked up by its label among all windows, so changing that text breaks the
    // test at the assertion below.
    auto *button = dynamic_cast<wxButton *>(wxWindow::FindWindowByLabel("Centre pt"));
    ASSERT_NE(button, nullptr);
    answer<DlgPointCoordinate> typed([](DlgPointCoordinate &d) {
        EXPECT_EQ(d.GetTitle(), "Centre point position");
        d.m_field[0]->ChangeValue("12.5");
        d.m_field[1]->ChangeValue("-3");
        press(d, wxID_OK);
    });
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(typed.seen);
    EXPECT_DOUBLE_EQ(e->centre.x, 12.5);
    EXPECT_DOUBLE_EQ(e->centre.y, -3.0);
    EXPECT_TRUE(e->centreSet);
    bool told = false;
    // The list also holds whatever the engine reported since it was started, so the whole of it is
    // searched for event 27 carrying this element's uid, with no demand on position or number.
    for (const hostEvent &h : events) told |= h.event == 27 && h.a == int(e->uid);
    EXPECT_TRUE(told);
}

}  // namespace
