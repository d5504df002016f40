// What tells one simulated device plug-in from another. The device code
// (sim_device.cpp) is the same for every kind and compiled once; each
// plug-in links it with its own sim_variant.cpp, which defines this record
// from the build's SIM_* definitions and decides whether the IO callback
// entry is exported.
#pragma once

#include <cstdint>

#include "ruvo_device.h"

struct simVariant {
    uint32_t kind;            // a RUVO_DEVICE_KIND_* value
    const char *kindName;     // the short name used in logs and file names
    const char *displayName;  // what ruvo_get_name answers
    uint32_t capabilities;    // what ruvo_get_capabilities answers (a scanner may add storage bits)
};

// Hidden: plug-ins loaded side by side each read their own.
extern const simVariant simDeviceVariant __attribute__((visibility("hidden")));

// The work of the IO callback entry; a variant without the entry never calls it.
int simSetIoCallback(void *instance, ruvoIOCallback callback, uint32_t callbackId)
    __attribute__((visibility("hidden")));
