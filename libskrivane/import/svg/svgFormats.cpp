// The rows of SVG drawings, XPS packages and single XPS pages in the
// dispatcher's table, registered when the engine is loaded.
#include <cstring>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/svg/svg.h"
#include "ruvo_error.h"

namespace {

// The name of the first element of the (lower-cased) text: "svg" or
// "fixedpage", with or without a namespace prefix. UTF-16 text is looked at
// through its low bytes.
int sniffRoot(const char *text, size_t size) {
    if (!text) return RUVO_ERROR_READ_FILE;
    std::string narrow;
    const unsigned char *u = reinterpret_cast<const unsigned char *>(text);
    const size_t limit = size < 65536 ? size : 65536;
    if (limit >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
        for (size_t i = u[0] == 0xFF ? 2 : 3; i < limit; i += 2) narrow += char(u[i]);
    } else {
        narrow.assign(text, strnlen(text, limit));
    }
    size_t p = 0;
    while (p < narrow.size()) {
        p = narrow.find('<', p);
        if (p == std::string::npos) return RUVO_ERROR_UNKNOWN_FORMAT;
        if (narrow.compare(p, 4, "<!--") == 0) {
            p = narrow.find("-->", p);
            continue;
        }
        if (narrow[p + 1] == '?' || narrow[p + 1] == '!') {
            ++p;
            continue;
        }
        size_t end = p + 1;
        while (end < narrow.size() && !strchr(" \t\r\n/>", narrow[end])) ++end;
        std::string name = narrow.substr(p + 1, end - p - 1);
        const size_t colon = name.rfind(':');
        if (colon != std::string::npos) name = name.substr(colon + 1);
        return name == "svg" || name == "fixedpage" ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
    }
    return RUVO_ERROR_UNKNOWN_FORMAT;
}

int sniffSVGText(const char *text, const wxString &) { return sniffRoot(text, text ? strlen(text) : 0); }

int readSVG(importRequest &r, importElementList &list) {
    // The dispatcher's buffer, not a second one of the file's size.
    uint64_t size = 0;
    int code = RUVO_OK;
    uint8_t *text = takeImportBytes(r, &size, &code);
    if (!text) return importSVG(r.ctx, r.path, list, r.ctx.blob, r.ctx.blobSize);
    code = importSVGText(r.ctx, r.path, reinterpret_cast<const char *>(text), size_t(size - IMPORT_TEXT_PADDING), list,
                         r.ctx.blob, r.ctx.blobSize, false, wxString());
    free(text);
    return code;
}
int readXPS(importRequest &r, importElementList &list) {
    // The package is unpacked from the file: its text is not held beside the page.
    releaseImportText(r);
    return importXPS(r.ctx, r.path, list, r.ctx.blob, r.ctx.blobSize);
}

struct svgFormatRows {
    svgFormatRows() {
        setImportFormat(IMPORT_FORMAT_SVG, &sniffSVGText, &readSVG);
        setImportFormat(IMPORT_FORMAT_FPAGE, nullptr, &readSVG);
        setImportFormat(IMPORT_FORMAT_XPS, nullptr, &readXPS);
    }
} registerSvgFormats;

}  // namespace

int sniffSVG(const wxString &path) {
    uint64_t size = 0;
    int code = RUVO_ERROR_READ_FILE;
    char *text = readFileLowerCase(path, &size, &code);
    if (!text) return code;
    const int r = sniffRoot(text, size_t(size));
    free(text);
    return r;
}
