// Stand-in of the text element plug-in: the outlines of a text in a
// TrueType font (FreeType), curves flattened to polylines.
//
// Record (1376 bytes, version 7), big-endian unless said otherwise:
//   4 u8 alignment (0 left, 1 centre, 2 right; of each line on the
//   position, for the horizontal orientations), 5 u8 orientation (0 left
//   to right, 1 right to left, 2 top to bottom, 3 bottom to top; lines of
//   the vertical ones stand side by side), 8 line mode,
//   12 line length (µm), 16/20/24 position x, y, z (µm): the start of the
//   first line's baseline, 32 character spacing and 36 kerning (thousandths
//   of a percent of the font's advance and kerning: 100000 is as the font
//   has it), 40 resolution (curves deviate at most the capital height /
//   resolution; 0 gives 500), 44 style word (bit 0 fixed
//   character width, bits 24-31 font style number 1-11), 52 the text as
//   UTF-16BE (200 units; read when the UTF-32 text is empty), 460 font
//   name and 496 font family (32 bytes, 8-bit: a font file in the font
//   folder), 532 pre-scale (thousandths: horizontal stretch; 0 gives 1000),
//   536 character height (millionths of a mm; the capitals are that / 1.55
//   high), 540 line spacing (thousandths of a percent of the font's; 0 or
//   less gives 100000), 544-552 kept, 560 the text as UTF-32BE (200
//   characters), 1360-1375 kept.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"
#include "text_outline.h"

namespace {

constexpr uint32_t kSize = 1376;
constexpr uint32_t kAlign = 4, kOrient = 5, kMode = 8, kLineLength = 12, kPosition = 16, kSpacing = 32, kKerning = 36,
                   kResolution = 40, kStyle = 44, kText16 = 52, kFontName = 460, kFontFamily = 496, kPreScale = 532,
                   kHeight = 536, kLineSpacing = 540, kText32 = 560;
constexpr uint32_t kTextChars = 200, kFontField = 32;
static_assert(kText16 + 2 * kTextChars + 8 == kFontName, "text fields");
static_assert(kText32 + 4 * kTextChars + 16 == kSize, "text record size");
// Percentages and factors beyond these describe no useful text.
constexpr int32_t kMostPercent = 100000000, kMostResolution = 100000, kMostPreScale = 1000000;
// What a new element writes, so that it shows something to select and edit.
const char *const kNewText = "Text";
// The character height field per millimetre of capital height.
constexpr double kHeightPerCapitalMm = 1.55e6;

void defaults(std::vector<uint8_t> &r) {
    standinPutBe32(r, kLineLength, 1000);
    standinPutBe32(r, kSpacing, 100000);
    standinPutBe32(r, kKerning, 100000);
    standinPutBe32(r, kResolution, 500);
    standinPutBe32(r, kPreScale, 1000);
    standinPutBe32(r, kHeight, 16000000);
    standinPutBe32(r, kLineSpacing, 100000);
    for (uint32_t at = 544; at <= 552; at += 4) standinPutBe32(r, at, uint32_t(-1));
    standinPutText32(r, kText32, kTextChars, kNewText);
    standinPutText16(r, kText16, kTextChars, kNewText);
}

int validate(const standinRecordView &r) {
    if (r.u8(kAlign) > 2 || r.u8(kOrient) > 3) return RUVO_ERROR_OUT_OF_RANGE;
    const int rc = standinCheckLineFields(r, kMode, kLineLength);
    if (rc != RUVO_OK) return rc;
    const int32_t spacing = r.i32(kSpacing), kerning = r.i32(kKerning), resolution = r.i32(kResolution);
    const int32_t preScale = r.i32(kPreScale), height = r.i32(kHeight);
    if (spacing < 0 || spacing > kMostPercent || kerning < 0 || kerning > kMostPercent) return RUVO_ERROR_OUT_OF_RANGE;
    if (resolution < 0 || resolution > kMostResolution || preScale < 0 || preScale > kMostPreScale)
        return RUVO_ERROR_OUT_OF_RANGE;
    if (height < 0 || r.i32(kLineSpacing) > kMostPercent) return RUVO_ERROR_OUT_OF_RANGE;
    return standinCheckPoints(r, kPosition, 1);
}

std::u32string codePoints(const wxString &text) {
    std::u32string out;
    for (wxUniChar c : text) out.push_back(char32_t(c.GetValue()));
    return out;
}

// What the record asks to be written and how, at its own capital height.
struct textRequest {
    std::u32string text;
    standinTextLayout layout;
    std::vector<std::string> fonts;
};

textRequest requestOf(const standinRecordView &r) {
    textRequest q;
    wxString text = r.text32(kText32, kTextChars);
    if (text.empty()) text = r.text16(kText16, kTextChars);
    q.text = codePoints(text);
    standinTextLayout &layout = q.layout;
    layout.capitalHeight = r.i32(kHeight) / kHeightPerCapitalMm;
    layout.widthScale = (r.i32(kPreScale) > 0 ? r.i32(kPreScale) : 1000) / 1000.0;
    layout.spacing = r.i32(kSpacing) / 100000.0;
    layout.kerning = r.i32(kKerning) / 100000.0;
    layout.lineSpacing = (r.i32(kLineSpacing) > 0 ? r.i32(kLineSpacing) : 100000) / 100000.0;
    const uint32_t style = r.be32(kStyle);
    layout.fixedWidth = (style & 0x1) != 0;
    layout.alignment = r.u8(kAlign);
    layout.orientation = r.u8(kOrient);
    layout.resolution = r.i32(kResolution) > 0 ? r.i32(kResolution) : 500;
    q.fonts = standinFontCandidates(r.text8(kFontName, kFontField), r.text8(kFontFamily, kFontField), int(style >> 24));
    return q;
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const textRequest q = requestOf(r);
    if (q.text.empty() || !(q.layout.capitalHeight > 0)) return RUVO_OK;
    const drvx_vector3d at = standinPointAt(r, kPosition);
    const int rc = standinTextOutline(q.fonts, q.text, q.layout, at.x, at.y, at.z, out);
    if (rc != RUVO_OK || out.failed()) return rc;
    return standinApplyLineFields(r, kMode, kLineLength, context.dotShape, out);
}

// A data input's text replaces both text fields.
void charInput(std::vector<uint8_t> &r, const wxString &text) {
    standinPutText32(r, kText32, kTextChars, text);
    standinPutText16(r, kText16, kTextChars, text);
}

// The text fills the dragged box: as large as it can be while the whole of
// it (descenders, accents and the width of every line included) stays
// inside, in the proportions of its font, its lower-left corner on the
// box's. The outline grows in proportion to the capital height, so one
// outline at a capital height of 1 mm gives the size for any box. A click
// keeps the height and starts the text there; a text that cannot be laid
// out (no font, no text) takes the box's height for its capitals.
void drawBox(std::vector<uint8_t> &record, const standinDragBox &box) {
    standinPutPoint(record, kPosition, box.minX(), box.minY(), box.press.z);
    if (box.isClick()) return;
    double capital = box.height();
    double x = box.minX(), y = box.minY();
    textRequest q = requestOf(standinRecordView(record));
    q.layout.capitalHeight = 1.0;
    standinGeometry unit;
    if (!q.text.empty() && standinTextOutline(q.fonts, q.text, q.layout, 0, 0, 0, unit) == RUVO_OK && !unit.failed() &&
        unit.count()) {
        double minX = unit.points()[0].x, maxX = minX, minY = unit.points()[0].y, maxY = minY;
        for (uint32_t i = 1; i < unit.count(); ++i) {
            const drvx_point &p = unit.points()[i];
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        // The position is kept in whole micrometres: a micrometre of room
        // on every side keeps the rounded text inside the box.
        const double room = 0.001;
        const double width = box.width() - 2 * room, height = box.height() - 2 * room;
        if (maxX > minX && maxY > minY && width > 0 && height > 0) {
            capital = std::min(width / (maxX - minX), height / (maxY - minY));
            x = box.minX() + room - minX * capital;
            y = box.minY() + room - minY * capital;
        }
    }
    standinPutPoint(record, kPosition, x, y, box.press.z);
    const double field = std::min(capital * kHeightPerCapitalMm, double(INT32_MAX));
    standinPutBe32(record, kHeight, uint32_t(int32_t(std::lround(field))));
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Text";
    k.description = "Write a text with a TrueType font";
    k.commandId = 11016;
    k.version = 7;
    k.size = kSize;
    k.defaults = defaults;
    k.validate = validate;
    k.build = build;
    k.charInput = charInput;
    k.drawBox = drawBox;
    k.fields = {
        {"Text", STANDIN_FIELD_TEXT32, kText32, kTextChars, kText16},
        {"Character height", STANDIN_FIELD_MILLIONTHS, kHeight},
        {"X", STANDIN_FIELD_MM, kPosition},
        {"Y", STANDIN_FIELD_MM, kPosition + 4},
    };
    return k;
}
