// Barcode symbols through zint: the grid of dark and light modules of a
// symbol, for the barcode stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One row of modules; height in module widths (linear symbols have one
// row as high as their bars).
struct standinSymbolRow {
    double height;
    std::vector<uint8_t> dark;  // one entry per module: 1 dark
};

struct standinSymbol {
    int width = 0;  // modules per row
    std::vector<standinSymbolRow> rows;
};

struct standinSymbolOptions {
    int symbology = 20;       // zint's symbology number
    int errorCorrection = 0;  // level for the symbologies that have one; 0 leaves zint's default
    int size = 0;             // version or size for the matrix symbologies; 0 or 1 leaves it automatic
    bool square = false;      // Data Matrix only in square sizes
};

// The symbology is one zint knows and whose modules form a plain grid.
bool standinSymbologySupported(int symbology);

// Encodes UTF-8 data: 1; 16 when the data cannot be encoded in the
// symbology (too long, characters it lacks, a wrong option); 11 when
// memory runs out.
int standinEncodeSymbol(const std::string &data, const standinSymbolOptions &options, standinSymbol *symbol);
