// The pages of the elements inside a slice group, on a display: every change
// goes into the element at once; the cleaner's generic shapes are built at
// once; choosing a slice-process sub-project needs the settings right.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

#include "elements/entitySliceGroup.h"
#include "elements/entitySliceMesh.h"
#include "elements/ui/sliceElementPages.h"
#include "entityTestEnv.h"
#include "model/elements/entityGroundShape.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_unicode.h"
#include "settings/user_accounts.h"

namespace {

// Both records live at namespace scope because the project loader hook is a plain function
// pointer, so the lambda put there cannot capture a fixture member. SetUp clears them for each
// test.
int redraws = 0;
std::vector<int> processLoads;

// Builds on the entity tree of TreeTest and swaps the program's global hooks for recorders. Tests
// create a page as a child of the frame, load it with setEntity, change a control and send its
// event by hand, then check the element, the controls and the recorded calls.
class SlicePageTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        // The frame is never shown. IsShown() on a child control still works, since wxWidgets
        // reports the control's own flag there and not that of its parents.
        frame = new wxFrame(nullptr, wxID_ANY, "pages");
        entityHost.refreshViews = [](int, int) { ++redraws; };
        // Kept so that TearDown can put the real loader back; the recorder must not outlive the
        // test.
        savedLoad = projectServices.loadProcessProjects;
        projectServices.loadProcessProjects = [](int mask) { processLoads.push_back(mask); };
        redraws = 0;
        processLoads.clear();
    }
    void TearDown() override {
        projectServices.loadProcessProjects = savedLoad;
        // An empty hook replaces the one set by a test. That lambda holds a reference to a local
        // vector which is gone by now, so it must not stay installed.
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        userPrivilegeInfo.userManagementEnabled = false;
        currentUser = nullptr;
        // wxWidgets deletes child windows with their parent, so the pages go with the frame and
        // tests do not delete them.
        frame->Destroy();
        TreeTest::TearDown();
    }
    // ProcessEvent runs the handlers before it returns, so results can be checked on the next line
    // without an event loop. Id and event object are both filled in, as a real control would do.
    static void send(wxWindow *page, wxEventType type, wxWindow *control) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        page->GetEventHandler()->ProcessEvent(event);
    }
    // SetValue selects the button but sends no event in wxWidgets, so the event has to follow
    // separately.
    static void click(wxWindow *page, wxRadioButton *radio) {
        radio->SetValue(true);
        send(page, wxEVT_RADIOBUTTON, radio);
    }
    wxFrame *frame = nullptr;
    void (*savedLoad)(int) = nullptr;
};

TEST_F(SlicePageTest, MeshPageShowsAndMarksTheSupportModel) {
    auto *group = new entitySliceGroup(nullptr, project, root());
    root()->addChild(group, nullptr, false, false);
    auto *mesh = new entitySliceMesh(nullptr, project, group);
    group->ensureSubElements()->addChild(mesh, nullptr, false, false);
    mesh->record.flags = ENTITY_FLAG_INVISIBLE;
    auto *page = new sliceMeshNotebookPage(frame, project, "3D Mesh");
    page->setEntity(mesh);
    EXPECT_FALSE(page->showBox->GetValue());
    EXPECT_TRUE(page->supportModelBox->IsShown());
    EXPECT_FALSE(page->supportModelBox->GetValue());

    page->showBox->SetValue(true);
    send(page, wxEVT_CHECKBOX, page->showBox);
    EXPECT_FALSE(mesh->record.flags & ENTITY_FLAG_INVISIBLE);
    page->supportModelBox->SetValue(true);
    send(page, wxEVT_CHECKBOX, page->supportModelBox);
    EXPECT_TRUE(mesh->record.flags & 0x80);
    // Loading the same mesh again proves that the boxes are filled from the record.
    page->setEntity(mesh);
    EXPECT_TRUE(page->showBox->GetValue());
    EXPECT_TRUE(page->supportModelBox->GetValue());

    // A ground shape is never sliced: no support model, and the flag goes.
    auto *ground = new entityGroundShape(nullptr, project, root());
    root()->addChild(ground, nullptr, false, false);
    // Set by hand first, otherwise the check that loading the page clears the flag would prove
    // nothing.
    ground->record.flags |= 0x80;
    page->setEntity(ground);
    EXPECT_FALSE(page->supportModelBox->IsShown());
    EXPECT_FALSE(ground->record.flags & 0x80);
}

TEST_F(SlicePageTest, CleanerPageWritesTheCleanerAndBuildsGenericShapesAtOnce) {
    auto *group = new entitySliceGroup(nullptr, project, root());
    root()->addChild(group, nullptr, false, false);
    entitySliceCleaner *cleaner = group->addSliceCleaner();
    ASSERT_NE(cleaner, nullptr);
    cleaner->interval = 7;
    cleaner->enlarge = 0.25;
    // The extra bit 0x10 is there to show that choosing another mode replaces only the mode part
    // of the value.
    cleaner->mode = 0x10 | ENTITY_SLICE_CLEANER_MODE_CONCAT;
    // A box of 20 x 10 mm around which the generic shapes lie.
    cleaner->cornerTopLeft = {0, 10, 0, 0};
    cleaner->cornerBottomRight = {20, 0, 0, 0};
    auto *page = new sliceCleanerNotebookPage(frame, project, "3D Slice Cleaner");
    page->setEntity(cleaner);
    EXPECT_EQ(page->intervalSpin->GetValue(), 7);
    EXPECT_EQ(page->enlargeField->GetValue(), "0.250");
    EXPECT_TRUE(page->modeRadios[0]->GetValue());
    EXPECT_TRUE(page->enlargeField->IsEnabled());

    page->intervalSpin->SetValue(12);
    // A spin handler receives a wxSpinEvent, so send(), which builds a wxCommandEvent, does not
    // fit here.
    wxSpinEvent spin(wxEVT_SPINCTRL, page->intervalSpin->GetId());
    spin.SetEventObject(page->intervalSpin);
    page->GetEventHandler()->ProcessEvent(spin);
    EXPECT_EQ(cleaner->interval, 12u);
    page->enlargeField->ChangeValue("250");  // read within 0..100 mm
    send(page, wxEVT_TEXT_ENTER, page->enlargeField);
    EXPECT_DOUBLE_EQ(cleaner->enlarge, 100.0);

    // "First slice" keeps the shape for the marking run; the other mode bits stay.
    const uint32_t before = cleaner->pointCount;
    click(page, page->modeRadios[1]);
    EXPECT_EQ(cleaner->mode, 0x10 | ENTITY_SLICE_CLEANER_MODE_FIRST);
    EXPECT_EQ(cleaner->pointCount, before);
    // Neither the interval, the enlargement nor "First slice" has asked for a redraw so far.
    EXPECT_EQ(redraws, 0);

    // "Generic circle" replaces the shape at once and disables "Enlarge by".
    click(page, page->modeRadios[3]);
    EXPECT_EQ(cleaner->modeOf(), ENTITY_SLICE_CLEANER_MODE_CIRCLE);
    // Stops the test here on a wrong count, because the next lines read the first point.
    ASSERT_EQ(cleaner->pointCount, 101u);
    EXPECT_NEAR(cleaner->geometry[0].x, 10.0, 1e-9);
    // The box has its centre at (10, 5) and its longer side is 20 mm, so a radius of 10 puts the
    // first point at y = 5 + 10 = 15.
    EXPECT_NEAR(cleaner->geometry[0].y, 15.0, 1e-9);
    EXPECT_FALSE(page->enlargeField->IsEnabled());
    EXPECT_FALSE(page->enlargeLabel->IsEnabled());
    EXPECT_EQ(redraws, 1);
    click(page, page->modeRadios[2]);
    EXPECT_EQ(cleaner->pointCount, 5u);
    click(page, page->modeRadios[0]);
    EXPECT_TRUE(page->enlargeField->IsEnabled());
}

TEST_F(SlicePageTest, ProcessPageChoosesTheSubProjectWithTheSettingsRight) {
    auto *process = new entitySliceProcess(nullptr, project, root());
    root()->addChild(process, nullptr, false, false);
    // The path belongs to the project settings, not to the process element, and is stored as
    // UTF-16BE in a field of size 350.
    ruvo_unicode_stringToCharUTF16BE("/jobs/old.skrvp", project->settings.processBetweenSlicesProject, 350, true);
    std::vector<ruvoFileDialogCall> asked;
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        // Records the request and answers with a fixed path, so no dialog opens and the test never
        // waits for a user.
        asked.push_back(call);
        wxArrayString answer;
        answer.Add("/jobs/between.skrvp");
        return answer;
    });
    auto *page = new sliceProcessNotebookPage(frame, project, "Process");
    page->setEntity(process);
    EXPECT_EQ(page->pathField->GetValue(), "/jobs/old.skrvp");
    EXPECT_TRUE(page->chooseButton->IsEnabled());

    send(page, wxEVT_BUTTON, page->chooseButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Load slice process project...");
    EXPECT_EQ(asked[0].wildcard, "Project files|*.skrvp;*.SKRVP|All files|*");
    EXPECT_EQ(page->pathField->GetValue(), "/jobs/between.skrvp");
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(project->settings.processBetweenSlicesProject, 350),
              "/jobs/between.skrvp");
    // Choosing a file also loads it, once, with mask 2; the reload button then repeats the same
    // call.
    EXPECT_EQ(processLoads, std::vector<int>({2}));
    send(page, wxEVT_BUTTON, page->reloadButton);
    EXPECT_EQ(processLoads, std::vector<int>({2, 2}));

    // With user management on and nobody holding the right, "..." is off;
    // reloading stays possible.
    userPrivilegeInfo.userManagementEnabled = true;
    currentUser = nullptr;
    // The page is loaded again after the change of rights, so that the buttons are checked against
    // the new state.
    page->setEntity(process);
    EXPECT_FALSE(page->chooseButton->IsEnabled());
    EXPECT_TRUE(page->reloadButton->IsEnabled());
}

}  // namespace
