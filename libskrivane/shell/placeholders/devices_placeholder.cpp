// Placeholder until the marking engine and its devices exist: the project
// settings never ask for devices at start-up and nothing is marking.
#include "shell/startup_steps.h"

void openDevicesIfConfigured(engineInitData *) {}

void postStartupCommands(engineInitData *) {}

void stopMarkingAndDevices() {}
