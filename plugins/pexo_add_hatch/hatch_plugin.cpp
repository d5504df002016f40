// The hatch plug-in's entry points: an element plug-in of the additional
// kind that fills the closed outlines of its parent element with hatch
// lines. Calls come from the host's GUI thread or under its plug-in mutex.
#include <wx/bitmap.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>
#include <wx/window.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "hatch_icons.h"
#include "hatch_panel.h"
#include "hatch_state.h"

#define HATCH_API extern "C" __attribute__((visibility("default")))

// The handler's code leaves with the library: a panel control still bound
// to it is unbound by its destruction.
hatchLibraryState::~hatchLibraryState() {
    delete handler;
    handler = nullptr;
}

hatchLibraryState &hatchState() {
    static hatchLibraryState state{hatchDefaults(0, 0), {}, 0.0001, {}, nullptr, 0};
    return state;
}

hatchContext hatchContextFor(const engineInitData *engine) {
    hatchLibraryState &s = hatchState();
    hatchContext ctx;
    ctx.minStep = s.minStep;
    ctx.services = s.services.size ? &s.services : nullptr;
    ctx.intFlags = engine ? reinterpret_cast<const engineInitPluginView *>(engine)->intFlags : 0;
    return ctx;
}

int hatchLoadRecord(void *element, uint32_t length, const void *data) {
    hatchInstanceData *inst = hatchInstanceOf(element);
    if (!inst || !data) return RUVO_ERROR_INVALID_INPUT;
    hatchLibraryState &s = hatchState();
    const uint32_t n = length < HATCH_RECORD_SIZE ? length : HATCH_RECORD_SIZE;
    std::memset(s.conversion, 0, sizeof s.conversion);
    std::memcpy(s.conversion, data, n);
    return hatchDecodeRecord(s.conversion, n, inst->params);
}

const uint8_t *hatchSaveRecord(void *element) {
    hatchInstanceData *inst = hatchInstanceOf(element);
    if (!inst) return nullptr;
    hatchLibraryState &s = hatchState();
    hatchEncodeRecord(inst->params, s.conversion);
    return s.conversion;
}

namespace {

// Reads the defaults file into element when it holds a record; a missing
// or short file changes nothing.
void loadDefaultsFile(void *element) {
    const std::string path =
        (wxStandardPaths::Get().GetUserConfigDir() + wxFILE_SEP_PATH + HATCH_DEFAULTS_FILE).utf8_string();
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    uint8_t buf[HATCH_RECORD_SIZE];
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::rewind(f);
    const size_t want = size < 0 ? 0 : (size_t(size) < sizeof buf ? size_t(size) : sizeof buf);
    const size_t got = want ? std::fread(buf, 1, want, f) : 0;
    std::fclose(f);
    if (want > 0 && got == want) hatchLoadRecord(element, uint32_t(want), buf);
}

}  // namespace

HATCH_API int drvx_get_ui_parameters(pluginUiParameters *parameters, uint32_t projectFlags) {
    hatchState().projectFlags = projectFlags;
    if (!parameters) return RUVO_ERROR_INVALID_INPUT;
    parameters->name = "Hatch";
    parameters->description = "Define fill pattern for closed polygons";
    parameters->smallIcon = new (std::nothrow) wxBitmap(hatch_icon_25_xpm);
    parameters->largeIcon = new (std::nothrow) wxBitmap(hatch_icon_15_xpm);
    parameters->capabilities1 = 0;
    parameters->capabilities2 = 16;
    parameters->commandId = 12001;
    return RUVO_OK;
}

HATCH_API void drvx_set_config_info(const pluginConfigInfo *info) {
    if (!info) return;
    uint32_t kind, resolution;
    int32_t fieldMm, fieldUm;
    std::memcpy(&kind, info->bytes + PLUGIN_CONFIG_KIND, 4);
    if (kind != PLUGIN_CONFIG_KIND_SCANNER) return;
    std::memcpy(&fieldMm, info->bytes + PLUGIN_CONFIG_FIELD_SIZE_MM, 4);
    std::memcpy(&resolution, info->bytes + PLUGIN_CONFIG_RESOLUTION, 4);
    std::memcpy(&fieldUm, info->bytes + PLUGIN_CONFIG_FIELD_SIZE_UM, 4);
    const double field = fieldUm > 0 ? fieldUm / 1000.0 : double(fieldMm);
    const double step = resolution ? field / resolution : 0.0;
    hatchState().minStep = step > 0 ? step : 0.001;
}

HATCH_API void drvx_set_host_services(const pluginHostServices *services) {
    pluginTakeHostServices(hatchState().services, services);
}

HATCH_API int drvx_create_instance(void *element, engineInitData *engine) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    hatchLibraryState &s = hatchState();
    auto *inst = static_cast<hatchInstanceData *>(std::calloc(1, sizeof(hatchInstanceData)));
    if (!inst) return RUVO_ERROR_NO_MEMORY;
    inst->params = s.templ;
    if (!s.handler) s.handler = new (std::nothrow) EventHandler;
    if (!s.handler) {
        std::free(inst);
        return RUVO_ERROR_NO_MEMORY;
    }
    rec->pluginData = inst;
    s.handler->current = element;
    s.handler->engine = engine;
    if (rec->panel && rec->panel->GetChildren().empty()) {
        loadDefaultsFile(element);
        s.templ = inst->params;
        s.handler->buildPanel(rec->panel, element);
    }
    // The generation draws a distance below 1 µm as 1 mm: a new hatch starts
    // with that distance, so that its page shows what its lines use.
    if (inst->params.hatchDistance < 1) inst->params.hatchDistance = 1000;
    return RUVO_OK;
}

HATCH_API void drvx_set_refresh_callback(void *element, drvx_refresh_callback callback) {
    if (hatchInstanceData *inst = hatchInstanceOf(element)) inst->refreshCallback = callback;
}

HATCH_API void drvx_select(void *element, uint32_t projectFlags, uint8_t fillUi) {
    hatchLibraryState &s = hatchState();
    s.projectFlags = projectFlags;
    if (!s.handler) return;
    if (!element || !hatchInstanceOf(element)) {
        s.handler->current = nullptr;
        return;
    }
    s.handler->current = element;
    if (fillUi == 1) s.handler->fillPanel();
}

HATCH_API int drvx_set_loaded_data(void *element, uint32_t length, const void *data) {
    return hatchLoadRecord(element, length, data);
}

HATCH_API int drvx_recalculate(void *element, uint32_t) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec || rec->type != ENTITY_TYPE_ADDITIONAL || !hatchInstanceOf(element)) return RUVO_ERROR_NOT_APPLICABLE;
    hatchLibraryState &s = hatchState();
    if (s.handler) s.handler->current = element;
    const int32_t distance = hatchInstanceOf(element)->params.hatchDistance;
    const int rc = recalculateHatch(hatchContextFor(s.handler ? s.handler->engine : nullptr), element);
    // A loaded hatch without a distance was drawn with 1 mm: its page shows
    // the distance used, not 0.
    if (hatchInstanceOf(element)->params.hatchDistance != distance && s.handler && s.handler->current == element &&
        wxThread::IsMain())
        s.handler->fillPanel();
    return rc;
}

HATCH_API const void *drvx_get_save_data(void *element, uint32_t *length) {
    if (length) *length = HATCH_RECORD_SIZE;
    return element ? hatchSaveRecord(element) : nullptr;
}

HATCH_API int drvx_delete_instance(void *element) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    std::free(rec->pluginData);
    rec->pluginData = nullptr;
    // The element may not be used after this call: it stops being current.
    if (hatchState().handler && hatchState().handler->current == element) hatchState().handler->current = nullptr;
    return RUVO_OK;
}
