// The parameter dialogs on a display: values typed, controls pressed and
// OK (or the close box) pressed through their events, and what they store.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "elements/entitySliceGroup.h"
#include "entityTestEnv.h"
#include "import/dxf/dxf.h"
#include "import/dxf/ui/DlgImportDXF.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/importTypes.h"
#include "import/ui/importProgressWindow.h"
#include "import/mesh/ui/DlgImportSliceable.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/engine_init_data.h"
#include "import/text/ui/DlgImportCLI.h"
#include "import/text/ui/DlgImportCSV.h"
#include "import/text/ui/DlgImportHPGL.h"
#include "import/svg/svg.h"
#include "import/svg/ui/DlgImportSVG.h"
#include "import/raster/rasterImport.h"
#include "import/raster/ui/DlgImportIMG.h"
#include "elements/entityScannerBitmap.h"
#include "model/penData.h"
#include <wx/radiobut.h>
#include <wx/slider.h>
#include "model/elements/entityPrimary.h"
#include "ruvo_controls.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace {

// The control's state must be set beforehand, since this sends only the event that a user's action
// would cause. ProcessEvent runs the dialog's handlers before it returns, so a test can check
// their effect on the next line.
void press(wxWindow *dialog, wxWindow *control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    dialog->GetEventHandler()->ProcessEvent(event);
}
// Sends the OK button's event by its id alone, so no pointer to the button is needed. In a modal
// dialog this is what ends the loop that runModal waits in.
void pressOk(wxDialog *dialog) {
    wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
    dialog->GetEventHandler()->ProcessEvent(event);
}
// ChangeValue puts the text in without a text event; the Enter event that follows makes the dialog
// take the value over. Tests that call ChangeValue alone leave a value unconfirmed, to see that OK
// reads it as well.
void type(wxDialog *dialog, ruvoFloatCtrl *field, const wxString &text) {
    field->ChangeValue(text);
    press(dialog, field, wxEVT_TEXT_ENTER);
}
// SetValue on a spin control sends no event, so the event is built by hand and carries the same
// value as its position. Without it the dialog would not adjust the controls that depend on this
// one.
void spin(wxDialog *dialog, wxSpinCtrl *control, int value) {
    control->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, control->GetId());
    event.SetEventObject(control);
    event.SetPosition(value);
    dialog->GetEventHandler()->ProcessEvent(event);
}

// Shows the dialog modally; act runs inside its modal loop.
int runModal(wxDialog *dialog, std::function<void()> act) {
    // Queued before ShowModal, because that call blocks until the dialog ends; the queued call
    // then runs from the modal loop. act must end the dialog itself, or ShowModal never returns.
    // For that reason the lambdas use EXPECT rather than ASSERT: a failed ASSERT would leave the
    // lambda before it presses OK.
    dialog->CallAfter([act] { act(); });
    return dialog->ShowModal();
}

}  // namespace

// Base of the dialog tests. The import options are one record shared by the whole process, and the
// dialogs write to it, so each test starts by copying it and ends by putting the copy back; a test
// may change any option freely.
class ImportDialogTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        saved = importOptions();
    }
    void TearDown() override {
        importOptions() = saved;
        TreeTest::TearDown();
    }
    importOptionsRecord saved;

    // A DXF circle imported with its dialog shown, into list.
    void importCircleWithDialog(importElementList &list) {
        // DXF text is pairs of lines, a group code and its value: 10 and 20 give the centre (0, 0)
        // and 40 the radius 5.
        const std::string circle = "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\n0\n20\n0\n40\n5\n0\nENDSEC\n0\nEOF\n";
        importContext ctx;
        ctx.project = project;
        // A silent import would not ask for parameters; the callers rely on the dialog coming up
        // inside importDXFData.
        ctx.silent = false;
        // A failed ASSERT returns only from this helper, not from the test that called it, so
        // callers check HasFatalFailure before they use the list.
        ASSERT_TRUE(appendPenElement(list, -1, project, nullptr));
        ASSERT_EQ(importDXFData(ctx, reinterpret_cast<const uint8_t *>(circle.data()), circle.size(), "c.dxf", list,
                                nullptr),
                  RUVO_OK);
    }
};

// Follows the layer range through its corrections: the control just changed gives way to the other
// one, so start never passes end. With start 1 and end 4, a start of 7 becomes 4; with start 3, an
// end of 2 becomes 3, which leaves the single layer 3 at OK.
TEST_F(ImportDialogTest, CliLayersStayInOrderAndOkReadsEveryFieldWithinItsRange) {
    DlgImportCLI dialog(nullptr, 0.5, 10, nullptr);
    EXPECT_EQ(dialog.startSpin->GetValue(), 1);
    EXPECT_EQ(dialog.endSpin->GetValue(), 10);
    bool checked = false;
    const int result = runModal(&dialog, [&] {
        spin(&dialog, dialog.endSpin, 4);
        spin(&dialog, dialog.startSpin, 7);  // above the end: back to the end
        EXPECT_EQ(dialog.startSpin->GetValue(), 4);
        spin(&dialog, dialog.startSpin, 3);
        spin(&dialog, dialog.endSpin, 2);  // below the start: up to the start
        EXPECT_EQ(dialog.endSpin->GetValue(), 3);
        // Enter stores the value at once, limited to the range: 50 comes down to 44.9999.
        type(&dialog, dialog.angleField, "50");
        EXPECT_DOUBLE_EQ(importOptions().cliReductionAngle, 44.9999);
        // With Enter a 0 is stored as 0; the same text read again at OK is raised to 0.0001, as
        // checked after the loop.
        type(&dialog, dialog.angleField, "0");
        EXPECT_DOUBLE_EQ(importOptions().cliReductionAngle, 0.0);
        // No Enter event follows, so only OK can pick this text up.
        dialog.unitField->ChangeValue("0");
        checked = true;
        pressOk(&dialog);
    });
    // Shows that the lambda ran to its last step; its expectations would otherwise count as passed
    // without having been reached.
    ASSERT_TRUE(checked);
    EXPECT_EQ(result, wxID_OK);
    // The field's own bounds hold at OK too: a unit of 0 would collapse the file.
    EXPECT_DOUBLE_EQ(dialog.unit, 0.0001);
    EXPECT_DOUBLE_EQ(importOptions().cliReductionAngle, 0.0001);
    EXPECT_EQ(dialog.startLayer, 3);
    EXPECT_EQ(dialog.endLayer, 3);
}

// The options carry over from block to block here, so the order matters: the import dialog first,
// then an export with no slices in the tree, then one with a slice group.
TEST_F(ImportDialogTest, HpglImportStoresItsBoxesAndExportOffersSlicesOnlyWhenThereAreAny) {
    // Starts at 1 so that the 0 expected after the import dialog's OK is a visible change and not
    // a value left over.
    importOptions().hpglSlicesToFiles = 1;
    {
        DlgImportHPGL dialog(nullptr, "HPGL Import Parameters", true, project, nullptr);
        EXPECT_DOUBLE_EQ(dialog.unitField->GetValue(0.0001, 100), 0.01);
        runModal(&dialog, [&] {
            // A decimal comma is accepted as well as a point: "0,025" is read as 0.025.
            type(&dialog, dialog.unitField, "0,025");
            // SetValue on a check box sends no event, so the new state reaches the options only
            // when OK reads the box.
            dialog.separateBox->SetValue(false);
            dialog.customDotBox->SetValue(true);
            pressOk(&dialog);
        });
        EXPECT_DOUBLE_EQ(dialog.unit, 0.025);
        EXPECT_EQ(importOptions().hpglSeparateByColour, 0);
        EXPECT_EQ(importOptions().hpglCustomDot, 1);
        EXPECT_EQ(importOptions().hpglSlicesToFiles, 0);
    }
    {
        DlgImportHPGL dialog(nullptr, "HPGL Export Parameters", false, project, nullptr);
        EXPECT_FALSE(dialog.slicesBox->IsEnabled());
        runModal(&dialog, [&] { pressOk(&dialog); });
    }
    auto *group = new entitySliceGroup(nullptr, project, root());
    root()->addChild(group, nullptr, false, false);
    // The group needs a slice in it before the next dialog is built, because the test looks at the
    // slices box straight after construction.
    group->addChild(new entitySlice(nullptr, project, group), nullptr, false, false);
    {
        DlgImportHPGL dialog(nullptr, "HPGL Export Parameters", false, project, nullptr);
        EXPECT_TRUE(dialog.slicesBox->IsEnabled());
        runModal(&dialog, [&] {
            dialog.slicesBox->SetValue(true);
            // The close box stores the values as OK does.
            dialog.Close();
        });
        EXPECT_EQ(importOptions().hpglSlicesToFiles, 1);
    }
}

// Three dialogs in a row, each starting from what the one before stored. The XYZ dialog must
// therefore show its own format and a space although tab and format 4 were stored just before it.
TEST_F(ImportDialogTest, CsvPreselectsTheRememberedSeparatorOrTheXyzDefaults) {
    importOptions().csvSeparator = ';';
    importOptions().csvFormat = 3;
    {
        DlgImportCSV dialog(nullptr, "CSV Import Parameters", true, false, nullptr);
        EXPECT_EQ(dialog.formatList->GetCount(), 6u);
        // The remembered format 3 is not preselected: the list opens at its first entry, while the
        // separator does follow the options.
        EXPECT_EQ(dialog.formatList->GetSelection(), 0);
        EXPECT_EQ(dialog.separatorList->GetStringSelection(), "Semicolon (;)");
        runModal(&dialog, [&] {
            // The first entry of the separator list is the tab, as the stored '\t' shows below.
            dialog.separatorList->SetSelection(0);
            dialog.formatList->SetSelection(4);
            // Above the range: Enter stores the upper limit 5000 instead of 9000.
            type(&dialog, dialog.scaleField, "9000");
            EXPECT_DOUBLE_EQ(importOptions().csvScale, 5000);
            // Typed without Enter over the 5000 already stored, so the 2.5 found afterwards must
            // come from OK.
            dialog.scaleField->ChangeValue("2.5");
            dialog.swapBox->SetValue(true);
            pressOk(&dialog);
        });
        EXPECT_EQ(importOptions().csvSeparator, '\t');
        EXPECT_EQ(importOptions().csvFormat, 4);
        EXPECT_DOUBLE_EQ(importOptions().csvScale, 2.5);
        EXPECT_EQ(importOptions().csvSwapXY, 1);
    }
    {
        DlgImportCSV dialog(nullptr, "CSV Import Parameters", true, true, nullptr);
        EXPECT_EQ(dialog.formatList->GetStringSelection(), "XYZ Geometry");
        EXPECT_EQ(dialog.separatorList->GetStringSelection(), "Space ( )");
        runModal(&dialog, [&] { pressOk(&dialog); });
        EXPECT_EQ(importOptions().csvFormat, 5);
        EXPECT_EQ(importOptions().csvSeparator, ' ');
    }
    {
        DlgImportCSV dialog(nullptr, "CSV Export Parameters", false, false, nullptr);
        EXPECT_EQ(dialog.formatList->GetCount(), 2u);
        // The export form does not create the scale field at all, so its pointer stays null and
        // must not be used in that mode.
        EXPECT_EQ(dialog.scaleField, nullptr);
        runModal(&dialog, [&] {
            dialog.headerBox->SetValue(true);
            pressOk(&dialog);
        });
        EXPECT_EQ(importOptions().csvExtendedHeader, 1);
    }
}

TEST_F(ImportDialogTest, TheOwnerIsHiddenWhileTheDialogShowsAndTheDialogStaysBelowTheTop) {
    EXPECT_EQ(importDialogTop(400), 160);
    EXPECT_EQ(importDialogTop(100), 50);
    auto *owner = new wxFrame(nullptr, wxID_ANY, "progress");
    owner->Show();
    // A frame's show completes only once the window manager placed it.
    skrvtest::waitFor([&] { return owner->IsShownOnScreen(); }, 30000);
    // The condition never holds, so this wait runs for its full time and lets late window events
    // arrive before the owner is hidden again.
    skrvtest::waitFor([] { return false; }, 500);
    {
        DlgImportCSV dialog(owner, "CSV Import Parameters", true, false, nullptr);
        bool hidden = false;
        int top = 0;
        runModal(&dialog, [&] {
            // Both values have to be taken inside the modal loop: once ShowModal has returned, the
            // owner is visible again, as the check after the loop expects.
            hidden = !owner->IsShown();
            top = dialog.GetPosition().y;
            pressOk(&dialog);
        });
        EXPECT_TRUE(hidden);
        EXPECT_GE(top, 50);
        EXPECT_TRUE(owner->IsShown());
    }
    // Destroy on a top-level window only schedules the deletion; the events drained next give it
    // the chance to happen within this test.
    owner->Destroy();
    skrvtest::drainEvents(50);
}

// An import that is not silent: the reader's dialog comes up alone (the
// progress window shows only once the reading takes a while); a failure is
// shown in the error box with the file's path.
TEST_F(ImportDialogTest, ANonSilentImportAsksItsParametersAndReportsFailures) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(skrvtest::outDir("import_dialogs"));
    fs::create_directories(dir);
    const fs::path file = dir / "plot.plt";
    // The pen goes down and moves from 0 to 100 plotter units. At the 0.025 mm per unit typed
    // below that is a line of two points ending at x = 2.5.
    std::ofstream(file, std::ios::trunc) << "IN;SP1;PU0,0;PD100,0;PU;";

    bool answered = false, progressShown = false;
    wxTimer timer;
    // importFile opens the dialog itself and does not return until it is answered, so the test
    // cannot use runModal. The timer keeps firing inside the dialog's own modal loop and looks for
    // it among the top-level windows.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        for (wxWindow *w : wxTopLevelWindows) {
            auto *dialog = dynamic_cast<DlgImportHPGL *>(w);
            // IsModal holds back the answer until the modal loop is running, as OK has to end that
            // loop. The answered flag keeps a later tick from pressing a second time.
            if (!dialog || !dialog->IsModal() || answered) continue;
            answered = true;
            // Looks for the progress window at the moment the dialog is up, before OK lets the
            // import go on and the window might appear for other reasons.
            for (wxWindow *other : wxTopLevelWindows)
                if (dynamic_cast<importProgressWindow *>(other) && other->IsShown()) progressShown = true;
            type(dialog, dialog->unitField, "0.025");
            pressOk(dialog);
        }
    });
    timer.Start(50);
    int code = 0;
    entityBase *e = importFile("plot", wxString::FromUTF8(file.c_str()), project, false, false, false, nullptr, false,
                               &code, nullptr, nullptr);
    timer.Stop();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(progressShown);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->pointCount, 2u);
    EXPECT_NEAR(e->geometry[1].x, 2.5, 1e-9);

    // Catches the error box, which would otherwise wait for a user; the test then finds exactly
    // one call with the file's name in its message.
    skrvtest::MessageBoxRecorder boxes;
    // The arc's centre offset of 1e15 is what makes the import fail; the expected result is a null
    // element with the out-of-range code, not a shortened plot.
    std::ofstream(dir / "cut.gcode", std::ios::trunc) << "%\nG0 X0\nG2 X0 Y0 I1e15\n";
    EXPECT_EQ(importFile("cut", wxString::FromUTF8((dir / "cut.gcode").c_str()), project, false, false, false, nullptr,
                         false, &code, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(code, RUVO_ERROR_OUT_OF_RANGE);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.Contains("cut.gcode"));
}

TEST_F(ImportDialogTest, SvgParametersShowTheRememberedValuesAndReachTheStoredBlock) {
    // Back to the record's default values, because the numbers checked next are those defaults and
    // not what earlier tests may have left.
    importOptions() = importOptionsRecord();
    {
        DlgImportSVG dialog(nullptr, "SVG/XPS Import Parameters", nullptr);
        EXPECT_DOUBLE_EQ(dialog.scaleField->GetValue(0.0001, 250), 1);
        EXPECT_DOUBLE_EQ(dialog.resolutionField->GetValue(3, 1000), 200);
        EXPECT_EQ(dialog.maxSegmentsField->GetValue(), 50);
        EXPECT_TRUE(dialog.separateBox->GetValue());
        EXPECT_FALSE(dialog.hierarchyBox->GetValue());
        EXPECT_FALSE(dialog.polygonBox->GetValue());
        runModal(&dialog, [&] {
            type(&dialog, dialog.scaleField, "2");
            type(&dialog, dialog.resolutionField, "150");
            spin(&dialog, dialog.maxSegmentsField, 70);
            dialog.separateBox->SetValue(false);
            dialog.polygonBox->SetValue(true);
            pressOk(&dialog);
        });
    }
    EXPECT_DOUBLE_EQ(importOptions().svgScale, 2);
    // The field shows a hundred times the stored value: 150 typed is stored as 1.5.
    EXPECT_DOUBLE_EQ(importOptions().svgResolution, 1.5);
    EXPECT_EQ(importOptions().svgMaxSegments, 70);
    EXPECT_EQ(importOptions().svgSeparateByColour, 0);
    EXPECT_EQ(importOptions().svgForcePolygon, 1);

    // A non-silent import: the scale typed with Enter, the dialog closed by
    // its box; the import uses the new scale and keeps it in its block.
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(skrvtest::outDir("import_dialogs"));
    fs::create_directories(dir);
    const fs::path file = dir / "drawing.svg";
    // A view box of 10 units on 10 mm makes one unit one millimetre, so the path is 10 mm long
    // before scaling and 30 mm at the scale of 3 typed below.
    std::ofstream(file, std::ios::trunc) << "<svg width=\"10mm\" height=\"10mm\" viewBox=\"0 0 10 10\"><path d=\"M0,0 10,0\"/></svg>";
    bool answered = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        for (wxWindow *w : wxTopLevelWindows) {
            auto *dialog = dynamic_cast<DlgImportSVG *>(w);
            if (!dialog || !dialog->IsModal() || answered) continue;
            answered = true;
            // The 2 confirmed in the first dialog must be what the import's own dialog starts
            // with.
            EXPECT_DOUBLE_EQ(dialog->scaleField->GetValue(0.0001, 250), 2);
            type(dialog, dialog->scaleField, "3");
            // The close box counts as OK in this dialog, so the import goes on with the 3 rather
            // than being cancelled.
            dialog->Close();
        }
    });
    timer.Start(50);
    int code = 0;
    entityBase *e = importFile("drawing", wxString::FromUTF8(file.c_str()), project, false, false, false, nullptr,
                               false, &code, nullptr, nullptr);
    timer.Stop();
    ASSERT_TRUE(answered);
    ASSERT_EQ(code, RUVO_OK);
    auto *primary = dynamic_cast<entityPrimary *>(e);
    ASSERT_NE(primary, nullptr);
    ASSERT_EQ(primary->pointCount, 2u);
    EXPECT_NEAR(primary->geometry[1].x - primary->geometry[0].x, 30, 1e-9);
    int32_t kind = 0;
    wxString source;
    svgImportParams stored{};
    ASSERT_EQ(primary->getImportSource(&kind, &source, &stored, sizeof stored), RUVO_OK);
    EXPECT_DOUBLE_EQ(stored.scaleFactor, 3);
    // The stored curve factor is the resolution multiplied by the scale: 1.5 x 3 = 4.5.
    EXPECT_DOUBLE_EQ(stored.curveFactor, 4.5);
    EXPECT_EQ(stored.maxSegments, 70);
    EXPECT_EQ(stored.forcePathToPolygon, 1);
}

// Adds the image settings to what is kept and put back. They are a shared record of their own,
// apart from the import options, and the image dialog writes to it even before OK, for instance
// when the kind or the rotation changes.
class ImageDialogTest : public ImportDialogTest {
  protected:
    void SetUp() override {
        ImportDialogTest::SetUp();
        kept = currentImageImportSettings();
    }
    void TearDown() override {
        // Put back before the base class tears down, the reverse of the order in SetUp.
        currentImageImportSettings() = kept;
        ImportDialogTest::TearDown();
    }
    // Makes a picture whose red rises from left to right, so that a turn or a mirror shows in a
    // single pixel. Column x gets x * 255 / (w - 1): at 300 wide, column 0 is 0 and column 299 is
    // 255. The max keeps a width of 1 from dividing by zero.
    static wxImage picture(int w, int h) {
        wxImage image(w, h);
        for (int x = 0; x < w; ++x) image.SetRGB(wxRect(x, 0, 1, h), x * 255 / std::max(1, w - 1), 0, 0);
        return image;
    }
    // Setting a radio button from code sends no event, so the press has to follow for the dialog
    // to switch its kind.
    void choose(DlgImportIMG &dialog, wxRadioButton *radio) {
        radio->SetValue(true);
        press(&dialog, radio, wxEVT_RADIOBUTTON);
    }
    imageImportSettings kept;
};

TEST_F(ImageDialogTest, ThePreviewIsSmallTurnsAndFollowsTheKind) {
    // The large picture is shown at a tenth, 360 x 180, with its proportions kept; the 300 x 200
    // one below is shown at its own size.
    DlgImportIMG big(nullptr, "Image Import Parameters", project, picture(3600, 1800), nullptr);
    EXPECT_EQ(big.getPreview().GetSize(), wxSize(360, 180));
    DlgImportIMG small(nullptr, "Image Import Parameters", project, picture(300, 200), nullptr);
    EXPECT_EQ(small.getPreview().GetSize(), wxSize(300, 200));

    // Two anticlockwise turns: -180, kept as 180 (half a turn).
    press(&small, small.FindWindow(DlgImportIMG::ID_TURN_LEFT), wxEVT_BUTTON);
    EXPECT_EQ(small.getPreview().GetSize(), wxSize(200, 300));
    press(&small, small.FindWindow(DlgImportIMG::ID_TURN_LEFT), wxEVT_BUTTON);
    EXPECT_EQ(currentImageImportSettings().rotation, 180);
    EXPECT_EQ(small.getPreview().GetSize(), wxSize(300, 200));
    // The bright right edge is now at the left (in grey: the default kind is a scanner bitmap).
    EXPECT_GT(small.getPreview().GetRed(0, 0), 70);
    // The dark column 0 has moved to the right edge by the same half turn.
    EXPECT_EQ(small.getPreview().GetRed(299, 0), 0);

    // A point cloud previews its dots: only black and white.
    choose(small, small.cloudRadio);
    EXPECT_EQ(currentImageImportSettings().flags & IMAGE_IMPORT_KIND_MASK, IMAGE_IMPORT_AS_POINT_CLOUD);
    const wxImage &dots = small.getPreview();
    // Samples every seventh pixel of one row; a single grey value among them would mean that the
    // picture is shown instead of its dots.
    for (int x = 0; x < 300; x += 7) {
        const unsigned char v = dots.GetRed(x, 100);
        EXPECT_TRUE(v == 0 || v == 255) << x;
    }

    // The brightness slider moves its spin control and the preview.
    small.sliders[0]->SetValue(40);
    wxCommandEvent scroll(wxEVT_SLIDER, small.sliders[0]->GetId());
    scroll.SetEventObject(small.sliders[0]);
    small.GetEventHandler()->ProcessEvent(scroll);
    EXPECT_EQ(small.spins[0]->GetValue(), 40);
    spin(&small, small.spins[3], -25);
    EXPECT_EQ(small.sliders[3]->GetValue(), -25);
}

TEST_F(ImageDialogTest, ControlsFollowTheKindAndTheLayerCount) {
    // Has to be set before the dialog is built, since the constructor takes the kind and the check
    // boxes from these settings.
    currentImageImportSettings().flags = IMAGE_IMPORT_AS_SCANNER_BITMAP | IMAGE_IMPORT_KEEP_ASPECT;
    (*project->penLists[0])[0]->flags |= PEN_FLAG_SCANNER_BITMAP_COLOUR;  // one colour pen only
    DlgImportIMG dialog(nullptr, "Image Import Parameters", project, picture(400, 200), nullptr);
    // The one colour pen flagged above is not enough for the colour choice to be offered.
    EXPECT_FALSE(dialog.colourRadio->IsEnabled());
    EXPECT_FALSE(dialog.widthField->IsEnabled());
    EXPECT_FALSE(dialog.resolutionSpin->IsEnabled());
    choose(dialog, dialog.lightTableRadio);
    EXPECT_TRUE(dialog.resolutionSpin->IsEnabled());
    EXPECT_TRUE(dialog.greyBox->IsEnabled());

    choose(dialog, dialog.cloudRadio);
    EXPECT_TRUE(dialog.widthField->IsEnabled());
    EXPECT_FALSE(dialog.resolutionSpin->IsEnabled());
    // Keep aspect: 400 x 200 px at 50 mm wide is 25 mm high.
    type(&dialog, dialog.widthField, "50");
    EXPECT_DOUBLE_EQ(dialog.heightField->GetValue(0.001, 1000.0), 25.0);

    // The order matters: going from 3 to 1 shows that controls are switched off again, and from 1
    // to 6 that they come back. With 3 layers the levels 0 to 2 are enabled; with a single layer
    // none are, nor is the distance.
    for (int layers : {3, 1, 6}) {
        spin(&dialog, dialog.layerSpin, layers);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(dialog.levelSpins[i]->IsEnabled(), layers > 1 && i < layers) << layers;
        EXPECT_EQ(dialog.distanceField->IsEnabled(), layers > 1);
    }

    // Cancel keeps the kind, not the other values.
    const double width = currentImageImportSettings().cloudWidth;
    const int code = runModal(&dialog, [&] {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        dialog.GetEventHandler()->ProcessEvent(cancel);
    });
    EXPECT_EQ(code, wxID_CANCEL);
    EXPECT_TRUE(dialog.isCancelled());
    EXPECT_EQ(currentImageImportSettings().flags & IMAGE_IMPORT_KIND_MASK, IMAGE_IMPORT_AS_POINT_CLOUD);
    EXPECT_EQ(currentImageImportSettings().cloudWidth, width);
}

// Most values are set without an event and so reach the settings only through OK. The layer count
// and the overlap go through their events as well.
TEST_F(ImageDialogTest, OkStoresEveryValue) {
    currentImageImportSettings().flags = IMAGE_IMPORT_AS_POINT_CLOUD;
    DlgImportIMG dialog(nullptr, "Image Import Parameters", project, picture(100, 50), nullptr);
    dialog.invertBox->SetValue(true);
    dialog.spins[2]->SetValue(-30);
    dialog.orientationChoice->SetSelection(1);
    spin(&dialog, dialog.layerSpin, 2);
    dialog.levelSpins[1]->SetValue(55);
    // Over the limit: 99 percent is stored as 45.
    type(&dialog, dialog.overlapField, "99");
    const int code = runModal(&dialog, [&] { pressOk(&dialog); });
    EXPECT_EQ(code, wxID_OK);
    const imageImportSettings &s = currentImageImportSettings();
    EXPECT_TRUE(s.flags & IMAGE_IMPORT_INVERT);
    EXPECT_TRUE(s.flags & IMAGE_IMPORT_UPRIGHT);
    EXPECT_EQ(s.gamma, -30);
    EXPECT_EQ(s.layerCount, 2);
    EXPECT_EQ(s.layerLevels[1], 55);
    EXPECT_DOUBLE_EQ(s.overlapPercent, 45.0);
    EXPECT_DOUBLE_EQ(s.cloudWidth, 10.0);  // a tenth of the pixels when not yet set
}

TEST_F(ImportDialogTest, DxfShows24AndTheRememberedBoxesAndItsValuesReachTheImport) {
    importOptions().dxfSeparateLayers = 1;
    bool checked = false;
    // The import opens the dialog itself; act on it once its modal loop runs.
    wxTheApp->CallAfter([&] {
        for (wxWindow *w : wxTopLevelWindows) {
            auto *dialog = dynamic_cast<DlgImportDXF *>(w);
            if (!dialog || !dialog->IsModal()) continue;
            EXPECT_EQ(dialog->segmentsField->GetValue(), 24);
            EXPECT_FALSE(dialog->customDotBox->GetValue());
            EXPECT_TRUE(dialog->separateLayersBox->GetValue());
            EXPECT_FALSE(dialog->textElementsBox->GetValue());
            spin(dialog, dialog->segmentsField, 8);
            dialog->separateLayersBox->SetValue(false);
            checked = true;
            pressOk(dialog);
        }
    });
    importElementList list;
    importCircleWithDialog(list);
    // Without this a failure inside the helper would go on to use an element that may not exist.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(checked);
    // A closed circle repeats its first point at the end, so eight segments need nine points.
    EXPECT_EQ(list.first()->pointCount, 9u);  // eight segments
    EXPECT_EQ(importOptions().dxfSeparateLayers, 0);
    int32_t kind = 0;
    wxString path;
    dxfImportParams stored{};
    ASSERT_EQ(static_cast<entityPrimary *>(list.first())->getImportSource(&kind, &path, &stored, sizeof stored),
              RUVO_OK);
    EXPECT_EQ(stored.arcSegments, 8);
    EXPECT_EQ(stored.separateLayers, 0);

    // The next dialog shows 24 again and the box as last confirmed.
    DlgImportDXF again(nullptr, "DXF Import Parameters", nullptr);
    EXPECT_EQ(again.segmentsField->GetValue(), 24);
    EXPECT_FALSE(again.separateLayersBox->GetValue());
}

// The import's dialog is wide enough for its whole title in the bold
// caption font, with room for the close box.
TEST_F(ImportDialogTest, DxfDialogIsWideEnoughForItsTitle) {
    int width = 0, titleWidth = 0;
    wxString title;
    wxTheApp->CallAfter([&] {
        for (wxWindow *w : wxTopLevelWindows) {
            auto *dialog = dynamic_cast<DlgImportDXF *>(w);
            if (!dialog || !dialog->IsModal()) continue;
            title = dialog->GetTitle();
            wxClientDC dc(dialog);
            // The caption is drawn by the window manager and cannot be measured directly, so the
            // title is measured in the bold default font instead, while the dialog still exists.
            dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
            titleWidth = dc.GetTextExtent(title).x;
            width = dialog->GetSize().x;
            pressOk(dialog);
        }
    });
    importElementList list;
    importCircleWithDialog(list);
    if (HasFatalFailure()) return;
    EXPECT_EQ(title, "DXF Import Parameters");
    ASSERT_GT(titleWidth, 0);
    // The 64 pixels on top of the text are the room demanded for the close box and the margins.
    EXPECT_GE(width, titleWidth + 64) << "title " << titleWidth << " px";
}

// Three dialogs share one project: the first stores the scale, the second must show it but leave
// it alone, and the third offers the ground shape only.
TEST_F(ImportDialogTest, MeshDialogRemembersTheScaleAndFollowsTheChoice) {
    // A stored 0 stands for no remembered scale; the dialog then shows 10.
    project->machine.meshImportScale = 0;
    auto *group = new entitySliceGroup(nullptr, project, root());
    root()->addChild(group, nullptr, false, false);
    // Both flags are set on the group, yet only the top-down order is taken over into the dialog;
    // the cleaner box must start unticked.
    group->params.sliceFlags |= SLICE_FLAG_TOP_TO_BOTTOM | SLICE_FLAG_ADD_CLEANER;
    {
        DlgImportSliceable dialog(project, nullptr, "STL Import Parameters", true, group, nullptr);
        EXPECT_DOUBLE_EQ(dialog.scaleField->GetValue(0.001, 250), 10.0);
        EXPECT_TRUE(dialog.topDownButton->GetValue());
        EXPECT_FALSE(dialog.cleanBox->GetValue()) << "never preselected";
        // Whether 3D is available depends on the project, so the box is checked only where it is
        // not.
        if (!is3DEnabled(project, nullptr)) {
            EXPECT_FALSE(dialog.real3DBox->IsEnabled());
            EXPECT_FALSE(dialog.real3DBox->GetValue());
        }
        runModal(&dialog, [&] {
            // Enter limits 300 to the upper bound and writes the corrected number back into the
            // field with three decimals.
            type(&dialog, dialog.scaleField, "300");
            EXPECT_EQ(dialog.scaleField->GetValue(), "250.000");
            type(&dialog, dialog.distanceField, "0.1");
            dialog.groundButton->SetValue(true);
            press(&dialog, dialog.groundButton, wxEVT_RADIOBUTTON);
            // Everything here concerns slicing and makes no sense for a ground shape; the scale
            // applies to both targets and stays enabled.
            for (wxWindow *w : std::initializer_list<wxWindow *>{dialog.distanceField, dialog.offsetField,
                                                                  dialog.reductionField, dialog.closeField,
                                                                  dialog.topDownButton, dialog.tilesBox,
                                                                  dialog.tileSizeField, dialog.tileSkipSpin,
                                                                  dialog.cleanBox, dialog.real3DBox})
                EXPECT_FALSE(w->IsEnabled());
            EXPECT_TRUE(dialog.scaleField->IsEnabled());
            skrvtest::saveScreenshot(&dialog, skrvtest::outDir("import") + "/mesh_dialog.png");
            // Going back must enable the slice controls again, except those that hang on another
            // box: the tile size stays off while tiles are unticked.
            dialog.sliceButton->SetValue(true);
            press(&dialog, dialog.sliceButton, wxEVT_RADIOBUTTON);
            EXPECT_TRUE(dialog.distanceField->IsEnabled());
            EXPECT_FALSE(dialog.tileSizeField->IsEnabled()) << "tiles off";
            dialog.scaleField->ChangeValue("2.5");
            pressOk(&dialog);
        });
        EXPECT_DOUBLE_EQ(dialog.answers.scaleFactor, 2.5);
        EXPECT_EQ(dialog.answers.importTarget, MESH_TARGET_SLICES);
        EXPECT_DOUBLE_EQ(dialog.answers.sliceDistance, 0.1);
        EXPECT_EQ(dialog.answers.sliceFlags, uint32_t(SLICE_FLAG_TOP_TO_BOTTOM));
        // The machine keeps the scale as a whole number of thousandths: 2.5 becomes 2500, and the
        // next dialog turns it back into 2.5.
        EXPECT_EQ(project->machine.meshImportScale, 2500u);
    }
    {
        // Into an existing group: the scale alone, and it is not remembered.
        DlgImportSliceable dialog(project, nullptr, "STL Import Parameters", false, group, nullptr);
        EXPECT_DOUBLE_EQ(dialog.scaleField->GetValue(0.001, 250), 2.5);
        // In this form the choice of target does not exist and its pointer is null; the answer is
        // then always slices.
        EXPECT_EQ(dialog.groundButton, nullptr);
        runModal(&dialog, [&] {
            // Raised to the lower bound 0.001 at OK, while the machine's 2500 stays as it was.
            dialog.scaleField->ChangeValue("0");
            pressOk(&dialog);
        });
        EXPECT_DOUBLE_EQ(dialog.answers.scaleFactor, 0.001);
        EXPECT_EQ(dialog.answers.importTarget, MESH_TARGET_SLICES);
        EXPECT_EQ(project->machine.meshImportScale, 2500u);
    }
    {
        engineInitData engine;
        // This flag removes the slice choice altogether, so the ground shape is the answer without
        // anything being pressed but OK.
        engine.intFlags = MESH_INIT_GROUND_ONLY;
        DlgImportSliceable dialog(project, nullptr, "STL Import Parameters", true, group, &engine);
        EXPECT_EQ(dialog.sliceButton, nullptr);
        runModal(&dialog, [&] { pressOk(&dialog); });
        EXPECT_EQ(dialog.answers.importTarget, MESH_TARGET_GROUND_SHAPE);
    }
}
