/*
 * Opens the factory links and the marking devices, reporting link states through the drawing
 * canvas when there is one. Both entry points return early without a project, and a link that
 * fails to open does not stop the start-up.
 */
#include "shell/startup/startupLinks.h"

#include <wx/progdlg.h>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "marking/links/factoryLinks.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"

namespace {

bool linksAllowed() { return engineInitPtr && !(engineInitPtr->showUI & SHOWUI_NO_FACTORY_LINKS); }

void showLinkState(int result, int channel) {
    if (switcherPtr && switcherPtr->getDrawCanvas())
        switcherPtr->getDrawCanvas()->setCommunicationState(result, channel);
}

}  // namespace

int startExternalConnections() {
    if (!projectDataPtr) return RUVO_OK;
    const machineSettings &m = projectDataPtr->machine;
    const int32_t flags = m.factoryLinkFlags;
    // This link is on unless its flag switches it off, while the other two need theirs set: with
    // flags 0 only this one is opened.
    if (linksAllowed() && !(flags & FACTORY_LINK_SMART_OFF) && smartSocket) showLinkState(smartSocket->open(), 1);
    if (linksAllowed() && (flags & FACTORY_LINK_MQTT) && mqttSocket) {
        // The credentials must be in place before open() connects with them.
        mqttSocket->setCredentials(readTextField(m.mqttUser, sizeof m.mqttUser),
                                   readTextField(m.mqttPassword, sizeof m.mqttPassword));
        showLinkState(mqttSocket->open(), 0);
    }
    if (linksAllowed() && (flags & FACTORY_LINK_HERMES) && hermesSocket) showLinkState(hermesSocket->open(), 2);
    return RUVO_OK;
}

void openDevicesAtStartup() {
    if (!projectDataPtr || !engineInitPtr) return;
    // The engine publishes itself as the one marking engine once its devices are open.
    dataProcessing *engine =
        dataProcessingPtr ? dataProcessingPtr : new dataProcessing(projectDataPtr, mainWindowPtr, engineInitPtr);
    const wxString message = translate("Opening devices") + "...";
    auto *progress = new wxProgressDialog(translate("Mark"), message, 100, mainWindowPtr, wxPD_APP_MODAL);
    progress->Pulse(message);
    // openDevices gets the address and may change or clear the pointer, so only dialog, not
    // progress, is used afterwards.
    wxWindow *dialog = progress;
    // On failure this also deletes an engine that existed before the call.
    if (!engine->openDevices(&dialog, 0, message, wxString(), engineInitPtr->corrFilePath, 0xFFFFFFFF, engineInitPtr))
        delete engine;
    if (switcherPtr) switcherPtr->getDrawCanvas()->updateMotionPage();
    if (dialog) dialog->Destroy();
}
