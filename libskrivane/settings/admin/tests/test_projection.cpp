// The projector alignment window drives the real projector window live and
// stores the alignment on OK or when "Adjust projector" is chosen again.
#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include <cstdlib>
#include <filesystem>

#include "canvas/ProjectionWin.h"
#include "canvas/canvasPreviewMaker.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "settings/admin/DlgProjection.h"
#include "model/engine_init_data.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// Setting a value from code does not raise the event a user's action would, so the tests set the
// control first and then send the event. The handler has finished when this returns.
void send(wxWindow *control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

class ProjectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // As the shell does at start-up: the dialog drives the projector through it.
        registerPreviewMaker(&canvasPreviewMaker());
        const fs::path home = fs::path(skrvtest::outDir("projection")) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        init.resetDefaults();
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(&init, project), RUVO_OK);
        resetMachineSettings(&project->machine);
        machineSettings &m = project->machine;
        m.projectorX = 40;
        m.projectorY = 30;
        m.projectorWidth = 320;
        m.projectorHeight = 240;
        // Offsets are stored in thousandths: 1500 appears as 1.5 in the dialog.
        m.projectionOffsetX = 1500;
        m.projectionZoom = 2000;  // zoom 0.02, shown as 2
        // Bit 0x2 is clear, which means that the projector window has its border and the dialog's
        // box starts ticked.
        m.projectionFlags = 0x1;
        projector = new ProjectionWin();
        ASSERT_TRUE(projector->createView(project));
        skrvtest::drainEvents();
    }
    // The dialog goes before the projector it drives, and is null if toggle() has closed it.
    // Events are drained while the project still exists, so that deferred deletions do not run
    // after it is freed.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        projector->Destroy();
        skrvtest::drainEvents();
        releaseProjectData(project);
        freeProjectData(project);
        registerPreviewMaker(nullptr);
    }
    wxWindow *button(int id) { return dialog->FindWindow(id); }

    engineInitData init;
    projectData *project = nullptr;
    ProjectionWin *projector = nullptr;
    // toggle() writes this pointer: it is set when a dialog opens and null after a second toggle()
    // on an open one. After OK it still points to the closed dialog, so isOpen() has to be asked.
    DlgProjection *dialog = nullptr;
};

TEST_F(ProjectionTest, StepsMoveTheProjectorViewAndOkStoresEverything) {
    DlgProjection::toggle(&dialog, nullptr, &init, project, projector);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_DOUBLE_EQ(dialog->getInput(DlgProjection::ROW_OFFSET_X)->GetValue(-1e9, 1e9), 1.5);
    EXPECT_DOUBLE_EQ(dialog->getInput(DlgProjection::ROW_ZOOM)->GetValue(-1e9, 1e9), 2.0);
    EXPECT_TRUE(dialog->getBorderBox()->GetValue());

    // One step each: offset X goes from 1.5 to 1.6, offset Y from 0 to -0.1 and rotation from 0 to
    // 2.5. Zoom is multiplied rather than added to: 2 times 1.15 gives 2.3, which is 0.023 in the
    // projector.
    send(button(DlgProjection::plusId(DlgProjection::ROW_OFFSET_X)), wxEVT_BUTTON);
    send(button(DlgProjection::minusId(DlgProjection::ROW_OFFSET_Y)), wxEVT_BUTTON);
    send(button(DlgProjection::plusId(DlgProjection::ROW_ROTATION)), wxEVT_BUTTON);
    send(button(DlgProjection::plusId(DlgProjection::ROW_ZOOM)), wxEVT_BUTTON);
    EXPECT_NEAR(projector->getOffsetX(), 1.6, 1e-9);
    EXPECT_NEAR(projector->getOffsetY(), -0.1, 1e-9);
    EXPECT_NEAR(projector->getRotation(), 2.5, 1e-5);
    EXPECT_NEAR(projector->getZoom(), 0.02 * 1.15, 1e-9);
    EXPECT_NEAR(dialog->getInput(DlgProjection::ROW_ZOOM)->GetValue(-1e9, 1e9), 2.3, 1e-3);

    // A typed value takes effect with Enter; limits hold.
    ruvoFloatCtrl *correction = dialog->getInput(DlgProjection::ROW_CORRECTION_X);
    correction->ChangeValue("250");
    send(correction, wxEVT_TEXT_ENTER);
    // The typed 250 is cut to the limit of 180 before it reaches the projector.
    EXPECT_NEAR(projector->getCorrectionX(), 180, 1e-9);

    // The border goes at once.
    dialog->getBorderBox()->SetValue(false);
    send(dialog->getBorderBox(), wxEVT_CHECKBOX);
    EXPECT_EQ(projector->GetWindowStyleFlag() & wxCAPTION, 0);

    send(button(wxID_OK), wxEVT_BUTTON);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(dialog->isOpen());
    const machineSettings &m = project->machine;
    // The stored numbers are whole: offsets, correction and rotation in thousandths, so 1.6
    // becomes 1600 and 180 becomes 180000. The zoom is the shown 2.3 times 1000, or the
    // projector's 0.023 times 100000.
    EXPECT_EQ(m.projectionOffsetX, 1600);
    EXPECT_EQ(m.projectionOffsetY, -100);
    EXPECT_EQ(m.projectionZoom, 2300);
    EXPECT_EQ(m.projectionSpatialX, 180000);
    EXPECT_EQ(m.projectionRotation, 2500);
    // Bit 0x2 records the missing border and is added to the bits that were there before.
    EXPECT_EQ(m.projectionFlags, 0x1 | 0x2);
    // The size is compared with the window itself and not with the 320 by 240 from SetUp(), since
    // the window may have another size by now.
    const wxRect place = projector->GetRect();
    EXPECT_EQ(m.projectorWidth, place.width);
    EXPECT_EQ(m.projectorHeight, place.height);
    machineSettings stored;
    ASSERT_TRUE(loadMachineSettings(&stored, false));
    EXPECT_EQ(stored.projectionOffsetX, 1600);
    EXPECT_EQ(stored.projectionFlags, 0x1 | 0x2);

    // Choosing the command again opens a fresh dialog in place of the closed one.
    DlgProjection::toggle(&dialog, nullptr, &init, project, projector);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isOpen());
    // The new dialog takes the state of its box from the stored alignment, where the border is
    // off.
    EXPECT_FALSE(dialog->getBorderBox()->GetValue());
}

TEST_F(ProjectionTest, ChoosingAdjustProjectorWhileOpenActsAsOk) {
    DlgProjection::toggle(&dialog, nullptr, &init, project, projector);
    ASSERT_NE(dialog, nullptr);
    send(button(DlgProjection::minusId(DlgProjection::ROW_OFFSET_X)), wxEVT_BUTTON);
    // The same call that opened the dialog now stores the step, 1500 less 100, and closes it. It
    // also clears the pointer, so TearDown() does not destroy the dialog a second time.
    DlgProjection::toggle(&dialog, nullptr, &init, project, projector);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(project->machine.projectionOffsetX, 1400);
    machineSettings stored;
    ASSERT_TRUE(loadMachineSettings(&stored, false));
    EXPECT_EQ(stored.projectionOffsetX, 1400);
    EXPECT_EQ(stored.projectionFlags & 0x2, 0);  // the border stayed
}

}  // namespace
