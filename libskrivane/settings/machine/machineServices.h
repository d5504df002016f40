// What the machine settings dialog reaches of the shell: the two toolbars
// and the host's tool object, the tools' pictures and names, the key
// profile panel of the main menu, the translations and the host's result
// callback. The shell fills the entries when it builds its main window; an
// empty entry means the shell has no such thing (no toolbar, no menu bar).
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

class wxColour;
class wxConfigBase;
class wxToolBar;
class wxWindow;

struct machineSettingsServices {
    wxToolBar *(*projectToolbar)();
    wxToolBar *(*editToolbar)();
    // Enables or disables a tool on the host's tool object ("InitCustomTool").
    void (*enableHostTool)(int id, bool enable);
    void (*setToolbarColour)(wxToolBar *bar, const wxColour &colour);
    wxBitmap (*toolBitmap)(int id);
    wxString (*toolName)(wxWindow *window, int id);
    // Loads the catalogue of a language code (empty: the system's language).
    void (*loadTranslations)(const wxString &code);
    // The shortcut panel of the main menu bar (the engine's own, else the
    // host's); null when there is neither. withMainWindow tells whether the
    // engine has a main window of its own.
    wxWindow *(*createKeyPanel)(wxWindow *parent, bool *withMainWindow);
    // Stores the panel's bindings under "MainMenu" of config and gives them
    // to the menu bar.
    bool (*storeKeyPanel)(wxWindow *panel, wxConfigBase *config);
    // Writes the panel's bindings under "MainMenu" of config (group replaced).
    bool (*exportKeyPanel)(wxWindow *panel, wxConfigBase *config);
    // Reads "MainMenu" of config into the panel, which shows them at once.
    bool (*importKeyPanel)(wxWindow *panel, wxConfigBase *config);
    // The host's result callback.
    void (*resultEvent)(int event, int a, int b);
};

extern machineSettingsServices machineHost;
