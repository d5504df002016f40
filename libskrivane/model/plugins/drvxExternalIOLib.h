// One loaded element plug-in library and the wrappers through which the
// engine talks to it. A wrapper checks that its entry exists, picks the
// legacy entry where the library has one, and answers 30 (plug-in function
// missing) for an optional entry that is absent. What the plug-in hands back
// is checked before the engine uses it.
#pragma once

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "model/plugins/pluginUiParameters.h"
#include "skrv_plugin_api.h"

class entityBase;
class wxToolBar;
class wxToolBarToolBase;
struct ruvoDlib;

// List types: the folder a library was found in.
enum : int32_t {
    PLUGIN_LIST_PRIMARY = 1,
    PLUGIN_LIST_ADDITIONAL = 2,
    PLUGIN_LIST_POSTPROC = 3,
    PLUGIN_LIST_INPUT = 5,
};

// Largest save-data block the host accepts from a plug-in.
constexpr uint32_t PLUGIN_SAVE_DATA_LIMIT = 64u * 1024u * 1024u;

class drvxExternalIOLib : public wxObject {
  public:
    // Loads the library at path and checks its entries; isLoaded tells
    // whether it can be used. Failures are logged; a box is shown only when
    // message boxes are enabled.
    drvxExternalIOLib(const wxString &path, int32_t listType, projectData *project, engineInitData *engine);
    ~drvxExternalIOLib() override;

    bool isLoaded() const { return loaded != 0; }
    const wxString &getPath() const { return path; }
    int32_t getToolId() const { return toolId; }
    int32_t getListType() const { return listType; }
    pluginUiParameters *getUiParameters() { return &uiParameters; }
    const pluginUiParameters *getUiParameters() const { return &uiParameters; }
    bool isCommandElement() const { return uiParameters.capabilities1 & PLUGIN_CAP1_COMMAND_ELEMENT; }

    // The library's file name without folder and extension equals the base
    // name of name, whatever separators ("\\" of stored Windows names or
    // "/") and extension (".dll", ".so") it carries; case is ignored.
    bool matchesName(const wxString &name) const;
    bool matchesNameAscii(const char *name) const;
    // As matchesName, for length wide characters of name.
    bool matchesBaseName(const wchar_t *name, size_t length) const;
    // The name to store with a bound element (the record's library path):
    // folder and file in the form the stored names of Windows installations
    // have ("priplugins\\pexo_pri_line.dll"), short enough for the record
    // and bound by base name on every system.
    wxString getStoredName() const;

    // Tools of the element toolbar: id, translated name, small icon,
    // translated description as short help.
    wxToolBarToolBase *addToolbarTool(wxToolBar *toolbar);
    wxToolBarToolBase *addToolbarCheckTool(wxToolBar *toolbar);

    // The library uses the legacy interface (it has skpq_select).
    bool isLegacyPlugin() const { return legacy.select != nullptr; }

    int queryUiParameters(pluginUiParameters *record, uint32_t projectFlags);
    int createInstance(entityBase *element, engineInitData *engineData);
    int deleteInstance(entityBase *element);
    bool hasResetGui() const { return current.resetGui || legacy.resetGui; }
    int resetGui();
    bool hasMouseEvent() const { return current.mouseEvent || legacy.mouseEvent; }
    int mouseEvent(entityBase *element, uint32_t flags, double x, double y, double z);
    bool hasSelect() const { return current.select || legacy.select; }
    void select(entityBase *element, uint32_t projectFlags, bool fillUi);
    bool hasGetSaveData() const { return current.getSaveData || legacy.getSaveData; }
    // The plug-in's save data copied into data; false when it delivers none
    // or an implausible block (null with a length, or beyond the limit).
    bool getSaveData(entityBase *element, std::vector<uint8_t> *data);
    // The record length the save entry reports when asked without an
    // element (the size of the plug-in's records); 0 without a save entry
    // or beyond the limit.
    uint32_t saveDataLength();
    bool hasSetLoadedData() const { return current.setLoadedData != nullptr; }
    int setLoadedData(entityBase *element, uint32_t length, const void *data);
    bool hasSetParameters() const { return current.setParameters || legacy.setParameters; }
    int setParameters(entityBase *element, uint32_t length, const void *data, bool fromFile);
    // setParameters when the library has it, else setLoadedData.
    int handOverSaveData(entityBase *element, uint32_t length, const void *data);
    bool hasRecalculate() const { return current.recalculate || legacy.recalculate; }
    int recalculate(entityBase *element, uint32_t flags);
    bool hasSetRefreshCallback() const { return current.setRefreshCallback || legacy.setRefreshCallback; }
    int setRefreshCallback(entityBase *element);
    bool hasTriggerInput() const { return current.triggerInput != nullptr; }
    int triggerInput(entityBase *element, uint32_t value);
    bool hasGetCharOutput() const { return current.getCharOutput != nullptr; }
    int getCharOutput(entityBase *element, wxString *text);
    bool hasSetCharInput() const { return current.setCharInput != nullptr; }
    int setCharInput(entityBase *element, const wxString &text);
    bool hasSetRuvoCharInput() const { return current.setRuvoCharInput != nullptr; }
    int setRuvoCharInput(entityBase *element, uint32_t value, const wxString &text, bool flag);
    bool hasCheckInputValue() const { return current.checkInputValue != nullptr; }
    int checkInputValue(entityBase *element, const void *state, uint32_t value);
    bool hasGetCustomOperation() const { return current.getCustomOperation != nullptr; }
    int getCustomOperation(entityBase *element, void *record);
    bool hasGetDynData() const { return current.getDynData != nullptr; }
    int getDynData(entityBase *element, void *out, void *a, void *b);
    bool hasGetBinValue() const { return current.getBinValue != nullptr; }
    int getBinValue(entityBase *element, uint32_t *ioFlags, void **block, int32_t *axis, int32_t *scanhead, bool flag);
    bool hasReleaseBinData() const { return current.releaseBinData != nullptr; }
    int releaseBinData(entityBase *element, uint32_t value);
    bool hasSetConfigInfo() const { return current.setConfigInfo || legacy.setConfigInfo; }
    int setConfigInfo(const void *block);
    bool hasDoInteraction() const { return current.doInteraction != nullptr; }
    int doInteraction(entityBase *element, uint32_t value);
    bool hasFinishInteraction() const { return current.finishInteraction != nullptr; }
    int finishInteraction(entityBase *element, uint32_t value);
    bool hasContinuousStream() const { return current.continuousStream != nullptr; }
    int continuousStream(entityBase *element, int32_t *axis, int32_t *scanhead);

    // The one parameter panel of the library's elements (null until first needed).
    wxWindow *panel = nullptr;

  private:
    struct currentEntries {
        drvx_get_ui_parameters_fn getUiParameters = nullptr;
        drvx_get_dyn_data_fn getDynData = nullptr;
        drvx_create_instance_fn createInstance = nullptr;
        drvx_delete_instance_fn deleteInstance = nullptr;
        drvx_reset_gui_fn resetGui = nullptr;
        drvx_mouse_event_fn mouseEvent = nullptr;
        drvx_select_fn select = nullptr;
        drvx_get_save_data_fn getSaveData = nullptr;
        drvx_set_parameters_fn setParameters = nullptr;
        drvx_set_loaded_data_fn setLoadedData = nullptr;
        drvx_recalculate_fn recalculate = nullptr;
        drvx_set_refresh_callback_fn setRefreshCallback = nullptr;
        drvx_trigger_input_fn triggerInput = nullptr;
        drvx_get_char_output_fn getCharOutput = nullptr;
        drvx_set_char_input_fn setCharInput = nullptr;
        drvx_set_ruvo_char_input_fn setRuvoCharInput = nullptr;
        drvx_check_input_value_fn checkInputValue = nullptr;
        drvx_get_custom_operation_fn getCustomOperation = nullptr;
        drvx_get_bin_value_fn getBinValue = nullptr;
        drvx_release_bin_data_fn releaseBinData = nullptr;
        drvx_set_config_info_fn setConfigInfo = nullptr;
        drvx_do_interaction_fn doInteraction = nullptr;
        drvx_finish_interaction_fn finishInteraction = nullptr;
        drvx_continuous_stream_fn continuousStream = nullptr;
    };
    struct legacyEntries {
        skpq_get_ui_parameters_fn getUiParameters = nullptr;
        skpq_create_instance_fn createInstance = nullptr;
        skpq_delete_instance_fn deleteInstance = nullptr;
        skpq_set_refresh_callback_fn setRefreshCallback = nullptr;
        skpq_reset_gui_fn resetGui = nullptr;
        skpq_mouse_event_fn mouseEvent = nullptr;
        skpq_select_fn select = nullptr;
        skpq_get_save_data_fn getSaveData = nullptr;
        skpq_set_parameters_fn setParameters = nullptr;
        skpq_recalculate_fn recalculate = nullptr;
        skpq_set_config_info_fn setConfigInfo = nullptr;
    };

    bool resolveCurrentEntries();
    bool resolveLegacyEntries();
    void loadIcons();
    void reportLoadFailure(const wxString &text, const char *detail);
    // Legacy calls go through the one record of the library.
    void fillLegacyRecord(entityBase *element, legacyPluginInstance *rec);
    void takeBackLegacyRecord(entityBase *element);

    uint8_t loaded = 0;
    ruvoDlib *handle = nullptr;
    wxString path;
    int32_t toolId = 0;
    int32_t listType = 0;
    mutable wxString baseName;  // file name without folder and extension, made on first comparison
    pluginUiParameters uiParameters;
    legacyPluginInstance legacyRecord;
    currentEntries current;
    legacyEntries legacy;
    projectData *project = nullptr;
    engineInitData *engine = nullptr;
};

// While a session lives, the names and uids published to the plug-ins of
// project are kept between calls and only the top-level elements added
// since the last call are appended: a load, which only appends, then
// publishes each element once instead of the whole list per element.
// Nothing but appending may change the top level while it lives.
class publishedListSession {
  public:
    explicit publishedListSession(projectData *project);
    ~publishedListSession();
    publishedListSession(const publishedListSession &) = delete;
    publishedListSession &operator=(const publishedListSession &) = delete;

  private:
    bool owner = false;  // sessions do not nest: the outer one keeps the lists
};

// Fills rec from element (the fields a legacy plug-in reads).
void copyToLegacyInstance(entityBase *element, legacyPluginInstance *rec);
// Copies the fields a legacy plug-in may change from rec into element.
void copyFromLegacyInstance(entityBase *element, const legacyPluginInstance *rec);

// Makes what a plug-in left in an element safe to use: a point count is
// cut to what its geometry array holds (no array: no points), and block
// starts of an additional element that point past the geometry become -1.
// True when nothing had to be changed.
bool checkPluginGeometry(entityBase *element);

// The base name (no folder, no extension, "\\" or "/" separators) of a
// stored or given library name.
wxString pluginBaseName(const wxString &name);
