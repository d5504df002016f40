// Object File Format, read from the file itself (its keyword is
// case-sensitive). The colour, normal and texture variants carry extra
// numbers per vertex line, which are passed over; four-dimensional and
// n-dimensional variants are not read. Stored axes are (x, z, y); faces keep
// all their corners as one closed polygon.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

int sniffOFF(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strncmp(text, "off", 3) == 0 ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

// Steps over blank lines and comments.
const char *skipBlankAndComments(const char *p) {
    for (;;) {
        p = skipWhitespace(p);
        if (*p != '#') return p;
        p = skipToLineEnd(p);
    }
}

}  // namespace

int parseOFF(meshBuilder &b, const char *text) {
    const char *p = skipBlankAndComments(text);
    // Keyword: [ST][C][N][4][n]OFF
    const char *k = p;
    if (k[0] == 'S' && k[1] == 'T') k += 2;
    if (*k == 'C') ++k;
    if (*k == 'N') ++k;
    bool higher = false;
    if (*k == '4') ++k, higher = true;
    if (*k == 'n') ++k, higher = true;
    if (strncmp(k, "OFF", 3) == 0) {
        if (higher) return b.fail(RUVO_ERROR_UNSUPPORTED_VARIANT), b.status();
        p = k + 3;
        // The counts may follow on the same line.
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\r' || *p == '\n' || *p == '#') p = skipBlankAndComments(skipToLineEnd(p));
    }
    const char *before = p;
    const long long vertexCount = meshTextInteger(&p);
    if (p == before) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    const long long faceCount = meshTextInteger(&p);
    if (vertexCount < 0 || faceCount < 0) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    // Every vertex takes a line: a count beyond the lines there are is a cut file.
    long long lines = 0;
    for (const char *q = p; *q; ++q)
        if (*q == '\n') ++lines;
    if (vertexCount > lines + 1) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    p = skipToLineEnd(p);
    const double s = b.scale();
    // Vertices and faces follow each other: the position in the text is
    // the progress (the text ends at its first zero byte).
    const uint64_t length = b.watched() ? strlen(text) : 0;
    uint64_t records = 0;
    if (!b.goesOn(uint64_t(p - text), length)) return b.status();
    for (long long i = 0; i < vertexCount; ++i) {
        if (++records % IMPORT_REPORT_EVERY == 0 && !b.goesOn(uint64_t(p - text), length)) return b.status();
        p = skipBlankAndComments(p);
        if (!*p) return b.fail(RUVO_ERROR_READ_FILE), b.status();
        const double x = meshTextNumber(&p), y = meshTextNumber(&p), z = meshTextNumber(&p);
        if (!b.addVertex(x * s, z * s, y * s)) return b.status();
        p = skipToLineEnd(p);
    }
    std::vector<int64_t> idx;
    long long faces = 0;
    while (b.status() == RUVO_OK) {
        if (++records % IMPORT_REPORT_EVERY == 0 && !b.goesOn(uint64_t(p - text), length)) break;
        p = skipBlankAndComments(p);
        if (!*p) break;
        const char *start = p;
        const long long n = meshTextInteger(&p);
        if (p == start) {
            p = skipToLineEnd(p);
            continue;
        }
        idx.clear();
        for (long long i = 0; i < n; ++i) {
            const char *at = p;
            const long long v = meshTextInteger(&p);
            if (p == at) return b.fail(RUVO_ERROR_READ_FILE), b.status();
            idx.push_back(v);
        }
        if (n >= 3) b.polygon(idx.data(), idx.size());
        ++faces;
        p = skipToLineEnd(p);
    }
    // Fewer faces than the header promised: the file was cut short, as
    // the other mesh readers answer a count beyond their records. (Lines
    // beyond the count are still read as faces.)
    if (b.status() == RUVO_OK && faces < faceCount) b.fail(RUVO_ERROR_READ_FILE);
    return b.status();
}

int importOFF(importRequest &request, importElementList &list) {
    meshBuilder b(request.ctx, list);
    if (b.begin(translate("OFF Import Parameters")) != RUVO_OK || b.newElement() != RUVO_OK) return b.finish();
    uint64_t size = 0;
    int code = RUVO_ERROR_READ_FILE;
    uint8_t *data = readMeshFile(request, &size, &code);
    if (!data) return b.fail(code), b.finish();
    // A zero byte ends the text: nothing behind it is read.
    parseOFF(b, reinterpret_cast<const char *>(data));
    free(data);
    return b.finish();
}
