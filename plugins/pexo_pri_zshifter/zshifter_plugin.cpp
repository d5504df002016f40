// The Z-shifter plug-in's entry points: a primary element that draws
// nothing and, in a marking run, moves the separate focus shifter of one
// scanner head. The panel runs in the GUI thread; the marking run calls the
// block entries from its own thread (they share only the pending block;
// the host's services table is handed over once, right after loading).
#include <wx/bitmap.h>
#include <wx/window.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "ruvo_util.h"
#include "skrv_plugin_wait.h"
#include "zshifter_icons.h"
#include "zshifter_panel.h"
#include "zshifter_state.h"

#define ZSHIFTER_API extern "C" __attribute__((visibility("default")))

#ifndef RUVO_BIN_SUBTYPE_STRUCT_ZMOVE
#define RUVO_BIN_SUBTYPE_STRUCT_ZMOVE 5
#endif
// Routing of the block: to the Z-shifter of the element's head.
constexpr uint32_t ZSHIFTER_ROUTING = 0x20000000;  // binary IO 5
// The longest pre-motion delay the panel offers (5000 s), also for loaded records.
constexpr int32_t kMaxDelayMs = 5000000;

// The handler's code leaves with the library: it goes first, and a panel
// control still bound to it is unbound by its destruction.
zshifterLibraryState::~zshifterLibraryState() {
    delete handler;
    handler = nullptr;
}

zshifterLibraryState &zshifterState() {
    static zshifterLibraryState state{zshifterDefaults(0, 0), {}, {}, nullptr, {}};
    return state;
}

ZSHIFTER_API int drvx_get_ui_parameters(pluginUiParameters *parameters, uint32_t) {
    if (!parameters) return RUVO_ERROR_INVALID_INPUT;
    parameters->name = "Z-Shifter";
    parameters->description = "Control Z-position via separate Focus Shifter / Beam Expander";
    parameters->smallIcon = new (std::nothrow) wxBitmap(zshifter_icon_25_xpm);
    parameters->largeIcon = new (std::nothrow) wxBitmap(zshifter_icon_15_xpm);
    parameters->capabilities1 = 15;
    parameters->capabilities2 = 4;
    parameters->commandId = 11018;
    return RUVO_OK;
}

ZSHIFTER_API void drvx_set_config_info(const pluginConfigInfo *info) {
    if (!info) return;
    uint32_t kind;
    std::memcpy(&kind, info->bytes + PLUGIN_CONFIG_KIND, 4);
    if (kind == PLUGIN_CONFIG_KIND_ZSHIFTER) zshifterState().config = *info;
}

ZSHIFTER_API void drvx_set_host_services(const pluginHostServices *services) {
    pluginTakeHostServices(zshifterState().services, services);
}

ZSHIFTER_API int drvx_create_instance(void *element, engineInitData *) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    zshifterLibraryState &s = zshifterState();
    auto *inst = static_cast<zshifterInstanceData *>(std::calloc(1, sizeof(zshifterInstanceData)));
    if (!inst) return RUVO_ERROR_NO_MEMORY;
    inst->params = s.templ;
    if (!s.handler) s.handler = new (std::nothrow) EventHandler;
    if (!s.handler) {
        std::free(inst);
        return RUVO_ERROR_NO_MEMORY;
    }
    rec->pluginData = inst;
    s.handler->current = element;
    if (rec->panel && rec->panel->GetChildren().empty()) s.handler->buildPanel(rec->panel, element);
    return RUVO_OK;
}

ZSHIFTER_API void drvx_set_refresh_callback(void *element, drvx_refresh_callback callback) {
    if (zshifterInstanceData *inst = zshifterInstanceOf(element)) inst->refreshCallback = callback;
}

ZSHIFTER_API void drvx_select(void *element, uint32_t, uint8_t fillUi) {
    zshifterLibraryState &s = zshifterState();
    if (!s.handler) return;
    if (!element || !zshifterInstanceOf(element)) {
        s.handler->current = nullptr;
        return;
    }
    s.handler->current = element;
    if (fillUi == 1) s.handler->fillPanel();
}

ZSHIFTER_API int drvx_set_parameters(void *element, uint32_t length, const void *data, uint32_t flags) {
    zshifterInstanceData *inst = zshifterInstanceOf(element);
    if (!inst || !data) return RUVO_ERROR_INVALID_INPUT;
    if (flags & 0x1) return zshifterDecodeRecord(data, length, inst->params);
    // The parameters as the host holds them: the whole record or nothing.
    if (length < ZSHIFTER_RECORD_SIZE) return RUVO_ERROR_INVALID_INPUT;
    std::memcpy(&inst->params, data, ZSHIFTER_RECORD_SIZE);
    return RUVO_OK;
}

ZSHIFTER_API const void *drvx_get_save_data(void *element, uint32_t *length) {
    if (length) *length = ZSHIFTER_RECORD_SIZE;
    zshifterInstanceData *inst = zshifterInstanceOf(element);
    if (!inst) return nullptr;
    zshifterEncodeRecord(inst->params, zshifterState().conversion);
    return zshifterState().conversion;
}

ZSHIFTER_API int drvx_get_bin_value(void *element, uint32_t *ioFlags, void **block, int32_t *head, int32_t *scanhead,
                                    uint8_t) {
    zshifterInstanceData *inst = zshifterInstanceOf(element);
    if (!inst) return RUVO_ERROR_INVALID_INPUT;
    const zshifterParameters p = inst->params;
    if (head) *head = -2;  // the marking run finds the head from the scanhead
    if (scanhead) *scanhead = p.scanhead;
    // A stop of the run ends the delay; the shifter then does not move.
    if (!pluginWaitUnlessStopped(zshifterState().services, p.delay < kMaxDelayMs ? p.delay : kMaxDelayMs))
        return RUVO_ERROR_STOPPED;
    if (inst->pending) return RUVO_ERROR_UNDEFINED;
    ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, RUVO_BIN_SUBTYPE_STRUCT_ZMOVE, 0,
                                              int32_t(ZSHIFTER_COMMAND_SIZE));
    if (!b) return RUVO_ERROR_NO_MEMORY;
    zshifterFillCommand(p, RUVO_BIN_DATA(b));
    inst->pending = b;
    if (ioFlags) *ioFlags = ZSHIFTER_ROUTING;
    if (block) *block = b;
    return RUVO_OK;
}

ZSHIFTER_API int drvx_release_bin_data(void *element, uint32_t) {
    zshifterInstanceData *inst = zshifterInstanceOf(element);
    if (!inst) return RUVO_ERROR_INVALID_INPUT;
    ruvo_util_release_bin_data(inst->pending);
    inst->pending = nullptr;
    return RUVO_OK;
}

ZSHIFTER_API int drvx_continuous_stream(void *element, int32_t *head, int32_t *scanhead) {
    zshifterInstanceData *inst = zshifterInstanceOf(element);
    if (head) *head = -2;
    if (scanhead) *scanhead = inst ? inst->params.scanhead : 0;
    return 0;
}

ZSHIFTER_API int drvx_delete_instance(void *element) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    if (auto *inst = static_cast<zshifterInstanceData *>(rec->pluginData)) {
        // A block the run never released goes with the element.
        ruvo_util_release_bin_data(inst->pending);
        std::free(inst);
    }
    rec->pluginData = nullptr;
    zshifterLibraryState &s = zshifterState();
    if (s.handler && s.handler->current == element) s.handler->current = nullptr;
    return RUVO_OK;
}
