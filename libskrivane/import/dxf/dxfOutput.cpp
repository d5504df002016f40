/*
 * Writes a document held in memory as ASCII group pairs, a code line and then a value line,
 * appended to one string. The emitter walks the sections in stored order: those kept as plain
 * records go back record by record, while BLOCKS and ENTITIES are rebuilt from the parsed objects,
 * whose kept records go out ahead of their own members. Pairs start in code(), which also counts
 * them. The file variant builds the whole text first and turns to the path only when that has
 * worked.
 */
#include "import/dxf/dxfOutput.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "import/dxf/dxfDocument.h"
#include "model/files/safeFile.h"
#include "ruvo_error.h"

namespace {

// A text as an ASCII file gives it back: a line break would end the value,
// and the blanks a line starts with are not read. Binary files can hold
// any text; one that stands for structure and would not read back as
// itself is left out (a name " ENDSEC" would end its section).
std::string asciiForm(const char *t) {
    std::string s(t);
    // Each break turns into one blank, so CR LF leaves two. This has to come before the trim: "\n
    // x" becomes "  x" and then "x".
    for (char &c : s)
        if (c == '\n' || c == '\r') c = ' ';
    const size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}
// Leading blanks and line breaks disqualify a text: the reader strips the former and ends the
// value at the latter. Trailing blanks survive reading, and an empty text passes.
bool readsAsItself(const char *t) {
    if (*t == ' ' || *t == '\t') return false;
    return !strpbrk(t, "\r\n");
}

class dxfEmitter {
  public:
    dxfEmitter(const dxfDocument &d, std::string *o) : doc(d), store(d.recordStore()), out(o) {}

    size_t pairs = 0;

    // The width of three gives "  0" and " 10", while 1071 takes four places; the reader skips the
    // blanks. The caller has to append exactly one value line next, or codes and values fall out
    // of step.
    void code(int c) {
        char buffer[16];
        const int n = snprintf(buffer, sizeof buffer, "%3d\n", c);
        out->append(buffer, size_t(n));
        ++pairs;
    }
    void text(int c, const char *t) {
        code(c);
        if (readsAsItself(t))
            out->append(t);
        else
            out->append(asciiForm(t));
        out->push_back('\n');
    }
    void real(int c, double v) {
        code(c);
        char buffer[40];
        // The shortest text that reads back as the same number.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer - 3, v);
        // The three bytes kept back from to_chars are for ".0" and the line feed. 5 becomes "5.0",
        // 0.25 stays, and 1e+30 stays because of its exponent.
        char *end = r.ptr;
        if (!memchr(buffer, '.', size_t(end - buffer)) && !memchr(buffer, 'e', size_t(end - buffer))) {
            *end++ = '.';
            *end++ = '0';
        }
        *end++ = '\n';
        out->append(buffer, size_t(end - buffer));
    }
    void integer(int c, int64_t v) {
        code(c);
        char buffer[32];
        const int n = snprintf(buffer, sizeof buffer, "%lld\n", static_cast<long long>(v));
        out->append(buffer, size_t(n));
    }
    void point(int base, const dxfVec3 &p) {
        real(base, p.x);
        real(base + 10, p.y);
        real(base + 20, p.z);
    }
    void records(const dxfRecordRange &r) {
        for (uint32_t k = 0; k < r.count; ++k) {
            const size_t i = r.first + k;
            const int c = store.code(i);
            const dxfValue v = store.value(i);
            // 999 is a comment in an ASCII file, and structure must read as itself.
            if (c == 999 || (c == 0 && !readsAsItself(v.text))) continue;
            // append() chose the stored field by the same function, so the member read here is the
            // one value() filled. Binary chunks are kept as hexadecimal digits already and go out
            // as text.
            switch (dxfGroupValueType(c)) {
                case DXF_VALUE_DOUBLE: real(c, v.d); break;
                case DXF_VALUE_STRING:
                case DXF_VALUE_BINARY: text(c, v.text); break;
                default: integer(c, v.i); break;
            }
        }
    }
    // An entity made in code may name a layer the document lacks: "0".
    const std::string &layerName(int i) const {
        // Static, because the function returns a reference that callers hold on to, as polyline()
        // does across its vertices.
        static const std::string zero = "0";
        return i >= 0 && size_t(i) < doc.layerCount() ? doc.layerName(i) : zero;
    }
    bool holds(const dxfRecordRange &r, int c) const {
        dxfValue ignored;
        return store.find(r, c, 0, &ignored);
    }

    // The name stands in a 0 group, which is structure, so an entity whose name would not read
    // back is dropped whole, records included. Otherwise the order is name, kept records, layer,
    // then members by type.
    void entity(const dxfEntity &e) {
        if (!readsAsItself(getEntityName(e))) return;
        text(0, getEntityName(e));
        records(e.records);
        text(8, layerName(e.layer).c_str());
        if (e.paperSpace) integer(67, 1);
        if (e.type == DXF_ENTITY_UNKNOWN) return;
        const dxfEntityDetail &rare = e.more();
        if (rare.thickness != 0) real(39, rare.thickness);
        // One component off (0, 0, 1) is enough to write all three: (0, 0, -1) gives 210 0.0, 220
        // 0.0 and 230 -1.0.
        if (rare.extrusion.x != 0 || rare.extrusion.y != 0 || rare.extrusion.z != 1) point(210, rare.extrusion);
        switch (e.type) {
            case DXF_ENTITY_LINE:
                point(10, e.p0);
                point(11, e.p1);
                break;
            case DXF_ENTITY_POINT:
                point(10, e.p0);
                if (e.a0 != 0) real(50, e.a0);
                break;
            case DXF_ENTITY_CIRCLE:
            case DXF_ENTITY_ARC:
                point(10, e.p0);
                real(40, e.radius);
                if (e.type == DXF_ENTITY_ARC) {
                    real(50, e.a0);
                    real(51, e.a1);
                }
                break;
            case DXF_ENTITY_ELLIPSE:
                point(10, e.p0);
                point(11, e.p1);
                real(40, e.more().ratio);
                real(41, e.a0);
                real(42, e.a1);
                break;
            case DXF_ENTITY_TEXT: {
                const dxfEntityDetail &t = e.more();
                point(10, e.p0);
                real(40, e.radius);
                text(1, t.text.c_str());
                if (e.a0 != 0) real(50, e.a0);
                if (t.widthFactor != 0) real(41, t.widthFactor);
                if (t.hJustify != 0) integer(72, t.hJustify);
                // A flag decides here, not the value, since the origin is a valid second point.
                if (e.hasP1) point(11, e.p1);
                if (t.vJustify != 0) integer(73, t.vJustify);
                break;
            }
            case DXF_ENTITY_LWPOLYLINE:
                integer(90, int64_t(e.vertices.size()));
                integer(70, e.flags);
                if (e.more().elevation != 0) real(38, e.more().elevation);
                // A 42 has to follow the 10 and 20 of its own vertex, as only the order ties a
                // bulge to a vertex. No z is written per vertex; 38 above carries one height for
                // the whole line.
                for (const dxfVertex &v : e.vertices) {
                    real(10, v.position.x);
                    real(20, v.position.y);
                    if (v.bulge != 0) real(42, v.bulge);
                }
                break;
            case DXF_ENTITY_SPLINE: {
                const dxfEntityDetail &spline = e.more();
                integer(70, e.flags);
                integer(71, spline.degree);
                integer(72, int64_t(spline.knots.size()));
                integer(73, int64_t(spline.control.size()));
                integer(74, int64_t(spline.fit.size()));
                for (double k : spline.knots) real(40, k);
                for (double w : spline.weights) real(41, w);
                for (const dxfVec3 &p : spline.control) point(10, p);
                for (const dxfVec3 &p : spline.fit) point(11, p);
                break;
            }
            case DXF_ENTITY_INSERT: {
                const dxfEntityDetail &insert = e.more();
                text(2, insert.text.c_str());
                point(10, e.p0);
                // Values equal to the defaults are left out: scale 1, one row and column, angle
                // and spacing 0. An otherwise plain insert of 3 columns spaced 5 apart adds just
                // 70 3 and 44 5.0.
                if (insert.scale.x != 1) real(41, insert.scale.x);
                if (insert.scale.y != 1) real(42, insert.scale.y);
                if (insert.scale.z != 1) real(43, insert.scale.z);
                if (e.a0 != 0) real(50, e.a0);
                if (insert.columns != 1) integer(70, insert.columns);
                if (insert.rows != 1) integer(71, insert.rows);
                if (insert.columnSpacing != 0) real(44, insert.columnSpacing);
                if (insert.rowSpacing != 0) real(45, insert.rowSpacing);
                break;
            }
            case DXF_ENTITY_POLYLINE: polyline(e); break;
            default: break;
        }
    }

    void polyline(const dxfEntity &e) {
        integer(66, 1);
        point(10, e.p0);
        integer(70, e.flags);
        // The array follows the codes 71 to 75, so its order must not change: the values 4, 3, 0,
        // 0, 0 write 71 4 and 72 3.
        const int16_t counts[] = {e.more().m, e.more().n, e.more().md, e.more().nd, e.more().smooth};
        for (int k = 0; k < 5; ++k)
            if (counts[k] != 0) integer(71 + k, counts[k]);
        const std::string &layer = layerName(e.layer);
        for (const dxfVertex &v : e.vertices) {
            text(0, "VERTEX");
            records(v.records);
            // A vertex's own layer stays among its records; the polyline's is added only where
            // there is none, so that 8 is not written twice.
            if (!holds(v.records, 8)) text(8, layer.c_str());
            point(10, v.position);
            if (v.bulge != 0) real(42, v.bulge);
            integer(70, v.flags);
            for (int k = 0; k < 4; ++k)
                if (v.face[k] != 0) integer(71 + k, v.face[k]);
        }
        closing("SEQEND", e.more().endRecords, layer);
    }

    void closing(const char *name, const dxfRecordRange &r, const std::string &layer) {
        text(0, name);
        records(r);
        if (!holds(r, 8)) text(8, layer.c_str());
    }

    void blocks() {
        for (size_t i = 0; i < doc.blockCount(); ++i) {
            const dxfBlock &b = doc.block(i);
            text(0, "BLOCK");
            records(b.records);
            text(8, layerName(b.layer).c_str());
            text(2, b.name.c_str());
            point(10, b.base);
            for (const dxfEntity &e : b.entities) entity(e);
            closing("ENDBLK", b.endRecords, layerName(b.layer));
        }
    }

    // A null r means the contents come from the parsed objects: the blocks for "BLOCKS", the
    // entities for any other name, which from document() is only "ENTITIES".
    void section(const std::string &name, const dxfRecordRange *r) {
        text(0, "SECTION");
        text(2, name.c_str());
        if (r) {
            records(*r);
        } else if (name == "BLOCKS") {
            blocks();
        } else {
            for (size_t i = 0; i < doc.entityCount(); ++i) entity(doc.entity(i));
        }
        text(0, "ENDSEC");
    }

    void document() {
        bool blocksWritten = false, entitiesWritten = false;
        for (size_t i = 0; i < doc.sectionCount(); ++i) {
            const dxfSection &s = doc.section(i);
            // A file may repeat a section the reader takes apart; its
            // objects were gathered into the first.
            bool &written = s.name == "BLOCKS" ? blocksWritten : entitiesWritten;
            // The rebuilt section takes the place of its first occurrence; a repeat writes
            // nothing, or the objects would appear twice.
            if (s.name == "BLOCKS" || s.name == "ENTITIES") {
                if (!written) section(s.name, nullptr);
                written = true;
            } else if (readsAsItself(s.name.c_str())) {
                section(s.name, &s.records);
            }
            // A kept section whose name would not read back as itself is
            // left out: "\nBLOCKS" from a binary file, written as "BLOCKS",
            // would hand its records to the block reader.
        }
        // Objects of a document that lists no section for them would be lost without these two
        // lines. ENTITIES goes out even when empty, BLOCKS only with a block to hold.
        if (!blocksWritten && doc.blockCount() > 0) section("BLOCKS", nullptr);
        if (!entitiesWritten) section("ENTITIES", nullptr);
        text(0, "EOF");
    }

  private:
    const dxfDocument &doc;
    const dxfRecordStore &store;
    std::string *out;
};

}  // namespace

// On failure the text appended so far stays in out, and *pairs is left as it was.
int writeDXF(const dxfDocument &doc, std::string *out, size_t *pairs) {
    try {
        dxfEmitter emitter(doc, out);
        emitter.document();
        if (pairs) *pairs = emitter.pairs;
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
    return RUVO_OK;
}

int writeDXFFile(const dxfDocument &doc, const wxString &path) {
    std::string text;
    const int code = writeDXF(doc, &text);
    if (code != RUVO_OK) return code;
    return replaceFileContents(path, text.data(), text.size(), 0644);
}
