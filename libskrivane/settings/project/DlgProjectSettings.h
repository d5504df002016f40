// The project (hardware) settings dialog: a notebook of pages that edit the
// hardware part of the one project's settings. The pages show one scanner
// head at a time; its values move between the controls and the settings
// through loadHeadSettings and storeHeadSettings, which also keep the head's
// card probed so that the port lists show what that card offers. Every
// control event reaches OnControlEvent, which first recomputes which
// controls can take effect.
#pragma once

#include <wx/event.h>
#include <wx/spinctrl.h>

#include <cstdint>

#include "dialogs/DlgBase.h"
#include "model/projectData.h"
#include "settings/engine_init_data.h"
#include "settings/project/portChoices.h"

class DrawCanvasBase;
class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxGridBagSizer;
class wxScrolledWindow;
class wxStaticText;
class ruvoFloatCtrl;
class ruvoSpinCtrl;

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
    DrawCanvasBase *uiPreviewCanvas = nullptr;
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

    int currentHead = 0;
    int headControllerSelection[SKRV_HEAD_COUNT];

  private:
    void buildUserInterfacePage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildUiPreview(wxScrolledWindow *page, wxGridBagSizer *grid, int row);
    bool prepareUiPreviewProject();
    // Puts the 2-D view in place of a 3-D preview that found no OpenGL; the
    // 3-D view learns that only at its first paint.
    void checkUiPreviewGL(int attemptsLeft);
    wxGridBagSizer *uiGrid = nullptr;
    void buildScannerPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void buildSignalsPage(wxScrolledWindow *page, wxGridBagSizer *grid);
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
    bool clearControllerOnShow = false;
    bool destroying = false;
};
