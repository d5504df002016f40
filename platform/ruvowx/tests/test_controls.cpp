// The platform's input controls.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "ruvo_controls.h"
#include "ruvo_imagepanel.h"
#include "skrvtest/paths.h"
#include "skrvtest/stderr_capture.h"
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

    auto *free = new ruvoFloatCtrl(frame, wxID_ANY, 0.125, -1);
    EXPECT_EQ(free->GetValue(), "0.125");
    free->SetValue(2.0);
    EXPECT_EQ(free->GetValue(), "2");
    EXPECT_EQ(free->GetAccuracy(), -1);
}

// What a read does with each kind of text: a number in range is taken and
// clears a mark; one outside is limited and marked with the range; text
// that is no number is refused, the field shows the value it held again and
// is marked. The program's own tool tip comes back when the mark goes.
TEST_F(Controls, FloatFieldRefusesTextAndMarksLimitedNumbers) {
    struct readCase {
        const char *typed;
        double read;        // what GetValue(0.01, 2000) answers
        const char *shown;  // the field's text afterwards
        bool marked;
    };
    const readCase cases[] = {
        {"abc", 100, "100.000", true},         // refused: the value held before
        {"-5", 0.01, "0.010", true},           // limited to the minimum
        {"1e308", 2000, "2000.000", true},     // limited to the maximum
        {"1e400", 2000, "2000.000", true},     // beyond a double: still a number, limited
        {"12.5", 12.5, "12.5", false},         // in range: as typed, the mark goes
        {"", 12.5, "12.500", true},            // nothing typed: the value read last
        {"inf", 12.5, "12.500", true},         // no value a field can hold
        {"nan", 12.5, "12.500", true},
        {"7mm", 12.5, "12.500", true},         // a number with more behind it is no number
        {" 7,25 ", 7.25, " 7,25 ", false},     // blanks around and a comma are fine
    };
    auto *f = new ruvoFloatCtrl(frame, wxID_ANY, 100, 3);
    f->SetToolTip("Width of the area");
    const wxColour plain = f->GetBackgroundColour();
    for (const readCase &c : cases) {
        SCOPED_TRACE(c.typed);
        f->ChangeValue(c.typed);
        EXPECT_DOUBLE_EQ(f->GetValue(0.01, 2000), c.read);
        EXPECT_EQ(f->GetValue(), c.shown);
        EXPECT_EQ(f->HasInputError(), c.marked);
        const wxString tip = f->GetToolTipText();
        if (c.marked) {
            EXPECT_NE(tip.Find("Allowed range: 0.010 to 2000.000"), wxNOT_FOUND) << tip;
            EXPECT_NE(tip.Find("Width of the area"), wxNOT_FOUND) << tip;
            EXPECT_NE(f->GetBackgroundColour(), plain);
        } else {
            EXPECT_EQ(tip, "Width of the area");
            EXPECT_EQ(f->GetBackgroundColour(), plain);
        }
    }

    // Shown again by the program, the same value keeps the mark (the
    // dialog re-shows what it read); another value takes it away.
    f->ChangeValue("-1");
    f->GetValue(0, 10);
    f->SetValue(0.0);
    EXPECT_TRUE(f->HasInputError());
    f->SetValue(3.0);
    EXPECT_FALSE(f->HasInputError());
    EXPECT_EQ(f->GetToolTipText(), "Width of the area");

    // Read without limits: no number keeps the value held, a marked field.
    f->ChangeValue("nonsense");
    EXPECT_DOUBLE_EQ(f->GetValueUnlimited(), 3.0);
    EXPECT_EQ(f->GetValue(), "3.000");
    EXPECT_TRUE(f->HasInputError());
    EXPECT_NE(f->GetToolTipText().Find("not a number"), wxNOT_FOUND);
    f->ChangeValue("1e999");
    EXPECT_DOUBLE_EQ(f->GetValueUnlimited(), 3.0);
    f->ChangeValue("-4000");
    EXPECT_DOUBLE_EQ(f->GetValueUnlimited(), -4000);
    EXPECT_FALSE(f->HasInputError());

    // The texts pass the translator the program gives.
    ruvoFloatCtrl::SetTranslator([](const wxString &text) { return "[" + text + "]"; });
    f->ChangeValue("x");
    f->GetValue(0, 1);
    ruvoFloatCtrl::SetTranslator(nullptr);
    EXPECT_NE(f->GetToolTipText().Find("[This is not a number.]"), wxNOT_FOUND) << f->GetToolTipText();
}

// Typed into a spin control with the keyboard and left with Tab, as a user
// does: the toolkit alone took text without a number as 0 and limited a
// large number silently. Now text that is no number keeps the value held,
// a number outside the range is limited, and both mark the field with the
// range; a number in range takes the mark away. A read of the value while
// the text is still being typed answers by the same rule.
TEST_F(Controls, SpinControlRefusesTextAndMarksLimitedNumbers) {
    auto *box = new wxBoxSizer(wxVERTICAL);
    auto *spin = new ruvoSpinCtrl(frame, wxID_ANY, 640, 0, 8192);
    auto *next = new wxTextCtrl(frame, wxID_ANY);
    box->Add(spin);
    box->Add(next);
    frame->SetSizerAndFit(box);
    spin->SetToolTip("Width of the picture");
    frame->Show();
    frame->Raise();
    skrvtest::drainEvents(200);
    const wxColour plain = spin->GetBackgroundColour();
    struct typedCase {
        const char *typed;
        int value;
        const char *shown;
        bool marked;
    };
    const typedCase cases[] = {
        {"abc", 640, "640", true},             // letters: the value held stays
        {"99999999999", 8192, "8192", true},   // limited to the maximum
        {"-7", 0, "0", true},                  // and to the minimum
        {"100", 100, "100", false},            // in range: taken, the mark goes
        {"", 100, "100", true},                // nothing left in the field
        {"-", 100, "100", true},               // a sign without a number
        {"8192", 8192, "8192", false},
    };
    wxUIActionSimulator keys;
    for (const typedCase &c : cases) {
        SCOPED_TRACE(c.typed);
        spin->SetFocus();
        skrvtest::drainEvents(100);
        keys.Char('a', wxMOD_CONTROL);
        keys.Char(WXK_DELETE);
        if (*c.typed) keys.Text(c.typed);
        skrvtest::drainEvents(100);
        next->SetFocus();
        skrvtest::drainEvents(150);
        EXPECT_EQ(spin->GetValue(), c.value);
        EXPECT_EQ(spin->GetTextValue(), c.shown);
        EXPECT_EQ(spin->HasInputError(), c.marked);
        const wxString tip = spin->GetToolTipText();
        EXPECT_NE(tip.Find("Width of the picture"), wxNOT_FOUND) << tip;
        if (c.marked) {
            EXPECT_NE(tip.Find("Allowed range: 0 to 8192"), wxNOT_FOUND) << tip;
            EXPECT_NE(spin->GetBackgroundColour(), plain);
        } else {
            EXPECT_EQ(tip, "Width of the picture");
            EXPECT_EQ(spin->GetBackgroundColour(), plain);
        }
    }

    // Read by the program before the field is left: the same answer.
    spin->SetValue(300);
    skrvtest::drainEvents(50);
    EXPECT_FALSE(spin->HasInputError()) << "the program showed another value";
    spin->SetFocus();
    skrvtest::drainEvents(100);
    keys.Char('a', wxMOD_CONTROL);
    keys.Char(WXK_DELETE);
    skrvtest::drainEvents(100);
    EXPECT_EQ(spin->GetValue(), 300);
    EXPECT_TRUE(spin->HasInputError());
    keys.Text("123456");
    skrvtest::drainEvents(100);
    EXPECT_EQ(spin->GetValue(), 8192);
    EXPECT_TRUE(spin->HasInputError());
    next->SetFocus();
    skrvtest::drainEvents(100);
    EXPECT_EQ(spin->GetTextValue(), "8192");
}

// A spin control asked narrower than its entry and buttons need would make
// GTK lay it out with negative sizes (and say so on stderr): it takes the
// width it needs, also after a range with more digits.
TEST_F(Controls, SpinControlIsNeverNarrowerThanItsEntryAndButtons) {
    auto *box = new wxBoxSizer(wxVERTICAL);
    auto *narrow = new ruvoSpinCtrl(frame, wxID_ANY, 5, 0, 100, wxDefaultPosition, wxSize(50, -1));
    auto *wide = new ruvoSpinCtrl(frame, wxID_ANY, 5, 0, 100, wxDefaultPosition, wxSize(400, -1));
    box->Add(narrow);
    box->Add(wide);
    frame->SetSizerAndFit(box);
    std::string complaints;
    {
        skrvtest::StderrCapture gtk(skrvtest::outDir("ruvowx") + "/spin_stderr.txt");
        frame->Show();
        skrvtest::drainEvents(200);
        narrow->SetRange(0, 100000000);
        frame->Layout();
        frame->Fit();
        skrvtest::drainEvents(200);
        complaints = gtk.text();
    }
    EXPECT_GE(narrow->GetSize().x, narrow->GetBestSize().x);
    EXPECT_EQ(wide->GetSize().x, 400);  // wider than needed stays as asked
    EXPECT_TRUE(skrvtest::linesContaining(complaints, {"Gtk-CRITICAL", "Gtk-WARNING"}).empty()) << complaints;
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
