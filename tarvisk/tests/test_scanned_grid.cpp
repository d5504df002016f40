// The scanned-grid dialog on scans the tests draw: n x n dark dots on a
// light ground, turned, distorted and noisy, saved as PNG and loaded
// through "Apply scanned grid" where the command matters.
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include "editorWindowFixture.h"
#include "scanFixture.h"

namespace {

using scanfixture::distort;
using scanfixture::draw;
using scanfixture::implied;
using scanfixture::Scan;

// What one modal run of the dialog showed.
struct Seen {
    wxString status;
    bool okEnabled = false;
};

class ScanTest : public EditorWindowTest {
  protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        drvx_corr_set_neutral(table.get());
    }
    // Runs the dialog on picture; act (may be empty) runs once the first
    // processing has ended, then answer ends it.
    int run(const wxImage &picture, int answer, Seen &seen, std::function<void(DlgGridCorrect *)> act = {}) {
        onModal<DlgGridCorrect>([&](DlgGridCorrect *d) {
            EXPECT_TRUE(skrvtest::waitFor([d] { return !d->firstShow; }, 30000));
            if (act) act(d);
            seen.status = d->status->GetValue();
            seen.okEnabled = d->okButton->IsEnabled();
            press(d, answer);
        });
        DlgGridCorrect dialog(nullptr, picture, "scan.png", table.get(), &head);
        return dialog.ShowModal();
    }
    std::unique_ptr<corrTable65> table = corrtest::newTable();
    corrHead head = corrHead{0, 0, 0, {0, 0, 0}, 100000};
};

// Dot counts: 25 in a square are enough, 24 too few, 26 not square; the
// message box comes only with the first processing.
TEST_F(ScanTest, DotCounts) {
    struct Case {
        int extra, missing;
        const char *box;
        const char *status;
        bool ok;
    } cases[] = {
        {0, 0, nullptr, "OK", true},
        {0, 1, "No valid grid found in scan.png", "Detected points: 24\r\nExpected points: >25", false},
        {1, 0, "No squared grid found in scan.png", "Detected points: 26\r\nExpected points: 25 (5 x 5)", false},
    };
    for (const Case &c : cases) {
        Scan s;
        s.n = 5;
        s.size = 500;
        s.extraDots = c.extra;
        s.missingDots = c.missing;
        const size_t before = boxes.count();
        const auto saved = Bytes(reinterpret_cast<const char *>(table.get()),
                                 reinterpret_cast<const char *>(table.get()) + sizeof(corrTable65));
        Seen seen;
        EXPECT_EQ(run(draw(s), c.ok ? wxID_OK : wxID_CANCEL, seen), c.ok ? wxID_OK : wxID_CANCEL);
        EXPECT_EQ(seen.okEnabled, c.ok) << c.status;
        EXPECT_TRUE(seen.status.Contains(c.status)) << seen.status;
        if (c.box) {
            ASSERT_EQ(boxes.count(), before + 1);
            EXPECT_EQ(boxes.calls().back().message, c.box);
            EXPECT_EQ(std::memcmp(saved.data(), table.get(), sizeof(corrTable65)), 0);
        } else {
            EXPECT_EQ(boxes.count(), before);
        }
    }
}

// A turned, noisy, undistorted grid changes nothing; a distorted one gives
// the table its distortion implies; the head's swap flag exchanges the
// deviations; Cancel leaves the table byte for byte as it was.
TEST_F(ScanTest, DistortionGivesItsTable) {
    Scan plain;
    plain.turnDegrees = 1.5;
    Seen seen;
    ASSERT_EQ(run(draw(plain), wxID_OK, seen), wxID_OK);
    auto neutral = corrtest::newTable();
    drvx_corr_set_neutral(neutral.get());
    EXPECT_LT(nodeDistance(*table, *neutral), 40);

    Scan bent;
    bent.turnDegrees = -2;
    bent.ax = 2;
    bent.ay = -1.5;
    const wxImage picture = draw(bent);
    drvx_corr_set_base(table.get(), 2, 3, 200);
    const auto start = corrtest::newTable();
    *start = *table;
    const auto expected = implied(bent, *start, false);
    ASSERT_GT(nodeDistance(*expected, *start), 900);
    const auto before = Bytes(reinterpret_cast<const char *>(table.get()),
                              reinterpret_cast<const char *>(table.get()) + sizeof(corrTable65));
    ASSERT_EQ(run(picture, wxID_CANCEL, seen), wxID_CANCEL);
    EXPECT_TRUE(seen.okEnabled);
    EXPECT_EQ(std::memcmp(before.data(), table.get(), sizeof(corrTable65)), 0);
    ASSERT_EQ(run(picture, wxID_OK, seen), wxID_OK);
    EXPECT_LT(nodeDistance(*table, *expected), 40);

    *table = *start;
    head.flags = CORR_HEAD_SWAP_XY;
    ASSERT_EQ(run(picture, wxID_OK, seen), wxID_OK);
    EXPECT_LT(nodeDistance(*table, *implied(bent, *start, true)), 40);
}

// Apply only after a real change; zoom limits of a very wide picture.
TEST_F(ScanTest, ControlsAndZoom) {
    Scan s;
    s.n = 5;
    s.size = 400;
    Seen seen;
    run(draw(s), wxID_CANCEL, seen, [](DlgGridCorrect *d) {
        EXPECT_FALSE(d->applyButton->IsEnabled());
        slide(d->brightnessSlider, 0);
        spin(d->contrastSpin, 0);
        EXPECT_FALSE(d->applyButton->IsEnabled());
        spin(d->gammaSpin, -40);
        EXPECT_EQ(d->gamma, -40);
        EXPECT_TRUE(d->applyButton->IsEnabled());
        click(d, d->applyButton->GetId());
        EXPECT_FALSE(d->applyButton->IsEnabled());
        slide(d->snrSlider, 250);
        EXPECT_DOUBLE_EQ(d->snr, 25);
        EXPECT_DOUBLE_EQ(d->snrField->GetValueUnlimited(), 25);
        type(d->snrField, 0.1);
        EXPECT_DOUBLE_EQ(d->snr, 0.5);
        EXPECT_EQ(d->snrSlider->GetValue(), 5);
    });
    EXPECT_EQ(boxes.count(), 0u);

    wxImage wide(30000, 60);
    wide.SetRGB(wxRect(0, 0, 30000, 60), 240, 240, 240);
    run(wide, wxID_CANCEL, seen, [](DlgGridCorrect *d) {
        EXPECT_EQ(d->zoomDivisor, 2);
        EXPECT_FALSE(d->zoomInButton->IsEnabled());
        int presses = 0;
        while (d->zoomOutButton->IsEnabled() && presses < 20) {
            click(d, d->zoomOutButton->GetId());
            ++presses;
        }
        EXPECT_EQ(d->zoomDivisor, 128);
        EXPECT_TRUE(d->zoomInButton->IsEnabled());
        click(d, d->zoomInButton->GetId());
        EXPECT_EQ(d->zoomDivisor, 64);
    });
    EXPECT_TRUE(seen.status.Contains("No valid grid found in"));
}

// Through the command: the low-resolution warning comes first, then the
// dialog; a distorted 17 x 17 scan replaces the shown table.
TEST_F(ScanTest, ThroughTheCommand) {
    corrtest::TempDir dir;
    open();
    wxImage small = draw([] {
        Scan s;
        s.n = 5;
        s.size = 480;
        return s;
    }());
    ASSERT_TRUE(small.Resize(wxSize(640, 480), wxPoint(80, 0), 230, 230, 230)
                    .SaveFile(wxString::FromUTF8(dir.file("small.png").c_str()), wxBITMAP_TYPE_PNG));
    const corrTable65 before = shown();
    bool dialogSeen = false;
    onModal<DlgGridCorrect>([&](DlgGridCorrect *d) {
        dialogSeen = true;
        EXPECT_EQ(boxes.count(), 1u);
        skrvtest::waitFor([d] { return !d->firstShow; }, 30000);
        press(d, wxID_CANCEL);
    });
    fileAnswers.push_back(dir.file("small.png"));
    menu(ID_SCANNED_GRID);
    EXPECT_TRUE(dialogSeen);
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.StartsWith("The resolution of the image is very low"));
    EXPECT_EQ(nodeDistance(shown(), before), 0);

    Scan bent;
    bent.ax = -1.8;
    bent.ay = 2.2;
    bent.turnDegrees = 0.7;
    ASSERT_TRUE(draw(bent).SaveFile(wxString::FromUTF8(dir.file("bent.png").c_str()), wxBITMAP_TYPE_PNG));
    onModal<DlgGridCorrect>([&](DlgGridCorrect *d) {
        skrvtest::waitFor([d] { return !d->firstShow; }, 30000);
        skrvtest::saveScreenshot(d, out + "/scanned_grid.png");
        EXPECT_TRUE(d->okButton->IsEnabled());
        press(d, wxID_OK);
    });
    fileAnswers.push_back(dir.file("bent.png"));
    menu(ID_SCANNED_GRID);
    EXPECT_LT(nodeDistance(shown(), *implied(bent, before, false)), 40 + kRounding);
}

}  // namespace
