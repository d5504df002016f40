// The frame of the project settings dialog, the Scanner and Signals pages and
// the one control handler.
#include "settings/project/DlgProjectSettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <wx/progdlg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dialogs/previewMaker.h"
#include "dialogs/windowPlacement.h"
#include "marking/ExternalIOLib.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_margin.h"
#include "ruvo_msgbox.h"
#include "settings/project/deviceChoice.h"
#include "settings/project/projectSettingsServices.h"

// The hooks in this table may be left unset: configureDevicePlugin and resultEvent are tested
// before they are called here, and an empty one is simply skipped.
projectSettingsServices projectSettingsHost;

namespace {

// The range given to the progress gauge. The advance step in the constructor stops counting here,
// so Update is not handed a value above the maximum.
constexpr int PROGRESS_STEPS = 23;
// The dialog's frame, tabs and button row around a page, generously: what
// the display must leave beside the pages.
constexpr int PAGE_FRAME_HEIGHT = 190;
constexpr int PAGE_FRAME_WIDTH = 60;
// Read-only combos take a listed entry and no typed text, so the handlers can work with the
// selection index alone. It is wxNOT_FOUND (-1) while nothing is chosen.
const long readOnlyCombo = wxCB_READONLY | wxCB_DROPDOWN;

// The colon is added after the translation, so the text to look up is passed without one.
wxStaticText *fieldLabel(wxWindow *page, const char *text) {
    return new wxStaticText(page, wxID_ANY, translate(text) + ":");
}

wxStaticText *plainText(wxWindow *page, const char *text) { return new wxStaticText(page, wxID_ANY, translate(text)); }

// The line spans five columns, the same width as the margin strip that most pages get in row 0.
// The row must hold nothing else in those columns, as a grid bag sizer refuses overlapping items.
void addLine(wxWindow *page, wxGridBagSizer *grid, int row) {
    grid->Add(new wxStaticLine(page), wxGBPosition(row, 0), wxGBSpan(1, 5), wxEXPAND | wxTOP | wxBOTTOM, 4);
}

// A dialog opened without init data gets 0 here, so the page builders need no null check of their
// own.
uint8_t keyboardOf(const engineInitData *init) { return init ? init->virtualKeyboard : 0; }

}  // namespace

// Builds every page first, then loads the values into the finished controls, then sizes the
// dialog, and binds the events last, so that filling the controls does not run the handlers. The
// project is kept as a pointer and edited in place: it must not be null and must outlive the
// dialog.
DlgProjectSettings::DlgProjectSettings(projectData *data, wxWindow *parent, const wxString &title, bool openAtScanner,
                                       engineInitData *initData)
    : DlgBase(parent, wxID_ANY, title, initData, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER),
      project(data) {
    // -1 is no valid combo index and equals wxNOT_FOUND. A head without a recorded controller
    // therefore compares equal to an empty choice, and differs from any entry picked later.
    for (int &entry : headControllerSelection) entry = -1;
    for (int &entry : laserControllerSelection) entry = -1;
    for (int &entry : zShifterSelection) entry = -1;
    // The views draw no elements while the pages are built: the previews
    // and the probes change settings the views would draw half-made.
    struct suspendedDrawing {
        // Tying the suspension to an object's lifetime makes drawing resume on every way out of
        // the constructor, an exception included. As it is declared before the progress dialog, it
        // is destroyed after it.
        suspendedDrawing() { previews().suspendElementDrawing(true); }
        ~suspendedDrawing() { previews().suspendElementDrawing(false); }
    } suspended;
    // Building the pages probes the devices; the progress shows it is busy.
    wxProgressDialog progress(title, wxEmptyString, PROGRESS_STEPS, parent,
                              wxPD_SMOOTH | wxPD_AUTO_HIDE | wxPD_APP_MODAL);
    int step = 0;
    auto advance = [&]() {
        if (step < PROGRESS_STEPS) progress.Update(++step);
    };
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    book = new DlgBaseRootBook(this, wxID_ANY);
    // The notebook takes what the dialog gives it beyond the button row.
    sizer->Add(book, 1, wxEXPAND);
    addButtonSizer(this, sizer, wxOK | wxCANCEL);

    struct pageAndGrid {
        wxScrolledWindow *page;
        wxGridBagSizer *grid;
    };
    // Creates an empty page with its grid. With margin columns, a tiny blank text occupies row 0
    // across them, so the page's own rows start at 1. With 0 columns, row 0 stays free for the
    // page to use, since two items may not share a cell.
    auto newPage = [&](int marginColumns) {
        auto *page = new wxScrolledWindow(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
        auto *grid = new wxGridBagSizer(4, 4);
        if (marginColumns > 0)
            grid->Add(new wxStaticText(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(2, 2)),
                      wxGBPosition(0, 0), wxGBSpan(1, marginColumns));
        // A margin keeps the labels of column 0 off the page's border.
        page->SetSizer(grid);
        ruvoKeepOffBorder(page);
        return pageAndGrid{page, grid};
    };
    const pageAndGrid ui = newPage(5), scanner = newPage(5), signalsPage = newPage(5), multihead = newPage(5),
                      hardware = newPage(5), motionPage = newPage(6), misc = newPage(5), dots = newPage(0);
    buildUserInterfacePage(ui.page, ui.grid);
    advance();
    buildScannerPage(scanner.page, scanner.grid);
    advance();
    buildSignalsPage(signalsPage.page, signalsPage.grid);
    advance();
    buildMultiheadPage(multihead.page, multihead.grid);
    advance();
    buildHardwarePage(hardware.page, hardware.grid);
    advance();
    buildMotionPage(motionPage.page, motionPage.grid);
    advance();
    buildMiscPage(misc.page, misc.grid);
    advance();
    // The custom dot page starts with its choice in row 0.
    buildCustomDotPage(dots.page, dots.grid);
    advance();
    // This table alone sets the order of the tabs, which differs from the order of building:
    // Motion axes comes before Other hardware here. Scanner has to stay at index 1, because
    // opening at the scanner selects page 1 by number.
    const struct {
        pageAndGrid p;
        const char *title;
    } tabs[] = {{ui, "User interface"}, {scanner, "Scanner"},          {signalsPage, "Signals"},
                 {multihead, "Multihead"},  {motionPage, "Motion axes"}, {hardware, "Other hardware"},
                 {misc, "Misc"},            {dots, "Custom dot"}};
    for (const auto &entry : tabs) {
        book->AddPage(entry.p.page, translate(entry.title), false);
        fitScrolledPage(this, entry.p.page, entry.p.page->GetSizer());
        // fitPages walks this list, so a page left out of it would keep the size it was given when
        // built.
        pages.push_back(entry.p.page);
    }
    // A second pass once all tabs are in the book: FitInside takes the scrollable area from the
    // sizer, so the rows have to be laid out first.
    for (const auto &entry : tabs) {
        entry.p.page->Layout();
        entry.p.page->FitInside();
    }

    // The loaders write into controls that the page builders created, so they cannot run any
    // earlier.
    loadHeadSettings();
    loadLimits();
    selectLaserController();
    selectZShifter();
    for (int k = 0; k < 4; ++k) selectProcessController(k);
    advance();
    reopenHeadController();
    // The choice is emptied here and, through the flag, once more in OnShow, because OnShow loads
    // the head settings again and would bring the controller back.
    if (openAtScanner) {
        book->SetSelection(1);
        if (scannerController) scannerController->SetSelection(wxNOT_FOUND);
        clearControllerOnShow = true;
    }
    updateMultiheadRows();
    // The dialog is not shown yet, so this call measures and fits without moving the window.
    // Centre follows because it needs the final size.
    fitPages();
    updateControlStates();
    Centre(wxBOTH);
    if (dotPreviewCanvas) previews().zoomToWorkingAreas(dotPreviewCanvas);
    advance();

    // These events travel up from the controls to the dialog, so one binding each serves all
    // pages. Losing the focus does not travel up, which is why the number fields bind that event
    // themselves.
    Bind(wxEVT_BUTTON, &DlgProjectSettings::OnControlEvent, this);
    Bind(wxEVT_COMBOBOX, &DlgProjectSettings::OnControlEvent, this);
    Bind(wxEVT_TEXT_ENTER, &DlgProjectSettings::OnControlEvent, this);
    Bind(wxEVT_CHECKBOX, &DlgProjectSettings::OnControlEvent, this);
    Bind(wxEVT_SPIN, &DlgProjectSettings::OnSpin, this);
    Bind(wxEVT_SPINCTRL, &DlgProjectSettings::OnSpin, this);
    Bind(wxEVT_SHOW, &DlgProjectSettings::OnShow, this);
    Bind(wxEVT_CLOSE_WINDOW, &DlgProjectSettings::OnClose, this);
}

DlgProjectSettings::~DlgProjectSettings() {
    // Controls losing the focus while they go must not reach the handler of
    // a dialog that is half gone: the children go while it is still whole,
    // after the dialog's last picture was taken with them.
    SendDestroyEvent();
    // Set before the first child goes: OnControlEvent returns at once when it sees the flag,
    // whatever a dying control still sends.
    destroying = true;
    // The canvases go before the preview projects they show, which are discarded at the end.
    // Clearing each pointer keeps later code from reaching a destroyed window.
    for (wxWindow **canvas : {&dotPreviewCanvas, &uiPreviewCanvas, &capturePreviewCanvas}) {
        if (!*canvas) continue;
        (*canvas)->Destroy();
        *canvas = nullptr;
    }
    // Done here and not left to the base class destructor, which would run only after this class's
    // own members are gone, while the controls' handlers still refer to them.
    DestroyChildren();
    // The preview element belongs to its project's root group.
    dotPreviewElement = nullptr;
    // The pointer is only dropped at this point; nothing is freed through it.
    captureLiveImage = nullptr;
    for (projectData **preview : {&uiPreviewProject, &dotPreviewProject, &previewProject})
        discardPreviewProject(*preview);
}

// Takes the pointer by reference and clears it, so a second call for the same preview does
// nothing. The release needs the project still allocated and so comes before the free.
void DlgProjectSettings::discardPreviewProject(projectData *&preview) {
    if (!preview) return;
    releaseProjectData(preview);
    freeProjectData(preview);
    preview = nullptr;
}

// Creates the controls of one head's settings, most of them with start values that
// loadHeadSettings replaces later. One set of controls serves all heads; headChoice decides whose
// values they show.
void DlgProjectSettings::buildScannerPage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    const uint8_t keyboard = keyboardOf(init);
    headChoice = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                readOnlyCombo);
    // The labels count from 1 but the entries from 0, so the selection can be used directly as the
    // head index: "Scanner Controller 2" is entry 1 and leads to cardState[1] and the device block
    // DEVICE_BLOCK_SCANNER + 1.
    for (int h = 1; h <= SKRV_HEAD_COUNT; ++h)
        headChoice->Append(wxString::Format("%s %d", translate("Scanner Controller"), h));
    headChoice->SetSelection(0);
    grid->Add(headChoice, wxGBPosition(1, 0), wxGBSpan(1, 4), wxEXPAND);

    grid->Add(fieldLabel(page, "Scanner Controller"), wxGBPosition(2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    // The entries come from scannerControllerLibs, and a selection is turned back into a path or
    // plug-in by its index in that same list. Sorting the combo or inserting an entry by hand
    // would make it point at the wrong plug-in.
    scannerController = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       deviceChoiceEntries(scannerControllerLibs, translate("None")), readOnlyCombo);
    scannerController->SetSelection(wxNOT_FOUND);
    grid->Add(scannerController, wxGBPosition(2, 1), wxGBSpan(1, 3), wxEXPAND);
    scannerConfigure = new wxButton(page, wxID_ANY, translate("Configure"));
    grid->Add(scannerConfigure, wxGBPosition(2, 4));
    initialiseOnStartup = new wxCheckBox(page, wxID_ANY, translate("Initialise on startup"));
    // Read straight from the project's flags, as it is one bit for the whole project and not a
    // value per head.
    initialiseOnStartup->SetValue((project->settings.settingsFlags & 0x2000) != 0);
    grid->Add(initialiseOnStartup, wxGBPosition(3, 1), wxGBSpan(1, 3));
    addLine(page, grid, 4);

    homePosition = new wxCheckBox(page, wxID_ANY, translate("Home position"));
    grid->Add(homePosition, wxGBPosition(5, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    for (int i = 0; i < 3; ++i) {
        home[i] = new ruvoFloatCtrl(page, wxID_ANY, 0.0, 3, wxDefaultPosition, wxDefaultSize, 0, keyboard);
        grid->Add(home[i], wxGBPosition(5, 1 + i));
    }
    grid->Add(plainText(page, "mm"), wxGBPosition(5, 4), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    overrideManualStop = new wxCheckBox(page, wxID_ANY, translate("Override manual stop"));
    grid->Add(overrideManualStop, wxGBPosition(6, 1), wxGBSpan(1, 2));
    addLine(page, grid, 7);

    // The pilot laser has its place in the same signals array as the blocks of the Signals page,
    // so the port handling at the end of OnControlEvent covers it too. Its port and bit lists are
    // created empty.
    signalControls &pilot = signals[PORT_SIGNAL_PILOT];
    pilot.heading = plainText(page, "Pilot laser");
    grid->Add(pilot.heading, wxGBPosition(8, 0), wxGBSpan(1, 5));
    pilot.portLabel = fieldLabel(page, "Output Port");
    grid->Add(pilot.portLabel, wxGBPosition(9, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    pilot.port = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                readOnlyCombo);
    grid->Add(pilot.port, wxGBPosition(9, 1), wxGBSpan(1, 3), wxEXPAND);
    pilot.bitLabel = fieldLabel(page, "Output Number");
    grid->Add(pilot.bitLabel, wxGBPosition(10, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    pilot.bit = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               readOnlyCombo);
    grid->Add(pilot.bit, wxGBPosition(10, 1), wxGBSpan(1, 3), wxEXPAND);
    pilotMinTimeout = new ruvoSpinCtrl(page, wxID_ANY, 250, 1, 250, wxDefaultPosition, wxDefaultSize,
                                       wxSP_ARROW_KEYS, keyboard);
    grid->Add(pilotMinTimeout, wxGBPosition(11, 1));
    pilotMinTimeoutLabel = plainText(page, "min timeout");
    grid->Add(pilotMinTimeoutLabel, wxGBPosition(11, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    pilotInvert = new wxCheckBox(page, wxID_ANY, translate("Invert output logic"));
    grid->Add(pilotInvert, wxGBPosition(12, 1), wxGBSpan(1, 2));
    pilotAlwaysOn = new wxCheckBox(page, wxID_ANY, translate("Always on"));
    grid->Add(pilotAlwaysOn, wxGBPosition(12, 3), wxGBSpan(1, 2));
    pilotDropHome = new wxCheckBox(page, wxID_ANY, translate("Drop home position"));
    grid->Add(pilotDropHome, wxGBPosition(13, 1), wxGBSpan(1, 2));
    correctionX = plainText(page, "X");
    correctionY = plainText(page, "Y");
    grid->Add(correctionX, wxGBPosition(14, 1));
    grid->Add(correctionY, wxGBPosition(14, 2));
    correctionFactorLabel = fieldLabel(page, "Correction Factor");
    grid->Add(correctionFactorLabel, wxGBPosition(15, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    correctionOffsetLabel = fieldLabel(page, "Correction Offset");
    grid->Add(correctionOffsetLabel, wxGBPosition(16, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    // Index 0 belongs under the X heading in column 1 and index 1 under Y in column 2; factors are
    // in row 15, offsets in row 16.
    for (int i = 0; i < 2; ++i) {
        correctionFactor[i] = new ruvoFloatCtrl(page, wxID_ANY, 1.0, 6, wxDefaultPosition, wxDefaultSize, 0, keyboard);
        grid->Add(correctionFactor[i], wxGBPosition(15, 1 + i));
        correctionOffset[i] = new ruvoFloatCtrl(page, wxID_ANY, 0.0, 3, wxDefaultPosition, wxDefaultSize, 0, keyboard);
        grid->Add(correctionOffset[i], wxGBPosition(16, 1 + i));
    }
    correctionOffsetUnit = plainText(page, "mm");
    grid->Add(correctionOffsetUnit, wxGBPosition(16, 3), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    addLine(page, grid, 17);

    // A focus event is not a command event and does not reach the dialog by itself, so each field
    // is bound separately. This way a typed value is handled when the user leaves the field,
    // without pressing Enter.
    for (ruvoFloatCtrl *c : {home[0], home[1], home[2], correctionFactor[0], correctionFactor[1], correctionOffset[0],
                             correctionOffset[1]})
        c->Bind(wxEVT_KILL_FOCUS, &DlgProjectSettings::OnKillFocus, this);
}

// Lays out the signal blocks from a table and then puts the extra controls into the rows the table
// leaves free. The row numbers of both parts depend on each other, so moving a block means moving
// its extras and its line as well.
void DlgProjectSettings::buildSignalsPage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    const uint8_t keyboard = keyboardOf(init);
    // Columns 1 and 2 share the width gained when the dialog is enlarged; the port and bit lists
    // span columns 1 to 3 and grow with them.
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(2);
    const struct {
        portSignal signal;
        const char *heading;
        bool input;
        int row;
    } blocks[] = {{PORT_SIGNAL_READY, "Ready For Marking Signal", false, 1},
                  {PORT_SIGNAL_MARK_DIALOG, "Mark Dialogue Opened Signal", false, 6},
                  {PORT_SIGNAL_MARKING_ACTIVE, "Marking Active Signal", false, 12},
                  {PORT_SIGNAL_INTERLOCK, "Interlock Input", true, 17},
                  {PORT_SIGNAL_CONFIRM, "Confirm Input", true, 21}};
    // Each block takes three rows: heading, port and number. The ready signal at row 1 fills rows
    // 1 to 3, its check boxes go into row 4 and the line into row 5, so the next block can start
    // at 6.
    for (const auto &b : blocks) {
        signalControls &c = signals[b.signal];
        c.heading = plainText(page, b.heading);
        grid->Add(c.heading, wxGBPosition(b.row, 0), wxGBSpan(1, 5));
        c.portLabel = fieldLabel(page, b.input ? "Input Port" : "Output Port");
        grid->Add(c.portLabel, wxGBPosition(b.row + 1, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        c.port = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                readOnlyCombo);
        grid->Add(c.port, wxGBPosition(b.row + 1, 1), wxGBSpan(1, 3), wxEXPAND);
        c.bitLabel = fieldLabel(page, b.input ? "Input Number" : "Output Number");
        grid->Add(c.bitLabel, wxGBPosition(b.row + 2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        c.bit = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               readOnlyCombo);
        grid->Add(c.bit, wxGBPosition(b.row + 2, 1), wxGBSpan(1, 3), wxEXPAND);
    }
    readyInvert = new wxCheckBox(page, wxID_ANY, translate("Invert output logic"));
    grid->Add(readyInvert, wxGBPosition(4, 1));
    readyCombine = new wxCheckBox(page, wxID_ANY, translate("Combine with laser state"));
    grid->Add(readyCombine, wxGBPosition(4, 2), wxGBSpan(1, 3));
    addLine(page, grid, 5);
    markDialogInvert = new wxCheckBox(page, wxID_ANY, translate("Invert output logic"));
    // The check box spans rows 9 and 10, so the line for this block sits at 11, and the next block
    // starts at 12.
    grid->Add(markDialogInvert, wxGBPosition(9, 1), wxGBSpan(2, 1), wxALIGN_CENTER_VERTICAL);
    // wxTE_PROCESS_ENTER makes Enter arrive as a text-enter event, which the dialog has bound,
    // instead of pressing the default button.
    markDialogFollowUp = new ruvoSpinCtrl(page, wxID_ANY, 0, 0, 120, wxDefaultPosition, wxDefaultSize,
                                          wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, keyboard);
    grid->Add(markDialogFollowUp, wxGBPosition(9, 2));
    markDialogFollowUpLabel = plainText(page, "sec follow-up time");
    grid->Add(markDialogFollowUpLabel, wxGBPosition(9, 3), wxGBSpan(2, 1), wxALIGN_CENTER_VERTICAL);
    addLine(page, grid, 11);
    markingActiveInvert = new wxCheckBox(page, wxID_ANY, translate("Invert output logic"));
    grid->Add(markingActiveInvert, wxGBPosition(15, 1), wxGBSpan(1, 4));
    addLine(page, grid, 16);
    addLine(page, grid, 20);
    restartMarking = new wxCheckBox(page, wxID_ANY, translate("Restart marking"));
    grid->Add(restartMarking, wxGBPosition(24, 1), wxGBSpan(1, 2));
    addLine(page, grid, 25);
}

// Gives an empty string as long as the Scanner page has not been built.
wxString DlgProjectSettings::getChosenScannerController() const {
    return scannerController ? deviceChoicePath(scannerControllerLibs, scannerController->GetSelection()) : wxString();
}

// Turns the loss of focus into a command event with the same id, so that one handler serves all.
// Skip lets the control finish its own focus handling, which the toolkit relies on. The type
// wxEVT_NULL tells OnControlEvent that the event carries no checked state.
void DlgProjectSettings::OnKillFocus(wxFocusEvent &event) {
    event.Skip();
    wxCommandEvent command(wxEVT_NULL, event.GetId());
    command.SetEventObject(event.GetEventObject());
    OnControlEvent(command);
}

// Passes on the id, by which OnControlEvent finds the control; the handler then has to read the
// new value from the control itself, as the spin position is not copied.
void DlgProjectSettings::OnSpin(wxSpinEvent &event) {
    wxCommandEvent command(wxEVT_NULL, event.GetId());
    command.SetEventObject(event.GetEventObject());
    OnControlEvent(command);
}

// Closing the window is turned into the OK or Cancel path of OnControlEvent. Yes can still leave
// the dialog open if applySettings refuses, and any answer other than Yes or No returns without
// closing. The event is not skipped, so the default close handling does not run.
void DlgProjectSettings::OnClose(wxCloseEvent &) {
    const int answer = ruvoMessageBox(nullptr, true, translate("Do you want to apply the changed settings?"),
                                      translate("Question"), wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    if (answer != wxYES && answer != wxNO) return;
    wxCommandEvent command(wxEVT_BUTTON, answer == wxYES ? wxID_OK : wxID_CANCEL);
    command.SetEventObject(this);
    OnControlEvent(command);
}

// Lets the chosen plug-in configure itself for the current head, opens the controller again and
// carries the resulting field data into the previews. With no entry selected it does nothing.
void DlgProjectSettings::configureScannerController() {
    const int h = currentHead;
    const int entry = scannerController->GetSelection();
    if (entry < 0) return;
    if (entry != headControllerSelection[h]) {
        // Another plug-in must not start with the previous one's configuration.
        headControllerSelection[h] = entry;
        // The block is released with std::free, so whoever fills it must allocate it with malloc
        // or its kin. Pointer, size and card state are reset together, since a size without a
        // block would mislead the next reader.
        std::free(project->deviceBlocks[DEVICE_BLOCK_SCANNER + h]);
        project->deviceBlocks[DEVICE_BLOCK_SCANNER + h] = nullptr;
        project->deviceBlockSizes[DEVICE_BLOCK_SCANNER + h] = 0;
        project->cardState[h] = 0;
    }
    // The plug-in may be null, in which case the configuration is skipped, but the controller is
    // still reopened and the previews are still updated.
    ExternalIOLib *lib = deviceChoicePlugin(scannerControllerLibs, entry);
    // The configuration belongs to the live project, whose head it is.
    if (lib && projectSettingsHost.configureDevicePlugin)
        projectSettingsHost.configureDevicePlugin(this, lib, 10 + h, project, nullptr, h);
    reopenHeadController();
    projectSettings &s = project->settings;
    if (project->cardInfo[0][4] < 3) {
        s.fieldSizeZ[h] = 0;
        s.fieldOffsetZ[h] = 0;
    }
    // The previews show the working areas the card reported.
    const struct {
        projectData *preview;
        wxWindow *canvas;
        bool withDepth;
    } views[] = {{uiPreviewProject, uiPreviewCanvas, true}, {previewProject, capturePreviewCanvas, false}};
    // Runs after the reopening and the depth reset above, so the previews receive the final
    // values. All heads are copied, not just the configured one, and only the user interface
    // preview takes the depth values.
    for (const auto &view : views) {
        if (!view.preview) continue;
        projectSettings &p = view.preview->settings;
        for (int i = 0; i < SKRV_HEAD_COUNT; ++i) {
            p.fieldSizeX[i] = s.fieldSizeX[i];
            p.fieldSizeY[i] = s.fieldSizeY[i];
            p.fieldOffsetX[i] = s.fieldOffsetX[i];
            p.fieldOffsetY[i] = s.fieldOffsetY[i];
            if (!view.withDepth) continue;
            p.fieldSizeZ[i] = s.fieldSizeZ[i];
            p.fieldOffsetZ[i] = s.fieldOffsetZ[i];
        }
        // Copies the whole array by its size in the live project; both sides are projectData, so
        // the sizes agree.
        std::memcpy(view.preview->cardState, project->cardState, sizeof project->cardState);
        if (view.canvas) previews().refresh(view.canvas);
    }
    updateControlStates();
}

// Sizes all pages to their rows within what the screen allows, then fits the dialog around them.
// It can be run again whenever rows were added or grew, as it first lifts the limits set by the
// previous run.
void DlgProjectSettings::fitPages() {
    if (!book) return;
    // What the display leaves a page beside the dialog's frame, its tabs
    // and its button row; a page with more scrolls.
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                        ? 0u
                                        : unsigned(wxDisplay::GetFromWindow(this)))
                              .GetClientArea();
    // The lower bounds keep a page usable on a very small display. A client area of 1366 by 728
    // gives 1306 for the width and 538 for the height.
    const int highest = std::max(200, screen.height - PAGE_FRAME_HEIGHT);
    const int widest = std::max(300, screen.width - PAGE_FRAME_WIDTH);
    for (wxScrolledWindow *page : pages) {
        wxSizer *grid = page->GetSizer();
        if (!grid) continue;
        page->Layout();
        const wxSize rows = grid->GetMinSize();
        // fitScrolledPage pins the page to the size it had when built; a
        // page that grows later (the previews turn square when shown) would
        // be cut off under the button row.
        page->SetMaxSize(wxDefaultSize);
        // A page that scrolls down gives its scroll bar room beside the rows.
        const int bar = rows.y > highest ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, page) : 0;
        // With those limits and a 17 pixel scroll bar, rows of 600 by 700 give a page of 617 by
        // 538 that scrolls down, while rows of 600 by 400 keep their size and need no bar.
        page->SetMinSize(wxSize(std::min(rows.x + bar, widest), std::min(rows.y, highest)));
        page->EnableScrolling(rows.x > widest, true);
        // A step of 0 turns sideways scrolling off when the rows fit the width.
        page->SetScrollRate(rows.x > widest ? 10 : 0, 10);
        // The virtual size is the full extent of the rows, not the cut-down page size; otherwise
        // the last rows could not be scrolled to.
        page->SetVirtualSize(rows);
        // A page with more rows than it shows says so with a scroll bar that
        // stays visible: the toolkit's bar showed only once the wheel was
        // turned over the page, and rows below the edge went unseen.
        page->ShowScrollbars(rows.x > widest ? wxSHOW_SB_ALWAYS : wxSHOW_SB_NEVER,
                             rows.y > highest ? wxSHOW_SB_ALWAYS : wxSHOW_SB_DEFAULT);
        ruvoKeepScrollBarsVisible(page);
    }
    // The minimum left by an earlier run would keep Fit from making the dialog smaller. The book's
    // cached best size has to go as well, because its pages have just changed.
    SetMinSize(wxDefaultSize);
    book->InvalidateBestSize();
    Layout();
    // Remembered because Fit discards a size the user chose by dragging. If the dialog was 900 by
    // 700 and now needs 800 by 760, the window shown ends up asking for 900 by 760.
    const wxSize before = GetSize();
    Fit();
    const wxSize fitted = GetSize();
    SetMinSize(fitted);
    // Shown already: keep what the user made larger, and the whole window
    // on the screen (grown by the previews it reached past the right edge).
    if (IsShown()) {
        const wxPoint at = GetPosition();
        const screenRect r =
            placeRectOverParent(screenRect{screen.x, screen.y, screen.width, screen.height}, screenRect{}, true, at.x,
                                at.y, std::max(before.x, fitted.x), std::max(before.y, fitted.y));
        SetSize(r.x, r.y, r.width, r.height);
    }
    // If the size did not change in the end, no size event arrives, so the new page limits are
    // laid out explicitly.
    Layout();
}

// Finishes what needs real window sizes: the preview canvases get their width only when the dialog
// is laid out on screen. The event also comes on hiding, which is ignored.
void DlgProjectSettings::OnShow(wxShowEvent &event) {
    event.Skip();
    if (!event.IsShown()) return;
    if (uiPreviewCanvas) {
        // The width given by the layout becomes the height too, so a canvas 400 wide asks for 400
        // by 400.
        const int width = uiPreviewCanvas->GetSize().x;
        uiPreviewCanvas->SetMinSize(wxSize(width, width));
        previews().zoomToEditingArea(uiPreviewCanvas);
        previews().zoomBy(uiPreviewCanvas, 0.77);
        // Deferred until this handler has returned and the event loop runs again.
        CallAfter([this] { checkUiPreviewGL(); });
    }
    if (capturePreviewCanvas) {
        const int width = capturePreviewCanvas->GetSize().x;
        capturePreviewCanvas->SetMinSize(wxSize(width, width));
        // The parent is laid out first, so that the zoom below works with the square size and not
        // the old one.
        capturePreviewCanvas->GetParent()->Layout();
        previews().zoomToWorkingAreas(capturePreviewCanvas);
        previews().zoomBy(capturePreviewCanvas, 0.87);
    }
    // The square previews made their pages higher than they were built:
    // the rows below them must stay reachable.
    if (uiPreviewCanvas || capturePreviewCanvas) fitPages();
    if (dotPreviewCanvas) previews().zoomToWorkingAreas(dotPreviewCanvas);
    loadHeadSettings();
    // Opened to pick the head's controller: loading must not pick it.
    if (clearControllerOnShow && scannerController) scannerController->SetSelection(wxNOT_FOUND);
    // The choice is emptied for one showing only; a dialog hidden and shown again keeps the
    // controller that was picked.
    clearControllerOnShow = false;
    updateControlStates();
}

// The single entry point for buttons, choices, check boxes, Enter, spins and lost focus. It finds
// the control by its id, deals with OK and Cancel, then offers the control to the page handlers
// until one takes it. Events that arrive before the dialog is shown or during its destruction are
// dropped.
void DlgProjectSettings::OnControlEvent(wxCommandEvent &event) {
    if (destroying || !IsShown()) return;
    const int id = event.GetId();
    wxWindow *source = id == wxID_ANY ? nullptr : FindWindow(id);
    // The state is kept in a member for the page handlers, which receive the control but not the
    // event. It is taken before updateControlStates runs. Events made by OnKillFocus or OnSpin
    // have no checked state, so the box itself is asked.
    if (auto *box = dynamic_cast<wxCheckBox *>(source))
        eventChecked = event.GetEventType() == wxEVT_CHECKBOX ? event.IsChecked() : box->GetValue();
    updateControlStates();
    if (id == wxID_OK || id == wxID_CANCEL) {
        // A refused head page keeps the dialog open for a correction.
        if (id == wxID_OK && !applySettings()) return;
        if (id == wxID_CANCEL && projectSettingsHost.resultEvent) projectSettingsHost.resultEvent(17, 1, 0);
        // A modal dialog ends its loop with the id. A modeless one is only hidden, not destroyed,
        // so its owner can still read the return code and has to delete it.
        if (IsModal())
            EndModal(id);
        else {
            SetReturnCode(id);
            Hide();
        }
        return;
    }
    // Comes after OK and Cancel, which are recognised by id alone and so work even without a
    // matching window.
    if (!source) return;
    // A handler returns true when the control was its own, and the first one to do so ends the
    // search.
    if (handleColourButton(source) || handleUiPreviewValue(source)) return;
    if (source == scannerConfigure) {
        configureScannerController();
        return;
    }
    if (handleMultiheadEvent(source) || handleMotionEvent(source) || handleHardwareEvent(source) ||
        handleMiscEvent(source) || handleCustomDotEvent(source))
        return;
    if (source == headChoice) {
        // Storing has to come first, while currentHead still names the head whose values are on
        // the page. Going from head 0 to head 2 with the order reversed would write the values of
        // head 0 into head 2.
        storeHeadSettings();
        // An empty selection falls back to head 0, as -1 would index outside the per-head arrays.
        currentHead = headChoice->GetSelection() < 0 ? 0 : headChoice->GetSelection();
        loadHeadSettings();
        updateControlStates();
        return;
    }
    if (source == scannerController) {
        const int h = currentHead;
        // Another plug-in must not start with the previous one's configuration.
        if (scannerController->GetSelection() != headControllerSelection[h] &&
            project->deviceBlocks[DEVICE_BLOCK_SCANNER + h]) {
            // The same reset as in configureScannerController, done already when the choice
            // changes. Picking the recorded entry again leaves the block and its configuration
            // alone.
            std::free(project->deviceBlocks[DEVICE_BLOCK_SCANNER + h]);
            project->deviceBlocks[DEVICE_BLOCK_SCANNER + h] = nullptr;
            project->deviceBlockSizes[DEVICE_BLOCK_SCANNER + h] = 0;
            project->cardState[h] = 0;
        }
        // The head stays the same: its values are saved with the new controller and read back, so
        // the page shows what now applies to it.
        storeHeadSettings();
        loadHeadSettings();
        updateControlStates();
        updateMultiheadRows();
        return;
    }
    // The numbers on offer depend on the port, so choosing another port refills the number list of
    // that signal. The loop covers the pilot laser on the Scanner page as well as the Signals
    // page; entries without a port control are passed over.
    for (int s = 0; s < PORT_SIGNAL_COUNT; ++s) {
        if (signals[s].port && source == signals[s].port) {
            fillBitChoice(portSignal(s));
            return;
        }
    }
}
