// The variants of the test element plug-in. One compile of the plug-in
// serves all of them; each variant's library names its own in tpVariant
// (test_element_plugin_variant.cpp, built with TP_VARIANT).
#pragma once

enum : int {
    TP_PRIMARY = 1,
    TP_LOADED_DATA = 2,
    TP_BOTH_SETTERS = 3,
    TP_LEGACY_ONLY = 4,
    TP_LEGACY_FALLBACK = 5,
    TP_MISSING_ENTRY = 6,
    TP_UI_FAILS = 7,
    TP_COMMAND = 8,
    TP_HATCH = 9,
    TP_INPUT = 10,
    TP_HOSTILE = 11,
    TP_SHADOW = 12,
    TP_MOUSE = 13,
};

extern const int tpVariant;
