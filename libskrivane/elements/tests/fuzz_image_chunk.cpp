// Hostile image chunks: the first byte picks the element kind (light-table
// image, scanner bitmap, coloured scanner bitmap), the rest is the chunk
// body. The reader must never read beyond the body, must answer ok only
// with a picture within the size limit, and must leave an element that can
// be rendered, written and deleted.
#include <wx/defs.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "elements/entityScannerBitmap.h"
#include "elements/imageFile.h"
#include "model/elements/entityGroup.h"
#include "model/files/projectChunkIO.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_msgbox.h"

namespace {

projectData *project() {
    static projectData *data = [] {
        // A coloured bitmap without colour pens reports it in a box: answered here.
        ruvoMessageBoxSetTestHook([](const ruvoMessageBoxCall &) { return wxOK; });
        projectData *p = allocProjectData();
        initProjectData(nullptr, p);
        resetProjectData(p, false, nullptr);
        // A coarse spot keeps the renderings of scanner bitmaps small.
        (*p->penLists[0])[0]->spotSize = 1000000;
        return p;
    }();
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 1) return 0;
    projectData *data = project();
    entityImage *e;
    switch (bytes[0] % 3) {
        case 0:
            e = new entityImage(nullptr, data, nullptr);
            e->pixelsPerMm = 0.01;  // small renderings whatever the rectangle
            break;
        case 1:
            e = new entityScannerBitmap(nullptr, data, nullptr);
            break;
        default:
            e = new entityColourScannerBitmap(nullptr, data, nullptr);
            break;
    }
    // The body in a buffer of its own, so that a read beyond it is caught.
    const std::vector<uint8_t> body(bytes + 1, bytes + size);
    chunkCursor in(body.data(), body.size());
    int ok = -1;
    const uint32_t consumed = e->readChunk(in, &ok, data, nullptr);
    if (consumed > body.size() || (ok != 0 && ok != 1)) __builtin_trap();
    if (ok == 1) {
        const wxSize picture = e->getPictureSize();
        if (!e->hasPicture() || int64_t(picture.GetWidth()) * picture.GetHeight() > IMAGE_FILE_MAX_PIXELS)
            __builtin_trap();
    }
    std::vector<uint8_t> written;
    chunkWriter out(&written);
    e->writeChunk(out, nullptr);
    delete e;
    return 0;
}
