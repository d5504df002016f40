// Visibility of the stand-ins' entry points, and the signatures of their
// entries beyond those the shared plug-in interface header lists, as the
// host calls them.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "skrv_plugin_api.h"

#define STANDIN_API extern "C" __attribute__((visibility("default")))

extern "C" {
// A data-input element waits for input: state is the 472-byte input/output
// record last reported by scanner head `head` (big-endian). 1 when what the
// element waits for is reached, 28 not yet, other codes errors.
typedef int (*standin_check_input_value_fn)(void *element, const void *state, uint32_t head);
// Text delivered by the element's data input.
typedef int (*standin_set_char_input_fn)(void *element, const wxString *text);
// The reset of a plug-in's user interface.
typedef int (*standin_reset_gui_fn)();
}
