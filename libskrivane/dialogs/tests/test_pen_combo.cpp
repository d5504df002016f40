// The pen combo box in a real window: items with their colour swatches,
// filling on enable, and the pen operations that reach every box.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "model/penData.h"
#include "model/projectData.h"
#include "dialogs/penComboBox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace {

std::string text(const wxString &s) { return std::string(s.utf8_str()); }

// The colour of an item's swatch, taken from its middle pixel.
uint32_t swatchColour(const wxBitmapComboBox &box, unsigned index) {
    const wxImage image = box.GetItemBitmap(index).ConvertToImage();
    const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
    // Packs red into the lowest byte, then green, then blue, the same order as the pen colours:
    // 0x123456 means red 0x56, green 0x34, blue 0x12.
    return image.GetRed(x, y) | (image.GetGreen(x, y) << 8) | (image.GetBlue(x, y) << 16);
}

class PenComboTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Nothing here may write to the real home folder.
        const std::string home = skrvtest::outDir("pen_combo") + "/home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);

        data = allocProjectData();
        ASSERT_EQ(initProjectData(nullptr, data), 1);
        resetProjectData(data, false, nullptr);
        frame = new wxFrame(nullptr, wxID_ANY, "Pens", wxDefaultPosition, wxSize(320, 200));
        sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
    }
    void TearDown() override {
        // Destroy only schedules the frame for deletion; draining the events carries it out,
        // together with the boxes inside it. This must come before the project is released,
        // because the boxes were given a pointer to it.
        frame->Destroy();
        skrvtest::drainEvents();
        EXPECT_TRUE(penComboBoxes.empty());  // every box left the registry
        releaseProjectData(data);
        freeProjectData(data);
    }

    drvxPenComboBox *addBox() {
        // The frame is the parent and deletes the box; the sizer only places it. Tests therefore
        // never delete a box themselves.
        auto *box = new drvxPenComboBox(frame, 0, wxCB_READONLY, data, wxSize(260, -1));
        sizer->Add(box, 0, wxALL | wxEXPAND, 8);
        frame->Layout();
        return box;
    }

    projectData *data = nullptr;
    wxFrame *frame = nullptr;
    wxBoxSizer *sizer = nullptr;
};

// A reset project brings two pens, and addPen makes the third before the box exists, so this
// checks filling at construction.
TEST_F(PenComboTest, ShowsThePensOfListZeroWithTheirColours) {
    wxString name;
    ASSERT_TRUE(addPen(&name, data));  // a third, red pen
    drvxPenComboBox *box = addBox();
    ASSERT_EQ(box->GetCount(), 3u);
    EXPECT_EQ(text(box->GetString(0)), "Standard Pen");
    EXPECT_EQ(text(box->GetString(1)), "Pen 1");
    EXPECT_EQ(text(box->GetString(2)), "Pen 2");
    EXPECT_EQ(swatchColour(*box, 0), 0x0000E5u);
    EXPECT_EQ(swatchColour(*box, 1), 0xE500E5u);
    EXPECT_EQ(swatchColour(*box, 2), 0xE50000u);
    EXPECT_EQ(box->GetItemBitmap(0).GetWidth(), 20);
    EXPECT_EQ(box->GetItemBitmap(0).GetHeight(), 15);
    ASSERT_EQ(penComboBoxes.size(), 1u);
    EXPECT_EQ(penComboBoxes.front(), box);

    box->SetSelection(2);
    frame->Show();
    skrvtest::drainEvents(300);
    const std::string shot = skrvtest::outDir("pen_combo") + "/pen_combo.png";
    // The picture is checked only when a screenshot could be taken, so the test does not depend on
    // that.
    if (skrvtest::saveScreenshot(frame, shot)) {
        wxImage image;
        ASSERT_TRUE(image.LoadFile(shot, wxBITMAP_TYPE_PNG));
        EXPECT_GT(image.GetWidth(), 0);
    }
}

TEST_F(PenComboTest, DisablingEmptiesAndEnablingRefills) {
    drvxPenComboBox *box = addBox();
    ASSERT_EQ(box->GetCount(), 2u);
    box->Enable(false);
    EXPECT_EQ(box->GetCount(), 0u);
    EXPECT_FALSE(box->IsEnabled());
    // The name is changed in the project's list while the box is empty. Finding it after enabling
    // shows that the refill reads the list again and does not restore old items.
    setPenName(*(*data->penLists[0])[1], "Renamed in the list");
    box->Enable(true);
    EXPECT_TRUE(box->IsEnabled());
    ASSERT_EQ(box->GetCount(), 2u);
    EXPECT_EQ(text(box->GetString(1)), "Renamed in the list");
    // Enabling a filled box adds nothing.
    box->Enable(true);
    EXPECT_EQ(box->GetCount(), 2u);
}

TEST_F(PenComboTest, PenChangesReachEveryBox) {
    drvxPenComboBox *first = addBox();
    drvxPenComboBox *second = addBox();
    second->Enable(false);  // empty: refills itself later

    wxString name;
    // Only the filled box gains the pen at once. The disabled one stays at 0 items and gets all
    // three when it is enabled.
    ASSERT_TRUE(addPen(&name, data));
    EXPECT_EQ(first->GetCount(), 3u);
    EXPECT_EQ(text(first->GetString(2)), "Pen 2");
    EXPECT_EQ(swatchColour(*first, 2), 0xE50000u);
    EXPECT_EQ(second->GetCount(), 0u);

    second->Enable(true);
    ASSERT_EQ(second->GetCount(), 3u);

    first->SetString(1, "Fine hatch");  // renames in all boxes
    EXPECT_EQ(text(first->GetString(1)), "Fine hatch");
    EXPECT_EQ(text(second->GetString(1)), "Fine hatch");
    renamePenInAllCombos(7, "beyond");  // an index no box has: nothing changes
    EXPECT_EQ(first->GetCount(), 3u);
    EXPECT_EQ(text(second->GetString(2)), "Pen 2");

    // Called on one box, yet the swatch changes in both, as renaming through SetString does.
    first->setPenColour(0, 0x00B000);
    EXPECT_EQ(swatchColour(*first, 0), 0x00B000u);
    EXPECT_EQ(swatchColour(*second, 0), 0x00B000u);

    // The last argument decides whether other boxes get the item too. The returned index is that
    // of the box called: second has 3 items and returns 3, while the same pen lands at index 4 in
    // first, which already held "only here".
    EXPECT_EQ(first->appendPen("only here", 0x0000FF, false), 3);
    EXPECT_EQ(first->GetCount(), 4u);
    EXPECT_EQ(second->GetCount(), 3u);
    EXPECT_EQ(second->appendPen("everywhere", 0xFF0000, true), 3);
    EXPECT_EQ(first->GetCount(), 5u);
    EXPECT_EQ(text(second->GetString(3)), "everywhere");
    EXPECT_EQ(swatchColour(*second, 3), 0xFF0000u);

    second->Destroy();
    skrvtest::drainEvents();
    // A destroyed box has to leave the registry, or the next change to all boxes would reach a
    // dead pointer.
    ASSERT_EQ(penComboBoxes.size(), 1u);
    EXPECT_EQ(penComboBoxes.front(), first);
}

TEST_F(PenComboTest, PenBitmapIsFilledWithThePenColour) {
    // The bitmap is created for the caller, who has to delete it; the unique_ptr does so here.
    std::unique_ptr<wxBitmap> bitmap(createPenBitmap(0x123456));
    ASSERT_TRUE(bitmap->IsOk());
    const wxImage image = bitmap->ConvertToImage();
    EXPECT_EQ(image.GetWidth(), 20);
    EXPECT_EQ(image.GetHeight(), 15);
    // Two opposite corners and a middle pixel of the 20 by 15 bitmap, so a border in another
    // colour would be noticed.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{19, 14}, std::pair{10, 7}}) {
        EXPECT_EQ(image.GetRed(x, y), 0x56);
        EXPECT_EQ(image.GetGreen(x, y), 0x34);
        EXPECT_EQ(image.GetBlue(x, y), 0x12);
    }
}

}  // namespace
