// The working-area dialog: typed values come back limited on OK, Cancel
// keeps the rectangle, an input redraws the preview of a private project,
// and without a private project or a preview maker the dialog works
// without a preview.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "canvas/DrawCanvasBase.h"
#include "canvas/canvasPreviewMaker.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "settings/admin/DlgWorkingArea.h"
#include "model/engine_init_data.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

void send(wxWindow *control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// Types text into a field of the dialog and presses Return in it.
void enter(DlgWorkingArea &dialog, int field, const char *text) {
    dialog.getInput(field)->ChangeValue(text);
    send(dialog.getInput(field), wxEVT_TEXT_ENTER);
}

// The pixels of the image that have the colour 0x00BBGGRR.
long countColour(const wxImage &image, uint32_t colour) {
    const unsigned char r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    long n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b) ++n;
    return n;
}

int failingInit(const engineInitData *, projectData *) { return 11; }

// The preview the canvas's maker made, to read its picture.
DrawCanvasBase *previewOf(const DlgWorkingArea &dialog) { return dynamic_cast<DrawCanvasBase *>(dialog.getPreview()); }

class WorkingAreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // As the shell does at start-up.
        registerPreviewMaker(&canvasPreviewMaker());
        init.resetDefaults();
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(&init, project), RUVO_OK);
        resetProjectData(project, false, &init);
        projectSettings &s = project->settings;
        s.workingAreaBorderColour = 0x0000FF;  // red
        s.backgroundColour = 0xFFFFFF;
        // Head 0 is open with a 100 mm field; head 1 is edited and has no card.
        project->cardState[0] = 1;
        s.fieldOffsetX[0] = -50000;
        s.fieldOffsetY[0] = 50000;
        s.fieldSizeX[0] = s.fieldSizeY[0] = 100000;
    }
    void TearDown() override {
        DlgWorkingArea::initPreviewProject = &initProjectData;
        registerPreviewMaker(nullptr);
        releaseProjectData(project);
        freeProjectData(project);
    }
    // Runs the dialog modally; act runs once it is shown. The modal result.
    int run(DlgWorkingArea &dialog, const std::function<void()> &act) {
        dialog.CallAfter([act] { act(); });
        return dialog.ShowModal();
    }

    const double start[4] = {10, 20, 30, 40};
    engineInitData init;
    projectData *project = nullptr;
};

TEST_F(WorkingAreaTest, OkTakesTheLimitedInputsCancelKeepsTheRectangle) {
    {
        DlgWorkingArea dialog(nullptr, "Marking field", start, 3, project, &init, 1);
        EXPECT_EQ(dialog.GetTitle(), "Marking field");
        EXPECT_EQ(dialog.getInput(0)->GetValue(), "10.000");
        const int rc = run(dialog, [&] {
            dialog.getInput(DlgWorkingArea::FIELD_LEFT)->ChangeValue("-2000000");
            dialog.getInput(DlgWorkingArea::FIELD_UPPER)->ChangeValue("12,5");
            dialog.getInput(DlgWorkingArea::FIELD_WIDTH)->ChangeValue("0");
            dialog.getInput(DlgWorkingArea::FIELD_HEIGHT)->ChangeValue("70.25");
            send(dialog.FindWindow(wxID_OK), wxEVT_BUTTON);
        });
        EXPECT_EQ(rc, wxID_OK);
        double out[4];
        dialog.getRectangle(out);
        EXPECT_DOUBLE_EQ(out[0], -1000000);
        EXPECT_DOUBLE_EQ(out[1], 12.5);
        EXPECT_DOUBLE_EQ(out[2], 0.001);
        EXPECT_DOUBLE_EQ(out[3], 70.25);
    }
    {
        DlgWorkingArea dialog(nullptr, "Marking field", start, 3, project, &init, 1);
        const int rc = run(dialog, [&] {
            enter(dialog, DlgWorkingArea::FIELD_WIDTH, "99");
            send(dialog.FindWindow(wxID_CANCEL), wxEVT_BUTTON);
        });
        EXPECT_EQ(rc, wxID_CANCEL);
        double out[4];
        dialog.getRectangle(out);
        EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>(start, start + 4));
    }
    // The caller's project is never changed.
    EXPECT_EQ(project->settings.fieldSizeX[1], 0);
    EXPECT_EQ(project->cardState[1], 0);
}

TEST_F(WorkingAreaTest, AnInputRedrawsThePreviewWithTheEditedField) {
    DlgWorkingArea dialog(nullptr, "Marking field", start, 3, project, &init, 1);
    ASSERT_NE(previewOf(dialog), nullptr);
    const projectData *preview = dialog.getPreviewProject();
    EXPECT_EQ(preview->cardState[1], 1);  // drawn although its card is closed
    EXPECT_EQ(preview->settings.fieldOffsetX[1], 10000);
    EXPECT_EQ(preview->settings.fieldSizeY[1], 40000);
    EXPECT_EQ(preview->settings.fieldSizeX[0], 100000);
    const long before = countColour(previewOf(dialog)->renderImage(), 0x0000FF);
    EXPECT_GT(before, 0);

    // A larger field for head 1 draws a longer border.
    enter(dialog, DlgWorkingArea::FIELD_WIDTH, "90");
    enter(dialog, DlgWorkingArea::FIELD_LEFT, "-45");
    EXPECT_EQ(preview->settings.fieldSizeX[1], 90000);
    EXPECT_EQ(preview->settings.fieldOffsetX[1], -45000);
    skrvtest::drainEvents();
    const wxImage after = previewOf(dialog)->renderImage();
    EXPECT_GT(countColour(after, 0x0000FF), before);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    after.SaveFile(wxString::FromUTF8((fs::path(skrvtest::outDir("working_area")) / "preview.png").string()),
                   wxBITMAP_TYPE_PNG);
    send(dialog.FindWindow(DlgWorkingArea::kZoomInId), wxEVT_BUTTON);  // the zoom buttons work
}

TEST_F(WorkingAreaTest, WithoutAPrivateProjectOrAPreviewMakerThereIsNoPreviewButOkStillWorks) {
    const struct {
        const char *cause;
        bool projectFails, makerRegistered;
    } cases[] = {{"the private project cannot be made", true, true}, {"no preview maker is registered", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cause);
        DlgWorkingArea::initPreviewProject = c.projectFails ? &failingInit : &initProjectData;
        registerPreviewMaker(c.makerRegistered ? &canvasPreviewMaker() : nullptr);
        DlgWorkingArea dialog(nullptr, "Marking field", start, 2, project, &init, 1);
        EXPECT_EQ(dialog.getPreview(), nullptr);
        EXPECT_EQ(dialog.getPreviewProject(), nullptr);
        EXPECT_EQ(dialog.FindWindow(DlgWorkingArea::kZoomInId), nullptr);
        const int rc = run(dialog, [&] {
            enter(dialog, DlgWorkingArea::FIELD_HEIGHT, "5");
            send(dialog.FindWindow(wxID_OK), wxEVT_BUTTON);
        });
        EXPECT_EQ(rc, wxID_OK);
        double out[4];
        dialog.getRectangle(out);
        EXPECT_DOUBLE_EQ(out[3], 5);
    }
}

}  // namespace
