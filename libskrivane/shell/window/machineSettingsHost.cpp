/*
 * Fills the machineHost table with functions that reach the main window's toolbars, menu bar, tool
 * names and result callback. The lambdas capture nothing and read shellLayout, mainWindowPtr and
 * engineInitPtr when called, so a bar built after registration is still found. Clearing replaces
 * the whole table with a default one.
 */
#include "shell/window/machineSettingsHost.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "model/engine_init_data.h"
#include "settings/machine/machineServices.h"
#include "model/result_callback.h"
#include "shell/startup/branding.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/keyProfile.h"
#include "shell/window/toolBitmaps.h"
#include "shell/window/toolbarColour.h"

namespace {

// The main window's bar comes first, then the host's, then the one kept in shellLayout, so the
// result can be null.
wxMenuBar *commandMenuBar() {
    if (mainWindowPtr && mainWindowPtr->GetMenuBar()) return mainWindowPtr->GetMenuBar();
    if (engineInitPtr && engineInitPtr->hostMenuBar) return engineInitPtr->hostMenuBar;
    return shellLayout.menuBar;
}

}  // namespace

void registerMachineSettingsHost() {
    machineHost.projectToolbar = [] { return shellLayout.mainToolbar; };
    machineHost.editToolbar = [] { return shellLayout.editToolbar; };
    machineHost.enableHostTool = [](int id, bool enable) {
        auto *bar = static_cast<wxToolBar *>(shellLayout.customTool);
        if (bar && bar->FindById(id)) bar->EnableTool(id, enable);
    };
    machineHost.setToolbarColour = setToolbarBackground;
    machineHost.toolBitmap = getToolBitmap;
    machineHost.toolName = getToolName;
    machineHost.loadTranslations = loadTranslations;
    machineHost.createKeyPanel = [](wxWindow *parent, bool *withMainWindow) -> wxWindow * {
        *withMainWindow = mainWindowPtr != nullptr;
        wxMenuBar *bar = commandMenuBar();
        // The parent window owns the new panel. Without a menu bar the caller gets null.
        return bar ? new KeyProfilePanel(parent, bar) : nullptr;
    };
    machineHost.storeKeyPanel = [](wxWindow *panel, wxConfigBase *config) {
        // The cast is unchecked, so panel must be one that createKeyPanel made.
        return config && static_cast<KeyProfilePanel *>(panel)->save(config);
    };
    machineHost.exportKeyPanel = [](wxWindow *panel, wxConfigBase *config) {
        return static_cast<KeyProfilePanel *>(panel)->profile().save(config, "MainMenu");
    };
    machineHost.importKeyPanel = [](wxWindow *panel, wxConfigBase *config) {
        KeyProfile loaded;
        // Loading into a local profile first leaves the panel unchanged when the load fails.
        if (!loaded.load(config, "MainMenu")) return false;
        static_cast<KeyProfilePanel *>(panel)->setProfile(loaded);
        return true;
    };
    machineHost.resultEvent = [](int event, int a, int b) { callResultCallback(event, a, b, 0, 0, 0.0, nullptr); };
}

void clearMachineSettingsHost() { machineHost = machineSettingsServices{}; }
