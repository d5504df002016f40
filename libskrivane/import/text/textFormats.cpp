// The rows of the plotter, table, layer and machine-program formats in the
// dispatcher's table, registered when the engine is loaded.
#include <cstring>

#include "import/importDispatcher.h"
#include "import/text/cli.h"
#include "import/text/csv.h"
#include "import/text/gcode.h"
#include "import/text/hpgl.h"
#include "ruvo_error.h"

namespace {

int readHPGL(importRequest &r, importElementList &list) {
    const hpglImportParams *blob = nullptr;
    hpglImportParams stored;
    // A settings blob counts only when it holds at least as many bytes as the struct; a shorter
    // one is ignored and importHPGL gets null. Copying it into a local avoids reading the caller's
    // bytes through a pointer that may be misaligned. As blob then points into this frame, it is
    // valid only until this function returns.
    if (r.ctx.blob && r.ctx.blobSize >= sizeof stored) {
        memcpy(&stored, r.ctx.blob, sizeof stored);
        blob = &stored;
    }
    return importHPGL(r.ctx, r.path, r.text, list, blob);
}
int sniffHPGLText(const char *text, const wxString &) { return sniffHPGL(text); }

int readCSV(importRequest &r, importElementList &list) { return importCSV(r.ctx, r.path, list, false, &r); }
// Same reader as readCSV: the true passed as fourth argument is the sole difference between the
// two.
int readXYZ(importRequest &r, importElementList &list) { return importCSV(r.ctx, r.path, list, true, &r); }

int readGCode(importRequest &r, importElementList &list) {
    const gcodeImportParams *blob = nullptr;
    gcodeImportParams stored;
    if (r.ctx.blob && r.ctx.blobSize >= sizeof stored) {
        memcpy(&stored, r.ctx.blob, sizeof stored);
        blob = &stored;
    }
    return importGCode(r.path, list, r.ctx.centreResult, blob, &r.ctx);
}
int sniffGCodeText(const char *text, const wxString &) { return sniffGCode(text); }

int readCLI(importRequest &r, importElementList &list) { return importCLI(r.ctx, r.path, list); }
int sniffCLIText(const char *text, const wxString &) { return sniffCLI(text); }

// CSV and XYZ are registered with a null sniffer, so their rows carry no content test, unlike the
// other three.
struct textFormatRows {
    textFormatRows() {
        setImportFormat(IMPORT_FORMAT_HPGL, &sniffHPGLText, &readHPGL);
        setImportFormat(IMPORT_FORMAT_CSV, nullptr, &readCSV);
        setImportFormat(IMPORT_FORMAT_XYZ, nullptr, &readXYZ);
        setImportFormat(IMPORT_FORMAT_GCODE, &sniffGCodeText, &readGCode);
        setImportFormat(IMPORT_FORMAT_CLI, &sniffCLIText, &readCLI);
    }
} registerTextFormats;

}  // namespace
