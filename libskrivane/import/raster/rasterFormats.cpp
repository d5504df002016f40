// The picture row of the dispatcher's table, registered when the engine is
// loaded. The dispatcher has already found a picture header; the guarded
// loader decodes the bytes the dispatcher read.
#include <cstdlib>

#include "elements/imageFile.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/raster/rasterImport.h"
#include "ruvo_error.h"

namespace {

// Decoding a large picture takes about as long as making it an element.
constexpr double DECODED_SHARE = 0.5;

int readImage(importRequest &r, importElementList &list) {
    wxImage picture;
    imageDecodeWatch watch;
    const importContext &ctx = r.ctx;
    if (ctx.progress)
        watch = [&ctx](uint64_t done, uint64_t total) { return importPassGoesOn(ctx, 0, DECODED_SHARE, done, total); };
    uint64_t size = 0;
    int rc = RUVO_ERROR_READ_FILE;
    uint8_t *bytes = takeImportBytes(r, &size, &rc);
    if (!bytes) return rc;
    rc = loadImageData(bytes, size_t(size - IMPORT_TEXT_PADDING), picture, IMAGE_IMPORT_MAX_PIXELS, watch);
    // The file's bytes are not needed beside the picture's conversions.
    free(bytes);
    if (rc != RUVO_OK) return rc;
    return importImage(r.ctx, picture, list, ctx.progress ? DECODED_SHARE : 0);
}

struct rasterFormatRows {
    rasterFormatRows() { setImportFormat(IMPORT_FORMAT_IMAGE, nullptr, &readImage); }
} registerRasterFormats;

}  // namespace
