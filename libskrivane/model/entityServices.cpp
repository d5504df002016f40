/*
 * Holds the shared callback table; an unset hasElementTree callback counts as false.
 */
#include "model/entityServices.h"

entityHostServices entityHost = {};

bool hasElementTree() { return entityHost.hasElementTree && entityHost.hasElementTree(); }
