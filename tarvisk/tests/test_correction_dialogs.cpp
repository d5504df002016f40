// The dialogs that compute whole tables, driven as a user does: typed
// text with Enter or a focus loss, check boxes, radio buttons, sliders,
// spin steps and buttons. The tables are checked after OK and Cancel,
// through the editor's commands where the commands add something.
#include "editorWindowFixture.h"
#include "ruvo_imagepanel.h"

namespace {

// Resets what the dialogs keep for the run, as a fresh program has it.
void freshRun() {
    // These values belong to the whole process, so without the reset a test would start from
    // whatever the one before it left behind.
    uiSettings() = corrUiSettings();
    angleWizardValues() = angleWizardLengths();
    spatialState() = spatialValues();
    scaleWizardState() = scaleWizardLengths();
    measuredGrid().editedGridValid = false;
    measuredGrid().gridResultTable.reset();
}

// Shows dialogs on their own with a null parent; no main window exists unless the test calls
// open().
class DialogTest : public EditorWindowTest {
  protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        freshRun();
        // The field size is in micrometres: 100000 is the 100 mm the dialogs show.
        head = corrHead{0, 0, 0, {0, 0, 0}, 100000};
    }
    corrHead head{};
};

// First run values, limits, the head written at once (also on Cancel), the
// switches enabling their controls, and OK storing the settings.
TEST_F(DialogTest, CalculateDialogFullMode) {
    int ended = 0;
    // Queued before the dialog exists. ShowModal further down blocks, and its event loop is what
    // runs these steps.
    onModal<DlgCorrParams>([&](DlgCorrParams *d) {
        skrvtest::saveScreenshot(d, out + "/calculate.png");
        EXPECT_DOUBLE_EQ(d->xAngle, 2);
        EXPECT_DOUBLE_EQ(d->yAngle, 3);
        EXPECT_DOUBLE_EQ(d->zDistance, 200);
        EXPECT_DOUBLE_EQ(d->rotation, 0);
        EXPECT_DOUBLE_EQ(d->maximumZRange, 25);
        EXPECT_TRUE(d->pincushionDistortion);
        EXPECT_TRUE(d->focalCorrection);
        EXPECT_TRUE(d->pincushionBox->GetValue() && d->focalBox->GetValue());
        EXPECT_FALSE(d->swapBox->GetValue());
        // Angles are held between 0.1 and 50 degrees: 70 becomes 50, and 0 becomes 0.1.
        type(d->xAngleField, 70);
        EXPECT_DOUBLE_EQ(d->xAngle, 50);
        type(d->xAngleField, 0);
        EXPECT_DOUBLE_EQ(d->xAngle, 0.1);
        // 150.0004 mm is 150000.4 micrometres, so the head receives 150000. The focus loss alone
        // must store it, without Enter.
        typeAndLeave(d->fieldSizeField, 150.0004);
        EXPECT_EQ(head.fieldSize, 150000);
        check(d->swapBox, true);
        EXPECT_EQ(head.flags & CORR_HEAD_SWAP_XY, CORR_HEAD_SWAP_XY);
        check(d->pincushionBox, false);
        // With pincushion off and focal still on, the angles, swap and rotation are locked while
        // both Z fields stay usable.
        for (wxWindow *w : std::initializer_list<wxWindow *>{d->xAngleField, d->yAngleField, d->xAngleButton,
                                                             d->swapBox, d->rotationField, d->pincushionButton})
            EXPECT_FALSE(w->IsThisEnabled());
        EXPECT_TRUE(d->zDistanceField->IsThisEnabled());
        EXPECT_TRUE(d->zRangeField->IsThisEnabled());
        check(d->focalBox, false);
        // With both switches off the field size is locked as well, yet the Z distance is still
        // open.
        EXPECT_FALSE(d->fieldSizeField->IsThisEnabled());
        EXPECT_FALSE(d->headButton->IsThisEnabled());
        EXPECT_TRUE(d->zDistanceField->IsThisEnabled());
        press(d, wxID_CANCEL);
    });
    {
        DlgCorrParams dialog(nullptr, 1, &head);
        ended = dialog.ShowModal();
    }
    EXPECT_EQ(ended, wxID_CANCEL);
    EXPECT_EQ(head.fieldSize, 150000);
    // Stored angles are thousandths of a degree. The 0.1 typed above was thrown away by Cancel, so
    // 2 degrees remain, while the head kept its new size.
    EXPECT_EQ(uiSettings().xAngle, 2000u);

    onModal<DlgCorrParams>([&](DlgCorrParams *d) {
        EXPECT_DOUBLE_EQ(d->maximumZRange, 37.5);  // a quarter of the new size
        type(d->rotationField, -12.3456);
        // Below the lower limit of 10 mm, so 10000 micrometres are stored.
        type(d->zDistanceField, 5);
        type(d->zRangeField, 12.5);
        check(d->pincushionBox, false);
        press(d, wxID_OK);
    });
    {
        DlgCorrParams dialog(nullptr, 1, &head);
        ended = dialog.ShowModal();
    }
    EXPECT_EQ(ended, wxID_OK);
    // -12.3456 degrees is -12345.6 thousandths, which rounds to -12346; cutting the fraction off
    // would give -12345.
    EXPECT_EQ(uiSettings().rotation, -12346);
    EXPECT_EQ(uiSettings().zDistance, 10000u);
    EXPECT_EQ(uiSettings().maximumZRange, 12500u);
    EXPECT_EQ(uiSettings().pincushionDistortion, 0);
}

TEST_F(DialogTest, CalculateDialogFocalMode) {
    // Switched off beforehand to show that mode 0 turns the focal correction on regardless, locks
    // its box and writes 1 back on OK.
    uiSettings().focalCorrection = 0;
    onModal<DlgCorrParams>([](DlgCorrParams *d) {
        // The angle controls are not created in this mode, so their pointers stay null and must
        // not be used.
        EXPECT_EQ(d->xAngleField, nullptr);
        EXPECT_TRUE(d->focalCorrection);
        EXPECT_TRUE(d->focalBox->GetValue());
        EXPECT_FALSE(d->focalBox->IsThisEnabled());
        EXPECT_TRUE(d->fieldSizeField->IsThisEnabled());
        press(d, wxID_OK);
    });
    DlgCorrParams dialog(nullptr, 0, &head);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(uiSettings().focalCorrection, 1);
}

// The wizard's lengths, their limits, the angles they give and their
// staying for the run.
TEST_F(DialogTest, AngleWizard) {
    bool wizardSeen = false;
    onModal<DlgCorrParams>([&](DlgCorrParams *d) {
        onModal<DlgAngleWizard>([&](DlgAngleWizard *w) {
            wizardSeen = true;
            skrvtest::saveScreenshot(w, out + "/angle_wizard.png");
            EXPECT_EQ(w->GetTitle(), "Calculate pincushion angles");
            EXPECT_EQ(w->picture->GetSize(), wxSize(318, 248));
            EXPECT_EQ(w->innerHeightField->GetPosition(), wxPoint(179, 69));
            EXPECT_EQ(w->outerWidthField->GetPosition(), wxPoint(55, 216));
            EXPECT_EQ(w->outerHeightField->GetValue(), "100.000");
            press(w, wxID_OK);
        });
        // The wizard is modal, so click() returns only after it has closed. That is why its
        // results can be checked on the next lines.
        click(d, d->xAngleButton->GetId());
        EXPECT_TRUE(wizardSeen);
        EXPECT_DOUBLE_EQ(d->xAngle, 22.63);
        EXPECT_DOUBLE_EQ(d->yAngle, 34.33);
        EXPECT_EQ(d->yAngleField->GetValueUnlimited(), 34.33);

        onModal<DlgAngleWizard>([](DlgAngleWizard *w) {
            // The lengths limit each other with a gap of 0.1. Against an outer height of 100, an
            // inner height of 120 becomes 99.9; 5 is raised to the minimum of 10.
            type(w->innerHeightField, 120);
            EXPECT_DOUBLE_EQ(angleWizardValues().innerHeight, 99.9);
            type(w->innerHeightField, 5);
            EXPECT_DOUBLE_EQ(angleWizardValues().innerHeight, 10);
            type(w->innerHeightField, 95);
            // With the inner height now 95, both the outer height and the outer width are lifted
            // to 95.1. The upper end for the outer height is 1000.1.
            type(w->outerHeightField, 50);
            EXPECT_DOUBLE_EQ(angleWizardValues().outerHeight, 95.1);
            typeAndLeave(w->outerHeightField, 2000);
            EXPECT_DOUBLE_EQ(angleWizardValues().outerHeight, 1000.1);
            EXPECT_DOUBLE_EQ(w->outerHeightField->GetValueUnlimited(), 1000.1);
            type(w->outerWidthField, 90);
            EXPECT_DOUBLE_EQ(angleWizardValues().outerWidth, 95.1);
            press(w, wxID_CANCEL);
        });
        click(d, d->pincushionButton->GetId());
        EXPECT_DOUBLE_EQ(d->xAngle, 22.63);  // Cancel computes nothing
        // Each typed length is kept at once, so the Cancel above discarded the angles but not the
        // lengths.
        onModal<DlgAngleWizard>([](DlgAngleWizard *w) {
            EXPECT_DOUBLE_EQ(w->outerHeightField->GetValueUnlimited(), 1000.1);
            EXPECT_DOUBLE_EQ(w->innerHeightField->GetValueUnlimited(), 95);
            press(w, wxID_CANCEL);
        });
        // The third way into the same wizard, after the X angle button and the pincushion button.
        click(d, d->yAngleButton->GetId());
        press(d, wxID_OK);
    });
    DlgCorrParams dialog(nullptr, 1, &head);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(uiSettings().xAngle, 22630u);
    EXPECT_EQ(uiSettings().yAngle, 34330u);
}

// The spatial inputs: first values, limits, the edge chosen, and values
// that stay across Cancel.
TEST_F(DialogTest, SpatialDialog) {
    onModal<DlgCorrSpatial>([this](DlgCorrSpatial *d) {
        skrvtest::saveScreenshot(d, out + "/spatial.png");
        EXPECT_TRUE(d->positionButtons[0]->GetValue());
        EXPECT_DOUBLE_EQ(d->expectedField->GetValueUnlimited(), 100);
        EXPECT_DOUBLE_EQ(d->measuredField->GetValueUnlimited(), 120);
        // Both values lie outside the range of 1 to 2000 mm, so 0.5 ends as 1 and 5000 as 2000,
        // once through Enter and once through a focus loss.
        type(d->expectedField, 0.5);
        typeAndLeave(d->measuredField, 5000);
        choose(d->positionButtons[2]);
        EXPECT_FALSE(d->positionButtons[0]->GetValue());
        press(d, wxID_CANCEL);
    });
    {
        DlgCorrSpatial dialog(nullptr);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    // The dialog writes its state as the user goes, so it holds the new values even though Cancel
    // closed it.
    EXPECT_EQ(spatialState().position, 2);
    EXPECT_DOUBLE_EQ(spatialState().expectedLength, 1);
    EXPECT_DOUBLE_EQ(spatialState().measuredLength, 2000);
    onModal<DlgCorrSpatial>([](DlgCorrSpatial *d) {
        EXPECT_TRUE(d->positionButtons[2]->GetValue());
        EXPECT_DOUBLE_EQ(d->measuredField->GetValueUnlimited(), 2000);
        press(d, wxID_CANCEL);
    });
    DlgCorrSpatial dialog(nullptr);
    dialog.ShowModal();
}

// The factor, the wizard's lengths and their limits, and the factor kept in
// the settings.
TEST_F(DialogTest, RisingScaleDialogs) {
    onModal<DlgScaleParams>([this](DlgScaleParams *d) {
        skrvtest::saveScreenshot(d, out + "/rising_scale.png");
        EXPECT_EQ(d->factorField->GetValue(), "1.024999");
        // The factor is held between 0.1 and 10.
        type(d->factorField, 20);
        EXPECT_DOUBLE_EQ(d->scaleFactor, 10);
        typeAndLeave(d->factorField, 0.01);
        EXPECT_DOUBLE_EQ(d->scaleFactor, 0.1);
        onModal<DlgScaleWizard>([this](DlgScaleWizard *w) {
            skrvtest::saveScreenshot(w, out + "/scale_wizard.png");
            EXPECT_EQ(w->picture->GetSize(), wxSize(318, 159));
            EXPECT_EQ(w->outerField->GetPosition(), wxPoint(254, 69));
            EXPECT_DOUBLE_EQ(w->outerField->GetValueUnlimited(), 100);
            EXPECT_DOUBLE_EQ(w->innerField->GetValueUnlimited(), 50);
            press(w, wxID_OK);
        });
        click(d, d->labelButton->GetId());
        // Both wizard results in this test fit twice the inner length over the outer one: here 2 *
        // 50 / 100 = 1.
        EXPECT_DOUBLE_EQ(d->scaleFactor, 1.0);
        onModal<DlgScaleWizard>([](DlgScaleWizard *w) {
            // The inner length must stay 0.1 below the outer one, so 150 against 100 becomes 99.9.
            // In turn, an outer length of 40 against an inner one of 60 becomes 60.1.
            type(w->innerField, 150);
            EXPECT_DOUBLE_EQ(scaleWizardState().innerLength, 99.9);
            type(w->innerField, 60);
            type(w->outerField, 40);
            EXPECT_DOUBLE_EQ(scaleWizardState().outerLength, 60.1);
            type(w->outerField, 96);
            press(w, wxID_OK);
        });
        click(d, d->pictureButton->GetId());
        // From inner 60 and outer 96: 2 * 60 / 96 = 1.25.
        EXPECT_DOUBLE_EQ(d->scaleFactor, 1.25);
        press(d, wxID_OK);
    });
    {
        DlgScaleParams dialog(nullptr, 100);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_DOUBLE_EQ(dialog.scaleFactor, 1.25);
    }
    // Stored in millionths, so 1.25 is 1250000.
    EXPECT_EQ(uiSettings().borderScaleFactor, 1250000u);
    onModal<DlgScaleParams>([](DlgScaleParams *d) {
        EXPECT_DOUBLE_EQ(d->scaleFactor, 1.25);
        // The wizard starts from the lengths of the last run.
        onModal<DlgScaleWizard>([](DlgScaleWizard *w) {
            EXPECT_DOUBLE_EQ(w->outerField->GetValueUnlimited(), 96);
            press(w, wxID_CANCEL);
        });
        click(d, d->pictureButton->GetId());
        EXPECT_DOUBLE_EQ(d->scaleFactor, 1.25);
        press(d, wxID_CANCEL);
    });
    DlgScaleParams dialog(nullptr, 100);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(uiSettings().borderScaleFactor, 1250000u);
}

// The measured grid: nominal fields, the size question, values limited to
// the field, and the unchanged nominal grid giving the neutral table.
TEST_F(DialogTest, MeasuredGridDialog) {
    onModal<DlgCorrGrid>([this](DlgCorrGrid *d) {
        skrvtest::saveScreenshot(d, out + "/measured_grid.png");
        // Seven positions across 100 mm lie 100 / 6 = 16.667 mm apart. The fields run column by
        // column from the left, each column from the top down, so index k * 7 + 2 is the third
        // point of column k.
        const double across[7] = {-50, -33.333, -16.667, 0, 16.667, 33.333, 50};
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(d->fields[k * 7 + 2]->getX(-1000, 1000), across[k]);
            EXPECT_EQ(d->fields[3 * 7 + k]->getY(-1000, 1000), -across[k]);
        }
        EXPECT_EQ(d->fields[0]->xField()->GetValue(), "-50.000");
        EXPECT_EQ(d->fields[0]->yField()->GetValue(), "50.000");
        // The same size asks nothing; a new one asks, and No restores.
        type(d->fieldSizeField, 100);
        EXPECT_EQ(boxes.count(), 0u);
        // Queued before typing, because the question comes up while the Enter event is being
        // handled.
        boxes.pushAnswer(wxNO);
        type(d->fieldSizeField, 80);
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_EQ(head.fieldSize, 100000);
        EXPECT_EQ(d->fieldSizeField->GetValue(), "100.000");
        press(d, wxID_OK);
    });
    {
        DlgCorrGrid dialog(nullptr, &head);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    }
    ASSERT_TRUE(measuredGrid().gridResultTable);
    auto neutral = corrtest::newTable();
    drvx_corr_set_neutral(neutral.get());
    // The interpolation keeps the neutral table to a galvo unit (1.5 um).
    EXPECT_LT(nodeDistance(*measuredGrid().gridResultTable, *neutral), 1);
    EXPECT_EQ(uiSettings().measuredGridValid, 1);

    onModal<DlgCorrGrid>([this](DlgCorrGrid *d) {
        // 70 mm lies outside the 100 mm field, whose edge is at 50, so OK stores 50. Index 8 is
        // the second point of the second column.
        d->fields[0]->setX(70);
        d->fields[8]->setY(2);
        press(d, wxID_OK);
    });
    {
        DlgCorrGrid dialog(nullptr, &head);
        dialog.ShowModal();
    }
    EXPECT_DOUBLE_EQ(uiSettings().measuredGrid[0].x, 50);
    EXPECT_DOUBLE_EQ(uiSettings().measuredGrid[8].y, 2);
    // A new size asked and confirmed: the nominal grid of that size.
    onModal<DlgCorrGrid>([this](DlgCorrGrid *d) {
        EXPECT_DOUBLE_EQ(d->fields[8]->getY(-50, 50), 2);
        boxes.pushAnswer(wxYES);
        typeAndLeave(d->fieldSizeField, 60);
        EXPECT_EQ(head.fieldSize, 60000);
        // The limits passed here are wider than the field, so the call cannot hide a wrong value
        // by clamping it. For 60 mm the points are 10 mm apart: field 0 starts at -30 and field 8
        // lies at y = 30 - 10 = 20.
        EXPECT_DOUBLE_EQ(d->fields[0]->getX(-100, 100), -30);
        EXPECT_DOUBLE_EQ(d->fields[8]->getY(-100, 100), 20);
        press(d, wxID_CANCEL);
    });
    DlgCorrGrid dialog(nullptr, &head);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // Like the size in the calculation dialog, the confirmed size is in the head at once and
    // Cancel does not take it back.
    EXPECT_EQ(head.fieldSize, 60000);
}

}  // namespace

namespace {

using CommandTest = DialogTest;

// The spatial, rising-scale and focal commands change the refreshed table
// exactly as their library calls do, each in one undo step.
TEST_F(CommandTest, AdjustingCommandsWithUndo) {
    open();
    // A copy on purpose: shown() hands out the shared scratch table, which the next call
    // overwrites.
    const corrTable65 before = shown();
    struct Step {
        int command;
        std::function<void()> answer;
        std::function<void(corrTable65 &)> expect;
    } steps[] = {
        {ID_SPATIAL, [] { onModal<DlgCorrSpatial>([](DlgCorrSpatial *d) { press(d, wxID_OK); }); },
         [](corrTable65 &t) { drvx_corr_set_spatial(&t, 0, 100.0 / 120.0); }},
        {ID_RISING_SCALE,
         [] {
             onModal<DlgScaleParams>([](DlgScaleParams *d) {
                 type(d->factorField, 1.25);
                 press(d, wxID_OK);
             });
         },
         [](corrTable65 &t) { drvx_corr_set_scale(&t, 1.25); }},
        {ID_RECALC_FOCAL,
         [this] {
             // This command asks for confirmation before it opens its dialog, so it needs an
             // answer in the message box queue too.
             boxes.pushAnswer(wxYES);
             onModal<DlgCorrParams>([](DlgCorrParams *d) { press(d, wxID_OK); });
         },
         [](corrTable65 &t) { drvx_corr_set_focal(&t, 200, 100, 25); }},
    };
    for (const Step &step : steps) {
        const int undo = undoSteps();
        // Must come before menu(), which does not return until the modal dialog has been closed.
        step.answer();
        menu(step.command);
        EXPECT_EQ(undoSteps(), undo + 1) << step.command;
        auto expect = corrtest::newTable();
        *expect = before;
        step.expect(*expect);
        // Makes sure the library call really changes the table, as otherwise a command that does
        // nothing would pass. The corner's z is added because nodeDistance looks at x and y only.
        ASSERT_GT(nodeDistance(*expect, before) + std::fabs(expect->node[0][0].z - before.node[0][0].z), 1);
        const corrTable65 &now = shown();
        double worst = nodeDistance(now, *expect);
        for (int r = 0; r < 65; ++r)
            for (int c = 0; c < 65; ++c) worst = std::max(worst, std::fabs(now.node[r][c].z - expect->node[r][c].z));
        EXPECT_LT(worst, kRounding) << step.command;
        // Takes the step back, so each round starts from the same table that expect was built
        // from.
        menu(ID_UNDO);
        skrvtest::drainEvents(200);
        EXPECT_LT(nodeDistance(shown(), before), kRounding) << step.command;
    }
    // Equal lengths leave the table as it is.
    onModal<DlgCorrSpatial>([](DlgCorrSpatial *d) {
        // The expected length is 100 as well, which makes the ratio 1.
        type(d->measuredField, 100);
        press(d, wxID_OK);
    });
    menu(ID_SPATIAL);
    EXPECT_LT(nodeDistance(shown(), before), kRounding);
}

// "Calculate new" through its dialog: both switches off give the neutral
// table with an empty undo history; a rotation is turned into the table.
TEST_F(CommandTest, CalculateNewEndToEnd) {
    open();
    onModal<DlgCorrSingle>([](DlgCorrSingle *d) {
        // Puts a step into the undo history first; without it, the count of 0 below would not show
        // that a new table empties the history.
        type(d->measuredXField, 3);
        press(d, wxID_OK);
    });
    menu(ID_CORRECT_SINGLE);
    ASSERT_GT(undoSteps(), 0);
    boxes.pushAnswer(wxYES);
    onModal<DlgCorrParams>([](DlgCorrParams *d) {
        check(d->pincushionBox, false);
        check(d->focalBox, false);
        press(d, wxID_OK);
    });
    menu(ID_CALCULATE_NEW);
    EXPECT_EQ(undoSteps(), 0);
    auto neutral = corrtest::newTable();
    drvx_corr_set_neutral(neutral.get());
    EXPECT_LT(nodeDistance(shown(), *neutral), kRounding);

    boxes.pushAnswer(wxYES);
    onModal<DlgCorrParams>([](DlgCorrParams *d) {
        // The previous OK stored both switches as off, so pincushion has to be turned on again.
        // The focal correction stays off.
        check(d->pincushionBox, true);
        type(d->rotationField, -12.3456);
        press(d, wxID_OK);
    });
    menu(ID_CALCULATE_NEW);
    EXPECT_EQ(uiSettings().rotation, -12346);
    auto base = corrtest::newTable();
    // The reference is the unturned table for the default angles of 2 and 3 degrees and a distance
    // of 200 mm; the rotation is measured against its corner node.
    drvx_corr_set_base(base.get(), 2, 3, 200);
    const corrNode &b = base->node[0][0];
    const corrTable65 &now = shown();
    const double turned = std::atan2(now.node[0][0].y, now.node[0][0].x) - std::atan2(b.y, b.x);
    // The difference of two atan2 results can be off by a full turn, and remainder brings it back
    // to within half a turn. 12.3456 degrees is about 0.2155 rad; the tolerance of 1e-4 rad is
    // about 0.006 degrees, wide enough for the stored -12.346. The direction of the turn is not
    // checked.
    EXPECT_NEAR(std::fabs(std::remainder(turned, 2 * M_PI)), 12.3456 * M_PI / 180, 1e-4);
    // The saved file holds the turned grid.
    corrtest::TempDir dir;
    fileAnswers.push_back(dir.file("turned.skc"));
    menu(ID_SAVE_AS);
    auto saved = corrtest::newTable();
    ASSERT_EQ(drvx_corr_load_corr65(saved.get(), dir.file("turned.skc").c_str(), CORR_FORMAT_AUTO), RUVO_OK);
    // now still refers to the scratch table, which holds the turned grid because shown() has not
    // been called since.
    EXPECT_LT(nodeDistance(*saved, now), 0.001);
}

// "Interpolate new": the nominal grid gives the neutral table; the grid
// accepted with OK is shown again after a restart of the editor.
TEST_F(CommandTest, MeasuredGridSurvivesARestart) {
    open();
    boxes.pushAnswer(wxYES);
    onModal<DlgCorrGrid>([](DlgCorrGrid *d) { press(d, wxID_OK); });
    menu(ID_INTERPOLATE_NEW);
    auto neutral = corrtest::newTable();
    drvx_corr_set_neutral(neutral.get());
    // Two tolerances add up: one galvo unit for the interpolation and kRounding for the engine's
    // stored geometry.
    EXPECT_LT(nodeDistance(shown(), *neutral), 1 + kRounding);

    boxes.pushAnswer(wxYES);
    onModal<DlgCorrGrid>([](DlgCorrGrid *d) {
        // Index 10 is the fourth point of the second column, nominally at x = -33.333. The shift
        // of 1.833 mm is about 1200 galvo units at 655.35 units per mm, far above the 100 asked
        // for below.
        d->fields[10]->setX(-31.5);
        press(d, wxID_OK);
    });
    menu(ID_INTERPOLATE_NEW);
    EXPECT_GT(nodeDistance(shown(), *neutral), 100);
    close();
    // Has to sit between close() and open(): it wipes the values held in memory, so the -31.5 seen
    // later can only come from what the editor saved.
    freshRun();
    open();
    double shownX = 0;
    boxes.pushAnswer(wxYES);
    onModal<DlgCorrGrid>([&shownX](DlgCorrGrid *d) {
        shownX = d->fields[10]->getX(-100, 100);
        press(d, wxID_CANCEL);
    });
    menu(ID_INTERPOLATE_NEW);
    EXPECT_DOUBLE_EQ(shownX, -31.5);
}

}  // namespace
