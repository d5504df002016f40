// The scanner-bitmap property pages on a display: controls change the
// element at once and show what it holds.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <cstring>

#include "elements/entityScannerBitmap.h"
#include "elements/ui/scannerBitmapPages.h"
#include "entityTestEnv.h"
#include "model/elements/entityServices.h"
#include "model/penData.h"
#include "ruvo_controls.h"

namespace {

// Drives the scanner and colour bitmap pages through hand-made control events and checks the
// element right after. A test builds a bitmap under the project root, shows it with setEntity,
// sets a control's value and sends the matching event, since setting a value in code sends none in
// wxWidgets. Edits then show up in the element's fields and flags, in whether its rendered image
// survives, and in this count of view refreshes. The count is a global because the host's refresh
// hook is a plain function pointer, which a capturing lambda cannot fill.
int redraws = 0;

class ImagePageTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "pages");
        // The hook belongs to a global that outlives the test, so the old one is kept here and put
        // back in TearDown.
        savedRefresh = entityHost.refreshViews;
        entityHost.refreshViews = [](int, int) { ++redraws; };
        redraws = 0;
    }
    void TearDown() override {
        entityHost.refreshViews = savedRefresh;
        frame->Destroy();
        TreeTest::TearDown();
    }
    template <typename T>
    T *bitmap(int w, int h) {
        auto *e = new T(nullptr, project, root());
        e->record.pens[0] = 0;
        wxImage picture(w, h);
        // Three bytes per pixel, so 60 x 30 fills 5400 bytes. The cast comes first so that the
        // whole product is computed as size_t.
        std::memset(picture.GetData(), 120, size_t(w) * h * 3);
        // EXPECT rather than ASSERT: an ASSERT returns without a value, which a function returning
        // a pointer does not allow.
        EXPECT_EQ(e->setImage(new wxImage(picture), false), RUVO_OK);
        root()->addChild(e, nullptr, false, false);
        return e;
    }
    // The handler runs inside this call, so its effects can be checked on the next line. The
    // control's value has to be set beforehand.
    static void send(wxWindow *page, wxEventType type, wxWindow *control) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        page->GetEventHandler()->ProcessEvent(event);
    }
    wxFrame *frame = nullptr;
    void (*savedRefresh)(int, int) = nullptr;
};

TEST_F(ImagePageTest, TheScannerPageWritesEveryChangeIntoTheBitmap) {
    (*project->penLists[0])[0]->spotSize = 300;  // 33.33 px/mm
    auto *e = bitmap<entityScannerBitmap>(60, 30);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    auto *page = new scannerBitmapNotebookPage(frame, project, "Scanner Bitmap");
    page->setEntity(e);
    // 33.33 px/mm times 25.4 mm per inch is 846.67, shown rounded.
    EXPECT_EQ(page->outputDensity->GetLabel(), "847 dpi");
    const auto rendered = e->getRenderedImage();
    EXPECT_EQ(page->outputSize->GetLabel(),
              wxString::Format("%d x %d px", rendered->GetWidth(), rendered->GetHeight()));
    EXPECT_TRUE(page->modeRadios[0]->GetValue());

    page->sliders[0]->SetValue(40);
    send(page, wxEVT_SLIDER, page->sliders[0]);
    EXPECT_EQ(e->brightness, 40);
    EXPECT_EQ(page->spins[0]->GetValue(), 40);
    EXPECT_FALSE(e->getRenderedImage());
    EXPECT_EQ(redraws, 1);

    page->spins[2]->SetValue(-15);
    // Spin controls send a wxSpinEvent, so the plain command event of send() would not do here.
    wxSpinEvent spin(wxEVT_SPINCTRL, page->spins[2]->GetId());
    spin.SetEventObject(page->spins[2]);
    page->GetEventHandler()->ProcessEvent(spin);
    EXPECT_EQ(e->gamma, -15);
    EXPECT_EQ(page->sliders[2]->GetValue(), -15);

    page->modeRadios[1]->SetValue(true);
    send(page, wxEVT_RADIOBUTTON, page->modeRadios[1]);
    EXPECT_EQ(e->imageFlags & ENTITY_IMAGE_MODE_MASK, uint32_t(ENTITY_IMAGE_MODE_BLACK_WHITE));

    // The marking-order boxes change only their flag.
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    // The bitmap was rendered anew just above because the earlier edits had dropped its image;
    // only with an image present can the check below show that this box keeps it.
    const int before = redraws;
    page->bottomToTopBox->SetValue(true);
    send(page, wxEVT_CHECKBOX, page->bottomToTopBox);
    EXPECT_TRUE(e->imageFlags & ENTITY_IMAGE_FLAG_BOTTOM_TO_TOP);
    EXPECT_TRUE(e->getRenderedImage());
    EXPECT_EQ(redraws, before);
    page->invertBox->SetValue(true);
    send(page, wxEVT_CHECKBOX, page->invertBox);
    EXPECT_TRUE(e->imageFlags & ENTITY_IMAGE_FLAG_INVERT);
    EXPECT_FALSE(e->getRenderedImage());

    // A bitmap in mode 0 leaves the radio buttons as they were.
    auto *other = bitmap<entityScannerBitmap>(10, 10);
    other->imageFlags = 0;
    page->setEntity(other);
    EXPECT_TRUE(page->modeRadios[1]->GetValue());
    // Without an element nothing is written anywhere.
    page->setEntity(nullptr);
    send(page, wxEVT_SLIDER, page->sliders[0]);
    EXPECT_EQ(other->brightness, 0);
}

TEST_F(ImagePageTest, TheColourPageTakesWholeSignedValuesAndDropsThePenLayers) {
    auto *e = bitmap<entityColourScannerBitmap>(20, 10);
    // The factor is a signed value kept in an unsigned byte: -30 is stored as 226, and the page
    // has to read it back as signed.
    e->redFactor = uint8_t(int8_t(-30));
    auto *page = new colourScannerBitmapNotebookPage(frame, project, "Coloured Scanner Bitmap");
    page->setEntity(e);
    EXPECT_EQ(page->sliders[3]->GetValue(), -30);

    // The fraction is cut off, not rounded: 55.7 becomes 55. The -250 typed further down ends at
    // the lower limit, -100.
    page->fields[4]->ChangeValue("55.7");
    send(page, wxEVT_TEXT_ENTER, page->fields[4]);
    EXPECT_EQ(int8_t(e->greenFactor), 55);
    EXPECT_EQ(page->sliders[4]->GetValue(), 55);
    page->fields[0]->ChangeValue("-250");
    send(page, wxEVT_TEXT_ENTER, page->fields[0]);
    EXPECT_EQ(e->brightness, -100);

    page->sliders[5]->SetValue(-7);
    send(page, wxEVT_SLIDER, page->sliders[5]);
    EXPECT_EQ(int8_t(e->blueFactor), -7);
    EXPECT_FALSE(e->getRenderedImage());

    page->bidirectionalBox->SetValue(true);
    send(page, wxEVT_CHECKBOX, page->bidirectionalBox);
    EXPECT_TRUE(e->imageFlags & ENTITY_IMAGE_FLAG_BIDIRECTIONAL);
    // A page of the other kind shows nothing of this element.
    auto *plain = bitmap<entityScannerBitmap>(4, 4);
    page->setEntity(plain);
    EXPECT_EQ(page->getEntity(), nullptr);
}

}  // namespace
