// The element walker shared by SVG drawings and XPS pages, and the import
// frame around it: parameters, the root's units, the result group and what
// the dispatcher receives.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/svg/svg.h"
#include "import/svg/svgXml.h"
#include "import/svg/xps.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

namespace {

// 96 pixels to the inch: a length of 96 px is 25.4 mm.
constexpr double MM_PER_PX = 25.4 / 96.0;
// Parsing the text takes about as long as walking its tree into elements.
constexpr double PARSED_SHARE = 0.5;

// Ignores case, so one name serves both formats: "path" matches the "path" of SVG and the "Path"
// of XPS.
bool named(const svgXmlNode &n, const char *name) { return strcasecmp(n.name.c_str(), name) == 0; }

// The paint a shape is drawn with, inherited from its groups, and whether
// it is hidden (visibility: a child may show itself again).
struct svgPaint {
    // Kept as raw text. Empty means that no element up to the root has set it, which colourElement
    // treats differently from "none".
    std::string stroke, fill;
    bool hidden = false;
};

std::string trimmed(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The names a "class" attribute lists, split at blanks.
std::vector<std::string> classNames(const std::string &list) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && isspace(static_cast<unsigned char>(list[i]))) ++i;
        size_t j = i;
        while (j < list.size() && !isspace(static_cast<unsigned char>(list[j]))) ++j;
        // Blanks at the end of the list leave i and j equal; no empty name is stored.
        if (j > i) names.push_back(list.substr(i, j - i));
        i = j;
    }
    return names;
}

// Walks the element tree once and fills the result group. importSVGText initialises it as an
// aggregate, so the first members must keep their order, and what the references and the resources
// pointer name must outlive it. Nested walks share the colours, the capacities, the budget and the
// counters.
struct svgWalker {
    const importContext &ctx;
    bool xps;
    const std::vector<svgClassRule> &rules;
    xpsResourceMap *resources;
    importPointBudget &budget;
    svgColourElements colours;
    std::unordered_map<entityBase *, uint32_t> capacities;
    bool imageWarningShown = false;  // one box per import, however many pictures
    importLeftOut leftOut;           // SVG "text" and "use", XPS "Glyphs": told once at the end
    uint64_t nodes = 0, walked = 0;  // elements the parse read, and walked so far

    // The pointer stays valid while other elements are added, because unordered_map does not move
    // its values. Helpers may hold it through a whole shape.
    uint32_t *cap(entityBase *e) { return &capacities[e]; }

    // Room for at least extra more points (no more than the import may still
    // make) before a shape is read.
    bool reserve(entityBase *e, uint64_t extra) {
        uint32_t *c = cap(e);
        // Added in 64 bits so that a large request cannot wrap. With 100 points present, 1016
        // asked for and 50 left in the budget, need is 150.
        const uint64_t need = uint64_t(e->pointCount) + std::min(extra, budget.left());
        if (need <= *c) return true;
        if (need > UINT32_MAX / 2) return false;
        return reserveImportPoints(e, need, c);
    }

    // A missing attribute is 0. finite is only cleared, never set, so a caller can read several
    // lengths and test once afterwards.
    double length(const svgXmlNode &n, const char *attr, bool *finite) {
        const std::string *v = n.attribute(attr);
        if (!v) return 0;
        bool ok = true;
        const double d = svgLengthToUser(v->c_str(), &ok);
        if (!ok) *finite = false;
        return d;
    }

    // The value of a presentation property of n: its attribute, overridden
    // by its class rules, overridden by its style. false when none sets it.
    bool property(const svgXmlNode &n, const char *name, std::string *value) {
        bool found = false;
        if (const std::string *v = n.attribute(name)) {
            *value = *v;
            found = true;
        }
        if (const std::string *cls = n.attribute("class")) {
            const std::vector<std::string> tokens = classNames(*cls);
            // The rules form the outer loop: with class="b a" and the rules .a, then .b, the value
            // of .b stays, because the sheet's order decides and not that of the attribute.
            for (const svgClassRule &r : rules)
                for (const std::string &t : tokens)
                    if (t == r.name && svgStyleProperty(r.declarations, name, value)) found = true;
        }
        if (const std::string *style = n.attribute("style"))
            if (svgStyleProperty(*style, name, value)) found = true;
        return found;
    }

    // Whether any renderer shows n and its content at all: not with
    // display none, nor with an opacity of 0 (a group's hides all it holds).
    bool shown(const svgXmlNode &n) {
        // Tested on the node alone. The walk passes over a node that fails together with its
        // children, so nothing needs to be inherited.
        std::string v;
        if (xps) {
            const std::string *o = n.attribute("Opacity");
            return !o || !transparent(*o);
        }
        if (property(n, "display", &v) && strcasecmp(trimmed(v).c_str(), "none") == 0) return false;
        if (property(n, "opacity", &v) && transparent(v)) return false;
        return true;
    }
    static bool transparent(const std::string &text) {
        const std::string t = trimmed(text);
        char *end = nullptr;
        const double v = strtod(t.c_str(), &end);
        // Text that does not begin with a number does not hide anything.
        if (end == t.c_str()) return false;
        return v <= 0;
    }

    // Starts from a copy of the parent's paint and replaces only what the node sets itself. Class
    // rules and style write straight into the copy, which svgStyleProperty leaves alone when they
    // lack the property.
    svgPaint paintOf(const svgXmlNode &n, const svgPaint &inherited) {
        svgPaint p = inherited;
        if (xps) {
            if (const std::string *v = n.attribute("Stroke")) p.stroke = *v;
            if (const std::string *v = n.attribute("Fill")) p.fill = *v;
            return p;
        }
        std::string visibility;
        if (property(n, "visibility", &visibility)) {
            // Other values, such as "inherit", keep the state of the parent.
            const std::string v = trimmed(visibility);
            if (strcasecmp(v.c_str(), "hidden") == 0 || strcasecmp(v.c_str(), "collapse") == 0) p.hidden = true;
            else if (strcasecmp(v.c_str(), "visible") == 0) p.hidden = false;
        }
        // Presentation attributes, then class rules, then the style property.
        if (const std::string *v = n.attribute("stroke")) p.stroke = *v;
        if (const std::string *v = n.attribute("fill")) p.fill = *v;
        if (const std::string *cls = n.attribute("class")) {
            const std::vector<std::string> tokens = classNames(*cls);
            for (const svgClassRule &r : rules)
                for (const std::string &t : tokens)
                    if (t == r.name) {
                        svgStyleProperty(r.declarations, "stroke", &p.stroke);
                        svgStyleProperty(r.declarations, "fill", &p.fill);
                    }
        }
        if (const std::string *style = n.attribute("style")) {
            svgStyleProperty(*style, "stroke", &p.stroke);
            svgStyleProperty(*style, "fill", &p.fill);
        }
        return p;
    }

    // Compares the first four characters behind the blanks, so "none" followed by more text counts
    // too. An empty text is not "none".
    static bool isNone(const std::string &s) {
        size_t a = 0;
        while (a < s.size() && isspace(static_cast<unsigned char>(s[a]))) ++a;
        return strncasecmp(s.c_str() + a, "none", 4) == 0;
    }

    // The element for a shape of this paint: the element of its colour, or
    // the level's current element when the shape has no paint or no element
    // can be made (never a group).
    entityBase *colourElement(const svgPaint &paint, entityBase *current, entityGroup *parent, const wxString &id) {
        // The stroke decides before the fill: stroke red with fill blue goes to the red element,
        // stroke "none" with fill blue to the blue one. With both "none" the shape joins the
        // element used last.
        std::string colour;
        if (!paint.stroke.empty() && !isNone(paint.stroke))
            colour = paint.stroke;
        else if (paint.fill.empty())
            colour = "#000000";  // the initial fill
        else if (!isNone(paint.fill))
            colour = paint.fill;
        else
            return current;
        entityBase *e = colours.forColour(ctx.engine, ctx.project, current, parent, parseSVGColour(colour), id);
        return e ? e : current;
    }

    // Appends a point list of "polyline" or "polygon". y is negated because the matrix, made by
    // svgAffineToMatrix, expects points as (x, -y).
    int points(entityBase *e, const std::string &text, bool polygon, const drvx_matrix *m) {
        const char *p = text.c_str();
        double first[2] = {0, 0}, last[2] = {0, 0};
        int count = 0;
        for (;;) {
            double x, y;
            bool finite = true;
            const char *end = svgReadNumber(p, &x, &finite);
            if (!end) break;
            if (!finite) return RUVO_ERROR_INVALID_INPUT;
            p = end;
            end = svgReadNumber(p, &y, &finite);
            if (end && !finite) return RUVO_ERROR_INVALID_INPUT;
            // A last x without its y takes the y of the point before: "0,0 10,5 20" ends at (20,
            // 5). The loop stops after that point.
            if (end)
                p = end;
            else
                y = last[1];
            if (!appendTransformedPoint(e, x, -y, 0, m, cap(e))) return RUVO_ERROR_NO_MEMORY;
            if (count++ == 0) first[0] = x, first[1] = y;
            last[0] = x, last[1] = y;
            if (!end) break;
        }
        // A polygon is closed by repeating its first point; an empty list stays empty.
        if (polygon && count > 0 && !appendTransformedPoint(e, first[0], -first[1], 0, m, cap(e)))
            return RUVO_ERROR_NO_MEMORY;
        return RUVO_OK;
    }

    int rect(entityBase *e, const svgXmlNode &n, const drvx_matrix *m) {
        bool finite = true;
        const double x = length(n, "x", &finite), y = length(n, "y", &finite);
        const double w = length(n, "width", &finite), h = length(n, "height", &finite);
        double rx = length(n, "rx", &finite), ry = length(n, "ry", &finite);
        if (!finite) return RUVO_ERROR_INVALID_INPUT;
        // A width or height that is zero, negative or missing draws nothing and is no error.
        if (!(w > 0) || !(h > 0)) return RUVO_OK;
        // A missing (or negative) radius takes the other one.
        const bool hasRx = n.attribute("rx") && rx >= 0, hasRy = n.attribute("ry") && ry >= 0;
        // With rx 5 alone, ry becomes 5 as well; with neither, both are 0 and the corners are
        // sharp. The limits below follow this step, so a radius taken over is also cut to half the
        // side: rx 5 in a width of 8 becomes 4.
        if (!hasRx) rx = hasRy ? ry : 0;
        if (!hasRy) ry = hasRx ? rx : 0;
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        uint32_t *c = cap(e);
        auto pt = [&](double px, double py) { return appendTransformedPoint(e, px, -py, 0, m, c); };
        bool ok;
        if (rx <= 0 || ry <= 0) {
            // Five points, the last equal to the first. The chain stops at the first point that
            // finds no memory.
            ok = pt(x, y) && pt(x + w, y) && pt(x + w, y + h) && pt(x, y + h) && pt(x, y);
        } else {
            // Begins on the top edge behind the left corner and runs clockwise as seen in the
            // file, a quarter turn per corner. appendEllipseArc stops short of its end angle, so
            // an explicit point follows each arc to put the outline exactly on the edge.
            ok = pt(x + rx, y) &&
                 appendEllipseArc(e, x + w - rx, y + ry, rx, ry, -1.5707963705062866, 0, false, m, c) &&
                 pt(x + w, y + ry) &&
                 appendEllipseArc(e, x + w - rx, y + h - ry, rx, ry, 0, 1.5707963705062866, false, m, c) &&
                 pt(x + w - rx, y + h) &&
                 appendEllipseArc(e, x + rx, y + h - ry, rx, ry, 1.5707963705062866, 3.1415927410125732, false, m, c) &&
                 pt(x, y + h - ry) &&
                 appendEllipseArc(e, x + rx, y + ry, rx, ry, 3.1415927410125732, 4.71238911151886, false, m, c) &&
                 pt(x + rx, y);
        }
        return ok ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
    }

    // shape sends whatever it does not name itself to path, so a name added to this list needs a
    // branch there too.
    bool isShape(const svgXmlNode &n) {
        static const char *const shapes[] = {"rect", "line", "circle", "ellipse", "polyline", "polygon", "path"};
        for (const char *s : shapes)
            if (named(n, s)) return true;
        return false;
    }

    // Draws one shape into e, marks the end of its last polyline and settles the points with the
    // budget. An early return skips the last two steps, which is enough because an error discards
    // the whole result group.
    int shape(entityBase *e, const svgXmlNode &n, const drvx_matrix *m) {
        if (!reserve(e, 128)) return RUVO_ERROR_NO_MEMORY;
        const uint32_t before = e->pointCount;
        const uint64_t takenBefore = budget.taken();
        bool finite = true;
        int r = RUVO_OK;
        if (named(n, "rect")) {
            r = rect(e, n, m);
        } else if (named(n, "line")) {
            const double x1 = length(n, "x1", &finite), y1 = length(n, "y1", &finite);
            const double x2 = length(n, "x2", &finite), y2 = length(n, "y2", &finite);
            if (!finite) return RUVO_ERROR_INVALID_INPUT;
            if (!appendTransformedPoint(e, x1, -y1, 0, m, cap(e)) || !appendTransformedPoint(e, x2, -y2, 0, m, cap(e)))
                return RUVO_ERROR_NO_MEMORY;
        } else if (named(n, "circle") || named(n, "ellipse")) {
            const double cx = length(n, "cx", &finite), cy = length(n, "cy", &finite);
            double rx, ry;
            if (named(n, "circle")) {
                rx = ry = length(n, "r", &finite);
            } else {
                rx = length(n, "rx", &finite);
                ry = length(n, "ry", &finite);
            }
            if (!finite) return RUVO_ERROR_INVALID_INPUT;
            // A radius of zero or less draws nothing. The full turn is closed by the arc itself,
            // hence the true.
            if (rx > 0 && ry > 0 && !appendEllipseArc(e, cx, cy, rx, ry, 0, 6.2831854820251465, true, m, cap(e)))
                return RUVO_ERROR_NO_MEMORY;
        } else if (named(n, "polyline") || named(n, "polygon")) {
            if (const std::string *pts = n.attribute("points")) r = points(e, *pts, named(n, "polygon"), m);
        } else {
            r = path(e, n, m);
        }
        flagLastPoint(e, DRVX_POINT_LAST);
        // Path data takes its points as it makes them; what else the shape
        // made (outlines, point lists, repeated resources) is taken here.
        const uint64_t made = e->pointCount > before ? e->pointCount - before : 0;
        // A sharp rectangle makes 5 points and has taken none, so 5 are taken here. A path that
        // took its points while making them leaves no difference and is not charged twice.
        const uint64_t taken = budget.taken() - takenBefore;
        if (r == RUVO_OK && made > taken && !budget.take(made - taken)) r = RUVO_ERROR_OUT_OF_RANGE;
        return r;
    }

    // SVG keeps the path data in "d", XPS in "Data". A path with neither is no error and adds
    // nothing.
    int path(entityBase *e, const svgXmlNode &n, const drvx_matrix *m) {
        const std::string *data = n.attribute("d");
        if (!data) data = n.attribute("Data");
        if (!data) return RUVO_OK;
        size_t a = 0;
        while (a < data->size() && isspace(static_cast<unsigned char>((*data)[a]))) ++a;
        // XPS may name a shared geometry instead of giving the data: "{StaticResource key}". The
        // prefix is 16 characters long, and the key ends at the closing brace.
        if (data->compare(a, 16, "{StaticResource ") == 0) {
            flagLastPoint(e, DRVX_POINT_LAST);
            // Only XPS input has a resource map; elsewhere such a path draws nothing.
            if (!resources) return RUVO_OK;
            std::string key = data->substr(a + 16);
            const size_t close = key.find('}');
            if (close != std::string::npos) key.resize(close);
            return appendXPSResource(*resources, key, e, m, cap(e));
        }
        // An estimate of one point per four characters: 4000 characters ask for 1016 points.
        // Curves may need more, which is why the capacity is handed on to the parser.
        if (!reserve(e, data->size() / 4 + 16)) return RUVO_ERROR_NO_MEMORY;
        // A fresh state for each path: the current point begins at 0, 0 and is not carried over
        // from the path before.
        svgPathState state;
        return parseSVGPathData(e, data->c_str() + a, state, 0, 0, m, cap(e), xps, budget);
    }

    // The node's own transform: "transform" in SVG, "RenderTransform" in XPS.
    int ownTransform(const svgXmlNode &n, svgAffine *t) {
        if (xps) {
            const std::string *v = n.attribute("RenderTransform");
            if (!v) return RUVO_OK;
            // Six numbers in the order of svgAffine's fields: "1,0,0,1,10,20" shifts by 10 and 20.
            // They are gathered here first, so an incomplete list leaves the caller's identity
            // unchanged.
            double k[6] = {1, 0, 0, 1, 0, 0};
            const char *p = v->c_str();
            for (int i = 0; i < 6; ++i) {
                bool finite = true;
                const char *end = svgReadNumber(p, &k[i], &finite);
                if (!end) return RUVO_OK;  // incomplete: no transform
                if (!finite) return RUVO_ERROR_INVALID_INPUT;
                p = end;
            }
            *t = {k[0], k[1], k[2], k[3], k[4], k[5]};
            return RUVO_OK;
        }
        const std::string *v = n.attribute("transform");
        return v ? parseSVGTransform(v->c_str(), t) : RUVO_OK;
    }

    // Turns the children of node into elements of parent, calling itself for groups. Transforms
    // are multiplied on the way down and applied to the points at once, so the groups created need
    // none of their own. Without hierarchyToGroups the nested calls fill the same parent, and
    // without separateByColour everything there ends up in its first element.
    int walk(entityGroup *parent, const svgXmlNode &node, const svgAffine &parentT, const svgPaint &parentPaint) {
        const svgImportParams &params = svgRunningParams();
        childIterator it{};
        // A nested call on the same parent finds the first element already there and goes on
        // filling it; a new group is still empty and gets one.
        entityBase *current = parent->getChild(true, &it);
        entityBase *created = nullptr;
        if (!current) {
            current = created = new (std::nothrow) entityPrimary(ctx.engine, ctx.project, parent);
            if (!current) return RUVO_ERROR_NO_MEMORY;
            parent->addChild(current, &importedUiParameters(), false, false);
        }
        int result = RUVO_OK;
        for (const auto &child : node.children) {
            const svgXmlNode &n = *child;
            // The parse has used the first half of the progress range; the walk reports in the
            // second, measured against the number of elements the parse counted.
            if (++walked % IMPORT_REPORT_EVERY == 0 && !importPassGoesOn(ctx, PARSED_SHARE, 1, walked, nodes)) {
                result = RUVO_ERROR_STOPPED;
                break;
            }
            const std::string *idAttr = n.attribute("id");
            if (!idAttr && xps) idAttr = n.attribute("Name");
            wxString id = idAttr ? wxString::FromUTF8(idAttr->c_str()) : wxString(xps ? "xps sub" : "svg sub");
            svgAffine own;
            if ((result = ownTransform(n, &own)) != RUVO_OK) break;
            // The node's own transform acts first, that of its parents afterwards.
            const svgAffine t = svgMultiply(parentT, own);
            drvx_matrix m;
            svgAffineToMatrix(t, &m);
            // What no renderer shows is neither drawn nor counted as left out.
            if (!shown(n)) continue;
            const svgPaint paint = paintOf(n, parentPaint);
            // Only the shape itself is left out. A hidden group is still walked, because a child
            // in it may be visible again.
            if (isShape(n) && paint.hidden) continue;
            if (isShape(n)) {
                if (xps && named(n, "path")) loadXPSImageBrush(n, ctx.engine, &imageWarningShown);
                // Without this, the shapes of a level share one element whatever their paint.
                if (params.separateByColour) {
                    current = colourElement(paint, current, parent, id);
                    if (!current) {
                        result = RUVO_ERROR_UNDEFINED;
                        break;
                    }
                }
                if ((result = shape(current, n, &m)) != RUVO_OK) break;
            } else if (named(n, "g") || named(n, "canvas") || named(n, "svg") || named(n, "a") || named(n, "switch")) {
                if (params.hierarchyToGroups) {
                    // The group knows its parent from the start but joins it only when its walk
                    // has succeeded and left something in it. Until then it belongs to this
                    // branch, which deletes it otherwise.
                    entityGroup *g = new (std::nothrow) entityGroup(ctx.engine, ctx.project, parent, true);
                    if (!g) {
                        result = RUVO_ERROR_NO_MEMORY;
                        break;
                    }
                    writeTextField(g->record.name, sizeof g->record.name, id);
                    result = walk(g, n, t, paint);
                    if (result == RUVO_OK && g->getChildCount() > 0)
                        parent->addChild(g, g->getUiParameters(), false, false);
                    else
                        delete g;
                } else {
                    result = walk(parent, n, t, paint);
                }
                if (result != RUVO_OK) break;
                id.clear();
            } else if (named(n, "FixedPage.Resources")) {
                // Read when the walk reaches them, so they serve the paths that follow in the
                // page.
                if (resources) readXPSPageResources(n, *resources);
                id.clear();
            } else {
                // Nothing in this branch is descended into: shapes inside "defs", for example, are
                // not drawn. The names listed are expected and pass without a message.
                if (!named(n, "defs") && !named(n, "style") && !named(n, "metadata") && !named(n, "title") &&
                    !named(n, "desc") && !named(n, "namedview"))
                    printf("Unknown token %.200s found!\n", n.name.c_str());
                // Texts are not converted to outlines, copies of shapes
                // not made: the user hears how many stayed out.
                if (named(n, xps ? "Glyphs" : "text") && !paint.hidden) ++leftOut.texts;
                if (!xps && named(n, "use") && !paint.hidden) ++leftOut.clones;
                id.clear();
            }
            if (isShape(n)) {
                // The element goes by the id of the shape drawn into it last; an empty id does not
                // replace a name it already has.
                const wxString name = readTextField(current->record.name, sizeof current->record.name);
                if (name.empty() || !id.empty()) writeTextField(current->record.name, sizeof current->record.name, id);
            }
        }
        // Only the call that made the element removes it, after its nested calls have returned, so
        // no outer call is left with a pointer to a deleted one. It is forgotten first because
        // assignPens would still visit it.
        if (created && created->pointCount == 0) {
            colours.forget(created);
            parent->removeChild(created, true, false);
        }
        return result;
    }

    // Elements that received no point (a colour whose shapes drew nothing)
    // are dropped, groups left empty by that too.
    void dropEmpty(entityGroup *group) {
        // Gathered first and removed afterwards, so that the children do not change under the
        // iterator.
        std::vector<entityBase *> empty;
        childIterator it{};
        for (entityBase *c = group->getChild(true, &it); c; c = group->getChild(false, &it)) {
            if (auto *g = dynamic_cast<entityGroup *>(c)) {
                // Inner groups come first: if a group holds only a group with one empty element,
                // the element goes, then the inner group, then the outer one.
                dropEmpty(g);
                if (g->getChildCount() == 0) empty.push_back(c);
            } else if (c->pointCount == 0) {
                empty.push_back(c);
            }
        }
        for (entityBase *c : empty) {
            colours.forget(c);
            group->removeChild(c, true, false);
        }
    }
};

// Process-wide, and kept after an import until the next one sets it. The values stand in the order
// of the struct: curve factor, segments, four flag bytes, scale.
svgImportParams runningParams{1.0, 100, 1, 0, 0, 0, 1.0};

// Runs before the walk, so a sheet at the end of the drawing also reaches the shapes above it.
void collectStyles(const svgXmlNode &root, std::vector<svgClassRule> &rules) {
    std::vector<const svgXmlNode *> stack{&root};
    while (!stack.empty()) {
        const svgXmlNode *n = stack.back();
        stack.pop_back();
        if (named(*n, "style")) parseSVGStyleSheet(n->text, rules);
        // Pushed in reverse, so that the stack hands the children out in document order. Later
        // rules override earlier ones, which makes this order matter.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
}

// The millimetres of the root's user units: width, height and viewBox
// (centred, meet), or one pixel per unit.
svgAffine rootUnits(const svgXmlNode &root) {
    svgAffine t;
    // One pixel per unit, and the result when the viewBox is missing, incomplete or without a
    // positive size.
    t.a = t.d = MM_PER_PX;
    bool finite = true;
    auto lengthMM = [&](const char *attr, double *out) {
        const std::string *v = root.attribute(attr);
        // A percentage has no fixed size here and counts as not given.
        if (!v || v->find('%') != std::string::npos) return false;
        bool ok = true;
        const double px = svgLengthToUser(v->c_str(), &ok);
        if (!ok || !(px > 0)) return false;
        *out = px * MM_PER_PX;
        return true;
    };
    double w = 0, h = 0;
    const bool hasW = lengthMM("width", &w), hasH = lengthMM("height", &h);
    const std::string *vb = root.attribute("viewBox");
    double box[4];
    int n = 0;
    if (vb) {
        const char *p = vb->c_str();
        while (n < 4) {
            const char *end = svgReadNumber(p, &box[n], &finite);
            if (!end || !finite) break;
            p = end;
            ++n;
        }
    }
    if (n != 4 || !(box[2] > 0) || !(box[3] > 0)) return t;
    if (!hasW && !hasH) {
        // Without a usable size a unit stays one pixel, and only the corner of the viewBox is
        // moved to the origin.
        t.e = -box[0] * MM_PER_PX;
        t.f = -box[1] * MM_PER_PX;
        return t;
    }
    // The missing side follows from the proportions of the viewBox: width 100 mm with a box of 200
    // by 100 gives a height of 50 mm. At least one side is known at this point.
    if (!hasW) w = h * box[2] / box[3];
    if (!hasH) h = w * box[3] / box[2];
    double sx = w / box[2], sy = h / box[3];
    const std::string *aspect = root.attribute("preserveAspectRatio");
    // The smaller scale fits the drawing inside both sides. "none" keeps the two apart and
    // stretches it.
    if (!aspect || aspect->find("none") == std::string::npos) sx = sy = std::min(sx, sy);
    t.a = sx;
    t.d = sy;
    // Centres what the common scale leaves over: a box of 200 by 100 on 100 by 100 mm gets the
    // scale 0.5, covers 50 mm in height and is moved down by 25 mm.
    t.e = (w - box[2] * sx) / 2 - box[0] * sx;
    t.f = (h - box[3] * sy) / 2 - box[1] * sy;
    return t;
}

}  // namespace

svgImportParams &svgRunningParams() { return runningParams; }

// Settles the parameters, parses the text, walks the tree into a group of its own and hands over
// either that group or, for a flat import, its single geometry. The text stays the caller's to
// free.
int importSVGText(const importContext &ctx, const wxString &path, const char *text, size_t size,
                  importElementList &list, const void *blob, uint32_t blobSize, bool xps, const wxString &packagePath) {
    if (!list.first()) return RUVO_ERROR_NO_MEMORY;
    svgImportParams &params = runningParams;
    if (blob && blobSize >= SVG_PARAMS_SHORT_BLOCK) {
        // A block shorter than 24 bytes gives only its first 16; the scale is then set explicitly,
        // since the shared parameters may still hold that of an earlier import.
        memcpy(&params, blob, blobSize >= sizeof params ? sizeof params : SVG_PARAMS_SHORT_BLOCK);
        if (blobSize < sizeof params) params.scaleFactor = 1.0;
        // The factors come from stored data, so zero, negative, NaN and infinite values are
        // refused before they reach a coordinate.
        if (!std::isfinite(params.curveFactor) || !(params.curveFactor > 0) || !std::isfinite(params.scaleFactor) ||
            !(params.scaleFactor > 0))
            return RUVO_ERROR_INVALID_INPUT;
        // A linked element is refilled in place: one element, never a group.
        params.separateByColour = 0;
        params.hierarchyToGroups = 0;
    } else if (ctx.silent || !importDialogs().svgImport) {
        // Without a dialog, SVG is split by colour and XPS is not.
        params = {1.0, 100, uint8_t(xps ? 0 : 1), 0, 0, 0, 1.0};
    } else {
        importDialogs().svgImport(ctx.owner, xps, ctx.engine);
        const importOptionsRecord &o = importOptions();
        params.scaleFactor = o.svgScale;
        // Curves are measured in the drawing's size before scaling, so the scale enters here:
        // scale 2 with resolution 3 gives 6.
        params.curveFactor = o.svgScale * o.svgResolution;
        params.maxSegments = o.svgMaxSegments;
        params.separateByColour = o.svgSeparateByColour;
        params.hierarchyToGroups = o.svgHierarchy;
        params.forcePathToPolygon = o.svgForcePolygon;
    }
    // Applies to values from the dialog and from a stored block alike.
    if (params.maxSegments < 6) params.maxSegments = 6;
    if (params.maxSegments > 100000) params.maxSegments = 100000;

    // The reading begins (after the parameters were asked): the window of a
    // long import times it from here.
    if (!importPassGoesOn(ctx, 0, PARSED_SHARE, 0, size)) return RUVO_ERROR_STOPPED;
    std::unique_ptr<svgXmlNode> root;
    svgXmlWatch watch;
    // Without a progress window the parser gets no callback and runs through. The callback holds
    // references to locals and is used only during this call.
    if (ctx.progress)
        watch.goesOn = [&](uint64_t parsed) { return importPassGoesOn(ctx, 0, PARSED_SHARE, parsed, size); };
    svgXmlError damage;
    int code = parseSVGXml(text, size, &root, false, &watch, &damage);
    if (code != RUVO_OK) {
        // A drawing whose root was read is this reader's own file, damaged
        // or cut short: said once, with the place, and no other reader
        // tries it.
        if (!damage.failed || (strcasecmp(damage.rootName.c_str(), "svg") != 0 &&
                               strcasecmp(damage.rootName.c_str(), "FixedPage") != 0))
            return code;
        noteImportFailure(
            ctx, damage.cutShort
                     ? wxString::Format(translate("The drawing ends early, in line %llu: the file was cut short or "
                                                  "not written completely."),
                                        static_cast<unsigned long long>(damage.line))
                     : wxString::Format(translate("The drawing is damaged in line %llu, column %llu: %s."),
                                        static_cast<unsigned long long>(damage.line),
                                        static_cast<unsigned long long>(damage.column),
                                        wxString::FromUTF8(damage.message.c_str())));
        return RUVO_ERROR_READ_FILE;
    }
    const bool fixedPage = named(*root, "FixedPage");
    if (!fixedPage && !named(*root, "svg")) return RUVO_ERROR_UNKNOWN_FORMAT;
    // A page stored on its own arrives through the SVG reader with xps false; its root element
    // decides.
    xps = xps || fixedPage;
    params.xpsPage = xps ? 1 : 0;

    svgAffine base;
    base.a = base.d = params.scaleFactor;
    // First to millimetres, then the user's scale: 96 px with scale 2 become 50.8 mm.
    base = svgMultiply(base, xps ? svgAffine{MM_PER_PX, 0, 0, MM_PER_PX, 0, 0} : rootUnits(*root));

    std::vector<svgClassRule> rules;
    if (!xps) collectStyles(*root, rules);
    xpsResourceMap resources(packagePath);

    // Built without a parent and outside the list, so a failure can drop it as a whole and leave
    // the caller's elements as they were.
    entityGroup *group = new (std::nothrow) entityGroup(ctx.engine, ctx.project, nullptr, true);
    if (!group) return RUVO_ERROR_NO_MEMORY;
    writeTextField(group->record.name, sizeof group->record.name, ctx.name);
    svgWalker walker{ctx, xps, rules, xps ? &resources : nullptr, list.budget, {}, {}};
    walker.nodes = watch.elements;
    svgPaint paint;
    // The root's own paint and transform count like a group's.
    paint = walker.paintOf(*root, paint);
    svgAffine own;
    code = walker.ownTransform(*root, &own);
    // A root that is not shown leaves the group empty; this is no error.
    if (code == RUVO_OK && walker.shown(*root)) code = walker.walk(group, *root, svgMultiply(base, own), paint);
    // Before the pens: an element dropped here is also forgotten, so a colour that drew nothing
    // adds no pen to the project.
    if (code == RUVO_OK && (params.separateByColour || params.hierarchyToGroups)) walker.dropEmpty(group);
    if (code == RUVO_OK && !walker.colours.assignPens(ctx.project)) code = RUVO_ERROR_NO_MEMORY;
    if (code != RUVO_OK) {
        delete group;
        return code;
    }
    // A linked file read again says nothing: the user heard it at the import.
    if (!blob) reportLeftOut(ctx, walker.leftOut);
    if (params.hierarchyToGroups || params.separateByColour) {
        list.clear();
        // The list takes over the group. No import source is stored for it; that happens only for
        // a flat import.
        list.append(group);
        return RUVO_OK;
    }
    // Flat: the caller's element takes the one element's geometry.
    entityBase *target = list.first();
    childIterator it{};
    if (entityBase *only = group->getChild(true, &it)) {
        // The geometry changes hands without a copy: the old one is released first, and the source
        // is cleared so that deleting the group does not free the points the target now uses.
        drvx_geom_release(target->geometry);
        target->geometry = only->geometry;
        target->pointCount = only->pointCount;
        only->geometry = nullptr;
        only->pointCount = 0;
        *list.capacityOf(target) = target->pointCount;
    }
    delete group;
    // With a block the element has its source already. A single page is stored as SVG because it
    // has no package, and its root marks it as XPS again on the next reading.
    if (!blob)
        if (auto *primary = dynamic_cast<entityPrimary *>(target)) {
            const svgImportParams stored = params;
            if (primary->setImportSource(!packagePath.empty() ? IMPORT_KIND_XPS : IMPORT_KIND_SVG, path, &stored,
                                         sizeof stored) != RUVO_OK)
                return RUVO_ERROR_NO_MEMORY;
        }
    return RUVO_OK;
}

// The size reported for the buffer includes the padding behind the text, which is taken off before
// parsing. The buffer is freed here whatever the result.
int importSVG(const importContext &ctx, const wxString &path, importElementList &list, const void *blob,
              uint32_t blobSize) {
    int code = RUVO_OK;
    FILE *f = openImportFile(path);
    if (!f) return RUVO_ERROR_READ_FILE;
    uint64_t size = 0;
    uint8_t *text = readWholeFile(f, &size, &code);
    fclose(f);
    if (!text) return code;
    code = importSVGText(ctx, path, reinterpret_cast<const char *>(text), size_t(size - IMPORT_TEXT_PADDING), list,
                         blob, blobSize, false, wxString());
    free(text);
    return code;
}
