// The pen settings dialog: one pen of one head at a time, its parameters on
// up to six pages. It edits the live pen records (every control writes at
// once), so it has OK but no Cancel. The arithmetic lives in penValues and
// penEnabling; this class moves numbers between them and the controls.
#pragma once

#include <wx/bitmap.h>

#include "dialogs/DlgBase.h"
#include "markui/pens/penEnabling.h"
#include "markui/pens/penValues.h"

class drvxPenComboBox;
class ruvoFloatCtrl;
class ruvoGreyMapPanel;
class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxGridBagSizer;
class wxScrolledWindow;
class wxSlider;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;
struct engineInitData;
struct projectData;

class DlgPenSettings;
// The one open pen settings dialog, or NULL.
extern DlgPenSettings *penSettingsDialog;
// The pen menu's toggle: closes the open dialog, else opens a modeless one
// for pen and head (-1: the current ones of the machine settings).
void togglePenSettingsDialog(wxWindow *parent, projectData *project, engineInitData *init, int pen = -1,
                             int head = -1);
// The "Edit" buttons beside a pen choice: an undo step "Pens", then the
// dialog modally on pen and head. False, with nothing done, while a pen
// settings dialog is open anywhere.
bool editPenSettingsModal(wxWindow *parent, projectData *project, int pen, int head, engineInitData *init);

class DlgPenSettings : public DlgBase {
  public:
    // pen and head -1: the current ones of the machine settings.
    DlgPenSettings(wxWindow *parent, const wxString &title, projectData *project, int pen, int head,
                   engineInitData *init);
    ~DlgPenSettings() override;

    void setSliderRanges(bool apply);
    void updateLaserKind();
    void headChanged();
    void showPen(unsigned row);
    void showRangedValues(unsigned row);
    void updateDotLength();
    void updateEnabling();
    bool checkPenValues();
    bool confirmToAllPens();

    penData *currentPen() const;
    int getHead() const { return m_head; }
    int getPenIndex() const { return m_penIndex; }

    // One row of a value field with its label, unit and "To all pens".
    struct fieldRow {
        wxStaticText *label = nullptr;
        ruvoFloatCtrl *field = nullptr;
        wxStaticText *unit = nullptr;
        wxButton *toAll = nullptr;
    };
    // Controls, public for the window tests.
    fieldRow rows[PEN_FIELD_COUNT];
    wxComboBox *headChoice = nullptr;
    drvxPenComboBox *penChoice = nullptr;
    wxButton *toAllHeads = nullptr, *deletePenButton = nullptr;
    wxBitmapButton *wizardButton = nullptr;
    wxTextCtrl *nameField = nullptr;
    wxSlider *powerSlider = nullptr, *power2Slider = nullptr, *freqSlider = nullptr, *freq2Slider = nullptr,
             *markSlider = nullptr, *jumpSlider = nullptr;
    wxSpinCtrl *freqSpin = nullptr, *freq2Spin = nullptr;
    wxStaticText *markHeading = nullptr, *jumpHeading = nullptr;
    wxCheckBox *defaultBox = nullptr, *pilotBox = nullptr, *drawOffBox = nullptr, *colouredBox = nullptr;
    wxButton *colourButton = nullptr, *offColourButton = nullptr, *afterColourButton = nullptr;
    wxButton *drawOffToAll = nullptr, *offColourToAll = nullptr, *colouredToAllHeads = nullptr,
             *toPenColour = nullptr;
    wxCheckBox *variablePolygonBox = nullptr, *skyBox = nullptr, *overspeedBox = nullptr, *rampBox = nullptr,
               *greyBox = nullptr;
    wxButton *variablePolygonToAll = nullptr, *autoDelays = nullptr, *bitmapDefaults = nullptr, *rampToAll = nullptr;
    wxComboBox *wobbleMode = nullptr, *compensation = nullptr;
    wxButton *wobbleModeToAll = nullptr;
    wxStaticText *spotLabel = nullptr, *compensationLabel = nullptr;
    wxBitmapButton *compensationPicture = nullptr;
    wxSpinCtrl *dotPulses = nullptr, *dotPulses2 = nullptr, *standbyFreq = nullptr, *waveform = nullptr;
    wxButton *standbyFreqToAll = nullptr, *waveformToAll = nullptr;
    wxStaticText *dotLength = nullptr, *dotLength2 = nullptr;
    ruvoGreyMapPanel *greyInput = nullptr, *greyOutput = nullptr, *greyCurve = nullptr;
    wxSlider *greySliders[7] = {};
    ruvoFloatCtrl *greyFields[7] = {};
    wxButton *greyReset = nullptr, *greyToAll = nullptr;
    wxScrolledWindow *laserPage = nullptr, *laser2Page = nullptr, *bitmapPage = nullptr, *sensorsPage = nullptr;
    static constexpr int SENSOR_SLOTS = 80;
    wxSpinCtrl *sensorSpins[SENSOR_SLOTS] = {};
    ruvoFloatCtrl *sensorFields[SENSOR_SLOTS] = {};
    wxButton *sensorToAll[SENSOR_SLOTS] = {};
    DlgBaseRootBook *m_notebook = nullptr;

  private:
    void buildHeader(wxWindow *parent, wxSizer *sizer);
    wxScrolledWindow *buildGeneral();
    wxScrolledWindow *buildScanner(bool full);
    wxScrolledWindow *buildBitmap();
    wxScrolledWindow *buildLaser();
    wxScrolledWindow *buildLaser2();
    void addDotRows(wxWindow *page, wxGridBagSizer *g, int spinId, int maxPulses, wxStaticText *&label,
                    wxSpinCtrl *&pulses, wxStaticText *&unit, wxStaticText *&labelMs, wxStaticText *&length,
                    wxStaticText *&unitMs);
    wxScrolledWindow *buildSensors();
    void addFieldRow(wxWindow *page, wxGridBagSizer *grid, int row, int field, const wxString &label,
                     const wxString &unit, int decimals, bool toAll = true);
    void watch(wxWindow *control);
    penFieldContext fieldContext() const;
    void showField(int field);
    void setRow(const fieldRow &row, bool enable);
    void enableControl(wxWindow *w, bool enable);

    void onCommand(wxCommandEvent &event);
    void onValueKillFocus(wxFocusEvent &event);
    void onSpinChanged(wxSpinEvent &event);
    void onSliderScroll(wxScrollEvent &event);
    void onClose(wxCloseEvent &event);
    void dispatch(int id, wxEventType type);
    bool handleValueControl(int id);
    bool handleCommandButton(int id);
    void finish(int code);
    void chooseColour(int which);
    void runParameterWizard();
    void refreshViews();
    void storeSensor(int n);

    projectData *m_projectData;
    engineInitData *m_init;
    penScales m_scales;
    penLaserKind m_kind;
    bool m_lcPower = false, m_lcFrequency = false;
    bool m_changed = false;
    int m_penIndex = 0;
    int m_head = 0;
    bool m_showing = false;  // controls being filled from the pen
    wxBitmap m_bitmapInside, m_bitmapOutside, m_bitmapCentred;
    wxGridBagSizer *m_generalSizer = nullptr;
    wxStaticText *powerHeading = nullptr, *powerUnit = nullptr, *freqHeading = nullptr, *freqUnit = nullptr,
                 *markUnit = nullptr, *jumpUnit = nullptr, *offColourLabel = nullptr, *afterColourLabel = nullptr;
    wxButton *markToAll = nullptr, *jumpToAll = nullptr;
    wxStaticText *dotLabel = nullptr, *dotUnit = nullptr, *dotLabelMs = nullptr, *dotUnitMs = nullptr;
    wxStaticText *dot2Label = nullptr, *dot2Unit = nullptr, *dot2LabelMs = nullptr, *dot2UnitMs = nullptr;
    wxStaticText *standbyLabel = nullptr, *standbyUnit = nullptr, *waveformLabel = nullptr,
                 *wobbleModeLabel = nullptr;
};
