// The pages of the elements inside a slice group, on a display: every change
// goes into the element at once; the cleaner's generic shapes are built at
// once; choosing a slice-process sub-project needs the settings right.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/ui/sliceElementPages.h"
#include "elements/ui/sliceGroupPage.h"
#include "model/penData.h"
#include "dialogs/penComboBox.h"
#include "skrvtest/msgbox.h"
#include "entityTestEnv.h"
#include "model/elements/entityGroundShape.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_unicode.h"
#include "model/accounts/user_accounts.h"

namespace {

// Tests the pages for meshes, cleaners, slice processes and whole slice groups by sending them the
// events of their controls. The first fixture replaces the host's refresh and project-load hooks
// with recorders, and the globals here hold what they saw, as plain function pointers cannot
// capture. The second fixture adds a sliced cube and its page on top. Its tests change a parameter
// and then look at three things: the stored value, the enable states, and whether the layers under
// the group are still the same objects, which tells a reslice from a mere store.
int redraws = 0;
std::vector<int> processLoads;

class SlicePageTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "pages");
        entityHost.refreshViews = [](int, int) { ++redraws; };
        savedLoad = projectServices.loadProcessProjects;
        // Only the mask is noted and nothing is loaded, so the process test can compare the list
        // of requests.
        projectServices.loadProcessProjects = [](int mask) { processLoads.push_back(mask); };
        redraws = 0;
        processLoads.clear();
    }
    void TearDown() override {
        projectServices.loadProcessProjects = savedLoad;
        // An empty hook ends the interception. The process test's hook refers to that test's local
        // variables, so it must not outlive the test.
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        // User management and the current user are globals; left switched on they would disable
        // buttons in later tests.
        userPrivilegeInfo.userManagementEnabled = false;
        currentUser = nullptr;
        // The pages are children of the frame and are destroyed with it, so the tests need not
        // delete them.
        frame->Destroy();
        TreeTest::TearDown();
    }
    static void send(wxWindow *page, wxEventType type, wxWindow *control) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        page->GetEventHandler()->ProcessEvent(event);
    }
    // Setting a radio button in code clears the others of its group but sends no event, so the
    // event follows by hand.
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
    // Meshes go into the group's sub-element container; the group's own children are where the
    // tests find the layers.
    group->ensureSubElements()->addChild(mesh, nullptr, false, false);
    // The box is the inverse of this flag: set means unticked, and ticking the box clears it.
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
    page->setEntity(mesh);
    EXPECT_TRUE(page->showBox->GetValue());
    EXPECT_TRUE(page->supportModelBox->GetValue());

    // A ground shape is never sliced: no support model, and the flag goes.
    auto *ground = new entityGroundShape(nullptr, project, root());
    root()->addChild(ground, nullptr, false, false);
    // The bit is the one the support box has just written to the mesh. It is set here by hand so
    // that its removal by setEntity can be seen, which also means that merely showing an element
    // can change its record.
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
    // 0x10 is no part of the mode choice; it is there to show that picking another mode replaces
    // only the mode's own bits.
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
    // Neither the interval, the enlargement nor the first-slice mode has refreshed the views so
    // far; the generic circle below is the first edit that does.
    EXPECT_EQ(redraws, 0);

    // "Generic circle" replaces the shape at once and disables "Enlarge by".
    click(page, page->modeRadios[3]);
    EXPECT_EQ(cleaner->modeOf(), ENTITY_SLICE_CLEANER_MODE_CIRCLE);
    ASSERT_EQ(cleaner->pointCount, 101u);
    // The box runs from (0, 0) to (20, 10), so its centre is (10, 5). The first point lies 10 mm
    // above that, at (10, 15), which makes the radius half of the longer side.
    EXPECT_NEAR(cleaner->geometry[0].x, 10.0, 1e-9);
    EXPECT_NEAR(cleaner->geometry[0].y, 15.0, 1e-9);
    EXPECT_FALSE(page->enlargeField->IsEnabled());
    EXPECT_FALSE(page->enlargeLabel->IsEnabled());
    EXPECT_EQ(redraws, 1);
    // Going from one generic shape straight to another rebuilds as well: 101 points become 5.
    click(page, page->modeRadios[2]);
    EXPECT_EQ(cleaner->pointCount, 5u);
    click(page, page->modeRadios[0]);
    EXPECT_TRUE(page->enlargeField->IsEnabled());
}

TEST_F(SlicePageTest, ProcessPageChoosesTheSubProjectWithTheSettingsRight) {
    auto *process = new entitySliceProcess(nullptr, project, root());
    root()->addChild(process, nullptr, false, false);
    ruvo_unicode_stringToCharUTF16BE("/jobs/old.skrvp", project->settings.processBetweenSlicesProject, 350, true);
    std::vector<ruvoFileDialogCall> asked;
    // The hook stands in for the file dialog: it notes the request and answers with one path, so
    // the test does not wait for a user.
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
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
    // An ASSERT, because the lines below index the first call and must not run on an empty list.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Load slice process project...");
    EXPECT_EQ(asked[0].wildcard, "Project files|*.skrvp;*.SKRVP|All files|*");
    EXPECT_EQ(page->pathField->GetValue(), "/jobs/between.skrvp");
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(project->settings.processBetweenSlicesProject, 350),
              "/jobs/between.skrvp");
    // Choosing a file requests the load at once, with mask 2. The reload button then repeats the
    // same request, so the list grows to two entries.
    EXPECT_EQ(processLoads, std::vector<int>({2}));
    send(page, wxEVT_BUTTON, page->reloadButton);
    EXPECT_EQ(processLoads, std::vector<int>({2, 2}));

    // With user management on and nobody holding the right, "..." is off;
    // reloading stays possible.
    userPrivilegeInfo.userManagementEnabled = true;
    currentUser = nullptr;
    // The element is shown again so that the page takes up the changed rights.
    page->setEntity(process);
    EXPECT_FALSE(page->chooseButton->IsEnabled());
    EXPECT_TRUE(page->reloadButton->IsEnabled());
}

// ---- The slice group page ------------------------------------------------------

void addTriangle(std::vector<drvx_point> &m, drvx_point a, drvx_point b, drvx_point c) {
    // Each triangle becomes four points: its corners and then the first corner again, flagged as
    // the last. The flag marks where one triangle ends and the next begins in the flat list.
    drvx_point closing = a;
    closing.flags = DRVX_POINT_LAST;
    m.insert(m.end(), {a, b, c, closing});
}

// A 10 mm cube standing on z = 0.
std::vector<drvx_point> cube() {
    const double s = 10;
    // Corners 0 to 3 go round the bottom and 4 to 7 lie above them, so corner i + 4 is straight
    // over corner i.
    const drvx_point p[8] = {{0, 0, 0, 0}, {s, 0, 0, 0}, {s, s, 0, 0}, {0, s, 0, 0},
                             {0, 0, s, 0}, {s, 0, s, 0}, {s, s, s, 0}, {0, s, s, 0}};
    // The corners of a face run counter-clockwise as seen from outside, which makes the normals
    // point outwards. For the bottom, 0, 3, 2 goes from (0, 0) over (0, 10) to (10, 10), and the
    // normal points down. A new face has to keep this winding.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<drvx_point> m;
    for (const auto &f : faces) {
        // A face is cut along the diagonal from its first to its third corner, and both halves
        // keep its winding. Six faces give 12 triangles, or 48 points.
        addTriangle(m, p[f[0]], p[f[1]], p[f[2]]);
        addTriangle(m, p[f[0]], p[f[2]], p[f[3]]);
    }
    return m;
}

class SliceGroupPageTest : public SlicePageTest {
  protected:
    void SetUp() override {
        SlicePageTest::SetUp();
        // The last applied parameters are shared by the whole process, and the page writes to
        // them. They are cleared before a group is made and again in TearDown, so that one test's
        // values do not reach the next.
        lastSliceGroupParams().sliceDistance = 0;
        while (project->penLists[0]->size() < 4) addPen(nullptr, project);
        // Auto-slicing on: a changed layer parameter reslices at once.
        project->settings.settingsFlags |= 0x8000;
        group = new entitySliceGroup(nullptr, project, root());
        root()->addChild(group, nullptr, false, false);
        group->params.sliceDistance = 20000;  // 0.2 mm: 50 layers
        group->params.motionDistance = 20000;
        auto *mesh = new entitySliceMesh(nullptr, project, group);
        setGeometry(mesh, cube());
        EXPECT_EQ(mesh->updateOutput(true, false, false), RUVO_OK);
        group->ensureSubElements()->addChild(mesh, nullptr, false, false);
        // Slicing comes before the page is shown, so the slice count and the slider's range are
        // there when setEntity reads the group.
        group->rebuild(1, 0);
        page = new entitySliceGroupNotebookPage(frame, nullptr, project, "Sliced 3D Mesh");
        page->setEntity(group);
    }
    void TearDown() override {
        lastSliceGroupParams().sliceDistance = 0;
        SlicePageTest::TearDown();
    }
    // Types text into a number field and presses Enter.
    void type(ruvoFloatCtrl *field, const char *text) {
        // ChangeValue sends no text event, so the page learns of the new number only through the
        // Enter that follows.
        field->ChangeValue(text);
        send(page, wxEVT_TEXT_ENTER, field);
    }
    void check(wxCheckBox *box, bool on) {
        box->SetValue(on);
        send(page, wxEVT_CHECKBOX, box);
    }
    // A snapshot of the child pointers in order. An equal list before and after an edit means that
    // the layers were not built again. The pointers of an old snapshot are only for comparing,
    // since a reslice may have deleted what they point to.
    std::vector<entityBase *> layers() const { return {group->children.begin(), group->children.end()}; }

    entitySliceGroup *group = nullptr;
    entitySliceGroupNotebookPage *page = nullptr;
};

TEST_F(SliceGroupPageTest, ShowsTheGroupAndKeepsTheSliderTopAtTheTopLayer) {
    ASSERT_EQ(group->params.sliceCount, 50u);
    EXPECT_EQ(page->sliceDistance->GetValue(), "0.20000");
    EXPECT_EQ(page->reduction->GetValue(), "0.001500");
    EXPECT_TRUE(page->bottomToTop->GetValue());
    // Bottom to top: slice 1 is the bottom of the slider.
    EXPECT_EQ(page->slider->GetValue(), 50);
    EXPECT_EQ(page->currentSpin->GetValue(), 1);
    // No output and axis chosen: OUT2 and its first axis.
    group->params.sliceFlags &= ~0xFC0u;
    page->setEntity(group);
    // 0xFC0 covers bits 6 to 11, which hold the choice of output and axis. The page writes its
    // defaults into the group while showing it, so the flags change without an edit.
    EXPECT_EQ(group->params.sliceFlags & 0xFC0u, uint32_t(SLICE_FLAG_OUT2 | SLICE_FLAG_AXIS1));
    EXPECT_TRUE(page->outputRadios[0]->GetValue());
    EXPECT_TRUE(page->axisRadios[0]->GetValue());

    // Moving the slider makes another slice current, without reslicing.
    const std::vector<entityBase *> before = layers();
    // Bottom to top, the slider runs against the slice numbers: with 50 layers the slice is 51
    // minus the slider value, so 50 is slice 1 and 40 is slice 11.
    page->slider->SetValue(40);
    send(page, wxEVT_SLIDER, page->slider);
    EXPECT_EQ(group->currentSliceNumber, 11);
    EXPECT_EQ(page->currentSpin->GetValue(), 11);
    EXPECT_EQ(layers(), before);

    // A deleted group leaves the page showing nothing.
    root()->removeChild(group, true, false);
    // The fixture's pointer would dangle now. The page is not told through setEntity; it has to
    // notice the deletion by itself.
    group = nullptr;
    EXPECT_EQ(page->getGroup(), nullptr);
    // Nothing is expected here beyond the event ending quietly: the handler must not reach for the
    // deleted group.
    send(page, wxEVT_CHECKBOX, page->showAll);
}

TEST_F(SliceGroupPageTest, MotionDistanceIsAtLeastOneLayer) {
    check(page->motionBox, true);
    // One layer is 20000 units or 0.2 mm, so 0.05 mm would be 5000 and is raised to 20000. The
    // sign is kept, which gives -20000 for -0.05. 1.5 mm is above the limit and is stored
    // unchanged as 150000.
    struct motionCase {
        const char *typed;
        int32_t stored;
        const char *shown;
    } cases[] = {{"0.05", 20000, "0.20000"}, {"-0.05", -20000, "-0.20000"}, {"1.5", 150000, "1.5"}};
    for (const motionCase &c : cases) {
        type(page->motionDistance, c.typed);
        EXPECT_EQ(group->params.motionDistance, c.stored) << c.typed;
        // Only the start is compared, so the number of trailing zeros does not matter. The typed
        // text is added to a failure to tell the cases apart.
        EXPECT_TRUE(page->motionDistance->GetValue().StartsWith(c.shown)) << c.typed;
    }
}

TEST_F(SliceGroupPageTest, SupportsNeedClosedLinesAndBottomToTop) {
    ASSERT_NE(page->supportBox, nullptr);
    // A closing distance above zero is what makes the support box available; the order is already
    // bottom to top here.
    type(page->closeLines, "0.01");
    EXPECT_TRUE(page->supportBox->IsEnabled());
    check(page->supportBox, true);
    EXPECT_TRUE(group->params.sliceFlags & SLICE_FLAG_SUPPORT);
    EXPECT_TRUE(page->supportDistance->IsEnabled());

    // Changing the order does more than disable the box: it also unticks it and clears the support
    // flag in the group, so no hidden setting stays behind.
    page->topToBottom->SetValue(true);
    send(page, wxEVT_RADIOBUTTON, page->topToBottom);
    EXPECT_FALSE(page->supportBox->GetValue());
    EXPECT_FALSE(page->supportBox->IsEnabled());
    EXPECT_FALSE(group->params.sliceFlags & SLICE_FLAG_SUPPORT);
    EXPECT_TRUE(group->params.sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM);

    page->bottomToTop->SetValue(true);
    send(page, wxEVT_RADIOBUTTON, page->bottomToTop);
    EXPECT_TRUE(page->supportBox->IsEnabled());
    // The order still allows supports at this point, so this shows that a closing distance of zero
    // is enough to forbid them.
    type(page->closeLines, "0");
    EXPECT_FALSE(page->supportBox->IsEnabled());
}

TEST_F(SliceGroupPageTest, PensReassignWithoutReslicingAndInputPensOnlyStore) {
    const std::vector<entityBase *> before = layers();
    check(page->stepBoxes[1], true);
    // Selection 3 needs a fourth pen, which is why SetUp fills the pen list up to four.
    page->stepPens[1][0]->SetSelection(3);
    // The event carries no id of its own, only the control as its object, so the page has to
    // recognise the pen box by the object.
    wxCommandEvent chosen(wxEVT_COMBOBOX);
    chosen.SetEventObject(page->stepPens[1][0]);
    page->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(group->params.stepContourPen[1], 3);
    EXPECT_EQ(layers(), before);
    // Steps 1 and 2 alternate.
    std::vector<int> pens;
    // Children that are not slices are skipped, and the first four slices are enough to show the
    // pattern: the second step's pen 3 falls on every other layer.
    for (entityBase *c : group->children)
        if (c->type == ENTITY_TYPE_SLICE && pens.size() < 4) pens.push_back(c->record.pens[0]);
    EXPECT_EQ(pens, std::vector<int>({0, 3, 0, 3}));

    page->inputChoice->SetSelection(2);
    send(page, wxEVT_CHOICE, page->inputChoice);
    EXPECT_EQ(group->params.controlInput, 2);
    // The input pens become usable only once an input is chosen; without this the selection below
    // would go into a disabled box.
    ASSERT_TRUE(page->inputPens[0]->IsEnabled());
    page->inputPens[0]->SetSelection(2);
    wxCommandEvent input(wxEVT_COMBOBOX);
    input.SetEventObject(page->inputPens[0]);
    page->GetEventHandler()->ProcessEvent(input);
    EXPECT_EQ(group->params.inputContourPen, 2);
    EXPECT_EQ(layers(), before);
}

TEST_F(SliceGroupPageTest, WithoutAutoSlicingResliceAllTurnsYellowAndSlices) {
    project->settings.settingsFlags &= ~0x8000u;
    // Records message boxes in place of showing them, so the test does not stop at one.
    skrvtest::MessageBoxRecorder boxes;
    EXPECT_FALSE(page->resliceButton->IsEnabled());
    // A disabled button would not send this by itself. The event is sent all the same to reach the
    // handler's answer for a group that needs no slicing.
    send(page, wxEVT_BUTTON, page->resliceButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Element is already up-to-date");

    const std::vector<entityBase *> before = layers();
    // 0.5 mm is stored as 50000 units. The 10 mm cube keeps its 50 old layers until the button is
    // pressed and then gets 10 / 0.5 = 20.
    type(page->sliceDistance, "0.5");
    EXPECT_EQ(group->params.sliceDistance, 50000u);
    EXPECT_EQ(layers(), before);  // only marked
    EXPECT_TRUE(page->resliceButton->IsEnabled());
    EXPECT_EQ(page->resliceButton->GetBackgroundColour(), *wxYELLOW);

    send(page, wxEVT_BUTTON, page->resliceButton);
    EXPECT_EQ(group->params.sliceCount, 20u);
    EXPECT_FALSE(page->resliceButton->IsEnabled());
    EXPECT_NE(page->resliceButton->GetBackgroundColour(), *wxYELLOW);
    // Still the one message from before: the second press sliced and had nothing to report.
    EXPECT_EQ(boxes.count(), 1u);
    // The page keeps the applied values for the next group.
    EXPECT_EQ(lastSliceGroupParams().sliceDistance, 50000u);
}

}  // namespace
