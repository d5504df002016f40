// Scanner bitmaps: images marked pixel by pixel (type ids only for now).
#pragma once

#include "elements/entityImage.h"

class entityScannerBitmap : public entityImage {
  public:
    entityScannerBitmap(engineInitData *engine, projectData *project, entityBase *parent)
        : entityImage(engine, project, parent) {
        type = ENTITY_TYPE_SCANNER_BITMAP;
    }
    ~entityScannerBitmap() override = default;
};

class entityColourScannerBitmap : public entityScannerBitmap {
  public:
    entityColourScannerBitmap(engineInitData *engine, projectData *project, entityBase *parent)
        : entityScannerBitmap(engine, project, parent) {
        type = ENTITY_TYPE_COLOUR_SCANNER_BITMAP;
    }
    ~entityColourScannerBitmap() override = default;
};
