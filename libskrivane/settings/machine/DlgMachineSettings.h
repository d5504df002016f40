// The modal dialog "Machine settings": user-interface switches, language
// and shortcuts, the two toolbars' colour and hidden tools, five custom menu
// commands, the factory links, predictive maintenance and user management.
// It edits machineSettings of the project in place; Apply stores the pages
// into the record, writes the machine-settings file and ends with wxID_OK,
// Cancel ends with wxID_CANCEL. The host learns either through result event
// 18 with (1, 1) or (1, 0).
#pragma once

#include <wx/string.h>

#include <map>
#include <vector>

#include "dialogs/DlgBase.h"

class hmiUserMgmntPanel;
class ruvoFloatCtrl;
class ruvoSpinCtrl;
class ruvoTextCtrl;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxGridBagSizer;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxScrolledWindow;
class wxSpinEvent;
class wxStaticText;
class wxWindow;
struct maintenanceRecord;
struct projectData;

// Shows the dialog modally over parent with the translated title "Machine
// settings" and deletes it; wxID_OK after Apply, wxID_CANCEL after Cancel.
// The caller closes the factory links before and starts them again after.
int showMachineSettingsDialog(projectData *project, wxWindow *parent, engineInitData *init);

class DlgMachineSettings : public DlgBase {
  public:
    enum {
        ID_TREE_IN_TAB = 7000, ID_NO_START_WARNING, ID_KEEP_LOOP, ID_PREVIEW_PROJECTOR, ID_HIDE_SUPPORT,
        ID_NO_CENTRE, ID_NO_3D, ID_LANGUAGE, ID_KEY_EXPORT, ID_KEY_IMPORT,
        ID_TOOLBAR_COLOUR, ID_TOOLBAR_CHOICE, ID_HIDDEN_LIST, ID_USED_LIST, ID_MOVE_TO_HIDDEN, ID_MOVE_TO_USED,
        ID_MENU_TEXT = 7030, ID_MENU_EXEC = 7040, ID_MENU_BROWSE = 7050, ID_MENU_WAIT = 7060,
        ID_USER_MANAGEMENT = 7070,
        ID_MACHINE_NAME = 7080, ID_SMART, ID_MQTT, ID_MQTT_BROKER, ID_MQTT_PORT, ID_MQTT_USER, ID_MQTT_PASSWORD,
        ID_TOPIC_BASE, ID_HERMES, ID_HERMES_PREV_IP, ID_HERMES_PREV_PORT, ID_HERMES_NEXT_PORT, ID_CONVEYOR_OUTPUT,
        ID_CONVEYOR_AXIS, ID_CONVEYOR_DIRECTION, ID_TRANSPORT_DISTANCE, ID_HERMES_REMOTE,
        ID_HEAD_CHOICE = 7200,
        // Head rows 0..4 and motion rows (controller c: 7300 + 20 c + row 0..2), each with
        // check +0, warning +1, halt +2, actual +3.
        ID_HEAD_ROW = 7210, ID_MOTION_ROW = 7300, ID_MOTION_AXIS = 7400,
    };

    DlgMachineSettings(projectData *project, wxWindow *parent, const wxString &title, engineInitData *init);
    ~DlgMachineSettings() override;

    void OnCommand(wxCommandEvent &event);
    void OnKillFocus(wxFocusEvent &event);
    void OnSpin(wxSpinEvent &event);
    void OnListSelected(wxListEvent &event);
    void OnListDeselected(wxListEvent &event);
    void updateControls();

    void showToolbarLists();
    void storeToolLists();
    void addToolIcon(int id);
    void showMaintenanceValues();
    void storeMaintenanceValues();

    // The controls, for the pages' code and for tests.
    DlgBaseRootBook *book = nullptr;
    wxScrolledWindow *uiPage = nullptr, *toolbarPage = nullptr, *menuPage = nullptr, *usersPage = nullptr,
                     *factoryPage = nullptr, *maintenancePage = nullptr;
    wxCheckBox *generalChecks[6] = {};  // in the order of generalFlagBits
    wxCheckBox *previewProjector = nullptr;
    wxChoice *language = nullptr;
    wxWindow *keyPanel = nullptr;
    wxButton *keyExport = nullptr, *keyImport = nullptr;
    wxButton *toolbarColour = nullptr;
    wxChoice *toolbarChoice = nullptr;
    wxListCtrl *hiddenList = nullptr, *usedList = nullptr;
    wxButton *moveToHidden = nullptr, *moveToUsed = nullptr;
    ruvoTextCtrl *menuText[5] = {}, *menuExec[5] = {};
    wxButton *menuBrowse[5] = {};
    wxCheckBox *menuWait[5] = {};
    wxCheckBox *userManagement = nullptr;
    hmiUserMgmntPanel *userPanel = nullptr;
    // Smart factory.
    ruvoTextCtrl *machineName = nullptr, *mqttBroker = nullptr, *mqttUser = nullptr, *mqttPassword = nullptr,
                 *topicBase = nullptr, *hermesPrevIp = nullptr;
    wxCheckBox *smartInterface = nullptr, *mqtt = nullptr, *hermes = nullptr, *hermesRemote = nullptr;
    ruvoSpinCtrl *mqttPort = nullptr, *hermesPrevPort = nullptr, *hermesNextPort = nullptr;
    wxStaticText *topicLabel = nullptr;
    std::vector<wxWindow *> mqttControls, hermesControls;
    wxChoice *conveyorOutput = nullptr, *conveyorAxis = nullptr, *conveyorDirection = nullptr;
    ruvoFloatCtrl *transportDistance = nullptr;
    // Predictive maintenance: head rows (total, working, operation, marking hours, marking).
    wxChoice *headChoice = nullptr;
    struct maintenanceRow {
        wxCheckBox *check = nullptr;
        ruvoSpinCtrl *warning = nullptr, *halt = nullptr;
        ruvoFloatCtrl *actual = nullptr;
        wxStaticText *unit = nullptr;
    };
    maintenanceRow headRows[5];
    maintenanceRow motionRows[2][3];  // total hours, working hours, operation
    wxCheckBox *motionAxes[2][4] = {};
    int headShown = 0;
    // What each counter field showed last; only a changed text is stored.
    std::map<const wxWindow *, wxString> shownActuals;

    static const int32_t generalFlagBits[6];

  private:
    void buildUiPage();
    void buildToolbarPage();
    void buildMenuPage();
    void buildUsersPage();
    void buildFactoryPage();
    void buildMaintenancePage();
    wxScrolledWindow *newPage(wxGridBagSizer **grid);
    void finishPage(wxScrolledWindow *page, wxGridBagSizer *grid);
    void connectInput(wxWindow *control);

    void apply();
    void cancel();
    // The user management as it was when the dialog opened.
    bool userManagementAtOpen = false;
    void endDialog(int code);
    void applyUiPages();
    void applyFactoryPage();
    bool applyMaintenancePage();
    void updateFactoryControls();
    void updateMaintenanceControls();
    void maintenanceCommand(int id);
    bool maintenanceValueCommand(int id);
    void chooseToolbarColour();
    void moveTool(bool toHidden);
    void exportKeys();
    void importKeys();
    void browseExecutable(int row);
    void setToolbarsColour(const wxColour &colour);

    projectData *project;
    // Toolbar page state.
    int toolbarShown = -1;
    long hiddenSelected = -1, usedSelected = -1;
    std::vector<int> hiddenIds[2], usedIds[2];
    wxImageList *images = nullptr;
    std::map<int, int> imageOfTool;

    wxDECLARE_EVENT_TABLE();
};
