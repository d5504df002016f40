// What the host tests read and steer in their test element plug-ins: call
// counters, and a mode word that makes a plug-in misbehave on purpose.
#pragma once

#include <cstdint>

struct testPluginCounters {
    int created;
    int deleted;
    int selected;
    int selectedNone;
    int selectedWithFill;
    int setParameters;
    int setLoadedData;
    int recalculated;
    int refreshCallbacks;
    int currentCalls;  // calls of drvx_* entries
    int legacyCalls;   // calls of skpq_* entries
    int textsSet;
    bool sawPublishedList;  // the element lists were published during create or select
    uint32_t lastRecalcFlags;
    uint32_t lastProjectFlags;
    int mouseCalls;
    uint32_t lastMouseFlags;
};

// Modes of the hostile plug-in.
enum : int {
    TEST_PLUGIN_MODE_NORMAL = 0,
    TEST_PLUGIN_MODE_OVERSTATED_POINTS = 1,  // reports far more points than it allocated
    TEST_PLUGIN_MODE_NULL_SAVE_DATA = 2,     // a null block with a length
    TEST_PLUGIN_MODE_HUGE_SAVE_DATA = 3,     // a small block with an enormous length
    TEST_PLUGIN_MODE_POINTS_WITHOUT_ARRAY = 4,
    TEST_PLUGIN_MODE_BAD_BLOCK_STARTS = 5,  // block starts beyond the geometry
    TEST_PLUGIN_MODE_CREATE_FAILS = 6,      // create instance answers 17
    TEST_PLUGIN_MODE_PARAMETERS_FAIL = 7,   // setting parameters answers 16
    TEST_PLUGIN_MODE_TEXT_FAILS = 8,        // the input text cannot be delivered
    TEST_PLUGIN_MODE_MOUSE_FINISHED = 9,    // the mouse entry answers 768 (element finished)
    TEST_PLUGIN_MODE_MOUSE_FAILS = 10,      // the mouse entry answers 13
};

typedef testPluginCounters *(*test_plugin_counters_fn)();
typedef void (*test_plugin_set_mode_fn)(int mode);

// Saved data of the primary test plug-ins (16 bytes, big-endian): u16
// version 1, u16 length 16, i32 side, x, y of a square in micrometres.
// Saved data of the hatch-like plug-in (8 bytes): u16 1, u16 8, i32 line
// spacing in micrometres.
