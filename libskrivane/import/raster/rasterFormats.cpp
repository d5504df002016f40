// The picture row of the dispatcher's table, registered when the engine is
// loaded. The dispatcher has already found a picture header; the guarded
// loader decodes it.
#include "import/importDispatcher.h"
#include "import/raster/rasterImport.h"

namespace {

int readImage(importRequest &r, importElementList &list) {
    wxImage picture;
    const int rc = createImageFromFile(r.path, picture);
    if (rc != 1) return rc;
    return importImage(r.ctx, picture, list);
}

struct rasterFormatRows {
    rasterFormatRows() { setImportFormat(IMPORT_FORMAT_IMAGE, nullptr, &readImage); }
} registerRasterFormats;

}  // namespace
