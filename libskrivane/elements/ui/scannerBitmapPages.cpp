/*
 * Edits the settings of plain and coloured scanner bitmaps on two pages that write straight into
 * the shown entity. setEntity accepts just the entity type of its page, updateControls copies the
 * entity to the controls, and onControl takes a control's new state back. The line-order boxes
 * merely set flags, while the other settings also drop the rendering made from the old values.
 * When a bitmap has been rendered, scannerBitmapRendered brings the first page up to date if it
 * shows that bitmap.
 */
#include "elements/ui/scannerBitmapPages.h"

#include <wx/checkbox.h>
#include <wx/thread.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>

#include "elements/entityScannerBitmap.h"
#include "model/elements/entityServices.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {

// Both windows belong to their wx parents. forgetScannerBitmapPages must clear the pointers when
// the windows go, since the access functions return whatever is stored here.
scannerBitmapNotebookPage *theScannerPage = nullptr;
colourScannerBitmapNotebookPage *theColourPage = nullptr;

// The type test comes before the cast, so a page gets null for a foreign entity just as for no
// entity, and its onControl then does nothing.
entityImage *asBitmap(entityBase *e, int32_t type) {
    return e && e->type == type ? static_cast<entityImage *>(e) : nullptr;
}

void setFlag(uint32_t &flags, uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

// The line-order boxes both pages share (each page numbers them its own
// way); false when id is none of them.
template <class Page>
bool applyLineOrderBox(int id, uint32_t &flags, const wxCheckBox *bidirectional, const wxCheckBox *bottomToTop,
                       const wxCheckBox *noLineIncrement) {
    // The case labels come from the enum of the page given as Page, which lets one function serve
    // both numberings. A true result tells onControl that the id is dealt with; the flags have
    // been changed in place and the rendering is kept.
    switch (id) {
        case Page::ID_BIDIRECTIONAL: setFlag(flags, ENTITY_IMAGE_FLAG_BIDIRECTIONAL, bidirectional->GetValue()); return true;
        case Page::ID_BOTTOM_TO_TOP: setFlag(flags, ENTITY_IMAGE_FLAG_BOTTOM_TO_TOP, bottomToTop->GetValue()); return true;
        case Page::ID_NO_LINE_INCREMENT:
            setFlag(flags, ENTITY_IMAGE_FLAG_NO_LINE_INCREMENT, noLineIncrement->GetValue());
            return true;
        default: return false;
    }
}

void redrawViews() {
    if (entityHost.refreshViews) entityHost.refreshViews(1, 0);
}

// Gives the address of the setting, so the same lookup serves reading and writing. i is the offset
// from ID_BRIGHTNESS; an index other than 0 and 1 means gamma.
int32_t *pageValue(entityImage *e, int i) {
    switch (i) {
        case 0:
            return &e->brightness;
        case 1:
            return &e->contrast;
        default:
            return &e->gamma;
    }
}

}  // namespace

scannerBitmapNotebookPage::scannerBitmapNotebookPage(wxWindow *owner, projectData *project, const wxString &name)
    : customNotebookPage(owner, project, name) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    const char *modes[3] = {"Greyscale", "Black and White", "Floyd Steinberg Dithered"};
    for (int i = 0; i < 3; ++i) {
        // The ids must be consecutive and in the order of the modes table in onControl, which is
        // indexed by id - ID_GREYSCALE. The group style on the first button makes the three
        // exclude one another.
        modeRadios[i] = new wxRadioButton(this, ID_GREYSCALE + i, translate(modes[i]), wxDefaultPosition,
                                          wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        top->Add(modeRadios[i], 0, wxALL, 2);
    }
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    const char *names[3] = {"Brightness", "Contrast", "Gamma"};
    for (int i = 0; i < 3; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, translate(names[i])), 0, wxALIGN_CENTER_VERTICAL);
        // Slider and number control share an id on purpose: the id names the setting, and
        // onControl tells the two apart by the event's source window.
        sliders[i] = new wxSlider(this, ID_BRIGHTNESS + i, 0, -100, 100);
        spins[i] = new ruvoSpinCtrl(this, ID_BRIGHTNESS + i, 0, -100, 100, wxDefaultPosition, wxSize(60, -1),
                                    wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        grid->Add(sliders[i], 1, wxEXPAND);
        grid->Add(spins[i]);
    }
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxEXPAND | wxALL, 2);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 4);
    invertBox = new wxCheckBox(this, ID_INVERT, "Invert Output");
    bidirectionalBox = new wxCheckBox(this, ID_BIDIRECTIONAL, translate("Mark bi-directional"));
    bottomToTopBox = new wxCheckBox(this, ID_BOTTOM_TO_TOP, translate("Mark bottom to top"));
    noLineIncrementBox = new wxCheckBox(this, ID_NO_LINE_INCREMENT, translate("Mark without line increment"));
    for (wxCheckBox *box : {invertBox, bidirectionalBox, bottomToTopBox, noLineIncrementBox}) top->Add(box, 0, wxALL, 2);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 4);
    auto *info = new wxFlexGridSizer(2, 4, 4);
    outputSize = new wxStaticText(this, wxID_ANY, wxEmptyString);
    outputDensity = new wxStaticText(this, wxID_ANY, wxEmptyString);
    info->Add(new wxStaticText(this, wxID_ANY, translate("Output size") + ": "));
    info->Add(outputSize);
    info->Add(new wxStaticText(this, wxID_ANY, translate("Output density") + ": "));
    info->Add(outputDensity);
    top->Add(info, 0, wxALL, 2);
    SetSizer(top);

    // The source window is passed along because the id alone does not identify the control. Spin
    // events have a class of their own and need the separate lambda below.
    auto handler = [this](wxCommandEvent &e) { onControl(e.GetId(), static_cast<wxWindow *>(e.GetEventObject())); };
    Bind(wxEVT_RADIOBUTTON, handler);
    Bind(wxEVT_CHECKBOX, handler);
    Bind(wxEVT_SLIDER, handler);
    Bind(wxEVT_TEXT_ENTER, handler);
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &e) { onControl(e.GetId(), static_cast<wxWindow *>(e.GetEventObject())); });
    // Focus events stay with the control, so each spin control is bound itself. This takes over a
    // typed number when the user moves on without Enter; Skip leaves the control its own focus
    // handling.
    for (wxSpinCtrl *spin : spins)
        spin->Bind(wxEVT_KILL_FOCUS, [this, spin](wxFocusEvent &e) {
            onControl(spin->GetId(), spin);
            e.Skip();
        });
}

// With null, updateControls returns at once and the old contents stay visible. Layout follows
// because the size and density texts may have changed their width.
void scannerBitmapNotebookPage::setEntity(entityBase *e) {
    element = asBitmap(e, ENTITY_TYPE_SCANNER_BITMAP);
    updateControls();
    Layout();
}

void scannerBitmapNotebookPage::updateControls() {
    if (!element) return;
    const uint32_t mode = element->imageFlags & ENTITY_IMAGE_MODE_MASK;
    // Other modes leave the buttons as they are.
    if (mode == ENTITY_IMAGE_MODE_GREYSCALE) modeRadios[0]->SetValue(true);
    if (mode == ENTITY_IMAGE_MODE_BLACK_WHITE) modeRadios[1]->SetValue(true);
    if (mode == ENTITY_IMAGE_MODE_FLOYD_STEINBERG) modeRadios[2]->SetValue(true);
    invertBox->SetValue(element->imageFlags & ENTITY_IMAGE_FLAG_INVERT);
    bidirectionalBox->SetValue(element->imageFlags & ENTITY_IMAGE_FLAG_BIDIRECTIONAL);
    bottomToTopBox->SetValue(element->imageFlags & ENTITY_IMAGE_FLAG_BOTTOM_TO_TOP);
    noLineIncrementBox->SetValue(element->imageFlags & ENTITY_IMAGE_FLAG_NO_LINE_INCREMENT);
    // Slider and number control are set from the same value, which also brings the partner of a
    // just moved control into line.
    for (int i = 0; i < 3; ++i) {
        sliders[i]->SetValue(*pageValue(element, i));
        spins[i]->SetValue(*pageValue(element, i));
    }
    // The shared pointer keeps the image alive while its size is read, even if the entity drops
    // its rendering meanwhile. Without a usable image the text is empty.
    std::shared_ptr<const wxImage> rendered = element->getRenderedImage();
    outputSize->SetLabel(rendered && rendered->IsOk()
                             ? wxString::Format("%d x %d px", rendered->GetWidth(), rendered->GetHeight())
                             : wxString());
    // An inch has 25.4 mm, so 10 pixels per mm are shown as 254 dpi.
    outputDensity->SetLabel(wxString::Format("%d dpi", roundPixels(element->pixelsPerMm * 25.4)));
}

void scannerBitmapNotebookPage::onControl(int id, wxWindow *source) {
    if (!element) return;
    uint32_t &flags = element->imageFlags;
    // The line-order boxes are handled first and end here, without dropping the rendering or
    // redrawing.
    if (applyLineOrderBox<scannerBitmapNotebookPage>(id, flags, bidirectionalBox, bottomToTopBox, noLineIncrementBox))
        return;
    switch (id) {
        case ID_INVERT:
            setFlag(flags, ENTITY_IMAGE_FLAG_INVERT, invertBox->GetValue());
            element->clearRendering();
            redrawViews();
            return;
        case ID_GREYSCALE:
        case ID_BLACK_WHITE:
        case ID_DITHERED: {
            const uint32_t modes[3] = {ENTITY_IMAGE_MODE_GREYSCALE, ENTITY_IMAGE_MODE_BLACK_WHITE,
                                       ENTITY_IMAGE_MODE_FLOYD_STEINBERG};
            // The old mode bits are cleared before the new ones go in, as two modes would
            // otherwise mix. The remaining flags are kept.
            flags = (flags & ~ENTITY_IMAGE_MODE_MASK) | modes[id - ID_GREYSCALE];
            break;
        }
        case ID_BRIGHTNESS:
        case ID_CONTRAST:
        case ID_GAMMA: {
            // Brightness gives 0, contrast 1 and gamma 2, the index used by pageValue and both
            // control arrays. A source other than the spin control means the slider.
            const int i = id - ID_BRIGHTNESS;
            *pageValue(element, i) = source == spins[i] ? spins[i]->GetValue() : sliders[i]->GetValue();
            break;
        }
        default:
            return;
    }
    // Reached by mode and correction changes. The rendering and the GL cache are dropped before
    // the views are redrawn, so that the redraw does not pick up the old picture.
    updateControls();
    element->clearRendering();
    element->glCache.release();
    redrawViews();
}

colourScannerBitmapNotebookPage::colourScannerBitmapNotebookPage(wxWindow *owner, projectData *project,
                                                                 const wxString &name)
    : customNotebookPage(owner, project, name) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    const char *names[6] = {"Brightness", "Contrast", "Gamma", "Red", "Green", "Blue"};
    // The six ids from ID_BRIGHTNESS on are consecutive and shared by slider and field, as on the
    // other page. The first three are the general corrections, the rest the colour channels, in
    // the order of colourValue.
    for (int i = 0; i < 6; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, translate(names[i])), 0, wxALIGN_CENTER_VERTICAL);
        sliders[i] = new wxSlider(this, ID_BRIGHTNESS + i, 0, -100, 100);
        fields[i] = new ruvoFloatCtrl(this, ID_BRIGHTNESS + i, 0.0, 0, wxDefaultPosition, wxSize(60, -1),
                                      wxTE_PROCESS_ENTER);
        grid->Add(sliders[i], 1, wxEXPAND);
        grid->Add(fields[i]);
        // The lambda captures this local pointer by value, so it keeps its own field after the
        // loop has gone on.
        ruvoFloatCtrl *field = fields[i];
        field->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent &e) {
            onControl(field->GetId(), field);
            e.Skip();
        });
    }
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxEXPAND | wxALL, 2);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 4);
    bidirectionalBox = new wxCheckBox(this, ID_BIDIRECTIONAL, "Mark Bi-Directional");
    bottomToTopBox = new wxCheckBox(this, ID_BOTTOM_TO_TOP, translate("Mark bottom to top"));
    noLineIncrementBox = new wxCheckBox(this, ID_NO_LINE_INCREMENT, translate("Mark without line increment"));
    for (wxCheckBox *box : {bidirectionalBox, bottomToTopBox, noLineIncrementBox}) top->Add(box, 0, wxALL, 2);
    SetSizer(top);
    fitToSizer(top);
    auto handler = [this](wxCommandEvent &e) { onControl(e.GetId(), static_cast<wxWindow *>(e.GetEventObject())); };
    Bind(wxEVT_CHECKBOX, handler);
    Bind(wxEVT_SLIDER, handler);
    Bind(wxEVT_TEXT_ENTER, handler);
}

void colourScannerBitmapNotebookPage::setEntity(entityBase *e) {
    element = asBitmap(e, ENTITY_TYPE_COLOUR_SCANNER_BITMAP);
    updateControls();
    Layout();
}

namespace {

// The six corrections of a coloured bitmap; the channel offsets are signed bytes.
int colourValue(const entityImage *e, int i) {
    // The cast restores the sign of a channel byte: a stored 246 is read as -10.
    switch (i) {
        case 0:
            return e->brightness;
        case 1:
            return e->contrast;
        case 2:
            return e->gamma;
        case 3:
            return int8_t(e->redFactor);
        case 4:
            return int8_t(e->greenFactor);
        default:
            return int8_t(e->blueFactor);
    }
}

// The counterpart of colourValue, with the same index order; -10 is stored as 246. A channel value
// must fit a signed byte, which the controls' range of -100 to 100 ensures.
void setColourValue(entityImage *e, int i, int v) {
    switch (i) {
        case 0:
            e->brightness = v;
            break;
        case 1:
            e->contrast = v;
            break;
        case 2:
            e->gamma = v;
            break;
        case 3:
            e->redFactor = uint8_t(int8_t(v));
            break;
        case 4:
            e->greenFactor = uint8_t(int8_t(v));
            break;
        default:
            e->blueFactor = uint8_t(int8_t(v));
            break;
    }
}

}  // namespace

void colourScannerBitmapNotebookPage::updateControls() {
    if (!element) return;
    bidirectionalBox->SetValue(element->imageFlags & ENTITY_IMAGE_FLAG_BIDIRECTIONAL);
    bottomToTopBox->SetValue(element->imageFlags & ENTITY_IMAGE_FLAG_BOTTOM_TO_TOP);
    noLineIncrementBox->SetValue(element->imageFlags & ENTITY_IMAGE_FLAG_NO_LINE_INCREMENT);
    // Both controls of a pair get the stored value, so a field shows the whole number that was
    // kept and not the fraction typed.
    for (int i = 0; i < 6; ++i) {
        sliders[i]->SetValue(colourValue(element, i));
        fields[i]->SetValue(double(colourValue(element, i)));
    }
}

void colourScannerBitmapNotebookPage::onControl(int id, wxWindow *source) {
    if (!element) return;
    uint32_t &flags = element->imageFlags;
    if (applyLineOrderBox<colourScannerBitmapNotebookPage>(id, flags, bidirectionalBox, bottomToTopBox,
                                                           noLineIncrementBox))
        return;
    // Keeps foreign ids from indexing past the six sliders and fields.
    if (id < ID_BRIGHTNESS || id >= ID_BRIGHTNESS + 6) return;
    const int i = id - ID_BRIGHTNESS;
    // The field's value is limited to the slider's range and cut towards zero, so -12.7 becomes
    // -12.
    const int v = source == fields[i] ? int(std::trunc(fields[i]->GetValue(-100.0, 100.0))) : sliders[i]->GetValue();
    setColourValue(element, i, v);
    updateControls();
    // Also drops the pen layers, which come from the rendering.
    element->clearRendering();
}

// Returns null until a call brings an owner. Later calls return the existing page and ignore their
// arguments.
scannerBitmapNotebookPage *scannerBitmapPage(wxWindow *owner, projectData *project, const wxString &name) {
    if (!theScannerPage && owner) {
        theScannerPage = new scannerBitmapNotebookPage(owner, project, name);
        theScannerPage->Hide();
    }
    return theScannerPage;
}

// Works like scannerBitmapPage, with a pointer of its own, so that the two pages can be created
// independently.
colourScannerBitmapNotebookPage *colourScannerBitmapPage(wxWindow *owner, projectData *project, const wxString &name) {
    if (!theColourPage && owner) {
        theColourPage = new colourScannerBitmapNotebookPage(owner, project, name);
        theColourPage->Hide();
    }
    return theColourPage;
}

void scannerBitmapRendered(entityBase *element) {
    // Marking runs render in their own threads, where no window may be touched.
    if (!wxIsMainThread() || !theScannerPage || !element) return;
    // Refreshes the size text from the new rendering, provided the page still shows this bitmap.
    // The colour page displays nothing taken from a rendering and needs no call.
    if (theScannerPage->getEntity() == element) theScannerPage->updateControls();
}

// Forgets both pages together without destroying them. Until a new first page is made,
// scannerBitmapRendered returns without effect.
void forgetScannerBitmapPages() {
    theScannerPage = nullptr;
    theColourPage = nullptr;
}
