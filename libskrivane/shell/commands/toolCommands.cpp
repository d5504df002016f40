// The tool commands of the Help menu: the bug report, the projector
// adjustment, the firmware tool of the scanner cards and the custom programs
// the machine settings name.
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "canvas/ProjectionWin.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"
#include "settings/admin/Bugreport.h"
#include "settings/admin/DlgProjection.h"
#include "model/engine_init_data.h"
#include "shell/commands/devicePluginConfig.h"
#include "shell/commands/programLauncher.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"

namespace {

// The firmware tool's file beside the engine library.
const char kFirmwareTool[] = "Quenfold";

// The projector adjustment between two of its commands; forgotten when the
// dialog goes with its parent.
wxWeakRef<DlgProjection> projectionDialog;

std::string toUtf8(const wxString &text) { return std::string(text.utf8_str()); }

// A tool command that cannot do anything says why, once.
void tellWhyNothingHappens(wxWindow *parent, engineInitData *engine, const wxString &why) {
    ruvoMessageBox(nullptr, isMessageBoxEnabled(engine), why, translate("Information"), wxOK | wxICON_INFORMATION,
                   parent);
}

}  // namespace

bool DrawCanvasSwitcher::runToolCommand(int id) {
    if (id >= ID_MAINWIN_CUSTOM_PROGRAM_FIRST && id <= ID_MAINWIN_CUSTOM_PROGRAM_LAST) {
        runCustomProgram(id);
        return true;
    }
    switch (id) {
        case ID_MAINWIN_BUGREPORT:
            // The switcher's own generator: it knows the file imported last.
            if (bugreport) bugreport->generate(this, project);
            return true;
        case ID_MAINWIN_ADJUST_PROJECTOR: {
            DlgProjection *dialog = projectionDialog;
            if ((dialog && dialog->IsShown()) || projectorWindow) {
                DlgProjection::toggle(&dialog, this, engine, project, projectorWindow);
                projectionDialog = dialog;
                return true;
            }
            // Without a projector window there is nothing to adjust; the
            // user learns why, a host by the code.
            const bool configured = project && (project->machine.projectionFlags & 0x1);
            writeLog(1, "Menu ID_MAINWIN_ADJUST_PROJECTOR: no projector window");
            tellWhyNothingHappens(this, engine,
                                  configured ? translate("The projector window could not be opened, so there is "
                                                         "nothing to adjust.")
                                             : translate("No projector is configured: switch on \"Use "
                                                         "preview-projector\" in the machine settings first."));
            setCommandResult(RUVO_ERROR_NO_DEVICE);
            return true;
        }
        case ID_MAINWIN_FIRMWARE_TOOL:
            setCommandResult(startFirmwareTool());
            return true;
        default:
            return false;
    }
}

int DrawCanvasSwitcher::startFirmwareTool() {
    wxString interfaceText, password;
    const int kind = getScannerCardConnection(this, project, &interfaceText, &password);
    if (kind == 0) {
        writeLog(1, "Menu ID_MAINWIN_FIRMWARE_TOOL: no scanner card the tool serves");
        tellWhyNothingHappens(this, engine,
                              translate("The firmware tool serves none of the scanner cards of this project."));
        return RUVO_ERROR_NO_DEVICE;
    }
    // Looked for before the card is let go: a tool that is not there must
    // not cost the user the open devices.
    const std::string tool = toUtf8(joinPath(engineLibraryDir(), kFirmwareTool));
    if (access(tool.c_str(), X_OK) != 0) {
        writeLog(1, "Menu ID_MAINWIN_FIRMWARE_TOOL: %s is missing", tool.c_str());
        tellWhyNothingHappens(this, engine,
                              wxString::Format(translate("The firmware tool is not installed: %s cannot be run."),
                                               wxString::FromUTF8(tool)));
        return RUVO_ERROR_OPEN_FILE;
    }
    // The tool takes the card: the engine lets go of it first, after the
    // runs that use it have ended.
    if (dataProcessingPtr) {
        endMarkingRuns();
        if (dataProcessing *e = dataProcessingPtr) {
            e->closeDevices(nullptr, false, false);
            delete e;
            if (dataProcessingPtr == e) dataProcessingPtr = nullptr;
        }
    }
    const std::vector<std::string> argv = {tool, "-m", std::to_string(kind), "-i", toUtf8(interfaceText)};
    writeLog(3, "Firmware tool: -m %d -i %s", kind, static_cast<const char *>(interfaceText.utf8_str()));
    // The password is for the tool alone: its input, not its command line.
    const int started =
        launchProgram(argv, std::string(), password.empty() ? std::string() : toUtf8(password) + "\n", false);
    if (started != RUVO_OK)
        tellWhyNothingHappens(this, engine,
                              wxString::Format(translate("The firmware tool %s could not be started."),
                                               wxString::FromUTF8(tool)));
    return started;
}

int DrawCanvasSwitcher::runCustomProgram(int id) {
    wxBusyCursor busy;
    wxMenuBar *bar = shellLayout.menuBar;
    wxMenuItem *item = bar ? bar->FindItem(id) : nullptr;
    if (!item) return RUVO_ERROR_NOT_APPLICABLE;
    // The main window keeps the program's path in the item's help text.
    const wxString path = item->GetHelp();
    wxString folder, name;
    ruvo_path_split(path, folder, name);
    const int index = id - ID_MAINWIN_CUSTOM_PROGRAM_FIRST;
    const int flags = project ? project->machine.customProgramFlags[index] : 0;
    writeLog(3, "Custom program %d: %s", index + 1, static_cast<const char *>(path.utf8_str()));
    // Only the program runs in its folder; the engine's stays where it is.
    launchProgram({toUtf8(path)}, toUtf8(folder), std::string(), (flags & wxEXEC_SYNC) != 0);
    return RUVO_OK;
}
