// Pictures from outside through the silent raster import: each input is a
// whole picture file, the kind and options of the import come from a hash
// of its bytes. Every round ends with a code; the elements it makes are
// dropped again.
#include <wx/image.h>

#include "elements/imageFile.h"
#include "fuzzProject.h"
#include "import/raster/rasterImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = uint8_t(fuzzimport::optionsOf(data, size));
    imageImportSettings &s = currentImageImportSettings();
    s = imageImportSettings();
    s.flags = (options & IMAGE_IMPORT_KIND_MASK) | (options & 0x01 ? uint32_t(IMAGE_IMPORT_INVERT) : 0u) |
              (options & 0x20 ? uint32_t(IMAGE_IMPORT_GREYSCALE | IMAGE_IMPORT_UPRIGHT) : 0u);
    s.rotation = (options >> 6) * 90 - 90;
    s.layerCount = 1 + options % 6;
    s.cloudWidth = s.cloudHeight = 2.0;  // small clouds keep every round quick
    wxImage picture;
    // The import's own limit: a round costs what importing the file costs.
    if (loadImageData(data, size, picture, IMAGE_IMPORT_MAX_PIXELS) != 1) return 0;
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        importImage(fuzzimport::context(), picture, list);
    }
    fuzzimport::trimPens();
    return 0;
}
