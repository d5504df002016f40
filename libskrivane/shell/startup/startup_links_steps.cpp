// The start-up sequence's steps for the factory links, the devices and the
// first menu commands.
#include "marking/dataProcessing.h"
#include "marking/links/factoryLinks.h"
#include "markui/info/infoWindowHooks.h"
#include "markui/mark/DlgMarkBase.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "shell/startup/startupLinks.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"

void createFactoryLinks(engineInitData *) {
    deleteFactoryLinks();
    smartSocket = new SmartSocket;
    hermesSocket = new HermesSocket;
    mqttSocket = new MQTTSocket;
    traceLog = new TraceLog;
    // Every link speaks under the machine name of the machine settings; the
    // computer's host name stands in only while none is set.
    if (projectDataPtr) {
        const uint8_t *name = projectDataPtr->machine.machineName;
        mqttSocket->setClientId(name);
        traceLog->setMachineName(name);
    }
    installFactoryLinkHooks();
    installInfoWindowHooks();
    installMarkDialogServices();
    startExternalConnections();
}

void deleteFactoryLinks() {
    // HERMES first: its thread hands notifications on to the smart interface.
    delete hermesSocket;
    hermesSocket = nullptr;
    delete mqttSocket;
    mqttSocket = nullptr;
    delete smartSocket;
    smartSocket = nullptr;
    delete traceLog;
    traceLog = nullptr;
}

void openDevicesIfConfigured(engineInitData *) {
    if (projectDataPtr && (projectDataPtr->settings.settingsFlags & 0x2000)) openDevicesAtStartup();
}

void postStartupCommands(engineInitData *init) {
    if (!switcherPtr) return;
    postMenuCommand(switcherPtr, ID_MAINWIN_START_VIDEO);
    if (init && (init->customOperation == 1 || init->customOperation == 3))
        postMenuCommand(switcherPtr, ID_MAINWIN_PROC_MARKSTART);
}

void stopMarkingAndDevices() {
    if (switcherPtr) switcherPtr->stopMarking();
    closeMarkingEngine();
}
