// What the hatch plug-in keeps once for all its elements: the template of
// new elements, the conversion buffer of saved records, the minimum step,
// the host's services and the panel's event handler.
#pragma once

#include <cstdint>

#include "hatch_context.h"
#include "hatch_params.h"

class EventHandler;

struct hatchLibraryState {
    hatchParameters templ;                  // new elements start as a copy
    uint8_t conversion[HATCH_RECORD_SIZE];  // the record last saved or loaded
    double minStep = 0.0001;                // mm
    pluginHostServices services{};          // size 0: none given
    EventHandler *handler = nullptr;        // created by the first instance, destroyed when the library goes
    uint32_t projectFlags = 0;              // as last passed by the host (kept, not used)
    // Runs when the host unloads the library.
    ~hatchLibraryState();
};

hatchLibraryState &hatchState();

// The generation context for elements made with engine (may be null).
hatchContext hatchContextFor(const engineInitData *engine);

// drvx_set_loaded_data's work: the record into element's instance; 1 or 16.
int hatchLoadRecord(void *element, uint32_t length, const void *data);
// drvx_get_save_data's work: the conversion buffer filled from element, or null.
const uint8_t *hatchSaveRecord(void *element);

// The defaults file in the user configuration directory.
const char *const HATCH_DEFAULTS_FILE = ".skrvuiAddHatch";
