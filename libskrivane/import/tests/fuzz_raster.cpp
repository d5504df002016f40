// Pictures from outside through the silent raster import: the first byte
// picks the kind and options, the rest is the picture file. Every round
// ends with a code; the elements it makes are dropped again.
#include <wx/image.h>

#include "elements/imageFile.h"
#include "fuzzProject.h"
#include "import/raster/rasterImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    imageImportSettings &s = currentImageImportSettings();
    s = imageImportSettings();
    s.flags = (data[0] & IMAGE_IMPORT_KIND_MASK) | (data[0] & 0x01 ? uint32_t(IMAGE_IMPORT_INVERT) : 0u) |
              (data[0] & 0x20 ? uint32_t(IMAGE_IMPORT_GREYSCALE | IMAGE_IMPORT_UPRIGHT) : 0u);
    s.rotation = (data[0] >> 6) * 90 - 90;
    s.layerCount = 1 + data[0] % 6;
    s.cloudWidth = s.cloudHeight = 2.0;  // small clouds keep every round quick
    wxImage picture;
    if (loadImageData(data + 1, size - 1, picture, int64_t(1) << 16) != 1) return 0;
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        importImage(fuzzimport::context(), picture, list);
    }
    fuzzimport::trimPens();
    return 0;
}
