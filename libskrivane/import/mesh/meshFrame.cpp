/*
 * Turns what the mesh parsers read into slice meshes or ground shapes for the import's list, and
 * gives those parsers their byte-order and text-number readers. begin or beginWith settles the
 * answers and the group, then parsers add vertices and index them, or add triangles and normals
 * directly, and finish hands the result over. The first addition opens an element when none is
 * open. All steps share one code: once it is no longer 1, the adding methods return false and add
 * nothing. Until finish succeeds, the builder owns its elements and any group it made itself.
 */
#include "import/mesh/meshFrame.h"

#include <endian.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "model/elements/entityGroundShape.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "ruvo_util.h"

// Returns a reference, so whoever provides the dialog assigns to it. It is null until then, and
// begin goes on without asking. The local static is ready at the first call, whatever the order in
// which static objects are built.
meshDialogFn &meshImportDialog() {
    static meshDialogFn dialog = nullptr;
    return dialog;
}

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Values out of range are clamped,
// because converting them to int32_t would be undefined. The comparisons are negated so that NaN
// is caught by the first one and becomes INT32_MIN.
int32_t roundAway(double v) {
    const double r = v + (v < 0 ? -0.5 : 0.5);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return int32_t(r);
}

}  // namespace

// The group keeps fixed-point integers, each field with its own factor: a sliceDistance of 0.25 is
// stored as 25000, a tileSize of 2.5 as 2500. begin divides by the same factors, so a factor must
// change in both places.
void applySliceAnswers(const meshImportAnswers &a, entitySliceGroup *g) {
    sliceGroupParams &p = g->params;
    p.sliceDistance = uint32_t(roundAway(a.sliceDistance * 100000));
    p.startOffset = uint32_t(roundAway(a.startOffset * 100000));
    p.reduction = uint32_t(roundAway(a.reduction * 1000000));
    p.closeDistance = uint32_t(roundAway(a.closeDistance * 1000000));
    p.sliceFlags = a.sliceFlags & (SLICE_FLAG_TOP_TO_BOTTOM | SLICE_FLAG_REAL_3D | SLICE_FLAG_TILES | SLICE_FLAG_ADD_CLEANER);
    p.tileSize = uint32_t(roundAway(a.tileSize * 1000));
    p.tileSkip = a.tileSkip;
}

// ---- byte fields ----

uint16_t meshLE16(const uint8_t *p) {
    // Copied rather than read through a cast pointer, since a field in a file may start at an odd
    // address.
    uint16_t v;
    memcpy(&v, p, 2);
    return le16toh(v);
}
uint32_t meshLE32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return le32toh(v);
}
float meshLEFloat(const uint8_t *p) {
    const uint32_t u = meshLE32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}
double meshLEDouble(const uint8_t *p) {
    uint64_t u;
    memcpy(&u, p, 8);
    u = le64toh(u);
    double d;
    memcpy(&d, &u, 8);
    return d;
}
uint16_t meshBE16(const uint8_t *p) { return ruvo_util_get_be16(p); }
uint32_t meshBE32(const uint8_t *p) { return ruvo_util_get_be32(p); }
float meshBEFloat(const uint8_t *p) {
    const uint32_t u = ruvo_util_get_be32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}
double meshBEDouble(const uint8_t *p) {
    // The first four bytes are the high half: 3F F0 followed by six zero bytes gives 1.0.
    const uint64_t u = (uint64_t(ruvo_util_get_be32(p)) << 32) | ruvo_util_get_be32(p + 4);
    double d;
    memcpy(&d, &u, 8);
    return d;
}

// ---- numbers of text files ----

double meshTextNumber(const char **p) {
    // Only blanks and tabs are skipped, so a number missing at the end of a line is not taken from
    // the next. In that case the answer is 0.0 and *p stays where it was, before the blanks; a
    // caller can tell a real zero by the moved pointer.
    const char *s = *p;
    while (*s == ' ' || *s == '\t') ++s;
    // The number's characters, commas read as decimal points; copied so
    // that the text stays as it is and no locale takes part.
    char buf[64];
    size_t n = 0;
    const char *q = s;
    // At most 63 characters are taken, leaving room for the closing zero. The letters of nan and
    // inf count only among the first eight; e and E are taken anywhere, for exponents.
    while (n + 1 < sizeof buf &&
           ((*q >= '0' && *q <= '9') || *q == '.' || *q == ',' || *q == '-' || *q == '+' || *q == 'e' || *q == 'E' ||
            ((*q == 'n' || *q == 'a' || *q == 'i' || *q == 'f' || *q == 'N' || *q == 'A' || *q == 'I' ||
              *q == 'F') &&
             n < 8))) {
        buf[n++] = *q == ',' ? '.' : *q;
        ++q;
    }
    buf[n] = 0;
    // Each character was copied one for one, so the distance end has moved in buf is also the
    // distance to move in the text. The finite flag is not looked at here: addVertex and
    // triangleAt refuse such values.
    const char *end = buf;
    bool finite = true;
    const double v = parseNumberDot(buf, &end, &finite);
    if (end == buf) return 0.0;
    *p = s + (end - buf);
    return v;
}

// Without a digit, even after a sign, the answer is 0 and *p does not move.
long long meshTextInteger(const char **p) {
    const char *s = *p;
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    const char *q = s;
    if (*q == '-' || *q == '+') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return 0;
    long long v = 0;
    // Digits past the bound are still consumed but no longer counted, so the pointer ends behind
    // the whole number. The last step taken starts below 2^50, so ten times that plus 9 fits
    // easily and the sign can be turned without overflow.
    for (; *q >= '0' && *q <= '9'; ++q)
        if (v < (1LL << 50)) v = v * 10 + (*q - '0');
    *p = q;
    return negative ? -v : v;
}

// token must point into text, as the printed position is the distance between them. The excerpt
// stops at 20 characters or the line's end.
void reportUnknownToken(const char *token, const char *text) {
    int n = 0;
    while (n < 20 && token[n] && token[n] != '\r' && token[n] != '\n') ++n;
    printf("Unknown token: %.*s at %d\n", n, token, int(token - text));
}

// ---- the builder ----

meshBuilder::meshBuilder(const importContext &c, importElementList &l) : ctx(c), list(l) {}

meshBuilder::~meshBuilder() { discard(); }

// A target group is only forgotten, never deleted, because it was not made here. Everything is
// reset, so a second call, such as the destructor's after a failed finish, finds nothing to free.
void meshBuilder::discard() {
    for (entitySliceMesh *e : elements) delete e;
    elements.clear();
    element = nullptr;
    if (ownsGroup) delete group;
    group = nullptr;
    ownsGroup = false;
}

int meshBuilder::begin(const wxString &title) {
    const bool groundOnly = ctx.engine && (ctx.engine->intFlags & MESH_INIT_GROUND_ONLY);
    meshImportAnswers a;
    entitySliceGroup *target = dynamic_cast<entitySliceGroup *>(ctx.targetSliceGroup);
    entitySliceGroup *fresh = nullptr;
    // Without a target a provisional group is made before the dialog, so that its parameters can
    // serve as the defaults shown.
    if (!target) {
        fresh = new (std::nothrow) entitySliceGroup(ctx.engine, ctx.project, ctx.project ? ctx.project->rootGroup : nullptr);
        if (!fresh || !fresh->ensureSubElements()) {
            delete fresh;
            return fail(RUVO_ERROR_NO_MEMORY), code;
        }
        // A group that never had a layer thickness slices by a millimetre.
        if (fresh->params.sliceDistance) a.sliceDistance = fresh->params.sliceDistance / 100000.0;
        a.startOffset = fresh->params.startOffset / 100000.0;
        a.reduction = fresh->params.reduction / 1000000.0;
        a.closeDistance = fresh->params.closeDistance / 1000000.0;
        a.tileSize = fresh->params.tileSize / 1000.0;
        a.tileSkip = fresh->params.tileSkip;
        a.sliceFlags = fresh->params.sliceFlags & (SLICE_FLAG_TOP_TO_BOTTOM | SLICE_FLAG_REAL_3D | SLICE_FLAG_TILES);
    }
    if (!ctx.silent && meshImportDialog())
        meshImportDialog()(ctx.owner, ctx.project, title, target == nullptr, target ? target : fresh, ctx.engine, &a);
    // Set after the dialog, so it overrides whatever was chosen there.
    if (groundOnly) a.importTarget = MESH_TARGET_GROUND_SHAPE;
    // Stored before beginWith, which would otherwise make a second group.
    group = target ? target : fresh;
    ownsGroup = fresh != nullptr;
    return beginWith(a);
}

int meshBuilder::beginWith(const meshImportAnswers &a) {
    answers = a;
    if (!std::isfinite(answers.scaleFactor)) answers.scaleFactor = 1.0;
    begun = true;
    // Only a caller that skipped begin arrives here without a group.
    if (!group && answers.importTarget != MESH_TARGET_GROUND_SHAPE) {
        group = dynamic_cast<entitySliceGroup *>(ctx.targetSliceGroup);
        if (!group) {
            group = new (std::nothrow) entitySliceGroup(ctx.engine, ctx.project, ctx.project ? ctx.project->rootGroup : nullptr);
            if (!group || !group->ensureSubElements()) {
                delete group;
                group = nullptr;
                return fail(RUVO_ERROR_NO_MEMORY), code;
            }
            ownsGroup = true;
        }
    }
    // Ground shapes need no slice group, so the provisional one from begin is deleted here. A
    // target group's parameters are left alone; only a group made here takes the answers.
    if (answers.importTarget == MESH_TARGET_GROUND_SHAPE) {
        if (ownsGroup) delete group;
        group = nullptr;
        ownsGroup = false;
    } else if (ownsGroup) {
        applySliceAnswers(answers, group);
    }
    return code;
}

int meshBuilder::newElement() {
    if (code != 1) return code;
    entitySliceMesh *e;
    if (answers.importTarget == MESH_TARGET_GROUND_SHAPE) {
        e = new (std::nothrow) entityGroundShape(ctx.engine, ctx.project, ctx.project ? ctx.project->rootGroup : nullptr);
        if (e) e->record.flags |= 0x801;
    } else {
        e = new (std::nothrow) entitySliceMesh(ctx.engine, ctx.project, group);
    }
    if (!e) return fail(RUVO_ERROR_NO_MEMORY), code;
    e->name = ctx.name;
    elements.push_back(e);
    element = e;
    // The capacity describes the current element's array only; kept from the previous one, it
    // would promise room the new element does not have.
    capacity = 0;
    return code;
}

bool meshBuilder::addVertex(double x, double y, double z) {
    if (code != 1) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return fail(RUVO_ERROR_INVALID_INPUT);
    try {
        vertices.push_back(drvx_vector3d{x, y, z});
    } catch (const std::bad_alloc &) {
        return fail(RUVO_ERROR_NO_MEMORY);
    }
    return true;
}

bool meshBuilder::append(const drvx_vector3d &p, uint32_t flags) {
    if (!element && newElement() != 1) return false;
    // Placed copies of one mesh (build items, scene nodes) make points
    // that the file holds only once.
    if (!list.budget.take(1)) return fail(RUVO_ERROR_OUT_OF_RANGE);
    if (!appendPoint(element, p.x, p.y, p.z, true, &capacity)) return fail(RUVO_ERROR_NO_MEMORY);
    // Reached through the element again, since appending may have moved the array.
    element->geometry[element->pointCount - 1].flags = flags;
    return true;
}

// A triangle is stored closed, as four points with the first corner repeated; reserveTriangles and
// finish count on that. All corners are checked before the first is appended, so a bad triangle
// leaves no part behind.
bool meshBuilder::triangleAt(const drvx_vector3d &a, const drvx_vector3d &b, const drvx_vector3d &c, bool last) {
    if (code != 1) return false;
    for (const drvx_vector3d *p : {&a, &b, &c})
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return fail(RUVO_ERROR_INVALID_INPUT);
    return append(a, 0) && append(b, 0) && append(c, 0) && append(a, last ? DRVX_POINT_LAST : 0);
}

// Indices count from 0 over all vertices added so far; newElement does not restart them. With
// three vertices, index 3 fails the import.
bool meshBuilder::triangle(int64_t a, int64_t b, int64_t c, bool last) {
    if (code != 1) return false;
    const int64_t n = int64_t(vertices.size());
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) return fail(RUVO_ERROR_OUT_OF_RANGE);
    return triangleAt(vertices[size_t(a)], vertices[size_t(b)], vertices[size_t(c)], last);
}

// Kept as a closed outline, not split into triangles: n corners make n + 1 points, so a square
// takes five. Fewer than three corners are passed over without an error.
bool meshBuilder::polygon(const int64_t *idx, size_t n) {
    if (code != 1) return false;
    if (n < 3) return true;
    const int64_t count = int64_t(vertices.size());
    for (size_t i = 0; i < n; ++i)
        if (idx[i] < 0 || idx[i] >= count) return fail(RUVO_ERROR_OUT_OF_RANGE);
    for (size_t i = 0; i < n; ++i)
        if (!append(vertices[size_t(idx[i])], 0)) return false;
    return append(vertices[size_t(idx[0])], DRVX_POINT_LAST);
}

bool meshBuilder::normal(double x, double y, double z) {
    if (code != 1) return false;
    if (!element && newElement() != 1) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return fail(RUVO_ERROR_INVALID_INPUT);
    if (!element->appendNormal(x, y, z)) return fail(RUVO_ERROR_NO_MEMORY);
    return true;
}

bool meshBuilder::reserveTriangles(uint64_t count) {
    if (code != 1) return false;
    if (!element && newElement() != 1) return false;
    const uint64_t points = uint64_t(element->pointCount) + 4 * count;
    // The reservation is only a help: a count beyond the budget or 32 bits reserves nothing and
    // still answers true, leaving append to refuse the point that really goes too far.
    if (count == 0 || 4 * count > list.budget.left() || points > UINT32_MAX) return true;
    if (capacity < points) {
        drvx_point *grown = drvx_geom_realloc(element->geometry, uint32_t(points));
        if (!grown) {
            // The array was freed on failure.
            element->geometry = nullptr;
            element->pointCount = 0;
            capacity = 0;
            return fail(RUVO_ERROR_NO_MEMORY);
        }
        element->geometry = grown;
        capacity = uint32_t(points);
    }
    if (!element->reserveNormals(uint32_t(element->meshCount + count))) return fail(RUVO_ERROR_NO_MEMORY);
    return true;
}

void meshBuilder::closeBlock() {
    if (element) flagLastPoint(element, DRVX_POINT_LAST);
}

int meshBuilder::finish(bool dropEmpty) {
    if (code == 1 && !begun) code = RUVO_ERROR_UNDEFINED;
    if (code == 1 && dropEmpty) {
        std::vector<entitySliceMesh *> kept;
        for (entitySliceMesh *e : elements) {
            if (e->pointCount)
                kept.push_back(e);
            else
                delete e;
        }
        // Swapped before any failure is set, so that discard cannot delete the dropped elements a
        // second time.
        elements.swap(kept);
        element = nullptr;
        if (elements.empty()) code = RUVO_ERROR_UNKNOWN_FORMAT;
    }
    if (code == 1 && elements.empty() && newElement() != 1) code = RUVO_ERROR_NO_MEMORY;
    if (code != 1) {
        discard();
        return code;
    }
    const bool ground = answers.importTarget == MESH_TARGET_GROUND_SHAPE;
    const bool intoTarget = group && !ownsGroup;
    // Normals read from the file must describe every triangle, or none.
    for (entitySliceMesh *e : elements) {
        // Rounded up: two triangles have 8 points and give 2. A square outline has 5 points and
        // also gives 2, so a single normal for it does not match and is released.
        const uint32_t triangles = (e->pointCount + 3) / 4;
        if (e->meshCount && e->meshCount != triangles) {
            drvx_geom_release(e->meshPoints);
            e->meshPoints = nullptr;
            e->meshCount = 0;
        }
        if (!ground && e->computeNormals() != 1) {
            discard();
            // discard empties the vector being looped over, so the loop must be left at once.
            return code = RUVO_ERROR_NO_MEMORY;
        }
    }
    list.clear();
    if (ground) {
        for (entitySliceMesh *e : elements) list.append(e);
    } else {
        entityGroup *meshes = group->ensureSubElements();
        for (entitySliceMesh *e : elements) {
            e->parent = group;
            meshes->addChild(e, e->getUiParameters(), intoTarget, false);
        }
        // A new group is sliced as soon as the dispatcher places it, so that
        // the views show its layers and a mark marks them; a target group
        // follows the project's auto-slice option like any other change.
        if (!intoTarget) {
            group->sliceOnFirstRebuild = true;
            group->sliceQuietly = ctx.silent;
        }
        // A target group belongs to the project: the dispatcher finds it in
        // the list but must never delete it.
        list.append(group);
    }
    // The list or the group holds the elements now; forgetting them here keeps the destructor from
    // deleting them.
    elements.clear();
    element = nullptr;
    group = nullptr;
    ownsGroup = false;
    return code;
}

uint8_t *readMeshFile(importRequest &request, uint64_t *size, int *code) {
    return takeImportBytes(request, size, code);
}
