// Visibility of the stand-ins' entry points. Their signatures are those of
// the shared plug-in interface header.
#pragma once

#include "skrv_plugin_api.h"

#define STANDIN_API extern "C" __attribute__((visibility("default")))
