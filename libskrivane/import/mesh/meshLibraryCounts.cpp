// Declared counts of a file the mesh library is about to read, checked
// against the file's size first. The library sizes its arrays by a header's
// counts at once, so a few hundred damaged bytes could ask it for many
// gigabytes. Only headers whose counts the library trusts that way are
// looked at (OFF and PLY); any other file passes.
#include <cctype>
#include <cstring>
#include <string>

#include "import/mesh/meshAssimp.h"
#include "ruvo_error.h"

namespace {

// Most memory the library may set aside for the declared records.
constexpr double MESH_LIBRARY_MAX_BYTES = double(uint64_t(1) << 31);

// The smallest text records: a vertex is three numbers and a line end, a
// face at least its corner count and a line end; a PLY value at least one
// character and a separator.
constexpr double OFF_VERTEX_TEXT_BYTES = 6, OFF_FACE_TEXT_BYTES = 2, PLY_VALUE_TEXT_BYTES = 2;
// What the library keeps per record: a vertex of three doubles, a face's
// index count and pointer; a PLY record's list, and per value its list of values.
constexpr double OFF_VERTEX_MEMORY = 24, OFF_FACE_MEMORY = 16, PLY_RECORD_MEMORY = 24, PLY_VALUE_MEMORY = 32;

struct headReader {
    const char *p, *end;

    bool atEnd() const { return p >= end; }
    void skipBlanks() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    }
    void skipBlanksAndComments() {
        for (;;) {
            skipBlanks();
            if (p >= end || *p != '#') return;
            while (p < end && *p != '\n') ++p;
        }
    }
    // The next run of non-blank characters on the line ("" at a line end).
    std::string word() {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        const char *start = p;
        while (p < end && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        return std::string(start, size_t(p - start));
    }
    // A whole number of any size (as a double); false when none starts here.
    bool count(double *value) {
        skipBlanks();
        const char *start = p;
        double v = 0;
        while (p < end && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
        *value = v;
        return p > start;
    }
    void skipLine() {
        while (p < end && *p != '\n') ++p;
        if (p < end) ++p;
    }
};

int judge(double fileBytes, double memoryBytes, double available) {
    if (fileBytes > available) return RUVO_ERROR_READ_FILE;
    if (memoryBytes > MESH_LIBRARY_MAX_BYTES) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}

// "[ST][C][N]OFF" (any case) and the vertex and face counts behind it.
int checkOFF(headReader r, const char *begin, uint64_t fileSize) {
    r.skipBlanksAndComments();
    const std::string keyword = r.word();
    if (keyword.size() < 3 || keyword.size() > 6) return RUVO_OK;
    std::string upper;
    for (char c : keyword) upper += char(std::toupper(static_cast<unsigned char>(c)));
    if (upper.compare(upper.size() - 3, 3, "OFF") != 0) return RUVO_OK;
    for (size_t i = 0; i + 3 < upper.size(); ++i)
        if (!strchr("STCN4", upper[i])) return RUVO_OK;
    r.skipBlanksAndComments();
    double vertices, faces = 0;
    if (!r.count(&vertices)) return RUVO_OK;
    r.count(&faces);
    const double available = double(fileSize) - double(r.p - begin) + 1;  // the last line may have no line end
    return judge(vertices * OFF_VERTEX_TEXT_BYTES + faces * OFF_FACE_TEXT_BYTES,
                 vertices * OFF_VERTEX_MEMORY + faces * OFF_FACE_MEMORY, available);
}

double plyTypeBytes(const std::string &type) {
    if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
    if (type == "int" || type == "uint" || type == "int32" || type == "uint32" || type == "float" ||
        type == "float32")
        return 4;
    if (type == "double" || type == "float64") return 8;
    return 1;
}

// "ply", its format line, and per element its count times the smallest
// record its properties allow, up to "end_header".
int checkPLY(headReader r, const char *begin, uint64_t fileSize) {
    if (r.word() != "ply") return RUVO_OK;
    bool binary = false;
    double fileBytes = 0, memoryBytes = 0;
    double count = 0, record = 0, values = 0;  // of the element being read
    auto closeElement = [&] {
        fileBytes += count * record;
        memoryBytes += count * (PLY_RECORD_MEMORY + values * PLY_VALUE_MEMORY);
        count = record = values = 0;
    };
    for (r.skipLine(); !r.atEnd(); r.skipLine()) {
        const std::string key = r.word();
        if (key == "format") {
            binary = r.word().compare(0, 6, "binary") == 0;
        } else if (key == "element") {
            closeElement();
            r.word();
            if (!r.count(&count)) count = 0;
        } else if (key == "property") {
            std::string type = r.word();
            if (type == "list") type = r.word();  // the list's count: its values may be none
            record += binary ? plyTypeBytes(type) : PLY_VALUE_TEXT_BYTES;
            values += 1;
        } else if (key == "end_header") {
            closeElement();
            r.skipLine();
            // A text's last record may go without its separator.
            const double slack = binary ? 0 : 1;
            return judge(fileBytes, memoryBytes, double(fileSize) - double(r.p - begin) + slack);
        }
    }
    return RUVO_OK;  // a header longer than the bytes looked at: the library's own checks remain
}

}  // namespace

int checkMeshLibraryCounts(const uint8_t *head, size_t headSize, uint64_t fileSize) {
    if (!head || headSize == 0) return RUVO_OK;
    const char *begin = reinterpret_cast<const char *>(head);
    const headReader r{begin, begin + headSize};
    const int off = checkOFF(r, begin, fileSize);
    return off != RUVO_OK ? off : checkPLY(r, begin, fileSize);
}
