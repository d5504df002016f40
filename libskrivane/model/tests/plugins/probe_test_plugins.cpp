// Two small plug-ins for the device probing tests, built from this file:
// PROBE_DEVICE, a scanner card that reports its field in micrometres (in
// millimetres while PROBE_CARD_MILLIMETRES is set), has a configuration of
// its own and remembers what it was handed; PROBE_ELEMENT,
// an element plug-in that keeps every configuration record the host hands
// it. Both tell the tests what they saw through probe_state().
#include <cstdlib>
#include <cstring>
#include <string>

#include "probeTestControl.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
probeTestState state;
}

PROBE_EXPORT probeTestState *probe_state() { return &state; }

#ifdef PROBE_DEVICE
#include "ruvo_device.h"

namespace {

const char DEFAULT_CONFIGURATION[] = "probe card defaults";

void put32(uint8_t *at, int32_t v) { std::memcpy(at, &v, 4); }

}  // namespace

PROBE_EXPORT uint32_t ruvo_get_capabilities(void) { return PROBE_CARD_CAPABILITIES; }

PROBE_EXPORT void *ruvo_create_instance2(uint32_t flags) {
    state.createFlags[state.created % 8] = flags;
    state.created++;
    return new std::string(DEFAULT_CONFIGURATION);
}

PROBE_EXPORT int ruvo_delete_instance(void *instance) {
    delete static_cast<std::string *>(instance);
    state.deleted++;
    return 1;
}

PROBE_EXPORT int ruvo_set_loaded_data(void *instance, uint32_t length, const void *data) {
    if (!instance || !data) return 16;
    static_cast<std::string *>(instance)->assign(static_cast<const char *>(data), length);
    state.loadedSize = length;
    std::memcpy(state.loaded, data, length < sizeof(state.loaded) ? length : sizeof(state.loaded));
    return 1;
}

PROBE_EXPORT void *ruvo_get_save_data(void *instance, uint32_t *length) {
    std::string *text = static_cast<std::string *>(instance);
    *length = static_cast<uint32_t>(text->size());
    return &(*text)[0];
}

PROBE_EXPORT int ruvo_get_config_info_data(void *, void *info) {
    ruvoDeviceInfo *record = static_cast<ruvoDeviceInfo *>(info);
    std::memset(record, 0, sizeof(*record));
    record->kind = RUVO_DEVICE_KIND_SCANNER;
    uint8_t *s = record->scanner;
    s[RUVO_SCANNER_INFO_HEADS] = 2;
    put32(s + RUVO_SCANNER_INFO_PORTS, 0x11);
    put32(s + RUVO_SCANNER_INFO_PORTS + 4, PROBE_PILOT_PORT);
    put32(s + RUVO_SCANNER_INFO_PORT_MASKS, 0x1);
    put32(s + RUVO_SCANNER_INFO_PORT_MASKS + 4, 0x1);
    if (std::getenv(PROBE_CARD_MILLIMETRES)) {
        // A field of 100 mm, the Y and Z sizes left to follow it.
        put32(s + RUVO_SCANNER_INFO_FIELD_SIZE_MM, 100);
        const int32_t offsets[3] = {5, -6, 7};
        for (int i = 0; i < 3; ++i) put32(s + RUVO_SCANNER_INFO_FIELD_OFFSET_MM + 4 * i, offsets[i]);
        return 1;
    }
    put32(s + RUVO_SCANNER_INFO_CAPS, RUVO_SCANNER_CAP_MICROMETRES);
    put32(s + RUVO_SCANNER_INFO_FIELD_SIZE_MM, 100);  // not used: the micrometres count
    const int32_t sizes[3] = {80000, 60000, 20000}, offsets[3] = {1000, -2000, 3000};
    for (int i = 0; i < 3; ++i) {
        put32(s + RUVO_SCANNER_INFO_FIELD_SIZE_UM + 4 * i, sizes[i]);
        put32(s + RUVO_SCANNER_INFO_FIELD_OFFSET_UM + 4 * i, offsets[i]);
    }
    return 1;
}
#endif

#ifdef PROBE_ELEMENT
#include "skrv_plugin_api.h"

PROBE_EXPORT int drvx_get_ui_parameters(pluginUiParameters *p, uint32_t) {
    p->name = "Probe element";
    return 1;
}
PROBE_EXPORT int drvx_create_instance(void *, engineInitData *) { return 1; }
PROBE_EXPORT int drvx_delete_instance(void *) { return 1; }
PROBE_EXPORT void drvx_select(void *, uint32_t, uint8_t) {}
PROBE_EXPORT const void *drvx_get_save_data(void *, uint32_t *length) {
    *length = 0;
    return nullptr;
}
PROBE_EXPORT int drvx_set_parameters(void *, uint32_t, const void *, uint32_t) { return 1; }
PROBE_EXPORT void drvx_set_config_info(const pluginConfigInfo *info) {
    std::memcpy(state.config[state.configs % 4], info->bytes, sizeof(state.config[0]));
    state.configs++;
}
#endif
