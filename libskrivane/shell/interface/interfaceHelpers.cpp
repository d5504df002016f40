/*
 * Turns an 8-bit grey block into a wxImage and tells a host whether marking is over. The status
 * answer is 0 while busy, 1 when finished, and 255 when no marking engine exists or an exception
 * was caught.
 */
#include "shell/interface/interfaceHelpers.h"

#include <wx/image.h>

#include <cstring>

#include "model/ruvoBinHeadSp.h"
#include "ruvo_util.h"
#include "shell/interface/namedCommands.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "skrivane.h"

wxImage *imageFromGreyBlock(const ruvoBinHeadSp &handle) {
    const ruvoBinHead *block = handle.get() ? handle.get()->block : nullptr;
    if (!block) return new wxImage();
    const uint32_t width = ruvo_util_get_be32(&block->param1);
    const uint32_t height = ruvo_util_get_be32(&block->param2);
    // Multiplied in 64 bits: sides of 65536 by 65536 give 2^32 here, where a 32-bit product would
    // wrap to 0.
    const uint64_t pixels = uint64_t(width) * height;
    // The header's sizes are not trusted beyond the bytes the block holds.
    if (pixels == 0 || block->dataSize < 0 || pixels > uint64_t(block->dataSize) || width > 0x7FFFFFFF ||
        height > 0x7FFFFFFF)
        return new wxImage();
    auto *image = new wxImage(int(width), int(height), true);
    const uint8_t *grey = reinterpret_cast<const uint8_t *>(block) + RUVO_BIN_HEAD_SIZE;
    unsigned char *rgb = image->GetData();
    for (uint64_t i = 0; i < pixels; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
    return image;
}

unsigned char skrv_is_marking_finished(void) {
    try {
        // The wait comes before the state is read, so the answer describes the time after it.
        waitForRunningExit();
        // The view switcher knows the silent runs and a failed opening.
        if (DrawCanvasSwitcher *switcher = switcherPtr)
            if (!commandServices.hasMarkingEngine) return static_cast<unsigned char>(switcher->isMarkingFinished());
        if (!markingEngineExists()) return 255;
        return isMarkingBusy() ? 0 : 1;
    } catch (...) {
        return 255;
    }
}
