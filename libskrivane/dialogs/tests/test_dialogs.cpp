// The dialog bases: pictures taken after showing, after a page change and at
// a close, the size a saved picture needs, the translated button row, and the
// save dialog's choices that live for the whole process.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <filesystem>
#include <string>

#include "dialogs/DlgBase.h"
#include "dialogs/DlgSaveProject.h"
#include "model/resource_bundle.h"
#include "shell/window/screenGrab.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// Timers never fire early, so "nothing yet" after less than the delay is a
// safe check even on a busy machine; "taken" waits generously.
const int beforeDelayMs = 450;
const int afterDelayMs = 30000;

// The counter covers the whole process, so callers pass a start value plus the pictures they
// expect. Reaching more also counts as success; where the exact number matters, the tests compare
// it separately.
bool snapshotsReach(unsigned long wanted) {
    return skrvtest::waitFor([&] { return DlgBase::snapshotsTaken() >= wanted; }, afterDelayMs);
}

// Follows one dialog through its timer: a picture after showing, none for a second showing, one
// more after a page change and none at its end.
TEST(DialogSnapshot, TakenOnceAfterShowingAndAgainAfterAPageChange) {
    auto *dialog = new DlgBase(nullptr, 1234, "Pictures", nullptr, wxDefaultPosition, wxSize(320, 240));
    // The id handed in is not the one the dialog ends up with.
    EXPECT_NE(dialog->GetId(), 1234);
    auto *book = new DlgBaseRootBook(dialog, 77, wxDefaultPosition, wxDefaultSize, wxNB_LEFT);
    // The root book drops the request for tabs on the left.
    EXPECT_EQ(book->GetWindowStyleFlag() & wxNB_LEFT, 0);
    book->AddPage(new wxPanel(book), "One", true);
    book->AddPage(new wxPanel(book), "Two", false);
    // Emptied so that a valid picture further down can only come from this dialog.
    DlgBase::lastDialogSnapshot = wxImage();
    const unsigned long start = DlgBase::snapshotsTaken();

    dialog->Show();
    skrvtest::drainEvents(beforeDelayMs);
    EXPECT_EQ(DlgBase::snapshotsTaken(), start);
    ASSERT_TRUE(snapshotsReach(start + 1));
    EXPECT_TRUE(DlgBase::lastDialogSnapshot.IsOk());
    EXPECT_GT(DlgBase::lastDialogSnapshot.GetWidth(), 19);

    // One-shot: showing again (or waiting) takes nothing more.
    dialog->Hide();
    dialog->Show();
    skrvtest::drainEvents(1200);
    EXPECT_EQ(DlgBase::snapshotsTaken(), start + 1);

    // The page change starts the full delay again, so there is still no picture after 450 ms.
    book->SetSelection(1);
    skrvtest::drainEvents(beforeDelayMs);
    EXPECT_EQ(DlgBase::snapshotsTaken(), start + 1);
    ASSERT_TRUE(snapshotsReach(start + 2));
    // A further second shows that the page change takes one picture and does not repeat.
    skrvtest::drainEvents(1000);
    EXPECT_EQ(DlgBase::snapshotsTaken(), start + 2);
    dialog->Hide();  // hidden at its end: no picture of it going away
    // No picture is pending any more, so the destructor adds none, unlike for a dialog deleted
    // within the delay.
    delete dialog;
    EXPECT_EQ(DlgBase::snapshotsTaken(), start + 2);
}

// The book is a child of the panel but is given the dialog as its owner; a page change has to
// reach that owner's timer although the dialog is not its parent.
TEST(DialogSnapshot, NotebookInsideAnotherWindowRestartsItsOwnersTimer) {
    auto *dialog = new DlgBase(nullptr, wxID_ANY, "Mark", nullptr, wxDefaultPosition, wxSize(300, 200));
    auto *holder = new wxPanel(dialog);
    auto *book = new DlgBaseRootBook(dialog, holder, wxID_ANY, wxDefaultPosition, wxSize(200, 150));
    holder->SetSize(250, 180);
    EXPECT_EQ(book->GetParent(), holder);
    book->AddPage(new wxPanel(book), "One", true);
    book->AddPage(new wxPanel(book), "Two", false);
    dialog->Show();
    const unsigned long start = DlgBase::snapshotsTaken();
    ASSERT_TRUE(snapshotsReach(start + 1));
    book->SetSelection(1);
    ASSERT_TRUE(snapshotsReach(start + 2));
    dialog->Hide();
    delete dialog;
}

// The dialog is deleted after 100 ms, while its timer is still running, so the picture has to be
// taken on the way out.
TEST(DialogSnapshot, ClosedWithinTheDelayIsTakenOnceAtItsEnd) {
    auto *dialog = new DlgBase(nullptr, wxID_ANY, "Quick", nullptr, wxDefaultPosition, wxSize(260, 180));
    const unsigned long start = DlgBase::snapshotsTaken();
    DlgBase::lastDialogSnapshot = wxImage();
    dialog->Show();
    skrvtest::drainEvents(100);
    delete dialog;
    EXPECT_EQ(DlgBase::snapshotsTaken(), start + 1);
    EXPECT_TRUE(DlgBase::lastDialogSnapshot.IsOk());
    skrvtest::drainEvents(1200);  // the stopped timer takes no second picture
    EXPECT_EQ(DlgBase::snapshotsTaken(), start + 1);
}

// Both sides must be at least 20 pixels: 19 x 200 is refused just like 200 x 19, and 20 x 20 is
// the smallest that is saved.
TEST(DialogSnapshot, PicturesOf19PixelsOrLessAreNotSaved) {
    const fs::path dir = skrvtest::outDir("dialogs");
    const struct {
        int w, h;
        bool saved;
    } table[] = {{19, 19, false}, {19, 200, false}, {200, 19, false}, {20, 20, true}, {0, 0, false}};
    for (const auto &row : table) {
        SCOPED_TRACE(testing::Message() << row.w << "x" << row.h);
        // The 0 x 0 row stands for no picture at all, an invalid wxImage.
        DlgBase::lastDialogSnapshot = row.w ? wxImage(row.w, row.h) : wxImage();
        const fs::path file = dir / ("snap_" + std::to_string(row.w) + "x" + std::to_string(row.h) + ".png");
        // A file left by an earlier run would spoil the check for its existence below.
        fs::remove(file);
        EXPECT_EQ(DlgBase::saveSnapshot(file.string()), row.saved);
        EXPECT_EQ(fs::exists(file), row.saved);
    }
    // A real tiny dialog is still captured; only the save refuses it.
    auto *tiny = new DlgBase(nullptr, wxID_ANY, "", nullptr, wxDefaultPosition, wxSize(19, 19), wxBORDER_NONE);
    tiny->SetSize(19, 19);
    tiny->Show();
    skrvtest::drainEvents(100);
    // Only 100 ms have passed since showing, so the timed picture is still pending and the count
    // rises by the direct capture alone.
    const unsigned long start = DlgBase::snapshotsTaken();
    tiny->captureSnapshot();
    EXPECT_EQ(DlgBase::snapshotsTaken(), start + 1);
    // The platform may not grant so small a window. The width is therefore compared with the real
    // size, and the refusal is checked only if 19 x 19 came out.
    EXPECT_EQ(DlgBase::lastDialogSnapshot.GetWidth(), tiny->GetSize().x);
    if (tiny->GetSize() == wxSize(19, 19)) {
        EXPECT_FALSE(DlgBase::saveSnapshot((dir / "tiny.png").string()));
    }
    tiny->Hide();
    delete tiny;
    // A writable picture in an unwritable place is a failed save.
    DlgBase::lastDialogSnapshot = wxImage(40, 40);
    // At 40 x 40 the picture passes the size rule, so the failure comes from the missing folder.
    EXPECT_FALSE(DlgBase::saveSnapshot((dir / "no-such-folder" / "x.png").string()));
}

TEST(DialogSnapshot, WithTheShellsScreenReaderThePictureShowsTheDialog) {
    auto *dialog = new DlgBase(nullptr, wxID_ANY, "Red", nullptr, wxPoint(40, 40), wxSize(120, 90), wxBORDER_NONE);
    dialog->SetBackgroundColour(*wxRED);
    dialog->Show();
    dialog->Refresh();
    // The grabber reads what is on the screen, so the red must be painted and displayed before the
    // capture.
    dialog->Update();
    skrvtest::drainEvents(300);
    DlgBase::setScreenGrabber(&grabScreen);
    dialog->captureSnapshot();
    // The grabber is set for all dialogs and is taken back at once, so that later tests run
    // without it.
    DlgBase::setScreenGrabber(nullptr);
    const wxImage &picture = DlgBase::lastDialogSnapshot;
    // An assertion, since the pixel position is worked out from this size.
    ASSERT_EQ(picture.GetSize(), dialog->GetSize());
    const int x = picture.GetWidth() / 2, y = picture.GetHeight() / 2;
    // Limits instead of exactly 255 and 0 leave room for the display's colour conversion.
    EXPECT_GT(picture.GetRed(x, y), 200);
    EXPECT_LT(picture.GetGreen(x, y), 50);
    dialog->Hide();
    delete dialog;
}

// Supplies a dialog and a small German translation table. The global resourceBundle points into
// the fixture, so it is set before the lines are parsed and cleared before the fixture goes.
class ButtonRow : public ::testing::Test {
  protected:
    void SetUp() override {
        resourceBundle = &bundle;
        parseTranslationLine("Cancel = Abbrechen");
        parseTranslationLine(wxString::FromUTF8("OK = Bestätigen"));
        dialog = new wxDialog(nullptr, wxID_ANY, "Row");
    }
    void TearDown() override {
        dialog->Destroy();
        // Destroy() only schedules the deletion of a top-level window; draining the events lets
        // the dialog go while the bundle still exists.
        skrvtest::drainEvents(50);
        bundle.clear();
        resourceBundle = nullptr;
    }
    ruvoResourceBundle bundle;
    wxDialog *dialog = nullptr;
};

TEST_F(ButtonRow, LabelsAreTranslatedAndTheRowExpands) {
    wxBoxSizer sizer(wxVERTICAL);
    addButtonSizer(dialog, &sizer, wxOK | wxCANCEL);
    ASSERT_EQ(sizer.GetItemCount(), 1u);
    // The cast selects the overload taking an index; a plain 0 could also be a null window or
    // sizer pointer.
    wxSizerItem *row = sizer.GetItem(size_t(0));
    EXPECT_TRUE(row->IsSizer());
    EXPECT_EQ(row->GetProportion(), 0);
    EXPECT_EQ(row->GetFlag(), wxEXPAND | wxFIXED_MINSIZE);
    auto *ok = wxDynamicCast(dialog->FindWindow(wxID_OK), wxButton);
    auto *cancel = wxDynamicCast(dialog->FindWindow(wxID_CANCEL), wxButton);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->GetLabel(), wxString::FromUTF8("Bestätigen"));
    EXPECT_EQ(cancel->GetLabel(), "Abbrechen");
    wxSizer *buttons = row->GetSizer();
    // Detach does not delete the row, so the test does it. The buttons are children of the dialog
    // and go with it.
    sizer.Detach(0);
    delete buttons;
}

// These flags only affect the default button or the placement and name no button, so no empty row
// may appear.
TEST_F(ButtonRow, FlagsWithoutButtonsAddNothing) {
    wxBoxSizer sizer(wxVERTICAL);
    for (long flags : {0L, long(wxNO_DEFAULT), long(wxCENTRE)}) {
        addButtonSizer(dialog, &sizer, flags);
        EXPECT_EQ(sizer.GetItemCount(), 0u) << flags;
    }
    // A button could also have been created without entering the sizer, so the dialog's children
    // are searched as well.
    for (wxWindow *child : dialog->GetChildren()) EXPECT_FALSE(wxDynamicCast(child, wxButton)) << child->GetLabel();
}

TEST(ScrolledPage, ScrollsVerticallyAndKeepsTheFittedSize) {
    auto *dialog = new wxDialog(nullptr, wxID_ANY, "Settings");
    auto *page = new wxScrolledWindow(dialog);
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxButton(page, wxID_ANY, "A"), 0, wxALL, 5);
    sizer->Add(new wxButton(page, wxID_ANY, "B"), 0, wxALL, 5);
    page->SetSizer(sizer);
    // Expected are a scroll step of 0 across, which means no horizontal scrolling, and 10 pixels
    // down, with equal minimum and maximum sizes that pin the page.
    fitScrolledPage(dialog, page, sizer);
    int x = -1, y = -1;
    page->GetScrollPixelsPerUnit(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(page->GetMinSize(), page->GetMaxSize());
    EXPECT_GT(page->GetMinSize().y, 0);
    dialog->Destroy();
    skrvtest::drainEvents(50);
}

// The choices are static and survive each dialog, so they are put back to their defaults both
// before and after a test.
class SaveProjectDialog : public ::testing::Test {
  protected:
    void SetUp() override { DlgSaveProject::saveChoices = saveProjectChoices(); }
    void TearDown() override { DlgSaveProject::saveChoices = saveProjectChoices(); }

    // Gives null when no check box has the label; the tests also use this to show that an offer is
    // absent.
    static wxCheckBox *box(wxWindow *dialog, const char *label) {
        return wxDynamicCast(wxWindow::FindWindowByLabel(label, dialog), wxCheckBox);
    }
    static void pressOk(wxDialog *dialog) {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
    }
    // Runs the dialog's modal loop with script acting in it; false when the
    // dialog returned without ever showing.
    static bool runModal(DlgSaveProject &dialog, int *result, std::function<void()> script) {
        // The script is queued before ShowModal blocks and runs in the modal loop. If ShowModal
        // returns without a loop, the queued call comes up in drainEvents, finds the dialog not
        // modal and skips the script. It must run before this function returns, because it refers
        // to local variables.
        bool shown = false;
        dialog.CallAfter([&] {
            shown = dialog.IsModal();
            if (shown) script();
        });
        *result = dialog.ShowModal();
        skrvtest::drainEvents(50);  // lets a script that never ran go now
        return shown;
    }
};

TEST_F(SaveProjectDialog, CancelKeepsThePreviousChoices) {
    // 7 is 1 + 2 + 4: hardware settings, pens and project elements, all chosen by default.
    EXPECT_EQ(DlgSaveProject::getSelection(), 7);
    DlgSaveProject dialog(true);
    int result = 0;
    EXPECT_TRUE(runModal(dialog, &result, [&] {
        box(&dialog, "Pens (Laser and Scanner Parameters)")->SetValue(false);
        box(&dialog, "Don't show this dialogue again")->SetValue(true);
        dialog.Close();  // the close box
    }));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(DlgSaveProject::getSelection(), 7);
    EXPECT_FALSE(DlgSaveProject::saveChoices.dontShowAgain);
}

// Four dialogs in a row share the static choices: the first sets the flag, the second returns OK
// unseen, the third has no such offer and clears the flag, and the fourth shows again.
TEST_F(SaveProjectDialog, DontShowAgainHoldsUntilADialogWithoutTheOffer) {
    {
        DlgSaveProject dialog(true);
        ASSERT_TRUE(box(&dialog, "Don't show this dialogue again"));
        EXPECT_FALSE(box(&dialog, "Don't show this dialogue again")->GetValue());
        EXPECT_TRUE(box(&dialog, "Hardware and Workspace Settings")->GetValue());
        EXPECT_EQ(dialog.GetTitle(), "Save which project data?");
        int result = 0;
        EXPECT_TRUE(runModal(dialog, &result, [&] {
            box(&dialog, "Pens (Laser and Scanner Parameters)")->SetValue(false);
            box(&dialog, "Don't show this dialogue again")->SetValue(true);
            pressOk(&dialog);
        }));
        EXPECT_EQ(result, wxID_OK);
    }
    // Without the pens (2), hardware settings (1) and elements (4) remain, which makes 5.
    EXPECT_EQ(DlgSaveProject::getSelection(), 1 | 4);
    EXPECT_TRUE(DlgSaveProject::saveChoices.dontShowAgain);
    {
        DlgSaveProject dialog(true);
        EXPECT_FALSE(box(&dialog, "Pens (Laser and Scanner Parameters)")->GetValue());
        int result = 0;
        // The script is only a way out: if the dialog did appear, it would end with Cancel and
        // fail the checks instead of hanging the test.
        EXPECT_FALSE(runModal(dialog, &result, [&] { dialog.EndModal(wxID_CANCEL); }));
        EXPECT_EQ(result, wxID_OK);
        EXPECT_FALSE(dialog.IsShown());
    }
    {
        DlgSaveProject dialog(false);  // save-as with options asks again
        EXPECT_FALSE(box(&dialog, "Don't show this dialogue again"));
        // The constructor has already cleared the flag; the dialog need not be shown or confirmed
        // for that.
        EXPECT_FALSE(DlgSaveProject::saveChoices.dontShowAgain);
        int result = 0;
        EXPECT_TRUE(runModal(dialog, &result, [&] {
            box(&dialog, "Pens (Laser and Scanner Parameters)")->SetValue(true);
            box(&dialog, "Project Elements")->SetValue(false);
            pressOk(&dialog);
        }));
        EXPECT_EQ(result, wxID_OK);
    }
    // The pens are back and the elements are out: 1 + 2 = 3.
    EXPECT_EQ(DlgSaveProject::getSelection(), 1 | 2);
    EXPECT_FALSE(DlgSaveProject::saveChoices.dontShowAgain);
    {
        DlgSaveProject dialog(true);
        int result = 0;
        EXPECT_TRUE(runModal(dialog, &result, [&] { pressOk(&dialog); }));
    }
}

}  // namespace
