// Type ids, names, group values and written sizes of the reader's objects,
// answered from the kind each one stores (dxfDocument.h says why these are
// not virtual functions).
#include "import/dxf/dxfDocument.h"
#include "import/dxf/dxfGeometry.h"

// These answers must cost the entities no memory: a large drawing is
// mostly entities, and its import is held to a few times the file's size.
static_assert(sizeof(dxfEntity) <= 128, "an entity grew");

namespace {

bool isExtrusionKind(int type) {
    switch (type) {
        case DXF_ENTITY_LINE:
        case DXF_ENTITY_POINT:
        case DXF_ENTITY_CIRCLE:
        case DXF_ENTITY_ARC:
        case DXF_ENTITY_ELLIPSE:
        case DXF_ENTITY_TEXT:
        case DXF_ENTITY_POLYLINE:
        case DXF_ENTITY_LWPOLYLINE: return true;
        default: return false;
    }
}

// Kinds whose thickness and extrusion groups went into members when read;
// an unknown kind and a closing object keep them as records.
bool takesMembers(int type) { return type != DXF_ENTITY_UNKNOWN && type != DXF_OBJECT_CLOSING; }

bool isDefaultExtrusion(const dxfVec3 &n) { return n.x == 0 && n.y == 0 && n.z == 1; }

dxfValue real(double d) {
    dxfValue v;
    v.d = d;
    return v;
}

dxfValue integer(int64_t i) {
    dxfValue v;
    v.i = i;
    v.d = double(i);
    return v;
}

dxfValue text(const char *t) {
    dxfValue v;
    v.text = t;
    return v;
}

bool put(dxfValue *out, const dxfValue &v) {
    *out = v;
    return true;
}

// Groups base, base + 10 and base + 20 are the x, y and z of p.
bool pointValue(int code, int base, const dxfVec3 &p, dxfValue *out) {
    if (code == base) *out = real(p.x);
    else if (code == base + 10) *out = real(p.y);
    else if (code == base + 20) *out = real(p.z);
    else return false;
    return true;
}

// The index-th point of a list, or nothing beyond it.
bool listPointValue(int code, int base, const std::vector<dxfVec3> &list, int index, dxfValue *out) {
    if (code != base && code != base + 10 && code != base + 20) return false;
    return index >= 0 && size_t(index) < list.size() && pointValue(code, base, list[size_t(index)], out);
}

const char *layerNameOf(const dxfDocument &doc, int layer) {
    // An entity made in code may name a layer the document lacks.
    return layer >= 0 && size_t(layer) < doc.layerCount() ? doc.layerName(layer).c_str() : "0";
}

bool recordsHold(const dxfDocument &doc, const dxfRecordRange &r, int code) {
    dxfValue ignored;
    return doc.getGroupValue(r, code, &ignored, 0);
}

// 1 for a value away from its default: a group written only then.
size_t given(bool away) { return away ? 1 : 0; }

// Groups of every entity: the kept records, the layer and paper space.
size_t entityBaseCount(const dxfEntity &e) { return e.records.count + 1 + given(e.paperSpace); }

// Thickness and extrusion direction, written when not at their defaults.
size_t extrusionCount(const dxfEntity &e) {
    if (!takesMembers(e.type)) return 0;
    const dxfEntityDetail &d = e.more();
    return given(d.thickness != 0) + (isDefaultExtrusion(d.extrusion) ? 0 : 3);
}

// Leading face vertex numbers of a face record (flags 0x80 without 0x40).
size_t faceVertexCount(const dxfVertex &v) {
    if ((v.flags & 0xC0) != 0x80 || v.face[0] == 0) return 0;
    size_t n = 0;
    while (n < 4 && v.face[n] != 0) ++n;
    return n;
}

// A closing SEQEND or ENDBLK: its name, its records and the layer it takes
// from its owner unless it names one itself.
size_t closingCount(const dxfDocument &doc, const dxfRecordRange &r) {
    return 1 + r.count + given(!recordsHold(doc, r, 8));
}

size_t polylineCount(const dxfDocument &doc, const dxfEntity &e) {
    const dxfEntityDetail &d = e.more();
    // Name, point and flags; 66 announces vertices.
    size_t n = entityBaseCount(e) + extrusionCount(e) + 5 + given(!e.vertices.empty());
    const bool polyface = !(e.flags & 0x08) && (e.flags & 0x40);
    if (polyface) {
        n += 2;  // vertex and face counts
    } else {
        for (int16_t m : {d.m, d.n, d.md, d.nd, d.smooth}) n += given(m != 0);
    }
    for (const dxfVertex &v : e.vertices) n += countRecords(doc, v);
    // A polyline that never had vertices has no SEQEND of its own either.
    if (e.vertices.empty() && d.endRecords.count == 0) return n + 1;
    return n + closingCount(doc, d.endRecords);
}

size_t splineCount(const dxfEntity &e) {
    const dxfEntityDetail &d = e.more();
    bool weighted = false;
    for (double w : d.weights) weighted = weighted || w != 1.0;
    // A spline has no extrusion members of its own: its thickness and
    // extrusion groups count as the records they would otherwise be.
    return entityBaseCount(e) + given(d.thickness != 0) + (isDefaultExtrusion(d.extrusion) ? 0 : 3) + 7 +
           given(!d.fit.empty()) + 3 * d.fit.size() + (weighted ? 4 : 3) * d.control.size() + d.knots.size();
}

size_t insertCount(const dxfEntity &e) {
    const dxfEntityDetail &d = e.more();
    // Its attributes are read through and not kept: they add nothing.
    return entityBaseCount(e) + 6 - given(!d.flags66) + given(d.thickness != 0) +
           (d.scale.x != 1 || d.scale.y != 1 || d.scale.z != 1 ? 3 : 0) + given(e.a0 != 0) +
           given(d.rowSpacing != 0) + given(d.columnSpacing != 0) + given(d.rows != 1) + given(d.columns != 1) +
           (isDefaultExtrusion(d.extrusion) ? 0 : 3);
}

// The first section of its name: a file may repeat BLOCKS or ENTITIES, and
// the objects of every repetition are gathered into the first.
bool firstOfItsName(const dxfDocument &doc, const dxfSection &s) {
    for (size_t i = 0; i < doc.sectionCount(); ++i)
        if (doc.section(i).name == s.name) return &doc.section(i) == &s;
    return true;
}

}  // namespace

int getTypeId(const dxfEntity &e) { return e.type; }
int getTypeId(const dxfVertex &) { return DXF_ENTITY_VERTEX; }
int getTypeId(const dxfBlock &) { return DXF_OBJECT_BLOCK; }

int getTypeId(const dxfSection &s) {
    if (s.name == "HEADER") return DXF_SECTION_HEADER;
    if (s.name == "BLOCKS") return DXF_SECTION_BLOCKS;
    if (s.name == "ENTITIES") return DXF_SECTION_ENTITIES;
    return DXF_SECTION_UNKNOWN;
}

bool isOfType(const dxfEntity &e, int t) {
    if (t == e.type || t == DXF_TYPE_ANY || t == DXF_TYPE_RECORD_HOLDER || t == DXF_TYPE_ENTITY) return true;
    return t == DXF_TYPE_EXTRUSION_ENTITY && isExtrusionKind(e.type);
}

bool isOfType(const dxfVertex &v, int t) {
    return t == getTypeId(v) || t == DXF_TYPE_ANY || t == DXF_TYPE_RECORD_HOLDER || t == DXF_TYPE_ENTITY;
}

bool isOfType(const dxfBlock &b, int t) {
    return t == getTypeId(b) || t == DXF_TYPE_ANY || t == DXF_TYPE_RECORD_HOLDER || t == DXF_TYPE_ENTITY;
}

bool isOfType(const dxfSection &s, int t) { return t == getTypeId(s) || t == DXF_TYPE_ANY || t == DXF_TYPE_SECTION; }

int getTypeId(const dxfRecordStore &store, size_t i) {
    const int code = store.code(i);
    // Handles are hexadecimal text, as are binary chunks.
    if (code >= 310 && code <= 369) return DXF_RECORD_HEX;
    switch (dxfGroupValueType(code)) {
        case DXF_VALUE_DOUBLE: return DXF_RECORD_DOUBLE;
        case DXF_VALUE_INT16: return DXF_RECORD_INT16;
        case DXF_VALUE_INT32:
        case DXF_VALUE_INT64: return DXF_RECORD_INT32;
        case DXF_VALUE_BOOL: return DXF_RECORD_INT8;
        case DXF_VALUE_BINARY: return DXF_RECORD_HEX;
        default: return DXF_RECORD_STRING;
    }
}

bool isOfType(const dxfRecordStore &store, size_t i, int t) { return t == DXF_TYPE_ANY || t == getTypeId(store, i); }

const char *getEntityName(const dxfEntity &e) {
    switch (e.type) {
        case DXF_ENTITY_UNKNOWN: return e.more().text.c_str();
        case DXF_ENTITY_POLYLINE: return "POLYLINE";
        case DXF_ENTITY_VERTEX: return "VERTEX";
        case DXF_ENTITY_LINE: return "LINE";
        case DXF_ENTITY_TEXT: return "TEXT";
        case DXF_ENTITY_POINT: return "POINT";
        case DXF_OBJECT_BLOCK: return "BLOCK";
        case DXF_OBJECT_CLOSING: return "ENDBLK";
        case DXF_ENTITY_INSERT: return "INSERT";
        case DXF_ENTITY_CIRCLE: return "CIRCLE";
        case DXF_ENTITY_ARC: return "ARC";
        case DXF_ENTITY_LWPOLYLINE: return "LWPOLYLINE";
        case DXF_ENTITY_ELLIPSE: return "ELLIPSE";
        case DXF_ENTITY_SPLINE: return "SPLINE";
        default: return "XOXOX";
    }
}

const char *getEntityName(const dxfVertex &) { return "VERTEX"; }
const char *getEntityName(const dxfBlock &) { return "BLOCK"; }
const std::string &getName(const dxfSection &s) { return s.name; }

bool getGroupValue(const dxfDocument &doc, const dxfEntity &e, int code, dxfValue *out, int index) {
    if (code == 8) {
        *out = text(layerNameOf(doc, e.layer));
        return true;
    }
    if (code == 67) {
        if (e.paperSpace) *out = integer(1);
        return e.paperSpace;
    }
    const dxfEntityDetail &d = e.more();
    if (takesMembers(e.type)) {
        if (code == 39) {
            *out = real(d.thickness);
            return true;
        }
        if (pointValue(code, 210, d.extrusion, out)) return true;
    }
    switch (e.type) {
        case DXF_ENTITY_LINE:
            if (pointValue(code, 10, e.p0, out) || pointValue(code, 11, e.p1, out)) return true;
            break;
        case DXF_ENTITY_POINT:
            if (pointValue(code, 10, e.p0, out)) return true;
            if (code == 50) return put(out, real(e.a0));
            break;
        case DXF_ENTITY_CIRCLE:
        case DXF_ENTITY_ARC:
            if (pointValue(code, 10, e.p0, out)) return true;
            if (code == 40) return put(out, real(e.radius));
            if (e.type == DXF_ENTITY_ARC && code == 50) return put(out, real(e.a0));
            if (e.type == DXF_ENTITY_ARC && code == 51) return put(out, real(e.a1));
            break;
        case DXF_ENTITY_ELLIPSE:
            if (pointValue(code, 10, e.p0, out) || pointValue(code, 11, e.p1, out)) return true;
            if (code == 40) return put(out, real(d.ratio));
            if (code == 41) return put(out, real(e.a0));
            if (code == 42) return put(out, real(e.a1));
            break;
        case DXF_ENTITY_TEXT:
            if (pointValue(code, 10, e.p0, out) || pointValue(code, 11, e.p1, out)) return true;
            if (code == 1) return put(out, text(d.text.c_str()));
            if (code == 40) return put(out, real(e.radius));
            // A width factor of 0 stands for none given.
            if (code == 41) return d.widthFactor != 0 && put(out, real(d.widthFactor));
            if (code == 50) return put(out, real(e.a0));
            if (code == 72) return put(out, integer(d.hJustify));
            if (code == 73) return put(out, integer(d.vJustify));
            break;
        case DXF_ENTITY_POLYLINE:
            if (pointValue(code, 10, e.p0, out)) return true;
            if (code == 66) return put(out, integer(e.vertices.empty() ? 0 : 1));
            if (code == 70) return put(out, integer(e.flags));
            if (code >= 71 && code <= 75) {
                const int16_t counts[] = {d.m, d.n, d.md, d.nd, d.smooth};
                return put(out, integer(counts[code - 71]));
            }
            break;
        case DXF_ENTITY_LWPOLYLINE: {
            const bool atVertex = index >= 0 && size_t(index) < e.vertices.size();
            if (code == 10 || code == 20 || code == 42) {
                if (!atVertex) return false;
                const dxfVertex &v = e.vertices[size_t(index)];
                *out = real(code == 10 ? v.position.x : code == 20 ? v.position.y : v.bulge);
                return true;
            }
            if (code == 38) return put(out, real(d.elevation));
            if (code == 70) return put(out, integer(e.flags));
            if (code == 90) return put(out, integer(int64_t(e.vertices.size())));
            break;
        }
        case DXF_ENTITY_SPLINE:
            if (code == 10 || code == 20 || code == 30) return listPointValue(code, 10, d.control, index, out);
            if (code == 11 || code == 21 || code == 31) return listPointValue(code, 11, d.fit, index, out);
            if (code == 40) {
                if (index < 0 || size_t(index) >= d.knots.size()) return false;
                return put(out, real(d.knots[size_t(index)]));
            }
            if (code == 41) {
                // Without weights every control point weighs 1.
                if (d.weights.empty()) return put(out, real(1.0));
                if (index < 0 || size_t(index) >= d.weights.size()) return false;
                return put(out, real(d.weights[size_t(index)]));
            }
            if (code == 70) return put(out, integer(e.flags));
            if (code == 71) return put(out, integer(d.degree));
            if (code == 72) return put(out, integer(int64_t(d.knots.size())));
            if (code == 73) return put(out, integer(int64_t(d.control.size())));
            if (code == 74) return put(out, integer(int64_t(d.fit.size())));
            break;
        case DXF_ENTITY_INSERT:
            if (code == 2) return put(out, text(d.text.c_str()));
            if (pointValue(code, 10, e.p0, out)) return true;
            if (code >= 41 && code <= 43) {
                const double scale[] = {d.scale.x, d.scale.y, d.scale.z};
                return put(out, real(scale[code - 41]));
            }
            if (code == 44) return put(out, real(d.columnSpacing));
            if (code == 45) return put(out, real(d.rowSpacing));
            if (code == 50) return put(out, real(e.a0));
            if (code == 66) return put(out, integer(d.flags66 ? 1 : 0));
            if (code == 70) return put(out, integer(d.columns));
            if (code == 71) return put(out, integer(d.rows));
            break;
        default: break;
    }
    if (doc.getGroupValue(e.records, code, out, index)) return true;
    // The colour is kept as the record the file gave; without one it is BYLAYER.
    if (code == 62 && index == 0) return put(out, integer(256));
    return false;
}

bool getGroupValue(const dxfDocument &doc, const dxfVertex &v, int code, dxfValue *out, int index) {
    if (pointValue(code, 10, v.position, out)) return true;
    if (code == 42 && v.bulge != 0) return put(out, real(v.bulge));
    if (code == 70) return put(out, integer(v.flags));
    if (code >= 71 && code <= 74) return put(out, integer(v.face[code - 71]));
    return doc.getGroupValue(v.records, code, out, index);
}

bool getGroupValue(const dxfDocument &doc, const dxfBlock &b, int code, dxfValue *out, int index) {
    if (code == 8) return put(out, text(layerNameOf(doc, b.layer)));
    if (code == 2) return put(out, text(b.name.c_str()));
    if (pointValue(code, 10, b.base, out)) return true;
    return doc.getGroupValue(b.records, code, out, index);
}

size_t countRecords(const dxfDocument &doc, const dxfEntity &e) {
    // The kind's own groups, its name (group 0) included.
    switch (e.type) {
        case DXF_ENTITY_LINE: return entityBaseCount(e) + extrusionCount(e) + 7;
        case DXF_ENTITY_POINT: return entityBaseCount(e) + extrusionCount(e) + 4 + given(e.a0 != 0);
        case DXF_ENTITY_CIRCLE: return entityBaseCount(e) + extrusionCount(e) + 5;
        case DXF_ENTITY_ARC: return entityBaseCount(e) + extrusionCount(e) + 7;
        case DXF_ENTITY_ELLIPSE: return entityBaseCount(e) + extrusionCount(e) + 10;
        case DXF_ENTITY_TEXT: return entityBaseCount(e) + extrusionCount(e) + 14;
        case DXF_ENTITY_UNKNOWN: return entityBaseCount(e) + 1;
        case DXF_ENTITY_POLYLINE: return polylineCount(doc, e);
        case DXF_ENTITY_LWPOLYLINE: {
            // Widths are kept as the records the file gave.
            size_t n = entityBaseCount(e) + extrusionCount(e) + 2 + given(e.more().elevation != 0) + given(e.flags != 0);
            for (const dxfVertex &v : e.vertices) n += 2 + given(v.bulge != 0);
            return n;
        }
        case DXF_ENTITY_SPLINE: return splineCount(e);
        case DXF_ENTITY_INSERT: return insertCount(e);
        default: return entityBaseCount(e);
    }
}

size_t countRecords(const dxfDocument &doc, const dxfVertex &v) {
    // Name, position and flags; the layer unless the records name one.
    return v.records.count + given(!recordsHold(doc, v.records, 8)) + 5 + faceVertexCount(v) + given(v.bulge != 0);
}

size_t countRecords(const dxfDocument &doc, const dxfBlock &b) {
    // Records, layer, then name, block name, base point and flags.
    size_t n = b.records.count + 1 + 6;
    for (const dxfEntity &e : b.entities) n += countRecords(doc, e);
    return n;
}

size_t countRecords(const dxfDocument &doc, const dxfSection &s) {
    // The section's name and its ENDSEC.
    size_t n = 2;
    const int type = getTypeId(s);
    if (type == DXF_SECTION_HEADER || type == DXF_SECTION_UNKNOWN) return n + s.records.count;
    if (!firstOfItsName(doc, s)) return n;
    if (type == DXF_SECTION_BLOCKS) {
        for (size_t i = 0; i < doc.blockCount(); ++i) n += countRecords(doc, doc.block(i));
    } else {
        for (size_t i = 0; i < doc.entityCount(); ++i) n += countRecords(doc, doc.entity(i));
    }
    return n;
}

size_t countRecords(const dxfDocument &doc) {
    size_t n = 1;  // EOF
    for (size_t i = 0; i < doc.sectionCount(); ++i) n += 1 + countRecords(doc, doc.section(i));
    return n;
}

int getPoints(const dxfEntity &e, int segments, std::vector<dxfVec3> &points, std::vector<int> &indices,
              dxfVec3 *extrusion, double *thickness) {
    const bool own = isExtrusionKind(e.type);
    *extrusion = own ? e.more().extrusion : dxfVec3{0, 0, 1};
    *thickness = own ? e.more().thickness : 0;
    return dxfGetPoints(e, segments, points, indices);
}
