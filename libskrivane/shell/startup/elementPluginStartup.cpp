#include "shell/startup/elementPluginStartup.h"

#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "elements/entitySliceGroup.h"
#include "marking/elementPluginHost.h"
#include "model/elements/entityServices.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/plugins/pluginHostBinding.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "shell/window/buildMainUi.h"

int elementPluginCount() {
    if (!priPluginLibs) return -1;
    size_t count = 0;
    for (const drvxExternalIOLibs *list : {priPluginLibs, addPluginLibs, postPluginLibs, inputPluginLibs})
        if (list) count += list->count();
    return int(count);
}

namespace {

// The folders searched, each with why it gave nothing, so that the user sees
// where the plug-ins were expected.
wxString searchedPluginFolders(const wxString &baseDir) {
    const wxString base = baseDir.empty() ? engineLibraryDir() : baseDir;
    wxString text = "\r\n\r\n" + translate("No element plug-in was found in these folders:");
    for (const char *folder : {"priplugins", "addplugins", "postplugins", "inputplugins"}) {
        const wxString path = joinPath(base, folder);
        text += "\r\n" + path + " (" + (wxDirExists(path) ? translate("no plug-in") : translate("missing")) + ")";
    }
    return text;
}

}  // namespace

int createEngineElementPlugins(projectData *project, engineInitData *init, bool withPlugins, const wxString &baseDir) {
    // The lists live until the exit: a user interface built again in the
    // same run (its frame was closed) keeps them, since elements may still
    // be bound to their libraries.
    // A plug-in's changed element hands its parameters to its copies in slices.
    entityHost.applyParamsToSlices = &applyParamsToSlices;
    if (priPluginLibs) {
        connectElementPluginCalls();
        connectPluginPanels();
        return elementPluginCount();
    }
    const bool scan = withPlugins && !(init && init->noPlugins);
    if (scan) {
        createElementPluginLists(project, init, baseDir);
    } else {
        releaseElementPluginLists();
        for (drvxExternalIOLibs **list : {&priPluginLibs, &addPluginLibs, &postPluginLibs, &inputPluginLibs})
            *list = new drvxExternalIOLibs();
        connectPluginHost();
    }
    connectElementPluginCalls();
    connectPluginPanels();
    const int count = elementPluginCount();
    writeLog(3, "Element plug-ins: %d", count);
    // The typical cause is a wrong working directory; the user interface is
    // built all the same, without plug-in tools.
    if (scan && count == 0)
        ruvoMessageBox(nullptr, isMessageBoxEnabled(init),
                       translate("FATAL ERROR!\r\n\r\nThe software could not be fully initialised and therefore will "
                                 "not work properly.\r\nPlease check if the correct working directory is used!") +
                           searchedPluginFolders(baseDir),
                       translate("Error"), wxOK | wxICON_ERROR);
    return count;
}

void releaseEngineElementPlugins() {
    entityHost.applyParamsToSlices = nullptr;
    disconnectElementPluginCalls();
    // The libraries take their panels with them before their code goes.
    releaseElementPluginLists();
    disconnectPluginPanels();
}
