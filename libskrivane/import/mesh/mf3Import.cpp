// 3MF packages and AMF files. A 3MF model places its objects through the
// build items (and objects through their components), each with a 3 x 4
// affine transform written for row vectors; every placement becomes one
// element. AMF objects are each read once. Units scale every coordinate.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "import/svg/svgXml.h"
#include "import/svg/xps.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

namespace {

// Components nest; deeper than this (or a cycle) is refused.
constexpr int MF3_MAX_DEPTH = 32;
// Placements of one file; more would only multiply a hostile file's meshes.
constexpr int MF3_MAX_PLACEMENTS = 100000;
// Parsing the model text takes about as long as laying its meshes down.
constexpr double PARSED_SHARE = 0.5;
// The part of a package's import that unpacks its model text.
constexpr double UNPACKED_SHARE = 0.25;

bool named(const svgXmlNode &n, const char *name) { return strcasecmp(n.name.c_str(), name) == 0; }

// Returns the first direct child of that name, or null. The node stays owned by the tree, so the
// pointer is good only while the tree lives.
const svgXmlNode *child(const svgXmlNode &n, const char *name) {
    for (const auto &c : n.children)
        if (named(*c, name)) return c.get();
    return nullptr;
}

// Gives millimetres per model unit. A missing or unknown unit counts as millimetres, so it never
// fails the import.
double unitFactor(const svgXmlNode &root) {
    const std::string *u = root.attribute("unit");
    if (!u) return 1.0;
    static const struct {
        const char *name;
        double factor;
    } units[] = {{"micron", 0.001}, {"millimeter", 1},   {"centimeter", 10},
                 {"inch", 25.4},    {"foot", 304.8},     {"meter", 1000}};
    for (const auto &e : units)
        if (strcasecmp(u->c_str(), e.name) == 0) return e.factor;
    return 1.0;
}

// Row-vector affine transform: p' = (x, y, z, 1) x M.
struct affine {
    // Four rows of three, starting as the identity; m[9] to m[11] are the translation. The fourth
    // column (0, 0, 0, 1) is implied and not stored.
    double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    drvx_vector3d apply(double x, double y, double z) const {
        return drvx_vector3d{x * m[0] + y * m[3] + z * m[6] + m[9], x * m[1] + y * m[4] + z * m[7] + m[10],
                             x * m[2] + y * m[5] + z * m[8] + m[11]};
    }
    // this applied after inner.
    affine after(const affine &inner) const {
        // Computes inner x this. Only the last row carries the implied 1, so only there is this
        // translation added. With inner moving x by 1, and this doubling x and then moving it by
        // 10, r.m[9] = 10 + 1 * 2 = 12, which is where x = 0 lands.
        affine r;
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 3; ++c) {
                double v = row == 3 ? m[9 + c] : 0;
                for (int k = 0; k < 3; ++k) v += inner.m[row * 3 + k] * m[k * 3 + c];
                r.m[row * 3 + c] = v;
            }
        return r;
    }
};

// An absent attribute succeeds and leaves *t untouched, so callers pass in an identity. On failure
// *t may be half overwritten and must not be used.
bool parseTransform(const std::string *text, affine *t) {
    if (!text) return true;
    const char *p = text->c_str();
    for (double &v : t->m) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        const char *end;
        bool finite = true;
        v = parseNumberDot(p, &end, &finite);
        // All twelve numbers are required: "1 0 0" fails at the fourth, where nothing is left to
        // read. Text behind the twelfth is not looked at.
        if (end == p || !finite) return false;
        p = end;
    }
    return true;
}

// Only ever clears *ok, so a caller can set it once, read several values and test it at the end.
double number(const std::string *text, bool *ok) {
    if (!text) {
        *ok = false;
        return 0;
    }
    const char *end;
    bool finite = true;
    const double v = parseNumberDot(text->c_str() + strspn(text->c_str(), " \t\r\n"), &end, &finite);
    if (!finite) *ok = false;
    return v;
}
// Clears *ok like number() when the text is missing or does not begin with an integer. Whether the
// index fits the vertex list is not checked here.
long long index(const std::string *text, bool *ok) {
    if (!text) {
        *ok = false;
        return -1;
    }
    char *end;
    const long long v = strtoll(text->c_str(), &end, 10);
    if (end == text->c_str()) *ok = false;
    return v;
}

// Lays the meshes of one parsed tree down in the builder. It keeps a reference to the builder and
// bare pointers into the tree, so both must outlive it. The placement and progress counters run on
// over the whole file.
class mf3Reader {
  public:
    // Members are initialised in the order they are declared: b must stay declared before scale,
    // whose value is computed through it.
    mf3Reader(meshBuilder &builder, bool amfFile, double unit, uint64_t nodeCount, double parsedShare)
        : b(builder), amf(amfFile), scale(b.scale() * unit), nodes(nodeCount), parsed(parsedShare) {}

    // One element holding the mesh under t; an empty mesh leaves none.
    int placeMesh(const svgXmlNode &mesh, const affine &t) {
        // Counts meshes, not build items: one item whose object has three mesh components uses up
        // three placements.
        if (++placements > MF3_MAX_PLACEMENTS) return b.fail(RUVO_ERROR_OUT_OF_RANGE), b.status();
        if (b.newElement() != RUVO_OK) return b.status();
        // Triangle indices start from 0 in each mesh, so vertices of the mesh placed before must
        // not remain in the list.
        b.clearVertices();
        // Looked up by name ahead of the triangles, so the vertices are complete before any index
        // is used, wherever they stand in the mesh.
        if (const svgXmlNode *vertices = child(mesh, "vertices")) {
            for (const auto &v : vertices->children) {
                if (!goesOn()) return b.status();
                if (!named(*v, "vertex")) {
                    printf("Unknown node %.200s found!\n", v->name.c_str());
                    continue;
                }
                bool ok = true;
                double x, y, z;
                if (amf) {
                    // AMF writes a coordinate as the text of a nested element, 3MF as an
                    // attribute. A missing level ends as a null text, which number() turns into a
                    // failure.
                    const svgXmlNode *c = child(*v, "coordinates");
                    const svgXmlNode *nx = c ? child(*c, "x") : nullptr, *ny = c ? child(*c, "y") : nullptr,
                                     *nz = c ? child(*c, "z") : nullptr;
                    x = number(nx ? &nx->text : nullptr, &ok);
                    y = number(ny ? &ny->text : nullptr, &ok);
                    z = number(nz ? &nz->text : nullptr, &ok);
                } else {
                    x = number(v->attribute("x"), &ok);
                    y = number(v->attribute("y"), &ok);
                    z = number(v->attribute("z"), &ok);
                }
                if (!ok) return b.fail(RUVO_ERROR_INVALID_INPUT), b.status();
                // The transform works in the file's units and the scale comes after it, so
                // translations are scaled too. In an inch model x = 1 moved by 2 gives 3, then
                // 76.2 mm before the builder's own scale.
                const drvx_vector3d p = t.apply(x, y, z);
                if (!b.addVertex(p.x * scale, p.y * scale, p.z * scale)) return b.status();
            }
        }
        // An AMF mesh may have several volumes; they share the one vertex list and land in the
        // same element.
        for (const auto &block : mesh.children) {
            if (!named(*block, amf ? "volume" : "triangles")) continue;
            for (const auto &tri : block->children) {
                if (!goesOn()) return b.status();
                if (!named(*tri, "triangle")) {
                    if (!named(*tri, "metadata") && !named(*tri, "color"))
                        printf("Unknown node %.200s found!\n", tri->name.c_str());
                    continue;
                }
                bool ok = true;
                long long v[3];
                const char *keys[3] = {"v1", "v2", "v3"};
                for (int k = 0; k < 3; ++k) {
                    if (amf) {
                        const svgXmlNode *n = child(*tri, keys[k]);
                        v[k] = index(n ? &n->text : nullptr, &ok);
                    } else {
                        v[k] = index(tri->attribute(keys[k]), &ok);
                    }
                }
                if (!ok) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                if (!b.triangle(v[0], v[1], v[2], false)) return b.status();
            }
            b.closeBlock();
        }
        return b.status();
    }

    // An object of a 3MF model: its mesh, or its components placed in turn.
    int placeObject(const std::string &id, const affine &t, int depth) {
        // A build item's object has depth 0, so depths 0 to 32 pass. An object that reaches itself
        // through its components ends here instead of using up the stack.
        if (depth > MF3_MAX_DEPTH) return b.fail(RUVO_ERROR_OUT_OF_RANGE), b.status();
        // Ids are compared as text, so "1" and "01" are different objects. A reference to an id
        // that was not collected fails the import.
        auto it = objects.find(id);
        if (it == objects.end()) return b.fail(RUVO_ERROR_OUT_OF_RANGE), b.status();
        const svgXmlNode &object = *it->second;
        // An object with both a mesh and components places only the mesh; one with neither places
        // nothing and is no error.
        if (const svgXmlNode *mesh = child(object, "mesh")) return placeMesh(*mesh, t);
        if (const svgXmlNode *components = child(object, "components")) {
            for (const auto &c : components->children) {
                if (!named(*c, "component")) continue;
                affine inner;
                if (!parseTransform(c->attribute("transform"), &inner)) return b.fail(RUVO_ERROR_INVALID_INPUT), b.status();
                const std::string *ref = c->attribute("objectid");
                if (!ref) return b.fail(RUVO_ERROR_READ_FILE), b.status();
                // The component's own transform acts first, then the one its parent was placed
                // with. Swapping the two would turn or scale the component's offset wrongly.
                if (placeObject(*ref, t.after(inner), depth + 1) != RUVO_OK) return b.status();
            }
        }
        return b.status();
    }

    // Collects all objects before placing any, so a build item or component may name an object
    // defined later in the file.
    int read(const svgXmlNode &root) {
        const svgXmlNode *build = nullptr;
        // Keeps the order of the file; the map sorts ids as text, which would put "10" before "2".
        std::vector<const svgXmlNode *> order;
        for (const auto &c : root.children) {
            if (named(*c, "resources")) {
                for (const auto &o : c->children)
                    if (named(*o, "object")) collect(*o, &order);
            } else if (named(*c, "object")) {
                // AMF has its objects directly under the root, 3MF under "resources"; both places
                // are accepted for either format.
                collect(*c, &order);
            } else if (named(*c, "build")) {
                // With several build sections the last one counts.
                build = c.get();
            } else if (!named(*c, "metadata") && !named(*c, "constellation") && !named(*c, "material")) {
                printf("Unknown node %.200s found!\n", c->name.c_str());
            }
        }
        // Objects made only of components add nothing on this path: the meshes they refer to
        // belong to objects that are in the list themselves.
        if (amf || !build) {
            // Without a build section every object with a mesh stands once where it is defined.
            for (const svgXmlNode *o : order)
                if (const svgXmlNode *mesh = child(*o, "mesh"))
                    if (placeMesh(*mesh, affine()) != RUVO_OK) return b.status();
            return b.status();
        }
        for (const auto &item : build->children) {
            if (!named(*item, "item")) continue;
            // Declared inside the loop so that each item starts from the identity; an item without
            // a transform would otherwise inherit the previous one's.
            affine t;
            if (!parseTransform(item->attribute("transform"), &t)) return b.fail(RUVO_ERROR_INVALID_INPUT), b.status();
            const std::string *ref = item->attribute("objectid");
            if (!ref) return b.fail(RUVO_ERROR_READ_FILE), b.status();
            if (placeObject(*ref, t, 0) != RUVO_OK) return b.status();
        }
        return b.status();
    }

  private:
    // Reports now and then how many of the model's nodes were laid down (an
    // object placed twice counts twice: the share stops at the end).
    bool goesOn() { return ++walked % IMPORT_REPORT_EVERY != 0 || b.passGoesOn(parsed, 1, walked, nodes); }

    // For a repeated id the map keeps the last object, while the list keeps both. An object
    // without an id cannot be referred to and is reached only through the list.
    void collect(const svgXmlNode &o, std::vector<const svgXmlNode *> *order) {
        const std::string *id = o.attribute("id");
        if (id) objects[*id] = &o;
        order->push_back(&o);
    }

    meshBuilder &b;
    bool amf;
    double scale;
    int placements = 0;
    // walked is not reset between placements and also counts the unknown nodes that are skipped.
    uint64_t nodes, walked = 0;
    double parsed;  // the share of the import done when the text is parsed
    std::map<std::string, const svgXmlNode *> objects;
};

bool endsWithNoCase(const wxString &s, const char *suffix) {
    const wxString x = wxString::FromAscii(suffix);
    return s.length() >= x.length() && s.Right(x.length()).CmpNoCase(x) == 0;
}

}  // namespace

// from is the share of progress already used by unpacking. At 0.25 the parse runs up to 0.25 +
// 0.75 * 0.5 = 0.625 and the meshes fill the rest; plain text starts at 0 and parses up to 0.5.
int parse3MF(meshBuilder &b, const char *text, size_t size, double from) {
    const double parsedShare = from + (1 - from) * PARSED_SHARE;
    // The reading begins (after the parameters were asked).
    if (!b.passGoesOn(from, parsedShare, 0, size)) return b.status();
    std::unique_ptr<svgXmlNode> root;
    svgXmlWatch watch;
    // The callback captures locals by reference, which is enough because it is called only during
    // the parse below.
    if (b.watched())
        watch.goesOn = [&](uint64_t parsed) { return b.passGoesOn(from, parsedShare, parsed, size); };
    const int code = parseSVGXml(text, size, &root, true, &watch);
    // The stop was answered by the builder's own passGoesOn, so its status is returned and no new
    // error is set.
    if (code == RUVO_ERROR_STOPPED) return b.status();
    // Running out of memory keeps its own code; any other parse error means the text is not a
    // model this reader knows.
    if (code != RUVO_OK) return b.fail(code == RUVO_ERROR_NO_MEMORY ? code : RUVO_ERROR_UNKNOWN_FORMAT), b.status();
    const bool amf = named(*root, "amf");
    if (!amf && !named(*root, "model")) return b.fail(RUVO_ERROR_UNKNOWN_FORMAT), b.status();
    // The reader points into root, which stays alive until read() has returned.
    mf3Reader reader(b, amf, unitFactor(*root), watch.elements, parsedShare);
    return reader.read(*root);
}

// Tries the file as a zip package first and as plain XML only if no model entry was found. ctx and
// unpacked may be null; *unpacked stays 0 for plain text, as no progress was spent on unpacking.
int open3MFModel(const wxString &path, std::string *text, const importContext *ctx, double *unpacked) {
    if (unpacked) *unpacked = 0;
    zipUnpackWatch watch;
    if (ctx && ctx->progress)
        watch = [ctx](uint64_t done, uint64_t total) { return importPassGoesOn(*ctx, 0, UNPACKED_SHARE, done, total); };
    // A package whose model part was found: what came of unpacking it is
    // the answer (a damaged part is no plain text either).
    bool found = false;
    const int zip = readFirstZipEntry(
        path,
        [&found](const wxString &name) {
            found = name.CmpNoCase("3D/3dmodel.model") == 0 || endsWithNoCase(name, ".amf");
            return found;
        },
        text, watch);
    if (zip == RUVO_OK && unpacked) *unpacked = UNPACKED_SHARE;
    if (zip == RUVO_OK || found) return zip;
    uint64_t size = 0;
    int code = RUVO_ERROR_READ_FILE;
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_READ_FILE;
    uint8_t *data = readWholeFile(file, &size, &code);
    fclose(file);
    if (!data) return code;
    // The size reported by readWholeFile includes the padding; n is the length of the file itself,
    // and the checks below compare only bytes within it.
    const size_t n = size_t(size - IMPORT_TEXT_PADDING);
    // A plain XML text, in UTF-8 or behind a byte-order mark.
    const bool xml = (n >= 5 && memcmp(data, "<?xml", 5) == 0) || (n >= 2 && data[0] == 0xFF && data[1] == 0xFE) ||
                     (n >= 2 && data[0] == 0xFE && data[1] == 0xFF) ||
                     (n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF);
    // The bytes are copied as they are, byte-order mark included; decoding is left to the XML
    // parser.
    if (xml) text->assign(reinterpret_cast<const char *>(data), n);
    free(data);
    return xml ? RUVO_OK : RUVO_ERROR_READ_FILE;
}

int import3MF(importRequest &request, importElementList &list) {
    releaseImportText(request);
    std::string text;
    double unpacked = 0;
    // The model is opened before begin() asks for the parameters, so an unreadable file fails
    // without a question.
    const int code = open3MFModel(request.path, &text, &request.ctx, &unpacked);
    if (code != RUVO_OK) return code;
    meshBuilder b(request.ctx, list);
    // The result can be dropped: the builder keeps the status, and finish() returns the outcome.
    if (b.begin(translate("3D MF Import Parameters")) == RUVO_OK) parse3MF(b, text.data(), text.size(), unpacked);
    return b.finish(true);
}
