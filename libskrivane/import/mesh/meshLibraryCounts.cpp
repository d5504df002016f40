// Declared counts of a file the mesh library is about to read, checked
// against the file's size first. The library sizes its arrays by a header's
// counts at once, or reads as many records as a count says even past the end
// of the file, so a few hundred damaged bytes could ask it for gigabytes or
// keep it busy for minutes. Only formats whose counts the library trusts that
// way are looked at (OFF, PLY, and the texts of X, ASE, MD5 and COB files);
// any other file passes.
#include <strings.h>

#include <algorithm>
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

// Text formats whose counts stand anywhere in the file, each before the
// records it counts. A record takes at least a number and a separator.
constexpr double TEXT_RECORD_BYTES = 2;
constexpr double TEXT_RECORD_MEMORY = 24;  // a vertex of three doubles

bool startsWith(const char *p, const char *end, const char *text) {
    const size_t n = strlen(text);
    return size_t(end - p) >= n && memcmp(p, text, n) == 0;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every "keyword <count>" of the file: the count's records must fit in what
// follows it.
int checkKeywordCounts(const char *begin, const char *end, const char *const *keywords, size_t keywordCount,
                       double recordBytes) {
    for (const char *p = begin; p < end; ++p) {
        if (p > begin && isNameChar(p[-1])) continue;
        for (size_t k = 0; k < keywordCount; ++k) {
            if (!startsWith(p, end, keywords[k])) continue;
            headReader r{p + strlen(keywords[k]), end};
            if (r.p < end && isNameChar(*r.p)) continue;  // a longer word
            while (r.p < end && (*r.p == ' ' || *r.p == '\t')) ++r.p;
            double count;
            if (!r.count(&count)) continue;
            const int code = judge(count * recordBytes, count * TEXT_RECORD_MEMORY, double(end - r.p) + 1);
            if (code != RUVO_OK) return code;
        }
    }
    return RUVO_OK;
}

// DirectX text: a mesh and its parts start with a count after their
// template's brace, and a mesh's face count follows its vertices.
struct xTemplate {
    const char *name;
    double numbersPerRecord;  // of the first count
    bool secondCount;         // faces after the records (Mesh, MeshNormals)
};
const xTemplate X_COUNTED[] = {{"Mesh", 3, true},           {"MeshNormals", 3, true},
                               {"MeshTextureCoords", 2, false}, {"MeshVertexColors", 5, false},
                               {"MeshMaterialList", 1, false}};

struct xScanner {
    const char *p, *end;
    // Past blanks, separators and comments; false at the end.
    bool skip() {
        for (;;) {
            while (p < end && (std::isspace(static_cast<unsigned char>(*p)) || *p == ',' || *p == ';')) ++p;
            if (p < end && (*p == '#' || startsWith(p, end, "//"))) {
                while (p < end && *p != '\n') ++p;
                continue;
            }
            return p < end;
        }
    }
    bool number(double *value) {
        if (!skip()) return false;
        headReader r{p, end};
        if (!r.count(value)) return false;
        // a whole number only: a count
        if (r.p < end && (*r.p == '.' || *r.p == 'e' || *r.p == 'E')) return false;
        p = r.p;
        return true;
    }
    bool skipNumbers(double n) {
        for (; n > 0; --n) {
            if (!skip() || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.'))
                return false;
            while (p < end && !std::isspace(static_cast<unsigned char>(*p)) && *p != ',' && *p != ';') ++p;
        }
        return true;
    }
};

int checkXText(const char *begin, const char *end) {
    for (const char *p = begin + 16; p < end; ++p) {
        if (!std::isupper(static_cast<unsigned char>(*p)) || (p > begin && isNameChar(p[-1]))) continue;
        const char *word = p;
        while (p < end && isNameChar(*p)) ++p;
        const xTemplate *t = nullptr;
        for (const xTemplate &x : X_COUNTED)
            if (size_t(p - word) == strlen(x.name) && memcmp(word, x.name, size_t(p - word)) == 0) t = &x;
        if (!t) continue;
        // "Name [instance] { [<guid>] count"
        xScanner s{p, end};
        if (s.skip() && isNameChar(*s.p))
            while (s.p < end && isNameChar(*s.p)) ++s.p;
        if (!s.skip() || *s.p != '{') continue;
        ++s.p;
        if (s.skip() && *s.p == '<')
            while (s.p < end && *s.p++ != '>') {
            }
        double count;
        if (!s.number(&count)) continue;
        int code = judge(count * t->numbersPerRecord * TEXT_RECORD_BYTES, count * TEXT_RECORD_MEMORY,
                         double(end - s.p) + 1);
        if (code != RUVO_OK) return code;
        if (!t->secondCount || !s.skipNumbers(count * 3) || !s.number(&count)) continue;
        code = judge(count * 4 * TEXT_RECORD_BYTES, count * TEXT_RECORD_MEMORY, double(end - s.p) + 1);
        if (code != RUVO_OK) return code;
    }
    return RUVO_OK;
}

const char *const ASE_COUNTS[] = {"*MESH_NUMVERTEX",  "*MESH_NUMFACES",   "*MESH_NUMTVERTEX", "*MESH_NUMTVFACES",
                                  "*MESH_NUMCVERTEX", "*MESH_NUMCVFACES", "*MATERIAL_COUNT",  "*NUMSUBMTLS"};
const char *const MD5_COUNTS[] = {"numJoints", "numMeshes", "numverts", "numtris", "numweights", "numFrames",
                                  "numAnimatedComponents"};
const char *const COB_COUNTS[] = {"World Vertices", "Texture Vertices", "Faces"};

template <size_t N>
int checkKeywords(const char *begin, const char *end, const char *const (&keywords)[N]) {
    return checkKeywordCounts(begin, end, keywords, N, TEXT_RECORD_BYTES);
}

// The library recognises these texts by a word near their start, in any case.
bool nearStart(const char *begin, const char *end, const char *word) {
    const size_t n = strlen(word);
    const char *last = std::min(end, begin + 200);
    for (const char *p = begin; p + n <= last; ++p)
        if (strncasecmp(p, word, n) == 0) return true;
    return false;
}

enum textKind { TEXT_NONE, TEXT_X, TEXT_ASE, TEXT_MD5, TEXT_COB };

textKind countedTextKind(const char *begin, const char *end) {
    if (startsWith(begin, end, "xof ") && end - begin >= 12 && memcmp(begin + 8, "txt ", 4) == 0) return TEXT_X;
    if (startsWith(begin, end, "Caligari ") && end - begin > 15 && begin[15] == 'A') return TEXT_COB;
    if (nearStart(begin, end, "*3dsmax_asciiexport")) return TEXT_ASE;
    if (nearStart(begin, end, "md5version")) return TEXT_MD5;
    return TEXT_NONE;
}

}  // namespace

bool meshLibraryCountsNeedWholeFile(const uint8_t *head, size_t headSize) {
    if (!head) return false;
    const char *begin = reinterpret_cast<const char *>(head);
    return countedTextKind(begin, begin + headSize) != TEXT_NONE;
}

int checkMeshLibraryCounts(const uint8_t *head, size_t headSize, uint64_t fileSize) {
    if (!head || headSize == 0) return RUVO_OK;
    const char *begin = reinterpret_cast<const char *>(head);
    const headReader r{begin, begin + headSize};
    int code = checkOFF(r, begin, fileSize);
    if (code == RUVO_OK) code = checkPLY(r, begin, fileSize);
    // The texts whose counts stand anywhere: only with the whole file at hand.
    if (code != RUVO_OK || headSize < fileSize) return code;
    const char *end = begin + headSize;
    switch (countedTextKind(begin, end)) {
        case TEXT_X: return checkXText(begin, end);
        case TEXT_ASE: return checkKeywords(begin, end, ASE_COUNTS);
        case TEXT_MD5: return checkKeywords(begin, end, MD5_COUNTS);
        case TEXT_COB: return checkKeywords(begin, end, COB_COUNTS);
        case TEXT_NONE: break;
    }
    return RUVO_OK;
}
