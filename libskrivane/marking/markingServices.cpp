#include "marking/markingServices.h"

// Filled in by the parts of the engine that provide the services.
markingServices markingHost = {};
