// The grey-map panel painted into memory and compared pixel by pixel, the
// bitmap's validity flag, and the tracking-error dialog run modally.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobut.h>

#include <cstdlib>
#include <functional>

#include "markui/pens/DlgPenTrackingError.h"
#include "markui/pens/ruvoGreyMapPanel.h"
#include "ruvo_controls.h"
#include "skrvtest/wx.h"

namespace {

// ProcessEvent runs the handlers before it returns, so a test can check their effect on the next
// line.
void send(wxWindow *control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// Magenta is a colour the panel does not draw, so pixels that paintInto leaves untouched can be
// recognised in the image.
wxImage paint(const ruvoGreyMapPanel &panel, int w, int h) {
    wxBitmap bitmap(w, h, 24);
    {
        // The inner scope destroys the memory context, which releases the bitmap before it is
        // converted.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        panel.paintInto(dc, w, h);
    }
    return bitmap.ConvertToImage();
}

class PenPanelsTest : public ::testing::Test {
  protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "panels"); }
    // Destroy only schedules a top-level window for deletion; draining the events lets that happen
    // before the next test starts.
    void TearDown() override {
        frame->Destroy();
        skrvtest::drainEvents(50);
    }
    wxFrame *frame = nullptr;
};

// Runs one modal dialog and returns its tracking error. The action is queued before ShowModal
// blocks, so it runs inside the modal loop and has to end the dialog itself, or the call never
// returns.
double trackingRun(const std::function<void(DlgPenTrackingError &)> &act, int *rc) {
    DlgPenTrackingError dialog(nullptr);
    dialog.CallAfter([&] { act(dialog); });
    *rc = dialog.ShowModal();
    return dialog.m_trackingError;
}

// SetValue sends no event, so the radio button event is sent by hand to make the dialog react.
void choose(wxRadioButton *button) {
    button->SetValue(true);
    send(button, wxEVT_RADIOBUTTON);
}

}  // namespace

TEST_F(PenPanelsTest, GradientRunsBlackToWhiteAcrossTheWidth) {
    ruvoGreyMapPanel panel(frame, wxSize(255, 40), 0);
    // The levels run evenly from 0 to 6 * 42.5 = 255, so at this width each column's grey is close
    // to its x position.
    for (int k = 0; k < 7; ++k) panel.setOutputLevel(k, k * 42.5);
    panel.setOutputLevel(7, 99);  // ignored
    panel.setOutputLevel(-1, 99);
    EXPECT_DOUBLE_EQ(panel.outputLevels[6], 255);
    const wxImage image = paint(panel, 255, 40);
    int previous = -1;
    for (int x = 0; x < 255; ++x) {
        const int grey = image.GetRed(x, 20);
        ASSERT_EQ(grey, image.GetGreen(x, 20));
        ASSERT_EQ(grey, image.GetBlue(x, 20));
        // Neighbouring sections overlap where their fractional starts are truncated; a grey that
        // stepped back there would fail here.
        ASSERT_GE(grey, previous) << "x " << x;
        // The strips cover the full height.
        for (int y : {0, 39}) EXPECT_FALSE(image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0);
        previous = grey;
    }
    EXPECT_LE(image.GetRed(0, 20), 2);
    EXPECT_GE(image.GetRed(254, 20), 253);
    // Column 127 is painted twice: as 127 by the end of the third section, then as 127.5 rounded
    // to 128 by the start of the fourth.
    EXPECT_NEAR(image.GetRed(127, 20), 127, 2);
}

TEST_F(PenPanelsTest, CurveIsBlueWhenEnabledAndGreyWhenDisabled) {
    ruvoGreyMapPanel panel(frame, wxSize(190, 190), 1);
    for (int k = 0; k < 7; ++k) {
        panel.setInputLevel(k, k * 42.5);
        panel.setOutputLevel(k, k * 42.5);
    }
    // Counts exact colour matches only, so pixels blended with the background are left out.
    auto count = [](const wxImage &image, unsigned char r, unsigned char g, unsigned char b) {
        long n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b) ++n;
        return n;
    };
    wxImage image = paint(panel, 190, 190);
    EXPECT_GT(count(image, 34, 119, 238), 150);
    EXPECT_EQ(count(image, 255, 0, 255), 0);  // the white background covers all
    // The diagonal runs from the bottom-left to the top-right.
    auto bluish = [](const wxImage &image, int x0, int y0) {
        long n = 0;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                if (image.GetBlue(x, y) > image.GetRed(x, y) + 60) ++n;
        return n;
    };
    EXPECT_GT(bluish(image, 0, 180), 4);
    EXPECT_GT(bluish(image, 180, 0), 4);
    // The other two corners must stay empty, which rules out a curve drawn upside down.
    EXPECT_EQ(bluish(image, 0, 0), 0);
    EXPECT_EQ(bluish(image, 180, 180), 0);
    panel.Enable(false);
    image = paint(panel, 190, 190);
    EXPECT_EQ(count(image, 34, 119, 238), 0);
    long grey = 0;
    // The limit of 240 keeps the white background, which also has equal channels, out of the
    // count.
    for (int y = 0; y < 190; ++y)
        for (int x = 0; x < 190; ++x)
            if (image.GetRed(x, y) < 240 && image.GetRed(x, y) == image.GetGreen(x, y) &&
                image.GetGreen(x, y) == image.GetBlue(x, y))
                ++grey;
    EXPECT_GT(grey, 150);
    panel.Enable(true);
    EXPECT_GT(count(paint(panel, 190, 190), 34, 119, 238), 150);
}

TEST_F(PenPanelsTest, BitmapValidity) {
    ruvoBitmap empty;
    EXPECT_FALSE(empty.isValid());  // valid flag set, but no picture
    ruvoBitmap fromEmptyImage{wxImage()};
    EXPECT_FALSE(fromEmptyImage.isValid());
    ruvoBitmap picture{wxImage(4, 4)};
    EXPECT_TRUE(picture.isValid());
    ruvoBitmap copy;
    copy = picture;
    EXPECT_TRUE(copy.isValid());
    // The picture data stays in place, so only the flag can make isValid false.
    picture.invalidate();
    EXPECT_FALSE(picture.isValid());
    // Assignment carries the flag along with the picture, so the copy that was valid a moment ago
    // becomes invalid.
    copy = picture;
    EXPECT_FALSE(copy.isValid());
}

TEST_F(PenPanelsTest, TrackingErrorChoices) {
    int rc = 0;
    // Nothing chosen: the disabled field's initial 0.3 ms.
    double t = trackingRun(
        [](DlgPenTrackingError &d) {
            EXPECT_FALSE(d.m_trackingField->IsEnabled());
            for (wxRadioButton *b : d.m_typeButtons) EXPECT_FALSE(b->GetValue());
            send(d.FindWindow(wxID_OK), wxEVT_BUTTON);
        },
        &rc);
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_DOUBLE_EQ(t, 0.3);

    // Typed values outside the accepted range come back limited: 5000 gives 1000 and 0 gives 0.01.
    struct Case {
        const char *typed;
        double result;
    } others[] = {{"5000", 1000}, {"0", 0.01}};
    for (const Case &c : others) {
        t = trackingRun(
            [&](DlgPenTrackingError &d) {
                // The field starts disabled and is enabled by this choice, so it has to come
                // before the typing.
                choose(d.m_otherButton);
                EXPECT_TRUE(d.m_trackingField->IsEnabled());
                d.m_trackingField->ChangeValue(c.typed);
                send(d.FindWindow(wxID_OK), wxEVT_BUTTON);
            },
            &rc);
        EXPECT_DOUBLE_EQ(t, c.result) << c.typed;
    }

    t = trackingRun(
        [](DlgPenTrackingError &d) {
            // The typed 7 must not win: the type chosen afterwards determines the result, 0.32.
            d.m_trackingField->ChangeValue("7");
            choose(d.m_typeButtons[2]);
            EXPECT_EQ(d.m_typeButtons[2]->GetLabel(), "Brenvik C Scanhead");
            send(d.FindWindow(wxID_OK), wxEVT_BUTTON);
        },
        &rc);
    EXPECT_DOUBLE_EQ(t, 0.32);

    t = trackingRun(
        [](DlgPenTrackingError &d) {
            // A choice made before Cancel is discarded, and the caller sees -1 instead of that
            // type's value.
            choose(d.m_typeButtons[0]);
            send(d.FindWindow(wxID_CANCEL), wxEVT_BUTTON);
        },
        &rc);
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_DOUBLE_EQ(t, -1);
}
