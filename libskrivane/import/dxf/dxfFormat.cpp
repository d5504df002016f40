// The drawing-exchange row of the dispatcher's table, registered when the
// engine is loaded.
#include <cstring>

#include "import/dxf/dxf.h"
#include "import/importDispatcher.h"

namespace {

int readDXF(importRequest &r, importElementList &list) {
    const dxfImportParams *blob = nullptr;
    dxfImportParams stored;
    if (r.ctx.blob && r.ctx.blobSize >= sizeof stored) {
        memcpy(&stored, r.ctx.blob, sizeof stored);
        blob = &stored;
    }
    // The reader reads the file as it is: the lower-cased copy would only
    // double what a large drawing holds.
    releaseImportText(r);
    return importDXF(r.ctx, r.path, list, blob);
}
int sniffDXFText(const char *text, const wxString &) { return sniffDXF(text); }

struct dxfFormatRow {
    dxfFormatRow() { setImportFormat(IMPORT_FORMAT_DXF, &sniffDXFText, &readDXF); }
} registerDXFFormat;

}  // namespace
