// Stand-in of the barcode element plug-in: the modules of a real symbol
// (zint) as outlines, merged fill rectangles, dots or dot shapes.
//
// Record (13388 bytes, version 4), big-endian unless said otherwise:
//   4 u16 symbology (zint's numbering: 20 Code 128, 58 QR Code, 71 Data
//   Matrix ...; 0 gives Code 128), 8/12/16 position x, y, z (µm): the
//   symbol's top-left corner, it extends towards +x and -y, 20 width and
//   24 height of the symbol (µm; 0: from the token size), 32 size (version
//   or size of matrix symbols; 0 and 1 leave it automatic), 36 flags (0x1
//   square Data Matrix, 0x2 merge neighbouring modules into fill
//   rectangles, 0x4 a dot per module, 0x8 the element's dot shape per
//   module, 0x10 inverted), 40 error correction level (symbologies that
//   have one), 44 token size (the module width in millionths of a mm when
//   no width is given), 48 fade-in size and 52 segments (kept, not used),
//   56-583 kept, 584 the data as UTF-8 (12800 bytes).
// Without 0x2, 0x4 or 0x8 every dark module is a closed square outline.
#include <cmath>
#include <map>
#include <utility>

#include "barcode_symbol.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_shape.h"
#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kSize = 13388;
constexpr uint32_t kSymbology = 4, kPosition = 8, kWidth = 20, kHeight = 24, kSizeField = 32, kFlags = 36,
                   kErrorCorrection = 40, kTokenSize = 44, kText = 584;
constexpr uint32_t kTextBytes = 12800;
static_assert(kText + kTextBytes + 4 == kSize, "barcode record size");
constexpr uint32_t kFlagSquare = 0x1, kFlagMerge = 0x2, kFlagDotted = 0x4, kFlagCustom = 0x8, kFlagInvert = 0x10;
constexpr int kDefaultSymbology = 20;
// The data of a new element, so that it shows a symbol to select and edit.
const char *const kNewData = "12345678";

void defaults(std::vector<uint8_t> &r) {
    standinPutBe32(r, kSizeField, 1);
    standinPutBe32(r, kErrorCorrection, 1);
    standinPutBe32(r, kTokenSize, 100000);
    standinPutTextUtf8(r, kText, kTextBytes, kNewData);
}

int symbologyOf(const standinRecordView &r) {
    const int s = r.be16(kSymbology);
    return s ? s : kDefaultSymbology;
}

int validate(const standinRecordView &r) {
    if (!standinSymbologySupported(symbologyOf(r))) return RUVO_ERROR_OUT_OF_RANGE;
    if (r.i32(kWidth) < 0 || r.i32(kHeight) < 0 || r.i32(kTokenSize) < 0) return RUVO_ERROR_OUT_OF_RANGE;
    if (!standinCoordinateOk(r.i32(kWidth)) || !standinCoordinateOk(r.i32(kHeight))) return RUVO_ERROR_OUT_OF_RANGE;
    if (r.i32(kTokenSize) / 1000 > STANDIN_MAX_COORDINATE) return RUVO_ERROR_OUT_OF_RANGE;
    return standinCheckPoints(r, kPosition, 1);
}

void addRectangle(standinGeometry &out, double left, double top, double right, double bottom, double z) {
    out.add(left, top, z);
    out.add(right, top, z);
    out.add(right, bottom, z);
    out.add(left, bottom, z);
    out.add(left, top, z, DRVX_POINT_LAST);
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const uint32_t flags = r.be32(kFlags);
    standinSymbolOptions options;
    options.symbology = symbologyOf(r);
    options.errorCorrection = r.i32(kErrorCorrection);
    options.size = r.i32(kSizeField);
    options.square = (flags & kFlagSquare) != 0;
    const std::string data = r.textUtf8(kText, kTextBytes).utf8_string();
    if (data.empty()) return RUVO_OK;
    standinSymbol symbol;
    const int rc = standinEncodeSymbol(data, options, &symbol);
    if (rc != RUVO_OK) return rc;

    double totalHeight = 0;
    for (const standinSymbolRow &row : symbol.rows) totalHeight += row.height;
    const double token = r.i32(kTokenSize) / 1e6;
    const double mx = r.i32(kWidth) > 0 ? standinMm(r.i32(kWidth)) / symbol.width : token;
    const double my = r.i32(kHeight) > 0 && totalHeight > 0 ? standinMm(r.i32(kHeight)) / totalHeight : mx;
    if (!(mx > 0) || !(my > 0)) return RUVO_OK;
    const drvx_vector3d at = standinPointAt(r, kPosition);
    const bool invert = (flags & kFlagInvert) != 0;
    auto dark = [&](const standinSymbolRow &row, int c) { return (row.dark[size_t(c)] != 0) != invert; };

    if (flags & (kFlagDotted | kFlagCustom)) {
        const bool shaped = (flags & kFlagCustom) && context.dotShape;
        double down = 0;
        for (const standinSymbolRow &row : symbol.rows) {
            // A tall row (the bars of a linear symbol) gets a dot per module height.
            const int units = row.height > 1.5 ? int(row.height + 0.5) : 1;
            for (int c = 0; c < symbol.width; ++c) {
                if (!dark(row, c)) continue;
                for (int k = 0; k < units; ++k) {
                    const drvx_vector3d p{at.x + (c + 0.5) * mx, at.y - (down + (k + 0.5) * row.height / units) * my,
                                          at.z};
                    uint32_t count = 0;
                    drvx_point *dot = drvx_geom_append_dot(nullptr, &count, &p, shaped, context.dotShape);
                    if (!dot) return count ? RUVO_ERROR_NO_MEMORY : RUVO_OK;
                    const bool added = out.append(dot, count);
                    drvx_geom_release(dot);
                    if (!added) return RUVO_OK;  // reported through the failed geometry
                }
            }
            down += row.height;
        }
        return RUVO_OK;
    }

    if (flags & kFlagMerge) {
        // Runs of dark modules in a row; a run repeated in the rows below
        // grows into one rectangle.
        std::map<std::pair<int, int>, double> open;  // run -> top (module heights from the symbol's top)
        double down = 0;
        for (const standinSymbolRow &row : symbol.rows) {
            std::map<std::pair<int, int>, double> next;
            for (int c = 0; c < symbol.width;) {
                if (!dark(row, c)) {
                    ++c;
                    continue;
                }
                int e = c;
                while (e < symbol.width && dark(row, e)) ++e;
                const auto run = std::make_pair(c, e);
                const auto found = open.find(run);
                next[run] = found != open.end() ? found->second : down;
                c = e;
            }
            for (const auto &run : open)
                if (!next.count(run.first))
                    addRectangle(out, at.x + run.first.first * mx, at.y - run.second * my, at.x + run.first.second * mx,
                                 at.y - down * my, at.z);
            open.swap(next);
            down += row.height;
        }
        for (const auto &run : open)
            addRectangle(out, at.x + run.first.first * mx, at.y - run.second * my, at.x + run.first.second * mx,
                         at.y - down * my, at.z);
        return RUVO_OK;
    }

    double down = 0;
    for (const standinSymbolRow &row : symbol.rows) {
        for (int c = 0; c < symbol.width; ++c)
            if (dark(row, c))
                addRectangle(out, at.x + c * mx, at.y - down * my, at.x + (c + 1) * mx, at.y - (down + row.height) * my,
                             at.z);
        down += row.height;
    }
    return RUVO_OK;
}

// A data input's text becomes the symbol's data.
void charInput(std::vector<uint8_t> &r, const wxString &text) { standinPutTextUtf8(r, kText, kTextBytes, text); }

// The symbol fills the dragged box from its top-left corner. A click puts
// the corner there and sizes the modules by the token size.
void drawBox(std::vector<uint8_t> &record, const standinDragBox &box) {
    standinPutPoint(record, kPosition, box.minX(), box.maxY(), box.press.z);
    const bool click = box.isClick();
    standinPutBe32(record, kWidth, click ? 0 : uint32_t(int32_t(std::lround(box.width() * 1000))));
    standinPutBe32(record, kHeight, click ? 0 : uint32_t(int32_t(std::lround(box.height() * 1000))));
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Barcode";
    k.description = "Create a one- or two-dimensional barcode";
    k.commandId = 11001;
    k.version = 4;
    k.size = kSize;
    k.defaults = defaults;
    k.validate = validate;
    k.build = build;
    k.charInput = charInput;
    k.drawBox = drawBox;
    k.fields = {
        {"Text", STANDIN_FIELD_UTF8, kText, kTextBytes},
        {"Symbology", STANDIN_FIELD_U16, kSymbology},
        {"X", STANDIN_FIELD_MM, kPosition},
        {"Y", STANDIN_FIELD_MM, kPosition + 4},
        {"Width", STANDIN_FIELD_MM, kWidth},
        {"Height", STANDIN_FIELD_MM, kHeight},
        {"Module size", STANDIN_FIELD_MILLIONTHS, kTokenSize},
    };
    return k;
}
