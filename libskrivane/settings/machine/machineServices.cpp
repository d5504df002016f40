/*
 * Defines the shared callback table, with each entry null at start.
 */
#include "settings/machine/machineServices.h"

machineSettingsServices machineHost = {};
