// Element type ids, element flags and pen-slot constants: those that
// element plug-ins share come from the plug-in interface, the engine's own
// are added here.
#pragma once

#include <cstdint>

#include "skrv_plugin_api.h"

// Element flags that only the engine reads.
enum : uint32_t {
    ENTITY_FLAG_GROUND = 0x800,  // drawn as ground (ground shapes)
};

// Kinds that hold children (4, 8, 9, 10, 11, 16, 17).
bool isGroupType(int type);
// Raster kinds (6, 7, 12, 13).
bool isImageType(int type);
