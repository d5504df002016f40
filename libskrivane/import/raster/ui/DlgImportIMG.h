// "Image Import Parameters": turns, inverts and corrects the picture,
// chooses what it becomes, and previews the result live. The values live
// in the process-wide import settings; rotation, pen and kind are kept even
// when the dialog is cancelled.
#pragma once

#include <wx/image.h>

#include <vector>

#include "elements/imageRoutines.h"
#include "import/ui/DlgImportBase.h"

class drvxPenComboBox;
class ruvoFloatCtrl;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSlider;
class wxSpinCtrl;
class wxStaticBitmap;
struct projectData;

class DlgImportIMG : public DlgImportBase {
  public:
    DlgImportIMG(wxWindow *owner, const wxString &title, projectData *project, const wxImage &picture,
                 engineInitData *engine);

    void updatePreview();
    void updateEnableStates();
    bool isCancelled() const { return cancelled; }
    const wxImage &getPreview() const { return preview; }

    enum {
        ID_BRIGHTNESS = wxID_HIGHEST + 100,  // six slider/spin pairs from here
        ID_TURN_LEFT = wxID_HIGHEST + 110,
        ID_TURN_RIGHT,
        ID_INVERT,
        ID_GREYSCALE,
        ID_KIND_SCANNER,
        ID_KIND_COLOUR,
        ID_KIND_LIGHT_TABLE,
        ID_KIND_CLOUD,
        ID_RESOLUTION,
        ID_PEN,
        ID_OVERLAP,
        ID_CLOUD_WIDTH,
        ID_CLOUD_HEIGHT,
        ID_KEEP_ASPECT,
        ID_ORIENTATION,
        ID_LAYERS,
        ID_LAYER_DISTANCE,
        ID_LEVELS,  // six spin controls from here
    };

    // The controls, for the window tests.
    wxSlider *sliders[6] = {};
    wxSpinCtrl *spins[6] = {};
    wxCheckBox *invertBox = nullptr, *greyBox = nullptr, *keepAspectBox = nullptr;
    wxRadioButton *scannerRadio = nullptr, *colourRadio = nullptr, *lightTableRadio = nullptr, *cloudRadio = nullptr;
    wxSpinCtrl *resolutionSpin = nullptr, *layerSpin = nullptr, *levelSpins[6] = {};
    ruvoFloatCtrl *overlapField = nullptr, *widthField = nullptr, *heightField = nullptr, *distanceField = nullptr;
    drvxPenComboBox *penChooser = nullptr;
    wxChoice *orientationChoice = nullptr;

  protected:
    void OnButton(int id) override;

  private:
    // source: the control that sent the event, when known.
    void onControl(int id, wxObject *source = nullptr);
    void storeAll();

    projectData *project;
    int pictureWidth, pictureHeight;
    wxImage base;     // the picture, no side above 360 pixels
    wxImage preview;  // base as the import would make it
    wxStaticBitmap *previewView = nullptr;
    std::vector<penColourEntry> colours;
    std::vector<wxWindow *> cloudControls, layerControls, lightTableControls;
    bool cancelled = true;
};
