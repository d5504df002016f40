#include "elements/entitySplitGroup.h"

#include "ruvo_util.h"

void entitySplitGroup::rebuild(int full, int force) {
    entityGroup::rebuild(full, force);
    updateBoundingBox(nullptr);
    markStale();
}

int32_t entitySplitGroup::getParam(uint32_t offset) const {
    if (offset > SPLIT_GROUP_PARAMS_SIZE - 4) return 0;
    return static_cast<int32_t>(ruvo_util_get_be32(&splitParams[offset]));
}

void entitySplitGroup::setParam(uint32_t offset, int32_t value) {
    if (offset > SPLIT_GROUP_PARAMS_SIZE - 4) return;
    ruvo_util_put_be32(&splitParams[offset], static_cast<uint32_t>(value));
}
