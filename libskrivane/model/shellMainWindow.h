// The main window's parts as the rooms below the shell reach them: the
// parent of their dialogs and error boxes, the status bar and its fields,
// the toolbars, the property notebook, the element tree, the icons, where
// the import dialogs start, and the dialogs of the rooms above the canvas
// that canvas tools open (pen settings, user login). The rooms below cannot
// include the shell, so the shell registers the link when the engine is
// loaded and clears it when it is unloaded. While none is registered a link
// that does nothing answers (null, empty): canvases made without a main
// window call it safely, as does a dialog opened after the exit.
#pragma once

#include <wx/string.h>

class EntityPanel;
class wxBitmap;
class wxNotebook;
class wxStatusBar;
class wxToolBar;
class wxWindow;
struct engineInitData;
struct projectData;

class mainWindowLink {
  public:
    virtual ~mainWindowLink();

    // The main window and its parts; each null when not built.
    // The main frame: the parent of dialogs and error boxes.
    virtual wxWindow *mainWindow() const;
    virtual wxStatusBar *statusBar() const;
    virtual wxToolBar *mainToolbar() const;
    // A host's toolbar in place of the main toolbar ("InitCustomTool").
    virtual void *customTool() const;
    // The element property pages.
    virtual wxNotebook *propertyNotebook() const;
    // The element tree.
    virtual EntityPanel *elementTree() const;
    // Field 1 of the status bar (see the shell's setStatusText).
    virtual void setStatusText(const wxString &text, bool temporary);
    // Field 2 of the status bar; from any thread.
    virtual void setProcessStatus(const wxString &text);
    // A factory link's state (channel 0 MQTT, 1 smart interface, 2 HERMES)
    // on the main canvas's link field of the status bar.
    virtual void setCommunicationState(int state, int channel);
    // Where the import dialogs start; null without a switcher.
    virtual wxString *lastImportFolder();
    virtual wxString *lastImportName();
    // The dialogs of the rooms above the canvas that canvas tools open: the
    // pen settings (toggled: closes the open one, else opens one for pen and
    // head, -1 the current ones) and the user login, modally.
    virtual void togglePenSettingsDialog(wxWindow *parent, projectData *project, engineInitData *init, int pen,
                                         int head);
    virtual void showLoginDialog(wxWindow *parent);
    // "icons/<name>.png" beside the engine, else the built-in XPM picture
    // (an empty bitmap without either).
    virtual wxBitmap loadIcon(const char *name, const char *const *fallbackXpm) const;
};

// The registered link, or the one that does nothing.
mainWindowLink &shellMainWindow();
// Registers link (null clears).
void setMainWindowLink(mainWindowLink *link);
