// The live camera image shown in the main view (type id only for now).
#pragma once

#include "elements/entityImage.h"

class entityLiveImage : public entityImage {
  public:
    entityLiveImage(engineInitData *engine, projectData *project, entityBase *parent)
        : entityImage(engine, project, parent) {
        type = ENTITY_TYPE_LIVE_IMAGE;
    }
    ~entityLiveImage() override = default;
};
