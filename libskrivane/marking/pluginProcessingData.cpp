/*
 * Brings up a plug-in instance when the object is constructed and takes it down again in the
 * destructor, while the derived constructors only give the reported values a defined start. Both
 * ends call through library, so it must outlive the object.
 */
#include "marking/pluginProcessingData.h"

#include <cstring>

#include "marking/ExternalIOLib.h"
#include "ruvo_thread.h"

pluginProcessingData::pluginProcessingData(ExternalIOLib *lib, uint32_t createFlags, int kind_)
    : library(lib),
      mutex(ruvo_thread_mutex_create()),
      state(1),
      instance(nullptr),
      kind(kind_),
      openTime(0),
      activeSince(0),
      useReset(false) {
    if (library && library->ruvo_create_instance2) instance = library->ruvo_create_instance2(createFlags);
}

pluginProcessingData::~pluginProcessingData() {
    // A refused creation leaves instance null, and then neither a closing nor a deleting call is
    // made.
    if (library && instance) {
        // Without a ruvo_reset entry the instance is closed through ruvo_exit even when useReset
        // is set.
        if (useReset && library->ruvo_reset)
            library->ruvo_reset(instance);
        else if (library->ruvo_exit)
            library->ruvo_exit(instance);
        if (library->ruvo_delete_instance) library->ruvo_delete_instance(instance);
    }
    ruvo_thread_mutex_release(mutex);
}

pluginScannerProcessingData::pluginScannerProcessingData(ExternalIOLib *lib, uint32_t createFlags)
    : pluginProcessingData(lib, createFlags, RUVO_DEVICE_KIND_SCANNER) {
    std::memset(&ioState, 0, sizeof ioState);
}

pluginMotionProcessingData::pluginMotionProcessingData(ExternalIOLib *lib)
    : pluginProcessingData(lib, 0, RUVO_DEVICE_KIND_MOTION) {
    for (int a = 0; a < 4; ++a) {
        firstPosition[a] = kNoPosition;
        currentPosition[a] = kNoPosition;
        speed[a] = 20.0;
    }
}
