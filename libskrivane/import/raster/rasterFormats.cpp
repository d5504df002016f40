// The picture row of the dispatcher's table, registered when the engine is
// loaded. The dispatcher has already found a picture header; the guarded
// loader decodes it.
#include "elements/imageFile.h"
#include "import/importDispatcher.h"
#include "import/raster/rasterImport.h"

namespace {

// Decoding a large picture takes about as long as making it an element.
constexpr double DECODED_SHARE = 0.5;

int readImage(importRequest &r, importElementList &list) {
    wxImage picture;
    imageDecodeWatch watch;
    const importContext &ctx = r.ctx;
    if (ctx.progress)
        watch = [&ctx](uint64_t done, uint64_t total) { return importPassGoesOn(ctx, 0, DECODED_SHARE, done, total); };
    const int rc = createImageFromFile(r.path, picture, watch);
    if (rc != 1) return rc;
    return importImage(r.ctx, picture, list, ctx.progress ? DECODED_SHARE : 0);
}

struct rasterFormatRows {
    rasterFormatRows() { setImportFormat(IMPORT_FORMAT_IMAGE, nullptr, &readImage); }
} registerRasterFormats;

}  // namespace
