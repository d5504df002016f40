// The element plug-in interface: what the engine and an element plug-in
// exchange. An element plug-in is a shared library built apart from the
// engine; it receives the element object itself as its instance handle and
// reads and writes the leading fields of that object directly, so the
// records below are part of the interface: their order and widths must not
// change. The engine's element classes derive from entityPluginRecord, and
// every type here is defined only in this header.
//
// Layout of an element object (g++ / Itanium C++ ABI, 64 bit):
//   byte 0:  the class pointer (entityBase is polymorphic)
//   byte 8:  entityPluginRecord
//   behind:  the subclass's own fields; an additional element (type 2)
//            starts them with entityAdditionalPluginFields.
// The engine checks this with static_assert where it defines its classes.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drvx/drvx_types.h"

class entityBase;
class drvxExternalIOLib;
class drvxMessageFrame;
class DrawCanvasSwitcher;
class ruvoResourceBundle;
class UserData;
class wxBitmap;
class wxWindow;
struct engineInitData;
struct projectData;
struct ruvoMutex;
struct userPrivilegeRecord;

// ---- Element kinds ----
enum : int32_t {
    ENTITY_TYPE_NONE = 0,
    ENTITY_TYPE_PRIMARY = 1,
    ENTITY_TYPE_ADDITIONAL = 2,
    ENTITY_TYPE_POSTPROC = 3,
    ENTITY_TYPE_GROUP = 4,
    ENTITY_TYPE_INPUT = 5,
    ENTITY_TYPE_IMAGE = 6,
    ENTITY_TYPE_SCANNER_BITMAP = 7,
    ENTITY_TYPE_SPLIT_GROUP = 8,
    ENTITY_TYPE_MOVE_GROUP = 9,
    ENTITY_TYPE_REFERENCE_GROUP = 10,
    ENTITY_TYPE_SLICE_GROUP = 11,
    ENTITY_TYPE_LIVE_IMAGE = 12,
    ENTITY_TYPE_COLOUR_SCANNER_BITMAP = 13,
    ENTITY_TYPE_SLICE_PROCESS = 14,
    ENTITY_TYPE_SLICE_MESH = 15,
    ENTITY_TYPE_SLICE = 16,
    ENTITY_TYPE_SLICE_CLEANER = 17,
    ENTITY_TYPE_GROUND_SHAPE = 18,
};

// Element flags (entityRecord::flags) that plug-ins read or write.
enum : uint32_t {
    ENTITY_FLAG_NOT_MARKED = 0x1,
    ENTITY_FLAG_INVISIBLE = 0x4,        // hidden from view
    ENTITY_FLAG_LINKED_REFRESH = 0x20,  // follows a linked element
    ENTITY_FLAG_TRACE_DATA = 0x100,
    ENTITY_FLAG_TILED = 0x400,     // geometry split into tiles: not merged or reduced by the engine
    ENTITY_FLAG_CLUSTER = 0x4000,  // group: the children's outlines gathered into the group's geometry
    ENTITY_FLAG_LOOP_MARKER = 0x10000,
};

constexpr int ENTITY_RECORD_SIZE = 748;
constexpr int ENTITY_PEN_SLOTS = 10;
constexpr uint16_t ENTITY_PEN_EMPTY = 0xFFFF;
constexpr uint8_t ENTITY_HEAD_EXPLICIT = 0x80;  // head flags: the head in bits 0-4 is fixed
constexpr uint8_t ENTITY_HEAD_MASK = 0x1F;      // head flags: pen list and head index

// The 748-byte record of what is saved of an element, in host byte order in
// memory (files hold the same layout big-endian).
struct entityRecord {
    uint8_t name[256];         // UTF-16BE, 128 characters
    uint8_t libraryPath[300];  // UTF-16BE, 150 characters
    int32_t copiesX;
    int32_t copiesY;
    int32_t copiesZ;
    int32_t copyDistanceX;  // 1/10000 mm
    int32_t copyDistanceY;
    int32_t copyDistanceZ;
    uint16_t legacyPen;
    int16_t layer;
    int32_t sliceNumber;  // set for elements placed into slices, else 0
    uint16_t repeatMarks;
    uint16_t skipMarks;
    uint16_t skipOffset;
    uint8_t copySetId;
    uint8_t headFlags;  // ENTITY_HEAD_*
    uint32_t flags;     // ENTITY_FLAG_*
    int32_t matrix[16];
    uint32_t pointCount;
    uint16_t pens[ENTITY_PEN_SLOTS];  // pens[0] is the element's pen
    uint16_t penRepeats[ENTITY_PEN_SLOTS];
    int32_t zOffsetPerRepeat;
    int32_t thickness;
    int32_t userId;
    uint32_t meshPointCount;
    int32_t centre[3];
    int32_t reserved736[2];
    uint16_t commandId;
    uint16_t reserved746;
};
static_assert(sizeof(entityRecord) == ENTITY_RECORD_SIZE, "element record is 748 bytes");
static_assert(offsetof(entityRecord, sliceNumber) == 584 && offsetof(entityRecord, headFlags) == 595,
              "element record offsets");
static_assert(offsetof(entityRecord, flags) == 596 && offsetof(entityRecord, pens) == 668, "element record offsets");

// What the 3-D view keeps of an element (owned by the element).
struct entityGlCache {
    // 0 nothing on the card; 1 program and buffers made, geometry upload
    // pending; 14 geometry on the card; 16 image quad and texture on the
    // card (10-18 also mark the view's own static entries).
    uint8_t state = 0;
    uint32_t vertexArray = 0;
    uint32_t buffers[2] = {0, 0};  // positions; normals (or a mesh's outline edges)
    std::vector<uint32_t> counts;  // vertices of each draw call, in order
    std::vector<uint32_t> modes;   // GL primitive of each draw call
    uint32_t program = 0;
    uint8_t hidden = 0;         // a static entry not drawn this frame
    uint8_t colourPending = 1;  // the mesh colour must be sent again
    uint32_t texture = 0;

    // Empties the lists, zeroes ids and state (defined by the engine).
    void clear();
    // Deletes the GL objects, then clears (defined by the engine).
    void release();
};

// What an element kind shows in the user interface, filled by the plug-in's
// drvx_get_ui_parameters. The icons become the host's.
struct pluginUiParameters {
    // Empty texts, no icons, both capability words 0, image indices -1,
    // flag 0, black, the given owned flag.
    explicit pluginUiParameters(bool ownedFlag = false) : owned(ownedFlag ? 1 : 0), colour(0, 0, 0) {}
    // Operations of the engine (defined by the engine; plug-ins do not call
    // them): back to the values above; a new owned record with name,
    // description, icons and capability words copied (null when memory runs
    // out); every field copied.
    void reset(bool ownedFlag);
    pluginUiParameters *clone() const;
    void assign(const pluginUiParameters &source);

    wxString name;
    wxString description;
    wxBitmap *smallIcon = nullptr;
    wxBitmap *largeIcon = nullptr;
    void *further = nullptr;
    int32_t imageIndex[2] = {-1, -1};  // in the element tree's image list; -1 not yet added
    uint32_t capabilities1 = 0;        // PLUGIN_CAP1_*
    uint32_t capabilities2 = 0;        // PLUGIN_CAP2_*
    uint8_t owned = 0;                 // the record belongs to the element and is deleted with it
    uint8_t flag = 0;
    wxColour colour;
    uint32_t commandId = 0;
};

constexpr uint32_t PLUGIN_CAP1_COMMAND_ELEMENT = 0x1;  // elements carry no geometry of their own
constexpr uint32_t PLUGIN_CAP2_REGENERATE = 0x1;
constexpr uint32_t PLUGIN_CAP2_OUTSIDE_TOP_VIEW = 0x10;
constexpr uint32_t PLUGIN_CAP2_LINKED_SHADOW = 0x200;

// A handle an element offers in the 2-D views for one of its parameters
// (56 bytes). Lines and points react to the mouse; rectangles are only
// drawn. While the user drags a handle the host moves its coordinates and,
// for a point, calls drvx_do_interaction with the handle's index on every
// step and drvx_finish_interaction at the release; the plug-in reads the
// moved handle and takes it into its parameters.
enum : uint8_t {
    ELEMENT_HANDLE_LINE = 1,       // (x0, y0)-(x1, y1), moved as a whole
    ELEMENT_HANDLE_RECTANGLE = 2,  // corners (x0, y0) and (x1, y1), drawn only
    ELEMENT_HANDLE_FRAME = 3,      // as 2, drawn only
    ELEMENT_HANDLE_POINT = 4,      // (x0, y0, z0)
};
enum : uint8_t {
    ELEMENT_HANDLE_MOVES_X = 0x1,       // line: moves horizontally (point: bits 0-2 movable)
    ELEMENT_HANDLE_MOVES_Y = 0x2,       // line: moves vertically
    ELEMENT_HANDLE_MOVES_Z = 0x4,       // point
    ELEMENT_HANDLE_IN_ELEMENT = 0x10,   // point: in element coordinates (the element's matrix applies)
};
struct elementHandle {
    double x0, y0, z0;  // first point, mm
    double x1, y1, z1;  // second point, mm
    uint8_t kind;       // ELEMENT_HANDLE_LINE ...
    uint8_t flags;      // ELEMENT_HANDLE_MOVES_* and ELEMENT_HANDLE_IN_ELEMENT; 0: the handle does not react
    uint8_t reserved[6];
};
static_assert(sizeof(elementHandle) == 56, "a handle record is 56 bytes");

// The leading fields of every element object, right behind its class pointer.
struct entityPluginRecord {
    drvx_point centre;             // of rotation and scaling, mm
    drvx_point cornerTopLeft;      // smallest x, largest y, largest z of the output
    drvx_point cornerBottomRight;  // largest x, smallest y, smallest z
    drvx_point *geometry;          // own vertices; drvx_geom_* array, owned
    drvx_matrix *matrix;
    drvx_point *output;   // geometry times matrix; valid only while outputValid is 1
    uint32_t pointCount;  // points of geometry and of output
    drvx_point *meshPoints;
    uint32_t meshCount;
    uint8_t outputValid;  // 0: output, statistics and box are stale
    void *pluginData;     // the plug-in's instance data, created and freed by the plug-in
    wxWindow *panel;      // the plug-in's shared parameter panel, null when the element has none
    drvxMessageFrame *messageFrame;
    drvx_dot_shape *dotSettings;  // dot shape of the element's pen, inside the project settings
    entityBase *parent;           // owning group, or the primary element of an attached element
    projectData *project;         // handed back through the refresh callback
    drvx_point_pair *pairList;
    uint32_t pairCount;
    entityBase *linkedElement;  // the linked shadow element, or null
    userPrivilegeRecord *privileges;
    UserData *currentUser;
    wxColour colour;
    ruvoMutex *mutex;
    entityRecord record;
    DrawCanvasSwitcher *switcher;
    drvxExternalIOLib *library;
    double markedLength;
    double jumpLength;
    double laserOffDelaySum;
    double laserOnDelaySum;
    double polygonDelaySum;
    uint8_t treeSelected;
    uint8_t treeExpanded;
    wxTreeItemId treeItem;
    wxString name;
    int32_t type;  // ENTITY_TYPE_*
    uint32_t uid;
    int32_t skipCounter;
    ruvoResourceBundle *translator;  // null: texts stay untranslated
    uint8_t placed;
    entityGlCache glCache;
    uint8_t centreSet;
    engineInitData *engine;
    pluginUiParameters *uiParameters;
    // Appended last so that every field above keeps its place. The handles
    // the element offers (see elementHandle): the list belongs to whoever
    // wrote it (the plug-in, or a built-in element such as a split group),
    // which keeps it alive while the element exists and frees it; null and
    // 0 offer none. The host changes coordinates only while a handle is
    // dragged, under the project's element mutex.
    elementHandle *handles = nullptr;
    uint32_t handleCount = 0;
    // Fills the record to a multiple of 8 bytes: a compiler may place a
    // derived class's first fields into a base's tail padding, which would
    // put them before SKRV_PLUGIN_ADDITIONAL_OFFSET.
    uint32_t handlePadding = 0;
};

// The fields with which an additional element (type 2) begins its own part.
struct entityAdditionalPluginFields {
    uint8_t generated;
    std::vector<int32_t> blockStarts;  // first point of each generated block, -1 for an empty one
};

// Where the record lies in an element object: behind the class pointer.
constexpr size_t SKRV_PLUGIN_RECORD_OFFSET = sizeof(void *);
constexpr size_t SKRV_PLUGIN_ADDITIONAL_OFFSET =
    (SKRV_PLUGIN_RECORD_OFFSET + sizeof(entityPluginRecord) + alignof(entityAdditionalPluginFields) - 1) /
    alignof(entityAdditionalPluginFields) * alignof(entityAdditionalPluginFields);

// The record of an element object; null for null.
inline entityPluginRecord *pluginRecordOf(const void *element) {
    return element ? reinterpret_cast<entityPluginRecord *>(static_cast<char *>(const_cast<void *>(element)) +
                                                            SKRV_PLUGIN_RECORD_OFFSET)
                   : nullptr;
}
// The additional-element fields of an element object of type 2; null for null.
inline entityAdditionalPluginFields *additionalFieldsOf(const void *element) {
    return element ? reinterpret_cast<entityAdditionalPluginFields *>(static_cast<char *>(const_cast<void *>(element)) +
                                                                      SKRV_PLUGIN_ADDITIONAL_OFFSET)
                   : nullptr;
}

// ---- Records of the engine that plug-ins read ----

// The start of the engine's start-up record (engineInitData keeps these
// four words first): the "InitShowUI", "InitShowUI2", "InitShowUI3" and
// "InitIntFlags" values.
struct engineInitPluginView {
    uint32_t showUI;
    uint32_t showUI2;
    uint32_t showUI3;
    uint32_t intFlags;
};

// projectSettings lies at the start of projectData; offsets of the head-0
// entries of its per-head working-area arrays (i32, micrometres).
constexpr size_t PROJECT_SETTINGS_FIELD_SIZE_X = 5060;
constexpr size_t PROJECT_SETTINGS_FIELD_SIZE_Y = 5160;
constexpr size_t PROJECT_SETTINGS_FIELD_SIZE_Z = 5260;
constexpr size_t PROJECT_SETTINGS_FIELD_OFFSET_X = 5360;  // left edge
constexpr size_t PROJECT_SETTINGS_FIELD_OFFSET_Y = 5460;  // upper edge
constexpr size_t PROJECT_SETTINGS_FIELD_OFFSET_Z = 5560;

// Offsets in the 1316-byte pen record (penData, host order).
constexpr size_t PEN_RECORD_SPOT_SIZE = 28;       // i32, 1/10000 mm
constexpr size_t PEN_RECORD_FLAGS = 40;           // u32
constexpr uint32_t PEN_FLAG_SPOT_OUTSIDE = 0x20;  // "Outside of polygons"
constexpr uint32_t PEN_FLAG_SPOT_INSIDE = 0x40;   // "Inside of polygons"

// The device configuration block handed to drvx_set_config_info (4416
// bytes, host order); offsets of the fields plug-ins read.
constexpr size_t PLUGIN_CONFIG_SIZE = 4416;
constexpr size_t PLUGIN_CONFIG_KIND = 4;             // u32: 1 scanner head, 2 motion, 16 Z-shifter
constexpr size_t PLUGIN_CONFIG_FIELD_SIZE_MM = 136;  // i32, kind 1
constexpr size_t PLUGIN_CONFIG_RESOLUTION = 144;     // u32 steps, kind 1
constexpr size_t PLUGIN_CONFIG_FIELD_SIZE_UM = 272;  // i32, kind 1; 0 when not given
constexpr size_t PLUGIN_CONFIG_LIMIT_FLAGS = 544;    // u32, bit 0: the limits are valid
constexpr size_t PLUGIN_CONFIG_MIN_POSITION = 552;   // i32 micrometres
constexpr size_t PLUGIN_CONFIG_MAX_POSITION = 584;   // i32 micrometres
constexpr size_t PLUGIN_CONFIG_MAX_SPEED = 616;      // i32 micrometres per second
constexpr uint32_t PLUGIN_CONFIG_KIND_SCANNER = 1;
constexpr uint32_t PLUGIN_CONFIG_KIND_MOTION = 2;
constexpr uint32_t PLUGIN_CONFIG_KIND_ZSHIFTER = 16;

struct pluginConfigInfo {
    uint8_t bytes[PLUGIN_CONFIG_SIZE];
};

// ---- Services of the host ----

// What a plug-in asks of the engine beyond the element's own fields. The
// host hands the table to drvx_set_host_services once after loading; a
// plug-in without the table treats groups as empty and pens as absent.
// Entries are only ever added at the end: a host built against an older
// table hands a smaller size, and the entries past it do not exist for the
// plug-in (take the table over with pluginTakeHostServices).
struct pluginHostServices {
    uint32_t size;  // sizeof(pluginHostServices) as the host was built
    // The index-th child (0 = first) of a group element, null past the last.
    entityBase *(*getChild)(entityBase *group, int32_t index);
    // The pen record (penData, 1316 bytes) of a pen list (0-8) and index, null when none.
    const void *(*getPen)(projectData *project, int32_t list, int32_t index);
    // 1 when a stop was requested for the marking run under way, else 0; a
    // plug-in that waits inside drvx_get_bin_value polls it to end the wait
    // early. Any thread may call it.
    int32_t (*isStopRequested)();
};

// Copies a host's table into the plug-in's own: the entries the host's size
// covers whole, the rest null (older host, no table or a malformed size).
inline void pluginTakeHostServices(pluginHostServices &own, const pluginHostServices *given) {
    own = pluginHostServices{};
    if (!given) return;
    size_t bytes = given->size < sizeof own ? given->size : sizeof own;
    bytes -= bytes % alignof(void (*)());  // never half an entry
    if (bytes > offsetof(pluginHostServices, getChild))
        std::memcpy(reinterpret_cast<uint8_t *>(&own) + offsetof(pluginHostServices, getChild),
                    reinterpret_cast<const uint8_t *>(given) + offsetof(pluginHostServices, getChild),
                    bytes - offsetof(pluginHostServices, getChild));
    own.size = sizeof own;
}

// ---- The entry points ----

// The host's answer to a parameter change: invalidate and refresh element.
typedef void (*drvx_refresh_callback)(projectData *project, entityBase *element);

// Entry signatures as the host calls them (element = the element object).
extern "C" {
typedef int (*drvx_get_ui_parameters_fn)(pluginUiParameters *parameters, uint32_t projectFlags);
typedef void (*drvx_set_config_info_fn)(const pluginConfigInfo *info);
typedef void (*drvx_set_host_services_fn)(const pluginHostServices *services);
typedef int (*drvx_create_instance_fn)(void *element, engineInitData *engine);
typedef int (*drvx_delete_instance_fn)(void *element);
typedef void (*drvx_set_refresh_callback_fn)(void *element, drvx_refresh_callback callback);
typedef void (*drvx_select_fn)(void *element, uint32_t projectFlags, uint8_t fillUi);
typedef const void *(*drvx_get_save_data_fn)(void *element, uint32_t *length);
typedef int (*drvx_set_loaded_data_fn)(void *element, uint32_t length, const void *data);
typedef int (*drvx_set_parameters_fn)(void *element, uint32_t length, const void *data, uint32_t fromFile);
typedef int (*drvx_recalculate_fn)(void *element, uint32_t flags);
typedef int (*drvx_get_bin_value_fn)(void *element, uint32_t *ioFlags, void **block, int32_t *head, int32_t *scanhead,
                                     uint8_t flag);
typedef int (*drvx_release_bin_data_fn)(void *element, uint32_t value);
typedef int (*drvx_continuous_stream_fn)(void *element, int32_t *head, int32_t *scanhead);

// Optional entries; the host answers 30 for each that a plug-in lacks.
typedef int (*drvx_get_dyn_data_fn)(void *element, void *out, void *a, void *b);
typedef int (*drvx_reset_gui_fn)();
typedef int (*drvx_mouse_event_fn)(void *element, uint32_t flags, double x, double y, double z);
typedef int (*drvx_trigger_input_fn)(void *element, uint32_t value);
// Texts travel as wxString: the plug-in writes its current text into *text.
typedef int (*drvx_get_char_output_fn)(void *element, wxString *text);
typedef int (*drvx_set_char_input_fn)(void *element, const wxString *text);
typedef int (*drvx_set_ruvo_char_input_fn)(void *element, uint32_t value, const wxString *text, uint8_t flag);
typedef int (*drvx_check_input_value_fn)(void *element, const void *state, uint32_t value);
typedef int (*drvx_get_custom_operation_fn)(void *element, void *record);
typedef void (*drvx_do_interaction_fn)(void *element, uint32_t value);
typedef void (*drvx_finish_interaction_fn)(void *element, uint32_t value);
}

// ---- Element lists for plug-ins ----

// While drvx_create_instance runs, and drvx_select with fillUi and an
// element, projectData::publishedElementNames and publishedElementUids
// point at these lists of the project's top-level elements (in order);
// before and after they are null. A plug-in reaches them through its
// element's project pointer at the offsets below.
struct pluginElementNames {
    uint32_t count;
    const wxString *names;
};
struct pluginElementUids {
    uint32_t count;
    const uint32_t *uids;
};
constexpr size_t PROJECT_DATA_PUBLISHED_ELEMENT_NAMES = 87352;
constexpr size_t PROJECT_DATA_PUBLISHED_ELEMENT_UIDS = PROJECT_DATA_PUBLISHED_ELEMENT_NAMES + sizeof(void *);

// ---- Legacy interface ----

// Libraries that lack a required drvx_* entry are driven through these
// skpq_* entries when they have the whole required set (skpq_get_ui_parameters,
// skpq_create_instance, skpq_delete_instance, skpq_select,
// skpq_get_save_data, skpq_set_parameters). They receive a copy of the
// element's fields instead of the element: 192 bytes in host byte order,
// filled before every call; the fields marked "back" are copied into the
// element afterwards.
struct legacyPluginInstance {
    uint8_t reserved[8];
    drvx_point centre;
    drvx_point cornerTopLeft;
    drvx_point cornerBottomRight;
    drvx_point *geometry;  // back
    drvx_matrix *matrix;
    drvx_point *output;
    uint32_t pointCount;  // back
    uint32_t padding;
    void *pluginData;  // back
    projectData *project;
    entityBase *element;
    wxWindow *panel;  // back
    drvx_dot_shape *dotSettings;
    userPrivilegeRecord *privileges;  // back
    UserData *currentUser;            // back
};
static_assert(sizeof(legacyPluginInstance) == 192, "legacy instance record is 192 bytes");
static_assert(offsetof(legacyPluginInstance, geometry) == 104 && offsetof(legacyPluginInstance, pointCount) == 128,
              "legacy instance offsets");
static_assert(offsetof(legacyPluginInstance, pluginData) == 136 && offsetof(legacyPluginInstance, element) == 152,
              "legacy instance offsets");
static_assert(offsetof(legacyPluginInstance, currentUser) == 184, "legacy instance offsets");

// What skpq_get_ui_parameters fills (136 bytes); the host sets version 1
// and size 136, and adds 0x08 and 0x20 to capability word 1.
struct legacyUiParameters {
    uint32_t version;
    uint32_t size;
    wxString name;
    wxString description;
    wxBitmap *smallIcon;
    wxBitmap *largeIcon;
    int32_t capabilities1;
    int32_t capabilities2;
    int32_t commandId;
};
static_assert(sizeof(legacyUiParameters) == 136, "legacy UI parameters are 136 bytes");

// The host's refresh callback for legacy plug-ins.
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
// record is the element's, parent that of its parent (null without one).
typedef int (*skpq_recalculate_fn)(legacyPluginInstance *record, legacyPluginInstance *parent, uint32_t flags);
typedef void (*skpq_set_config_info_fn)(const pluginConfigInfo *info);
}
