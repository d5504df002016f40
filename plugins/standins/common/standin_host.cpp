/*
 * Keeps a single services table, zero-initialised on first use, which every function here shares:
 * one fills it from the host, the others query or wait through it.
 */
#include "standin_host.h"

#include "skrv_plugin_wait.h"

namespace {
pluginHostServices &ownTable() {
    static pluginHostServices table{};
    return table;
}
}  // namespace

const pluginHostServices &standinHostServices() { return ownTable(); }

void standinSetHostServices(const pluginHostServices *given) { pluginTakeHostServices(ownTable(), given); }

bool standinStopRequested() { return ownTable().isStopRequested && ownTable().isStopRequested() != 0; }

bool standinWaitUnlessStopped(int32_t ms) { return pluginWaitUnlessStopped(ownTable(), ms); }
