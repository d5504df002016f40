#include <wx/msgdlg.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "import/dxf/dxf.h"
#include "import/dxf/dxfDocument.h"
#include "import/dxf/dxfGeometry.h"
#include "import/dxf/dxfStream.h"
#include "import/dxf/dxfText.h"
#include "import/importHelpers.h"
#include "model/elements/entityPrimary.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "settings/engine_init_data.h"

int sniffDXF(const char *text) {
    if (!text) return RUVO_ERROR_READ_FILE;
    return strstr(text, "section") && strstr(text, "header") ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

namespace {

// What one import carries through the walk.
struct conversion {
    const importContext *ctx;
    const dxfDocument *document;
    importElementList *list;
    dxfImportParams params;
    entityBase *current;
    int lastLayer = -1;
    uint64_t points = 0;
    int code = RUVO_OK;
    std::vector<dxfVec3> scratch;
    std::vector<int> faces;
};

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

bool append(conversion &c, const dxfVec3 &p) {
    if (++c.points > DXF_MAX_POINTS) {
        c.code = RUVO_ERROR_OUT_OF_RANGE;
        return false;
    }
    if (!appendPoint(c.current, p.x, p.y, p.z, true, c.list->capacityOf(c.current))) {
        c.code = RUVO_ERROR_NO_MEMORY;
        return false;
    }
    return true;
}

bool convertDXFEntity(const dxfMatrix &transform, const dxfEntity &e, void *user) {
    conversion &c = *static_cast<conversion *>(user);
    if (c.params.separateLayers && e.layer != c.lastLayer) {
        entityBase *target = elementForLayer(c, e.layer);
        if (!target) {
            c.code = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        c.current = target;
        c.lastLayer = e.layer;
    }
    // Texts become no outlines; boxes standing for letters would be marked.
    if (e.type == DXF_ENTITY_TEXT) return true;
    const int kind = dxfGetPoints(e, c.params.arcSegments, c.scratch, c.faces);
    if (kind == DXF_POINTS_NONE) return true;
    dxfMatrix m = transform;
    if (dxfUsesObjectCoordinates(e)) m.multiply(dxfMatrix::ocs(e.extrusion));
    if (kind == DXF_POINTS_DOT) {
        const dxfVec3 p = m.apply(c.scratch[0]);
        if (++c.points > DXF_MAX_POINTS) {
            c.code = RUVO_ERROR_OUT_OF_RANGE;
            return false;
        }
        if (!appendDot(c.current, p.x, p.y, p.z, c.params.customDot, c.ctx->project, c.list->capacityOf(c.current))) {
            c.code = RUVO_ERROR_NO_MEMORY;
            return false;
        }
        return true;
    }
    if (kind == DXF_POINTS_SURFACE) {
        // Every face of a mesh is a closed outline of its own.
        size_t start = 0;
        for (size_t i = 0; i < c.faces.size(); ++i) {
            if (c.faces[i] >= 0) continue;
            if (i > start) {
                for (size_t k = start; k < i; ++k)
                    if (!append(c, m.apply(c.scratch[size_t(c.faces[k])]))) return false;
                if (!append(c, m.apply(c.scratch[size_t(c.faces[start])]))) return false;
                flagLastPoint(c.current, DRVX_POINT_LAST);
            }
            start = i + 1;
        }
        return true;
    }
    for (const dxfVec3 &p : c.scratch)
        if (!append(c, m.apply(p))) return false;
    if (c.current->pointCount) flagLastPoint(c.current, DRVX_POINT_LAST);
    return true;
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

int importDXFData(const importContext &ctx, const uint8_t *data, size_t size, const wxString &path,
                  importElementList &list, const dxfImportParams *stored) {
    if (!list.first()) return RUVO_ERROR_UNDEFINED;
    const dxfImportParams params = chooseParams(ctx, stored);
    dxfInputStream stream(data, size);
    auto document = std::make_unique<dxfDocument>();
    int code;
    if (!document->read(stream, &code)) {
        wxString text = wxString::Format(translate("Unknown specifier or corrupt data found in line %d!"),
                                         stream.getLineNumber());
        ruvoMessageBox(nullptr, isMessageBoxEnabled(ctx.engine), text, translate("Error"), wxOK | wxICON_ERROR);
        return code;
    }
    conversion c;
    c.ctx = &ctx;
    c.document = document.get();
    c.list = &list;
    c.params = params;
    c.current = list.first();
    const size_t elementsBefore = list.size();
    std::vector<uint32_t> pointsBefore;
    for (entityBase *e : list.items) pointsBefore.push_back(e->pointCount);
    const wxString firstName = list.first()->name;
    const int walked = document->traverseEntities(&convertDXFEntity, &c);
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
    return RUVO_OK;
}

int importDXF(const importContext &ctx, const wxString &path, importElementList &list, const dxfImportParams *stored) {
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_OPEN_FILE;
    uint64_t size = 0;
    int code = RUVO_ERROR_READ_FILE;
    uint8_t *data = readWholeFile(file, &size, &code);
    fclose(file);
    if (!data) return code;
    const int r = importDXFData(ctx, data, size_t(size - IMPORT_TEXT_PADDING), path, list, stored);
    free(data);
    return r;
}
