// The platform's input controls.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "ruvo_controls.h"
#include "ruvo_imagepanel.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace {

class Controls : public ::testing::Test {
  protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "controls"); }
    void TearDown() override { frame->Destroy(); }
    wxFrame *frame = nullptr;
};

}  // namespace

TEST_F(Controls, FloatFieldShowsItsAccuracyAndReadsWithinLimits) {
    auto *f = new ruvoFloatCtrl(frame, wxID_ANY, 1.5, 3);
    EXPECT_EQ(f->GetValue(), "1.500");
    EXPECT_DOUBLE_EQ(f->GetValue(0, 10), 1.5);
    f->ChangeValue("12,25");  // a comma reads as the decimal separator
    EXPECT_DOUBLE_EQ(f->GetValueUnlimited(), 12.25);
    EXPECT_DOUBLE_EQ(f->GetValue(0, 10), 10);
    EXPECT_EQ(f->GetValue(), "10.000");  // shown limited
    f->ChangeValue("-3");
    EXPECT_DOUBLE_EQ(f->GetValue(-1, 1), -1);
    f->ChangeValue("nonsense");
    EXPECT_DOUBLE_EQ(f->GetValueUnlimited(), 0);

    auto *free = new ruvoFloatCtrl(frame, wxID_ANY, 0.125, -1);
    EXPECT_EQ(free->GetValue(), "0.125");
    free->SetValue(2.0);
    EXPECT_EQ(free->GetValue(), "2");
    EXPECT_EQ(free->GetAccuracy(), -1);
}

TEST_F(Controls, SpinAndTextControlsKeepTheirOptions) {
    auto *s = new ruvoSpinCtrl(frame, wxID_ANY, 5, 0, 10, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1);
    EXPECT_EQ(s->GetValue(), 5);
    EXPECT_EQ(s->GetMax(), 10);
    EXPECT_EQ(s->GetOptions(), 1);
    auto *t = new ruvoTextCtrl(frame, wxID_ANY, "abc", wxDefaultPosition, wxDefaultSize, 0, 1);
    EXPECT_EQ(t->GetValue(), "abc");
    EXPECT_EQ(t->GetOptions(), 1);
}

// The picture panel: fixed size whatever a sizer offers, children at the
// picture's pixels, and the picture painted at the top left corner.
TEST_F(Controls, ImagePanelCarriesChildrenOnItsPicture) {
    wxImage image(40, 30);
    image.SetRGB(wxRect(0, 0, 40, 30), 200, 20, 20);
    auto *panel = new ruvoImagePanel(frame, wxID_ANY, wxBitmap(image), wxSize(120, 90));
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND);
    frame->SetSizer(box);
    frame->SetClientSize(400, 300);
    frame->Layout();
    EXPECT_EQ(panel->GetSize(), wxSize(120, 90));
    auto *field = new ruvoFloatCtrl(panel, wxID_ANY, 1.0, 2, wxDefaultPosition, wxSize(60, -1));
    panel->placeChild(field, 55, 48);
    EXPECT_EQ(field->GetPosition(), wxPoint(55, 48));
    auto *stranger = new ruvoFloatCtrl(frame, wxID_ANY, 1.0, -1, wxPoint(250, 200));
    const wxPoint before = stranger->GetPosition();
    panel->placeChild(stranger, 7, 7);  // not the panel's child: stays where it is
    EXPECT_EQ(stranger->GetPosition(), before);

    frame->Show();
    skrvtest::drainEvents(300);
    const std::string path = skrvtest::outDir("ruvowx") + "/imagepanel.png";
    ASSERT_TRUE(skrvtest::saveScreenshot(panel, path));
    const wxImage seen(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(seen.IsOk());
    EXPECT_EQ(seen.GetRed(5, 5), 200);
    EXPECT_EQ(seen.GetGreen(5, 5), 20);
    EXPECT_NE(seen.GetRed(50, 5), 200);  // beside the picture: the panel's ground
}
