// Placeholder until the project data in memory is built: the project block
// and its main mutex exist only as the main mutex.
#include "ruvo_thread.h"
#include "shell/startup_steps.h"

namespace {
ruvoMutex *mainProjectMutex = nullptr;
}

int createProjectBlock(engineInitData *) {
    if (!mainProjectMutex) mainProjectMutex = ruvo_thread_mutex_create();
    return mainProjectMutex ? 1 : 11;
}

int initProjectData(engineInitData *) { return 1; }

void releaseProjectBlock() {
    ruvo_thread_mutex_release(mainProjectMutex);
    mainProjectMutex = nullptr;
}
