// The Settings menu's dialogs as the menu opens them: the project settings
// (also on first use) and the machine settings. Both dialogs change what the
// rest of the shell shows or has open, so the commands bring the views,
// privileges, maintenance state and factory links back in line afterwards.
#include "canvas/DrawCanvas.h"
#include "marking/links/factoryLinks.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/project/DlgProjectSettings.h"
#include "shell/startup/startupLinks.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "shell/window/undoSteps.h"

bool DrawCanvasSwitcher::runSettingsCommand(int id) {
    switch (id) {
        case ID_MAINWIN_PROJECT_SETTINGS:
        case ID_MAINWIN_PROJECT_SETTINGS_FIRST: {
            writeLog(1, "Menu ID_MAINWIN_PROJECT_SETTINGS %d", id);
            // Loading a head opens its controller again, which would close
            // the devices under a mark dialog or a run.
            if (isMarkDialogOpen()) {
                ruvoMessageBox(nullptr, true,
                               translate("The project settings cannot be opened while the mark dialogue is open."),
                               translate("Warning"), wxOK | wxICON_EXCLAMATION, this);
                return true;
            }
            drawCanvas->stopVideo();
            // The undo step is taken before the dialog so that everything it
            // stores, OK'd page by page, comes back with one undo.
            addUndoStep(this, translate("Project Settings"), true, 0, nullptr);
            {
                DlgProjectSettings dialog(project, this, translate("Project settings"),
                                          id == ID_MAINWIN_PROJECT_SETTINGS_FIRST, engine);
                // Settings are part of the project: changed ones are worth
                // saving even while the project holds no element yet.
                if (dialog.ShowModal() == wxID_OK) {
                    projectSettingsChanged = true;
                    projectSavedFlag = false;
                }
            }
            checkMaintenance(&project->machine, true);
            drawCanvas->updateMotionPage();
            drawCanvas->startVideo(parentWindow);
            switchToView(engine && (engine->showUI & SHOWUI_3D) ? VIEW_3D : VIEW_TOP);
            drawCanvas->refreshPluginPanel();
            applyUserPrivileges(project);
            return true;
        }
        case ID_MAINWIN_MACHINE_SETTINGS:
            writeLog(1, "Menu ID_MAINWIN_MACHINE_SETTINGS");
            // The dialog may change addresses and credentials of the links:
            // they are opened again from the stored values afterwards.
            if (smartSocket) smartSocket->close();
            if (mqttSocket) mqttSocket->close();
            if (hermesSocket) hermesSocket->close();
            showMachineSettingsDialog(project, this, engine);
            checkMaintenance(&project->machine, true);
            startExternalConnections();
            updateProjectorWindow();
            applyUserPrivileges(project);
            drawCanvas->refreshPluginPanel();
            refreshViews(false, false);
            return true;
        default:
            return false;
    }
}
