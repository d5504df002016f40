// One simulated device plug-in's kind, compiled per plug-in with SIM_KIND (a
// RUVO_DEVICE_KIND_* value), SIM_KIND_NAME and SIM_DISPLAY_NAME; test
// variants may also set SIM_CAPABILITIES and SIM_NO_IO_CALLBACK_ENTRY.
#include "sim_variant.h"

#include "ruvo_export.h"

#ifndef SIM_KIND
#error "SIM_KIND must name the device kind"
#endif
#ifndef SIM_CAPABILITIES
#define SIM_CAPABILITIES (RUVO_CAPABILITY_CONFIG_VALUES | RUVO_CAPABILITY_IO_CALLBACK)
#endif

const simVariant simDeviceVariant = {SIM_KIND, SIM_KIND_NAME, SIM_DISPLAY_NAME, SIM_CAPABILITIES};

#ifndef SIM_NO_IO_CALLBACK_ENTRY
RUVO_API int ruvo_set_io_callback(void *instance, ruvoIOCallback callback, uint32_t callbackId) {
    return simSetIoCallback(instance, callback, callbackId);
}
#endif
