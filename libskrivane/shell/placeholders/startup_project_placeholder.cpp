// Placeholder until project files can be loaded: a start-up project "loads"
// when its file can be read, so that the abort rule of a failed load holds.
#include <wx/filename.h>

#include "model/debug_log.h"
#include "settings/engine_init_data.h"
#include "shell/startup_steps.h"

int loadStartupProject(engineInitData *init) {
    if (wxFileName::IsFileReadable(init->projFilePath)) return 1;
    writeLog(5, "Project %s could not be opened", static_cast<const char *>(init->projFilePath.utf8_str()));
    return 19;
}
