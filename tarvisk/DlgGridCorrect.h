// A whole correction from a picture of a marked dot grid: the picture is
// tuned, the dots found and checked, and on OK the editor's table is
// replaced by its corrected copy. Detection always starts again from the
// editor's table, so corrections never pile up inside the dialog.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "drvx/drvx_corr.h"
#include "gridScan.h"

class ruvoFloatCtrl;
class wxBitmapButton;
class wxFocusEvent;
class wxScrolledWindow;
class wxSlider;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticBitmap;
class wxTextCtrl;
class wxProgressDialog;

namespace tarvisk {

class DlgGridCorrect : public wxDialog {
  public:
    DlgGridCorrect(wxWindow *parent, const wxImage &source, const wxString &fileName, corrTable65 *table,
                   const corrHead *head);

    int ShowModal() override;
    void OnCommand(wxCommandEvent &event);
    void OnShow(wxShowEvent &event);

    int brightness = 0, contrast = 0, gamma = 0;
    double snr;
    int zoomDivisor = 1, minZoomDivisor = 1;
    bool firstShow = true;

    wxScrolledWindow *preview;
    wxStaticBitmap *previewBitmap;
    wxSlider *brightnessSlider, *contrastSlider, *gammaSlider, *snrSlider;
    wxSpinCtrl *brightnessSpin, *contrastSpin, *gammaSpin;
    ruvoFloatCtrl *snrField;
    wxButton *applyButton, *okButton = nullptr;
    wxBitmapButton *zoomInButton, *zoomOutButton;
    wxTextCtrl *status;

  private:
    void processImage();
    void detectGrid(wxProgressDialog *progress);
    void showPreview(const wxImage &image);
    void updateZoomButtons();
    void onFocusLost(wxFocusEvent &event);
    void onSpin(wxSpinEvent &event);
    // A pair's new value: stored and mirrored, Apply enabled.
    void takePair(int &parameter, int value, wxSlider *slider, wxSpinCtrl *spin);

    const wxImage &source;
    wxString fileName;
    corrTable65 *table;
    const corrHead *head;
    std::unique_ptr<corrTable65> workTable;
    gridScan scan;
    wxImage shownImage;
};

}  // namespace tarvisk
