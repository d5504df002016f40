// Picture files from outside: header probing and decoding of arbitrary
// bytes end with a code, never a crash or an oversized allocation.
#include <wx/image.h>

#include <cstddef>
#include <cstdint>

#include "elements/imageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        wxInitAllImageHandlers();
        return true;
    }();
    (void)ready;
    wxBitmapType type;
    int64_t width = 0, height = 0;
    probeImageHeader(data, size, &type, &width, &height);
    wxImage picture;
    // A small pixel limit keeps every round quick.
    if (loadImageData(data, size, picture, int64_t(1) << 16) == 1 && !picture.IsOk()) __builtin_trap();
    return 0;
}
