// The start-up's project block: the one project in memory with its main
// mutex, and the machine settings read into it.
#include <cstring>

#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_thread.h"
#include "shell/startup_steps.h"

namespace {
ruvoMutex *mainProjectMutex = nullptr;
}

int createProjectBlock(engineInitData *) {
    if (!mainProjectMutex) mainProjectMutex = ruvo_thread_mutex_create();
    if (!projectDataPtr) projectDataPtr = allocProjectData();
    return mainProjectMutex && projectDataPtr ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
}

int initProjectData(engineInitData *init) {
    // A second start of a running engine keeps the project it has.
    if (projectDataPtr && projectDataPtr->rootGroup) return RUVO_OK;
    return initProjectData(init, projectDataPtr);
}

void releaseProjectBlock() {
    if (projectDataPtr) {
        releaseProjectData(projectDataPtr);
        freeProjectData(projectDataPtr);
        projectDataPtr = nullptr;
    }
    ruvo_thread_mutex_release(mainProjectMutex);
    mainProjectMutex = nullptr;
}

bool loadMachineSettings(engineInitData *) {
    return projectDataPtr && loadMachineSettings(&projectDataPtr->machine, true);
}

wxString machineSettingsLanguage() {
    if (!projectDataPtr) return wxString();
    const char *code = projectDataPtr->machine.language;
    return wxString::FromAscii(code, strnlen(code, sizeof projectDataPtr->machine.language));
}

// The language dialog of a first start belongs to the settings dialogs; until
// they are built the first start keeps the system's language.
void runFirstStartLanguageDialog(engineInitData *) {}
