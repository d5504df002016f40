// The commands of the main window as the rooms below the shell reach them:
// post a menu command, the state of the commands on the menus and toolbars
// (and the user's privileges that decide it), the element plug-in tools,
// the element templates, the stored hardware preset, the "Start Video" item
// and the raster import. The rooms below cannot include the shell, so the
// shell registers the link when the engine is loaded and clears it when it
// is unloaded. While none is registered a link that does nothing answers
// (null, false, empty): canvases made without a main window call it safely,
// as does a dialog opened after the exit.
#pragma once

#include <wx/string.h>

#include <map>

class wxMenuItem;
struct projectData;

class commandsLink {
  public:
    virtual ~commandsLink();

    // Queues the menu command id to the switcher (any thread).
    virtual void postCommand(int id);
    // Enables or disables the command on the menu bar and the edit toolbar.
    virtual void enableCommand(int id, bool enable);
    // The element plug-in tools of the main toolbar.
    virtual void enablePluginTools(bool mayEdit, bool haveSelection);
    // Menu-item id -> element template name; null before the templates are read.
    virtual const std::map<int, wxString> *templateTable() const;
    // Posts the stored hardware preset's command to the switcher.
    virtual void selectStoredPreset();
    // The "Start Video" check item; null when hidden or not built.
    virtual wxMenuItem *startVideoItem() const;
    virtual void updateVisionMenu(bool enable);
    virtual void applyUserPrivileges(projectData *project);
    virtual void importRasterImage();
};

// The registered link, or the one that does nothing.
commandsLink &shellCommands();
// Registers link (null clears).
void setCommandsLink(commandsLink *link);
