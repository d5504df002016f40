// Stand-ins until the marking engine, the factory links and video capture
// exist: no links, no camera; the marking engine of a device-less start-up
// is simply deleted.
#include "shell/placeholders/shell_placeholders.h"

#include "marking/dataProcessing.h"
#include "shell/window/DrawCanvasSwitcher.h"

void closeMarkingEngine() {
    // Runs on the engine end before it goes.
    endMarkingRuns();
    if (dataProcessingPtr) dataProcessingPtr->closeDevices(nullptr, true, false);
    delete dataProcessingPtr;
    dataProcessingPtr = nullptr;
}
