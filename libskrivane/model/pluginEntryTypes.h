// The entry points of element plug-ins as the host calls them, and the
// records of the legacy interface. An element plug-in is a shared library
// built apart from the engine: these signatures and layouts are what both
// sides agree on.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

#include "drvx/drvx_types.h"

class entityBase;
class pluginUiParameters;
class wxBitmap;
class wxWindow;
struct engineInitData;
struct projectData;
struct userPrivilegeRecord;
class UserData;

// The host function a plug-in calls after it changed its element.
typedef void (*drvx_refresh_callback)(projectData *project, entityBase *element);

// Current interface: element is the element object itself.
extern "C" {
typedef int (*drvx_get_ui_parameters_fn)(pluginUiParameters *parameters, uint32_t projectFlags);
typedef int (*drvx_get_dyn_data_fn)(void *element, void *out, void *a, void *b);
typedef int (*drvx_create_instance_fn)(void *element, engineInitData *engine);
typedef int (*drvx_delete_instance_fn)(void *element);
typedef int (*drvx_reset_gui_fn)();
typedef int (*drvx_mouse_event_fn)(void *element, uint32_t flags, double x, double y, double z);
typedef void (*drvx_select_fn)(void *element, uint32_t projectFlags, uint8_t fillUi);
typedef const void *(*drvx_get_save_data_fn)(void *element, uint32_t *length);
typedef int (*drvx_set_parameters_fn)(void *element, uint32_t length, const void *data, uint32_t fromFile);
typedef int (*drvx_set_loaded_data_fn)(void *element, uint32_t length, const void *data);
typedef int (*drvx_recalculate_fn)(void *element, uint32_t flags);
typedef int (*drvx_set_refresh_callback_fn)(void *element, drvx_refresh_callback callback);
typedef int (*drvx_trigger_input_fn)(void *element, uint32_t value);
// Texts travel as wxString: the plug-in writes the current text into *text.
typedef int (*drvx_get_char_output_fn)(void *element, wxString *text);
typedef int (*drvx_set_char_input_fn)(void *element, const wxString *text);
typedef int (*drvx_set_ruvo_char_input_fn)(void *element, uint32_t value, const wxString *text, uint8_t flag);
typedef int (*drvx_check_input_value_fn)(void *element, const void *state, uint32_t value);
typedef int (*drvx_get_custom_operation_fn)(void *element, void *record);
typedef int (*drvx_get_bin_value_fn)(void *element, uint32_t *ioFlags, void **block, int32_t *axis, int32_t *scanhead,
                                     uint8_t flag);
typedef int (*drvx_release_bin_data_fn)(void *element, uint32_t value);
typedef void (*drvx_set_config_info_fn)(const void *info);
typedef void (*drvx_do_interaction_fn)(void *element, uint32_t value);
typedef void (*drvx_finish_interaction_fn)(void *element, uint32_t value);
typedef int (*drvx_continuous_stream_fn)(void *element, int32_t *axis, int32_t *scanhead);
}

// The record legacy entries receive instead of the element: 192 bytes in
// host byte order. The host fills it from the element before every legacy
// call and copies the writable fields back afterwards.
struct legacyPluginInstance {
    uint8_t reserved[8];
    drvx_point centre;             // from the element
    drvx_point cornerTopLeft;      // from
    drvx_point cornerBottomRight;  // from
    drvx_point *geometry;          // from and back
    drvx_matrix *matrix;           // from
    drvx_point *output;            // from
    uint32_t pointCount;           // from and back
    uint32_t padding;
    void *pluginData;                 // from and back
    projectData *project;             // from
    entityBase *element;              // from
    wxWindow *panel;                  // from and back
    drvx_dot_shape *dotSettings;      // from
    userPrivilegeRecord *privileges;  // from and back
    UserData *currentUser;            // from and back
};
static_assert(sizeof(legacyPluginInstance) == 192, "legacy instance record is 192 bytes");
static_assert(offsetof(legacyPluginInstance, geometry) == 104 && offsetof(legacyPluginInstance, pointCount) == 128,
              "legacy instance offsets");
static_assert(offsetof(legacyPluginInstance, pluginData) == 136 && offsetof(legacyPluginInstance, element) == 152,
              "legacy instance offsets");
static_assert(offsetof(legacyPluginInstance, currentUser) == 184, "legacy instance offsets");

// What skpq_get_ui_parameters fills: 136 bytes.
struct legacyUiParameters {
    uint32_t version;  // the host sets 1
    uint32_t size;     // the host sets 136
    wxString name;
    wxString description;
    wxBitmap *smallIcon;
    wxBitmap *largeIcon;
    int32_t capabilities1;
    int32_t capabilities2;
    int32_t commandId;
};
static_assert(sizeof(legacyUiParameters) == 136, "legacy UI parameters are 136 bytes");

typedef int (*skpq_refresh_callback)(legacyPluginInstance *record);

extern "C" {
typedef int (*skpq_get_ui_parameters_fn)(legacyUiParameters *parameters);
typedef int (*skpq_create_instance_fn)(legacyPluginInstance *record);
typedef int (*skpq_delete_instance_fn)(legacyPluginInstance *record);
typedef int (*skpq_set_refresh_callback_fn)(legacyPluginInstance *record, skpq_refresh_callback callback);
typedef int (*skpq_reset_gui_fn)();
typedef int (*skpq_mouse_event_fn)(legacyPluginInstance *record, uint32_t flags, double x, double y, double z);
typedef void (*skpq_select_fn)(legacyPluginInstance *record, uint8_t fillUi);
typedef const void *(*skpq_get_save_data_fn)(legacyPluginInstance *record, uint32_t *length);
typedef int (*skpq_set_parameters_fn)(legacyPluginInstance *record, uint32_t length, const void *data,
                                      uint32_t fromFile);
typedef int (*skpq_recalculate_fn)(legacyPluginInstance *record, legacyPluginInstance *parent, uint32_t flags);
typedef void (*skpq_set_config_info_fn)(const void *info);
}

// The lists of top-level element names and uids a plug-in may read through
// projectData::publishedElementNames / publishedElementUids during
// drvx_create_instance and drvx_select with fillUi.
struct pluginElementNames {
    uint32_t count;
    const wxString *names;
};
struct pluginElementUids {
    uint32_t count;
    const uint32_t *uids;
};
