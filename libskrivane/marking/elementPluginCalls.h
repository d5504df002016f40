// What the marking walk asks of an element's plug-in: binary output for
// the devices (motion, Z-shifter, head data), continuous streams, data
// inputs and input triggers. The element plug-in host fills the table; an
// empty entry means the element's plug-in lacks that entry.
#pragma once

#include <cstdint>

#include "ruvo_device.h"

class entityBase;

struct elementPluginCalls {
    // Whether the element's plug-in offers the entry (get_bin_value,
    // release_bin_data, continuous_stream, check_input_value, trigger_input).
    bool (*hasEntry)(entityBase *element, int entry);
    // 1 a block is ready (it stays the plug-in's until releaseBinData), 28
    // nothing now, other codes errors.
    int (*getBinValue)(entityBase *element, uint32_t *routing, ruvoBinHead **block, int32_t *head, int32_t *scanhead,
                       bool triggerInputs);
    int (*releaseBinData)(entityBase *element, uint32_t routing);
    // True when the element streams without the heads being flushed first.
    bool (*continuousStream)(entityBase *element, int32_t *head, int32_t *scanhead);
    // 1 done, 31 a value is ready (text written into the input-text block),
    // 26 stop, other results: not yet.
    int (*checkInputValue)(entityBase *element, const ioControlData *state, int head, ruvoBinHead *inputText);
    int (*triggerInput)(entityBase *element, int value);
};

enum elementPluginEntry {
    ELEMENT_ENTRY_GET_BIN_VALUE = 1,
    ELEMENT_ENTRY_RELEASE_BIN_DATA = 2,
    ELEMENT_ENTRY_CONTINUOUS_STREAM = 3,
    ELEMENT_ENTRY_CHECK_INPUT_VALUE = 4,
    ELEMENT_ENTRY_TRIGGER_INPUT = 5,
};

extern elementPluginCalls elementCalls;

// Whether the element's plug-in offers entry (false for an empty table).
bool elementHasEntry(entityBase *element, int entry);
