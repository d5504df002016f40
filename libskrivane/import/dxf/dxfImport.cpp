#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <new>
#include <unordered_map>

#include "import/dxf/dxf.h"
#include "import/dxf/dxfDocument.h"
#include "import/dxf/dxfGeometry.h"
#include "import/dxf/dxfStream.h"
#include "import/dxf/dxfText.h"
#include "import/importHelpers.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

int sniffDXF(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strstr(text, "section") && strstr(text, "header") ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

// Reading the file takes most of an import, making elements the rest: the
// progress runs to 4/5 while the file is read.
constexpr uint64_t READ_SHARE = 4, WHOLE_SHARE = 5;
// Entities converted between two reports.
constexpr uint64_t REPORT_EVERY = 4096;

// What one import carries through the walk.
struct conversion {
    const importContext *ctx;
    const dxfDocument *document;
    importElementList *list;
    dxfImportParams params;
    entityBase *current;
    uint32_t *capacity;  // of current's geometry, looked up once per element
    int lastLayer = -1;
    uint64_t textsLeftOut = 0;  // told to the user once the drawing is in
    // The element of every layer met: entities that alternate between layers
    // would otherwise decode and look up a layer name for each entity.
    std::unordered_map<int, entityBase *> layerElements;
    int code = RUVO_OK;
    std::vector<dxfVec3> scratch;
    std::vector<int> faces;
    uint64_t entitiesToWalk = 0;  // model-space entities when the walk began
    uint64_t calls = 0;
    // The points of block entities in their own coordinates: every copy of
    // a block (an insert's array, nested inserts) makes the same points and
    // only places them anew, and an arc or a spline of thousands of points
    // made again for each of hundreds of copies cost most of an import. A
    // block's entities stay where they are for the whole walk.
    struct shape {
        int kind;
        std::vector<dxfVec3> points;
        std::vector<int> faces;
    };
    std::unordered_map<const dxfEntity *, shape> blockShapes;
    size_t shapePoints = 0;  // what blockShapes holds, in points: at most SHAPE_POINTS
};

// Points kept for block entities at most (24 bytes each, an entry counted
// as a few more); beyond, an entity's points are made at each visit.
constexpr size_t SHAPE_POINTS = size_t(1) << 21;

// Reports the walk's progress now and then; false (code 26) when the user
// stopped the import.
bool walkGoesOn(conversion &c) {
    if (++c.calls % REPORT_EVERY != 0 || !c.ctx->progress) return true;
    const uint64_t n = std::max<uint64_t>(c.entitiesToWalk, 1);
    const uint64_t walked = c.entitiesToWalk - std::min<uint64_t>(c.entitiesToWalk, c.document->entityCount());
    if (importGoesOn(*c.ctx, READ_SHARE * n + walked, WHOLE_SHARE * n)) return true;
    c.code = RUVO_ERROR_STOPPED;
    return false;
}

entityBase *elementForLayer(conversion &c, int layer) {
    const wxString name =
        dxfDecodeText(c.document->layerName(layer), c.document->version(), c.document->codePage());
    if (c.lastLayer == -1) {
        c.current->name = name;
        return c.current;
    }
    for (entityBase *e : c.list->items)
        if (e->name == name) return e;
    auto *e = new (std::nothrow) entityPrimary(c.ctx->engine, c.ctx->project, nullptr);
    if (!e) return nullptr;
    e->record.pens[0] = c.list->first()->record.pens[0];
    e->name = name;
    c.list->append(e);
    return e;
}

// Room for n more points of the current element, taken from the import's
// budget: false with the code when either runs out.
drvx_point *makeRoom(conversion &c, size_t n) {
    if (!c.list->budget.take(n)) {
        c.code = RUVO_ERROR_OUT_OF_RANGE;
        return nullptr;
    }
    entityBase *e = c.current;
    if (!reserveImportPoints(e, uint64_t(e->pointCount) + n, c.capacity)) {
        c.code = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
    e->outputValid = 0;
    return e->geometry + e->pointCount;
}

// The points placed by m, written once where they stay.
bool appendPlaced(conversion &c, const dxfMatrix &m, const dxfVec3 *points, size_t n) {
    if (n == 0) return true;
    drvx_point *out = makeRoom(c, n);
    if (!out) return false;
    for (size_t i = 0; i < n; ++i) {
        const dxfVec3 p = m.apply(points[i]);
        out[i] = drvx_point{p.x, p.y, p.z, 0};
    }
    c.current->pointCount += uint32_t(n);
    return true;
}

// The entity's points in its own coordinates: kept for a block's entity,
// which the walk meets again with each copy; made anew for a model-space
// entity, which the walk meets once (the first of model space is the one
// being walked).
int entityPoints(conversion &c, const dxfEntity &e, const std::vector<dxfVec3> **points,
                 const std::vector<int> **faces) {
    const bool inBlock = c.document->entityCount() == 0 || &e != &c.document->entity(0);
    if (inBlock) {
        auto found = c.blockShapes.find(&e);
        if (found != c.blockShapes.end()) {
            *points = &found->second.points;
            *faces = &found->second.faces;
            return found->second.kind;
        }
    }
    const int kind = dxfGetPoints(e, c.params.arcSegments, c.scratch, c.faces);
    *points = &c.scratch;
    *faces = &c.faces;
    // An entry costs about as much as a few points besides its own.
    const size_t cost = c.scratch.size() + c.faces.size() / 4 + 8;
    if (inBlock && c.shapePoints + cost <= SHAPE_POINTS) {
        c.shapePoints += cost;
        conversion::shape &kept = c.blockShapes[&e];
        kept = conversion::shape{kind, c.scratch, c.faces};
        *points = &kept.points;
        *faces = &kept.faces;
    }
    return kind;
}

// Micrometres of a length in millimetres, rounded half away from zero and
// kept within the field.
uint32_t micrometres(double mm) {
    const double v = std::round(mm * 1000.0);
    return uint32_t(int32_t(std::max(-2147483647.0, std::min(2147483647.0, v))));
}

// The record of the text plug-in for a TEXT entity at its drawing place.
std::vector<uint8_t> textRecord(const wxString &text, const dxfVec3 &at, double height, double width, int32_t justify) {
    std::vector<uint8_t> r(DXF_TEXT_RECORD_SIZE, 0);
    ruvo_util_put_be16(&r[0], 7);
    ruvo_util_put_be16(&r[2], uint16_t(DXF_TEXT_RECORD_SIZE));
    r[4] = justify >= 0 && justify <= 2 ? uint8_t(justify) : 0;
    ruvo_util_put_be32(&r[16], micrometres(at.x));
    ruvo_util_put_be32(&r[20], micrometres(at.y));
    ruvo_util_put_be32(&r[32], 100000);
    ruvo_util_put_be32(&r[36], 100000);
    ruvo_util_put_be32(&r[40], 500);
    ruvo_util_put_be32(&r[532], 1000);
    ruvo_util_put_be32(&r[536], micrometres(height * 1.55 * 1000.0));
    ruvo_util_put_be32(&r[540], 100000);
    ruvo_util_put_be32(&r[544], micrometres(width));
    ruvo_util_put_be32(&r[548], micrometres(height));
    size_t i = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end() && i < 200; ++it, ++i)
        ruvo_util_put_be32(&r[560 + 4 * i], uint32_t((*it).GetValue()));
    return r;
}

// A TEXT as an element of the text plug-in, placed through the walk's
// transform and turned by its angle. Without the plug-in nothing is added.
bool textElement(conversion &c, const dxfMatrix &transform, const dxfEntity &e) {
    dxfMatrix m = transform;
    m.toObject(e.more().extrusion);
    const dxfVec3 at = m.apply(e.p0);
    const double scale = std::hypot(m.m[0], m.m[4]);
    const double angle = e.a0 + std::atan2(m.m[4], m.m[0]) * 180.0 / M_PI;
    const wxString text =
        dxfDecodeText(e.more().text, c.document->version(), c.document->codePage()).Left(DXF_TEXT_CHARS);
    double width = e.radius * 0.82 * double(text.length());
    if (e.more().widthFactor != 0) width *= e.more().widthFactor;
    const std::vector<uint8_t> record = textRecord(text, at, e.radius * scale, width * scale, e.more().hJustify);
    auto *element = new (std::nothrow) entityPrimary(c.ctx->engine, c.ctx->project, nullptr);
    if (!element) {
        c.code = RUVO_ERROR_NO_MEMORY;
        return false;
    }
    if (element->attachPlugin(nullptr, DXF_TEXT_PLUGIN, uint32_t(record.size()), record.data(), false, false, true) !=
        RUVO_OK) {
        delete element;
        ++c.textsLeftOut;
        return true;
    }
    const drvx_point centre{at.x, at.y, 0, 0};
    // The drawing turns counter-clockwise; the element matrix turns clockwise.
    element->rotate(&centre, 0, 0, -angle);
    entityGroup *root = c.ctx->project ? c.ctx->project->rootGroup : nullptr;
    element->name = wxString::Format("%s %d", text.Left(10), root ? root->takeChildNumber() : 0);
    c.list->append(element);
    return true;
}

bool convertDXFEntity(const dxfMatrix &transform, const dxfEntity &e, void *user) {
    conversion &c = *static_cast<conversion *>(user);
    if (!walkGoesOn(c)) return false;
    // Texts this import does not make elements of: MTEXT always, TEXT
    // unless text elements are asked for. Counted, not drawn as boxes.
    if (dxfIsRecordText(e) || (e.type == DXF_ENTITY_TEXT && !c.params.textElements)) {
        ++c.textsLeftOut;
        return true;
    }
    if (e.type == DXF_ENTITY_UNKNOWN) return true;
    if (c.params.separateLayers && e.layer != c.lastLayer) {
        entityBase *&target = c.layerElements[e.layer];
        if (!target) target = elementForLayer(c, e.layer);
        if (!target) {
            c.code = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        c.current = target;
        c.capacity = c.list->capacityOf(target);
        c.lastLayer = e.layer;
    }
    // Texts become text elements; boxes standing for letters would be marked.
    if (e.type == DXF_ENTITY_TEXT) return textElement(c, transform, e);
    const std::vector<dxfVec3> *points = nullptr;
    const std::vector<int> *faces = nullptr;
    const int kind = entityPoints(c, e, &points, &faces);
    if (kind == DXF_POINTS_NONE) return true;
    dxfMatrix m = transform;
    if (dxfUsesObjectCoordinates(e)) m.toObject(e.more().extrusion);
    if (kind == DXF_POINTS_DOT) {
        const dxfVec3 p = m.apply((*points)[0]);
        if (!c.list->budget.take(1)) {
            c.code = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        if (!appendDot(c.current, p.x, p.y, p.z, c.params.customDot, c.ctx->project, c.capacity)) {
            c.code = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        return true;
    }
    if (kind == DXF_POINTS_SURFACE) {
        // Every face of a mesh is a closed outline of its own.
        const std::vector<int> &f = *faces;
        size_t start = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] >= 0) continue;
            if (i > start) {
                drvx_point *out = makeRoom(c, i - start + 1);
                if (!out) return false;
                for (size_t k = start; k <= i; ++k) {
                    const dxfVec3 p = m.apply((*points)[size_t(f[k < i ? k : start])]);
                    *out++ = drvx_point{p.x, p.y, p.z, 0};
                }
                c.current->pointCount += uint32_t(i - start + 1);
                flagLastPoint(c.current, DRVX_POINT_LAST);
            }
            start = i + 1;
        }
        return true;
    }
    if (!appendPlaced(c, m, points->data(), points->size())) return false;
    if (c.current->pointCount) flagLastPoint(c.current, DRVX_POINT_LAST);
    return true;
}

// The points one entity of a block places at each copy: made here once
// and kept for the walk, which then only places them; estimated once the
// kept points are full, so that a large block's points are not made twice.
uint64_t blockEntityPoints(conversion &c, const dxfEntity &e) {
    if (dxfIsRecordText(e) || e.type == DXF_ENTITY_TEXT || e.type == DXF_ENTITY_UNKNOWN) return 0;
    if (c.shapePoints >= SHAPE_POINTS && !c.blockShapes.count(&e)) return dxfPointsAhead(e, c.params.arcSegments);
    const std::vector<dxfVec3> *points = nullptr;
    const std::vector<int> *faces = nullptr;
    switch (entityPoints(c, e, &points, &faces)) {
        case DXF_POINTS_DOT: return 1;
        case DXF_POINTS_SURFACE: {
            // A face's corners and its closing point.
            uint64_t n = 0;
            size_t start = 0;
            for (size_t i = 0; i < faces->size(); ++i) {
                if ((*faces)[i] >= 0) continue;
                if (i > start) n += i - start + 1;
                start = i + 1;
            }
            return n;
        }
        case DXF_POINTS_NONE: return 0;
        default: return points->size();
    }
}

// The points a list's entities place, every copy of every insert included
// (at most limit): a block is counted once however often it is inserted,
// and a block met again inside itself, or deeper than the walk goes, adds
// nothing (the walk refuses it). Model space is estimated from its entities.
uint64_t pointsPlaced(conversion &c, const dxfEntityList *list, int depth, uint64_t limit,
                      std::unordered_map<const dxfBlock *, uint64_t> &counted, uint64_t *inCopies = nullptr) {
    const dxfDocument &d = *c.document;
    const size_t n = list ? list->size() : d.entityCount();
    uint64_t total = 0;
    if (inCopies) *inCopies = 0;
    for (size_t i = 0; i < n && total < limit; ++i) {
        const dxfEntity &e = list ? (*list)[i] : d.entity(i);
        if (e.paperSpace) continue;
        uint64_t add = 0;
        if (e.type == DXF_ENTITY_INSERT) {
            const dxfBlock *block = e.more().block;
            const int64_t rows = e.more().rows, columns = e.more().columns;
            if (!block || rows <= 0 || columns <= 0 || depth >= DXF_MAX_INSERT_DEPTH) continue;
            auto found = counted.find(block);
            if (found == counted.end()) {
                counted[block] = 0;  // while its own entities are counted
                const uint64_t each = pointsPlaced(c, &block->entities, depth + 1, limit, counted);
                found = counted.find(block);
                found->second = each;
            }
            const uint64_t copies = uint64_t(rows) * uint64_t(columns);
            add = found->second == 0 ? 0 : copies > limit / found->second ? limit : copies * found->second;
            if (inCopies) *inCopies = add > limit - *inCopies ? limit : *inCopies + add;
        } else {
            add = list ? blockEntityPoints(c, e) : dxfPointsAhead(e, c.params.arcSegments);
        }
        total = add > limit - total ? limit : total + add;
    }
    return total;
}

// Counts the points the drawing places before any is made. The copies of
// inserts are counted exactly (their blocks' points are made once and
// kept for the walk): when they alone exceed the import's budget the
// drawing is refused with 27 at once, instead of after making every point
// the budget allows. Otherwise the element's array is made as large as
// the drawing's points at once, copies of blocks included, instead of
// growing by half of itself again and again (each growth a copy where
// realloc cannot remap, as under the address sanitizer). Only an empty
// element is sized: a failed sizing then loses nothing. A drawing beyond
// the budget by its own entities is refused by the walk.
int countAndPresize(conversion &c) {
    std::unordered_map<const dxfBlock *, uint64_t> counted;
    const uint64_t left = c.list->budget.left();
    uint64_t inCopies = 0;
    const uint64_t ahead = pointsPlaced(c, nullptr, 0, left + 1, counted, &inCopies);
    if (inCopies > left) return RUVO_ERROR_OUT_OF_RANGE;
    if (c.params.separateLayers || c.current->pointCount != 0) return RUVO_OK;
    if (ahead > 0 && ahead <= left) reserveImportPoints(c.current, ahead, c.capacity);
    return RUVO_OK;
}

dxfImportParams chooseParams(const importContext &ctx, const dxfImportParams *stored) {
    dxfImportParams p{DXF_DEFAULT_ARC_SEGMENTS, 0, 0, 0, 0};
    if (stored) {
        p = *stored;
    } else if (!ctx.silent && importDialogs().dxfImport) {
        p.arcSegments = importDialogs().dxfImport(ctx.owner, ctx.engine);
        const importOptionsRecord &o = importOptions();
        p.customDot = o.dxfCustomDot;
        p.separateLayers = o.dxfSeparateLayers;
        p.textElements = o.dxfTextElements;
    }
    // A stored block may hold anything; a count outside the dialog's range is no choice.
    if (p.arcSegments < 3 || p.arcSegments > 100) p.arcSegments = DXF_DEFAULT_ARC_SEGMENTS;
    return p;
}

// Puts every listed element back to the geometry it had before the import
// and drops the elements the import added.
void undoConversion(importElementList &list, size_t elementsBefore, const std::vector<uint32_t> &pointsBefore) {
    while (list.size() > elementsBefore) {
        entityBase *e = list.items.back();
        list.release(e);
        delete e;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        entityBase *e = list.at(i);
        if (e->pointCount > pointsBefore[i]) e->pointCount = pointsBefore[i];
    }
}

}  // namespace

namespace {

// Reads the document from stream; a read error names its line in an error box.
int readDocument(const importContext &ctx, dxfInputStream &stream, std::unique_ptr<dxfDocument> *out) {
    auto document = std::make_unique<dxfDocument>();
    // The import draws the document and never writes it back.
    document->keepObjectRecords(false);
    int code;
    if (!document->read(stream, &code)) {
        // The user stopped the reading: that is no damage to report.
        if (stream.stopped()) return RUVO_ERROR_STOPPED;
        // A file that ends before its EOF (cut short, or still being
        // written) is told apart from one damaged where it stands.
        const wxString text =
            stream.exhausted()
                ? wxString::Format(translate("The file ends early, in line %d: it was cut short or not written "
                                             "completely."),
                                   stream.getLineNumber())
                : wxString::Format(translate("Unknown specifier or corrupt data found in line %d!"),
                                   stream.getLineNumber());
        noteImportFailure(ctx, text);
        return code;
    }
    *out = std::move(document);
    return RUVO_OK;
}

int convertDocument(const importContext &ctx, dxfDocument &document, const wxString &path,
                    importElementList &list, const dxfImportParams &params, bool stored) {
    conversion c;
    c.ctx = &ctx;
    c.document = &document;
    c.list = &list;
    c.params = params;
    c.current = list.first();
    c.capacity = list.capacityOf(c.current);
    const size_t elementsBefore = list.size();
    std::vector<uint32_t> pointsBefore;
    for (entityBase *e : list.items) pointsBefore.push_back(e->pointCount);
    const wxString firstName = list.first()->name;
    c.entitiesToWalk = document.entityCount();
    // Copies beyond what the walk may visit are refused before any is
    // counted by its points (which makes each block's points once).
    int counted = document.copiesFit();
    if (counted == RUVO_OK) counted = countAndPresize(c);
    if (counted != RUVO_OK) {
        list.first()->name = firstName;
        return counted;
    }
    // The drawing is read once: what has become points need not stay.
    const int walked = document.consumeEntities(&convertDXFEntity, &c);
    if (walked != RUVO_OK) {
        undoConversion(list, elementsBefore, pointsBefore);
        list.first()->name = firstName;
        return c.code != RUVO_OK ? c.code : walked;
    }
    if (!params.separateLayers && !stored) {
        auto *primary = dynamic_cast<entityPrimary *>(list.first());
        if (primary) {
            const int r = primary->setImportSource(IMPORT_KIND_DXF, path, &params, sizeof params);
            if (r != RUVO_OK) return r;
        }
    }
    // A linked file read again says nothing: the user heard it at the import.
    if (!stored) reportLeftOutTexts(ctx, c.textsLeftOut);
    return RUVO_OK;
}

}  // namespace

int importDXFData(const importContext &ctx, const uint8_t *data, size_t size, const wxString &path,
                  importElementList &list, const dxfImportParams *stored) {
    if (!list.first()) return RUVO_ERROR_UNDEFINED;
    const dxfImportParams params = chooseParams(ctx, stored);
    std::unique_ptr<dxfDocument> document;
    dxfInputStream stream(data, size);
    const int code = readDocument(ctx, stream, &document);
    if (code != RUVO_OK) return code;
    return convertDocument(ctx, *document, path, list, params, stored != nullptr);
}

int importDXF(const importContext &ctx, const wxString &path, importElementList &list, const dxfImportParams *stored) {
    if (!list.first()) return RUVO_ERROR_UNDEFINED;
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_OPEN_FILE;
    int code = RUVO_ERROR_READ_FILE;
    uint64_t length = 0;
    if (!importFileLength(file, &length, &code)) {
        fclose(file);
        return code;
    }
    const dxfImportParams params = chooseParams(ctx, stored);
    // The reading begins (after the parameters were asked): the window
    // of a long import times it from here.
    if (!importGoesOn(ctx, 0, 1)) {
        fclose(file);
        return RUVO_ERROR_STOPPED;
    }
    std::unique_ptr<dxfDocument> document;
    {
        // The file is read piece by piece: a large drawing is never held
        // whole beside the document, nor while it becomes elements.
        dxfInputStream stream(file);
        struct watched {
            const importContext *ctx;
            uint64_t length;
        } w{&ctx, std::max<uint64_t>(length, 1)};
        if (ctx.progress)
            stream.watchReading(
                [](uint64_t bytesRead, void *user) {
                    const watched &w = *static_cast<const watched *>(user);
                    return importGoesOn(*w.ctx, READ_SHARE * std::min(bytesRead, w.length), WHOLE_SHARE * w.length);
                },
                &w);
        code = readDocument(ctx, stream, &document);
    }
    fclose(file);
    if (code != RUVO_OK) return code;
    code = convertDocument(ctx, *document, path, list, params, stored != nullptr);
    // A large document is a few million small blocks: their pages go back
    // to the system before the elements make their output geometry.
    document.reset();
    malloc_trim(0);
    return code;
}
