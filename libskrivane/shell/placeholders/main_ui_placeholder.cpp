// Placeholder until the main window and the main user-interface build exist:
// only the build's first duty, opening the debug log, is done; no window.
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "shell/startup_steps.h"

int buildEngineUserInterface(engineInitData *) {
    openLog(joinPath(userConfigDir(), "skrvlog").utf8_string());
    writeLog(1, "*****************************************************");
    return 0;
}

bool hasMainFrame() { return false; }

void deleteEngineUserInterface() {}
