// Camera frames from a video plug-in: any header and data end with a code,
// never a read past the block or a crash. The input is the block as
// delivered: 32-byte header, then the data it claims.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "elements/entityLiveImage.h"
#include "ruvo_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < RUVO_BIN_HEAD_SIZE + 2) return 0;
    // The block's own size field says how much data follows; the allocation
    // holds exactly the bytes given, so a lying field is caught by ASan.
    ruvoBinHead *block = ruvo_util_alloc_bin_data(data[0], data[1], 0, int32_t(size - RUVO_BIN_HEAD_SIZE));
    if (!block) return 0;
    std::memcpy(&block->param1, data + 2, 12);
    std::memcpy(RUVO_BIN_DATA(block), data + RUVO_BIN_HEAD_SIZE, size - RUVO_BIN_HEAD_SIZE);
    static entityLiveImage frameTaker(nullptr, nullptr, nullptr);
    entityLiveImage *live = &frameTaker;
    live->setCropMargins(data[14], data[15], data[16], data[17]);
    g_falseColourPalette = (data[18] & 1) ? rainbowPalette() : nullptr;
    live->setFrame(block, 0.0, 0.0, data[19] ? data[19] : 0.0, 10.0);
    ruvo_util_release_bin_data(block);
    return 0;
}
