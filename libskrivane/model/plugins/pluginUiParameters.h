// What an element kind shows in the user interface (name, icons, the
// capability words of its plug-in), and what the 3-D view keeps of an
// element. Both records are part of the plug-in interface; the engine
// defines their operations.
#pragma once

#include <wx/colour.h>

#include "skrv_plugin_api.h"

// The colour elements and UI-parameter records start with.
wxColour stockElementColour();
