/*
 * Creates the shared matrix on first demand and hands out copies under the lock.
 */
#include "model/outputMatrix.h"

#include "drvx/drvx_matrix.h"

drvx_matrix *g_outMtx = nullptr;
std::mutex outMtxLock;

bool copyOutMtx(drvx_matrix *out) {
    std::lock_guard<std::mutex> lock(outMtxLock);
    if (!g_outMtx) return false;
    *out = *g_outMtx;
    return true;
}

void ensureOutMtx() {
    // An existing matrix keeps its values.
    if (!g_outMtx) g_outMtx = drvx_matrix_create();
}
