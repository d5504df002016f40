/*
 * Sets up a slice mesh element as a ground shape, with its own type, flags and chunk tag, and one
 * set of UI parameters shared by all instances.
 */
#include "model/elements/entityGroundShape.h"

#include "model/elements/entityServices.h"
#include "model/resource_bundle.h"

pluginUiParameters *entityGroundShape::sharedUiParameters() {
    static pluginUiParameters shared(false);
    // The empty name marks the first call; later calls skip the setup and return the same object.
    if (shared.name.empty()) {
        shared.name = ::translate("Groundshape");
        if (entityHost.builtInIcon) shared.smallIcon = entityHost.builtInIcon("groundshape");
        shared.capabilities1 = 14;
    }
    return &shared;
}

entityGroundShape::entityGroundShape(engineInitData *engineData, projectData *projectPtr, entityBase *parentElement)
    : entitySliceMesh(engineData, projectPtr, parentElement) {
    type = ENTITY_TYPE_GROUND_SHAPE;
    pluginUiParameters *shared = sharedUiParameters();
    if (entityHost.sliceMeshPage) panel = entityHost.sliceMeshPage(engineData, projectPtr, shared->name);
    setUiParameters(shared);
    record.flags = GROUND_SHAPE_FLAGS;
}

// The caller's tag is ignored, so the element is written under "GNDS" in each case.
int entityGroundShape::writeChunk(chunkWriter &out, const char *) { return entityBase::writeChunk(out, "GNDS"); }
