/*
 * Holds the one table of host calls, with each entry null at first.
 */
#include "model/elements/entityServices.h"

entityHostServices entityHost = {};

bool hasElementTree() { return entityHost.hasElementTree && entityHost.hasElementTree(); }
