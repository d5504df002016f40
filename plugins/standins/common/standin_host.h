// What the host offers a stand-in beyond its element: the services table
// handed to drvx_set_host_services, and the waits that end on a stop.
#pragma once

#include <cstdint>

#include "skrv_plugin_api.h"

// The host's table as taken over (all entries null until one is handed over).
const pluginHostServices &standinHostServices();
void standinSetHostServices(const pluginHostServices *given);

// The host says that the marking run under way was stopped (false with a
// host that cannot say).
bool standinStopRequested();

// Sleeps ms milliseconds inside the marking run: true when the whole time
// passed, false when the run was stopped meanwhile (then nothing is sent).
bool standinWaitUnlessStopped(int32_t ms);
