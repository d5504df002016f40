/*
 * Finds a dot grid in a picture and computes a corrected table from it, with controls to tune the
 * picture and a zoomable preview. ShowModal prepares the scan and shows the plain source; the
 * first processing follows once the window is up. processImage applies brightness, contrast and
 * gamma to the source and hands over to detectGrid, which fills a private work table, draws the
 * marked preview and decides whether OK is allowed. Changed settings only enable Apply, which runs
 * the processing again. The caller's table is overwritten on OK alone.
 */
#include "DlgGridCorrect.h"

#include <wx/bmpbuttn.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

#include "correctionDialogs.h"
#include "correctionPictures.h"
#include "hostkit/buttonRow.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"

namespace tarvisk {

namespace {

enum {
    ID_BRIGHTNESS_SLIDER = 1800,
    ID_BRIGHTNESS_SPIN,
    ID_CONTRAST_SLIDER,
    ID_CONTRAST_SPIN,
    ID_GAMMA_SLIDER,
    ID_GAMMA_SPIN,
    ID_SNR_SLIDER,
    ID_SNR_FIELD,
    ID_APPLY,
    ID_ZOOM_IN,
    ID_ZOOM_OUT
};

// Larger pictures are shown reduced: the toolkit's bitmaps stop somewhat
// above this edge.
constexpr int kLargestShownEdge = 24000;

// image at width x height, at least one pixel each way.
wxImage reduced(const wxImage &image, int width, int height) {
    // Repeated halving can reach zero by integer division: a picture 1 pixel high gives 1 / 2 = 0,
    // which is raised to 1 here because an image cannot be scaled to nothing.
    return image.Scale(std::max(width, 1), std::max(height, 1), wxIMAGE_QUALITY_HIGH);
}

}  // namespace

// Keeps a reference to source and the bare pointers table and head, so all three must outlive the
// dialog. table must not be null, as it is copied here at once into workTable, which the dialog
// owns.
DlgGridCorrect::DlgGridCorrect(wxWindow *parent, const wxImage &source, const wxString &fileName, corrTable65 *table,
                               const corrHead *head)
    : wxDialog(parent, wxID_ANY, translate("Detected points"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      snr(20.0 * std::log(4.8)),
      source(source),
      fileName(fileName),
      table(table),
      head(head),
      workTable(new corrTable65(*table)) {
    const int w = source.GetWidth(), h = source.GetHeight();
    const int larger = std::max(w, h);
    // Rounds the division up so that the reduced picture fits the limit. An edge of 30000 gives
    // (30000 + 23999) / 24000 = 2 and is shown at 15000; an edge of exactly 24000 stays at divisor
    // 1. The result is also the lower bound for zooming in.
    if (larger > kLargestShownEdge) zoomDivisor = minZoomDivisor = (larger + kLargestShownEdge - 1) / kLargestShownEdge;

    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    const int centred = wxALIGN_CENTER_VERTICAL;
    auto text = [panel](const wxString &t) { return new wxStaticText(panel, wxID_ANY, t); };
    grid->Add(new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 4)), wxGBPosition(0, 0),
              wxDefaultSpan, wxEXPAND);
    preview = new wxScrolledWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB);
    preview->SetScrollRate(10, 10);
    previewBitmap = new wxStaticBitmap(preview, wxID_ANY, wxNullBitmap);
    auto *previewBox = new wxBoxSizer(wxHORIZONTAL);
    previewBox->Add(previewBitmap);
    preview->SetSizer(previewBox);
    grid->Add(preview, wxGBPosition(1, 0), wxGBSpan(20, 1), wxEXPAND);

    // Builds one row of label, slider and spin control and hands both controls back through the
    // reference parameters, so the members are set only once their row has been built. Only the
    // slider's lower end varies; the spin control runs from -100 to 100 in each row.
    auto pair = [&](int row, const char *label, int sliderId, int sliderMin, int spinId, int width, wxSlider *&slider,
                    wxSpinCtrl *&spin) {
        grid->Add(text(translate(label)), wxGBPosition(row, 1), wxDefaultSpan, centred);
        slider = new wxSlider(panel, sliderId, 0, sliderMin, 100, wxDefaultPosition, wxSize(width, -1));
        grid->Add(slider, wxGBPosition(row, 2), wxDefaultSpan, wxEXPAND);
        // The toolkit's spin controls need their own width for the arrows.
        spin = new ruvoSpinCtrl(panel, spinId, 0, -100, 100, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        spin->Bind(wxEVT_KILL_FOCUS, &DlgGridCorrect::onFocusLost, this);
        grid->Add(spin, wxGBPosition(row, 3), wxDefaultSpan, wxEXPAND);
    };
    pair(1, "Brightness", ID_BRIGHTNESS_SLIDER, -100, ID_BRIGHTNESS_SPIN, 180, brightnessSlider, brightnessSpin);
    grid->Add(new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(4, -1)), wxGBPosition(1, 4));
    pair(2, "Contrast", ID_CONTRAST_SLIDER, -100, ID_CONTRAST_SPIN, -1, contrastSlider, contrastSpin);
    pair(3, "Gamma", ID_GAMMA_SLIDER, 0, ID_GAMMA_SPIN, -1, gammaSlider, gammaSpin);
    grid->Add(text(translate("SNR")), wxGBPosition(4, 1), wxDefaultSpan, centred);
    // The slider counts in tenths, because it knows whole numbers only. The starting snr of about
    // 31.37 puts it at 313, and its range 1 to 1000 means 0.1 to 100.0.
    snrSlider = new wxSlider(panel, ID_SNR_SLIDER, int(snr * 10), 1, 1000);
    grid->Add(snrSlider, wxGBPosition(4, 2), wxDefaultSpan, wxEXPAND);
    snrField = new ruvoFloatCtrl(panel, ID_SNR_FIELD, snr, 1, wxDefaultPosition, wxSize(56, -1), wxTE_PROCESS_ENTER);
    snrField->Bind(wxEVT_KILL_FOCUS, &DlgGridCorrect::onFocusLost, this);
    grid->Add(snrField, wxGBPosition(4, 3), wxDefaultSpan, wxEXPAND);
    grid->Add(text(translate("dB ")), wxGBPosition(4, 4), wxDefaultSpan, centred);
    applyButton = new wxButton(panel, ID_APPLY, translate("Apply"));
    // Nothing has been changed yet, so there is nothing to apply; takePair and the two SNR cases
    // enable the button.
    applyButton->Disable();
    grid->Add(applyButton, wxGBPosition(5, 2), wxDefaultSpan, wxALIGN_CENTER);
    status = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE);
    // A read-only text control in the panel's colour looks like a label but can wrap the longer
    // messages.
    status->SetBackgroundColour(panel->GetBackgroundColour());
    grid->Add(status, wxGBPosition(6, 1), wxGBSpan(5, 4), wxEXPAND);
    zoomInButton = new wxBitmapButton(panel, ID_ZOOM_IN, zoomIcon(true));
    zoomOutButton = new wxBitmapButton(panel, ID_ZOOM_OUT, zoomIcon(false));
    grid->Add(zoomInButton, wxGBPosition(11, 1));
    grid->Add(zoomOutButton, wxGBPosition(12, 1));
    grid->Add(text(wxEmptyString), wxGBPosition(13, 1), wxGBSpan(8, 1), wxEXPAND);
    grid->Add(new wxStaticLine(panel, wxID_ANY), wxGBPosition(21, 1), wxGBSpan(1, 5), wxEXPAND);
    grid->AddGrowableCol(0);
    panel->SetSizer(grid);

    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    // The button comes from addButtonSizer, so it has to be looked up by id, and a failed lookup
    // leaves a null pointer that later uses test for. It stays disabled until a detection has
    // produced a table.
    okButton = dynamic_cast<wxButton *>(FindWindow(wxID_OK));
    if (okButton) okButton->Disable();
    SetSizer(box);

    // The preview takes what the parent's size leaves beside the controls.
    const wxSize parentSize = parent ? parent->GetSize() : wxSize(1000, 800);
    // Both sizes are the smaller of the parent's size less 100 and the shown picture plus room for
    // the controls. With a parent of 1000 x 800 and a picture of 600 x 500, m is min(900, 910) =
    // 900 and hh is min(700, 560) = 560, so the preview asks for at least 620 x 530. The floor of
    // 50 keeps it usable beside a tiny parent.
    const int m = std::min(parentSize.GetWidth() - 100, w / std::max(zoomDivisor, 1) + 310);
    const int hh = std::min(parentSize.GetHeight() - 100, h / std::max(zoomDivisor, 1) + 60);
    preview->SetMinSize(wxSize(std::max(m - 280, 50), std::max(hh - 30, 50)));
    SetSize(m + 40, hh + 40);
    Layout();
    Fit();
    Centre();

    Bind(wxEVT_SLIDER, &DlgGridCorrect::OnCommand, this);
    Bind(wxEVT_BUTTON, &DlgGridCorrect::OnCommand, this);
    Bind(wxEVT_TEXT_ENTER, &DlgGridCorrect::OnCommand, this);
    Bind(wxEVT_SPINCTRL, &DlgGridCorrect::onSpin, this);
    Bind(wxEVT_SHOW, &DlgGridCorrect::OnShow, this);
    updateZoomButtons();
}

// Prepares the scan before anything is shown, since the later processing works on it. If that
// fails, the dialog never opens and the caller gets the same answer as for Cancel; the message
// then belongs to the parent, as this window is not visible.
int DlgGridCorrect::ShowModal() {
    const int rc = scan.prepare(source);
    if (rc != RUVO_OK) {
        showCodeError(RUVO_ERROR_NO_MEMORY, GetParent());
        return wxID_CANCEL;
    }
    // Until the first processing the source itself is shown.
    showPreview(zoomDivisor == 1 ? source
                                 : reduced(source, source.GetWidth() / zoomDivisor, source.GetHeight() / zoomDivisor));
    return wxDialog::ShowModal();
}

// CallAfter queues the work until the event loop runs again, so the window can appear before the
// long calculation. The flag is tested twice because a further show event may have queued a second
// call. It is cleared only after processImage, since detectGrid reads it to decide whether to open
// message boxes.
void DlgGridCorrect::OnShow(wxShowEvent &event) {
    event.Skip();
    if (!event.IsShown() || !firstShow) return;
    // The first processing runs once the dialog is on the screen.
    CallAfter([this] {
        if (!firstShow) return;
        processImage();
        firstShow = false;
    });
}

// Keeps the image as well as displaying it, because zooming out scales the image shown last. The
// virtual size must follow the image, or the scroll bars would still cover the previous one.
void DlgGridCorrect::showPreview(const wxImage &image) {
    shownImage = image;
    previewBitmap->SetBitmap(wxBitmap(image));
    preview->SetVirtualSize(image.GetWidth(), image.GetHeight());
    preview->Layout();
    preview->Refresh();
}

void DlgGridCorrect::processImage() {
    wxProgressDialog progress(translate("Detected points"), translate("Calculation in progress") + "...", 100, this,
                              wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
    // Starts from the unchanged source on each run, so settings do not add up: brightness 10
    // followed by 20 gives the effect of 20, not 30.
    scan.process(source, brightness, contrast, gamma);
    progress.Update(0);
    detectGrid(&progress);
}

// Runs the detection on the scan's current picture, so process must have run before. It shows the
// marked result at the present zoom and reports the outcome in the status text.
void DlgGridCorrect::detectGrid(wxProgressDialog *progress) {
    // The caller's table goes in as the starting point and workTable receives the result, so a
    // failed attempt leaves the caller's data alone.
    const scanResult r = scan.detect(snr, *table, (head->flags & CORR_HEAD_SWAP_XY) != 0, *workTable);
    status->SetValue("...");
    wxImage marked = scan.markedPreview();
    if (zoomDivisor > 1) marked = reduced(marked, scan.width() / zoomDivisor, scan.height() / zoomDivisor);
    showPreview(marked);
    Refresh();
    // Disabled before the outcome is looked at, so that a success from an earlier run cannot leave
    // OK enabled. Only tableReady enables it again.
    if (okButton) okButton->Disable();
    switch (r.outcome) {
        case scanOutcome::tooFewDots:
            // The message box appears in the first run only; after later runs the status text
            // alone tells the user. The progress window is hidden while the box is open.
            if (firstShow) {
                if (progress) progress->Hide();
                ruvoMessageBox(nullptr, true, translate("No valid grid found in") + " " + fileName, translate("Error"),
                               wxOK | wxICON_ERROR);
                if (progress) progress->Show();
            }
            status->SetValue(wxString::Format("%s: %s %s\r\n\r\n%s: %d\r\n%s: >25", translate("Error"),
                                              translate("No valid grid found in"), fileName,
                                              translate("Detected points"), int(r.dots), translate("Expected points")));
            break;
        case scanOutcome::notSquare:
            if (firstShow)
                ruvoMessageBox(nullptr, true, translate("No squared grid found in") + " " + fileName,
                               translate("Error"), wxOK | wxICON_ERROR, progress);
            // The expected number is the square of the side: a side of 9 reads as 81 (9 x 9).
            status->SetValue(wxString::Format("%s: %s %s\r\n\r\n%s: %d\r\n%s: %d (%d x %d)", translate("Error"),
                                              translate("No squared grid found in"), fileName,
                                              translate("Detected points"), int(r.dots), translate("Expected points"),
                                              int(r.side * r.side), int(r.side), int(r.side)));
            break;
        case scanOutcome::scalingFailed:
            break;
        case scanOutcome::noTable:
            status->SetValue(translate("No correction could be calculated from the grid."));
            break;
        case scanOutcome::tableReady:
            status->SetValue(translate("OK"));
            if (okButton) okButton->Enable();
            break;
    }
}

// Slider and spin control both end up here, whichever was moved. An unchanged value returns early,
// so merely leaving a spin control does not enable Apply. Moving the slider from 0 to 30 stores
// 30, sets the spin control to 30 and enables Apply; a later focus loss there finds 30 again and
// does nothing.
void DlgGridCorrect::takePair(int &parameter, int value, wxSlider *slider, wxSpinCtrl *spin) {
    if (value == parameter) return;
    parameter = value;
    slider->SetValue(value);
    spin->SetValue(value);
    applyButton->Enable();
}

// Turns leaving a field into an Enter event with the field's id, so typed numbers are taken
// without pressing Enter.
void DlgGridCorrect::onFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnCommand(command);
    event.Skip();
}

// The arrows send their own event type; it is turned into the same command as Enter so that
// OnCommand needs one case per spin control.
void DlgGridCorrect::onSpin(wxSpinEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnCommand(command);
}

void DlgGridCorrect::OnCommand(wxCommandEvent &event) {
    switch (event.GetId()) {
        case ID_BRIGHTNESS_SLIDER:
            takePair(brightness, brightnessSlider->GetValue(), brightnessSlider, brightnessSpin);
            break;
        case ID_BRIGHTNESS_SPIN:
            takePair(brightness, brightnessSpin->GetValue(), brightnessSlider, brightnessSpin);
            break;
        case ID_CONTRAST_SLIDER:
            takePair(contrast, contrastSlider->GetValue(), contrastSlider, contrastSpin);
            break;
        case ID_CONTRAST_SPIN:
            takePair(contrast, contrastSpin->GetValue(), contrastSlider, contrastSpin);
            break;
        case ID_GAMMA_SLIDER:
            takePair(gamma, gammaSlider->GetValue(), gammaSlider, gammaSpin);
            break;
        case ID_GAMMA_SPIN:
            takePair(gamma, gammaSpin->GetValue(), gammaSlider, gammaSpin);
            break;
        case ID_SNR_SLIDER: {
            // Tenths back to the real value: position 255 means 25.5.
            const double v = snrSlider->GetValue() / 10.0;
            if (v == snr) break;
            snr = v;
            snrField->SetValue(snr);
            applyButton->Enable();
            break;
        }
        case ID_SNR_FIELD: {
            // The field asks for 0.5 to 1000, a wider range than the slider's 0.1 to 100.0. Above
            // 100 the slider has no matching position, and snr keeps the field's value.
            const double v = snrField->GetValue(0.5, 1000);
            if (v == snr) break;
            snr = v;
            snrSlider->SetValue(int(snr * 10));
            applyButton->Enable();
            break;
        }
        case ID_APPLY:
            // Disabled first, because the run takes in all the current settings; the next change
            // enables it again.
            applyButton->Disable();
            processImage();
            break;
        // Enlarging needs detail the reduced preview has lost, so the marked picture is fetched
        // anew through detectGrid. The scan's processed picture is kept, which is why processImage
        // is not called.
        case ID_ZOOM_IN: {
            zoomDivisor = std::max(zoomDivisor / 2, 1);
            wxProgressDialog progress(translate("Detected points"), translate("Calculation in progress") + "...", 100,
                                      this, wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
            detectGrid(&progress);
            break;
        }
        // Halves the image already shown, which needs no new detection. Doubling from the starting
        // divisor also means that halving gets back to it exactly, for example 3, 6, 12 and back
        // to 3.
        case ID_ZOOM_OUT:
            zoomDivisor *= 2;
            showPreview(reduced(shownImage, shownImage.GetWidth() / 2, shownImage.GetHeight() / 2));
            break;
        // The one place where the caller's table changes. The button is enabled only after
        // tableReady, so workTable holds the result of the latest detection.
        case wxID_OK:
            *table = *workTable;
            EndModal(wxID_OK);
            return;
        case wxID_CANCEL:
            EndModal(wxID_CANCEL);
            return;
        default:
            break;
    }
    updateZoomButtons();
}

// Called after each handled command that leaves the dialog open. Zooming in stops at the divisor
// the picture's size demands; zooming out is offered below 100, so starting from 1 the last step
// goes from 64 to 128.
void DlgGridCorrect::updateZoomButtons() {
    zoomInButton->Enable(minZoomDivisor < zoomDivisor);
    zoomOutButton->Enable(zoomDivisor < 100);
}

}  // namespace tarvisk
