// The split and move group pages on a display, driven by the events their
// controls send: records, rebuilds, enable states and the template.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>

#include "elements/entityMoveGroup.h"
#include "elements/entitySplitGroup.h"
#include "elements/ui/moveGroupPage.h"
#include "elements/ui/splitGroupPages.h"
#include "entityTestEnv.h"
#include "marking/markingServices.h"
#include "model/elements/entityServices.h"
#include "model/engine_paths.h"
#include "ruvo_controls.h"
#include "model/accounts/user_accounts.h"

namespace {

// Tests the planar and radial split pages and the move page by sending the events of their
// controls. Groups are made as a subclass that counts its rebuilds, so a test can tell an edit
// that changed the record from one that did not. The pages also copy edits into shared templates
// from which new groups start, so the fixture resets these before each test. Results are read from
// the group's parameters, the enable states, the templates and the refresh count.
int redraws = 0;

// Wraps a real group type, inherits its constructors and counts rebuilds while still carrying them
// out, so the parts can be checked too. It relies on rebuild being virtual, as the pages know only
// the base type.
template <class Group>
class counting : public Group {
  public:
    using Group::Group;
    void rebuild(int full, int force) override {
        ++rebuilds;
        Group::rebuild(full, force);
    }
    int rebuilds = 0;
};

class SplitPageTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "pages");
        entityHost.refreshViews = [](int, int) { ++redraws; };
        redraws = 0;
        // Saved defaults on disk and the templates in memory would both carry values from one test
        // into the next, so the files go and the templates return to the built-in values.
        for (const char *name : {".skrvuiSPLT", ".skrvuiMOVE"}) std::remove(joinPath(userConfigDir(), name).utf8_str());
        splitDefaultsTemplate() = defaultSplitGroupParams();
        moveDefaultsTemplate() = defaultMoveGroupParams();
    }
    void TearDown() override {
        // Drops the axis mask that one of the tests installs, so that it does not limit the axis
        // buttons elsewhere.
        markingHost.motionAxisMask = nullptr;
        userPrivilegeInfo.userManagementEnabled = false;
        frame->Destroy();
        TreeTest::TearDown();
    }
    template <class Group, class... Args>
    counting<Group> *group(Args... args) {
        // The extra arguments go on to the group's constructor: split groups take the rotary
        // choice, move groups take none.
        auto *g = new counting<Group>(nullptr, project, root(), args...);
        root()->addChild(g, nullptr, false, false);
        // The rectangle gives the group something to split or move. Adding it must not count as a
        // rebuild, since the tests expect exactly 1 after their first edit.
        g->addChild(rectangle(g, 0, 0, 30, 20), nullptr, false, false);
        return g;
    }
    static void send(wxWindow *page, wxEventType type, wxWindow *control) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        page->GetEventHandler()->ProcessEvent(event);
    }
    static void click(wxWindow *page, wxCheckBox *box, bool value) {
        box->SetValue(value);
        send(page, wxEVT_CHECKBOX, box);
    }
    static void enter(wxWindow *page, ruvoFloatCtrl *field, const char *text) {
        field->ChangeValue(text);
        send(page, wxEVT_TEXT_ENTER, field);
    }
    wxFrame *frame = nullptr;
};

TEST_F(SplitPageTest, PlanarBoxesChooseTheModeAndOnlyChangesRebuild) {
    auto *g = group<entitySplitGroup>(false);
    auto *page = new entitySplitGroupNotebookPage(frame, nullptr, project, "Active Splits");
    page->setEntity(g);
    EXPECT_TRUE(page->splitYBox->GetValue());
    EXPECT_FALSE(page->splitXBox->GetValue());
    EXPECT_FALSE(page->distanceXField->IsEnabled());

    // Y is already ticked, so adding X gives the grid and not X alone.
    click(page, page->splitXBox, true);
    EXPECT_EQ(g->params.splitMode, SPLIT_MODE_GRID);
    EXPECT_EQ(g->rebuilds, 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(g->parts.empty());
    // Splitting between pieces needs one direction.
    EXPECT_FALSE(page->tryBox->IsEnabled());

    click(page, page->splitXBox, false);
    click(page, page->splitYBox, false);
    EXPECT_EQ(g->params.splitMode, SPLIT_MODE_NONE);
    EXPECT_TRUE(g->parts.empty());
    // Taken after both boxes are off, so the repeated values that follow are measured against the
    // current count.
    const int rebuilds = g->rebuilds;
    // The same value again changes nothing, so nothing is rebuilt.
    click(page, page->splitYBox, false);
    enter(page, page->speedField, "20");
    EXPECT_EQ(g->rebuilds, rebuilds);
    // Below its range a value is stored as the lower limit.
    enter(page, page->distanceXField, "0");
    EXPECT_EQ(g->params.splitDistanceX, 1);
    // Puts a usual distance back after the limit check, because X is split again further down.
    enter(page, page->distanceXField, "10");

    // Ticking a planar box ends radial splitting.
    click(page, page->splitRadialBox, true);
    EXPECT_EQ(g->params.splitMode, SPLIT_MODE_RADIAL);
    EXPECT_TRUE(page->diameterField->IsEnabled());
    click(page, page->splitXBox, true);
    EXPECT_EQ(g->params.splitMode, SPLIT_MODE_X);
    EXPECT_FALSE(page->splitRadialBox->GetValue());

    enter(page, page->overlapField, "99");
    // 99 is above the range and is stored as the upper limit, the counterpart of the distance that
    // was raised to 1.
    EXPECT_EQ(g->params.overlap, 25000);

    // The next group starts with the last values.
    auto *next = new entitySplitGroup(nullptr, project, root(), false);
    root()->addChild(next, nullptr, false, false);
    // This group was never shown on a page; the values reach it through the template that the
    // page's edits have filled.
    EXPECT_EQ(next->params.overlap, 25000);
    EXPECT_EQ(next->params.splitMode, SPLIT_MODE_X);
}

TEST_F(SplitPageTest, TheRadialPageMakesGroupsRadialAndTheBetweenBoxesExcludeEachOther) {
    auto *g = group<entitySplitGroup>(true);
    // Set by hand against the rotary kind, to show that setEntity itself turns the group radial,
    // before any control is used.
    g->params.splitMode = SPLIT_MODE_Y;
    auto *page = new entityRotSplitGroupNotebookPage(frame, nullptr, project, "Active Splits");
    page->setEntity(g);
    EXPECT_EQ(g->params.splitMode, SPLIT_MODE_RADIAL);
    // The first index is the axis, the second the role: 0 for X, 1 for Y, 2 for rotation. The
    // radial page makes buttons for rotation only, and the other places stay null, so code that
    // walks the table has to check for that.
    EXPECT_EQ(page->axes.buttons[0][0], nullptr) << "only the rotation column";
    ASSERT_NE(page->axes.buttons[2][2], nullptr);
    EXPECT_TRUE(page->axes.buttons[2][2]->GetValue());

    click(page, page->tryBox, true);
    EXPECT_TRUE(g->params.splitFlags & SPLIT_FLAG_TRY_BETWEEN);
    EXPECT_FALSE(page->forceBox->IsEnabled());
    // The try box has to be cleared first, since while it is ticked the force box stays disabled.
    click(page, page->tryBox, false);
    click(page, page->forceBox, true);
    EXPECT_TRUE(g->params.splitFlags & SPLIT_FLAG_FORCE_BETWEEN);
    EXPECT_FALSE(page->tryBox->IsEnabled());
    EXPECT_FALSE(page->tryBox->GetValue());

    // The rotation axis on OUT3.
    page->axes.buttons[5][2]->SetValue(true);
    send(page, wxEVT_RADIOBUTTON, page->axes.buttons[5][2]);
    EXPECT_EQ(g->params.axisRotation, 5);
    page->keystoneRefCombo->SetSelection(0);
    send(page, wxEVT_COMBOBOX, page->keystoneRefCombo);
    EXPECT_TRUE(g->params.splitFlags & SPLIT_FLAG_KEYSTONE_TOP_LEFT);
}

TEST_F(SplitPageTest, AxisButtonsFollowTheControllersAndSavingNeedsTheRight) {
    // OUT2 offers axes 0 and 1, OUT3 none.
    markingHost.motionAxisMask = [](projectData *, int controller) -> uint32_t { return controller == 0 ? 0x3 : 0; };
    auto *g = group<entitySplitGroup>(false);
    auto *page = new entitySplitGroupNotebookPage(frame, nullptr, project, "Active Splits");
    page->setEntity(g);
    // The mask 0x3 has bits 0 and 1 set, so axis 1 is offered and axis 2 is not. Axis 5 belongs to
    // the other controller, whose mask is 0. Column 1 is tested because a new planar group splits
    // along Y.
    EXPECT_TRUE(page->axes.buttons[1][1]->IsEnabled());
    EXPECT_FALSE(page->axes.buttons[2][1]->IsEnabled());
    EXPECT_FALSE(page->axes.buttons[5][1]->IsEnabled());
    EXPECT_FALSE(page->axes.buttons[0][0]->IsEnabled()) << "X is not split";
    EXPECT_TRUE(page->saveButton->IsEnabled());

    userPrivilegeInfo.userManagementEnabled = true;
    // The group is shown again so that the save button follows the changed rights.
    page->setEntity(g);
    EXPECT_FALSE(page->saveButton->IsEnabled());
}

TEST_F(SplitPageTest, TheMovePageStoresItsFieldsAndRebuilds) {
    auto *g = group<entityMoveGroup>();
    // The mode and steps are set before the page sees the group, so the first checks show that
    // setEntity reads the record into the controls.
    g->params.moveMode = SPLIT_MODE_X;
    g->params.stepsX = 2;
    auto *page = new entityMoveGroupNotebookPage(frame, nullptr, project, "Active Move Group");
    page->setEntity(g);
    EXPECT_TRUE(page->moveXBox->GetValue());
    EXPECT_TRUE(page->stepsXSpin->IsEnabled());
    EXPECT_FALSE(page->diameterField->IsEnabled());

    enter(page, page->distanceXField, "0");
    EXPECT_EQ(g->params.stepDistanceX, 1);
    EXPECT_EQ(g->rebuilds, 1);
    EXPECT_EQ(g->params.stepDistanceX, 1) << "a distance from the page is no longer the content's size";

    // The keystone is only kept, yet it changes the record, the template and rebuilds.
    enter(page, page->keystoneField, "150");
    // 150 is stored in thousandths, as 150000, and the same number has to appear in the template.
    EXPECT_EQ(g->params.keystone, 150000);
    EXPECT_EQ(moveDefaultsTemplate().keystone, 150000);
    EXPECT_EQ(g->rebuilds, 2);

    page->stepsXSpin->SetValue(4);
    wxSpinEvent spin(wxEVT_SPINCTRL, page->stepsXSpin->GetId());
    spin.SetEventObject(page->stepsXSpin);
    page->GetEventHandler()->ProcessEvent(spin);
    EXPECT_EQ(g->params.stepsX, 4);

    // Radial movement replaces the X movement and is not combined with it, so the X steps go
    // disabled.
    click(page, page->moveRadialBox, true);
    EXPECT_EQ(g->params.moveMode, SPLIT_MODE_RADIAL);
    EXPECT_TRUE(page->stepsRadialSpin->IsEnabled());
    EXPECT_FALSE(page->stepsXSpin->IsEnabled());
}

}  // namespace
