// The platform's input controls.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "ruvo_controls.h"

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
