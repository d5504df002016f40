/*
 * Gives the linked-file watcher a callback that passes primary elements on to the import
 * dispatcher and refuses others.
 */
#include "shell/startup/importLink.h"

#include "import/importDispatcher.h"
#include "model/elements/entityPrimary.h"
#include "model/linkedFileWatch.h"
#include "ruvo_error.h"

namespace {

// Only primary elements carry an import source.
int reimportWatchedElement(entityBase **element, projectData *project, engineInitData *engine) {
    auto *primary = element ? dynamic_cast<entityPrimary *>(*element) : nullptr;
    if (!primary) return RUVO_ERROR_NOT_APPLICABLE;
    // The dispatcher may change the pointer, so it goes back to the caller whatever the code says.
    const int code = reimportLinkedFile(&primary, project, engine);
    *element = primary;
    return code;
}

}  // namespace

void connectImporters() { setLinkedFileReimport(&reimportWatchedElement); }
