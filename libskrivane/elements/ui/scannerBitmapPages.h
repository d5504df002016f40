// The property pages of scanner bitmaps and coloured scanner bitmaps: one
// page per class, shared by every element of it and shown with the element
// the property panel selects. Every change goes into the element at once.
#pragma once

#include "canvas/entityNotebookPages.h"

class entityBase;
class entityImage;
class ruvoFloatCtrl;
class wxCheckBox;
class wxRadioButton;
class wxSlider;
class wxSpinCtrl;
class wxStaticText;

class scannerBitmapNotebookPage : public customNotebookPage {
  public:
    scannerBitmapNotebookPage(wxWindow *owner, projectData *project, const wxString &name);

    // The element shown (a scanner bitmap, or null for none).
    void setEntity(entityBase *element) override;
    entityImage *getEntity() const { return element; }
    void updateControls();

    enum {
        ID_GREYSCALE = wxID_HIGHEST + 200,
        ID_BLACK_WHITE,
        ID_DITHERED,
        ID_BRIGHTNESS,  // brightness, contrast, gamma: slider and spin share the id
        ID_CONTRAST,
        ID_GAMMA,
        ID_INVERT,
        ID_BIDIRECTIONAL,
        ID_BOTTOM_TO_TOP,
        ID_NO_LINE_INCREMENT,
    };

    wxRadioButton *modeRadios[3] = {};  // greyscale, black and white, dithered
    wxSlider *sliders[3] = {};
    wxSpinCtrl *spins[3] = {};
    wxCheckBox *invertBox = nullptr, *bidirectionalBox = nullptr, *bottomToTopBox = nullptr,
               *noLineIncrementBox = nullptr;
    wxStaticText *outputSize = nullptr, *outputDensity = nullptr;

    void onControl(int id, wxWindow *source);

  private:
    entityImage *element = nullptr;
};

class colourScannerBitmapNotebookPage : public customNotebookPage {
  public:
    colourScannerBitmapNotebookPage(wxWindow *owner, projectData *project, const wxString &name);

    void setEntity(entityBase *element) override;
    entityImage *getEntity() const { return element; }
    void updateControls();

    enum {
        ID_BRIGHTNESS = wxID_HIGHEST + 230,  // six values, slider and field share the id
        ID_BIDIRECTIONAL = ID_BRIGHTNESS + 6,
        ID_BOTTOM_TO_TOP,
        ID_NO_LINE_INCREMENT,
    };

    wxSlider *sliders[6] = {};
    ruvoFloatCtrl *fields[6] = {};
    wxCheckBox *bidirectionalBox = nullptr, *bottomToTopBox = nullptr, *noLineIncrementBox = nullptr;

    void onControl(int id, wxWindow *source);

  private:
    entityImage *element = nullptr;
};

// The one page of each class, made hidden on owner (the main window's
// holder of pages) on first use; null without an owner and none made yet.
scannerBitmapNotebookPage *scannerBitmapPage(wxWindow *owner, projectData *project, const wxString &name);
colourScannerBitmapNotebookPage *colourScannerBitmapPage(wxWindow *owner, projectData *project, const wxString &name);
// A scanner bitmap rendered anew: the page that shows it shows its new
// output size and density. GUI thread only; nothing elsewhere.
void scannerBitmapRendered(entityBase *element);
// Forgets both pages (the main window that holds them is going).
void forgetScannerBitmapPages();
