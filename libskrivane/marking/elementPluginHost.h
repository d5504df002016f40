// The marking walk's calls into element plug-ins, served by the element
// plug-in host: each call goes to the library the element is bound to.
#pragma once

#include "marking/elementPluginCalls.h"

// The table whose entries reach an element's library through its wrappers.
elementPluginCalls hostElementPluginCalls();
// Makes the marking walk use the element plug-in host (start-up).
void connectElementPluginCalls();
// Empties the walk's table again (exit): no call reaches an unloaded library.
void disconnectElementPluginCalls();
