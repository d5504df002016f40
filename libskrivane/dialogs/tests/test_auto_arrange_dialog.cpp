// Auto-arranging through its parameter dialog on a real display: Cancel
// arranges nothing and keeps the stored values, OK stores them and arranges.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include <functional>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "dialogs/edit/DlgAutoArrangeParams.h"
#include "dialogs/edit/editParameterDialogs.h"
#include "ruvo_error.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/wx.h"
#include "ruvo_controls.h"

namespace {

// Runs act on the auto-arrange dialog as soon as it is shown modally.
class dialogAnswer {
  public:
    // The modal call blocks the test, so the answer has to be set up beforehand and runs from a
    // timer inside the dialog's own event loop. The parameter hides the member of the same name
    // and is moved from, which is why the lambda calls this->act.
    explicit dialogAnswer(std::function<void(DlgAutoArrangeParams *)> act) : act(std::move(act)) {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent &) {
            for (wxWindow *w : wxTopLevelWindows) {
                auto *dialog = dynamic_cast<DlgAutoArrangeParams *>(w);
                if (!dialog || !dialog->IsModal() || !dialog->IsShown()) continue;
                // Stopped before act runs, so act is called for one dialog at most, even if it
                // dispatches further events.
                timer.Stop();
                seen = true;
                this->act(dialog);
                return;
            }
        });
        timer.Start(20);
    }
    // Stays false when no modal dialog turned up. The tests check it because the expectations
    // inside act would otherwise be skipped without a failure.
    bool seen = false;

  private:
    std::function<void(DlgAutoArrangeParams *)> act;
    wxTimer timer;
};

// Gives each test a fresh project with one group of three nearly coinciding elements, and default
// stored parameters. Services, settings and the installed dialogs are shared by the process, so
// SetUp resets them before the group is built.
class AutoArrangeDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        entityHost = entityHostServices{};
        project = allocProjectData();
        ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
        resetProjectData(project, false, nullptr);
        // The settings outlive a test. Without this reset, the border distance of 2 stored by the
        // OK test could reach the Cancel test, which expects 5.
        autoArrangeSettings() = autoArrangeParams{};
        installEditParameterDialogs();
        group = new entityGroup(nullptr, project, project->rootGroup, true);
        project->rootGroup->addChild(group, nullptr, false, false);
        for (int i = 0; i < 3; i++) {
            // Element i spans x from 200+i to 230+i and y from 200 to 210: each is 30 by 10,
            // shifted by 1 against its neighbour.
            entityPrimary *e = new entityPrimary(nullptr, project, group);
            e->geometry = drvx_geom_realloc(nullptr, 2);
            e->geometry[0] = drvx_point{200.0 + i, 200, 0, 0};
            e->geometry[1] = drvx_point{230.0 + i, 210, 0, DRVX_POINT_LAST};
            e->pointCount = 2;
            ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
            group->addChild(e, nullptr, false, false);
        }
    }
    void TearDown() override {
        removeEditParameterDialogs();
        releaseProjectData(project);
        freeProjectData(project);
        skrvtest::drainEvents();
    }

    // Arranging moves an element through its matrix and leaves its geometry alone, so one child
    // whose matrix is no longer the identity is enough.
    bool anyMoved() const {
        drvx_matrix identity;
        drvx_matrix_unify(&identity);
        for (const entityBase *e : group->children)
            if (!drvx_matrix_equal(e->matrix, &identity)) return true;
        return false;
    }

    projectData *project = nullptr;
    entityGroup *group = nullptr;
};

TEST_F(AutoArrangeDialogTest, CancelArrangesNothingAndKeepsTheStoredValues) {
    dialogAnswer answer([](DlgAutoArrangeParams *dialog) {
        EXPECT_EQ(dialog->GetTitle(), "Auto-Arrange Elements");
        EXPECT_TRUE(dialog->arrangeXY->GetValue());
        EXPECT_TRUE(dialog->alignBottom->GetValue());
        EXPECT_DOUBLE_EQ(dialog->borderDistance->GetValueUnlimited(), 5.0);
        dialog->borderDistance->SetValue(20.0);  // changed, then thrown away
        dialog->EndModal(wxID_CANCEL);
    });
    group->autoArrange();
    EXPECT_TRUE(answer.seen);
    EXPECT_FALSE(anyMoved());
    // Cancel must not even invalidate the output that SetUp brought up to date.
    for (const entityBase *e : group->children) EXPECT_EQ(e->outputValid, 1);
    EXPECT_DOUBLE_EQ(autoArrangeSettings().borderDistance, 5.0);
}

TEST_F(AutoArrangeDialogTest, OkStoresTheValuesAndArranges) {
    dialogAnswer answer([](DlgAutoArrangeParams *dialog) {
        dialog->arrangeZ->SetValue(false);
        dialog->borderDistance->SetValue(2.0);
        dialog->elementDistance->SetValue(1.0);
        // OK is sent as a button event, not as EndModal, so that the dialog's own handling of OK
        // gets the changed values.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->GetEventHandler()->ProcessEvent(ok);
    });
    group->autoArrange();
    ASSERT_TRUE(answer.seen);
    // Only arrangeZ was cleared; the XY and bottom alignment flags come from the defaults.
    EXPECT_EQ(autoArrangeSettings().flags, static_cast<uint32_t>(AUTO_ARRANGE_XY | AUTO_ARRANGE_ALIGN_BOTTOM));
    EXPECT_DOUBLE_EQ(autoArrangeSettings().borderDistance, 2.0);
    EXPECT_DOUBLE_EQ(autoArrangeSettings().elementDistance, 1.0);
    EXPECT_TRUE(anyMoved());
    for (entityBase *e : group->children) {
        EXPECT_EQ(e->placed, 1);
        // The corners are derived values and are recalculated from the new matrix before they are
        // read.
        ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        EXPECT_DOUBLE_EQ(e->cornerTopLeft.y, 48.0);  // one row below the top edge and the border
    }
    // The left edge at -50 plus the border of 2. Three widths of 30 and two gaps of 1 take 92,
    // from -48 to 44, so one row is enough.
    EXPECT_DOUBLE_EQ(group->children[0]->cornerTopLeft.x, -48.0);

    // The next dialog starts with the stored values.
    dialogAnswer again([](DlgAutoArrangeParams *dialog) {
        EXPECT_FALSE(dialog->arrangeZ->GetValue());
        EXPECT_DOUBLE_EQ(dialog->borderDistance->GetValueUnlimited(), 2.0);
        dialog->EndModal(wxID_CANCEL);
    });
    // The first answer is still in scope, but its timer stopped at its own dialog, so only the
    // second one acts here.
    group->autoArrange();
    EXPECT_TRUE(again.seen);
}

// Passes the parameters directly, so no dialog opens, and checks that elements without a place
// stay put and that a single message covers the whole run.
TEST_F(AutoArrangeDialogTest, ElementsThatOverflowTheWorkingAreaAreReported) {
    skrvtest::MessageBoxRecorder boxes;
    // Each is 60 by 30: two side by side need a width of 120, and all six stacked need a height of
    // 180.
    for (int i = 0; i < 6; i++) {
        entityPrimary *e = new entityPrimary(nullptr, project, group);
        e->geometry = drvx_geom_realloc(nullptr, 2);
        e->geometry[0] = drvx_point{0, 0, 0, 0};
        e->geometry[1] = drvx_point{60, 30, 0, DRVX_POINT_LAST};
        e->pointCount = 2;
        ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        group->addChild(e, nullptr, false, false);
    }
    // 120 wide and 10 high, so it is the width that keeps it from being placed.
    entityPrimary *tooWide = new entityPrimary(nullptr, project, group);
    tooWide->geometry = drvx_geom_realloc(nullptr, 2);
    tooWide->geometry[0] = drvx_point{200, 200, 0, 0};
    tooWide->geometry[1] = drvx_point{320, 210, 0, DRVX_POINT_LAST};
    tooWide->pointCount = 2;
    ASSERT_EQ(tooWide->updateOutput(true, false, false), RUVO_OK);
    group->addChild(tooWide, nullptr, false, false);

    autoArrangeParams params;
    params.flags = AUTO_ARRANGE_XY;
    group->autoArrange(params);
    EXPECT_EQ(tooWide->placed, 0);  // found no place and kept its position
    drvx_matrix identity;
    drvx_matrix_unify(&identity);
    EXPECT_TRUE(drvx_matrix_equal(tooWide->matrix, &identity));
    // An assertion, because the lines after it read the first recorded call.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].caption, "Error");
    EXPECT_EQ(boxes.calls()[0].message, "Auto-arranging failed, please check resulting element positions manually");
    EXPECT_TRUE(boxes.calls()[0].shown);

    entityGroup empty(nullptr, project, nullptr, false);
    empty.autoArrange(params);  // nothing to do, nothing shown
    EXPECT_EQ(boxes.count(), 1u);
}

}  // namespace
