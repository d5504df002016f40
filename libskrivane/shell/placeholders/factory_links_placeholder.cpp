// Placeholder until the smart-factory, HERMES and MQTT links exist.
#include "shell/startup_steps.h"

void createFactoryLinks(engineInitData *) {}

void deleteFactoryLinks() {}
