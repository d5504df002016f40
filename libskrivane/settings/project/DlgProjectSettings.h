// The project (hardware) settings dialog: a notebook of pages that edit the
// hardware part of the one project's settings. The pages show one scanner
// head at a time; its values move between the controls and the settings
// through loadHeadSettings and storeHeadSettings, which also keep the head's
// card probed so that the port lists show what that card offers. Every
// control event reaches OnControlEvent, which first recomputes which
// controls can take effect.
#pragma once

#include <vector>

#include <wx/event.h>
#include <wx/spinctrl.h>

#include <cstdint>

#include "dialogs/DlgBase.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "settings/project/controlStates.h"
#include "settings/project/portChoices.h"

class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxGridBagSizer;
class wxScrolledWindow;
class wxStaticText;
class ruvoFloatCtrl;
class ruvoSpinCtrl;
class ruvoTextCtrl;
class wxRadioButton;
class entityPrimary;
class entityLiveImage;
class wxTextCtrl;

// One signal's port and bit choice with their labels.
struct signalControls {
    wxStaticText *heading = nullptr;
    wxStaticText *portLabel = nullptr;
    wxComboBox *port = nullptr;
    wxStaticText *bitLabel = nullptr;
    wxComboBox *bit = nullptr;
};

class DlgProjectSettings : public DlgBase {
  public:
    DlgProjectSettings(projectData *project, wxWindow *parent, const wxString &title, bool openAtScanner,
                       engineInitData *init);
    ~DlgProjectSettings() override;

    // The head page: load the current head into the controls; store them
    // back (1, or 16 when a conflict with the card's own outputs was not
    // accepted); probe the chosen controller and rebuild the port lists.
    void loadHeadSettings();
    int storeHeadSettings();
    void reopenHeadController();
    // Enables what can take effect and corrects the values that depend on it.
    void updateControlStates();
    // Lets every page ask for its content whole, up to what the display
    // leaves it (beyond that it scrolls), and makes the dialog's smallest
    // size the one that shows every page so.
    void fitPages();

    // The notebook and its pages, in tab order.
    DlgBaseRootBook *book = nullptr;
    std::vector<wxScrolledWindow *> pages;

    // The chosen scanner controller's library path; empty for "None" or none.
    wxString getChosenScannerController() const;
    // Port kind at an entry of a signal's list, and the entry of a kind, for
    // the card of the current head (outputs) or the first head (inputs).
    uint32_t portKindAt(portSignal signal, int entry) const;
    int portIndexOf(portSignal signal, uint32_t kind) const;
    // False when the current head's card drives the port with these bits.
    bool isOutputFree(uint32_t kind, uint32_t mask) const;
    // Refills a signal's bit choice after its port choice changed.
    void fillBitChoice(portSignal signal);

    // User interface page.
    ruvoFloatCtrl *gridSize[3] = {};
    wxCheckBox *snapToGrid = nullptr;
    wxButton *backgroundColour = nullptr, *workingAreaBorderColour = nullptr, *editingAreaBorderColour = nullptr;
    wxButton *meshColour = nullptr, *supportMeshColour = nullptr;  // null with intFlags 0x8
    ruvoFloatCtrl *editingAreaCorner[3] = {};
    ruvoFloatCtrl *editingAreaSize[3] = {};
    wxWindow *uiPreviewCanvas = nullptr;  // from the preview maker; null without one
    wxBitmapButton *uiZoomIn = nullptr, *uiZoomOut = nullptr, *uiZoomArea = nullptr;
    projectData *uiPreviewProject = nullptr;
    engineInitData uiPreviewInitData;

    // Scanner page.
    wxComboBox *headChoice = nullptr;
    wxComboBox *scannerController = nullptr;
    wxButton *scannerConfigure = nullptr;
    wxCheckBox *initialiseOnStartup = nullptr;
    wxCheckBox *homePosition = nullptr;
    ruvoFloatCtrl *home[3] = {};
    wxCheckBox *overrideManualStop = nullptr;
    ruvoSpinCtrl *pilotMinTimeout = nullptr;
    wxStaticText *pilotMinTimeoutLabel = nullptr;
    wxCheckBox *pilotInvert = nullptr, *pilotAlwaysOn = nullptr, *pilotDropHome = nullptr;
    wxStaticText *correctionX = nullptr, *correctionY = nullptr;
    wxStaticText *correctionFactorLabel = nullptr, *correctionOffsetLabel = nullptr, *correctionOffsetUnit = nullptr;
    ruvoFloatCtrl *correctionFactor[2] = {};
    ruvoFloatCtrl *correctionOffset[2] = {};

    // Signals page (and the pilot laser's choices on the Scanner page).
    signalControls signals[PORT_SIGNAL_COUNT];
    wxCheckBox *readyInvert = nullptr, *readyCombine = nullptr;
    wxCheckBox *markDialogInvert = nullptr;
    ruvoSpinCtrl *markDialogFollowUp = nullptr;
    wxStaticText *markDialogFollowUpLabel = nullptr;
    wxCheckBox *markingActiveInvert = nullptr;
    wxCheckBox *restartMarking = nullptr;

    // Multihead page (the radio buttons are null with intFlags 0x1).
    wxRadioButton *hybridMode = nullptr, *singleMode = nullptr;
    wxStaticText *headRowLabel[SKRV_HEAD_COUNT] = {};
    ruvoTextCtrl *headNameField[SKRV_HEAD_COUNT] = {};
    wxCheckBox *headRunBox[5][SKRV_HEAD_COUNT] = {};  // by option, then head
    wxCheckBox *sequentialOperation = nullptr;
    void updateMultiheadRows();

    // Motion axes page: OUT2, OUT3 and their axes A-D.
    struct motionAxisControls {
        wxCheckBox *bindZ = nullptr, *autoMove = nullptr, *keyControlled = nullptr, *reference = nullptr;
        wxComboBox *referencingOrder = nullptr;
        wxStaticText *aliasLabel = nullptr;
        wxTextCtrl *alias = nullptr;
        wxComboBox *direction = nullptr;
    };
    struct motionControllerControls {
        wxComboBox *choice = nullptr;
        wxButton *configure = nullptr;
        wxStaticText *rowLabels[5] = {};
        motionAxisControls axes[4];
    };
    motionControllerControls motion[SKRV_MOTION_CONTROLLER_COUNT];
    wxCheckBox *noReferenceWarning = nullptr;
    // Slice projects: between (null with intFlags 0x8), before and after
    // (only with intFlags 0x1).
    ruvoTextCtrl *sliceProject[3] = {};
    wxButton *sliceProjectBrowse[3] = {};
    int motionControllerSelection[SKRV_MOTION_CONTROLLER_COUNT] = {-1, -1};
    // Clears a flag bit on every axis of both controllers.
    void clearAxisFlag(uint8_t bit);
    wxString getChosenMotionController(int controller) const;

    // Other hardware page (the image-capture block is null with intFlags 0x1).
    wxComboBox *videoChoice = nullptr;
    wxButton *videoConfigure = nullptr;
    ruvoFloatCtrl *capturePosition[2] = {}, *captureSize[2] = {};
    wxWindow *captureLabels[6] = {};  // "X", "Y", "Position", "Size" and their "mm"
    wxCheckBox *captureManualOnly = nullptr, *captureStopOnMotion = nullptr, *captureStopOnMarking = nullptr;
    // The capture preview (null when its project could not be made).
    wxWindow *capturePreviewCanvas = nullptr;
    wxStaticText *capturePreviewLabel = nullptr;
    wxBitmapButton *captureZoomIn = nullptr, *captureZoomOut = nullptr, *captureZoomArea = nullptr;
    projectData *previewProject = nullptr;
    engineInitData capturePreviewInitData;
    entityLiveImage *captureLiveImage = nullptr;
    // Gives the live image the area of the four fields and shows it.
    void applyCaptureArea();
    wxComboBox *hardwareHeadChoice = nullptr;
    wxComboBox *laserChoice = nullptr, *zShifterChoice = nullptr;
    wxButton *laserConfigure = nullptr, *zShifterConfigure = nullptr;
    wxComboBox *processChoice[4] = {};
    wxButton *processConfigure[4] = {};
    int hardwareHead = 0;
    int laserControllerSelection[SKRV_HEAD_COUNT];
    int zShifterSelection[SKRV_HEAD_COUNT];
    int processControllerSelection[4] = {-1, -1, -1, -1};
    void selectLaserController();
    void selectZShifter();
    void selectProcessController(int k);
    void storeLaserController();
    void storeZShifter();
    void storeProcessController(int k);
    void configureProcessController(int k);
    wxString getChosenVideoCapture() const;

    // Misc page (the IOSelect block and the parts counter are null with
    // intFlags 0x1, "Auto-slice" with intFlags 0x8).
    wxCheckBox *ioSelectMode = nullptr;
    wxStaticText *ioSelectLabels[3] = {};
    ruvoTextCtrl *numberedProjects = nullptr;
    wxButton *numberedProjectsBrowse = nullptr;
    wxCheckBox *autoStartMarking = nullptr;
    wxCheckBox *autoOptimise = nullptr, *autoSlice = nullptr, *unrestrictedDelays = nullptr;
    wxCheckBox *markTabBox[7] = {};
    wxComboBox *limitsHeadChoice = nullptr;
    ruvoSpinCtrl *limitMin[3] = {}, *limitMax[3] = {};  // frequency, jump speed, mark speed
    wxCheckBox *limitLogarithmic[3] = {};
    wxComboBox *frequencyUnit = nullptr;
    wxCheckBox *partsCounterBox = nullptr;
    ruvoSpinCtrl *partsCounterSpin = nullptr;
    wxCheckBox *powerDownBox = nullptr;
    ruvoSpinCtrl *powerDownSpin = nullptr;
    wxStaticText *powerDownLabel = nullptr;
    ruvoTextCtrl *traceLog = nullptr;
    wxButton *traceLogBrowse = nullptr;
    wxCheckBox *traceLogNewLine = nullptr;
    int limitsHead = 0;
    void loadLimits();
    void storeLimits();

    // Custom dot page.
    wxComboBox *customDotChoice = nullptr;
    wxTextCtrl *customDotName = nullptr;
    wxComboBox *customDotStyle = nullptr;
    ruvoSpinCtrl *customDotEdges = nullptr;
    ruvoFloatCtrl *customDotRadius[3] = {};  // outer, inner, slope
    wxWindow *spiralOnly[4] = {};            // labels and units of inner radius and slope
    wxCheckBox *customDotCcw = nullptr, *customDotInsideOut = nullptr;
    wxWindow *dotPreviewCanvas = nullptr;
    wxBitmapButton *dotZoomIn = nullptr, *dotZoomOut = nullptr, *dotZoomArea = nullptr;
    projectData *dotPreviewProject = nullptr;
    engineInitData dotPreviewInitData;
    entityPrimary *dotPreviewElement = nullptr;
    int currentDot = 0;
    void fillCustomDotChoice();
    void loadCustomDot();
    void storeCustomDot();

    int currentHead = 0;
    int headControllerSelection[SKRV_HEAD_COUNT];

    // OK: takes every page over into the project, opens its devices anew
    // and tells the host; false when the head page refused (the dialog
    // stays open).
    bool applySettings();

  private:
    void buildUserInterfacePage(wxScrolledWindow *page, wxGridBagSizer *grid);
    // Releases and frees a private preview project and forgets it (nothing
    // when there is none).
    static void discardPreviewProject(projectData *&preview);
    void buildUiPreview(wxScrolledWindow *page, wxGridBagSizer *grid, int row);
    bool prepareUiPreviewProject();
    // Puts the 2-D view in place of a 3-D preview that found no OpenGL; the
    // 3-D view learns that only at its first paint, which calls this again.
    void checkUiPreviewGL();
    wxGridBagSizer *uiGrid = nullptr;
    void buildScannerPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildSignalsPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildMultiheadPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildHardwarePage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildMotionPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildMiscPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildCustomDotPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    bool buildCapturePreview(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildDotPreview(wxScrolledWindow *page, wxGridBagSizer *grid, int row);
    void redrawDotPreview();
    bool handleMultiheadEvent(wxWindow *source);
    bool handleMotionEvent(wxWindow *source);
    bool handleHardwareEvent(wxWindow *source);
    bool handleMiscEvent(wxWindow *source);
    bool handleCustomDotEvent(wxWindow *source);
    // The states of the pages beside Scanner and Signals, gathered from and
    // applied to their controls.
    void gatherPageStates(projectControlState *state);
    void applyMotionStates(const projectControlEnables &e);
    void applyPageStates(const projectControlEnables &e);
    void configureMotionController(int controller);
    void configureHeadDevice(bool laser);
    void storeMotionPage();
    void storeMiscPage();
    void OnClose(wxCloseEvent &event);
    void configureScannerController();
    void rebuildPortLists();
    void loadSignal(portSignal signal, int32_t port, int32_t bit);
    // The settings fields of a signal of the current head (bit null: none).
    void signalFields(portSignal signal, int32_t **port, int32_t **bit);
    uint32_t offeredKinds(portSignal signal) const;
    bool handleColourButton(wxWindow *source);
    bool handleUiPreviewValue(wxWindow *source);

    void OnControlEvent(wxCommandEvent &event);
    void OnKillFocus(wxFocusEvent &event);
    void OnSpin(wxSpinEvent &event);
    void OnShow(wxShowEvent &event);

    projectData *project;
    // The state a clicked box had when its event came: the enabling rules
    // run first and may set the box from the settings.
    bool eventChecked = false;
    bool clearControllerOnShow = false;
    bool destroying = false;
};
