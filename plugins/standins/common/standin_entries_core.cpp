// The entry points every stand-in exports: describing the kind, instance
// lifetime, saving and loading the record, recalculating. Linked into each
// plug-in as it is, so that the exported names stay in the plug-in.
#include <new>
#include <type_traits>

#include "ruvo_error.h"
#include "standin_exports.h"
#include "standin_host.h"
#include "standin_instance.h"
#include "standin_panel.h"

STANDIN_API int drvx_get_ui_parameters(pluginUiParameters *parameters, uint32_t projectFlags) {
    (void)projectFlags;
    if (!parameters) return RUVO_ERROR_INVALID_INPUT;
    const standinKind &kind = standinThisKind();
    parameters->name = kind.name;
    parameters->description = kind.description;
    // No pictures of their own: the host looks for "<library>1.png" and
    // "<library>2.png" beside the library.
    parameters->smallIcon = nullptr;
    parameters->largeIcon = nullptr;
    parameters->capabilities1 = kind.capabilities1;
    parameters->capabilities2 = kind.capabilities2;
    parameters->commandId = kind.commandId;
    return RUVO_OK;
}

STANDIN_API void drvx_set_host_services(const pluginHostServices *services) { standinSetHostServices(services); }

STANDIN_API int drvx_create_instance(void *element, engineInitData *engine) {
    (void)engine;
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    // The slot is the plug-in's own; one that is already taken belongs to an
    // instance that was never deleted, and is not overwritten.
    if (rec->pluginData) return RUVO_ERROR_INVALID_INPUT;
    const standinKind &kind = standinThisKind();
    standinInstance *inst = new (std::nothrow) standinInstance;
    if (!inst) return RUVO_ERROR_NO_MEMORY;
    try {
        inst->record = standinDefaultRecord(kind);
    } catch (...) {
        delete inst;
        return RUVO_ERROR_NO_MEMORY;
    }
    rec->pluginData = inst;
    const int rc = standinRebuild(element, kind, inst->record);
    return rc == RUVO_ERROR_NO_MEMORY ? rc : RUVO_OK;
}

STANDIN_API int drvx_delete_instance(void *element) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    standinInstance *inst = static_cast<standinInstance *>(rec->pluginData);
    standinLeavePanel(element);
    if (inst) {
        ruvo_util_release_bin_data(inst->pending);
        delete inst;
    }
    rec->pluginData = nullptr;
    rec->handles = nullptr;
    rec->handleCount = 0;
    return RUVO_OK;
}

STANDIN_API int drvx_reset_gui(void) { return RUVO_OK; }

STANDIN_API void drvx_select(void *element, uint32_t projectFlags, uint8_t fillUi) {
    (void)projectFlags;
    if (!element)
        standinLeavePanel(nullptr);
    else if (fillUi == 1)
        standinShowPanel(element);
}

STANDIN_API const void *drvx_get_save_data(void *element, uint32_t *length) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst) {
        if (length) *length = standinThisKind().size;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(inst->lock);
    if (length) *length = uint32_t(inst->record.size());
    // Owned by the instance; valid until the next call for this element.
    return inst->record.data();
}

STANDIN_API int drvx_set_parameters(void *element, uint32_t length, const void *data, uint32_t fromFile) {
    // The stand-ins know only the saved form of their record, whatever
    // fromFile says.
    (void)fromFile;
    try {
        return standinLoadRecord(element, length, data);
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

STANDIN_API int drvx_set_loaded_data(void *element, uint32_t length, const void *data) {
    try {
        return standinLoadRecord(element, length, data);
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

STANDIN_API int drvx_recalculate(void *element, uint32_t flags) {
    (void)flags;
    standinInstance *inst = standinInstanceOf(element);
    if (!inst) return RUVO_ERROR_INVALID_INPUT;
    try {
        std::vector<uint8_t> record;
        {
            std::lock_guard<std::mutex> guard(inst->lock);
            record = inst->record;
        }
        return standinRebuild(element, standinThisKind(), record);
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

STANDIN_API void drvx_set_refresh_callback(void *element, drvx_refresh_callback callback) {
    standinInstance *inst = standinInstanceOf(element);
    if (inst) inst->refresh = callback;
}

// The entries have exactly the signatures the host calls them with.
static_assert(std::is_same<decltype(&drvx_get_ui_parameters), drvx_get_ui_parameters_fn>::value,
              "drvx_get_ui_parameters");
static_assert(std::is_same<decltype(&drvx_set_host_services), drvx_set_host_services_fn>::value,
              "drvx_set_host_services");
static_assert(std::is_same<decltype(&drvx_create_instance), drvx_create_instance_fn>::value, "drvx_create_instance");
static_assert(std::is_same<decltype(&drvx_delete_instance), drvx_delete_instance_fn>::value, "drvx_delete_instance");
static_assert(std::is_same<decltype(&drvx_reset_gui), drvx_reset_gui_fn>::value, "drvx_reset_gui");
static_assert(std::is_same<decltype(&drvx_select), drvx_select_fn>::value, "drvx_select");
static_assert(std::is_same<decltype(&drvx_get_save_data), drvx_get_save_data_fn>::value, "drvx_get_save_data");
static_assert(std::is_same<decltype(&drvx_set_parameters), drvx_set_parameters_fn>::value, "drvx_set_parameters");
static_assert(std::is_same<decltype(&drvx_set_loaded_data), drvx_set_loaded_data_fn>::value, "drvx_set_loaded_data");
static_assert(std::is_same<decltype(&drvx_recalculate), drvx_recalculate_fn>::value, "drvx_recalculate");
static_assert(std::is_same<decltype(&drvx_set_refresh_callback), drvx_set_refresh_callback_fn>::value,
              "drvx_set_refresh_callback");
