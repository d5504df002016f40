// Stand-ins until the marking engine and the factory links exist: no links;
// the marking engine of a device-less start-up is simply deleted.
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
