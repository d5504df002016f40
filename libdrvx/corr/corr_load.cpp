// The correction-table loader: the common start, the choice of the reader by
// code or by the extension in the path, and the rule that a failed load
// leaves a neutral table.
#include <cmath>
#include <new>

#include "corr_internal.h"

namespace drvx_corr {

namespace {

// Searched in this order; ".scor" comes before ".cor", which it contains.
// The first found anywhere in the path wins.
const struct {
    const char *ext;
    int format;
} kExtensions[] = {
    {".scor", CORR_FORMAT_SCOR}, {".SCOR", CORR_FORMAT_SCOR}, {".cor", CORR_FORMAT_COR}, {".COR", CORR_FORMAT_COR},
    {".crt", CORR_FORMAT_CRT},   {".CRT", CORR_FORMAT_CRT},   {".ucf", CORR_FORMAT_UCF}, {".UCF", CORR_FORMAT_UCF},
    {".ctb", CORR_FORMAT_CTB},   {".CTB", CORR_FORMAT_CTB},   {".ct5", CORR_FORMAT_CT5}, {".CT5", CORR_FORMAT_CT5},
    {".gcd", CORR_FORMAT_GCD},   {".GCD", CORR_FORMAT_GCD},   {".skc", CORR_FORMAT_SKC}, {".SKC", CORR_FORMAT_SKC},
    {".xml", CORR_FORMAT_XML},   {".XML", CORR_FORMAT_XML},   {".txt", CORR_FORMAT_TXT}, {".TXT", CORR_FORMAT_TXT},
    {".fcr", CORR_FORMAT_FCR},   {".FCR", CORR_FORMAT_FCR},
};

int formatOfPath(const char *path) {
    for (const auto &e : kExtensions)
        if (std::strstr(path, e.ext)) return e.format;
    return CORR_FORMAT_AUTO;
}

int readFormat(corrTable65 *table, const char *path, int format) {
    switch (format) {
        case CORR_FORMAT_UCF:
            return readUcf(table, path);
        case CORR_FORMAT_CTB:
            return readCtb(table, path);
        case CORR_FORMAT_CT5:
            return readCt5(table, path);
        case CORR_FORMAT_GCD:
            return readGcd(table, path);
        case CORR_FORMAT_SKC:
            return readSkc(table, path);
        case CORR_FORMAT_XML:
            return readXml(table, path);
        case CORR_FORMAT_TXT:
            return readTxt(table, path);
        case CORR_FORMAT_CRT:
            return readCrt(table, path);
        case CORR_FORMAT_COR:
            return readCor(table, path);
        case CORR_FORMAT_FCR:
            return readFcr(table, path);
        case CORR_FORMAT_SCOR:
            return readScor(table, path);
        default:
            return RUVO_ERROR_NO_CORRECTION_TABLE;
    }
}

// A value a table can hold: finite, and within what its own ".skc" file
// stores. Infinities and NaN cannot be saved or sent to a scanner, and a
// value beyond the file's range would be cut silently at the next save.
bool inTableRange(double v) { return std::isfinite(v) && v >= CORR_VALUE_MIN && v <= CORR_VALUE_MAX; }

bool allInTableRange(const corrTable65 *table) {
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) {
            const corrNode &n = table->node[r][c];
            if (!inTableRange(n.x) || !inTableRange(n.y) || !inTableRange(n.z)) return false;
        }
    return true;
}

}  // namespace

}  // namespace drvx_corr

using namespace drvx_corr;

int drvx_corr_load_corr65(corrTable65 *table, const char *path, int format) {
    resetLastHead();
    resetLoadWarnings();
    if (!table) return RUVO_ERROR_INVALID_INPUT;
    drvx_corr_set_neutral(table);
    if (!path) return RUVO_ERROR_INVALID_INPUT;
    if (format == CORR_FORMAT_AUTO) format = formatOfPath(path);

    int rc;
    try {
        rc = readFormat(table, path, format);
    } catch (const std::bad_alloc &) {
        rc = RUVO_ERROR_NO_MEMORY;
    } catch (...) {
        rc = RUVO_ERROR_UNDEFINED;
    }
    // Every reader's table passes this one check.
    if (rc == RUVO_OK && !allInTableRange(table)) rc = RUVO_ERROR_OUT_OF_RANGE;
    if (rc != RUVO_OK) {
        // A reader that stopped midway leaves nothing of the file behind.
        drvx_corr_set_neutral(table);
        resetLoadWarnings();
    }
    return rc;
}
