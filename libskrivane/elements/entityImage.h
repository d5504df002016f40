// Raster-image elements as far as the element tree uses them: their type
// ids and the rendering slots that refreshing the output calls. The image
// handling itself (loading, rendering, dithering) fills these in later.
#pragma once

#include "model/entityBase.h"
#include "ruvo_error.h"

class entityImage : public entityBase {
  public:
    entityImage(engineInitData *engine, projectData *project, entityBase *parent)
        : entityBase(engine, project, parent) {
        type = ENTITY_TYPE_IMAGE;
    }
    ~entityImage() override = default;

    // Slot 15: drops the rendered image and the display bitmap.
    virtual void clearRendering() {}
    // Slot 16: renders the loaded image to the element's size and rotation.
    // Without image data there is nothing to render.
    virtual int render(bool showBusyCursor) {
        (void)showBusyCursor;
        return RUVO_OK;
    }
    // Slot 17: renders and, on success, updates the element's output.
    virtual int updateRendering(bool showBusy, bool update) {
        const int result = render(showBusy);
        if (result == RUVO_OK && update) return updateOutput(true, false, false);
        return result;
    }

    // Copies image, resolution and colour settings from another image
    // element; false when the copy cannot be made.
    bool copyImageFrom(const entityImage *source) { return source != nullptr; }
};
