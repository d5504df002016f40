// A small element plug-in for the host tests, built in several variants: a
// primary element that draws a square, the same with the other way of
// taking parameters or with both, a legacy-only one, one that falls back to
// the legacy entries, one that lacks a required entry, one whose UI
// parameters fail, a command element, a hatch-like additional element, a
// data input, a hostile primary element, a primary element with a linked
// shadow and a primary element that takes mouse events.
//
// This file is compiled once for all of them: each variant's library links
// it with test_element_plugin_variant.cpp, which names the variant
// (tpVariant), and with an export list that shows only the entry points the
// variant has (the table beside the plug-ins in the model tests'
// CMakeLists.txt). An entry a variant lacks is in its library but cannot be
// found by the host.
#include <algorithm>
#include <cstring>
#include <string>

#include "drvx/drvx_geom_array.h"
#include "skrv_plugin_api.h"
#include "testPluginControl.h"
#include "testPluginVariant.h"

#define TP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

testPluginCounters counters;
int mode = TEST_PLUGIN_MODE_NORMAL;

struct instance {
    int32_t side = 10000;  // micrometres
    int32_t x = 0;
    int32_t y = 0;
    int32_t spacing = 1000;
    uint8_t saved[16];
    wxString text;
    int inputCount = 0;
};

// A plug-in knows the element object only by its layout (a cast through the
// engine's classes would need their type information, which only the
// engine has).
entityPluginRecord *recordOf(void *element) { return pluginRecordOf(element); }

// The published element names, read where the interface says they are.
bool namesPublished(const entityPluginRecord *r) {
    if (!r->project) return false;
    const char *project = reinterpret_cast<const char *>(r->project);
    const pluginElementNames *names;
    std::memcpy(&names, project + PROJECT_DATA_PUBLISHED_ELEMENT_NAMES, sizeof names);
    return names != nullptr;
}

uint32_t getBe32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void putBe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The closed outline of the instance's square.
void drawSquare(const instance *in, drvx_point **geometry, uint32_t *count) {
    const double x0 = in->x / 1000.0, y0 = in->y / 1000.0, s = in->side / 1000.0;
    drvx_point *p = drvx_geom_realloc(*geometry, 5);
    if (!p) {
        *geometry = nullptr;
        *count = 0;
        return;
    }
    const drvx_point square[5] = {
        {x0, y0, 0, 0}, {x0 + s, y0, 0, 0}, {x0 + s, y0 + s, 0, 0}, {x0, y0 + s, 0, 0}, {x0, y0, 0, DRVX_POINT_LAST}};
    std::memcpy(p, square, sizeof(square));
    *geometry = p;
    *count = 5;
    if (mode == TEST_PLUGIN_MODE_OVERSTATED_POINTS) *count = 1000000;
    if (mode == TEST_PLUGIN_MODE_POINTS_WITHOUT_ARRAY) {
        drvx_geom_release(p);
        *geometry = nullptr;
        *count = 50;
    }
}

int takeSquareParameters(instance *in, uint32_t length, const void *data) {
    if (mode == TEST_PLUGIN_MODE_PARAMETERS_FAIL) return 16;
    if (!data || length < 16) return 16;
    const uint8_t *b = static_cast<const uint8_t *>(data);
    in->side = int32_t(getBe32(b + 4));
    in->x = int32_t(getBe32(b + 8));
    in->y = int32_t(getBe32(b + 12));
    return 1;
}

const void *squareSaveData(instance *in, uint32_t *length) {
    if (!in) {
        // Asked without an element: the size of the records.
        *length = 16;
        return nullptr;
    }
    in->saved[0] = 0;
    in->saved[1] = 1;
    in->saved[2] = 0;
    in->saved[3] = 16;
    putBe32(in->saved + 4, uint32_t(in->side));
    putBe32(in->saved + 8, uint32_t(in->x));
    putBe32(in->saved + 12, uint32_t(in->y));
    *length = 16;
    if (mode == TEST_PLUGIN_MODE_NULL_SAVE_DATA) return nullptr;
    if (mode == TEST_PLUGIN_MODE_HUGE_SAVE_DATA) *length = 0xFFFFFFF0u;
    return in->saved;
}

instance *instanceOf(void *element) {
    entityPluginRecord *r = recordOf(element);
    return r ? static_cast<instance *>(r->pluginData) : nullptr;
}

// The hatch: horizontal lines across the box of the parent's output.
int hatchFromParent(void *element) {
    entityPluginRecord *r = recordOf(element);
    instance *in = instanceOf(element);
    if (!r || !in) return 16;
    entityAdditionalPluginFields *additional = additionalFieldsOf(element);
    additional->blockStarts.clear();
    drvx_geom_release(r->geometry);
    r->geometry = nullptr;
    r->pointCount = 0;
    entityPluginRecord *parent = recordOf(r->parent);
    if (!parent || !parent->output || parent->pointCount == 0) return 1;
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (uint32_t i = 0; i < parent->pointCount; i++) {
        const drvx_point &p = parent->output[i];
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const double step = in->spacing > 0 ? in->spacing / 1000.0 : 1.0;
    uint32_t n = 0;
    for (double y = y0 + step / 2; y < y1; y += step) {
        r->geometry = drvx_geom_realloc(r->geometry, n + 2);
        if (!r->geometry) return 11;
        r->geometry[n++] = drvx_point{x0, y, 0, 0};
        r->geometry[n++] = drvx_point{x1, y, 0, DRVX_POINT_LAST};
    }
    r->pointCount = n;
    additional->blockStarts.push_back(n ? 0 : -1);
    if (mode == TEST_PLUGIN_MODE_BAD_BLOCK_STARTS) additional->blockStarts.assign({0, int32_t(n) + 7, -5});
    additional->generated = 1;
    r->outputValid = 0;
    return 1;
}

void regenerate(void *element) {
    entityPluginRecord *r = recordOf(element);
    instance *in = instanceOf(element);
    if (!r || !in) return;
    if (tpVariant == TP_HATCH) {
        hatchFromParent(element);
        return;
    }
    drawSquare(in, &r->geometry, &r->pointCount);
    r->outputValid = 0;
}

}  // namespace

TP_EXPORT testPluginCounters *test_plugin_counters() { return &counters; }
TP_EXPORT void test_plugin_set_mode(int m) { mode = m; }

// ---- Current interface ----

TP_EXPORT int drvx_get_ui_parameters(pluginUiParameters *p, uint32_t projectFlags) {
    counters.currentCalls++;
    counters.lastProjectFlags = projectFlags;
    if (tpVariant == TP_UI_FAILS) return 9;
    p->name = "Test element " + std::to_string(tpVariant);
    p->description = "An element of the host tests";
    p->capabilities1 = tpVariant == TP_COMMAND ? PLUGIN_CAP1_COMMAND_ELEMENT : 0;
    p->capabilities2 = tpVariant == TP_SHADOW ? PLUGIN_CAP2_LINKED_SHADOW : 0;
    p->commandId = 7000 + tpVariant;
    return 1;
}

TP_EXPORT int drvx_create_instance(void *element, engineInitData *) {
    counters.currentCalls++;
    entityPluginRecord *r = recordOf(element);
    if (!r) return 16;
    if (mode == TEST_PLUGIN_MODE_CREATE_FAILS) return 17;
    if (namesPublished(r)) counters.sawPublishedList = true;
    r->pluginData = new instance();
    counters.created++;
    return 1;
}

TP_EXPORT int drvx_delete_instance(void *element) {
    counters.currentCalls++;
    entityPluginRecord *r = recordOf(element);
    if (!r || !r->pluginData) return 16;
    delete static_cast<instance *>(r->pluginData);
    r->pluginData = nullptr;
    counters.deleted++;
    return 1;
}

TP_EXPORT void drvx_select(void *element, uint32_t projectFlags, uint8_t fillUi) {
    counters.currentCalls++;
    counters.lastProjectFlags = projectFlags;
    if (!element) {
        counters.selectedNone++;
        return;
    }
    counters.selected++;
    if (fillUi) {
        counters.selectedWithFill++;
        entityPluginRecord *r = recordOf(element);
        if (namesPublished(r)) counters.sawPublishedList = true;
    }
}

TP_EXPORT const void *drvx_get_save_data(void *element, uint32_t *length) {
    counters.currentCalls++;
    instance *in = instanceOf(element);
    if (tpVariant != TP_HATCH) return squareSaveData(in, length);
    if (!in) return nullptr;
    in->saved[0] = 0;
    in->saved[1] = 1;
    in->saved[2] = 0;
    in->saved[3] = 8;
    putBe32(in->saved + 4, uint32_t(in->spacing));
    *length = 8;
    return in->saved;
}

TP_EXPORT int drvx_set_loaded_data(void *element, uint32_t length, const void *data) {
    counters.currentCalls++;
    counters.setLoadedData++;
    instance *in = instanceOf(element);
    if (!in) return 16;
    const int result = takeSquareParameters(in, length, data);
    regenerate(element);
    return result;
}

TP_EXPORT int drvx_set_parameters(void *element, uint32_t length, const void *data, uint32_t) {
    counters.currentCalls++;
    counters.setParameters++;
    instance *in = instanceOf(element);
    if (!in) return 16;
    if (tpVariant == TP_HATCH) {
        if (mode == TEST_PLUGIN_MODE_PARAMETERS_FAIL) return 16;
        if (!data || length < 8) return 16;
        in->spacing = int32_t(getBe32(static_cast<const uint8_t *>(data) + 4));
        recordOf(element)->outputValid = 0;
        return 1;
    }
    if (tpVariant == TP_INPUT) return 1;
    const int result = takeSquareParameters(in, length, data);
    regenerate(element);
    return result;
}

TP_EXPORT int drvx_recalculate(void *element, uint32_t flags) {
    counters.currentCalls++;
    counters.recalculated++;
    counters.lastRecalcFlags = flags;
    if (tpVariant == TP_INPUT) return 1;
    regenerate(element);
    return instanceOf(element) ? 1 : 16;
}

TP_EXPORT void drvx_set_refresh_callback(void *element, drvx_refresh_callback callback) {
    counters.currentCalls++;
    if (element && callback) counters.refreshCallbacks++;
}

TP_EXPORT int drvx_get_char_output(void *element, wxString *text) {
    counters.currentCalls++;
    instance *in = instanceOf(element);
    if (!in || !text) return 16;
    if (mode == TEST_PLUGIN_MODE_TEXT_FAILS) return 13;
    *text = wxString::Format("SN-%04d", ++in->inputCount);
    return 1;
}

TP_EXPORT int drvx_mouse_event(void *element, uint32_t flags, double, double, double) {
    counters.currentCalls++;
    counters.mouseCalls++;
    counters.lastMouseFlags = flags;
    if (!instanceOf(element)) return 16;
    if (mode == TEST_PLUGIN_MODE_MOUSE_FINISHED) return 768;
    if (mode == TEST_PLUGIN_MODE_MOUSE_FAILS) return 13;
    return 1;
}

// The square's side follows the length of the text it is given (1 mm a character).
TP_EXPORT int drvx_set_char_input(void *element, const wxString *text) {
    counters.currentCalls++;
    counters.textsSet++;
    instance *in = instanceOf(element);
    if (!in || !text) return 16;
    in->text = *text;
    in->side = int32_t(text->length()) * 1000;
    regenerate(element);
    return 1;
}

// ---- Legacy interface ----

namespace {
instance *legacyInstance(legacyPluginInstance *rec) { return rec ? static_cast<instance *>(rec->pluginData) : nullptr; }
}  // namespace

TP_EXPORT int skpq_get_ui_parameters(legacyUiParameters *p) {
    counters.legacyCalls++;
    if (!p || p->version != 1 || p->size != sizeof(legacyUiParameters)) return 16;
    p->name = "Legacy element";
    p->description = "An element of the legacy interface";
    p->capabilities1 = 0;
    p->capabilities2 = 0;
    p->commandId = 6000 + tpVariant;
    return 1;
}

TP_EXPORT int skpq_create_instance(legacyPluginInstance *rec) {
    counters.legacyCalls++;
    if (!rec || !rec->element) return 16;
    rec->pluginData = new instance();
    counters.created++;
    return 1;
}

TP_EXPORT int skpq_delete_instance(legacyPluginInstance *rec) {
    counters.legacyCalls++;
    if (!rec || !rec->pluginData) return 16;
    delete legacyInstance(rec);
    rec->pluginData = nullptr;
    counters.deleted++;
    return 1;
}

TP_EXPORT int skpq_set_refresh_callback(legacyPluginInstance *rec, skpq_refresh_callback callback) {
    counters.legacyCalls++;
    counters.refreshCallbacks++;
    return rec && callback ? 1 : 16;
}

TP_EXPORT void skpq_select(legacyPluginInstance *rec, uint8_t) {
    counters.legacyCalls++;
    if (rec)
        counters.selected++;
    else
        counters.selectedNone++;
}

TP_EXPORT const void *skpq_get_save_data(legacyPluginInstance *rec, uint32_t *length) {
    counters.legacyCalls++;
    return squareSaveData(legacyInstance(rec), length);
}

TP_EXPORT int skpq_set_parameters(legacyPluginInstance *rec, uint32_t length, const void *data, uint32_t) {
    counters.legacyCalls++;
    counters.setParameters++;
    instance *in = legacyInstance(rec);
    if (!in) return 16;
    const int result = takeSquareParameters(in, length, data);
    drawSquare(in, &rec->geometry, &rec->pointCount);
    return result;
}

TP_EXPORT int skpq_recalculate(legacyPluginInstance *rec, legacyPluginInstance *, uint32_t) {
    counters.legacyCalls++;
    counters.recalculated++;
    instance *in = legacyInstance(rec);
    if (!in) return 16;
    drawSquare(in, &rec->geometry, &rec->pointCount);
    return 1;
}
