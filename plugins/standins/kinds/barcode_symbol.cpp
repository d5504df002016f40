/*
 * Turns a text into rows of dark and light modules by running zint and unpacking its bit-packed
 * result. The symbology and data are checked first, then the options that the symbology
 * understands are set and the symbol is encoded. The result is copied into plain vectors, so
 * callers need no zint types and the zint symbol is freed on return.
 */
#include "barcode_symbol.h"

#include <zint.h>

#include <memory>

#include "ruvo_error.h"

namespace {

struct symbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

// zint gives option_1 other meanings elsewhere, so the level is dropped for the rest: level 1 with
// Code 128 has no effect.
bool hasErrorLevel(int symbology) {
    switch (symbology) {
        case BARCODE_QRCODE:
        case BARCODE_MICROQR:
        case BARCODE_RMQR:
        case BARCODE_AZTEC:
        case BARCODE_HANXIN:
        case BARCODE_GRIDMATRIX:
        case BARCODE_PDF417:
        case BARCODE_MICROPDF417:
            return true;
        default:
            return false;
    }
}

// PDF417 is absent because its option_2 is a column count, not a size.
bool hasSize(int symbology) {
    switch (symbology) {
        case BARCODE_QRCODE:
        case BARCODE_MICROQR:
        case BARCODE_RMQR:
        case BARCODE_AZTEC:
        case BARCODE_DATAMATRIX:
        case BARCODE_HANXIN:
        case BARCODE_GRIDMATRIX:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool standinSymbologySupported(int symbology) {
    // Ultracode keeps colours, not bits, in its modules.
    return symbology != BARCODE_ULTRA && ZBarcode_ValidID(symbology) != 0;
}

int standinEncodeSymbol(const std::string &data, const standinSymbolOptions &options, standinSymbol *symbol) {
    *symbol = standinSymbol();
    if (!standinSymbologySupported(options.symbology) || data.empty()) return RUVO_ERROR_INVALID_INPUT;
    std::unique_ptr<zint_symbol, symbolDeleter> s(ZBarcode_Create());
    if (!s) return RUVO_ERROR_NO_MEMORY;
    s->symbology = options.symbology;
    s->input_mode = UNICODE_MODE;
    if (options.errorCorrection > 0 && hasErrorLevel(options.symbology)) s->option_1 = options.errorCorrection;
    if (options.size > 1 && hasSize(options.symbology)) s->option_2 = options.size;
    if (options.square && options.symbology == BARCODE_DATAMATRIX) s->option_3 = DM_SQUARE;
    const int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()), int(data.size()));
    // zint's warnings rank below ZINT_ERROR, so a symbol encoded with a warning is accepted.
    if (rc >= ZINT_ERROR || s->rows <= 0 || s->width <= 0) return RUVO_ERROR_INVALID_INPUT;
    const int rows = s->rows < 200 ? s->rows : 200;
    const int width = s->width < 144 * 8 ? s->width : 144 * 8;
    symbol->width = width;
    symbol->rows.resize(size_t(rows));
    // Rows without a height share the symbol's evenly: 50 over one row gives 50.
    for (int r = 0; r < rows; ++r) {
        standinSymbolRow &row = symbol->rows[size_t(r)];
        // Linear symbols report no row height: they are as high as the symbol.
        row.height = s->row_height[r] > 0 ? s->row_height[r] : (s->height > 0 ? s->height / rows : 1.0);
        row.dark.resize(size_t(width));
        // Modules are packed eight to a byte, lowest bit first: column 10 is bit 2 of byte 1.
        for (int c = 0; c < width; ++c) row.dark[size_t(c)] = (s->encoded_data[r][c >> 3] >> (c & 7)) & 1;
    }
    return RUVO_OK;
}
