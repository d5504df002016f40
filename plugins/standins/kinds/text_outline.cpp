/*
 * Turns a string into closed polylines in millimetres, using the glyph outlines of a font opened
 * through FreeType. standinFontCandidates supplies the ordered list of paths, and
 * standinTextOutline takes the first one that opens as a scalable face. Each character's outline
 * is then decomposed through four callbacks into an outlineSink, which flattens the curves, and is
 * kept with its pen position in font units. Glyphs are stored before they are written out because
 * a line's alignment shift is known only once its last character has moved the pen. The last loop
 * scales everything to millimetres and appends it to the geometry.
 */
#include "text_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "ruvo_error.h"

namespace {

// Segments one curve is cut into at most, so that a fine resolution cannot
// make a short text exceed the point limit.
constexpr int kMostCurveSegments = 64;

struct vec2 {
    double x, y;
};

// Receives the outline of one glyph in font units and flattens its curves.
struct outlineSink {
    // Largest distance allowed between a curve and its chords. It is in font units because
    // flattening happens before scaling.
    double tolerance;  // font units
    std::vector<std::vector<vec2>> contours;
    vec2 last{0, 0};

    // Keeps last up to date, since FreeType hands a curve callback its control and end points but
    // not its start. The first point opens a contour if none exists yet.
    void add(vec2 p) {
        if (contours.empty()) contours.emplace_back();
        contours.back().push_back(p);
        last = p;
    }
    // The chord error falls with the square of the segment count, so n = ceil(sqrt(bend /
    // tolerance)) is the smallest count that keeps it within tolerance, up to the cap. A bend of
    // 50 with a tolerance of 2 gives sqrt(25) = 5 segments. The negated comparisons also catch
    // NaN, which would otherwise reach the conversion to int.
    static int segmentsFor(double bend, double tolerance) {
        if (!(bend > 0) || !(tolerance > 0)) return 1;
        const double n = std::ceil(std::sqrt(bend / tolerance));
        return n < 1 ? 1 : (n > kMostCurveSegments ? kMostCurveSegments : int(n));
    }
};

vec2 toVec(const FT_Vector *v) { return vec2{double(v->x), double(v->y)}; }

// Opens a new contour for each move, so the counter of an "o" stays separate from its outer ring.
// Here and in the other callbacks 0 tells FreeType to go on; any other value would abort the
// decomposition.
int moveTo(const FT_Vector *to, void *user) {
    auto *s = static_cast<outlineSink *>(user);
    s->contours.emplace_back();
    s->add(toVec(to));
    return 0;
}

int lineTo(const FT_Vector *to, void *user) {
    static_cast<outlineSink *>(user)->add(toVec(to));
    return 0;
}

int conicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
    auto *s = static_cast<outlineSink *>(user);
    const vec2 p0 = s->last, c = toVec(control), p1 = toVec(to);
    // The chord of a quadratic curve deviates by at most a quarter of
    // |p0 - 2c + p1| / n^2 from it.
    const double bend = std::hypot(p0.x - 2 * c.x + p1.x, p0.y - 2 * c.y + p1.y) / 4;
    const int n = outlineSink::segmentsFor(bend, s->tolerance);
    // Starts at 1 because the start point is already in the contour. At i == n, u is exactly 0, so
    // the last point equals the curve's end without rounding, which the exact closing test in
    // standinTextOutline relies on.
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        s->add(vec2{u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
    }
    return 0;
}

int cubicTo(const FT_Vector *control1, const FT_Vector *control2, const FT_Vector *to, void *user) {
    auto *s = static_cast<outlineSink *>(user);
    const vec2 p0 = s->last, c1 = toVec(control1), c2 = toVec(control2), p1 = toVec(to);
    // The cubic counterpart of the bound above: the larger of the two second differences of the
    // control points, times 6 / 8, divided by n^2 limits the deviation.
    const double bend = 0.75 * std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                                        std::hypot(c1.x - 2 * c2.x + p1.x, c1.y - 2 * c2.y + p1.y));
    const int n = outlineSink::segmentsFor(bend, s->tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        s->add(vec2{a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y});
    }
    return 0;
}

// A placed glyph: its closed contours in font units and where its origin lies.
struct placedGlyph {
    std::vector<std::vector<vec2>> contours;
    double penX, penY;
};

// Owns the FreeType handles, so that every return path frees them. The face must go first, because
// FT_Done_FreeType also destroys the faces of its library and a later FT_Done_Face would touch
// freed memory.
struct freetypeLibrary {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~freetypeLibrary() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Follows symbolic links, and turns away folders, pipes and devices before FreeType tries to open
// them.
bool isRegularFile(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A plain file name: no folder part, nothing hidden, no control characters.
bool isPlainName(const std::string &name) {
    if (name.empty() || name[0] == '.' || name.size() > 64) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which bytes above
    // 127 would be as plain char.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ' ')) return false;
    return true;
}

// Tries the name both as given and with the extension, so "DejaVuSans" and "DejaVuSans.ttf" both
// find the file. Paths that don't exist are passed over when the font is opened.
void addNamed(std::vector<std::string> &list, const std::string &name) {
    if (!isPlainName(name)) return;
    const std::string base = std::string(STANDIN_FONT_DIR) + "/" + name;
    list.push_back(base);
    list.push_back(base + ".ttf");
}

// Capital height of the face in font units.
double capitalHeightOf(FT_Face face) {
    const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The OS/2 table has sCapHeight only from version 2 on. Without it the top of the unscaled "H"
    // is measured, and failing that 0.7 em is taken, for instance 1433.6 units of 2048. The result
    // must stay positive, as the caller divides by it.
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0) return os2->sCapHeight;
    const FT_UInt h = FT_Get_Char_Index(face, 'H');
    if (h && FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        if (box.yMax > 0) return double(box.yMax);
    }
    return 0.7 * face->units_per_EM;
}

}  // namespace

std::vector<std::string> standinFontCandidates(const std::string &name, const std::string &family, int style) {
    static const char *const byStyle[] = {
        nullptr,
        "DejaVuSansMono.ttf",          // 1 simple rectangular
        "DejaVuSansMono-Bold.ttf",     // 2 double rectangular
        "DejaVuSerif.ttf",             // 3 simple roman
        "DejaVuSerif-Bold.ttf",        // 4 double roman
        "DejaVuSans-Oblique.ttf",      // 5 simple script
        "DejaVuSans-BoldOblique.ttf",  // 6 double script
        "DejaVuSans-BoldOblique.ttf",  // 7 complex script
        "DejaVuSerif.ttf",             // 8 times
        "DejaVuSerif-Bold.ttf",        // 9 times bold
        "DejaVuSerif-Italic.ttf",      // 10 times italic
        "DejaVuSerif-BoldItalic.ttf",  // 11 times italic bold
    };
    std::vector<std::string> list;
    addNamed(list, name);
    addNamed(list, family);
    // The range test keeps the null entry at index 0 and anything past 11 from being used; other
    // styles go straight to the default font.
    if (style > 0 && style <= 11) list.push_back(std::string(STANDIN_FONT_DIR) + "/" + byStyle[style]);
    list.push_back(std::string(STANDIN_FONT_DIR) + "/" + STANDIN_DEFAULT_FONT);
    return list;
}

int standinTextOutline(const std::vector<std::string> &fontCandidates, const std::u32string &text,
                       const standinTextLayout &layout, double x, double y, double z, standinGeometry &out) {
    freetypeLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0) return RUVO_ERROR_NO_MEMORY;
    for (const std::string &path : fontCandidates) {
        if (!isRegularFile(path)) continue;
        if (FT_New_Face(ft.library, path.c_str(), 0, &ft.face) == 0 && FT_IS_SCALABLE(ft.face)) break;
        // A face that opened but is not scalable has to be closed here, and the pointer cleared,
        // or the test after the loop would take it for a usable font.
        if (ft.face) FT_Done_Face(ft.face);
        ft.face = nullptr;
    }
    if (!ft.face) return RUVO_ERROR_OPEN_FILE;
    FT_Face face = ft.face;

    const double capital = capitalHeightOf(face);
    const double k = layout.capitalHeight / capital;  // mm per font unit
    const double kx = k * layout.widthScale;
    const double resolution = layout.resolution > 0 ? layout.resolution : 500;
    // With capitals of 1400 units and a resolution of 500 the tolerance is 2.8 units, which at 10
    // mm capitals is 0.02 mm.
    outlineSink sink{capital / resolution, {}, {0, 0}};
    const double linePitch = double(face->height) * layout.lineSpacing;
    const double fixedAdvance = double(face->max_advance_width);
    const bool vertical = layout.orientation >= 2;

    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;

    std::vector<placedGlyph> placed;
    size_t lineStart = 0;
    int line = 0;
    double penX = 0, penY = 0;
    FT_UInt previous = 0;
    auto finishLine = [&]() {
        if (!vertical) {
            // The pen ran from 0 to penX (leftwards for right to left): put
            // the run's left edge, middle or right edge on the origin.
            const double lo = std::min(0.0, penX), hi = std::max(0.0, penX);
            // Left to right with the pen at 3000, centring shifts by -1500. Right to left it ends
            // at -3000, and left alignment shifts by +3000, so the run again covers 0 to 3000. The
            // measure is the advances, not the ink.
            const double shift = layout.alignment == 1 ? -(lo + hi) / 2 : layout.alignment == 2 ? -hi : -lo;
            for (size_t i = lineStart; i < placed.size(); ++i) placed[i].penX += shift;
        }
        lineStart = placed.size();
    };
    for (char32_t c : text) {
        // Dropped so that a CR LF pair counts as one line break.
        if (c == U'\r') continue;
        if (c == U'\n') {
            finishLine();
            ++line;
            // Keeps the last character of one line from being kerned with the first of the next.
            previous = 0;
            if (vertical) {
                // In vertical text a new line is a new column to the right, one widest advance
                // further on.
                penX = line * fixedAdvance * layout.spacing;
                penY = 0;
            } else {
                penX = 0;
                penY = -line * linePitch;
            }
            continue;
        }
        // Index 0 means that the font lacks the character; the font's missing-glyph shape is then
        // loaded, and kerning is left out for it.
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        double advance = layout.fixedWidth ? fixedAdvance : double(slot->metrics.horiAdvance);
        advance *= layout.spacing;
        if (!vertical && previous && index && FT_HAS_KERNING(face) && !layout.fixedWidth) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &delta) == 0)
                penX += (layout.orientation == 1 ? -1.0 : 1.0) * double(delta.x) * layout.kerning;
        }
        previous = index;
        // A glyph's origin is at its left on the baseline, so right to left and top to bottom move
        // the pen before placing, the other two directions afterwards. With an advance of 600, the
        // first right-to-left glyph is placed at -600 and its cell ends at 0.
        if (layout.orientation == 1) penX -= advance;
        if (layout.orientation == 2) penY -= linePitch;
        // A space has no contours: it moves the pen but places nothing.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0) {
            sink.contours.clear();
            if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) continue;
            placed.push_back(placedGlyph{std::move(sink.contours), penX, penY});
            sink.contours.clear();
        }
        if (layout.orientation == 0) penX += advance;
        if (layout.orientation == 3) penY += linePitch;
    }
    finishLine();

    for (const placedGlyph &g : placed) {
        for (const std::vector<vec2> &contour : g.contours) {
            if (contour.size() < 2) continue;
            // The pen is scaled together with the point, so widthScale stretches the distances
            // between glyphs as well as their shapes.
            for (const vec2 &p : contour) out.add(x + (g.penX + p.x) * kx, y + (g.penY + p.y) * k, z);
            const vec2 &first = contour.front(), &last = contour.back();
            // Repeats the first point only when the contour doesn't already end on it, which
            // avoids a segment of zero length.
            if (first.x != last.x || first.y != last.y)
                out.add(x + (g.penX + first.x) * kx, y + (g.penY + first.y) * k, z);
            out.endPolyline();
        }
    }
    // A failed geometry is reported by the caller.
    return RUVO_OK;
}
