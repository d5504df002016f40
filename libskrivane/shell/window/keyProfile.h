// Keyboard shortcuts of the menu commands: a key profile kept in the
// wxWidgets configuration (group "MainMenu"), the panel on which a user
// changes it, and applying it to the menu bar.
//
// Entries of the group: "name" and "desc" of the profile, then one entry per
// command, "bind<id>-type4660" = "<name>|<description>|<shortcut>|...", each
// shortcut in the toolkit's accelerator text ("Ctrl+N", "F2", "Shift+Alt+X").
#pragma once

#include <wx/arrstr.h>
#include <wx/panel.h>

#include <vector>

class wxConfigBase;
class wxListCtrl;
class wxListEvent;
class wxMenuBar;
class wxTextCtrl;
class wxWindow;

// Type of the commands of a menu bar in the stored entries.
constexpr int KEY_PROFILE_MENU_TYPE = 4660;

struct keyBinding {
    int id = 0;
    wxString name;
    wxString description;
    wxArrayString shortcuts;
};

class KeyProfile {
  public:
    // Every command of the menu bar with its current accelerator.
    static KeyProfile fromMenuBar(wxMenuBar *bar);

    // Reads the group; false when it holds no binding (nothing stored).
    bool load(wxConfigBase *config, const wxString &group);
    // Replaces the group by this profile; false when the configuration failed.
    bool save(wxConfigBase *config, const wxString &group) const;
    // Gives every command of the profile found on the bar the profile's
    // first shortcut (none when the profile has none for it).
    void applyTo(wxMenuBar *bar) const;

    // Replaces the shortcuts of a command (an empty text removes them); false
    // for a command the profile does not hold or a text that is no shortcut.
    bool setShortcut(int id, const wxString &shortcut);
    // The first shortcut of a command, empty when none.
    wxString shortcutOf(int id) const;
    // The command that has this shortcut, 0 when none.
    int commandWithShortcut(const wxString &shortcut) const;

    const std::vector<keyBinding> &bindings() const { return list; }
    wxString name = "MainMenu";
    wxString description;

  private:
    keyBinding *find(int id);
    std::vector<keyBinding> list;
};

// A shortcut text in the toolkit's form ("ctrl-n" -> "Ctrl+N"); empty when
// the text names no key.
wxString normaliseShortcut(const wxString &text);

// After the menu bar is installed: loads "MainMenu" from the application's
// configuration and applies it; without a stored profile the menu's own
// accelerators stay.
void loadKeyProfile(wxMenuBar *bar, wxWindow *frame);

// The page on which a user sees and changes the shortcuts: the commands of
// the menu bar with their shortcuts, a field that takes the keys pressed,
// and buttons to assign and remove.
class KeyProfilePanel : public wxPanel {
  public:
    KeyProfilePanel(wxWindow *parent, wxMenuBar *bar);

    // Assigns to the selected command what the key field shows.
    bool assignToSelection();
    // Removes the shortcut of the selected command.
    void removeFromSelection();
    // Selects the command's row; false when it is not listed.
    bool selectCommand(int id);
    // The key field's text ("Ctrl+M"); typing keys into the field sets it.
    void setKeyText(const wxString &text);
    // Stores the profile under "MainMenu" and applies it to the bar.
    bool save(wxConfigBase *config);

    const KeyProfile &profile() const { return edited; }
    // Shows and edits these bindings from now on (an imported file):
    // commands of the menu bar the profile does not know keep their keys.
    void setProfile(const KeyProfile &profile);

  private:
    void fillList();
    void onKeyDown(wxKeyEvent &event);
    int selectedCommand() const;

    wxMenuBar *menuBar;
    KeyProfile edited;
    wxListCtrl *list;
    wxTextCtrl *keyField;
};
