// Stanford PLY, ASCII and binary in both byte orders. The header declares
// elements and their properties; both encodings take a vertex from its
// properties named x, y and z and a face from its list "vertex_indices"
// (or "vertex_index"); everything else is passed over by its declared type.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

int sniffPLY(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strncmp(text, "ply", 3) == 0 && (strstr(text, "format ascii") || strstr(text, "format binary_little_endian"))
               ? RUVO_OK
               : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

enum plyMode { PLY_ASCII, PLY_LITTLE, PLY_BIG };

// Type numbers as the header names them; -1 unknown.
int plyType(const std::string &w) {
    // The row number is the type number: it also indexes typeSize and selects the case in
    // plyReader::binary. Rows 0 to 5 are the integer types, which the check of list count types
    // relies on, so the order must not change.
    static const char *const names[8][2] = {{"char", "int8"},   {"uchar", "uint8"}, {"short", "int16"},
                                            {"ushort", "uint16"}, {"int", "int32"},   {"uint", "uint32"},
                                            {"float", "float32"}, {"double", "float64"}};
    for (int t = 0; t < 8; ++t)
        if (w == names[t][0] || w == names[t][1]) return t;
    return -1;
}
const int typeSize[8] = {1, 1, 2, 2, 4, 4, 4, 8};

struct plyProperty {
    int type = -1;       // value type, or index type of a list
    int countType = -1;  // list count type; -1 for a single value
    std::string name;
};
// The properties stand in the order of the header, which is also the order of their values in each
// record.
struct plyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<plyProperty> properties;
};

// A cursor over the records. ok is only ever cleared, so several values can be read in a row and
// checked once afterwards.
struct plyReader {
    const uint8_t *p, *end;
    plyMode mode;
    bool ok = true;

    // Every value comes back as a double, which holds integers of up to 32 bits exactly. With too
    // few bytes left it returns 0, clears ok and does not move. type must be 0 to 7, as the header
    // reading ensures.
    double binary(int type) {
        const int n = typeSize[type];
        if (end - p < n) {
            ok = false;
            return 0;
        }
        const uint8_t *q = p;
        p += n;
        const bool big = mode == PLY_BIG;
        switch (type) {
            case 0:
                // The cast gives the sign: the byte 0xFF is -1 here and 255 in the next case.
                return double(int8_t(*q));
            case 1:
                return double(*q);
            case 2:
                return double(int16_t(big ? meshBE16(q) : meshLE16(q)));
            case 3:
                return double(big ? meshBE16(q) : meshLE16(q));
            case 4:
                return double(int32_t(big ? meshBE32(q) : meshLE32(q)));
            case 5:
                return double(big ? meshBE32(q) : meshLE32(q));
            case 6:
                return double(big ? meshBEFloat(q) : meshLEFloat(q));
            default:
                return big ? meshBEDouble(q) : meshLEDouble(q);
        }
    }
    // Line ends count as blanks, so a text record may be spread over several lines or share one
    // with the next.
    double text() {
        const char *s = reinterpret_cast<const char *>(p);
        while (s < reinterpret_cast<const char *>(end) && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
        const char *before = s;
        const double v = meshTextNumber(&s);
        if (s == before) ok = false;
        p = reinterpret_cast<const uint8_t *>(s);
        return v;
    }
    // In text mode the declared type plays no part; every value is read as a number.
    double value(int type) { return mode == PLY_ASCII ? text() : binary(type); }
};

// Does not cross a line end: at the end of a line it returns an empty word, which plyType answers
// with -1. A property line that lacks its type is refused that way.
std::string word(const char **p) {
    while (**p == ' ' || **p == '\t') ++*p;
    const char *s = *p;
    while (**p && **p != ' ' && **p != '\t' && **p != '\r' && **p != '\n') ++*p;
    return std::string(s, *p - s);
}

}  // namespace

// Reads the header into a list of elements, then walks the records in that order. Errors are kept
// in the builder, whose status is returned.
int parsePLY(meshBuilder &b, const uint8_t *data, uint64_t size) {
    const char *t = reinterpret_cast<const char *>(data);
    if (size < 3 || strncmp(t, "ply", 3) != 0) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    plyMode mode = PLY_ASCII;
    std::vector<plyElement> elements;
    const char *p = skipToLineEnd(t);
    bool ended = false;
    while (*p) {
        p = skipLineEnds(p);
        const char *line = p;
        const std::string key = word(&p);
        if (key == "format") {
            const std::string f = word(&p);
            // Any other format word is read as ASCII, and the version number behind it is ignored.
            mode = f == "binary_big_endian" ? PLY_BIG : f == "binary_little_endian" ? PLY_LITTLE : PLY_ASCII;
        } else if (key == "element") {
            plyElement e;
            e.name = word(&p);
            const char *before = p;
            const long long n = meshTextInteger(&p);
            if (p == before || n < 0) return b.fail(RUVO_ERROR_READ_FILE), b.status();
            e.count = uint64_t(n);
            elements.push_back(e);
        } else if (key == "property") {
            // A property belongs to the element declared last, so one ahead of the first element
            // has no owner.
            if (elements.empty()) return b.fail(RUVO_ERROR_READ_FILE), b.status();
            plyProperty prop;
            std::string type = word(&p);
            if (type == "list") {
                prop.countType = plyType(word(&p));
                prop.type = plyType(word(&p));
                // A list's length must be of an integer type; 6 and 7 are float and double.
                if (prop.countType < 0 || prop.countType > 5) return b.fail(RUVO_ERROR_READ_FILE), b.status();
            } else {
                prop.type = plyType(type);
            }
            // Without a known type the value's size is unknown, and nothing behind it in a binary
            // record could be found.
            if (prop.type < 0) return b.fail(RUVO_ERROR_READ_FILE), b.status();
            prop.name = word(&p);
            elements.back().properties.push_back(prop);
        } else if (key == "end_header") {
            // skipLineEnds, as used between header lines, must not be used here: binary data may
            // begin with bytes that look like line ends.
            p = skipToLineEnd(p);
            // The data begin behind exactly one line end.
            if (*p == '\r') ++p;
            if (*p == '\n') ++p;
            ended = true;
            break;
        }
        if (p == line && !*p) break;
        p = skipToLineEnd(p);
    }
    if (!ended) return b.fail(RUVO_ERROR_READ_FILE), b.status();
    // These point into the vector, so they are taken only now that it no longer grows. If a name
    // is declared twice the last one is used, and the records of the earlier one are passed over.
    const plyElement *vertexElement = nullptr, *faceElement = nullptr;
    for (const plyElement &e : elements) {
        if (e.name == "vertex") vertexElement = &e;
        if (e.name == "face") faceElement = &e;
    }
    if (!vertexElement || !faceElement || vertexElement->count == 0 || faceElement->count == 0 ||
        vertexElement->properties.empty())
        return b.fail(RUVO_ERROR_READ_FILE), b.status();

    plyReader r{reinterpret_cast<const uint8_t *>(p), data + size, mode};
    // Measured once, before any record is read, as an upper limit for each element's count: with
    // 1000 bytes of data, "element face 5000" is refused.
    const uint64_t remaining = uint64_t(r.end - r.p);
    const double s = b.scale();
    std::vector<int64_t> idx;
    // The records follow each other: the position in the file is the progress.
    uint64_t records = 0;
    if (!b.goesOn(uint64_t(r.p - data), size)) return b.status();
    for (const plyElement &e : elements) {
        // Each record takes at least one byte (binary) or two characters
        // (text): a count the file cannot hold is a cut file, found before
        // any memory is taken for it.
        if (e.count > remaining) return b.fail(RUVO_ERROR_READ_FILE), b.status();
        // Compares addresses, not names, so that of two elements with the same name only the
        // chosen one counts.
        const bool isVertex = &e == vertexElement, isFace = &e == faceElement;
        for (uint64_t i = 0; i < e.count && b.status() == RUVO_OK; ++i) {
            if (++records % IMPORT_REPORT_EVERY == 0 && !b.goesOn(uint64_t(r.p - data), size)) return b.status();
            // Cleared for each record: a coordinate the header does not declare stays 0 and is not
            // carried over from the vertex before.
            double xyz[3] = {0, 0, 0};
            for (const plyProperty &prop : e.properties) {
                if (prop.countType < 0) {
                    // Read even when the value is not wanted, because reading is what moves the
                    // cursor to the next property.
                    const double v = r.value(prop.type);
                    if (isVertex && prop.name.size() == 1 && prop.name[0] >= 'x' && prop.name[0] <= 'z')
                        xyz[prop.name[0] - 'x'] = v;
                    continue;
                }
                const double n = r.value(prop.countType);
                // Each entry takes at least one byte, so a count of 200 with 40 bytes left is
                // refused before the loop. A negative count has to be caught here too, ahead of
                // the conversion to unsigned.
                if (!r.ok || n < 0 || n > double(uint64_t(r.end - r.p))) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                const bool corners = isFace && (prop.name == "vertex_indices" || prop.name == "vertex_index");
                // idx is reused from face to face to save allocations, so the corners of the last
                // face must go first.
                if (corners) idx.clear();
                for (uint64_t k = 0; k < uint64_t(n); ++k) {
                    const double v = r.value(prop.type);
                    // A value no index can be (huge, negative, NaN) stays out of
                    // range instead of overflowing the conversion.
                    if (corners) idx.push_back(v >= 0 && v < 9.0e18 ? int64_t(v) : -1);
                }
                // Tested before the polygon is handed over, so a list cut off in the middle leaves
                // no face made of zeros.
                if (!r.ok) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                // The result is not looked at here: a failure shows in b.status(), which ends the
                // record loop.
                if (corners) b.polygon(idx.data(), idx.size());
            }
            if (!r.ok) return b.fail(RUVO_ERROR_READ_FILE), b.status();
            if (isVertex && !b.addVertex(xyz[0] * s, xyz[1] * s, xyz[2] * s)) return b.status();
        }
    }
    return b.status();
}

int importPLY(importRequest &request, importElementList &list) {
    meshBuilder b(request.ctx, list);
    if (b.begin(translate("PLY Import Parameters")) != RUVO_OK || b.newElement() != RUVO_OK) return b.finish();
    uint64_t size = 0;
    int code = RUVO_ERROR_READ_FILE;
    // The parser gets the file's own bytes, since binary records cannot be taken from a text.
    uint8_t *data = readMeshFile(request, &size, &code);
    if (!data) return b.fail(code), b.finish();
    // The size includes the padding behind the file; left in, it would count as data and let a cut
    // file pass the length checks.
    parsePLY(b, data, size - IMPORT_TEXT_PADDING);
    free(data);
    return b.finish();
}
