// GIF data from outside: any bytes end with a code or a whole picture,
// never a read outside the data or an oversized allocation.
#include <cstddef>
#include <cstdint>

#include "elements/imageGif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wxImage picture;
    if (decodeGif(data, size, picture, int64_t(1) << 16) == 1 && !picture.IsOk()) __builtin_trap();
    return 0;
}
