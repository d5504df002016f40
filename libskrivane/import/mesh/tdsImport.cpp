// 3D Studio files: a tree of little-endian chunks, each walked only inside
// its parent. All objects go into one element; each face list indexes the
// vertices of its own object. Stored axes are (x, z, y).
#include <cstdlib>
#include <cstring>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

int sniff3DS(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return text[0] == 'm' && text[1] == 'm' ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

constexpr int TDS_MAX_DEPTH = 32;

// The chunk walk of one file. Vertices and faces lie in the file in the
// order they are read: the offset of the record in hand is the progress.
struct tdsWalk {
    meshBuilder &b;
    const uint8_t *data;
    uint64_t size;
    uint64_t records = 0;

    // Counts one vertex or face at offset; false when the user stopped.
    bool goesOn(uint64_t offset) { return ++records % IMPORT_REPORT_EVERY != 0 || b.goesOn(offset, size); }
    int walk(uint64_t at, uint64_t end, int depth);
};

// Walks the chunks in [at, end). 1 or the builder's code.
int tdsWalk::walk(uint64_t at, uint64_t end, int depth) {
    if (depth > TDS_MAX_DEPTH) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    const double s = b.scale();
    while (at < end && b.status() == RUVO_OK) {
        if (end - at < 6) return b.fail(RUVO_ERROR_READ_FILE), b.status();
        const uint16_t id = meshLE16(data + at);
        const uint32_t length = meshLE32(data + at + 2);
        if (id == 0 && length == 0) break;
        // A chunk shorter than its header never moves on; one longer than
        // its parent points into foreign data.
        if (length < 6 || length > end - at) return b.fail(RUVO_ERROR_READ_FILE), b.status();
        const uint64_t body = at + 6, next = at + length;
        switch (id) {
            case 0x4D4D:
            case 0x3D3D:
            case 0x4100:
                walk(body, next, depth + 1);
                break;
            case 0x4000: {
                uint64_t q = body;
                while (q < next && data[q]) ++q;
                if (q >= next) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                walk(q + 1, next, depth + 1);
                break;
            }
            case 0x4110: {
                if (next - body < 2) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                const uint32_t n = meshLE16(data + body);
                if (uint64_t(n) * 12 > next - body - 2) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t *v = data + body + 2 + 12 * i;
                    if (!goesOn(uint64_t(v - data))) return b.status();
                    const double x = meshLEFloat(v), y = meshLEFloat(v + 4), z = meshLEFloat(v + 8);
                    if (!b.addVertex(x * s, z * s, y * s)) return b.status();
                }
                break;
            }
            case 0x4120: {
                if (next - body < 2) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                const uint32_t m = meshLE16(data + body);
                if (uint64_t(m) * 8 > next - body - 2) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                for (uint32_t i = 0; i < m; ++i) {
                    const uint8_t *f = data + body + 2 + 8 * i;
                    if (!goesOn(uint64_t(f - data))) return b.status();
                    if (!b.triangle(meshLE16(f), meshLE16(f + 2), meshLE16(f + 4))) return b.status();
                }
                b.clearVertices();
                // Materials and smoothing groups of the faces follow as chunks.
                walk(body + 2 + uint64_t(m) * 8, next, depth + 1);
                break;
            }
            default:
                // Cameras, lights, materials, keyframes: nothing of the mesh.
                break;
        }
        at = next;
    }
    return b.status();
}

}  // namespace

int parse3DS(meshBuilder &b, const uint8_t *data, uint64_t size) {
    if (!b.goesOn(0, size)) return b.status();
    tdsWalk w{b, data, size};
    return w.walk(0, size, 0);
}

int import3DS(importRequest &request, importElementList &list) {
    uint64_t size = 0;
    int code = RUVO_ERROR_READ_FILE;
    uint8_t *data = readMeshFile(request, &size, &code);
    if (!data) return code;
    meshBuilder b(request.ctx, list);
    if (b.begin(translate("3DS Import Parameters")) == RUVO_OK && b.newElement() == RUVO_OK)
        parse3DS(b, data, size - IMPORT_TEXT_PADDING);
    free(data);
    return b.finish();
}
