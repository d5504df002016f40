// Shared routines of the importers.
#include "import/importHelpers.h"

#include <wx/arrstr.h>
#include <wx/msgdlg.h>

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_shape.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "ruvo_util.h"

importElementList::~importElementList() { clear(); }

void importElementList::release(entityBase *e) {
    for (auto it = items.begin(); it != items.end(); ++it)
        if (*it == e) {
            items.erase(it);
            break;
        }
    auto held = capacities.find(e);
    if (held == capacities.end()) return;
    trimImportPoints(e, held->second);
    capacities.erase(held);
}

void importElementList::clear() {
    for (entityBase *e : items) delete e;
    items.clear();
    capacities.clear();
    budget = importPointBudget();
}

importOptionsRecord &importOptions() {
    static importOptionsRecord options;
    return options;
}

importDialogHooks &importDialogs() {
    static importDialogHooks hooks;
    return hooks;
}

bool importFileLength(FILE *file, uint64_t *length, int *code) {
    *length = 0;
    *code = RUVO_ERROR_READ_FILE;
    if (!file || fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
    *length = uint64_t(end);
    if (*length > IMPORT_MAX_FILE_BYTES) {
        *code = RUVO_ERROR_OUT_OF_RANGE;
        return false;
    }
    *code = RUVO_OK;
    return true;
}

uint8_t *readWholeFile(FILE *file, uint64_t *size, int *code, importProgress *progress) {
    int dummy = 0;
    int &result = code ? *code : dummy;
    uint64_t length = 0;
    const bool measured = importFileLength(file, &length, &result);
    if (size) *size = length + IMPORT_TEXT_PADDING;
    if (!measured) return nullptr;
    result = RUVO_ERROR_READ_FILE;
    // Not calloc: it may clear a block from the heap byte by byte, touching
    // every page before the file is read into it.
    uint8_t *buffer = static_cast<uint8_t *>(malloc(size_t(length + IMPORT_TEXT_PADDING)));
    if (!buffer) {
        result = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
    drvx_mem_advise_large(buffer, size_t(length + IMPORT_TEXT_PADDING));
    memset(buffer + length, 0, IMPORT_TEXT_PADDING);
    // Pieces small enough that the window follows a large file and takes
    // its Cancel while the disk delivers it.
    constexpr uint64_t PIECE = uint64_t(4) << 20;
    uint64_t done = 0;
    while (done < length) {
        const uint64_t want = progress ? std::min(length - done, PIECE) : length - done;
        const size_t n = fread(buffer + done, 1, size_t(want), file);
        if (n == 0) break;
        done += n;
        if (progress && done < length && !progress->report(done, length)) {
            free(buffer);
            result = RUVO_ERROR_STOPPED;
            return nullptr;
        }
    }
    if (done < length) {
        free(buffer);
        return nullptr;
    }
    result = RUVO_OK;
    return buffer;
}

FILE *openImportFile(const wxString &path) {
    const wxScopedCharBuffer utf8 = path.utf8_str();
    return ruvo_util_open_regular_file(utf8.data());
}

char *readFileLowerCase(const wxString &path, uint64_t *size, int *code) {
    if (size) *size = 0;
    if (code) *code = RUVO_ERROR_READ_FILE;
    FILE *file = openImportFile(path);
    if (!file) return nullptr;
    char *text = reinterpret_cast<char *>(readWholeFile(file, size, code));
    fclose(file);
    if (!text) return nullptr;
    lowerAscii(text);
    return text;
}

namespace {
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// What a number, "inf" or "nan(...)" can be made of.
bool inNumber(char c) {
    return (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'z') || (c && strchr("+-.()_", c));
}
}  // namespace

namespace {
// Plain decimals ("-12.375", "0.25", "300"), which drawings are made of:
// digits and at most 22 of them after the point, worth at most 2^53. Their
// digits as a whole number and the power of ten are then both exact
// doubles, so one division rounds the value exactly as the general reader
// does. False (nothing read) for any other text.
bool plainDecimal(const char *p, const char *last, double *value, const char **stop) {
    static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t digits = 0;
    int count = 0, after = -1;
    for (; p < last; ++p) {
        const unsigned d = unsigned(*p - '0');
        if (d < 10) {
            if (++count > 19) return false;
            digits = digits * 10 + d;
            if (after >= 0) ++after;
        } else if (*p == '.' && after < 0) {
            after = 0;
        } else {
            break;
        }
    }
    if (count == 0 || after > 22 || digits > (uint64_t(1) << 53)) return false;
    // An exponent, or letters that may make "inf" or a hexadecimal float: the general reader.
    if (p < last && ((*p | 32) == 'e' || (*p | 32) == 'p' || (*p | 32) == 'x')) return false;
    *value = after > 0 ? double(digits) / tens[after] : double(digits);
    *stop = p;
    return true;
}
}  // namespace

double parseNumberDotIn(const char *begin, const char *last, const char **end, bool *finite) {
    const char *p = begin;
    while (p < last && isSpace(*p)) ++p;
    const bool negative = p < last && *p == '-';
    if (p < last && (*p == '+' || *p == '-')) ++p;
    double v = 0.0;
    if (p < last && *p != '+' && *p != '-' && !(last - p >= 2 && p[0] == '0' && (p[1] | 32) == 'x') &&
        plainDecimal(p, last, &v, end ? end : &p)) {
        if (negative) v = -v;
        if (finite) *finite = true;
        return v;
    }
    const char *stop = begin;
    // Hexadecimal numbers are no decimal numbers: only the "0" before the x
    // is read.
    if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        stop = p + 1;
    } else if (p < last && *p != '+' && *p != '-') {
        const std::from_chars_result r = std::from_chars(p, last, v);
        if (r.ec == std::errc()) {
            stop = r.ptr;
            if (negative) v = -v;
        } else if (r.ec == std::errc::result_out_of_range) {
            // Beyond the range of a double: the C library's answer (infinite
            // or the nearest tiny value), from a copy that ends in a zero byte.
            const std::string copy(begin, r.ptr);
            const char *copyStop = copy.c_str();
            v = ruvo_util_strtod_dot(copy.c_str(), &copyStop);
            stop = begin + (copyStop - copy.c_str());
        }
    }
    if (end) *end = stop;
    if (finite) *finite = std::isfinite(v);
    return v;
}

double parseNumberDot(const char *text, const char **end, bool *finite) {
    // The fast reader is handed the characters a number can be made of, not
    // the rest of the file: readers call this at every number of a text
    // that may be the whole drawing.
    constexpr ptrdiff_t longest = 128;
    const char *p = text;
    while (isSpace(*p)) ++p;
    const char *last = p;
    while (last - p < longest && inNumber(*last)) ++last;
    if (last - p < longest) return parseNumberDotIn(text, last, end, finite);
    // Longer ones (a thousand digits, say) are read by the C library.
    const char *stop = text;
    double v = 0.0;
    if (*p == '+' || *p == '-') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        stop = p + 1;
    else
        v = ruvo_util_strtod_dot(text, &stop);
    if (end) *end = stop;
    if (finite) *finite = std::isfinite(v);
    return v;
}

void lowerAscii(char *text) {
    // Whole drawings pass through here before their reader is chosen: eight
    // bytes a step, each upper-case ASCII letter found by the carries of
    // adding to its low seven bits.
    const size_t n = strlen(text);
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, text + i, 8);
        const uint64_t low = w & ~highs;
        const uint64_t atLeastA = low + (0x80 - 'A') * ones;
        const uint64_t aboveZ = low + (0x7f - 'Z') * ones;
        const uint64_t upper = (atLeastA ^ aboveZ) & ~w & highs;
        w ^= upper >> 2;
        memcpy(text + i, &w, 8);
    }
    for (; i < n; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] - 'A' + 'a');
}

double stringToDouble(const wxString &text) {
    const std::string ascii = std::string(text.Left(100).ToAscii());
    return ruvo_util_atof_dot(ascii.c_str());
}

const char *skipToBlank(const char *p) {
    while (*p && *p != ' ' && *p != '\t') ++p;
    return p;
}
const char *skipToSlash(const char *p) {
    while (*p && *p != '/') ++p;
    return p;
}
const char *skipToWhitespace(const char *p) {
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    return p;
}
const char *skipToLineEnd(const char *p) {
    while (*p && *p != '\r' && *p != '\n') ++p;
    return p;
}
const char *skipLineEnds(const char *p) {
    while (*p == '\r' || *p == '\n') ++p;
    return p;
}
const char *skipWhitespace(const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return p;
}

static size_t penCount(const projectData *project) {
    return project && project->penLists[0] ? project->penLists[0]->size() : 0;
}

bool appendPenElement(importElementList &list, int pen, projectData *project, engineInitData *engine) {
    entityPrimary *e = new (std::nothrow) entityPrimary(engine, project, nullptr);
    if (!e) return false;
    if (pen < 0) pen = getDefaultPenIndex(project);
    while (project && penCount(project) <= size_t(pen)) {
        wxString name;
        if (!addPen(&name, project)) {
            delete e;
            return false;
        }
    }
    e->record.pens[0] = uint16_t(pen);
    list.append(e);
    return true;
}

entityBase *getPenElement(engineInitData *engine, importElementList &list, int pen, projectData *project) {
    if (pen < 0) pen = getDefaultPenIndex(project);
    for (int round = 0; round < 2; ++round) {
        if (size_t(pen) < penCount(project) || round == 1)
            for (entityBase *e : list.items)
                if (e->record.pens[0] == pen) return e;
        if (round == 0 && !appendPenElement(list, pen, project, engine)) return nullptr;
    }
    return nullptr;
}

// Below the mapping threshold (32 MiB, fixed where the point arrays
// are made) the C library keeps blocks in its heap, where an array is copied
// at every growth into memory not touched before, and the arrays of a
// drawing's colours or pens, growing in turn, leapfrog each other up the
// heap: a large SVG spent a third of its import copying. An array growing
// past a megabyte goes straight to a mapping of its own, which grows by
// remapping its pages; the part never written is never backed by memory.
// The library serves even a large request from its heap when its free
// memory holds it (a freed file buffer, the smaller copies of the arrays),
// so the request is made larger than all of that. (Import arrays only: a
// hatch's blocks, made and freed at every pass, are better off reused in
// the heap.)
size_t importMappedBytes(size_t oldBytes, size_t bytes) {
    constexpr size_t JUMP = size_t(1) << 20, MAPPED = size_t(32) << 20;
    if (bytes < JUMP || oldBytes >= MAPPED) return bytes;
    return std::max({bytes, MAPPED, mallinfo2().fordblks + JUMP}) + sizeof(drvx_point);
}

#if defined(__SANITIZE_ADDRESS__)
#define SKRV_REALLOC_COPIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKRV_REALLOC_COPIES 1
#endif
#endif

uint64_t importRoomPoints([[maybe_unused]] uint64_t needed) {
#ifdef SKRV_REALLOC_COPIES
    // The address sanitizer's realloc copies every block into fresh memory
    // and marks all of it, and all of the block it frees, in its shadow:
    // room for a whole import would cost an instrumented run more than the
    // copies. Four times what is needed keeps the copies few.
    return std::min<uint64_t>(IMPORT_MAX_POINTS, 4 * needed);
#else
    return IMPORT_MAX_POINTS;
#endif
}

namespace {

// The capacity an import's point array gets when it must hold needed points.
uint32_t importCapacity(uint32_t oldCapacity, uint32_t needed) {
    const uint32_t cap = drvx_geom_grow_capacity(needed);
    const size_t bytes = importMappedBytes(size_t(oldCapacity) * sizeof(drvx_point), size_t(cap) * sizeof(drvx_point));
    const size_t wanted = bytes / sizeof(drvx_point);
    return wanted > UINT32_MAX ? cap : uint32_t(wanted);
}

// An array of its own mapping that grows is remapped, mostly to another
// place, and the kernel then splits its huge pages: reading the array
// afterwards (every point is read again to make the output geometry)
// took ten times as long on small pages. So a mapped array that must grow
// again takes at once the room for every point one import may make; only
// the part written is ever backed by memory, and the array gives the rest
// back when it leaves the import (trimImportPoints). Where the address
// space cannot be had the array grows by the growth rule.
bool reserveWholeImport(entityBase *e, uint64_t needed, uint32_t *capacity) {
    constexpr size_t MAPPED = size_t(32) << 20;
    const uint64_t room = importRoomPoints(needed);
    if (!e->geometry || size_t(*capacity) * sizeof(drvx_point) < MAPPED || needed >= room) return false;
    void *grown = std::realloc(e->geometry, size_t(room) * sizeof(drvx_point));
    if (!grown) return false;  // the array stays as it was
    drvx_mem_advise_large(grown, size_t(room) * sizeof(drvx_point));
    e->geometry = static_cast<drvx_point *>(grown);
    *capacity = uint32_t(room);
    return true;
}

}  // namespace

void trimImportPoints(entityBase *e, uint32_t capacity) {
    // Only the whole-import room is worth giving back: the growth rule
    // leaves at most half of an array spare.
    if (!e->geometry || e->pointCount == 0 || capacity < IMPORT_MAX_POINTS || e->pointCount >= capacity) return;
    // Shrinking a mapping leaves it where it is, its huge pages with it.
    if (void *kept = std::realloc(e->geometry, size_t(e->pointCount) * sizeof(drvx_point)))
        e->geometry = static_cast<drvx_point *>(kept);
}

bool reserveImportPoints(entityBase *e, uint64_t needed, uint32_t *capacity) {
    if (e->geometry && *capacity >= needed) return true;
    if (reserveWholeImport(e, needed, capacity)) return true;
    const uint32_t cap = needed > UINT32_MAX ? 0 : importCapacity(e->geometry ? *capacity : 0, uint32_t(needed));
    drvx_point *grown = cap ? drvx_geom_realloc(e->geometry, cap) : nullptr;
    if (!grown) {
        // A failed resize has freed the array; a count beyond the limit frees it here.
        if (!cap) drvx_geom_release(e->geometry);
        e->geometry = nullptr;
        e->pointCount = 0;
        *capacity = 0;
        return false;
    }
    e->geometry = grown;
    *capacity = cap;
    return true;
}

bool appendPoint(entityBase *e, double x, double y, double z, bool draw, uint32_t *capacity) {
    if (!draw) return true;
    if ((!e->geometry || *capacity <= e->pointCount) &&
        !reserveImportPoints(e, uint64_t(e->pointCount) + 1, capacity))
        return false;
    e->geometry[e->pointCount++] = drvx_point{x, y, z, 0};
    e->outputValid = 0;
    return true;
}

bool appendDot(entityBase *e, double x, double y, double z, bool customDot, projectData *project, uint32_t *capacity) {
    const drvx_vector3d pos{x, y, z};
    const drvx_dot_shape *shape = project ? &project->settings.legacyDot : nullptr;
    drvx_point *grown =
        drvx_geom_append_dot_fast(e->geometry, &e->pointCount, &pos, customDot && shape, shape, capacity);
    if (!grown) {
        e->geometry = nullptr;
        e->pointCount = 0;
        *capacity = 0;
        return false;
    }
    e->geometry = grown;
    e->outputValid = 0;
    return true;
}

bool appendTransformedPoint(entityBase *e, double x, double y, double z, const drvx_matrix *matrix,
                            uint32_t *capacity) {
    drvx_point p{x, y, z, 0};
    if (matrix) {
        const drvx_point in = p;
        drvx_matrix_multiply_point(matrix, &in, &p);
    }
    return appendPoint(e, p.x, p.y, p.z, true, capacity);
}

void flagLastPoint(entityBase *e, uint32_t flags) {
    if (e && e->geometry && e->pointCount > 0) e->geometry[e->pointCount - 1].flags |= flags;
}

wxString leftOutText(const importLeftOut &leftOut) {
    wxArrayString parts;
    if (leftOut.texts == 1) parts.Add(translate("1 text"));
    else if (leftOut.texts > 1)
        parts.Add(wxString::Format(translate("%llu texts"), static_cast<unsigned long long>(leftOut.texts)));
    if (leftOut.clones == 1) parts.Add(translate("1 copy of a shape (use)"));
    else if (leftOut.clones > 1)
        parts.Add(wxString::Format(translate("%llu copies of shapes (use)"),
                                   static_cast<unsigned long long>(leftOut.clones)));
    if (parts.empty()) return wxString();
    const uint64_t total = leftOut.texts + leftOut.clones;
    const wxString what = parts.size() == 1 ? parts[0] : parts[0] + translate(" and ") + parts[1];
    return wxString::Format(total == 1 ? translate("%s of the file was not imported.")
                                       : translate("%s of the file were not imported."),
                            what);
}

void reportLeftOut(const importContext &ctx, const importLeftOut &leftOut) {
    const wxString text = leftOutText(leftOut);
    if (text.empty()) return;
    ruvoMessageBox(nullptr, isMessageBoxEnabled(ctx.engine), text, translate("Warning"), wxOK | wxICON_WARNING);
}

void noteImportFailure(const importContext &ctx, const wxString &reason) {
    if (ctx.failure) {
        if (ctx.failure->reason.empty()) ctx.failure->reason = reason;
        return;
    }
    ruvoMessageBox(nullptr, isMessageBoxEnabled(ctx.engine), reason, translate("Error"), wxOK | wxICON_ERROR);
}
