/*
 * Keeps one process-wide table from element type to the functions that handle it; registering
 * writes the table, while finding and making read it.
 */
#include "model/elements/entityKinds.h"

#include <map>

namespace {
std::map<int, entityKind> &kinds() {
    // Built on the first call, so a registration made during static initialisation finds the map
    // ready.
    static std::map<int, entityKind> registered;
    return registered;
}
}  // namespace

void registerEntityKind(int type, const entityKind &kind) { kinds()[type] = kind; }

const entityKind *findEntityKind(int type) {
    const auto found = kinds().find(type);
    return found == kinds().end() ? nullptr : &found->second;
}

entityBase *makeEntityOfKind(int type, engineInitData *engine, projectData *project, entityBase *parent) {
    const entityKind *kind = findEntityKind(type);
    return kind && kind->make ? kind->make(engine, project, parent) : nullptr;
}
