/*
 * Builds the machine-settings dialog page by page and routes its control events into OnCommand,
 * which refreshes what is enabled and then acts on the control's id. Leaving a connected field or
 * turning a spin control is passed on as if Enter had been pressed. Apply gathers the pages into
 * the project's machine record, saves it and tells the host. The global userPrivilegeInfo changes
 * while the dialog is open, so its value on opening is kept for Cancel to put back.
 */
#include "settings/machine/DlgMachineSettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "model/error_text.h"
#include "model/files/userFile.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "settings/admin/adminServices.h"
#include "settings/admin/hmiUserMgmntPanel.h"
#include "model/engine_init_data.h"
#include "settings/machine/machineServices.h"
#include "model/accounts/user_accounts.h"

// clang-format off
wxBEGIN_EVENT_TABLE(DlgMachineSettings, DlgBase)
    EVT_BUTTON(wxID_ANY, DlgMachineSettings::OnCommand)
    EVT_COMBOBOX(wxID_ANY, DlgMachineSettings::OnCommand)
    EVT_CHOICE(wxID_ANY, DlgMachineSettings::OnCommand)
    EVT_TEXT_ENTER(wxID_ANY, DlgMachineSettings::OnCommand)
    EVT_CHECKBOX(wxID_ANY, DlgMachineSettings::OnCommand)
    EVT_SPINCTRL(wxID_ANY, DlgMachineSettings::OnSpin)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
constexpr int kUserLoginTool = 1087;
constexpr int kMachineSettingsEvent = 18;
}  // namespace

int showMachineSettingsDialog(projectData *project, wxWindow *parent, engineInitData *init) {
    auto *dialog = new DlgMachineSettings(project, parent, translate("Machine settings"), init);
    const int result = dialog->ShowModal();
    delete dialog;
    return result;
}

DlgMachineSettings::DlgMachineSettings(projectData *project, wxWindow *parent, const wxString &title,
                                       engineInitData *init)
    : DlgBase(parent, wxID_ANY, title, init, wxDefaultPosition, wxDefaultSize, wxCAPTION), project(project) {
    if (parent) SetFont(parent->GetFont());
    images = new wxImageList(25, 25, true);
    auto *top = new wxBoxSizer(wxVERTICAL);
    book = new DlgBaseRootBook(this, wxID_ANY);
    top->Add(book, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, top, wxAPPLY | wxCANCEL);

    // The builders run before updateControls, which uses controls of several pages without a test;
    // the maintenance page alone may be missing.
    buildUiPage();
    buildToolbarPage();
    buildMenuPage();
    buildUsersPage();
    buildFactoryPage();
    // With bit 0x20 of showUI2 set, maintenancePage stays null, which the code below tests before
    // using it. A null init shows both optional pages.
    const bool withMaintenance = !(init && (init->showUI2 & 0x20));
    if (withMaintenance) buildMaintenancePage();

    book->AddPage(uiPage, translate("User interface"));
    book->AddPage(toolbarPage, translate("Toolbars"));
    book->AddPage(menuPage, translate("Menus"));
    // The factory page is built even when bit 0x400 leaves it out, because updateFactoryControls
    // and applyFactoryPage are called without a test. As a child of the book it must then be
    // hidden.
    if (!(init && (init->showUI & 0x400)))
        book->AddPage(factoryPage, translate("Smart Factory"));
    else
        factoryPage->Hide();
    if (maintenancePage) book->AddPage(maintenancePage, translate("Predictive Maintenance"));
    book->AddPage(usersPage, translate("Users"));

    SetSizer(top);
    top->Fit(this);
    showToolbarLists();
    updateControls();
    Centre(wxBOTH);
}

// The image list is no window, so it is not destroyed with the dialog's children.
DlgMachineSettings::~DlgMachineSettings() { delete images; }

// The grid has no owner until finishPage hands it to the page, so each newPage needs its
// finishPage, called once the grid is filled.
wxScrolledWindow *DlgMachineSettings::newPage(wxGridBagSizer **grid) {
    auto *page = new wxScrolledWindow(book, wxID_ANY);
    *grid = new wxGridBagSizer(4, 4);
    return page;
}

void DlgMachineSettings::finishPage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    auto *outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxEXPAND | wxALL, 8);
    // The page owns and lays out its sizer; fitting only sizes the page.
    page->SetSizer(outer);
    fitScrolledPage(this, page, outer);
}

// Numbers and names arrive on Enter and when the field is left, so a value
// typed and left counts as entered.
void DlgMachineSettings::connectInput(wxWindow *control) {
    control->Bind(wxEVT_KILL_FOCUS, &DlgMachineSettings::OnKillFocus, this);
}

void DlgMachineSettings::buildUsersPage() {
    wxGridBagSizer *grid;
    usersPage = newPage(&grid);
    userManagement = new wxCheckBox(usersPage, ID_USER_MANAGEMENT, translate("Enable User Privilege Management"));
    // Must be read before the first updateControls, which writes the check box into the global.
    userManagementAtOpen = userPrivilegeInfo.userManagementEnabled;
    userManagement->SetValue(userManagementAtOpen);
    grid->Add(userManagement, wxGBPosition(0, 1));
    userPanel = new hmiUserMgmntPanel(usersPage, init && init->virtualKeyboard);
    grid->Add(userPanel, wxGBPosition(1, 1), wxGBSpan(1, 1), wxEXPAND);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    finishPage(usersPage, grid);
}

// OnCommand gets the field's own id, so a connected field must not share an id with an action in
// its switch.
void DlgMachineSettings::OnKillFocus(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    command.SetEventObject(event.GetEventObject());
    OnCommand(command);
    // Focus events have to be skipped, or the native control misses the change of focus.
    event.Skip();
}

void DlgMachineSettings::OnSpin(wxSpinEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    command.SetEventObject(event.GetEventObject());
    command.SetInt(event.GetInt());
    OnCommand(command);
}

void DlgMachineSettings::OnCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    // Both branches call updateControls before the switch, since it copies the user-management box
    // into userPrivilegeInfo, where apply() reads it. A true result from maintenanceValueCommand
    // brings a second refresh.
    if (maintenancePage) {
        maintenanceCommand(id);
        updateControls();
        if (maintenanceValueCommand(id)) updateControls();
    } else {
        updateControls();
    }
    switch (id) {
        case ID_TOOLBAR_COLOUR: chooseToolbarColour(); break;
        case ID_TOOLBAR_CHOICE: showToolbarLists(); break;
        case ID_MOVE_TO_HIDDEN: moveTool(true); break;
        case ID_MOVE_TO_USED: moveTool(false); break;
        case ID_KEY_EXPORT: exportKeys(); break;
        case ID_KEY_IMPORT: importKeys(); break;
        case wxID_APPLY:
        case wxID_OK: apply(); break;
        case wxID_CANCEL: cancel(); break;
        default:
            // The five browse buttons have consecutive ids, so 7052 gives row 2.
            if (id >= ID_MENU_BROWSE && id < ID_MENU_BROWSE + 5) browseExecutable(id - ID_MENU_BROWSE);
            break;
    }
}

void DlgMachineSettings::updateControls() {
    // The users page follows the right to manage users, not the right to
    // edit geometry: otherwise any editor could grant themself every right.
    const bool manage = isPrivilegeAllowed(PRIVILEGE_MANAGE_USERS);
    userManagement->Enable(manage);
    userPrivilegeInfo.userManagementEnabled = userManagement->GetValue();
    userPanel->Enable(manage && userManagement->GetValue());
    updateFactoryControls();
    // Row 0 is a valid selection; -1 means none.
    moveToHidden->Enable(usedSelected >= 0);
    moveToUsed->Enable(hiddenSelected >= 0);
    if (maintenancePage) updateMaintenanceControls();
}

void DlgMachineSettings::apply() {
    machineSettings &m = project->machine;
    if (userManagement->GetValue())
        hmiUserMgmntPanel::storeUserFile(this);
    else
        deleteUserFile();
    const bool login = userPrivilegeInfo.userManagementEnabled;
    // The host may offer a toolbar, a function that enables the tool, or neither. The toolbar
    // comes first, and a bar without the login tool is left alone.
    wxToolBar *bar = machineHost.projectToolbar ? machineHost.projectToolbar() : nullptr;
    if (bar) {
        if (bar->FindById(kUserLoginTool)) bar->EnableTool(kUserLoginTool, login);
    } else if (machineHost.enableHostTool) {
        machineHost.enableHostTool(kUserLoginTool, login);
    }
    applyUiPages();
    applyFactoryPage();
    // A refused maintenance page keeps the dialog open: the machine-settings file is not written,
    // the project is not marked and the host gets no event.
    if (maintenancePage && !applyMaintenancePage()) return;
    storeToolLists();
    // A failed write leaves the values in memory; the user learns it failed.
    const int rc = saveMachineSettings(init, &m);
    if (rc != RUVO_OK) showErrorBox(rc, nullptr, nullptr, this, getMachineSettingsPath());
    // Done even after a failed write, because the record in memory has taken the new values.
    markProjectChanged();
    // The host is told while the dialog still exists, before the modal loop ends.
    if (machineHost.resultEvent) machineHost.resultEvent(kMachineSettingsEvent, 1, 1);
    endDialog(wxID_OK);
}

void DlgMachineSettings::cancel() {
    // The users page switches the management on and off as it is clicked;
    // Cancel leaves it as it was, or a user who tried the box and cancelled
    // would be held to rights that no stored user list grants.
    userPrivilegeInfo.userManagementEnabled = userManagementAtOpen;
    if (toolbarColour) {
        // The record packs the colour as 0x00BBGGRR: 0x336699 gives red 153, green 102 and blue
        // 51.
        const uint32_t c = project->machine.toolbarColour;
        setToolbarsColour(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    if (machineHost.resultEvent) machineHost.resultEvent(kMachineSettingsEvent, 1, 0);
    endDialog(wxID_CANCEL);
}

// Ends the modal loop; shown without one (a host's own loop), the code is
// kept for the caller.
void DlgMachineSettings::endDialog(int code) {
    // SetReturnCode does not hide the dialog; that is left to the host's loop.
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}

void DlgMachineSettings::setToolbarsColour(const wxColour &colour) {
    // Each getter may be empty or give null, so a missing toolbar does not keep the other from
    // being coloured.
    for (auto get : {machineHost.projectToolbar, machineHost.editToolbar}) {
        wxToolBar *bar = get ? get() : nullptr;
        if (!bar) continue;
        if (machineHost.setToolbarColour)
            machineHost.setToolbarColour(bar, colour);
        else
            bar->SetBackgroundColour(colour);
        // A new background colour does not repaint the bar by itself.
        bar->Refresh();
    }
}
